/*
 * Runs the simulator as a child process and owns what comes with it: a temporary folder, the link
 * inside, the process id and the exit status. start() spawns the program with its stdout on a
 * pipe, then waits for the ready line and after that for the link; a failure once the folder
 * exists removes the folder again. running() collects the exit status without blocking, and stop()
 * relies on it both before and after sending SIGTERM.
 */
#include "sim_launch.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rvasim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr auto kWaitStep = std::chrono::milliseconds(10);

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
}

// lstat looks at the link itself, so it counts even when its target cannot be reached.
bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// The child goes first, because rmdir only removes an empty folder.
SimulatorChild::~SimulatorChild() {
    stop();
    removeFolder();
}

void SimulatorChild::removeFolder() {
    // An empty name means there is nothing left to remove, so the destructor does nothing here
    // after a failed start().
    if (folder_.empty()) return;
    // After a SIGKILL the simulator could not remove its link.
    ::unlink(link_.c_str());
    ::rmdir(folder_.c_str());
    folder_.clear();
}

std::string SimulatorChild::start(const std::string& program, const Options& options) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rva236-sim-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return "cannot make a temporary folder: " + std::string(std::strerror(errno));
    folder_ = pattern;
    link_ = folder_ + "/ttyRVA";

    std::vector<std::string> args = {program, "--link", link_};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends close on exec; the child keeps only the copy that dup2 puts on its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        // Saved first, since the calls in removeFolder() may overwrite errno.
        const std::string reason = std::strerror(errno);
        removeFolder();
        return "pipe: " + reason;
    }
    // The child's stdout is the pipe, stderr is shared.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A blocked signal stays blocked across exec, so without this a parent blocking SIGTERM could
    // leave stop() with nothing but SIGKILL.
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    // posix_spawn does not search PATH and returns the error number instead of setting errno.
    const int spawnError = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawnError != 0) {
        ::close(out[0]);
        // A failed spawn leaves the pid unspecified; -1 keeps running() and stop() off a foreign
        // process.
        pid_ = -1;
        removeFolder();
        return program + ": " + std::strerror(spawnError);
    }
    reaped_ = false;

    // The ready line, then the link it announces.
    const auto deadline = Clock::now() + kStartTimeout;
    std::string output;
    std::string failure;
    while (output.find('\n') == std::string::npos) {
        // Worked out anew each round, so output arriving in pieces cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            failure = "no ready line within 5 s";
            break;
        }
        pollfd fd {out[0], POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file can show up here because the parent has closed its own write end.
        if (n <= 0) {
            failure = "its output ended before the ready line";
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (failure.empty() && output.find("linked as " + link_) == std::string::npos) failure = "unexpected ready line";
    while (failure.empty() && !isLink(link_)) {
        if (Clock::now() > deadline)
            failure = "the link " + link_ + " did not appear";
        else
            std::this_thread::sleep_for(kWaitStep);
    }
    if (!failure.empty()) {
        // If the child has already ended, stop() sends no signal and returns the child's own
        // status for the message.
        const int status = stop();
        removeFolder();
        return program + " did not start: " + failure + "; output '" + output + "'; it " + describeStatus(status);
    }
    return {};
}

bool SimulatorChild::running() {
    // Once reaped, the pid may belong to another process, so it is not asked about again.
    if (reaped_ || pid_ <= 0) return false;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        status_ = status;
        reaped_ = true;
        return false;
    }
    return result == 0;
}

int SimulatorChild::stop() {
    if (!running()) return status_;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopGrace;
    while (Clock::now() < deadline) {
        if (!running()) return status_;
        std::this_thread::sleep_for(kWaitStep);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait may block; it is repeated only when a signal
    // interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    reaped_ = true;
    return status_;
}

}  // namespace rvasim
