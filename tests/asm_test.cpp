// The Motorola-syntax assembler: every row of the opcode table assembled and
// disassembled back, the choices it makes between modes, the operand forms,
// the directives, the expressions, every message, and its outputs read back
// by the loaders, libdw and the GNU tools.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/elf_writer.h"
#include "asm/outputs.h"
#include "board/board.h"
#include "cli/asm_options.h"
#include "core/machine.h"
#include "debuginfo/debug_info.h"
#include "disasm/disassembler.h"
#include "disasm/opcode_tables.h"
#include "run/program_loader.h"
#include "run/s19_loader.h"
#include "test_support.h"

namespace {

using test_support::RecordingHost;
using test_support::TempDir;

// The diagnostics as one text, so that a failed expectation prints them and a test can search them
// for a message.
std::string Messages(const AsmResult& r) { return FormatDiagnostics(r); }

// The bytes placed from an address on, as many as asked for.
std::vector<uint8_t> BytesAt(const AsmResult& r, uint16_t address, size_t count) {
    // The expectation below does not stop the loop: a missing byte fails the test, but the result
    // still has the full count, which keeps a later comparison with an expected vector meaningful.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        // The cast wraps the address, so a run that starts at $FFFF goes on at $0000 and stays
        // within the 64K that r.data is indexed by.
        const uint16_t a = uint16_t(address + i);
        EXPECT_TRUE(r.defined.test(a)) << "no byte at " << a;
        bytes.push_back(r.data[a]);
    }
    return bytes;
}

// Assembles lines at $8000 (with a reset vector, so that no warning about
// it gets in the way) and gives the bytes placed from $8000 on.
std::vector<uint8_t> Code(const std::string& lines, AsmResult* out = nullptr) {
    const AsmResult r = Assemble("t.asm", "        ORG $8000\n" + lines + "\n        END $8000\n");
    EXPECT_EQ(r.errors, 0u) << Messages(r);
    std::vector<uint8_t> bytes;
    // Stops at the first address without a byte, so an RMB or a second ORG in the lines cuts the
    // result off there. The limit $FFFE keeps out the reset vector that END places.
    for (uint32_t a = 0x8000; a < 0xFFFE && r.defined.test(a); ++a) bytes.push_back(r.data[a]);
    if (out) *out = r;
    return bytes;
}

// Writes the bytes straight into a fresh machine's memory, with no loader and no power-on, and
// disassembles the one instruction at that address. Addresses wrap at $FFFF.
std::string Disassembled(const std::vector<uint8_t>& bytes, uint16_t at) {
    auto m = std::make_unique<Machine>();
    for (size_t i = 0; i < bytes.size(); ++i) m->memory.data[uint16_t(at + i)] = bytes[i];
    char text[kDisassemblyBufferSize];
    Disassemble(*m, at, text);
    return text;
}

// The disassembler's text turned into Motorola source: its hexadecimal
// operands get a '$', and a bit branch's raw offset becomes its target.
std::string SourceOf(const std::string& text, const OpcodeRowView& row, uint16_t at, size_t length) {
    // The text is a mnemonic, a tab and the operand fields. The tab becomes a space, and the
    // fields are taken one by one because the third field of a bit branch needs other treatment
    // than the rest.
    const size_t tab = text.find('\t');
    std::string source = text.substr(0, tab) + " ";
    const std::string operand = text.substr(tab + 1);
    // These three modes have the fields address, mask and offset, in that order, so the offset is
    // the field with index 2.
    const bool bitBranch = row.mode == OperandMode::BranchBitDirect || row.mode == OperandMode::BranchBitIndexedX ||
                           row.mode == OperandMode::BranchBitIndexedY;
    std::istringstream fields(operand);
    std::string field;
    int index = 0;
    while (fields >> field) {
        if (index > 0) source += " ";
        if (bitBranch && index == 2) {
            // The cast to int8_t gives the offset its sign: f0 is 240 as read by stoi and becomes
            // -16. Without it every backward branch would turn into a forward one.
            const int offset = int8_t(std::stoi(field, nullptr, 16));
            char target[8];
            // A branch counts from the instruction after it, hence at + length. A four-byte BRSET
            // at $8000 with offset f0 gives $8000 + 4 - 16 = $7ff4. The mask keeps the number to
            // four digits, so that with the '$' and the terminator it fits the buffer.
            std::snprintf(target, sizeof target, "$%04x", unsigned(at + length + offset) & 0xFFFF);
            field = target;
        } else {
            // In the replacement, $$ is a literal dollar and $1 the matched digits: #12 becomes
            // #$12 and 12,x becomes $12,x. The index letters x and y are no hexadecimal digits, so
            // they stay as they are.
            field = std::regex_replace(field, std::regex("([0-9a-f]{2,4})"), "$$$1");
        }
        source += field;
        ++index;
    }
    return source;
}

