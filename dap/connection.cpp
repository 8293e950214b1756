#include "dap/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Connection::Connection(int in, int out) : in_(in), out_(out) {
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
}

Connection::~Connection() {
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

std::size_t Connection::Read(char* buffer, std::size_t size) {
    for (;;) {
        pollfd fds[2] = {{in_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (wake_[0] >= 0 && fds[1].revents != 0) return 0;
        if (fds[0].revents == 0) continue;
        const ssize_t got = read(in_, buffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got > 0 ? std::size_t(got) : 0;
    }
}

bool Connection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(out_, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(put));
    }
    return true;
}

void Connection::Interrupt() {
    if (wake_[1] < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t put = write(wake_[1], &byte, 1);
}

std::optional<int> AcceptOnLoopback(uint16_t port, const std::function<void(uint16_t)>& listening, std::string& error) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    const int yes = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 1) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close(server);
        return std::nullopt;
    }
    listening(ntohs(address.sin_port));
    int client;
    do {
        client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    const int acceptError = errno;
    close(server);
    if (client < 0) {
        error = std::string("cannot accept a connection: ") + std::strerror(acceptError);
        return std::nullopt;
    }
    return client;
}
