/*
 * Starts a simulator program as a child process and ends it again. start() makes a temporary
 * folder, spawns the child with its standard output on a pipe, then waits for a first line of
 * output and for the symbolic link, both against one deadline. stop() undoes all of it; the
 * destructor and a failed wait in start() call it too. folder_, link_ and pid_ carry the state
 * between the two.
 */
#include "simulator_launch.h"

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
#include <vector>

extern char** environ;

namespace rva::sweep {

namespace {

using Clock = std::chrono::steady_clock;

bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

SimulatorLaunch::~SimulatorLaunch() { stop(); }

std::string SimulatorLaunch::start(const std::string& program) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rva236-sweep-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a temporary folder: " + std::string(std::strerror(errno));
    folder_ = pattern;
    link_ = folder_ + "/ttyRVA";

    std::vector<std::string> args = {program, "--link", link_};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A child inherits ignored signals and the mask of blocked ones; resetting both lets the
    // SIGTERM from stop() reach it.
    for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int spawnError = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawnError != 0) {
        ::close(out[0]);
        // posix_spawn leaves pid_ unspecified on failure; -1 keeps stop() from signalling some
        // other process. The folder stays until stop() runs, at the latest from the destructor.
        pid_ = -1;
        return program + ": " + std::strerror(spawnError);
    }

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string output;
    std::string failure;
    while (output.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            failure = "no ready line within 5 s";
            break;
        }
        pollfd fd {out[0], POLLIN, 0};
        // A timeout or an interrupted poll just loops; the deadline check at the top decides when
        // to give up.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file means that the child ended or closed its output. It can be seen only because
        // the parent closed its own copy of the write end after the spawn.
        if (n <= 0) {
            failure = "it ended before it was ready";
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    while (failure.empty() && !isLink(link_)) {
        if (Clock::now() > deadline) failure = "its link " + link_ + " did not appear";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!failure.empty()) {
        stop();
        return program + " did not start: " + failure;
    }
    return {};
}

void SimulatorLaunch::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        pid_t ended = 0;
        // waitpid gives 0 while the child still runs. Its pid once reaped, or -1 on an error, ends
        // the wait without SIGKILL.
        while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    if (!folder_.empty()) {
        ::unlink(link_.c_str());
        ::rmdir(folder_.c_str());
        // Cleared, like pid_ above, so that a second stop() does nothing.
        folder_.clear();
    }
}

}  // namespace rva::sweep
