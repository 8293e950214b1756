// The rows as the trace prints them. Trace listings get compared line by line
// with older ones, so the mnemonics keep their irregular spellings ("stb" and
// "orb" beside "stab" and "orab", "ora" for A, "cmpx" here but "cpx" after
// $CD). The bit instructions show address, mask and the raw branch offset
// in the same shape whether they address direct or indexed.
#include "disasm/opcode_tables.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr OpcodeEntry kIllegal{"illegal", ""};

// Relative branches ($20-$2F, $8D) print their target address, worked out by
// Disassemble; their rows hold the mnemonic only.
constexpr OpcodeTable kPage0 = {{
    {"test", ""},                   // 00
    {"nop", ""},                    // 01
    {"idiv", ""},                   // 02
    {"fdiv", ""},                   // 03
    {"lsrd", ""},                   // 04
    {"asld", ""},                   // 05
    {"tap", ""},                    // 06
    {"tpa", ""},                    // 07
    {"inx", ""},                    // 08
    {"dex", ""},                    // 09
    {"clv", ""},                    // 0a
    {"sev", ""},                    // 0b
    {"clc", ""},                    // 0c
    {"sec", ""},                    // 0d
    {"cli", ""},                    // 0e
    {"sei", ""},                    // 0f
    {"sba", ""},                    // 10
    {"cba", ""},                    // 11
    {"brset", "%02x %02x %02x"},    // 12
    {"brclr", "%02x %02x %02x"},    // 13
    {"bset", "%02x %02x"},          // 14
    {"bclr", "%02x %02x"},          // 15
    {"tab", ""},                    // 16
    {"tba", ""},                    // 17
    kIllegal,                       // 18: prefix, selects page $18; never consulted
    {"daa", ""},                    // 19
    kIllegal,                       // 1a: prefix, selects page $1A; never consulted
    {"aba", ""},                    // 1b
    {"bset", "%02x,x %02x"},        // 1c
    {"bclr", "%02x,x %02x"},        // 1d
    {"brset", "%02x,x %02x %02x"},  // 1e
    {"brclr", "%02x,x %02x %02x"},  // 1f
    {"bra", ""},                    // 20
    {"brn", ""},                    // 21
    {"bhi", ""},                    // 22
    {"bls", ""},                    // 23
    {"bcc", ""},                    // 24
    {"bcs", ""},                    // 25
    {"bne", ""},                    // 26
    {"beq", ""},                    // 27
    {"bvc", ""},                    // 28
    {"bvs", ""},                    // 29
    {"bpl", ""},                    // 2a
    {"bmi", ""},                    // 2b
    {"bge", ""},                    // 2c
    {"blt", ""},                    // 2d
    {"bgt", ""},                    // 2e
    {"ble", ""},                    // 2f
    {"tsx", ""},                    // 30
    {"ins", ""},                    // 31
    {"pula", ""},                   // 32
    {"pulb", ""},                   // 33
    {"des", ""},                    // 34
    {"txs", ""},                    // 35
    {"psha", ""},                   // 36
    {"pshb", ""},                   // 37
    {"pulx", ""},                   // 38
    {"rts", ""},                    // 39
    {"abx", ""},                    // 3a
    {"rti", ""},                    // 3b
    {"pshx", ""},                   // 3c
    {"mul", ""},                    // 3d
    {"wai", ""},                    // 3e
    {"swi", ""},                    // 3f
    {"nega", ""},                   // 40
    kIllegal,                       // 41
    kIllegal,                       // 42
    {"coma", ""},                   // 43
    {"lsra", ""},                   // 44
    kIllegal,                       // 45
    {"rora", ""},                   // 46
    {"asra", ""},                   // 47
    {"asla", ""},                   // 48
    {"rola", ""},                   // 49
    {"deca", ""},                   // 4a
    kIllegal,                       // 4b
    {"inca", ""},                   // 4c
    {"tsta", ""},                   // 4d
    kIllegal,                       // 4e
    {"clra", ""},                   // 4f
    {"negb", ""},                   // 50
    kIllegal,                       // 51
    kIllegal,                       // 52
    {"comb", ""},                   // 53
    {"lsrb", ""},                   // 54
    kIllegal,                       // 55
    {"rorb", ""},                   // 56
    {"asrb", ""},                   // 57
    {"aslb", ""},                   // 58
    {"rolb", ""},                   // 59
    {"decb", ""},                   // 5a
    kIllegal,                       // 5b
    {"incb", ""},                   // 5c
    {"tstb", ""},                   // 5d
    kIllegal,                       // 5e
    {"clrb", ""},                   // 5f
    {"neg", "%02x,x"},              // 60
    kIllegal,                       // 61
    kIllegal,                       // 62
    {"com", "%02x,x"},              // 63
    {"lsr", "%02x,x"},              // 64
    kIllegal,                       // 65
    {"ror", "%02x,x"},              // 66
    {"asr", "%02x,x"},              // 67
    {"asl", "%02x,x"},              // 68
    {"rol", "%02x,x"},              // 69
    {"dec", "%02x,x"},              // 6a
    kIllegal,                       // 6b
    {"inc", "%02x,x"},              // 6c
    {"tst", "%02x,x"},              // 6d
    {"jmp", "%02x,x"},              // 6e
    {"clr", "%02x,x"},              // 6f
    {"neg", "%02x%02x"},            // 70
    kIllegal,                       // 71
    kIllegal,                       // 72
    {"com", "%02x%02x"},            // 73
    {"lsr", "%02x%02x"},            // 74
    kIllegal,                       // 75
    {"ror", "%02x%02x"},            // 76
    {"asr", "%02x%02x"},            // 77
    {"asl", "%02x%02x"},            // 78
    {"rol", "%02x%02x"},            // 79
    {"dec", "%02x%02x"},            // 7a
    kIllegal,                       // 7b
    {"inc", "%02x%02x"},            // 7c
    {"tst", "%02x%02x"},            // 7d
    {"jmp", "%02x%02x"},            // 7e
    {"clr", "%02x%02x"},            // 7f
    {"suba", "#%02x"},              // 80
    {"cmpa", "#%02x"},              // 81
    {"sbca", "#%02x"},              // 82
    {"subd", "#%02x%02x"},          // 83
    {"anda", "#%02x"},              // 84
    {"bita", "#%02x"},              // 85
    {"ldaa", "#%02x"},              // 86
    kIllegal,                       // 87
    {"eora", "#%02x"},              // 88
    {"adca", "#%02x"},              // 89
    {"ora", "#%02x"},               // 8a
    {"adda", "#%02x"},              // 8b
    {"cmpx", "#%02x%02x"},          // 8c
    {"bsr", ""},                    // 8d
    {"lds", "#%02x%02x"},           // 8e
    {"xgdx", ""},                   // 8f
    {"suba", "%02x"},               // 90
    {"cmpa", "%02x"},               // 91
    {"sbca", "%02x"},               // 92
    {"subd", "%02x"},               // 93
    {"anda", "%02x"},               // 94
    {"bita", "%02x"},               // 95
    {"ldaa", "%02x"},               // 96
    {"staa", "%02x"},               // 97
    {"eora", "%02x"},               // 98
    {"adca", "%02x"},               // 99
    {"ora", "%02x"},                // 9a
    {"adda", "%02x"},               // 9b
    {"cmpx", "%02x"},               // 9c
    {"jsr", "%02x"},                // 9d
    {"lds", "%02x"},                // 9e
    {"sts", "%02x"},                // 9f
    {"suba", "%02x,x"},             // a0
    {"cmpa", "%02x,x"},             // a1
    {"sbca", "%02x,x"},             // a2
    {"subd", "%02x,x"},             // a3
    {"anda", "%02x,x"},             // a4
    {"bita", "%02x,x"},             // a5
    {"ldaa", "%02x,x"},             // a6
    {"staa", "%02x,x"},             // a7
    {"eora", "%02x,x"},             // a8
    {"adca", "%02x,x"},             // a9
    {"ora", "%02x,x"},              // aa
    {"adda", "%02x,x"},             // ab
    {"cmpx", "%02x,x"},             // ac
    {"jsr", "%02x,x"},              // ad
    {"lds", "%02x,x"},              // ae
    {"sts", "%02x,x"},              // af
    {"suba", "%02x%02x"},           // b0
    {"cmpa", "%02x%02x"},           // b1
    {"sbca", "%02x%02x"},           // b2
    {"subd", "%02x%02x"},           // b3
    {"anda", "%02x%02x"},           // b4
    {"bita", "%02x%02x"},           // b5
    {"ldaa", "%02x%02x"},           // b6
    {"staa", "%02x%02x"},           // b7
    {"eora", "%02x%02x"},           // b8
    {"adca", "%02x%02x"},           // b9
    {"ora", "%02x%02x"},            // ba
    {"adda", "%02x%02x"},           // bb
    {"cmpx", "%02x%02x"},           // bc
    {"jsr", "%02x%02x"},            // bd
    {"lds", "%02x%02x"},            // be
    {"sts", "%02x%02x"},            // bf
    {"subb", "#%02x"},              // c0
    {"cmpb", "#%02x"},              // c1
    {"sbcb", "#%02x"},              // c2
    {"addd", "#%02x%02x"},          // c3
    {"andb", "#%02x"},              // c4
    {"bitb", "#%02x"},              // c5
    {"ldab", "#%02x"},              // c6
    kIllegal,                       // c7
    {"eorb", "#%02x"},              // c8
    {"adcb", "#%02x"},              // c9
    {"orab", "#%02x"},              // ca
    {"addb", "#%02x"},              // cb
    {"ldd", "#%02x%02x"},           // cc
    kIllegal,                       // cd: prefix, selects page $CD; never consulted
    {"ldx", "#%02x%02x"},           // ce
    {"stop", ""},                   // cf
    {"subb", "%02x"},               // d0
    {"cmpb", "%02x"},               // d1
    {"sbcb", "%02x"},               // d2
    {"addd", "%02x"},               // d3
    {"andb", "%02x"},               // d4
    {"bitb", "%02x"},               // d5
    {"ldab", "%02x"},               // d6
    {"stab", "%02x"},               // d7
    {"eorb", "%02x"},               // d8
    {"adcb", "%02x"},               // d9
    {"orab", "%02x"},               // da
    {"addb", "%02x"},               // db
    {"ldd", "%02x"},                // dc
    {"std", "%02x"},                // dd
    {"ldx", "%02x"},                // de
    {"stx", "%02x"},                // df
    {"subb", "%02x,x"},             // e0
    {"cmpb", "%02x,x"},             // e1
    {"sbcb", "%02x,x"},             // e2
    {"addd", "%02x,x"},             // e3
    {"andb", "%02x,x"},             // e4
    {"bitb", "%02x,x"},             // e5
    {"ldab", "%02x,x"},             // e6
    {"stb", "%02x,x"},              // e7
    {"eorb", "%02x,x"},             // e8
    {"adcb", "%02x,x"},             // e9
    {"orb", "%02x,x"},              // ea
    {"addb", "%02x,x"},             // eb
    {"ldd", "%02x,x"},              // ec
    {"std", "%02x,x"},              // ed
    {"ldx", "%02x,x"},              // ee
    {"stx", "%02x,x"},              // ef
    {"subb", "%02x%02x"},           // f0
    {"cmpb", "%02x%02x"},           // f1
    {"sbcb", "%02x%02x"},           // f2
    {"addd", "%02x%02x"},           // f3
    {"andb", "%02x%02x"},           // f4
    {"bitb", "%02x%02x"},           // f5
    {"ldab", "%02x%02x"},           // f6
    {"stb", "%02x%02x"},            // f7
    {"eorb", "%02x%02x"},           // f8
    {"adcb", "%02x%02x"},           // f9
    {"orb", "%02x%02x"},            // fa
    {"addb", "%02x%02x"},           // fb
    {"ldd", "%02x%02x"},            // fc
    {"std", "%02x%02x"},            // fd
    {"ldx", "%02x%02x"},            // fe
    {"stx", "%02x%02x"},            // ff
}};

