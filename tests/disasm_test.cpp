// The disassembler: every row of the four opcode pages, the branch form, the
// wrap at the top of memory, and that looking at memory changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "core/machine.h"
#include "disasm/disassembler.h"

namespace {

std::string DisassembleAt(const Machine& m, uint16_t address) {
    char text[kDisassemblyBufferSize];
    Disassemble(m, address, text);
    return text;
}

void Store(Machine& m, uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.memory.data[address++] = b;
}

// Every row is shown with the same three bytes after it, so the expected text
// tells which bytes a format uses and in which order: 12 34 56 at $E000 + 1
// (or + 2 after a prefix). A branch then goes to $E000 + 2 + $12.
constexpr uint16_t kAt = 0xE000;

constexpr const char* kPrefix = nullptr;  // selects another page; covered by the page tests
constexpr const char* kIllegal = "illegal\t";

// clang-format off
const char* const kPage0Expected[256] = {
    // 0x
    "test\t", "nop\t", "idiv\t", "fdiv\t", "lsrd\t", "asld\t", "tap\t", "tpa\t",
    "inx\t", "dex\t", "clv\t", "sev\t", "clc\t", "sec\t", "cli\t", "sei\t",
    // 1x: the direct bit forms show their operands as the indexed ones do
    "sba\t", "cba\t", "brset\t12 34 56", "brclr\t12 34 56", "bset\t12 34", "bclr\t12 34", "tab\t", "tba\t",
    kPrefix, "daa\t", kPrefix, "aba\t", "bset\t12,x 34", "bclr\t12,x 34", "brset\t12,x 34 56", "brclr\t12,x 34 56",
    // 2x
    "bra\te014", "brn\te014", "bhi\te014", "bls\te014", "bcc\te014", "bcs\te014", "bne\te014", "beq\te014",
    "bvc\te014", "bvs\te014", "bpl\te014", "bmi\te014", "bge\te014", "blt\te014", "bgt\te014", "ble\te014",
    // 3x
    "tsx\t", "ins\t", "pula\t", "pulb\t", "des\t", "txs\t", "psha\t", "pshb\t",
    "pulx\t", "rts\t", "abx\t", "rti\t", "pshx\t", "mul\t", "wai\t", "swi\t",
    // 4x
    "nega\t", kIllegal, kIllegal, "coma\t", "lsra\t", kIllegal, "rora\t", "asra\t",
    "asla\t", "rola\t", "deca\t", kIllegal, "inca\t", "tsta\t", kIllegal, "clra\t",
    // 5x
    "negb\t", kIllegal, kIllegal, "comb\t", "lsrb\t", kIllegal, "rorb\t", "asrb\t",
    "aslb\t", "rolb\t", "decb\t", kIllegal, "incb\t", "tstb\t", kIllegal, "clrb\t",
    // 6x
    "neg\t12,x", kIllegal, kIllegal, "com\t12,x", "lsr\t12,x", kIllegal, "ror\t12,x", "asr\t12,x",
    "asl\t12,x", "rol\t12,x", "dec\t12,x", kIllegal, "inc\t12,x", "tst\t12,x", "jmp\t12,x", "clr\t12,x",
    // 7x
    "neg\t1234", kIllegal, kIllegal, "com\t1234", "lsr\t1234", kIllegal, "ror\t1234", "asr\t1234",
    "asl\t1234", "rol\t1234", "dec\t1234", kIllegal, "inc\t1234", "tst\t1234", "jmp\t1234", "clr\t1234",
    // 8x
    "suba\t#12", "cmpa\t#12", "sbca\t#12", "subd\t#1234", "anda\t#12", "bita\t#12", "ldaa\t#12", kIllegal,
    "eora\t#12", "adca\t#12", "ora\t#12", "adda\t#12", "cmpx\t#1234", "bsr\te014", "lds\t#1234", "xgdx\t",
    // 9x
    "suba\t12", "cmpa\t12", "sbca\t12", "subd\t12", "anda\t12", "bita\t12", "ldaa\t12", "staa\t12",
    "eora\t12", "adca\t12", "ora\t12", "adda\t12", "cmpx\t12", "jsr\t12", "lds\t12", "sts\t12",
    // Ax
    "suba\t12,x", "cmpa\t12,x", "sbca\t12,x", "subd\t12,x", "anda\t12,x", "bita\t12,x", "ldaa\t12,x", "staa\t12,x",
    "eora\t12,x", "adca\t12,x", "ora\t12,x", "adda\t12,x", "cmpx\t12,x", "jsr\t12,x", "lds\t12,x", "sts\t12,x",
    // Bx
    "suba\t1234", "cmpa\t1234", "sbca\t1234", "subd\t1234", "anda\t1234", "bita\t1234", "ldaa\t1234", "staa\t1234",
    "eora\t1234", "adca\t1234", "ora\t1234", "adda\t1234", "cmpx\t1234", "jsr\t1234", "lds\t1234", "sts\t1234",
    // Cx
    "subb\t#12", "cmpb\t#12", "sbcb\t#12", "addd\t#1234", "andb\t#12", "bitb\t#12", "ldab\t#12", kIllegal,
    "eorb\t#12", "adcb\t#12", "orab\t#12", "addb\t#12", "ldd\t#1234", kPrefix, "ldx\t#1234", "stop\t",
    // Dx
    "subb\t12", "cmpb\t12", "sbcb\t12", "addd\t12", "andb\t12", "bitb\t12", "ldab\t12", "stab\t12",
    "eorb\t12", "adcb\t12", "orab\t12", "addb\t12", "ldd\t12", "std\t12", "ldx\t12", "stx\t12",
    // Ex: "stb" and "orb", not "stab" and "orab"
    "subb\t12,x", "cmpb\t12,x", "sbcb\t12,x", "addd\t12,x", "andb\t12,x", "bitb\t12,x", "ldab\t12,x", "stb\t12,x",
    "eorb\t12,x", "adcb\t12,x", "orb\t12,x", "addb\t12,x", "ldd\t12,x", "std\t12,x", "ldx\t12,x", "stx\t12,x",
    // Fx
    "subb\t1234", "cmpb\t1234", "sbcb\t1234", "addd\t1234", "andb\t1234", "bitb\t1234", "ldab\t1234", "stb\t1234",
    "eorb\t1234", "adcb\t1234", "orb\t1234", "addb\t1234", "ldd\t1234", "std\t1234", "ldx\t1234", "stx\t1234",
};

// The defined rows of the prefixed pages; every other second byte is illegal.
const std::map<uint8_t, const char*> kPage18Expected = {
    {0x08, "iny\t"}, {0x09, "dey\t"},
    {0x1C, "bset\t12,y 34"}, {0x1D, "bclr\t12,y 34"}, {0x1E, "brset\t12,y 34 56"}, {0x1F, "brclr\t12,y 34 56"},
    {0x30, "tsy\t"}, {0x35, "tys\t"}, {0x38, "puly\t"}, {0x3A, "aby\t"}, {0x3C, "pshy\t"},
    {0x60, "neg\t12,y"}, {0x63, "com\t12,y"}, {0x64, "lsr\t12,y"}, {0x66, "ror\t12,y"}, {0x67, "asr\t12,y"},
    {0x68, "asl\t12,y"}, {0x69, "rol\t12,y"}, {0x6A, "dec\t12,y"}, {0x6C, "inc\t12,y"}, {0x6D, "tst\t12,y"},
    {0x6E, "jmp\t12,y"}, {0x6F, "clr\t12,y"},
    {0x8C, "cpy\t#1234"}, {0x8F, "xgdy\t"}, {0x9C, "cpy\t12"},
    {0xA0, "suba\t12,y"}, {0xA1, "cmpa\t12,y"}, {0xA2, "sbca\t12,y"}, {0xA3, "subd\t12,y"},
    {0xA4, "anda\t12,y"}, {0xA5, "bita\t12,y"}, {0xA6, "ldaa\t12,y"}, {0xA7, "staa\t12,y"},
    {0xA8, "eora\t12,y"}, {0xA9, "adca\t12,y"}, {0xAA, "ora\t12,y"}, {0xAB, "adda\t12,y"},
    {0xAC, "cpy\t12,y"}, {0xAD, "jsr\t12,y"}, {0xAE, "lds\t12,y"}, {0xAF, "sts\t12,y"},
    {0xBC, "cpy\t1234"}, {0xCE, "ldy\t#1234"}, {0xDE, "ldy\t12"}, {0xDF, "sty\t12"},
    {0xE0, "subb\t12,y"}, {0xE1, "cmpb\t12,y"}, {0xE2, "sbcb\t12,y"}, {0xE3, "addd\t12,y"},
    {0xE4, "andb\t12,y"}, {0xE5, "bitb\t12,y"}, {0xE6, "ldab\t12,y"}, {0xE7, "stb\t12,y"},
    {0xE8, "eorb\t12,y"}, {0xE9, "adcb\t12,y"}, {0xEA, "orb\t12,y"}, {0xEB, "addb\t12,y"},
    {0xEC, "ldd\t12,y"}, {0xED, "std\t12,y"}, {0xEE, "ldy\t12,y"}, {0xEF, "sty\t12,y"},
    {0xFE, "ldy\t1234"}, {0xFF, "sty\t1234"},
};

const std::map<uint8_t, const char*> kPage1AExpected = {
    {0x83, "cpd\t#1234"}, {0x93, "cpd\t12"}, {0xA3, "cpd\t12,x"}, {0xAC, "cpy\t12,x"},
    {0xB3, "cpd\t1234"}, {0xEE, "ldy\t12,x"}, {0xEF, "sty\t12,x"},
};

const std::map<uint8_t, const char*> kPageCDExpected = {
    {0xA3, "cpd\t12,y"}, {0xAC, "cpx\t12,y"}, {0xEE, "ldx\t12,y"}, {0xEF, "stx\t12,y"},
};
// clang-format on

TEST(Disassemble, EveryRowOfPage0) {
    Machine m;
    Store(m, kAt + 1, {0x12, 0x34, 0x56});
    for (unsigned op = 0; op < 256; ++op) {
        if (kPage0Expected[op] == kPrefix) continue;
        m.memory.data[kAt] = static_cast<uint8_t>(op);
        EXPECT_EQ(DisassembleAt(m, kAt), kPage0Expected[op]) << "opcode " << std::hex << op;
    }
}

TEST(Disassemble, EveryRowOfThePrefixedPages) {
    const struct {
        uint8_t prefix;
        const std::map<uint8_t, const char*>& defined;
    } pages[] = {{0x18, kPage18Expected}, {0x1A, kPage1AExpected}, {0xCD, kPageCDExpected}};

    Machine m;
    Store(m, kAt + 2, {0x12, 0x34, 0x56});
    for (const auto& page : pages) {
        m.memory.data[kAt] = page.prefix;
        for (unsigned op = 0; op < 256; ++op) {
            m.memory.data[kAt + 1] = static_cast<uint8_t>(op);
            const auto row = page.defined.find(static_cast<uint8_t>(op));
            const char* expected = row == page.defined.end() ? kIllegal : row->second;
            EXPECT_EQ(DisassembleAt(m, kAt), expected)
                << "prefix " << std::hex << unsigned{page.prefix} << " second byte " << op;
        }
    }
}

struct Case {
    uint16_t address;
    std::initializer_list<uint8_t> bytes;
    const char* text;
};

TEST(Disassemble, OperandsAndBranchTargets) {
    const Case cases[] = {
        {0xE000, {0x86, 0x41}, "ldaa\t#41"},
        {0xE000, {0x18, 0xCE, 0x10, 0x00}, "ldy\t#1000"},
        {0xE000, {0x1E, 0x05, 0x80, 0xFA}, "brset\t05,x 80 fa"},
        {0xE000, {0xCE, 0xAB, 0xCD}, "ldx\t#abcd"},  // lowercase, no radix mark
        {0xE000, {0x69, 0x05}, "rol\t05,x"},
        {0xE000, {0x18, 0xAE, 0x10}, "lds\t10,y"},
        // The direct bit forms: address, mask and the raw offset, once shown bare.
        {0xE000, {0x12, 0x40, 0x01, 0x05}, "brset\t40 01 05"},
        {0xE000, {0x13, 0x40, 0x80, 0xFA}, "brclr\t40 80 fa"},
        {0xE000, {0x14, 0x40, 0x01}, "bset\t40 01"},
        {0xE000, {0x15, 0xFF, 0xFE}, "bclr\tff fe"},
        {0xE000, {0x1A, 0x83, 0x12, 0x34}, "cpd\t#1234"},
        {0xE000, {0xCD, 0xEE, 0x04}, "ldx\t04,y"},
        {0xE000, {0x18, 0x01}, "illegal\t"},
        {0xE000, {0x1A, 0x00}, "illegal\t"},
        {0xE000, {0xCD, 0x00}, "illegal\t"},
        // Branch targets: signed offset from the next instruction, modulo 64 KiB.
        {0xE000, {0x20, 0xFE}, "bra\te000"},
        {0xE000, {0x8D, 0x00}, "bsr\te002"},
        {0xE000, {0x26, 0x7F}, "bne\te081"},
        {0xE000, {0x27, 0x80}, "beq\tdf82"},
        {0xFFF8, {0x20, 0x10}, "bra\t000a"},
        {0x0010, {0x20, 0x80}, "bra\tff92"},
    };
    for (const Case& c : cases) {
        Machine m;
        Store(m, c.address, c.bytes);
        EXPECT_EQ(DisassembleAt(m, c.address), c.text) << "at " << std::hex << c.address;
    }
}

TEST(Disassemble, BytesPastTheTopOfMemoryComeFromTheBottom) {
    const struct {
        uint16_t address;
        std::initializer_list<uint8_t> top;     // from the address up to $FFFF
        std::initializer_list<uint8_t> bottom;  // from $0000 on
        const char* text;
    } cases[] = {
        {0xFFFF, {0xCE}, {0xAB, 0xCD}, "ldx\t#abcd"},
        {0xFFFE, {0xCE, 0xAB}, {0xCD}, "ldx\t#abcd"},
        {0xFFFF, {0x18}, {0xCE, 0x12, 0x34}, "ldy\t#1234"},  // the second byte after the prefix
        {0xFFFE, {0x18, 0xCE}, {0x12, 0x34}, "ldy\t#1234"},
        {0xFFFD, {0x1E, 0x05, 0x80}, {0xFA}, "brset\t05,x 80 fa"},
        {0xFFFE, {0xCD, 0xAC}, {0x07}, "cpx\t07,y"},
        {0xFFFF, {0x20}, {0x05}, "bra\t0006"},
        {0xFFFE, {0x12, 0x40}, {0x01, 0x05}, "brset\t40 01 05"},
    };
    for (const auto& c : cases) {
        Machine m;
        Store(m, c.address, c.top);
        Store(m, 0x0000, c.bottom);
        EXPECT_EQ(DisassembleAt(m, c.address), c.text) << "at " << std::hex << c.address;
    }
}

// The caller's buffer holds 32 characters; no instruction may need more than
// 16, and a short text must not keep the tail of a longer one before it.
TEST(Disassemble, TextFitsAndIsTerminatedAtEveryAddress) {
    Machine m;
    uint32_t seed = 12345;
    for (auto& b : m.memory.data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // The longest forms, with the widest operands.
    Store(m, 0x4000, {0x18, 0x1E, 0xFF, 0xFF, 0xFF});
    Store(m, 0x4005, {0x01});

    char text[kDisassemblyBufferSize];
    for (uint32_t a = 0; a < kMemorySize; ++a) {
        std::memset(text, '#', sizeof text);
        Disassemble(m, static_cast<uint16_t>(a), text);
        const void* end = std::memchr(text, '\0', sizeof text);
        ASSERT_NE(end, nullptr) << "at " << std::hex << a;
        ASSERT_LE(std::strlen(text), 16u) << "at " << std::hex << a << ": " << text;
    }
    Disassemble(m, 0x4000, text);
    EXPECT_STREQ(text, "brset\tff,y ff ff");
    Disassemble(m, 0x4005, text);
    EXPECT_STREQ(text, "nop\t");
}

// Looking at memory must not disturb it: no status, no attribute change, and
// the SCI data register keeps its received character for the program.
TEST(Disassemble, HasNoSideEffects) {
    class PendingSci : public SciPort {
    public:
        void SciSend(uint8_t) override {}
        bool SciInputPending() override { return pending; }
        uint8_t SciTakeInput() override {
            pending = false;
            return 'A';
        }
        bool pending = true;
    } sci;

    Machine m;
    m.sci = &sci;
    m.memory.attributes.fill(ATTR_WATCH | ATTR_BREAK);
    m.memory.attributes[0x102F] = ATTR_IO;
    Store(m, 0x102E, {0xB6, 0x10, 0x2F});
    const MemoryImage before = m.memory;

    for (uint16_t a : {0x102D, 0x102E, 0x102F, 0x1030}) DisassembleAt(m, a);

    EXPECT_TRUE(sci.pending);
    EXPECT_EQ(m.execStatus, 0u);
    EXPECT_EQ(m.StatusAddress, 0u);
    EXPECT_TRUE(m.memory.data == before.data);
    EXPECT_TRUE(m.memory.attributes == before.attributes);
}

}  // namespace

// Named targets are asked for, never forced: the plain call keeps its hex,
// and a target the namer does not know stays hex in the named one.
TEST(DisassembleNamed, NamesBranchAndCallTargetsOnly) {
    Machine m;
    Store(m, 0x8000, {0xBD, 0x81, 0x23});  // jsr $8123
    Store(m, 0x8003, {0x26, 0xFB});        // bne $8000
    Store(m, 0x8005, {0x7E, 0x81, 0x26});  // jmp $8126
    Store(m, 0x8008, {0x9D, 0x40});        // jsr $0040
    Store(m, 0x800a, {0x8D, 0x02});        // bsr $800e
    Store(m, 0x800c, {0xB6, 0x81, 0x23});  // ldaa $8123: data, not a target
    Store(m, 0x800f, {0x20, 0x00});        // bra $8011, unnamed
    const TargetNamer names = [](uint16_t target) -> std::string {
        const std::map<uint16_t, std::string> known = {
            {0x8123, "delay"}, {0x8000, "loop"}, {0x8126, "delay+3"}, {0x0040, "vars"}, {0x800e, "sub"}};
        const auto it = known.find(target);
        return it == known.end() ? "" : it->second;
    };
    const std::pair<uint16_t, std::string> cases[] = {
        {0x8000, "jsr\tdelay"}, {0x8003, "bne\tloop"},  {0x8005, "jmp\tdelay+3"}, {0x8008, "jsr\tvars"},
        {0x800a, "bsr\tsub"},   {0x800c, "ldaa\t8123"}, {0x800f, "bra\t8011"},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(DisassembleNamed(m, address, names), expected);
        EXPECT_EQ(DisassembleNamed(m, address, nullptr), DisassembleAt(m, address));
    }
    EXPECT_EQ(DisassembleAt(m, 0x8000), "jsr\t8123");
}

// The lengths the opcode table does not list: a byte that starts no
// instruction moves a reader on by one, and the last instruction of memory
// takes its operands from the bottom.
TEST(InstructionLength, BytesThatStartNoInstructionAndTheTopOfMemory) {
    Machine m;
    for (std::initializer_list<uint8_t> bytes : {std::initializer_list<uint8_t>{0x41}, {0x18, 0x00}, {0xCD, 0x86}}) {
        Store(m, kAt, bytes);
        SCOPED_TRACE(DisassembleAt(m, kAt));
        EXPECT_EQ(InstructionLength(m, kAt), 1);
    }
    Store(m, 0xFFFF, {0x18});
    m.memory.data[0] = 0xCE;  // ldy #
    EXPECT_EQ(InstructionLength(m, 0xFFFF), 4);
}
