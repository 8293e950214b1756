#include "run/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "run/open_flags.h"

std::optional<std::vector<uint8_t>> ReadInputFile(const std::string& path, std::string& problem, bool emptyAllowed) {
    problem.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY);
    if (fd < 0) {
        // Windows opens no directory, and says only that access is denied.
        std::error_code ignored;
        if (errno == EACCES && std::filesystem::is_directory(path, ignored)) {
            problem = "a directory, not a file";
        } else {
            problem = errno == ENOENT || errno == ENOTDIR ? kNoSuchFile
                                                          : std::string("cannot be read: ") + std::strerror(errno);
        }
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        problem = "a directory, not a file";
    } else {
        // Read to the end rather than by the size the system gives: a pipe
        // or a file of /proc has none.
        uint8_t block[65536];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = std::string("cannot be read: ") + std::strerror(errno);
                break;
            }
            if (n == 0) break;
            bytes.insert(bytes.end(), block, block + n);
        }
    }
    ::close(fd);
    if (problem.empty() && bytes.empty() && !emptyAllowed) problem = "the file is empty";
    if (!problem.empty()) return std::nullopt;
    return bytes;
}