// A full circle for each row of the table: bytes to text, text to source, source to bytes, bytes
// to text again. A new row in the table is tested without a change here, provided that its mode
// gets the right operand bytes from the switch.
TEST(Assembler, EveryOpcodeInEveryModeAssemblesAndDisassemblesBackToTheSameTextAndBytes) {
    constexpr uint16_t kAt = 0x8000;
    for (const OpcodeRowView& row : OpcodeRows()) {
        std::vector<uint8_t> bytes;
        // A prefix of zero means that the opcode stands on the unprefixed page and takes one byte.
        // Otherwise the prefix comes first in memory, and it counts in the length from which
        // branch targets are worked out.
        if (row.prefix) bytes.push_back(row.prefix);
        bytes.push_back(row.opcode);
        // Operands no mode could take for another: $12 is direct, $1234
        // extended; a branch goes forward by $10.
        switch (row.mode) {
            // An inherent instruction is complete with its opcode; any byte added here would
            // belong to the next instruction.
            case OperandMode::Inherent: break;
            case OperandMode::Immediate8:
            case OperandMode::Direct:
            case OperandMode::IndexedX:
            case OperandMode::IndexedY: bytes.push_back(0x12); break;
            case OperandMode::Relative: bytes.push_back(0x10); break;
            case OperandMode::Immediate16:
            case OperandMode::Extended: bytes.insert(bytes.end(), {0x12, 0x34}); break;
            // Two separate bytes here, the address or offset $12 and then the mask $34, not a
            // 16-bit operand as in the case above.
            case OperandMode::BitDirect:
            case OperandMode::BitIndexedX:
            case OperandMode::BitIndexedY: bytes.insert(bytes.end(), {0x12, 0x34}); break;
            // What is left are the bit branches: address or offset $12, mask $34 and the branch
            // offset $F0, which is -16. The negative offset makes SourceOf prove its sign
            // handling.
            default: bytes.insert(bytes.end(), {0x12, 0x34, 0xF0}); break;
        }
        const std::string text = Disassembled(bytes, kAt);
        const std::string source = SourceOf(text, row, kAt, bytes.size());
        SCOPED_TRACE(source);
        // The indentation keeps the mnemonic out of column 1, where it would be read as a label.
        // There is no END and no vector, so a warning about that is expected, and only the errors
        // are checked.
        const AsmResult r = Assemble("t.asm", "        ORG $8000\n        " + source + "\n");
        ASSERT_EQ(r.errors, 0u) << Messages(r);
        EXPECT_EQ(BytesAt(r, kAt, bytes.size()), bytes);
        // The byte after the instruction must be free. This catches an encoding that starts with
        // the right bytes but is too long, which the comparison of bytes.size() bytes alone would
        // miss.
        EXPECT_FALSE(r.defined.test(uint16_t(kAt + bytes.size())));
        EXPECT_EQ(Disassembled(BytesAt(r, kAt, bytes.size()), kAt), text);
        // One instruction must give one row in the line table, and its size must count the prefix
        // and all operand bytes.
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].size, bytes.size());
    }
}

// One row of the encoding tables: source lines as Code takes them, and the exact bytes expected
// from $8000 on.
struct Case {
    const char* name;
    const char* source;
    std::vector<uint8_t> bytes;
};

// googletest finds this overload through the namespace of Case and prints the name for a failed
// row. Without it, the parameter would be shown as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Encodes : public testing::TestWithParam<Case> {};

// The vectors are compared whole, so a byte too many fails as well as a wrong one. In the mode
// rows the order of lines matters: LDAA V before V EQU $10 gives the extended B6 00 10, and the
// same line after it gives the direct 96 10, as only then is V known to lie on the page.
TEST_P(Encodes, TheBytesThatTheManualGives) { EXPECT_EQ(Code(GetParam().source), GetParam().bytes); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, Encodes, testing::Values(
    Case{"DirectWhenKnownAndOnThePage", "X EQU $40\n LDAA X\n LDAA $FF\n LDAA $100", {0x96, 0x40, 0x96, 0xFF, 0xB6, 0x01, 0x00}},
    Case{"ForwardReferenceIsExtended", " LDAA V\nV EQU $10\n LDAA V", {0xB6, 0x00, 0x10, 0x96, 0x10}},
    Case{"ForwardLabelIsExtended", " STAA later\nlater RTS", {0xB7, 0x80, 0x03, 0x39}},
    Case{"ForcedDirectAndExtended", " LDAA <V\n LDAA >$10\nV EQU $20", {0x96, 0x20, 0xB6, 0x00, 0x10}},
    Case{"NoDirectModeTakesExtended", " JMP $10\n CLR $20", {0x7E, 0x00, 0x10, 0x7F, 0x00, 0x20}},
    Case{"IndexedWithOffsetZero", " LDAA ,X\n LDAA 0,y\n STD 255,X", {0xA6, 0x00, 0x18, 0xA6, 0x00, 0xED, 0xFF}},
    Case{"ImmediateEightAndSixteen", " LDAA #-1\n LDX #$1234\n LDAB #'A\n LDD #-2", {0x86, 0xFF, 0xCE, 0x12, 0x34, 0xC6, 0x41, 0xCC, 0xFF, 0xFE}},
    Case{"AliasesOfThe6800AndTheManual", " lda #1\n LDB #2\n sta $10\n stb $11\n ora #4\n orb #5\n lsla\n LSLD\n bhs *\n blo *",
         {0x86, 1, 0xC6, 2, 0x97, 0x10, 0xD7, 0x11, 0x8A, 4, 0xCA, 5, 0x48, 0x05, 0x24, 0xFE, 0x25, 0xFE}},
    Case{"PrefixedPages", " CPD #1\n CPY 2,X\n LDX 3,Y\n LDY 4,Y\n CPX $1234",
         {0x1A, 0x83, 0, 1, 0x1A, 0xAC, 2, 0xCD, 0xEE, 3, 0x18, 0xEE, 4, 0xBC, 0x12, 0x34}},
    Case{"BranchesBackAndForward", "top BRA top\n BNE next\n NOP\nnext BSR top", {0x20, 0xFE, 0x26, 0x01, 0x01, 0x8D, 0xF9}},
    Case{"BranchReachesItsLimits", " BRA *+129\n BRA *-126", {0x20, 0x7F, 0x20, 0x80}}));

// Fields may be parted by spaces or commas and the mask may do without its '#'; words after the
// last field are a comment. The last byte of a branch shows its length: LOOP BRCLR SCSR,X $20 LOOP
// takes four bytes, so the way back is -4, FC. The Y form has a prefix, five bytes, and so gives
// FB.
INSTANTIATE_TEST_SUITE_P(BitInstructions, Encodes, testing::Values(
    Case{"SpacesAndNoHash", "PORTA EQU $00\n BSET PORTA $40", {0x14, 0x00, 0x40}},
    Case{"IndexedWithHash", " BSET 4,X #$40\n BCLR 4,Y #$40", {0x1C, 0x04, 0x40, 0x18, 0x1D, 0x04, 0x40}},
    Case{"BranchBySpaces", "SCSR EQU $2E\nLOOP BRCLR SCSR,X $20 LOOP", {0x1F, 0x2E, 0x20, 0xFC}},
    Case{"BranchByCommas", " BRSET 0,X,#$01,DONE\nDONE RTS", {0x1E, 0x00, 0x01, 0x00, 0x39}},
    Case{"DirectBranchMixed", "top BRSET $10, #$80 top", {0x12, 0x10, 0x80, 0xFC}},
    Case{"IndexedYBranch", "top BRCLR 1,Y $FF top", {0x18, 0x1F, 0x01, 0xFF, 0xFB}},
    Case{"CommentAfterTheFields", " BSET $10 $01 sets bit 0\n BCLR $10,$01 ; clears it", {0x14, 0x10, 0x01, 0x15, 0x10, 0x01}}));

