#include "run/peek.h"

std::optional<uint16_t> Peeker::Word(uint16_t address) const {
    const std::optional<uint8_t> high = Byte(address);
    const std::optional<uint8_t> low = Byte(uint16_t(address + 1));
    if (!high || !low) return std::nullopt;
    return uint16_t(*high << 8 | *low);
}
