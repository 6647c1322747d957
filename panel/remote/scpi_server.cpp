#include "scpi_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rva::remote {

// One thread polls the listener, every client and a wake-up eventfd, and
// runs the clients' lines itself, one at a time. A line runs as soon as no
// line that arrived before it waits, so a command that blocks (a query that
// waits for a sweep, some 0.2 s) holds the other clients for that long:
// their lines wait with the kernel meanwhile and run next, in turn (lines
// read in the same turn of the loop in the order the clients came). An
// answer is queued and written as the client takes it, so a client that
// reads slowly holds only itself; its next line waits until the answer is
// out, and one that takes nothing of its answer for kWriteTimeout is
// closed.
struct ScpiServer::Impl {
    using Clock = std::chrono::steady_clock;

    // A client that takes nothing of its answer for this long is closed.
    static constexpr auto kWriteTimeout = std::chrono::seconds(5);
    // Bytes taken from a client's socket at a time.
    static constexpr std::size_t kReadChunk = 16 * 1024;
    // Connections accepted in one turn of the loop: a flood of connections
    // does not keep the lines waiting.
    static constexpr int kAcceptsPerTurn = 32;
    // Accepting pauses this long when the process has no descriptor left,
    // instead of spinning on a listener that stays readable.
    static constexpr auto kAcceptPause = std::chrono::milliseconds(100);

    struct Client {
        int fd = -1;
        std::unique_ptr<LineHandler> handler;
        std::string input;          // bytes after the last line run, up to kMaxLineBytes and a chunk
        bool discarding = false;    // dropping an overlong line up to its newline
        bool hasLine = false;       // `input` holds a whole line
        std::uint64_t arrival = 0;  // when `input`'s lines came, in reads of the server
        bool ended = false;         // the client sends nothing more
        bool failed = false;        // closed at the end of this turn
        std::string output;         // the answer being written
        std::size_t written = 0;
        Clock::time_point writeDeadline;
    };

    explicit Impl(Options o) : options(std::move(o)) {}

    std::string start();
    void stop();
    std::string listeningText() const {
        const std::lock_guard lock(listeningMutex);
        return listening;
    }

    // --- The server's thread.
    void run();
    short eventsOf(const Client& client) const;
    int pollTimeoutMs(Clock::time_point now) const;
    void readFrom(Client& client);
    void take(Client& client, std::string_view bytes);
    void checkLength(Client& client);
    void acceptClients();
    void refuse(int fd);
    void runNextLine();
    void write(Client& client);
    void closeFinished();
    void closeAll();
    void reportClients();

    static std::string reason(int error);
    static std::string decimal(long value);
    static void closeFd(int& fd);

    Options options;

    std::mutex control;  // start() and stop()
    std::thread thread;
    int listener = -1;  // closed by the thread as it ends
    int wake = -1;      // eventfd: stop() writes, the thread ends

    mutable std::mutex listeningMutex;
    std::string listening;
    std::atomic<int> clientCount {0};

    std::vector<std::unique_ptr<Client>> clients;
    std::uint64_t reads = 0;
    Clock::time_point acceptPausedUntil;
};

std::string ScpiServer::Impl::reason(int error) {
    // The system's own text, untranslated, whatever the locale.
    const char* text = ::strerrordesc_np(error);
    return text ? text : "error " + decimal(error);
}

std::string ScpiServer::Impl::decimal(long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

void ScpiServer::Impl::closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string ScpiServer::Impl::start() {
    const std::lock_guard lock(control);
    if (thread.joinable()) {
        if (!listeningText().empty()) return "";
        // The thread ended on an error of its own: start afresh.
        thread.join();
        closeFd(wake);
    }
    const std::string where = options.address + ":" + decimal(options.port) + ": ";
    if (!options.newClient) return where + "no handler for the clients";
    if (options.port < 0 || options.port > 65535) return where + "the port is not one of 0..65535";
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
        return where + "not a dotted IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every interface)";
    }

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return where + reason(errno);
    const int on = 1;
    // A restarted server takes its port back at once, though connections
    // of the last one still linger in TIME_WAIT.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        return where + reason(error);
    }
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int error = errno;
        ::close(fd);
        return where + reason(error);
    }
    listener = fd;
    wake = wakeFd;
    {
        const std::lock_guard lockListening(listeningMutex);
        listening = options.address + ":" + decimal(ntohs(address.sin_port));
    }
    try {
        thread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        closeFd(listener);
        closeFd(wake);
        const std::lock_guard lockListening(listeningMutex);
        listening.clear();
        return where + "no thread for the server: " + e.what();
    }
    return "";
}

