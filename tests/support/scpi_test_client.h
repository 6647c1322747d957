// A TCP client of the SCPI server on the loopback interface, as the tests
// speak to it: lines sent, lines read back, every wait bounded.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace rvatest {

// A client on the loopback interface; every wait is bounded.
class TestClient {
public:
    using Clock = std::chrono::steady_clock;

    // `receiveBuffer`: the socket's receive buffer, 0 for the system's.
    // `patience`: the longest wait for a line; generous for a busy
    // two-core machine, it only ends a test that would hang.
    explicit TestClient(int port, int receiveBuffer = 0, std::chrono::milliseconds patience = std::chrono::seconds(20))
        : patience_(patience) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        connectError_ = connected_ ? 0 : errno;
    }
    ~TestClient() { close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const { return connected_; }
    int connectError() const { return connectError_; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ASSERT_GT(sent, 0) << std::strerror(errno);
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // The next line with its "\n"; "" when none comes in time or the
    // connection ends first.
    std::string readLine() {
        const auto until = Clock::now() + patience_;
        for (;;) {
            const auto newline = input_.find('\n');
            if (newline != std::string::npos) {
                std::string line = input_.substr(0, newline + 1);
                input_.erase(0, newline + 1);
                return line;
            }
            if (!receive(until)) return "";
        }
    }

    // True when the server ends the connection in time; what comes before
    // the end is dropped.
    bool endedByServer() {
        const auto until = Clock::now() + patience_;
        while (receive(until)) input_.clear();
        return ended_;
    }

    // Closes; `reset`: with a reset instead of an orderly end.
    void close(bool reset = false) {
        if (fd_ < 0) return;
        if (reset) {
            const linger abortive {1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(fd_);
        fd_ = -1;
    }

private:
    // Appends what comes before `until`; false at the end or the limit.
    bool receive(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd polled {fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        input_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::chrono::milliseconds patience_;
    int fd_ = -1;
    bool connected_ = false;
    int connectError_ = 0;
    bool ended_ = false;
    std::string input_;
};

// The port of "ADDR:PORT"; 0 when there is none.
inline int portOf(const std::string& listening) {
    const auto colon = listening.rfind(':');
    int port = 0;
    if (colon == std::string::npos) return 0;
    std::from_chars(listening.data() + colon + 1, listening.data() + listening.size(), port);
    return port;
}

// The line sent, and the answer without its "\n" ("" when none came).
inline std::string query(TestClient& client, std::string_view line) {
    client.send(std::string(line) + "\n");
    std::string answer = client.readLine();
    if (!answer.empty()) answer.pop_back();
    return answer;
}

}  // namespace rvatest