// Each row pins one rule of a directive. In FDB $1234,-1,* the star gives $8000, the address where
// the line starts, and not $8004, where its own word is placed. N SET N+1 reads the old value
// before it stores the new one, hence 1 and then 2.
INSTANTIATE_TEST_SUITE_P(Directives, Encodes, testing::Values(
    Case{"Fcb", " FCB 1,$FF,-128,'z,%101", {1, 0xFF, 0x80, 'z', 5}},
    Case{"Fdb", " FDB $1234,-1,*", {0x12, 0x34, 0xFF, 0xFF, 0x80, 0x00}},
    Case{"FccAnyDelimiter", " FCC /a b/\n FCC \"c;d\"\n FCC 'e'\n FCC |f|", {'a', ' ', 'b', 'c', ';', 'd', 'e', 'f'}},
    Case{"FccMixedList", " FCC 'Hi',13,10,\"!\"", {'H', 'i', 13, 10, '!'}},
    Case{"BszAndZmb", " BSZ 2\n ZMB 1\n FCB 7", {0, 0, 0, 7}},
    Case{"Fill", " FILL $AA,3\n FCB 1", {0xAA, 0xAA, 0xAA, 1}},
    Case{"SetIsRedefinable", "N SET 1\n FCB N\nN SET N+1\n FCB N", {1, 2}},
    Case{"AcceptedAndIgnored", " OPT l,c,cre\n PAGE\n TTL A title with spaces\n NAM lab1\n FCB 1", {1}},
    Case{"LabelsWithColonsAndIndented", "a: FCB 1\n  b: FCB b-a", {1, 1}},
    Case{"CommentsOfEveryKind", "* a line\n; a line\n FCB 1 a comment\n FCB 2 ; another\n NOP * a star\n LDAA 3,X;close", {1, 2, 1, 0xA6, 3}},
    Case{"LongSymbolsAllSignificant", "a_very_long_symbol_name_of_40_chars_xyz1 EQU 1\na_very_long_symbol_name_of_40_chars_xyz2 EQU 2\n FCB a_very_long_symbol_name_of_40_chars_xyz2",
         {2}},
    Case{"SymbolCharacters", "x.y_z$1 EQU 3\n FCB x.y_z$1", {3}},
    Case{"MnemonicsInAnyCase", " Ldaa #1\n nOp", {0x86, 1, 0x01}}));

// Operators have no precedence: 2+3*4 is (2+3)*4 = 20, and 20-4/2 is 16/2 = 8. The third FDB
// stands at $8004, so *-$8000*2 is 4*2 = 8. The closing quote of a character constant is optional,
// which is why FCB '',' gives a quote and then a space.
INSTANTIATE_TEST_SUITE_P(Expressions, Encodes, testing::Values(
    Case{"StrictlyLeftToRight", " FCB 2+3*4\n FCB 2*3+4\n FCB 20-4/2", {20, 10, 8}},
    Case{"ParenthesesAsAnExtension", " FCB 2+(3*4)\n FCB (((1)))", {14, 1}},
    Case{"Constants", " FCB $1F,%1010,@17,'A,10", {0x1F, 10, 15, 'A', 10}},
    Case{"Operators", " FCB 7%3\n FCB $F0&$3C\n FCB $F0|$0F\n FCB $F0!$01\n FCB $FF^$0F\n FCB -(-5)", {1, 0x30, 0xFF, 0xF1, 0xF0, 5}},
    Case{"StarIsTheLineAddress", " FDB *\n FDB *+2\n FDB *-$8000*2", {0x80, 0x00, 0x80, 0x04, 0x00, 0x08}},
    Case{"CharacterConstantWithClosingQuote", " LDAA #'a'\n FCB '',' ", {0x86, 'a', '\'', ' '}}));
// clang-format on

TEST(Assembler, RmbReservesAddressesWithoutBytesAndOrgStartsABlock) {
    // RMB moves the address on: var is $40, next is $42. Since next is known and below $100 when
    // LDAA comes, the instruction takes the direct form 96 42.
    const AsmResult r = Assemble("t.asm", " ORG $40\nvar RMB 2\nnext RMB 1\n ORG $8000\n LDAA next\n END $8000\n");
    EXPECT_EQ(r.errors, 0u) << Messages(r);
    EXPECT_EQ(BytesAt(r, 0x8000, 2), (std::vector<uint8_t>{0x96, 0x42}));
    // Reserved and defined are kept apart: RMB marks $40 to $42 as reserved, but they hold no byte
    // that a loader could write.
    EXPECT_TRUE(r.reserved.test(0x40) && r.reserved.test(0x42));
    EXPECT_FALSE(r.defined.test(0x40) || r.reserved.test(0x43));
    ASSERT_EQ(r.blocks.size(), 3u);  // the variables, the code, the vector END made
    // A block's end is the address after its last one: three reserved bytes from $40 end at $43.
    EXPECT_EQ(r.blocks[0].begin, 0x40u);
    EXPECT_EQ(r.blocks[0].end, 0x43u);
    // Only placed bytes count: two for LDAA and two for the vector. The three reserved ones are
    // left out.
    EXPECT_EQ(r.ByteCount(), 4u);
}

TEST(Assembler, TheResetVectorComesFromTheSourceOrFromEnd) {
    // The source fills $FFFE itself and END names nothing, so the start address is read from the
    // vector.
    const AsmResult own = Assemble("t.asm", " ORG $8000\ns NOP\n ORG $FFFE\n FDB s\n END");
    EXPECT_EQ(own.warnings, 0u) << Messages(own);
    EXPECT_EQ(own.start, 0x8000);

    // END s puts the address of s into $FFFE, high byte first. The line after END would be an
    // unknown instruction if it were read, so the count of zero errors shows that reading stops at
    // END.
    const AsmResult fromEnd = Assemble("t.asm", " ORG $9000\ns NOP\n END s\n this line is never read");
    EXPECT_EQ(fromEnd.errors + fromEnd.warnings, 0u) << Messages(fromEnd);
    EXPECT_EQ(BytesAt(fromEnd, 0xFFFE, 2), (std::vector<uint8_t>{0x90, 0x00}));
    EXPECT_EQ(fromEnd.start, 0x9000);

    // With neither a vector nor an END address the program still assembles, but start stays empty.
    // The warning belongs to no line, so its text has the file name without line and column.
    const AsmResult neither = Assemble("t.asm", " ORG $9000\n NOP\n");
    EXPECT_EQ(neither.warnings, 1u);
    EXPECT_NE(Messages(neither).find("t.asm: warning: no reset vector"), std::string::npos) << Messages(neither);
    EXPECT_FALSE(neither.start);
}