void ScpiServer::Impl::stop() {
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
        // From a handler or a callback: the thread ends after this turn,
        // and the owner's stop() joins it.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
        return;
    }
    const std::lock_guard lock(control);
    if (!thread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    thread.join();
    closeFd(wake);
}

void ScpiServer::Impl::run() {
    ::pthread_setname_np(::pthread_self(), "rva-scpi");
    std::vector<pollfd> polled;
    for (;;) {
        const auto now = Clock::now();
        polled.clear();
        polled.push_back({wake, POLLIN, 0});
        polled.push_back({listener, static_cast<short>(now >= acceptPausedUntil ? POLLIN : 0), 0});
        for (const auto& client : clients) polled.push_back({client->fd, eventsOf(*client), 0});
        if (::poll(polled.data(), polled.size(), pollTimeoutMs(now)) < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (polled[0].revents != 0) break;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& client = *clients[i];
            const short events = polled[i + 2].revents;
            if (events & POLLERR) {
                client.failed = true;
                continue;
            }
            if (events & POLLOUT) write(client);
            if ((events & (POLLIN | POLLHUP)) && !client.hasLine && !client.ended) readFrom(client);
            // Both ways shut: nothing more comes in.
            if (events & POLLHUP) client.ended = true;
        }
        closeFinished();
        if (polled[1].revents & POLLIN) acceptClients();
        // One line a turn, then the sockets again: a line that came
        // meanwhile from another client is stamped before the next is
        // chosen.
        runNextLine();
        closeFinished();
    }
    closeAll();
}

short ScpiServer::Impl::eventsOf(const Client& client) const {
    short events = 0;
    // A whole line waiting: its client's next bytes stay with the kernel,
    // which holds back a client that sends without reading its answers.
    if (!client.ended && !client.hasLine) events |= POLLIN;
    if (client.written < client.output.size()) events |= POLLOUT;
    return events;
}

int ScpiServer::Impl::pollTimeoutMs(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    if (now < acceptPausedUntil) next = acceptPausedUntil;
    for (const auto& client : clients) {
        if (client->hasLine && client->output.empty()) return 0;
        if (!client->output.empty()) next = next ? std::min(*next, client->writeDeadline) : client->writeDeadline;
    }
    if (!next) return -1;
    if (*next <= now) return 0;
    // Rounded up: woken early, the loop would find nothing due and poll
    // with 0 until the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

void ScpiServer::Impl::readFrom(Client& client) {
    char chunk[kReadChunk];
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
    if (got > 0) {
        take(client, std::string_view(chunk, static_cast<std::size_t>(got)));
    } else if (got == 0) {
        client.ended = true;  // a line it did not end is dropped
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        client.failed = true;
    }
}

void ScpiServer::Impl::take(Client& client, std::string_view bytes) {
    if (client.discarding) {
        const auto newline = bytes.find('\n');
        if (newline == std::string_view::npos) return;
        bytes.remove_prefix(newline + 1);
        client.discarding = false;
    }
    const std::size_t from = client.input.size();
    client.input.append(bytes);
    if (client.input.find('\n', from) != std::string::npos) {
        client.hasLine = true;
        client.arrival = ++reads;
    } else {
        checkLength(client);
    }
}

// Called while `input` holds no newline: past kMaxLineBytes (a "\r" that
// may precede the newline aside) the line is dropped up to its newline.
void ScpiServer::Impl::checkLength(Client& client) {
    const std::string& input = client.input;
    if (input.size() <= kMaxLineBytes || (input.size() == kMaxLineBytes + 1 && input.back() == '\r')) return;
    client.input.clear();
    client.discarding = true;
    try {
        client.handler->lineTooLong();
    } catch (...) {
        client.failed = true;
    }
}

void ScpiServer::Impl::acceptClients() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                acceptPausedUntil = Clock::now() + kAcceptPause;
            }
            return;
        }
        if (clients.size() >= static_cast<std::size_t>(kMaxClients)) {
            refuse(fd);
            continue;
        }
        const int on = 1;
        // An answer goes out at once, not after the client's acknowledgement.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        try {
            client->handler = options.newClient();
        } catch (...) {
        }
        if (!client->handler) {
            ::close(fd);
            continue;
        }
        clients.push_back(std::move(client));
        reportClients();
    }
}