constexpr OpcodeTable kPage18 = {{
    kIllegal,                       // 00
    kIllegal,                       // 01
    kIllegal,                       // 02
    kIllegal,                       // 03
    kIllegal,                       // 04
    kIllegal,                       // 05
    kIllegal,                       // 06
    kIllegal,                       // 07
    {"iny", ""},                    // 08
    {"dey", ""},                    // 09
    kIllegal,                       // 0a
    kIllegal,                       // 0b
    kIllegal,                       // 0c
    kIllegal,                       // 0d
    kIllegal,                       // 0e
    kIllegal,                       // 0f
    kIllegal,                       // 10
    kIllegal,                       // 11
    kIllegal,                       // 12
    kIllegal,                       // 13
    kIllegal,                       // 14
    kIllegal,                       // 15
    kIllegal,                       // 16
    kIllegal,                       // 17
    kIllegal,                       // 18
    kIllegal,                       // 19
    kIllegal,                       // 1a
    kIllegal,                       // 1b
    {"bset", "%02x,y %02x"},        // 1c
    {"bclr", "%02x,y %02x"},        // 1d
    {"brset", "%02x,y %02x %02x"},  // 1e
    {"brclr", "%02x,y %02x %02x"},  // 1f
    kIllegal,                       // 20
    kIllegal,                       // 21
    kIllegal,                       // 22
    kIllegal,                       // 23
    kIllegal,                       // 24
    kIllegal,                       // 25
    kIllegal,                       // 26
    kIllegal,                       // 27
    kIllegal,                       // 28
    kIllegal,                       // 29
    kIllegal,                       // 2a
    kIllegal,                       // 2b
    kIllegal,                       // 2c
    kIllegal,                       // 2d
    kIllegal,                       // 2e
    kIllegal,                       // 2f
    {"tsy", ""},                    // 30
    kIllegal,                       // 31
    kIllegal,                       // 32
    kIllegal,                       // 33
    kIllegal,                       // 34
    {"tys", ""},                    // 35
    kIllegal,                       // 36
    kIllegal,                       // 37
    {"puly", ""},                   // 38
    kIllegal,                       // 39
    {"aby", ""},                    // 3a
    kIllegal,                       // 3b
    {"pshy", ""},                   // 3c
    kIllegal,                       // 3d
    kIllegal,                       // 3e
    kIllegal,                       // 3f
    kIllegal,                       // 40
    kIllegal,                       // 41
    kIllegal,                       // 42
    kIllegal,                       // 43
    kIllegal,                       // 44
    kIllegal,                       // 45
    kIllegal,                       // 46
    kIllegal,                       // 47
    kIllegal,                       // 48
    kIllegal,                       // 49
    kIllegal,                       // 4a
    kIllegal,                       // 4b
    kIllegal,                       // 4c
    kIllegal,                       // 4d
    kIllegal,                       // 4e
    kIllegal,                       // 4f
    kIllegal,                       // 50
    kIllegal,                       // 51
    kIllegal,                       // 52
    kIllegal,                       // 53
    kIllegal,                       // 54
    kIllegal,                       // 55
    kIllegal,                       // 56
    kIllegal,                       // 57
    kIllegal,                       // 58
    kIllegal,                       // 59
    kIllegal,                       // 5a
    kIllegal,                       // 5b
    kIllegal,                       // 5c
    kIllegal,                       // 5d
    kIllegal,                       // 5e
    kIllegal,                       // 5f
    {"neg", "%02x,y"},              // 60
    kIllegal,                       // 61
    kIllegal,                       // 62
    {"com", "%02x,y"},              // 63
    {"lsr", "%02x,y"},              // 64
    kIllegal,                       // 65
    {"ror", "%02x,y"},              // 66
    {"asr", "%02x,y"},              // 67
    {"asl", "%02x,y"},              // 68
    {"rol", "%02x,y"},              // 69
    {"dec", "%02x,y"},              // 6a
    kIllegal,                       // 6b
    {"inc", "%02x,y"},              // 6c
    {"tst", "%02x,y"},              // 6d
    {"jmp", "%02x,y"},              // 6e
    {"clr", "%02x,y"},              // 6f
    kIllegal,                       // 70
    kIllegal,                       // 71
    kIllegal,                       // 72
    kIllegal,                       // 73
    kIllegal,                       // 74
    kIllegal,                       // 75
    kIllegal,                       // 76
    kIllegal,                       // 77
    kIllegal,                       // 78
    kIllegal,                       // 79
    kIllegal,                       // 7a
    kIllegal,                       // 7b
    kIllegal,                       // 7c
    kIllegal,                       // 7d
    kIllegal,                       // 7e
    kIllegal,                       // 7f
    kIllegal,                       // 80
    kIllegal,                       // 81
    kIllegal,                       // 82
    kIllegal,                       // 83
    kIllegal,                       // 84
    kIllegal,                       // 85
    kIllegal,                       // 86
    kIllegal,                       // 87
    kIllegal,                       // 88
    kIllegal,                       // 89
    kIllegal,                       // 8a
    kIllegal,                       // 8b
    {"cpy", "#%02x%02x"},           // 8c
    kIllegal,                       // 8d
    kIllegal,                       // 8e
    {"xgdy", ""},                   // 8f
    kIllegal,                       // 90
    kIllegal,                       // 91
    kIllegal,                       // 92
    kIllegal,                       // 93
    kIllegal,                       // 94
    kIllegal,                       // 95
    kIllegal,                       // 96
    kIllegal,                       // 97
    kIllegal,                       // 98
    kIllegal,                       // 99
    kIllegal,                       // 9a
    kIllegal,                       // 9b
    {"cpy", "%02x"},                // 9c
    kIllegal,                       // 9d
    kIllegal,                       // 9e
    kIllegal,                       // 9f
    {"suba", "%02x,y"},             // a0
    {"cmpa", "%02x,y"},             // a1
    {"sbca", "%02x,y"},             // a2
    {"subd", "%02x,y"},             // a3
    {"anda", "%02x,y"},             // a4
    {"bita", "%02x,y"},             // a5
    {"ldaa", "%02x,y"},             // a6
    {"staa", "%02x,y"},             // a7
    {"eora", "%02x,y"},             // a8
    {"adca", "%02x,y"},             // a9
    {"ora", "%02x,y"},              // aa
    {"adda", "%02x,y"},             // ab
    {"cpy", "%02x,y"},              // ac
    {"jsr", "%02x,y"},              // ad
    {"lds", "%02x,y"},              // ae
    {"sts", "%02x,y"},              // af
    kIllegal,                       // b0
    kIllegal,                       // b1
    kIllegal,                       // b2
    kIllegal,                       // b3
    kIllegal,                       // b4
    kIllegal,                       // b5
    kIllegal,                       // b6
    kIllegal,                       // b7
    kIllegal,                       // b8
    kIllegal,                       // b9
    kIllegal,                       // ba
    kIllegal,                       // bb
    {"cpy", "%02x%02x"},            // bc
    kIllegal,                       // bd
    kIllegal,                       // be
    kIllegal,                       // bf
    kIllegal,                       // c0
    kIllegal,                       // c1
    kIllegal,                       // c2
    kIllegal,                       // c3
    kIllegal,                       // c4
    kIllegal,                       // c5
    kIllegal,                       // c6
    kIllegal,                       // c7
    kIllegal,                       // c8
    kIllegal,                       // c9
    kIllegal,                       // ca
    kIllegal,                       // cb
    kIllegal,                       // cc
    kIllegal,                       // cd
    {"ldy", "#%02x%02x"},           // ce
    kIllegal,                       // cf
    kIllegal,                       // d0
    kIllegal,                       // d1
    kIllegal,                       // d2
    kIllegal,                       // d3
    kIllegal,                       // d4
    kIllegal,                       // d5
    kIllegal,                       // d6
    kIllegal,                       // d7
    kIllegal,                       // d8
    kIllegal,                       // d9
    kIllegal,                       // da
    kIllegal,                       // db
    kIllegal,                       // dc
    kIllegal,                       // dd
    {"ldy", "%02x"},                // de
    {"sty", "%02x"},                // df
    {"subb", "%02x,y"},             // e0
    {"cmpb", "%02x,y"},             // e1
    {"sbcb", "%02x,y"},             // e2
    {"addd", "%02x,y"},             // e3
    {"andb", "%02x,y"},             // e4
    {"bitb", "%02x,y"},             // e5
    {"ldab", "%02x,y"},             // e6
    {"stb", "%02x,y"},              // e7
    {"eorb", "%02x,y"},             // e8
    {"adcb", "%02x,y"},             // e9
    {"orb", "%02x,y"},              // ea
    {"addb", "%02x,y"},             // eb
    {"ldd", "%02x,y"},              // ec
    {"std", "%02x,y"},              // ed
    {"ldy", "%02x,y"},              // ee
    {"sty", "%02x,y"},              // ef
    kIllegal,                       // f0
    kIllegal,                       // f1
    kIllegal,                       // f2
    kIllegal,                       // f3
    kIllegal,                       // f4
    kIllegal,                       // f5
    kIllegal,                       // f6
    kIllegal,                       // f7
    kIllegal,                       // f8
    kIllegal,                       // f9
    kIllegal,                       // fa
    kIllegal,                       // fb
    kIllegal,                       // fc
    kIllegal,                       // fd
    {"ldy", "%02x%02x"},            // fe
    {"sty", "%02x%02x"},            // ff
}};