TEST(Assembler, EveryInstructionLineIsInTheLineTable) {
    AsmResult r;
    Code(" NOP\n* comment\nlbl\n LDAA #1\n FCB 1\n BSET $10 $01", &r);
    std::vector<std::pair<uint16_t, uint32_t>> rows;
    for (const AsmLineAddress& l : r.lines) rows.push_back({l.address, l.line});
    // The FCB line places data, not an instruction; END's vector neither.
    EXPECT_EQ(rows, (std::vector<std::pair<uint16_t, uint32_t>>{{0x8000, 2}, {0x8001, 5}, {0x8004, 7}}));
}

// One row of the message tables. The text is looked for as a part of the whole output, so a row
// may leave out the position or the end of a long message.
struct Message {
    const char* source;
    const char* text;  // the whole message line, file:line:col included
};

// Shows a failed row by its expected message, which tells more than the bytes of two pointers.
void PrintTo(const Message& m, std::ostream* os) { *os << m.text; }

// The rows sit at the edges of the allowed ranges. For BRA *+130 at $8000 the next instruction is
// at $8002 and the target at $8082, an offset of 128, one more than a branch can reach; *+129 is
// still accepted in the encoding rows above.
class Reports : public testing::TestWithParam<Message> {};

// Every message the assembler gives; the source's lines start at line 1.
TEST_P(Reports, TheMessageAtItsLineAndColumn) {
    // A small file system in memory. The keys carry the folder inc/ because an included name is
    // looked up beside inc/prog.asm. One file includes itself and two include each other, for the
    // short and the long form of the cycle message.
    std::map<std::string, std::string> files = {
        {"inc/self.asm", " INCLUDE self.asm\n"}, {"inc/a.asm", " INCLUDE b.asm\n"}, {"inc/b.asm", " INCLUDE a.asm\n"}};
    AsmOptions options;
    // An empty result means that the file cannot be read, which is what the row with missing.asm
    // relies on. The lambda holds files by reference, so the map must live until Assemble returns.
    options.reader = [&](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
    // The vector is added behind the row's source, so that the row's own lines keep their numbers
    // from 1 on. It also keeps the warning about a missing vector away. After a row with END the
    // added lines are not read and cannot clash with a vector that the row places.
    const AsmResult r = Assemble("inc/prog.asm", std::string(GetParam().source) + "\n ORG $FFFE\n FDB 0\n", options);
    const std::string all = Messages(r);
    // Searches all the messages, since one bad line may bring others with it; a row fails only
    // when its own message is absent.
    EXPECT_NE(all.find(GetParam().text), std::string::npos) << all;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Errors, Reports, testing::Values(
    Message{"LOOP NOP\n BNE LOOPP", "inc/prog.asm:2:6: error: undefined symbol 'LOOPP'"},
    Message{"a NOP\na NOP", "inc/prog.asm:2:1: error: symbol 'a' is already defined at inc/prog.asm:1"},
    Message{"a EQU 1\na SET 2", "inc/prog.asm:2:1: error: symbol 'a' is already defined"},
    Message{" MACRO", "inc/prog.asm:1:2: error: unknown instruction or directive 'MACRO' (the directives: ORG, EQU, SET, FCB, FDB, FCC, RMB, BSZ, ZMB, FILL, OPT, PAGE, TTL, NAM, END, INCLUDE; no macros, no conditional assembly)"},
    Message{"ldaa #1", "error: unknown instruction or directive '#1'"},
    Message{"ldaa #1", "a label starts in column 1, so 'ldaa' is read as one"},
    Message{"1abc NOP", "inc/prog.asm:1:1: error: '1abc' is no label"},
    Message{" EQU 1", "inc/prog.asm:1:2: error: EQU needs a label to name its value"},
    Message{" LDAA", "inc/prog.asm:1:6: error: 'LDAA' needs an operand"},
    Message{" STAA #1", "inc/prog.asm:1:7: error: 'STAA' takes no immediate operand"},
    Message{" LDAA #256", "inc/prog.asm:1:8: error: value 256 does not fit in a byte (-128..255)"},
    Message{" LDX #$10000", "inc/prog.asm:1:7: error: value 65536 does not fit in 16 bits (-32768..65535)"},
    Message{" FCB -129", "inc/prog.asm:1:6: error: value -129 does not fit in a byte"},
    Message{" FDB 70000", "inc/prog.asm:1:6: error: value 70000 does not fit in 16 bits"},
    Message{" ORG $8000\n BRA *+130", "inc/prog.asm:2:6: error: branch target $8082 is out of reach (offset 128; a branch reaches -128..127)"},
    Message{" ORG $8000\nt BRSET 0,X $01 t+200", "inc/prog.asm:2:17: error: branch target $80C8 is out of reach"},
    Message{" LDAA 256,X", "inc/prog.asm:1:7: error: offset 256 is out of range for indexed addressing (0..255)"},
    Message{" LDAA <$100", "inc/prog.asm:1:7: error: address $0100 is outside the direct page ($00-$FF)"},
    Message{" JMP <$10", "inc/prog.asm:1:6: error: 'JMP' has no direct mode"},
    Message{" LDAA <5,X", "error: '<' forces direct or extended, not indexed"},
    Message{" BSET $100 $01", "inc/prog.asm:1:7: error: 'BSET' reaches the direct page only ($00-$FF): $0100 needs an index register"},
    Message{" BSET $10", "inc/prog.asm:1:10: error: expected the mask"},
    Message{" BRSET $10 $01", "error: expected the branch target"},
    Message{" BSET $10 $100", "inc/prog.asm:1:11: error: mask 256 does not fit in a byte"},
    Message{" LDAA ,Z", "inc/prog.asm:1:7: error: expected ',X' or ',Y'"},
    Message{" LDAA #1,X", "inc/prog.asm:1:9: error: unexpected ',X' after the operand"},
    Message{" FCB 1/0", "inc/prog.asm:1:7: error: division by zero"},
    Message{" FCB $G", "inc/prog.asm:1:7: error: 'G' is no digit of a base-16 number"},
    Message{" FCB %12", "inc/prog.asm:1:8: error: '2' is no digit of a base-2 number"},
    Message{" FCB $", "inc/prog.asm:1:6: error: '$' is followed by no digits"},
    Message{" FCB 99999999999", "error: number too large"},
    Message{" FCB $80000000", "inc/prog.asm:1:6: error: number too large"},
    Message{" FCB ----------------------------------------------------------------------1", "error: expression nested too deeply"},
    Message{" FCB (1", "inc/prog.asm:1:8: error: expected ')'"},
    Message{" FCB 1+", "inc/prog.asm:1:8: error: expected an expression"},
    Message{" FCB #", "inc/prog.asm:1:6: error: unexpected '#' in an expression"},
    Message{" FCB '", "inc/prog.asm:1:6: error: a character constant needs its character"},
    Message{" FCB", "inc/prog.asm:1:5: error: FCB needs at least one value"},
    Message{" FCC /abc", "inc/prog.asm:1:6: error: the text has no closing /"},
    Message{" FCC", "error: FCC needs a delimited text"},
    Message{" ORG LATER\nLATER EQU $100", "inc/prog.asm:1:6: error: ORG needs a value known where it stands"},
    Message{" RMB N\nN EQU 2", "inc/prog.asm:1:6: error: RMB needs a value known where it stands"},
    Message{" ORG -1", "error: ORG -1 is no address ($0000-$FFFF)"},
    Message{" RMB -1", "error: RMB -1 is no byte count (0..65536)"},
    Message{" FILL 1", "inc/prog.asm:1:8: error: FILL needs a value and a count: FILL value,count"},
    Message{" FILL 1,-2", "error: FILL -2 is no byte count"},
    Message{" ORG $FFFF\n FDB 1", "inc/prog.asm:2:6: error: the program runs past $FFFF"},
    Message{" ORG $8000\n NOP\n ORG $8000\n NOP", "inc/prog.asm:4:1: error: the byte at $8000 is already placed by inc/prog.asm:2"},
    Message{" INCLUDE missing.asm", "inc/prog.asm:1:10: error: cannot read the included file 'missing.asm'"},
    Message{" INCLUDE \"self.asm\"", "inc/self.asm:1:10: error: INCLUDE cycle: inc/prog.asm -> inc/self.asm -> inc/self.asm"},
    Message{" INCLUDE a.asm", "error: INCLUDE cycle: inc/prog.asm -> inc/a.asm -> inc/b.asm -> inc/a.asm"},
    Message{" INCLUDE 'x", "error: the file name has no closing '"},
    Message{" INCLUDE", "error: INCLUDE needs a file name"}));

// Here the code is valid but probably not what was meant. A JMP to itself takes three bytes where
// BRA takes two. In the last row END disagrees with a vector that the source has placed itself.
INSTANTIATE_TEST_SUITE_P(Warnings, Reports, testing::Values(
    Message{" ORG $8000\nt JMP t", "inc/prog.asm:2:7: warning: the target is within a branch's reach: BRA would take a byte less"},
    Message{" ORG $8000\nt JSR t", "warning: the target is within a branch's reach: BSR would take a byte less"},
    Message{" LDAA >$40", "inc/prog.asm:1:7: warning: direct-page address $40 forced extended"},
    Message{" FCB 1+2*3", "inc/prog.asm:1:6: warning: '1+2*3' is worked out left to right, not by precedence"},
    Message{" ORG $FFFE\n FDB $8000\n END $9000", "inc/prog.asm:3:1: warning: END names $9000 but the reset vector holds $8000"}));
// clang-format on

TEST(Assembler, AllMessagesComeAtOnceWithTheLineAndACaretThenTheCount) {
    // A tab counts as one column: tab, BNE and two spaces fill columns 1 to 6, so LOOPP is at
    // column 7. One run gives both errors and the warning, so the first error does not end the
    // work.
    const AsmResult r = Assemble("p.asm", " ORG $8000\n\tBNE  LOOPP\n LDAA #300\n FCB 1+2*3\n END $8000\n");
    EXPECT_EQ(r.errors, 2u);
    EXPECT_EQ(r.warnings, 1u);
    // Compares the whole text, which fixes the order: messages in the order of the lines, then the
    // counts. The line under the source repeats its tab and puts spaces for the other characters,
    // so the caret stands right for any tab width.
    EXPECT_EQ(
        Messages(r),
        "p.asm:2:7: error: undefined symbol 'LOOPP'\n"
        "\tBNE  LOOPP\n"
        "\t     ^\n"
        "p.asm:3:8: error: value 300 does not fit in a byte (-128..255)\n"
        " LDAA #300\n"
        "       ^\n"
        "p.asm:4:6: warning: '1+2*3' is worked out left to right, not by precedence; parentheses make the order plain\n"
        " FCB 1+2*3\n"
        "     ^\n"
        "2 errors\n"
        "1 warning\n");
}

// A faulty line must still take up the space of its instruction. Otherwise every label after it
// would move, and one mistake would bring up false messages further down.
TEST(Assembler, LinesAfterAnErrorKeepTheirAddresses) {
    // The undefined name gives LDAA its extended form of three bytes, $8000 to $8002. The broken
    // immediate operand still takes two, $8003 and $8004, so here is $8005.
    const AsmResult r = Assemble("p.asm", " ORG $8000\n LDAA UNDEFINED\n LDAA #(1\nhere NOP\n END here\n");
    EXPECT_EQ(r.errors, 2u) << Messages(r);
    for (const AsmSymbol& s : r.symbols) {
        if (s.name == "here") {
            EXPECT_EQ(s.value, 0x8005);
        }
    }
    EXPECT_EQ(Messages(r).find("phase"), std::string::npos) << Messages(r);
}

TEST(Assembler, IncludeIsReadBesideTheIncluderThenInTheIncludeFolders) {
    // The nested name sub/more.inc counts from the folder of regs.inc, which gives
    // src/sub/more.inc. common.inc is absent from src, so it can be found only through the include
    // folder lib.
    std::map<std::string, std::string> files = {{"src/regs.inc", "PORTA EQU $1000\n INCLUDE \"sub/more.inc\"\n"},
                                                {"src/sub/more.inc", " NOP\n"},
                                                {"lib/common.inc", "ONE EQU 1\n"}};
    AsmOptions options;
    options.includeDirs = {"lib"};
    // A define acts as a symbol that exists before the first line: LDX #BAUD below gets 9600,
    // which is $2580.
    options.defines = {{"BAUD", 9600}};
    options.reader = [&](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const AsmResult r = Assemble(
        "src/main.asm",
        " ORG $8000\n INCLUDE regs.inc\n INCLUDE common.inc\n LDAA PORTA\n LDX #BAUD\n FCB ONE\n END $8000\n", options);
    ASSERT_EQ(r.errors, 0u) << Messages(r);
    // The bytes in order: 01 is the NOP of the nested file, B6 10 00 is LDAA PORTA in the extended
    // form, CE 25 80 is LDX #BAUD, and the last 01 is ONE.
    EXPECT_EQ(BytesAt(r, 0x8000, 8), (std::vector<uint8_t>{0x01, 0xB6, 0x10, 0x00, 0xCE, 0x25, 0x80, 0x01}));
    ASSERT_EQ(r.files.size(), 4u);
    EXPECT_EQ(r.files[2].name, "src/sub/more.inc");
    ASSERT_FALSE(r.lines.empty());
    // A row of the line table names its file by an index into r.files and counts lines within that
    // file. The main source's line numbers are therefore not shifted by what it includes.
    EXPECT_EQ(r.lines[0].file, 2u);  // the NOP, from the nested file
    EXPECT_EQ(r.lines[0].line, 1u);
}

TEST(Assembler, ParsesTheValuesOfTheCommandLine) {
    // Takes the same constants as the source does, but the whole text must be a single one: an
    // empty text and a remainder such as the 2 in "1 2" give no value.
    EXPECT_EQ(ParseAsmNumber("$10"), 16);
    EXPECT_EQ(ParseAsmNumber("%11"), 3);
    EXPECT_EQ(ParseAsmNumber("'A"), 65);
    EXPECT_EQ(ParseAsmNumber("9600"), 9600);
    EXPECT_FALSE(ParseAsmNumber("nine"));
    EXPECT_FALSE(ParseAsmNumber(""));
    EXPECT_FALSE(ParseAsmNumber("1 2"));
}

TEST(Assembler, TellsMotorolaSourceFromGnuSource) {
    // The two samples use a star in different ways: as a comment in column 1 in the first, and as
    // the mark of a direct address in staa *0x40 in the second. A star alone can therefore not
    // decide the matter.
    EXPECT_TRUE(LooksLikeMotorolaSyntax("* lab 1\nPORTA EQU $1000\n ORG $8000\nstart LDAA #$12\n"));
    EXPECT_FALSE(LooksLikeMotorolaSyntax("; gnu\n        .text\nstart:\n        ldaa #0x12\n        staa *0x40\n"));
}

// -- outputs ---------------------------------------------------------------

const char* const kProgram =
    "* listing test\n"
    "VAL     EQU     $12\n"
    "        ORG     $40\n"
    "var     RMB     2\n"
    "        ORG     $8000\n"
    "start   LDAA    #VAL\n"
    "        STAA    var\n"
    "loop    BRA     loop\n"
    "text    FCC     /a long text of forty bytes, to be split/\n"
    "        END     start\n";

TEST(AssemblerOutput, SRecordsLoadBackToTheSameBytes) {
    // The bytes of kProgram: six of code from $8000, then 39 of text from $8006, and two for the
    // vector. The run from $8000 is 45 bytes long, too much for one record of 32.
    const AsmResult r = Assemble("p.asm", kProgram);
    ASSERT_EQ(r.errors, 0u) << Messages(r);
    const std::string records = FormatSRecords(r, "p.asm");
    std::istringstream lines(records);
    std::string line;
    std::getline(lines, line);
    // The S0 header's count is 8: two address bytes, the five letters of p.asm and the checksum.
    EXPECT_EQ(line.substr(0, 4), "S008");
    std::string last;
    while (std::getline(lines, line)) {
        if (line[1] == '1') {
            // An S1 count includes two address bytes and a checksum, so three less is the number
            // of data bytes.
            EXPECT_LE(std::stoi(line.substr(2, 2), nullptr, 16) - 3, 32) << line;
        }
        last = line;
    }
    // The end record carries the start address $8000. Its checksum is the complement of the sum of
    // the bytes before it: 03 + 80 + 00 = 83, which gives 7C.
    EXPECT_EQ(last, "S90380007C");
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    std::istringstream in(records);
    S19LoadSummary summary;
    ASSERT_EQ(ReadS19Records(*m, in, &summary), kLoadComplete) << S19LoadErrorText(summary);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        // Checks all 64K both ways: each placed byte must be loaded, and no address may be loaded
        // that the assembler left empty.
        ASSERT_EQ(m->loadedBytes.test(a), r.defined.test(a)) << a;
        if (r.defined.test(a)) {
            ASSERT_EQ(m->memory.data[a], r.data[a]) << a;
        }
    }
    EXPECT_FALSE(m->loadedBytes.test(0x40));  // RMB's variable stays unwritten
}

TEST(AssemblerOutput, TheListingShowsLinesAddressesBytesAndTheSymbols) {
    // Columns are compared to the space. An equate shows its value after '=', and RMB an address
    // without bytes. Data goes on below the line, five bytes at a time: the text starts at $8006,
    // so its next row is $800B.
    const std::string listing = FormatListing(Assemble("p.asm", kProgram));
    EXPECT_NE(listing.find("    2  =0012                 VAL     EQU     $12\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("    4  0040                  var     RMB     2\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("    6  8000  86 12           start   LDAA    #VAL\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("    9  8006  61 20 6C 6F 6E  text    FCC"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n       800B  67 20 74 65 78\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\nSymbols:\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  8004  label  loop   p.asm:8\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  0012  equ    VAL    p.asm:2\n"), std::string::npos) << listing;
}

// Runs a shell command and gives its exit code, or -1 when it could not be started or was ended by
// a signal. The error output is joined to the normal one, so both reach the caller's text, which
// is replaced and not added to.
int RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // Called only after the output has been read to its end, so the child cannot be cut off in the
    // middle of writing. The result is a wait status and not the exit code, hence the macros
    // below.
    const int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string and no error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssemblerOutput, TheElfFileCarriesTheBytesNamesAndLinesForLibdwAndTheGnuTools) {
    TempDir dir;
    const AsmResult r = Assemble("p.asm", kProgram);
    ASSERT_EQ(r.errors, 0u);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it. The source must lie in the folder passed to WriteElfFile, as
    // the check of found further down expects it there.
    std::ofstream(dir / "p.asm") << kProgram;
    const std::string elf = (dir / "p.elf").string();
    std::string error;
    ASSERT_TRUE(WriteElfFile(r, elf, dir.path().string(), error)) << error;

    std::optional<DebugInfo> info = DebugInfo::FromElfFile(elf, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->AddressOf("loop"), 0x8004u);
    EXPECT_EQ(info->AddressOf("var"), 0x40u);
    EXPECT_EQ(info->LineAddresses("p.asm", 7), (std::vector<uint32_t>{0x8002}));
    // $8003 is the second byte of STAA. The lookup must find the line for an address within an
    // instruction, not just for its first byte.
    ASSERT_TRUE(info->LineAt(0x8003));
    EXPECT_EQ(info->LineAt(0x8003)->line, 7u);
    EXPECT_FALSE(info->LineAt(0x8006));  // the text is data, not a line of code
    ASSERT_EQ(info->Files().size(), 1u);
    EXPECT_TRUE(info->Files()[0].found);
    // $8005 is inside the BRA at loop, so a symbol covers the addresses after its own as well.
    ASSERT_TRUE(info->SymbolAt(0x8005));
    EXPECT_EQ(info->SymbolAt(0x8005)->name, "loop");

    // Now the ELF file goes through the program loader: it must load as many bytes as the
    // assembler placed, and $8002 must hold 97, the direct form of STAA.
    RecordingHost host;
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    ProgramLoad load;
    ASSERT_TRUE(LoadProgramFile(*m, host, elf, &load)) << load.problem;
    EXPECT_EQ(load.bytesLoaded, r.ByteCount());
    EXPECT_EQ(m->memory.data[0x8002], 0x97);

    std::string decoded;
    // An independent reader of the line table. The patterns allow any number of spaces between
    // file, line and address, so the width of the tool's columns does not matter.
    ASSERT_EQ(RunCommand(std::string(ZENTREL_OBJDUMP) + " --dwarf=decodedline " + elf, &decoded), 0) << decoded;
    EXPECT_TRUE(std::regex_search(decoded, std::regex("p\\.asm +6 +0x8000")) &&
                std::regex_search(decoded, std::regex("p\\.asm +8 +0x8004")))
        << decoded;
    std::string disassembly;
    ASSERT_EQ(RunCommand(std::string(ZENTREL_OBJDUMP) + " -d " + elf, &disassembly), 0) << disassembly;
    EXPECT_NE(disassembly.find("<start>:"), std::string::npos) << disassembly;
}

// The same program in both syntaxes: the GNU one as the build assembled and
// linked it.
TEST(AssemblerOutput, EveryAddressingModeGivesTheBytesOfTheGnuAssembler) {
    const std::string source = ReadText(std::string(ZENTREL_SOURCE_DIR) + "/tests/programs/asm_modes.asm");
    const AsmResult r = Assemble("asm_modes.asm", source);
    ASSERT_EQ(r.errors, 0u) << Messages(r);
    // This machine only holds the GNU program's bytes as the S19 reader places them; nothing is
    // run on it.
    auto gnu = std::make_unique<Machine>();
    PowerOn(*gnu, MemoryConfig{});
    std::ifstream in(std::string(ZENTREL_TEST_PROGRAM_DIR) + "/asm_modes.s19");
    ASSERT_EQ(ReadS19Records(*gnu, in), kLoadComplete);
    uint32_t compared = 0;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        // Comparing which addresses are filled comes before comparing values, so an instruction
        // that is longer or shorter in one syntax is caught at the first address that differs.
        ASSERT_EQ(gnu->loadedBytes.test(a), r.defined.test(a)) << std::hex << a;
        if (!r.defined.test(a)) continue;
        ASSERT_EQ(gnu->memory.data[a], r.data[a]) << std::hex << a;
        ++compared;
    }
    // Guards against an empty success: two programs with hardly any bytes would also agree at each
    // address.
    EXPECT_GT(compared, 120u);
}

