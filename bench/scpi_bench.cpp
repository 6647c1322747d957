// The SCPI remote control's figures, against both servers on simulators
// paced at the real line rate: rva236-scpi --sim (the headless server), and
// the window's own (the whole program, Utility > "Remote control..." on at
// 127.0.0.1, acquiring):
//
//   1. *IDN? round trips on one connection, median and 99th percentile
//      (target: median under 1 ms); and lxi's own benchmark against
//      rva236-scpi where the lxi program is installed;
//   2. :TRACe? TRACE1 of the latest sweep, in ASCII and after
//      :FORMat REAL,32 (target under 2 ms);
//   3. INIT;*OPC? with :INITiate:CONTinuous OFF, median, against the time
//      of one sweep measured with continuous sweeps (target: one sweep);
//   4. four clients polling :TRACe? TRACE1 as fast as they can against the
//      window: its live sweeps per second as a share of its rate without
//      clients (target 99 %), its longest GUI stall (target under 16 ms),
//      and the program's CPU.
//
// The headless server's sweep rate is seen from a client: its trace,
// asked for over and over, changes with every sweep (the simulator's noise).
// The window's is the live sweeps the panel publishes.
//
//   scpi_bench [seconds]      seconds of each sweep-rate measurement (20)
#include "event_loop_probe.h"
#include "process_figures.h"
#include "program.h"
#include "recording_presenter.h"
#include "sim_process.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using rva::bench::Clock;
using rva::bench::cpuSeconds;
using rva::bench::msSince;
using rva::bench::runEventLoop;
using rva::bench::runUntil;
using rva::bench::StallProbe;
using namespace std::chrono_literals;

// At 57600 baud with 10 bits a byte, a sweep costs the request byte and the
// 1018-byte frame: 176.9 ms.
constexpr double kLineLimit = 57600.0 / ((1 + 1018) * 10.0);  // sweeps per second
constexpr int kRoundTrips = 2000;
constexpr int kInitiates = 20;
constexpr int kPollers = 4;
// The longest wait for an answer; only a server that hangs reaches it.
constexpr auto kPatience = 20s;

// --- Printing --------------------------------------------------------------------------

// Figures as text whatever the locale (QApplication takes the user's).
std::string fixed(double value, int decimals) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    return std::string(digits, end);
}
std::string whole(long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}
void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}
// "  <label> <text>", the texts in one column.
void figure(std::string_view label, const std::string& text) {
    std::string line = "  " + std::string(label);
    line.resize(std::max<std::size_t>(line.size(), 28), ' ');
    say(line + " " + text + "\n");
}
std::string millis(double value, int decimals = 3) { return fixed(value, decimals) + " ms"; }
std::string percent(double share) { return fixed(share * 100, 1) + " %"; }
// "5.618 sweeps/s (112 sweeps in 20.0 s) = 178.0 ms a sweep, 99.4 % of the line limit 5.653/s".
std::string sweepRate(double perSecond, long long sweeps, double seconds) {
    return fixed(perSecond, 3) + " sweeps/s (" + whole(sweeps) + " sweeps in " + fixed(seconds, 1) +
           " s) = " + millis(perSecond > 0 ? 1000.0 / perSecond : 0, 1) + " a sweep, " +
           percent(perSecond / kLineLimit) + " of the line limit " + fixed(kLineLimit, 3) + "/s";
}

// --- A client --------------------------------------------------------------------------

// A client of an SCPI server on the loopback interface, one query at a time.
class ScpiClient {
public:
    explicit ScpiClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ScpiClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    bool connected() const { return fd_ >= 0; }