void ScpiServer::Impl::refuse(int fd) {
    static const std::string text = "ERROR: too many clients (" + decimal(kMaxClients) + "); try again later\n";
    [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    // What it sent already is read, so that the close sends no reset that
    // could take the line with it.
    char drop[512];
    while (::recv(fd, drop, sizeof drop, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

// Runs the line that came first among the clients whose answer is out.
void ScpiServer::Impl::runNextLine() {
    Client* next = nullptr;
    for (const auto& client : clients) {
        if (client->failed || !client->hasLine || !client->output.empty()) continue;
        if (!next || client->arrival < next->arrival) next = client.get();
    }
    if (!next) return;
    Client& client = *next;
    const std::size_t newline = client.input.find('\n');
    std::string_view line(client.input.data(), newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string answer;
    try {
        if (line.size() > kMaxLineBytes) {
            client.handler->lineTooLong();
        } else {
            answer = client.handler->execute(line);
        }
    } catch (...) {
        client.failed = true;  // that client only
        return;
    }
    client.input.erase(0, newline + 1);
    client.hasLine = client.input.find('\n') != std::string::npos;
    if (!client.hasLine) checkLength(client);
    if (!answer.empty()) {
        client.output = std::move(answer);
        client.written = 0;
        client.writeDeadline = Clock::now() + kWriteTimeout;
        write(client);
    }
}

void ScpiServer::Impl::write(Client& client) {
    while (client.written < client.output.size()) {
        const ssize_t sent = ::send(client.fd, client.output.data() + client.written,
                                    client.output.size() - client.written, MSG_NOSIGNAL);
        if (sent > 0) {
            client.written += static_cast<std::size_t>(sent);
            client.writeDeadline = Clock::now() + kWriteTimeout;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            client.failed = true;
            return;
        }
    }
    client.output.clear();
    client.written = 0;
}

void ScpiServer::Impl::closeFinished() {
    const auto now = Clock::now();
    for (auto it = clients.begin(); it != clients.end();) {
        Client& client = **it;
        const bool done = client.ended && !client.hasLine && client.output.empty();
        const bool stalled = !client.output.empty() && now >= client.writeDeadline;
        if (client.failed || done || stalled) {
            ::close(client.fd);
            it = clients.erase(it);  // its handler goes with it
            reportClients();
        } else {
            ++it;
        }
    }
}

void ScpiServer::Impl::closeAll() {
    closeFd(listener);
    {
        const std::lock_guard lock(listeningMutex);
        listening.clear();
    }
    while (!clients.empty()) {
        Client& client = *clients.back();
        // The answer of the last line run: what the socket takes now.
        if (!client.failed && client.written < client.output.size()) {
            [[maybe_unused]] const auto sent =
                ::send(client.fd, client.output.data() + client.written, client.output.size() - client.written,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(client.fd);
        clients.pop_back();
        reportClients();
    }
}

void ScpiServer::Impl::reportClients() {
    const int count = static_cast<int>(clients.size());
    clientCount.store(count);
    if (!options.clientsChanged) return;
    try {
        options.clientsChanged(count);
    } catch (...) {
        // The count is reported again at the next change.
    }
}

ScpiServer::ScpiServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

ScpiServer::~ScpiServer() { stop(); }

std::string ScpiServer::start() { return impl_->start(); }

std::string ScpiServer::listening() const { return impl_->listeningText(); }

void ScpiServer::stop() { impl_->stop(); }

int ScpiServer::clients() const { return impl_->clientCount.load(); }

}  // namespace rva::remote