// -- the loader and the command line ----------------------------------------

TEST(AssembledProgram, LoadsWithItsNamesAndLinesWhereverAProgramFileDoes) {
    TempDir dir;
    const std::string path = (dir / "lab.asm").string();
    // Only the source is written, with no S19 or ELF file beside it, so the loader has to assemble
    // it itself.
    std::ofstream(path) << kProgram;
    RecordingHost host;
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    ProgramLoad load;
    ASSERT_TRUE(LoadProgramFile(*m, host, path, &load)) << load.problem;
    EXPECT_EQ(load.format, ProgramFormat::Assembly);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(m->memory.data[0x8000], 0x86);
    // The source never places $FFFE; this byte exists because of END start. RMB's variable at $40,
    // in contrast, must not count as loaded.
    EXPECT_TRUE(m->loadedBytes.test(0xFFFE));
    EXPECT_FALSE(m->loadedBytes.test(0x40));
    ASSERT_TRUE(load.debugInfo);
    EXPECT_EQ(load.debugInfo->LineAddresses("lab.asm", 8), (std::vector<uint32_t>{0x8004}));
    EXPECT_EQ(load.debugInfo->AddressOf("start"), 0x8000u);
    ASSERT_TRUE(load.debugInfo->SymbolAt(0x8001));
    EXPECT_EQ(load.debugInfo->SymbolAt(0x8001)->name, "start");
    EXPECT_FALSE(load.debugInfo->SymbolAt(0x12));  // an equate names no address
    ASSERT_EQ(load.debugInfo->Files().size(), 1u);
    EXPECT_EQ(load.debugInfo->Files()[0].lines.at(7), "loop    BRA     loop");
}