// Pages $1A and $CD define only a handful of rows each.
// clang-format off
constexpr OpcodeListRow kPage1AList[] = {
    {0x83, {"cpd", "#%02x%02x"}},
    {0x93, {"cpd", "%02x"}},
    {0xA3, {"cpd", "%02x,x"}},
    {0xAC, {"cpy", "%02x,x"}},
    {0xB3, {"cpd", "%02x%02x"}},
    {0xEE, {"ldy", "%02x,x"}},
    {0xEF, {"sty", "%02x,x"}},
    {0x00, {nullptr, nullptr}},
};

constexpr OpcodeListRow kPageCDList[] = {
    {0xA3, {"cpd", "%02x,y"}},
    {0xAC, {"cpx", "%02x,y"}},
    {0xEE, {"ldx", "%02x,y"}},
    {0xEF, {"stx", "%02x,y"}},
    {0x00, {nullptr, nullptr}},
};
// clang-format on

template <std::size_t N>
constexpr bool AscendingAndTerminated(const OpcodeListRow (&list)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (list[i].opcode == 0 || (i + 2 < N && list[i].opcode >= list[i + 1].opcode)) return false;
    }
    return list[N - 1].opcode == 0;
}
static_assert(AscendingAndTerminated(kPage1AList));
static_assert(AscendingAndTerminated(kPageCDList));