    // Sends `line` and reads its answer (a line, or a definite-length block
    // and the newline after it) into `answer` without the newline. False
    // when the connection fails or no answer comes in time.
    bool ask(std::string_view line, std::string& answer) {
        out_.assign(line);
        out_ += '\n';
        std::string_view left = out_;
        while (!left.empty()) {
            const ssize_t sent = ::send(fd_, left.data(), left.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            left.remove_prefix(static_cast<std::size_t>(sent));
        }
        const auto until = Clock::now() + kPatience;
        std::size_t length = 0;
        while ((length = answerLength()) == 0)
            if (!receive(until)) return false;
        answer.assign(input_, 0, length - 1);
        input_.erase(0, length);
        return true;
    }

    // The line sent, and its answer; "" when none came.
    std::string query(std::string_view line) {
        std::string answer;
        return ask(line, answer) ? answer : std::string();
    }

private:
    // The bytes of the whole answer at the start of the input, its newline
    // included; 0 while more must come.
    std::size_t answerLength() const {
        if (input_.size() >= 2 && input_[0] == '#' && input_[1] >= '1' && input_[1] <= '9') {
            const auto digits = static_cast<std::size_t>(input_[1] - '0');
            if (input_.size() < 2 + digits) return 0;
            std::size_t bytes = 0;
            std::from_chars(input_.data() + 2, input_.data() + 2 + digits, bytes);
            const std::size_t whole = 2 + digits + bytes + 1;
            return input_.size() >= whole ? whole : 0;
        }
        const std::size_t newline = input_.find('\n');
        return newline == std::string::npos ? 0 : newline + 1;
    }

    bool receive(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd polled {fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        input_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    std::string input_;
    std::string out_;
};

// --- Figures ---------------------------------------------------------------------------

using Check = std::function<bool(const std::string& answer)>;

bool isIdentity(const std::string& answer) { return answer.rfind("Halvorn,RVA-236,", 0) == 0; }
bool isAsciiTrace(const std::string& answer) { return std::count(answer.begin(), answer.end(), ',') == 498; }
// 499 levels of 4 bytes: "#41996" and the bytes.
bool isRealTrace(const std::string& answer) { return answer.rfind("#41996", 0) == 0 && answer.size() == 6 + 1996; }
bool isOne(const std::string& answer) { return answer == "1"; }

// Times of `count` round trips of `line`, in ms, each answer checked;
// `failure` tells the first that failed (and the times stop there).
std::vector<double> roundTrips(ScpiClient& client, std::string_view line, int count, const Check& valid,
                               std::string& failure) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(count));
    std::string answer;
    for (int i = 0; i < count; ++i) {
        const auto from = Clock::now();
        if (!client.ask(line, answer)) {
            failure = std::string(line) + ": no answer";
            break;
        }
        ms.push_back(msSince(from));
        if (!valid(answer)) {
            failure = std::string(line) + ": unexpected answer \"" + answer.substr(0, 60) + "\"";
            break;
        }
    }
    return ms;
}

// The median and the 99th percentile (nearest rank) of `ms`.
struct Spread {
    double median = 0;
    double p99 = 0;
};
Spread spreadOf(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    return {median, ms[std::max<std::size_t>(rank, 1) - 1]};
}

void printRoundTrips(const char* what, const std::vector<double>& times, const std::string& failure,
                     const char* target) {
    if (!failure.empty()) {
        figure(what, "FAILED after " + whole(static_cast<long long>(times.size())) + ": " + failure);
        return;
    }
    const Spread s = spreadOf(times);
    figure(what, "median " + millis(s.median) + ", p99 " + millis(s.p99) + " over " +
                     whole(static_cast<long long>(times.size())) + " (" + target + ")");
}

// 1 and 2: *IDN?, then :TRACe? TRACE1 in ASCII and as REAL,32. The format
// is the connection's own: ASCII again at the end.
void printQueryFigures(ScpiClient& client) {
    std::string failure;
    client.query("*IDN?");  // the first asks the analyzer its serial number
    std::vector<double> ms = roundTrips(client, "*IDN?", kRoundTrips, isIdentity, failure);
    printRoundTrips("*IDN?:", ms, failure, "target: median under 1 ms");

    failure.clear();
    ms = roundTrips(client, ":TRAC? TRACE1", kRoundTrips, isAsciiTrace, failure);
    printRoundTrips(":TRAC? TRACE1, ASCII:", ms, failure, "target under 2 ms");

    failure.clear();
    client.query(":FORM REAL,32;:FORM?");
    ms = roundTrips(client, ":TRAC? TRACE1", kRoundTrips, isRealTrace, failure);
    printRoundTrips(":TRAC? TRACE1, REAL,32:", ms, failure, "target under 2 ms");
    client.query(":FORM ASC;:FORM?");
}

// The sweep rate a client sees: the trace asked for over and over for
// `seconds`, each change a new sweep. Sweeps per second from the first
// change to the last, or 0.
double sweepRateSeen(ScpiClient& client, int seconds, int& changes) {
    std::string last = client.query(":TRAC? TRACE1");
    std::string answer;
    changes = 0;
    Clock::time_point first;
    Clock::time_point latest;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (!client.ask(":TRAC? TRACE1", answer)) return 0;
        if (answer == last) continue;
        latest = Clock::now();
        if (changes++ == 0) first = latest;
        last.swap(answer);
    }
    if (changes < 2) return 0;
    return (changes - 1) / std::chrono::duration<double>(latest - first).count();
}