TEST(AssembledProgram, AnAssemblyErrorRefusesTheLoadWithTheMessages) {
    TempDir dir;
    RecordingHost host;
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    // A snapshot to show that a refused program changes nothing: the valid LDAA #1 in front of the
    // error must not reach memory either.
    const auto before = m->memory.data;
    // The ending .A11, here with a capital letter, is also taken as assembly source.
    const std::string bad = (dir / "bad.A11").string();
    std::ofstream(bad) << " ORG $8000\n LDAA #1\n BNE nowhere\n END $8000\n";
    ProgramLoad load;
    EXPECT_FALSE(LoadProgramFile(*m, host, bad, &load));
    EXPECT_EQ(load.assemblyErrors, 1u);
    // The problem text carries the path as it was given to the loader, the source line with its
    // caret, and the count.
    EXPECT_NE(load.problem.find(bad + ":3:6: error: undefined symbol 'nowhere'\n BNE nowhere\n     ^\n1 error"),
              std::string::npos)
        << load.problem;
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(m->memory.data, before);

    // This source has no error in it. It is refused later, when its byte for $1000 finds no ROM on
    // the board, so assembling well does not mean that a program can be loaded.
    const std::string outside = (dir / "ram.asm").string();
    std::ofstream(outside) << " ORG $1000\n NOP\n";
    EXPECT_FALSE(LoadProgramFile(*m, host, outside, &load));
    EXPECT_NE(load.problem.find("the byte for $1000 has no ROM to go to"), std::string::npos) << load.problem;

    // The ending .s is not assembled, even though the content is Motorola syntax. The load fails,
    // and the message tells the user the name under which it would work.
    const std::string motorola = (dir / "lab.s").string();
    std::ofstream(motorola) << "* lab\nPORTA EQU $1000\n ORG $8000\nstart LDAA #$12\n";
    EXPECT_FALSE(LoadProgramFile(*m, host, motorola, &load));
    EXPECT_NE(load.problem.find("looks like Motorola-syntax source, which is assembled when the file is named lab.asm"),
              std::string::npos)
        << load.problem;
}