// Every row illegal first, then each listed row written over its opcode.
constexpr OpcodeTable ExpandOpcodeList(const OpcodeListRow* list) {
    OpcodeTable table{};
    table.fill(kIllegal);
    for (; list->opcode != 0; ++list) table[list->opcode] = list->entry;
    return table;
}

constexpr OpcodeTables BuildOpcodeTables() {
    return OpcodeTables{kPage0, kPage18, ExpandOpcodeList(kPage1AList), ExpandOpcodeList(kPageCDList)};
}

}  // namespace

constexpr OpcodeTables kOpcodeTables = BuildOpcodeTables();

namespace {

OperandMode ModeOfRow(uint8_t prefix, uint8_t opcode, const OpcodeEntry& entry) {
    if (prefix == 0 && ((opcode & 0xF0) == 0x20 || opcode == 0x8D)) return OperandMode::Relative;
    struct Shape {
        const char* format;
        OperandMode mode;
    };
    static constexpr Shape kShapes[] = {
        {"", OperandMode::Inherent},
        {"#%02x", OperandMode::Immediate8},
        {"#%02x%02x", OperandMode::Immediate16},
        {"%02x", OperandMode::Direct},
        {"%02x%02x", OperandMode::Extended},
        {"%02x,x", OperandMode::IndexedX},
        {"%02x,y", OperandMode::IndexedY},
        {"%02x %02x", OperandMode::BitDirect},
        {"%02x,x %02x", OperandMode::BitIndexedX},
        {"%02x,y %02x", OperandMode::BitIndexedY},
        {"%02x %02x %02x", OperandMode::BranchBitDirect},
        {"%02x,x %02x %02x", OperandMode::BranchBitIndexedX},
        {"%02x,y %02x %02x", OperandMode::BranchBitIndexedY},
    };
    for (const Shape& shape : kShapes) {
        if (std::strcmp(shape.format, entry.format) == 0) return shape.mode;
    }
    return OperandMode::Inherent;
}

}  // namespace

