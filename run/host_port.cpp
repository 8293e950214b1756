#include "run/host_port.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "run/input_file.h"

std::optional<HostFilePort> HostFilePort::Open(const std::string& inPath, const std::string& outPath,
                                               std::string& problem) {
    HostFilePort port;
    if (!inPath.empty()) {
        std::optional<std::vector<uint8_t>> bytes = ReadInputFile(inPath, problem, true);
        if (!bytes) {
            problem = "--host-in " + inPath + ": " + problem;
            return std::nullopt;
        }
        port.input_ = std::move(*bytes);
    }
    if (!outPath.empty()) {
        port.out_ = std::fopen(outPath.c_str(), "wb");
        if (port.out_ == nullptr) {
            problem = "--host-out " + outPath + ": cannot be written: " + std::strerror(errno);
            return std::nullopt;
        }
    }
    return port;
}

HostFilePort::HostFilePort(HostFilePort&& other) noexcept
    : input_(std::move(other.input_)),
      next_(other.next_),
      out_(std::exchange(other.out_, nullptr)),
      failed_(other.failed_) {}

HostFilePort::~HostFilePort() { Close(); }

void HostFilePort::SciSend(uint8_t byte) {
    if (out_ == nullptr) return;
    if (std::fputc(byte, out_) == EOF || std::fflush(out_) != 0) failed_ = true;
}

bool HostFilePort::Close() {
    if (out_ != nullptr && std::fclose(std::exchange(out_, nullptr)) != 0) failed_ = true;
    return !failed_;
}
