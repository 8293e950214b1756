// The register window's reading of a field on arbitrary text. The first
// input byte picks the field's maximum (A and B take $FF, the others $FFFF,
// and any other maximum is tried too), the rest is the text. The reference is
// the C library's "%x %c": an entry is valid when exactly the number was
// found, with nothing but blanks after it, and the number is at most the
// maximum. As in the address field, a signed number other than zero is
// refused where "%x" would wrap it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "run/formatted_input.h"

namespace {

std::optional<uint32_t> CReadsRegister(const std::string& text, uint32_t maximum) {
    unsigned long value = 0;
    char after = 0;
    errno = 0;
    if (std::sscanf(text.c_str(), "%lx %c", &value, &after) != 1) return std::nullopt;
    if (errno == ERANGE || value > maximum) return std::nullopt;
    size_t first = 0;
    while (first < text.size() && IsFormattedSpace(text[first])) ++first;
    if (text[first] == '-' && value != 0) return std::nullopt;
    return uint32_t(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t pick = input.Byte();
    const uint32_t maximum = pick % 3 == 0 ? 0xFF : pick % 3 == 1 ? 0xFFFF : input.Long();
    const std::string_view whole = input.RestAsText();

    (void)ParseRegisterText(whole, maximum);
    const std::string text(UpToNul(whole));
    const std::optional<uint32_t> got = ParseRegisterText(text, maximum);
    const std::optional<uint32_t> want = CReadsRegister(text, maximum);
    Require(got == want, "\"%s\" with maximum $%x read as %lld, \"%%x %%c\" gives %lld", text.c_str(),
            unsigned(maximum), got ? (long long)*got : -1LL, want ? (long long)*want : -1LL);
    if (got) Require(*got <= maximum, "$%x passed the maximum $%x", unsigned(*got), unsigned(maximum));
    return 0;
}
