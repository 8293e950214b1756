// The byte stream a session talks over: standard input and output, or one
// TCP connection accepted on 127.0.0.1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Connection {
public:
    // Neither descriptor is closed here; the caller owns them.
    Connection(int in, int out);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Blocks until bytes arrive; 0 when the other end has closed, the
    // stream failed, or Interrupt() was called.
    std::size_t Read(char* buffer, std::size_t size);
    // False once the other end is gone.
    bool Write(std::string_view bytes);
    // Ends a Read waiting on another thread, and every one after it.
    void Interrupt();

private:
    int in_;
    int out_;
    int wake_[2] = {-1, -1};
};

// Listens on 127.0.0.1 only (port 0: one the system picks), tells
// listening the port, and accepts one connection. Gives its descriptor,
// or nothing with the reason in error.
std::optional<int> AcceptOnLoopback(uint16_t port, const std::function<void(uint16_t)>& listening, std::string& error);
