// The Select Address dialog's reading of its field on arbitrary text. The
// first two input bytes are the dialog's initial address, the rest is the
// text. The C library's "%x" is the reference: text in which it finds no
// number gives the initial address, a number up to $FFFF is that address,
// and every other number is refused, since it is no address. One departure
// is intended: "%x" takes a minus sign as negation modulo the width of the
// conversion, which could wrap a long negative number back into range; the
// field refuses every signed number but zero instead.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "run/formatted_input.h"
#include "run/points.h"

namespace {

std::optional<uint16_t> CReadsAddress(const std::string& text, uint16_t initial) {
    unsigned long value = 0;
    errno = 0;
    if (std::sscanf(text.c_str(), "%lx", &value) != 1) return initial;
    if (errno == ERANGE || value > 0xFFFF) return std::nullopt;
    size_t first = 0;
    while (first < text.size() && IsFormattedSpace(text[first])) ++first;
    if (text[first] == '-' && value != 0) return std::nullopt;
    return uint16_t(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint16_t initial = input.Word();
    const std::string_view whole = input.RestAsText();

    // The whole input, NUL bytes included, must be read without harm; the
    // comparison takes the text as C sees it.
    (void)ParseAddressText(whole, initial);
    const std::string text(UpToNul(whole));
    const std::optional<uint16_t> got = ParseAddressText(text, initial);
    const std::optional<uint16_t> want = CReadsAddress(text, initial);
    Require(got == want, "\"%s\" read as %ld, \"%%x\" gives %ld", text.c_str(), got ? long(*got) : -1L,
            want ? long(*want) : -1L);

    // The dialog's own text for an address reads back as that address.
    Require(ParseAddressText(AddressText(initial), uint16_t(~initial)) == initial, "$%04x does not read back", initial);
    return 0;
}