// 3: INIT;*OPC? with continuous sweeping off, against one sweep's time;
// continuous sweeping goes on again after. In the window, :INIT:CONT OFF
// presses Stop, whose link check (a sweep, the serial number, a sweep)
// still holds the line for the first of them.
void printInitiateFigure(ScpiClient& client, double sweepsPerSecond) {
    client.query(":INIT:CONT OFF;*OPC?");
    client.query("INIT;*OPC?");  // a sweep under way ends first
    std::string failure;
    const std::vector<double> times = roundTrips(client, "INIT;*OPC?", kInitiates, isOne, failure);
    client.query(":INIT:CONT ON;*OPC?");
    const std::string count = whole(static_cast<long long>(times.size()));
    if (!failure.empty()) {
        figure("INIT;*OPC?, CONT OFF:", "FAILED after " + count + ": " + failure);
        return;
    }
    const Spread s = spreadOf(times);
    const double sweepMs = sweepsPerSecond > 0 ? 1000.0 / sweepsPerSecond : 0;
    const auto longer = std::count_if(times.begin(), times.end(), [&](double t) { return t > 1.5 * sweepMs; });
    figure("INIT;*OPC?, CONT OFF:", "median " + millis(s.median, 1) + " over " + count + " (target: one sweep, " +
                                        millis(sweepMs, 1) + ") = " + percent(sweepMs > 0 ? s.median / sweepMs : 0));
    figure("", "shortest " + millis(*std::min_element(times.begin(), times.end()), 1) + ", longest " +
                   millis(*std::max_element(times.begin(), times.end()), 1) + "; " + whole(longer) + " of " + count +
                   " over 1.5 sweeps");
}

// --- rva236-scpi as a child process ----------------------------------------------------

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        pid_t ppid = 0;
        const char* from = line.data() + close + 4;
        std::from_chars(from, line.data() + line.size(), ppid);
        if (ppid == parent) children.push_back(pid);
    }
    return children;
}

