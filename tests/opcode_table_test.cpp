// Every implemented opcode of the four pages with its length and E clocks as
// the M68HC11 Reference Manual gives them (the prefix byte included), walked
// one row at a time; and every opcode outside the table must be refused.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu_fixture.h"
#include "disasm/disassembler.h"

namespace {

using namespace cpu_fixture;

// How the operand bytes after the opcode are laid out.
enum class Mode : uint8_t {
    Inh,     // none
    Imm8,    // ii
    Imm16,   // jj kk
    Dir,     // dd
    Ext,     // hh ll
    Idx,     // ff (X or Y by page)
    Rel,     // rr
    BitDir,  // dd mm
    BitIdx,  // ff mm
    BrDir,   // dd mm rr
    BrIdx,   // ff mm rr
};

// Where PC is after the step, in the walk's fixed setting (below).
enum class Flow : uint8_t {
    Next,      // past the instruction
    Taken,     // past the instruction plus the offset
    NotTaken,  // past the instruction
    Jump,      // the effective address of the operand
    Return,    // the word on the stack
    Swi,       // the SWI vector's handler
    Trap,      // the illegal-opcode vector's handler
    Wait,      // past the instruction, waiting
    Stop,      // back on the opcode
};

struct OpcodeRow {
    const char* name;
    uint8_t page;  // 0, 0x18, 0x1A or 0xCD
    uint8_t op;
    uint8_t length;  // bytes, prefix included
    uint8_t cycles;  // E clocks
    Mode mode;
    Flow flow = Flow::Next;
};

using enum Mode;
using enum Flow;

// clang-format off
constexpr OpcodeRow kOpcodes[] = {
    // ---- page 0 ----
    {"TEST (trap)", 0, 0x00, 1, 14, Inh, Trap},
    {"NOP",   0, 0x01, 1, 2, Inh},
    {"IDIV",  0, 0x02, 1, 41, Inh},
    {"FDIV",  0, 0x03, 1, 41, Inh},
    {"LSRD",  0, 0x04, 1, 3, Inh},
    {"ASLD",  0, 0x05, 1, 3, Inh},
    {"TAP",   0, 0x06, 1, 2, Inh},
    {"TPA",   0, 0x07, 1, 2, Inh},
    {"INX",   0, 0x08, 1, 3, Inh},
    {"DEX",   0, 0x09, 1, 3, Inh},
    {"CLV",   0, 0x0A, 1, 2, Inh},
    {"SEV",   0, 0x0B, 1, 2, Inh},
    {"CLC",   0, 0x0C, 1, 2, Inh},
    {"SEC",   0, 0x0D, 1, 2, Inh},
    {"CLI",   0, 0x0E, 1, 2, Inh},
    {"SEI",   0, 0x0F, 1, 2, Inh},
    {"SBA",   0, 0x10, 1, 2, Inh},
    {"CBA",   0, 0x11, 1, 2, Inh},
    {"BRSET dir", 0, 0x12, 4, 6, BrDir, NotTaken},
    {"BRCLR dir", 0, 0x13, 4, 6, BrDir, Taken},
    {"BSET dir",  0, 0x14, 3, 6, BitDir},
    {"BCLR dir",  0, 0x15, 3, 6, BitDir},
    {"TAB",   0, 0x16, 1, 2, Inh},
    {"TBA",   0, 0x17, 1, 2, Inh},
    {"DAA",   0, 0x19, 1, 2, Inh},
    {"ABA",   0, 0x1B, 1, 2, Inh},
    {"BSET X",    0, 0x1C, 3, 7, BitIdx},
    {"BCLR X",    0, 0x1D, 3, 7, BitIdx},
    {"BRSET X",   0, 0x1E, 4, 7, BrIdx, NotTaken},
    {"BRCLR X",   0, 0x1F, 4, 7, BrIdx, Taken},
    // With N, Z, V and C all clear.
    {"BRA",   0, 0x20, 2, 3, Rel, Taken},
    {"BRN",   0, 0x21, 2, 3, Rel, NotTaken},
    {"BHI",   0, 0x22, 2, 3, Rel, Taken},
    {"BLS",   0, 0x23, 2, 3, Rel, NotTaken},
    {"BCC",   0, 0x24, 2, 3, Rel, Taken},
    {"BCS",   0, 0x25, 2, 3, Rel, NotTaken},
    {"BNE",   0, 0x26, 2, 3, Rel, Taken},
    {"BEQ",   0, 0x27, 2, 3, Rel, NotTaken},
    {"BVC",   0, 0x28, 2, 3, Rel, Taken},
    {"BVS",   0, 0x29, 2, 3, Rel, NotTaken},
    {"BPL",   0, 0x2A, 2, 3, Rel, Taken},
    {"BMI",   0, 0x2B, 2, 3, Rel, NotTaken},
    {"BGE",   0, 0x2C, 2, 3, Rel, Taken},
    {"BLT",   0, 0x2D, 2, 3, Rel, NotTaken},
    {"BGT",   0, 0x2E, 2, 3, Rel, Taken},
    {"BLE",   0, 0x2F, 2, 3, Rel, NotTaken},
    {"TSX",   0, 0x30, 1, 3, Inh},
    {"INS",   0, 0x31, 1, 3, Inh},
    {"PULA",  0, 0x32, 1, 4, Inh},
    {"PULB",  0, 0x33, 1, 4, Inh},
    {"DES",   0, 0x34, 1, 3, Inh},
    {"TXS",   0, 0x35, 1, 3, Inh},
    {"PSHA",  0, 0x36, 1, 3, Inh},
    {"PSHB",  0, 0x37, 1, 3, Inh},
    {"PULX",  0, 0x38, 1, 5, Inh},
    {"RTS",   0, 0x39, 1, 5, Inh, Return},
    {"ABX",   0, 0x3A, 1, 3, Inh},
    {"RTI",   0, 0x3B, 1, 12, Inh, Return},
    {"PSHX",  0, 0x3C, 1, 4, Inh},
    {"MUL",   0, 0x3D, 1, 10, Inh},
    {"WAI",   0, 0x3E, 1, 14, Inh, Wait},
    {"SWI",   0, 0x3F, 1, 14, Inh, Swi},
    {"NEGA",  0, 0x40, 1, 2, Inh},
    {"COMA",  0, 0x43, 1, 2, Inh},
    {"LSRA",  0, 0x44, 1, 2, Inh},
    {"RORA",  0, 0x46, 1, 2, Inh},
    {"ASRA",  0, 0x47, 1, 2, Inh},
    {"ASLA",  0, 0x48, 1, 2, Inh},
    {"ROLA",  0, 0x49, 1, 2, Inh},
    {"DECA",  0, 0x4A, 1, 2, Inh},
    {"INCA",  0, 0x4C, 1, 2, Inh},
    {"TSTA",  0, 0x4D, 1, 2, Inh},
    {"CLRA",  0, 0x4F, 1, 2, Inh},
    {"NEGB",  0, 0x50, 1, 2, Inh},
    {"COMB",  0, 0x53, 1, 2, Inh},
    {"LSRB",  0, 0x54, 1, 2, Inh},
    {"RORB",  0, 0x56, 1, 2, Inh},
    {"ASRB",  0, 0x57, 1, 2, Inh},
    {"ASLB",  0, 0x58, 1, 2, Inh},
    {"ROLB",  0, 0x59, 1, 2, Inh},
    {"DECB",  0, 0x5A, 1, 2, Inh},
    {"INCB",  0, 0x5C, 1, 2, Inh},
    {"TSTB",  0, 0x5D, 1, 2, Inh},
    {"CLRB",  0, 0x5F, 1, 2, Inh},
    {"NEG X", 0, 0x60, 2, 6, Idx},
    {"COM X", 0, 0x63, 2, 6, Idx},
    {"LSR X", 0, 0x64, 2, 6, Idx},
    {"ROR X", 0, 0x66, 2, 6, Idx},
    {"ASR X", 0, 0x67, 2, 6, Idx},
    {"ASL X", 0, 0x68, 2, 6, Idx},
    {"ROL X", 0, 0x69, 2, 6, Idx},
    {"DEC X", 0, 0x6A, 2, 6, Idx},
    {"INC X", 0, 0x6C, 2, 6, Idx},
    {"TST X", 0, 0x6D, 2, 6, Idx},
    {"JMP X", 0, 0x6E, 2, 3, Idx, Jump},
    {"CLR X", 0, 0x6F, 2, 6, Idx},
    {"NEG ext", 0, 0x70, 3, 6, Ext},
    {"COM ext", 0, 0x73, 3, 6, Ext},
    {"LSR ext", 0, 0x74, 3, 6, Ext},
    {"ROR ext", 0, 0x76, 3, 6, Ext},
    {"ASR ext", 0, 0x77, 3, 6, Ext},
    {"ASL ext", 0, 0x78, 3, 6, Ext},
    {"ROL ext", 0, 0x79, 3, 6, Ext},
    {"DEC ext", 0, 0x7A, 3, 6, Ext},
    {"INC ext", 0, 0x7C, 3, 6, Ext},
    {"TST ext", 0, 0x7D, 3, 6, Ext},
    {"JMP ext", 0, 0x7E, 3, 3, Ext, Jump},
    {"CLR ext", 0, 0x7F, 3, 6, Ext},
    {"SUBA imm", 0, 0x80, 2, 2, Imm8},
    {"CMPA imm", 0, 0x81, 2, 2, Imm8},
    {"SBCA imm", 0, 0x82, 2, 2, Imm8},
    {"SUBD imm", 0, 0x83, 3, 4, Imm16},
    {"ANDA imm", 0, 0x84, 2, 2, Imm8},
    {"BITA imm", 0, 0x85, 2, 2, Imm8},
    {"LDAA imm", 0, 0x86, 2, 2, Imm8},
    {"EORA imm", 0, 0x88, 2, 2, Imm8},
    {"ADCA imm", 0, 0x89, 2, 2, Imm8},
    {"ORAA imm", 0, 0x8A, 2, 2, Imm8},
    {"ADDA imm", 0, 0x8B, 2, 2, Imm8},
    {"CPX imm",  0, 0x8C, 3, 4, Imm16},
    {"BSR",      0, 0x8D, 2, 6, Rel, Taken},
    {"LDS imm",  0, 0x8E, 3, 3, Imm16},
    {"XGDX",     0, 0x8F, 1, 3, Inh},
    {"SUBA dir", 0, 0x90, 2, 3, Dir},
    {"CMPA dir", 0, 0x91, 2, 3, Dir},
    {"SBCA dir", 0, 0x92, 2, 3, Dir},
    {"SUBD dir", 0, 0x93, 2, 5, Dir},
    {"ANDA dir", 0, 0x94, 2, 3, Dir},
    {"BITA dir", 0, 0x95, 2, 3, Dir},
    {"LDAA dir", 0, 0x96, 2, 3, Dir},
    {"STAA dir", 0, 0x97, 2, 3, Dir},
    {"EORA dir", 0, 0x98, 2, 3, Dir},
    {"ADCA dir", 0, 0x99, 2, 3, Dir},
    {"ORAA dir", 0, 0x9A, 2, 3, Dir},
    {"ADDA dir", 0, 0x9B, 2, 3, Dir},
    {"CPX dir",  0, 0x9C, 2, 5, Dir},
    {"JSR dir",  0, 0x9D, 2, 5, Dir, Jump},
    {"LDS dir",  0, 0x9E, 2, 4, Dir},
    {"STS dir",  0, 0x9F, 2, 4, Dir},
    {"SUBA X", 0, 0xA0, 2, 4, Idx},
    {"CMPA X", 0, 0xA1, 2, 4, Idx},
    {"SBCA X", 0, 0xA2, 2, 4, Idx},
    {"SUBD X", 0, 0xA3, 2, 6, Idx},
    {"ANDA X", 0, 0xA4, 2, 4, Idx},
    {"BITA X", 0, 0xA5, 2, 4, Idx},
    {"LDAA X", 0, 0xA6, 2, 4, Idx},
    {"STAA X", 0, 0xA7, 2, 4, Idx},
    {"EORA X", 0, 0xA8, 2, 4, Idx},
    {"ADCA X", 0, 0xA9, 2, 4, Idx},
    {"ORAA X", 0, 0xAA, 2, 4, Idx},
    {"ADDA X", 0, 0xAB, 2, 4, Idx},
    {"CPX X",  0, 0xAC, 2, 6, Idx},
    {"JSR X",  0, 0xAD, 2, 6, Idx, Jump},
    {"LDS X",  0, 0xAE, 2, 5, Idx},
    {"STS X",  0, 0xAF, 2, 5, Idx},
    {"SUBA ext", 0, 0xB0, 3, 4, Ext},
    {"CMPA ext", 0, 0xB1, 3, 4, Ext},
    {"SBCA ext", 0, 0xB2, 3, 4, Ext},
    {"SUBD ext", 0, 0xB3, 3, 6, Ext},
    {"ANDA ext", 0, 0xB4, 3, 4, Ext},
    {"BITA ext", 0, 0xB5, 3, 4, Ext},
    {"LDAA ext", 0, 0xB6, 3, 4, Ext},
    {"STAA ext", 0, 0xB7, 3, 4, Ext},
    {"EORA ext", 0, 0xB8, 3, 4, Ext},
    {"ADCA ext", 0, 0xB9, 3, 4, Ext},
    {"ORAA ext", 0, 0xBA, 3, 4, Ext},
    {"ADDA ext", 0, 0xBB, 3, 4, Ext},
    {"CPX ext",  0, 0xBC, 3, 6, Ext},
    {"JSR ext",  0, 0xBD, 3, 6, Ext, Jump},
    {"LDS ext",  0, 0xBE, 3, 5, Ext},
    {"STS ext",  0, 0xBF, 3, 5, Ext},
    {"SUBB imm", 0, 0xC0, 2, 2, Imm8},
    {"CMPB imm", 0, 0xC1, 2, 2, Imm8},
    {"SBCB imm", 0, 0xC2, 2, 2, Imm8},
    {"ADDD imm", 0, 0xC3, 3, 4, Imm16},
    {"ANDB imm", 0, 0xC4, 2, 2, Imm8},
    {"BITB imm", 0, 0xC5, 2, 2, Imm8},
    {"LDAB imm", 0, 0xC6, 2, 2, Imm8},
    {"EORB imm", 0, 0xC8, 2, 2, Imm8},
    {"ADCB imm", 0, 0xC9, 2, 2, Imm8},
    {"ORAB imm", 0, 0xCA, 2, 2, Imm8},
    {"ADDB imm", 0, 0xCB, 2, 2, Imm8},
    {"LDD imm",  0, 0xCC, 3, 3, Imm16},
    {"LDX imm",  0, 0xCE, 3, 3, Imm16},
    {"STOP",     0, 0xCF, 1, 2, Inh, Stop},
    {"SUBB dir", 0, 0xD0, 2, 3, Dir},
    {"CMPB dir", 0, 0xD1, 2, 3, Dir},
    {"SBCB dir", 0, 0xD2, 2, 3, Dir},
    {"ADDD dir", 0, 0xD3, 2, 5, Dir},
    {"ANDB dir", 0, 0xD4, 2, 3, Dir},
    {"BITB dir", 0, 0xD5, 2, 3, Dir},
    {"LDAB dir", 0, 0xD6, 2, 3, Dir},
    {"STAB dir", 0, 0xD7, 2, 3, Dir},
    {"EORB dir", 0, 0xD8, 2, 3, Dir},
    {"ADCB dir", 0, 0xD9, 2, 3, Dir},
    {"ORAB dir", 0, 0xDA, 2, 3, Dir},
    {"ADDB dir", 0, 0xDB, 2, 3, Dir},
    {"LDD dir",  0, 0xDC, 2, 4, Dir},
    {"STD dir",  0, 0xDD, 2, 4, Dir},
    {"LDX dir",  0, 0xDE, 2, 4, Dir},
    {"STX dir",  0, 0xDF, 2, 4, Dir},
    {"SUBB X", 0, 0xE0, 2, 4, Idx},
    {"CMPB X", 0, 0xE1, 2, 4, Idx},
    {"SBCB X", 0, 0xE2, 2, 4, Idx},
    {"ADDD X", 0, 0xE3, 2, 6, Idx},
    {"ANDB X", 0, 0xE4, 2, 4, Idx},
    {"BITB X", 0, 0xE5, 2, 4, Idx},
    {"LDAB X", 0, 0xE6, 2, 4, Idx},
    {"STAB X", 0, 0xE7, 2, 4, Idx},
    {"EORB X", 0, 0xE8, 2, 4, Idx},
    {"ADCB X", 0, 0xE9, 2, 4, Idx},
    {"ORAB X", 0, 0xEA, 2, 4, Idx},
    {"ADDB X", 0, 0xEB, 2, 4, Idx},
    {"LDD X",  0, 0xEC, 2, 5, Idx},
    {"STD X",  0, 0xED, 2, 5, Idx},
    {"LDX X",  0, 0xEE, 2, 5, Idx},
    {"STX X",  0, 0xEF, 2, 5, Idx},
    {"SUBB ext", 0, 0xF0, 3, 4, Ext},
    {"CMPB ext", 0, 0xF1, 3, 4, Ext},
    {"SBCB ext", 0, 0xF2, 3, 4, Ext},
    {"ADDD ext", 0, 0xF3, 3, 6, Ext},
    {"ANDB ext", 0, 0xF4, 3, 4, Ext},
    {"BITB ext", 0, 0xF5, 3, 4, Ext},
    {"LDAB ext", 0, 0xF6, 3, 4, Ext},
    {"STAB ext", 0, 0xF7, 3, 4, Ext},
    {"EORB ext", 0, 0xF8, 3, 4, Ext},
    {"ADCB ext", 0, 0xF9, 3, 4, Ext},
    {"ORAB ext", 0, 0xFA, 3, 4, Ext},
    {"ADDB ext", 0, 0xFB, 3, 4, Ext},
    {"LDD ext",  0, 0xFC, 3, 5, Ext},
    {"STD ext",  0, 0xFD, 3, 5, Ext},
    {"LDX ext",  0, 0xFE, 3, 5, Ext},
    {"STX ext",  0, 0xFF, 3, 5, Ext},

    // ---- page $18: the Y register and Y-indexed forms ----
    {"INY",      0x18, 0x08, 2, 4, Inh},
    {"DEY",      0x18, 0x09, 2, 4, Inh},
    {"BSET Y",   0x18, 0x1C, 4, 8, BitIdx},
    {"BCLR Y",   0x18, 0x1D, 4, 8, BitIdx},
    {"BRSET Y",  0x18, 0x1E, 5, 8, BrIdx, NotTaken},
    {"BRCLR Y",  0x18, 0x1F, 5, 8, BrIdx, Taken},
    {"TSY",      0x18, 0x30, 2, 4, Inh},
    {"TYS",      0x18, 0x35, 2, 4, Inh},
    {"PULY",     0x18, 0x38, 2, 6, Inh},
    {"ABY",      0x18, 0x3A, 2, 4, Inh},
    {"PSHY",     0x18, 0x3C, 2, 5, Inh},
    {"NEG Y",    0x18, 0x60, 3, 7, Idx},
    {"COM Y",    0x18, 0x63, 3, 7, Idx},
    {"LSR Y",    0x18, 0x64, 3, 7, Idx},
    {"ROR Y",    0x18, 0x66, 3, 7, Idx},
    {"ASR Y",    0x18, 0x67, 3, 7, Idx},
    {"ASL Y",    0x18, 0x68, 3, 7, Idx},
    {"ROL Y",    0x18, 0x69, 3, 7, Idx},
    {"DEC Y",    0x18, 0x6A, 3, 7, Idx},
    {"INC Y",    0x18, 0x6C, 3, 7, Idx},
    {"TST Y",    0x18, 0x6D, 3, 7, Idx},
    {"JMP Y",    0x18, 0x6E, 3, 4, Idx, Jump},
    {"CLR Y",    0x18, 0x6F, 3, 7, Idx},
    {"CPY imm",  0x18, 0x8C, 4, 5, Imm16},
    {"XGDY",     0x18, 0x8F, 2, 4, Inh},
    {"CPY dir",  0x18, 0x9C, 3, 6, Dir},
    {"SUBA Y",   0x18, 0xA0, 3, 5, Idx},
    {"CMPA Y",   0x18, 0xA1, 3, 5, Idx},
    {"SBCA Y",   0x18, 0xA2, 3, 5, Idx},
    {"SUBD Y",   0x18, 0xA3, 3, 7, Idx},
    {"ANDA Y",   0x18, 0xA4, 3, 5, Idx},
    {"BITA Y",   0x18, 0xA5, 3, 5, Idx},
    {"LDAA Y",   0x18, 0xA6, 3, 5, Idx},
    {"STAA Y",   0x18, 0xA7, 3, 5, Idx},
    {"EORA Y",   0x18, 0xA8, 3, 5, Idx},
    {"ADCA Y",   0x18, 0xA9, 3, 5, Idx},
    {"ORAA Y",   0x18, 0xAA, 3, 5, Idx},
    {"ADDA Y",   0x18, 0xAB, 3, 5, Idx},
    {"CPY Y",    0x18, 0xAC, 3, 7, Idx},
    {"JSR Y",    0x18, 0xAD, 3, 7, Idx, Jump},
    {"LDS Y",    0x18, 0xAE, 3, 6, Idx},
    {"STS Y",    0x18, 0xAF, 3, 6, Idx},
    {"CPY ext",  0x18, 0xBC, 4, 7, Ext},
    {"LDY imm",  0x18, 0xCE, 4, 4, Imm16},
    {"LDY dir",  0x18, 0xDE, 3, 5, Dir},
    {"STY dir",  0x18, 0xDF, 3, 5, Dir},
    {"SUBB Y",   0x18, 0xE0, 3, 5, Idx},
    {"CMPB Y",   0x18, 0xE1, 3, 5, Idx},
    {"SBCB Y",   0x18, 0xE2, 3, 5, Idx},
    {"ADDD Y",   0x18, 0xE3, 3, 7, Idx},
    {"ANDB Y",   0x18, 0xE4, 3, 5, Idx},
    {"BITB Y",   0x18, 0xE5, 3, 5, Idx},
    {"LDAB Y",   0x18, 0xE6, 3, 5, Idx},
    {"STAB Y",   0x18, 0xE7, 3, 5, Idx},
    {"EORB Y",   0x18, 0xE8, 3, 5, Idx},
    {"ADCB Y",   0x18, 0xE9, 3, 5, Idx},
    {"ORAB Y",   0x18, 0xEA, 3, 5, Idx},
    {"ADDB Y",   0x18, 0xEB, 3, 5, Idx},
    {"LDD Y",    0x18, 0xEC, 3, 6, Idx},
    {"STD Y",    0x18, 0xED, 3, 6, Idx},
    {"LDY Y",    0x18, 0xEE, 3, 6, Idx},
    {"STY Y",    0x18, 0xEF, 3, 6, Idx},
    {"LDY ext",  0x18, 0xFE, 4, 6, Ext},
    {"STY ext",  0x18, 0xFF, 4, 6, Ext},

    // ---- page $1A: CPD, and CPY/LDY/STY indexed by X ----
    {"CPD imm",  0x1A, 0x83, 4, 5, Imm16},
    {"CPD dir",  0x1A, 0x93, 3, 6, Dir},
    {"CPD X",    0x1A, 0xA3, 3, 7, Idx},
    {"CPY X",    0x1A, 0xAC, 3, 7, Idx},
    {"CPD ext",  0x1A, 0xB3, 4, 7, Ext},
    {"LDY X",    0x1A, 0xEE, 3, 6, Idx},
    {"STY X",    0x1A, 0xEF, 3, 6, Idx},

    // ---- page $CD: CPD, CPX, LDX and STX indexed by Y ----
    {"CPD Y",    0xCD, 0xA3, 3, 7, Idx},
    {"CPX Y",    0xCD, 0xAC, 3, 7, Idx},
    {"LDX Y",    0xCD, 0xEE, 3, 6, Idx},
    {"STX Y",    0xCD, 0xEF, 3, 6, Idx},
};
// clang-format on

constexpr unsigned OperandBytes(Mode mode) {
    switch (mode) {
        case Inh: return 0;
        case Imm8:
        case Dir:
        case Idx:
        case Rel: return 1;
        case Imm16:
        case Ext:
        case BitDir:
        case BitIdx: return 2;
        case BrDir:
        case BrIdx: return 3;
    }
    return 0;
}

// Guards the table against its own typos: the length must be what the page
// and the mode add up to, and no opcode may appear twice.
constexpr bool TableIsConsistent() {
    for (const OpcodeRow& r : kOpcodes) {
        if (r.length != (r.page != 0 ? 2u : 1u) + OperandBytes(r.mode)) return false;
    }
    for (size_t i = 0; i < std::size(kOpcodes); ++i) {
        for (size_t j = i + 1; j < std::size(kOpcodes); ++j) {
            if (kOpcodes[i].page == kOpcodes[j].page && kOpcodes[i].op == kOpcodes[j].op) return false;
        }
    }
    return true;
}
static_assert(TableIsConsistent());

constexpr bool InTable(uint8_t page, uint8_t op) {
    for (const OpcodeRow& r : kOpcodes) {
        if (r.page == page && r.op == op) return true;
    }
    return false;
}

constexpr bool IsPrefix(uint8_t op) { return op == 0x18 || op == 0x1A || op == 0xCD; }

// The walk's fixed setting. Every operand addresses initialised RAM, so a
// row that reports anything is a fault of that row.
constexpr uint16_t kX = 0x2100;
constexpr uint16_t kY = 0x2200;
constexpr uint16_t kSp = 0x2F00;
constexpr uint8_t kDirect = 0x40;
constexpr uint16_t kExtended = 0x2000;
constexpr uint8_t kOffset = 0x10;
constexpr uint8_t kMask = 0x01;  // tested against a byte holding 0
constexpr uint8_t kRel = 0x10;
constexpr uint8_t kStackFill = 0x90;  // so RTS and RTI return to $9090
constexpr uint16_t kSwiHandler = 0x9000;
constexpr uint16_t kTrapHandler = 0x9100;

bool IndexesWithY(const OpcodeRow& r) { return r.page == 0x18 || r.page == 0xCD; }

// The row's instruction with the walk's operands; at most five bytes.
struct Encoded {
    std::array<uint8_t, 6> bytes{};
    size_t size = 0;
    void Add(std::initializer_list<uint8_t> more) {
        for (uint8_t b : more) bytes[size++] = b;
    }
};

Encoded Encode(const OpcodeRow& r) {
    Encoded e;
    if (r.page != 0) e.Add({r.page});
    e.Add({r.op});
    switch (r.mode) {
        case Inh: break;
        case Imm8: e.Add({0x01}); break;
        case Imm16: e.Add({0x00, 0x01}); break;
        case Dir: e.Add({kDirect}); break;
        case Ext: e.Add({uint8_t(kExtended >> 8), uint8_t(kExtended)}); break;
        case Idx: e.Add({kOffset}); break;
        case Rel: e.Add({kRel}); break;
        case BitDir: e.Add({kDirect, kMask}); break;
        case BitIdx: e.Add({kOffset, kMask}); break;
        case BrDir: e.Add({kDirect, kMask, kRel}); break;
        case BrIdx: e.Add({kOffset, kMask, kRel}); break;
    }
    return e;
}

uint16_t ExpectedPc(const OpcodeRow& r) {
    const uint16_t next = uint16_t(kCodeAt + r.length);
    switch (r.flow) {
        case Next:
        case NotTaken:
        case Wait: return next;
        case Taken: return uint16_t(next + kRel);
        case Stop: return kCodeAt;
        case Return: return uint16_t(kStackFill << 8 | kStackFill);
        case Swi: return kSwiHandler;
        case Trap: return kTrapHandler;
        case Jump:
            switch (r.mode) {
                case Dir: return kDirect;
                case Ext: return kExtended;
                default: return uint16_t((IndexesWithY(r) ? kY : kX) + kOffset);
            }
    }
    return 0;
}

void PrepareWalk(Machine& m) {
    PowerOn(m, MemoryConfig{});
    m.cpu.X = kX;
    m.cpu.Y = kY;
    m.cpu.SP = kSp;
    m.cpu.D = 0;
    // N, Z, V and C clear decide the branch rows; I set keeps interrupts out.
    m.cpu.UnpackCcr(0x50);
    // Data bytes hold 0, so IDIV and FDIV divide 0 by X and no mask bit is set.
    for (uint32_t a = 0x0040; a < 0x0100; ++a) m.memory.data[a] = 0;
    for (uint32_t a = 0x2000; a < 0x2300; ++a) m.memory.data[a] = 0;
    MarkInitialised(m, 0x0040, 0xC0);
    MarkInitialised(m, 0x2000, 0x300);
    for (uint32_t a = 0x2E00; a < 0x3000; ++a) m.memory.data[a] = kStackFill;
    MarkInitialised(m, 0x2E00, 0x200);
    LoadVector(m, 0xFFF6, kSwiHandler);
    LoadVector(m, 0xFFF8, kTrapHandler);
}

std::string RowName(const OpcodeRow& r) {
    char buf[64];
    if (r.page != 0) {
        std::snprintf(buf, sizeof buf, "%s (%02X %02X)", r.name, r.page, r.op);
    } else {
        std::snprintf(buf, sizeof buf, "%s (%02X)", r.name, r.op);
    }
    return buf;
}

TEST(OpcodeTable, EveryRowChargesItsClocksAndEndsWherePcBelongs) {
    auto holder = std::make_unique<Machine>();
    Machine& m = *holder;
    for (const OpcodeRow& r : kOpcodes) {
        SCOPED_TRACE(RowName(r));
        PrepareWalk(m);
        const Encoded code = Encode(r);
        PlaceCode(m, kCodeAt, std::span<const uint8_t>(code.bytes.data(), code.size));
        m.cpu.PC = kCodeAt;

        const ExecStatus status = ExecuteStep(m, false);

        EXPECT_EQ(m.cpu.EClockTicks, uint32_t{r.cycles});
        EXPECT_EQ(m.cpu.PC, ExpectedPc(r)) << std::hex;
        EXPECT_EQ(status, r.flow == Stop ? ST_STOP : 0u);
        EXPECT_EQ(m.cpu.waitState, r.flow == Wait ? 1 : 0);
    }
}

// The disassembler's reading of the length, which the debug adapter walks
// code with, against the manual's.
TEST(OpcodeTable, EveryRowHasTheDisassemblersLength) {
    auto holder = std::make_unique<Machine>();
    Machine& m = *holder;
    for (const OpcodeRow& r : kOpcodes) {
        SCOPED_TRACE(RowName(r));
        const Encoded code = Encode(r);
        PlaceCode(m, kCodeAt, std::span<const uint8_t>(code.bytes.data(), code.size));
        EXPECT_EQ(InstructionLength(m, kCodeAt), int{r.length});
    }
}

TEST(OpcodeTable, EveryOpcodeOutsideTheTableIsRefusedWithoutClocks) {
    auto holder = std::make_unique<Machine>();
    Machine& m = *holder;
    const uint8_t pages[] = {0x00, 0x18, 0x1A, 0xCD};
    for (uint8_t page : pages) {
        for (unsigned op = 0; op < 256; ++op) {
            if (InTable(page, uint8_t(op))) continue;
            if (page == 0 && IsPrefix(uint8_t(op))) continue;
            char name[32];
            if (page != 0) {
                std::snprintf(name, sizeof name, "%02X %02X", page, op);
            } else {
                std::snprintf(name, sizeof name, "%02X", op);
            }
            SCOPED_TRACE(name);

            PowerOn(m, MemoryConfig{});
            m.cpu.D = 0x1234;
            m.cpu.X = 0x2100;
            m.cpu.Y = 0x2200;
            m.cpu.UnpackCcr(0xC5);
            // Operand-like bytes after the opcode, so a decoder that goes on
            // fetching shows up in PC.
            Encoded code;
            if (page != 0) code.Add({page});
            code.Add({uint8_t(op), 0x01, 0x01, 0x01});
            PlaceCode(m, kCodeAt, std::span<const uint8_t>(code.bytes.data(), code.size));
            m.cpu.PC = kCodeAt;
            m.StatusAddress = 0x4444;  // stale; the step must start afresh

            const ExecStatus status = ExecuteStep(m, false);

            EXPECT_EQ(status, ST_NOT_IMPLEMENTED);
            EXPECT_EQ(m.StatusAddress, kCodeAt);
            EXPECT_EQ(m.cpu.PC, kCodeAt + (page != 0 ? 2 : 1));
            EXPECT_EQ(m.cpu.EClockTicks, 0u);
            EXPECT_EQ(m.cpu.D, 0x1234);
            EXPECT_EQ(m.cpu.X, 0x2100);
            EXPECT_EQ(m.cpu.Y, 0x2200);
            EXPECT_EQ(m.cpu.SP, 0x7FFF);
            EXPECT_EQ(m.cpu.PackCcr(), 0xC5);
        }
    }
}

// Bits that the fetches raised are dropped: the refusal is the whole report.
TEST(OpcodeTable, RefusalDropsWhatTheFetchReported) {
    struct Case {
        const char* name;
        uint16_t at;
        std::vector<uint8_t> bytes;
        bool asCode;
        bool breakpoint;
    };
    const Case cases[] = {
        {"$41 on a breakpoint", 0x8000, {0x41}, true, true},
        {"$18 $00 on a breakpoint", 0x8000, {0x18, 0x00}, true, true},
        {"$41 in RAM that holds no code", 0x2000, {0x41}, false, false},
        {"$CD $00 in RAM that holds no code", 0x2000, {0xCD, 0x00}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        if (c.asCode) {
            PlaceCode(*m, c.at, c.bytes);
        } else {
            PlaceData(*m, c.at, c.bytes);
        }
        if (c.breakpoint) m->memory.attributes[c.at] |= ATTR_BREAK;
        m->cpu.PC = c.at;
        EXPECT_EQ(ExecuteStep(*m, false), ST_NOT_IMPLEMENTED);
        EXPECT_EQ(m->StatusAddress, c.at);
        EXPECT_EQ(m->cpu.PC, c.at + c.bytes.size());
        EXPECT_EQ(m->cpu.EClockTicks, 0u);
    }
}

}  // namespace
