// 64 KiB of data with one attribute byte beside each data byte.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint8_t ATTR_CODE = 0x01;   // loaded program code: fetches are legitimate
inline constexpr uint8_t ATTR_INIT = 0x02;   // holds a defined value
inline constexpr uint8_t ATTR_RAM = 0x04;    // data writes are legitimate
inline constexpr uint8_t ATTR_ROM = 0x08;    // the loader may store here
inline constexpr uint8_t ATTR_BREAK = 0x10;  // breakpoint
inline constexpr uint8_t ATTR_WATCH = 0x20;  // watchpoint
inline constexpr uint8_t ATTR_IO = 0x40;     // handled by the I/O hooks

inline constexpr uint32_t kMemorySize = 0x10000;

struct MemoryImage {
    std::array<uint8_t, kMemorySize> data{};
    std::array<uint8_t, kMemorySize> attributes{};
};