// Whether `pid` still runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// rva236-scpi --sim on a port the system chooses; the simulator it starts
// is paced at the line rate. Ended with SIGTERM, as a user ends it, so
// that it stops its simulator; a simulator it left would be stopped here.
class HeadlessServer {
public:
    HeadlessServer() {
        std::vector<std::string> args = {RVA236_SCPI_PATH, "--sim", "--listen", "127.0.0.1:0"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        if (::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(out[1]);
        out_ = out[0];
        if (pid_ > 0) readPort();
        if (port_ > 0) simulators_ = childrenOf(pid_);
    }
    ~HeadlessServer() { stop(); }
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // 0 when it did not start listening.
    int port() const { return port_; }
    const std::string& firstLine() const { return line_; }

    // SIGTERM, waiting up to 20 s (then SIGKILL); then its simulator, were
    // it left behind. "" when everything ended by itself, else what was done.
    std::string stop() {
        std::string told;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!reap(20s)) {
                told += "rva236-scpi did not end on SIGTERM: killed; ";
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        for (const pid_t sim : simulators_) {
            if (!running(sim)) continue;
            told += "its simulator " + std::to_string(sim) + " was left running: stopped; ";
            ::kill(sim, SIGTERM);
            const auto until = Clock::now() + 2s;
            while (running(sim) && Clock::now() < until) std::this_thread::sleep_for(10ms);
            if (running(sim)) ::kill(sim, SIGKILL);
        }
        simulators_.clear();
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        return told;
    }

private:
    void readPort() {
        const auto until = Clock::now() + 20s;
        while (line_.find('\n') == std::string::npos && Clock::now() < until) {
            pollfd polled {out_, POLLIN, 0};
            if (::poll(&polled, 1, 50) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1) break;
            line_ += c;
        }
        const std::string prefix = "Listening on 127.0.0.1:";
        if (line_.rfind(prefix, 0) != 0) return;
        std::from_chars(line_.data() + prefix.size(), line_.data() + line_.size(), port_);
    }
    bool reap(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string line_;
    int port_ = 0;
    std::vector<pid_t> simulators_;
};

// The path of `program` on $PATH, or "".
std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return "";
}

// `lxi benchmark -a 127.0.0.1 -p PORT -r -c 1000`: its "Result: ..." text,
// or why there is none.
std::string lxiBenchmark(int port) {
    const std::string lxi = onPath("lxi");
    if (lxi.empty()) return "(no lxi program on PATH)";
    std::vector<std::string> args = {lxi,  "benchmark", "-a",  "127.0.0.1", "-p", std::to_string(port),
                                     "-r", "-c",        "1000"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "(no pipe for lxi)";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return "(lxi did not start)";
    }
    std::string text;
    const auto until = Clock::now() + 60s;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd polled {out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) <= 0) break;
        char chunk[4096];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
        return "(lxi did not finish within 60 s)";
    }
    // Its progress, a count without line ends, runs into the result.
    const std::size_t result = text.find("Result:");
    if (result == std::string::npos) return "(lxi printed no result: " + text.substr(0, 200) + ")";
    std::string line = text.substr(result);
    line.erase(line.find_last_not_of("\r\n") + 1);
    return line;
}

void runHeadless(int seconds) {
    say("rva236-scpi --sim (the headless server; simulator paced at 57600 baud)\n");
    HeadlessServer server;
    if (server.port() == 0) {
        figure("did not start:", "\"" + server.firstLine() + "\"");
        return;
    }
    {
        ScpiClient client(server.port());
        if (!client.connected()) {
            figure("no connection to port", whole(server.port()));
            return;
        }
        // Sweeps have come before the figures start.
        client.query("INIT;*OPC?");
        printQueryFigures(client);
        figure("lxi benchmark -c 1000:", lxiBenchmark(server.port()));

        int changes = 0;
        const double rate = sweepRateSeen(client, seconds, changes);
        figure("continuous sweeps:", sweepRate(rate, changes, seconds));
        printInitiateFigure(client, rate);
    }
    const std::string left = server.stop();
    figure("ended:", left.empty() ? "on SIGTERM, with its simulator" : left);
}

// --- The window's server ---------------------------------------------------------------

