// The debug adapter's request handlers. Each input is a sequence of
// requests, one message object a line; a session launches the adapter
// tests' counter program (tests/programs/dap_counter.s, its ELF file
// compiled into this target) and is sent them all without waiting for any
// answer. Inputs are changed as requests, not as bytes (now and then as
// bytes too): requests put in, dropped, repeated and reordered, arguments
// changed from valid ones. The property is dap_play::CheckAnswers': every
// request answered once, in order, a refusal saying why, nothing told of a
// program that was terminated, nothing after a disconnect; and no crash,
// sanitizer report or hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/dap/session_play.h"

extern const unsigned char kDapCounterElf[];
extern const std::size_t kDapCounterElfSize;

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr std::size_t kMaxRequests = 48;

std::filesystem::path programFolder;

std::string ProgramPath() { return (programFolder / "dap_counter.elf").string(); }

void RemoveProgram() {
    std::error_code error;
    std::filesystem::remove_all(programFolder, error);
}

std::vector<dap_play::json> Requests(const uint8_t* data, size_t size) {
    std::vector<dap_play::json> requests =
        dap_play::ReadRequests(std::string_view(reinterpret_cast<const char*>(data), size));
    if (requests.size() > kMaxRequests) requests.resize(kMaxRequests);
    return requests;
}

// The requests written back, as many from the front as fit.
size_t WriteBack(std::vector<dap_play::json> requests, uint8_t* out, size_t maxSize) {
    std::string text = dap_play::WriteRequests(requests);
    while (text.size() > maxSize && !requests.empty()) {
        requests.pop_back();
        text = dap_play::WriteRequests(requests);
    }
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The session launches a file; TMPDIR is fuzz.sh's scratch folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "zentrel-dap-requests-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "cannot make a folder for the program");
    programFolder = pattern;
    std::ofstream out(ProgramPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(kDapCounterElf), std::streamsize(kDapCounterElfSize));
    Require(bool(out), "cannot write %s", ProgramPath().c_str());
    std::atexit(RemoveProgram);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string verdict = dap_play::PlaySession(ProgramPath(), Requests(data, size));
    Require(verdict.empty(), "%s", verdict.c_str());
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 random(seed);
    // Bytes changed as bytes reach what the structure never makes: numbers
    // out of every range, texts of any kind, lines that are no JSON.
    if (random() % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<dap_play::json> requests = Requests(data, size);
    dap_play::MutateRequests(requests, random, kMaxRequests);
    return WriteBack(std::move(requests), data, maxSize);
}

// The front of one sequence and the back of another.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    std::mt19937 random(seed);
    const std::vector<dap_play::json> front = Requests(data1, size1);
    const std::vector<dap_play::json> back = Requests(data2, size2);
    std::vector<dap_play::json> requests(front.begin(), front.begin() + std::ptrdiff_t(random() % (front.size() + 1)));
    requests.insert(requests.end(), back.begin() + std::ptrdiff_t(random() % (back.size() + 1)), back.end());
    if (requests.size() > kMaxRequests) requests.resize(kMaxRequests);
    return WriteBack(std::move(requests), out, maxOutSize);
}