TEST(AsmCommandLine, ReadsEveryOption) {
    AsmCommandLine line;
    std::string error;
    // Values may follow as the next argument or after '='. Both -I and --define may be repeated,
    // and their order is kept, which matters for the folders since they are searched for included
    // files. A define takes the source's number forms, so $10 is 16.
    const std::vector<std::string> args = {"-o",   "out.s19", "--listing=x.lst", "--elf", "-I",           "inc",
                                           "-I",   "lib",     "--define",        "N=$10", "--define=M=3", "--quiet",
                                           "p.asm"};
    ASSERT_TRUE(ParseAsmCommandLine(args, line, error)) << error;
    EXPECT_EQ(line.command.source, "p.asm");
    EXPECT_EQ(line.command.output, "out.s19");
    EXPECT_EQ(line.command.listing, "x.lst");
    EXPECT_TRUE(line.command.elf && line.command.quiet);
    EXPECT_EQ(line.command.includeDirs, (std::vector<std::string>{"inc", "lib"}));
    EXPECT_EQ(line.command.defines, (std::vector<std::pair<std::string, int32_t>>{{"N", 16}, {"M", 3}}));

    // In turn: no source file, a define without '=', a define whose value is no number, and an
    // unknown option. Each must also leave a text in error for the user.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"--define", "N", "p.asm"}, {"--define", "N=x", "p.asm"}, {"--bogus", "p.asm"}}) {
        EXPECT_FALSE(ParseAsmCommandLine(bad, line, error));
        EXPECT_FALSE(error.empty());
    }
    // Help needs no source file, although an empty command line is refused above.
    ASSERT_TRUE(ParseAsmCommandLine(std::vector<std::string>{"--help"}, line, error));
    EXPECT_TRUE(line.help);
    EXPECT_NE(AsmUsage().find("--define NAME=VALUE"), std::string::npos) << AsmUsage();
}