// Runs `work` on a thread of its own while the GUI thread serves its
// events, as the window's server needs it to.
void whileServing(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

double threadCpuSeconds(std::thread& thread) {
    clockid_t clock {};
    timespec used {};
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// What the window does over a stretch of its event loop.
struct WindowLoad {
    double seconds = 0;
    std::size_t sweeps = 0;
    double sweepsPerSecond = 0;  // from the first sweep of the stretch to its last
    double stallMs = 0;
    double cpuSeconds = 0;  // the whole process
};

// `liveSweeps`: when each live sweep was published, as it grows meanwhile.
WindowLoad measureWindow(int seconds, const std::vector<Clock::time_point>& liveSweeps) {
    StallProbe probe;
    const std::size_t before = liveSweeps.size();
    const double cpuBefore = cpuSeconds();
    const auto from = Clock::now();
    probe.start();
    runEventLoop(seconds * 1000);
    WindowLoad load;
    load.stallMs = probe.stop();
    load.seconds = msSince(from) / 1000.0;
    load.cpuSeconds = cpuSeconds() - cpuBefore;
    load.sweeps = liveSweeps.size() - before;
    if (load.sweeps >= 2) {
        const double span = std::chrono::duration<double>(liveSweeps.back() - liveSweeps[before]).count();
        load.sweepsPerSecond = static_cast<double>(load.sweeps - 1) / span;
    }
    return load;
}

// A client asking for the trace as fast as the server answers.
struct Poller {
    explicit Poller(int port) : client(port) {}
    ScpiClient client;
    std::thread thread;
    std::atomic<std::uint64_t> answers {0};
    std::vector<double> ms;
    std::string failure;
};

int runWindow(int argc, char** argv, int seconds) {
    say("rvapanel's server (the whole program, offscreen; simulator paced at 57600 baud)\n");
    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    rva::panel::RecordingPresenter presenter;
    rva::panel::Program::Options options;
    options.programFolder = programFolder.path().toStdString();
    options.libraryFolder = RVA236_DIR;
    options.presenter = &presenter;
    options.portInUse = [](int) -> rva::panel::Task<bool> { co_return false; };
    options.quit = [] {};
    rva::panel::Program program(std::move(options));
    program.start();
    QCoreApplication::processEvents();
    rva::panel::ControlPanel& panel = program.panel();
    rva::panel::MeasurementState& state = program.state();
    panel.skipSaving();
    if (runUntil([&] { return program.linkIdle(0ms); }, 10000) < 0) {
        say("  the port selection did not reach the library\n");
        return 1;
    }
    std::vector<Clock::time_point> liveSweeps;
    liveSweeps.reserve(100000);
    rva::panel::Subscription counting = state.sweeps.subscribe([&](const rva::panel::SweepRef& sweep) {
        if (sweep->live()) liveSweeps.push_back(Clock::now());
    });

    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    if (runUntil([&] { return state.TraceRunning; }, 5000) < 0) {
        say("  acquisition did not start\n");
        return 1;
    }
    program.remote().apply({true, "127.0.0.1", 0});
    const std::string listening = program.remote().listening();
    const std::size_t colon = listening.rfind(':');
    int port = 0;
    if (colon != std::string::npos)
        std::from_chars(listening.data() + colon + 1, listening.data() + listening.size(), port);
    if (port == 0) {
        figure("the server did not start:", presenter.messages.empty() ? "" : presenter.messages.back().text);
        return 1;
    }
    runEventLoop(1000);  // settle in

    const WindowLoad alone = measureWindow(seconds, liveSweeps);
    figure("continuous, no client:",
           sweepRate(alone.sweepsPerSecond, static_cast<long long>(alone.sweeps), alone.seconds));
    figure("", "longest GUI stall " + millis(alone.stallMs, 1) + ", CPU " + percent(alone.cpuSeconds / alone.seconds) +
                   " of one core");

    {
        ScpiClient client(port);
        if (!client.connected()) {
            figure("no connection to port", whole(port));
            return 1;
        }
        whileServing([&] { printQueryFigures(client); });
        whileServing([&] { printInitiateFigure(client, alone.sweepsPerSecond); });
    }
    if (runUntil([&] { return state.TraceRunning; }, 5000) < 0) {
        say("  acquisition did not start again after :INIT:CONT ON\n");
        return 1;
    }
    runEventLoop(1000);

    // 4: the clients poll while the window goes on sweeping.
    std::vector<std::unique_ptr<Poller>> pollers;
    std::atomic<bool> stop {false};
    for (int i = 0; i < kPollers; ++i) {
        auto poller = std::make_unique<Poller>(port);
        if (!poller->client.connected()) {
            figure("client " + whole(i + 1) + ":", "no connection to port " + whole(port));
            return 1;
        }
        pollers.push_back(std::move(poller));
    }
    for (auto& p : pollers) {
        p->thread = std::thread([&stop, &poller = *p] {
            poller.ms.reserve(1 << 20);
            std::string answer;
            while (!stop.load()) {
                const auto from = Clock::now();
                if (!poller.client.ask(":TRAC? TRACE1", answer)) {
                    poller.failure = "no answer";
                    return;
                }
                poller.ms.push_back(msSince(from));
                if (!isAsciiTrace(answer)) {
                    poller.failure = "unexpected answer \"" + answer.substr(0, 60) + "\"";
                    return;
                }
                ++poller.answers;
            }
        });
    }
    std::uint64_t answersBefore = 0;
    double clientCpuBefore = 0;
    for (auto& p : pollers) {
        answersBefore += p->answers.load();
        clientCpuBefore += threadCpuSeconds(p->thread);
    }
    const WindowLoad polled = measureWindow(seconds, liveSweeps);
    std::uint64_t answers = 0;
    double clientCpu = 0;
    for (auto& p : pollers) {
        answers += p->answers.load();
        clientCpu += threadCpuSeconds(p->thread);
    }
    answers -= answersBefore;
    clientCpu -= clientCpuBefore;
    stop = true;
    whileServing([&] {
        for (auto& p : pollers) p->thread.join();
    });

    say("four clients polling :TRAC? TRACE1 on the window's server for " + fixed(polled.seconds, 1) + " s\n");
    std::vector<double> all;
    for (std::size_t i = 0; i < pollers.size(); ++i) {
        const Poller& p = *pollers[i];
        const Spread s = spreadOf(p.ms);
        figure("client " + whole(static_cast<long long>(i + 1)) + ":",
               whole(static_cast<long long>(p.ms.size())) + " answers, median " + millis(s.median) + ", p99 " +
                   millis(s.p99) + (p.failure.empty() ? "" : ", FAILED: " + p.failure));
        all.insert(all.end(), p.ms.begin(), p.ms.end());
    }
    const Spread s = spreadOf(all);
    figure("all four:", fixed(static_cast<double>(answers) / polled.seconds, 0) + " answers/s, median " +
                            millis(s.median) + ", p99 " + millis(s.p99));
    figure("live sweeps:",
           fixed(polled.sweepsPerSecond, 3) + " sweeps/s (" + whole(static_cast<long long>(polled.sweeps)) + " in " +
               fixed(polled.seconds, 1) +
               " s) = " + percent(alone.sweepsPerSecond > 0 ? polled.sweepsPerSecond / alone.sweepsPerSecond : 0) +
               " of the rate without clients (target 99 %)");
    figure("longest GUI stall:",
           millis(polled.stallMs, 1) + " (target under 16 ms; " + millis(alone.stallMs, 1) + " without clients)");
    figure("program CPU:", percent((polled.cpuSeconds - clientCpu) / polled.seconds) +
                               " of one core, the clients' threads left out (" +
                               percent(alone.cpuSeconds / alone.seconds) + " without clients); the clients " +
                               percent(clientCpu / polled.seconds));

    counting.reset();
    program.remote().apply({false, "127.0.0.1", 0});
    // A fetch under way ends at once when the line hangs up.
    sim.stop();
    if (!program.linkIdle(30s)) say("  a library call still hangs\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 20;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (std::from_chars(arg.data(), arg.data() + arg.size(), seconds).ec != std::errc() || seconds < 1) {
            std::fputs("usage: scpi_bench [seconds]\n", stderr);
            return 2;
        }
    }
    // A client whose server went away fails its call, not the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    runHeadless(seconds);
    return runWindow(argc, argv, seconds);
}
