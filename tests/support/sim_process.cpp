#include "sim_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rvatest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr auto kWaitStep = std::chrono::milliseconds(10);

std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status));
    }
    return "stopped";
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += "/rva236-sim-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    }
    return pattern;
}

bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> extraArgs) {
    dir_ = makeTempDir();
    link_ = dir_ + "/ttyRVA";

    std::vector<std::string> args = {RVA236_SIM_PATH, "--link", link_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        std::string reason = std::strerror(errno);
        ::rmdir(dir_.c_str());
        throw std::runtime_error("pipe failed: " + reason);
    }

    // The child starts with default signal handling and an empty mask whatever
    // the test process has set up; its stdout is the pipe, stderr is shared.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, sig);
    }
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &emptyMask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int spawnError = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawnError != 0) {
        ::close(out[0]);
        ::rmdir(dir_.c_str());
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + RVA236_SIM_PATH + ": " +
                                 std::strerror(spawnError));
    }

    // Wait for the ready line, then for the link it announces.
    std::string output;
    std::string failure;
    const auto deadline = Clock::now() + kStartTimeout;
    bool lineSeen = false;
    while (!lineSeen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            failure = "no ready line within 5 s";
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failure = "its output ended before the ready line";
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        lineSeen = output.find('\n') != std::string::npos;
    }
    ::close(out[0]);

    if (lineSeen && output.find("linked as " + link_) == std::string::npos) {
        failure = "unexpected ready line";
    }
    while (failure.empty() && !isSymlink(link_)) {
        if (Clock::now() > deadline) {
            failure = "the link " + link_ + " did not appear";
        } else {
            std::this_thread::sleep_for(kWaitStep);
        }
    }
    if (!failure.empty()) {
        int status = stop();
        std::string message = "rva236-sim did not start: " + failure + "; output '" + output + "'; it " +
                              describeStatus(status);
        ::unlink(link_.c_str());
        ::rmdir(dir_.c_str());
        throw std::runtime_error(message);
    }
}

SimProcess::~SimProcess() {
    stop();
    // After a SIGKILL the simulator could not remove its link.
    ::unlink(link_.c_str());
    ::rmdir(dir_.c_str());
}

bool SimProcess::running() {
    if (reaped_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        status_ = status;
        reaped_ = true;
        return false;
    }
    return result == 0;
}

int SimProcess::stop() {
    if (reaped_ || pid_ <= 0) {
        return status_;
    }
    if (!running()) {
        return status_;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopGrace;
    while (Clock::now() < deadline) {
        if (!running()) {
            return status_;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    reaped_ = true;
    return status_;
}

}  // namespace rvatest