const std::vector<OpcodeRowView>& OpcodeRows() {
    static const std::vector<OpcodeRowView> rows = [] {
        std::vector<OpcodeRowView> all;
        const std::pair<uint8_t, const OpcodeTable*> pages[] = {{0x00, &kOpcodeTables.page0},
                                                                {0x18, &kOpcodeTables.page18},
                                                                {0x1A, &kOpcodeTables.page1A},
                                                                {0xCD, &kOpcodeTables.pageCD}};
        for (const auto& [prefix, table] : pages) {
            for (unsigned op = 0; op < 256; ++op) {
                const OpcodeEntry& entry = (*table)[op];
                if (std::strcmp(entry.mnemonic, "illegal") == 0) continue;
                all.push_back({prefix, uint8_t(op), &entry, ModeOfRow(prefix, uint8_t(op), entry)});
            }
        }
        return all;
    }();
    return rows;
}

const char* ManualMnemonic(const OpcodeEntry& entry) {
    static constexpr std::pair<const char*, const char*> kSpellings[] = {
        {"ora", "oraa"}, {"orb", "orab"}, {"stb", "stab"}, {"cmpx", "cpx"}};
    for (const auto& [trace, manual] : kSpellings) {
        if (std::strcmp(entry.mnemonic, trace) == 0) return manual;
    }
    return entry.mnemonic;
}
