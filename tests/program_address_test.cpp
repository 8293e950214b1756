// Addresses typed as the program names them, on tests/programs/named.s,
// which has a label called beef.
#include "run/program_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/debug_info.h"

namespace {

const DebugInfo& Named() {
    static const DebugInfo info = *DebugInfo::FromElfFile(std::string(ZENTREL_TEST_PROGRAM_DIR) + "/named.elf");
    return info;
}

struct Case {
    const char* text;
    std::vector<uint16_t> addresses;
    std::string error;  // when addresses is empty
    AddressUse use = AddressUse::Address;
};

void Check(const std::vector<Case>& cases, const DebugInfo* info) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AddressReading got = ReadProgramAddress(c.text, info, c.use);
        EXPECT_EQ(got.addresses, c.addresses);
        EXPECT_EQ(got.error, c.error);
    }
}

}  // namespace

TEST(ProgramAddress, SymbolsBeforeHexUnlessHexIsForced) {
    Check(
        {
            {"loop", {0x8008}, ""},
            {" total ", {0x2000}, ""},
            {"beef", {0x801e}, ""},  // the label, not $beef
            {"$beef", {0xbeef}, ""},
            {"0xbeef", {0xbeef}, ""},
            {"0XBEEF", {0xbeef}, ""},
            {"BEEF", {0xbeef}, ""},  // symbols are told by case
            {"8000", {0x8000}, ""},
            {"COUNT", {0x0003}, ""},  // an equate is a number a user may name
            {"loop+3", {0x800b}, ""},
            {"loop+a", {0x8012}, ""},  // N is hexadecimal
            {"total+$1", {0x2001}, ""},
            {"8000+10", {0x8010}, ""},
            {"delay", {0x8025}, ""},  // the global one, as the linker resolved it
        },
        &Named());
}

TEST(ProgramAddress, RefusalsNameWhatWasNotUnderstood) {
    Check(
        {
            {"lop", {}, "unknown symbol 'lop'"},
            {"L0", {}, "unknown symbol 'L0'"},
            {"_etext", {}, "unknown symbol '_etext'"},
            {"", {}, "no address given"},
            {"$", {}, "'$' is not an address from 0 to ffff"},
            {"0x1ffff", {}, "'0x1ffff' is not an address from 0 to ffff"},
            {"12345", {}, "'12345' is not an address from 0 to ffff"},
            {"$loop", {}, "'$loop' is not an address from 0 to ffff"},
            {"loop+", {}, "the offset in 'loop+' is not a hexadecimal number to ffff"},
            {"loop+x", {}, "the offset in 'loop+x' is not a hexadecimal number to ffff"},
            {"ffff+1", {}, "'ffff+1' is 10000, past ffff"},
            {"lop+3", {}, "unknown symbol 'lop'"},
            {"named.s:11", {}, "'named.s:11' is not an address: FILE:LINE is for breakpoints"},
            // No name begins with a digit or holds other signs: a mistyped
            // number is no unknown name.
            {"8O00", {}, "'8O00' is not a hexadecimal number"},
            {"102fzz", {}, "'102fzz' is not a hexadecimal number"},
            {"-1", {}, "'-1' is not an address"},
            {"lo op", {}, "'lo op' is not an address"},
        },
        &Named());
}

TEST(ProgramAddress, SourceLinesForBreakpoints) {
    const AddressUse bp = AddressUse::Breakpoint;
    Check(
        {
            {"named.s:11", {0x8008}, "", bp},
            {"parts/named_part.s:7", {0x8025}, "", bp},
            {"named_part.s:7", {0x8025}, "", bp},
            {"loop", {0x8008}, "", bp},
            {"named.s:1", {}, "no code at named.s:1", bp},
            {"other.s:11", {}, "unknown source file 'other.s'", bp},
            {"named.s:x", {}, "'named.s:x' is not FILE:LINE", bp},
            {"named.s:0", {}, "'named.s:0' is not FILE:LINE", bp},
            {":11", {}, "':11' is not FILE:LINE", bp},
        },
        &Named());
}

TEST(ProgramAddress, WithoutSymbolsOnlyNumbers) {
    Check(
        {
            {"beef", {0xbeef}, ""},
            {"$10", {0x0010}, ""},
            {"loop", {}, "unknown symbol 'loop': the program has no symbols"},
            {"prog.s:3", {}, "no source line 'prog.s:3': the program has no line table", AddressUse::Breakpoint},
        },
        nullptr);
}