TEST(AsmCommandLine, WritesTheFilesAndExitsByTheOutcome) {
    TempDir dir;
    const std::filesystem::path source = dir / "prog.asm";
    std::ofstream(source) << kProgram;
    const std::string asmBinary = ZENTREL_ASM_BINARY;
    std::string out;
    // Runs the real program. Without -o the outputs are named after the source and put beside it:
    // prog.s19, prog.lst and, as --elf asks for it, prog.elf.
    EXPECT_EQ(RunCommand(asmBinary + " --elf " + source.string(), &out), 0) << out;
    // The 47 bytes are six of code, 39 of text and two for the vector; the two reserved for var
    // are not counted.
    EXPECT_NE(out.find("prog.asm: 47 bytes, start $8000"), std::string::npos) << out;
    EXPECT_EQ(ReadText(dir / "prog.s19").substr(0, 2), "S0");
    EXPECT_NE(ReadText(dir / "prog.lst").find("Symbols:"), std::string::npos);
    EXPECT_TRUE(DebugInfo::FromElfFile((dir / "prog.elf").string()));

    std::ofstream(dir / "bad.asm") << " ORG $8000\n BNE LOOPP\n BNE LOOPQ\n";
    // Exit code 1 stands for errors in the source. Both undefined names must be reported in one
    // run, and no S19 file may appear that could be mistaken for a good result.
    EXPECT_EQ(RunCommand(asmBinary + " " + (dir / "bad.asm").string(), &out), 1);
    EXPECT_NE(out.find("bad.asm:2:6: error: undefined symbol 'LOOPP'"), std::string::npos) << out;
    EXPECT_NE(out.find("bad.asm:3:6: error: undefined symbol 'LOOPQ'"), std::string::npos) << out;
    EXPECT_NE(out.find("2 errors"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.s19"));

    // The listing takes its name from the -o file and not from the source: q.s19 brings q.lst.
    // With --quiet a run that succeeds prints nothing at all.
    EXPECT_EQ(RunCommand(asmBinary + " --quiet -o " + (dir / "q.s19").string() + " " + source.string(), &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "q.lst"));
    // Exit code 2 is for a run that never gets to assembling, because the source cannot be read or
    // an option is unknown. A script can tell this from code 1.
    EXPECT_EQ(RunCommand(asmBinary + " " + (dir / "missing.asm").string(), &out), 2);
    EXPECT_EQ(RunCommand(asmBinary + " --no-such-option x.asm", &out), 2);
}

}  // namespace
