// What every fuzz target needs: a reader that hands out the input's bytes as
// fields (zeros once the input runs out, so every input is a valid one), a
// writer that lays fields out the same way for the seed generator, and a check
// that stops the run with a message libFuzzer prints beside the failing input.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Marks harness code that only sets the scene or compares the outcome: it is
// left out of the coverage feedback, so the fuzzer steers by the code under
// test, and its loops over all 64 KiB stay fast.
#define FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

// Fails the run when ok is false: libFuzzer takes the abort as a crash and
// keeps the input that caused it.
[[gnu::format(printf, 2, 3)]] inline void Require(bool ok, const char* format, ...) {
    if (ok) return;
    std::fputs("property violated: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes_(data, size) {}

    bool Empty() const { return pos_ >= bytes_.size(); }

    uint8_t Byte() { return Empty() ? 0 : bytes_[pos_++]; }
    // Multi-byte fields are taken high byte first.
    uint16_t Word() {
        const uint16_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    uint32_t Long() {
        const uint32_t high = Word();
        return high << 16 | Word();
    }
    uint64_t Quad() {
        const uint64_t high = Long();
        return high << 32 | Long();
    }
    // Up to n bytes, fewer at the end of the input.
    std::span<const uint8_t> Take(size_t n) {
        const size_t left = bytes_.size() - pos_;
        const std::span<const uint8_t> taken = bytes_.subspan(pos_, n < left ? n : left);
        pos_ += taken.size();
        return taken;
    }
    std::span<const uint8_t> Rest() { return Take(bytes_.size()); }
    std::string_view RestAsText() {
        const std::span<const uint8_t> rest = Rest();
        return {reinterpret_cast<const char*>(rest.data()), rest.size()};
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// The seed generator's side of FuzzInput.
class FuzzOutput {
public:
    void Byte(uint8_t v) { bytes_.push_back(v); }
    void Word(uint16_t v) {
        Byte(uint8_t(v >> 8));
        Byte(uint8_t(v));
    }
    void Long(uint32_t v) {
        Word(uint16_t(v >> 16));
        Word(uint16_t(v));
    }
    void Quad(uint64_t v) {
        Long(uint32_t(v >> 32));
        Long(uint32_t(v));
    }
    void Append(std::span<const uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The text as C's formatted input sees it: everything before the first NUL.
inline std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// A small, fast generator for filling memory from a seed the input chose.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of this process's own, made and removed with each input, so
// nothing is kept between inputs and parallel fuzzing jobs never meet.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view target)
        : path_(std::filesystem::temp_directory_path() /
                ("zentrel-fuzz-" + std::string(target) + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
