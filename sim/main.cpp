// rva236-sim: stands in for an RVA-236 analyzer on a pseudo-terminal.
//
// One thread runs a poll() loop over the pseudo-terminal master and a
// self-pipe for signals. Input is handled byte by byte in arrival order;
// answers go to a PacedWriter that releases them at the line rate; timed
// events (settling, streaming) run on the monotonic clock. SIGUSR1 switches
// the analyzer silent and back, as if it were switched off and on.
//
// --unplug-after pulls the adapter: the pseudo-terminal closes and its link
// goes. With --replug-after a new adapter comes back on the same link path
// after a while; the analyzer behind it has kept its state all along.
#include "analyzer.h"
#include "options.h"
#include "paced_writer.h"
#include "pty_link.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

using rvasim::Analyzer;
using rvasim::PacedWriter;
using rvasim::PtyLink;
using rvasim::SimOptions;

constexpr std::int64_t kMs = 1'000'000;
// After the last frame before an unplug, give the client time to read it: the
// hang-up discards whatever it has not read yet.
constexpr std::int64_t kUnplugMinWaitNs = 50 * kMs;
constexpr std::int64_t kUnplugMaxWaitNs = 2000 * kMs;
constexpr std::int64_t kUnplugPollNs = 5 * kMs;

int gSignalPipe[2] = {-1, -1};

// Bytes on the signal pipe: what the loop is to do.
constexpr char kStopByte = 1;
constexpr char kToggleSilenceByte = 2;

void onSignal(int sig) {
    // Only wake the loop; everything else happens there.
    int saved = errno;
    char byte = sig == SIGUSR1 ? kToggleSilenceByte : kStopByte;
    [[maybe_unused]] ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalHandling(std::string& error) {
    if (::pipe(gSignalPipe) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    for (int fd : gSignalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        if (::sigaction(sig, &action, nullptr) != 0) {
            error = std::string("sigaction: ") + std::strerror(errno);
            return false;
        }
    }
    // A client that vanishes must not take the simulator with it.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds until deadlineNs, rounded up so the loop never wakes early and
// spins; -1 for no deadline.
int timeoutMs(std::optional<std::int64_t> deadlineNs, std::int64_t now) {
    if (!deadlineNs) {
        return -1;
    }
    std::int64_t remaining = *deadlineNs - now;
    if (remaining <= 0) {
        return 0;
    }
    std::int64_t ms = (remaining + kMs - 1) / kMs;
    return static_cast<int>(std::min<std::int64_t>(ms, 60'000));
}

std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return std::min(*a, *b);
}

// How serving one link, or waiting without one, ended.
enum class Outcome { kStopped, kUnplugged, kFailed };

// Reads what the signal handler left on the pipe: SIGUSR1 toggles the
// analyzer's silence, the others stop the simulator. True on a stop.
bool takeSignals(Analyzer& analyzer) {
    char bytes[16];
    ssize_t n = ::read(gSignalPipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == kStopByte) {
            return true;
        }
        analyzer.setSilent(!analyzer.silent());
    }
    return false;
}

// Serves one plugged-in link until a stop signal, a failure, or the frame
// limit's unplug.
Outcome serveLink(PtyLink& link, Analyzer& analyzer, PacedWriter& writer) {
    const int master = link.masterFd();
    std::optional<std::int64_t> unplugSinceNs;

    for (;;) {
        std::int64_t now = nowNs();
        analyzer.onTime(now);
        if (int error = writer.flush(master, now); error != 0) {
            std::fprintf(stderr, "rva236-sim: write: %s\n", std::strerror(error));
            return Outcome::kFailed;
        }

        if (writer.frameLimitReached()) {
            if (!unplugSinceNs) {
                unplugSinceNs = now;
            }
            std::int64_t waited = now - *unplugSinceNs;
            if ((waited >= kUnplugMinWaitNs && link.unreadByClient() == 0) || waited >= kUnplugMaxWaitNs) {
                return Outcome::kUnplugged;
            }
        }

        std::optional<std::int64_t> deadline = earliest(analyzer.nextEventNs(), writer.nextDueNs());
        if (unplugSinceNs) {
            deadline = earliest(deadline, now + kUnplugPollNs);
        }
        pollfd fds[2] = {
            {master, static_cast<short>(POLLIN | (writer.blocked() ? POLLOUT : 0)), 0},
            {gSignalPipe[0], POLLIN, 0},
        };
        int ready = ::poll(fds, 2, timeoutMs(deadline, now));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "rva236-sim: poll: %s\n", std::strerror(errno));
            return Outcome::kFailed;
        }
        if (fds[1].revents != 0 && takeSignals(analyzer)) {
            return Outcome::kStopped;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "rva236-sim: the pseudo-terminal failed\n");
            return Outcome::kFailed;
        }
        if (fds[0].revents & POLLOUT) {
            writer.unblock();
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            std::uint8_t buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // The slave stays open in this process, so the master cannot
                // see a hang-up; a read error means the device itself broke.
                std::fprintf(stderr, "rva236-sim: read: %s\n", std::strerror(errno));
                return Outcome::kFailed;
            }
            if (n > 0 && !unplugSinceNs) {
                std::int64_t arrivedNs = nowNs();
                analyzer.onTime(arrivedNs);
                for (ssize_t i = 0; i < n; ++i) {
                    analyzer.onByte(buffer[i], arrivedNs);
                }
            }
        }
    }
}

// The adapter is out of its socket for awayNs. The analyzer behind it goes on
// living (settings settle, streamed sweeps come round) but everything it
// sends falls on the floor; signals are still taken at once. Returns
// kUnplugged when the time is up and the adapter may come back.
Outcome stayUnplugged(Analyzer& analyzer, PacedWriter& writer, std::int64_t awayNs) {
    const std::int64_t backNs = nowNs() + awayNs;
    for (;;) {
        std::int64_t now = nowNs();
        analyzer.onTime(now);
        writer.discard();
        if (now >= backNs) {
            return Outcome::kUnplugged;
        }
        std::optional<std::int64_t> deadline = earliest(analyzer.nextEventNs(), backNs);
        pollfd signals {gSignalPipe[0], POLLIN, 0};
        int ready = ::poll(&signals, 1, timeoutMs(deadline, now));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "rva236-sim: poll: %s\n", std::strerror(errno));
            return Outcome::kFailed;
        }
        if (signals.revents != 0 && takeSignals(analyzer)) {
            return Outcome::kStopped;
        }
    }
}

// Plugs the adapter in, serves it, and after an unplug plugs a new one in
// again if --replug-after asks for it. The analyzer and its transmitter stay
// the same throughout: only the link between it and the client changes.
// Throws std::runtime_error when a pseudo-terminal cannot be made.
int run(const SimOptions& options) {
    PacedWriter writer(options.pacing, static_cast<std::int64_t>(options.byteGapMs) * kMs);
    writer.setFrameLimit(static_cast<std::uint64_t>(options.unplugAfter));
    Analyzer analyzer(options, writer);

    for (;;) {
        Outcome outcome;
        {
            PtyLink link(options.linkPath);
            // Whatever was on its way to the old client is lost with it.
            writer.reconnect();
            std::printf("rva236-sim: %s linked as %s\n", link.slaveName().c_str(), options.linkPath.c_str());
            std::fflush(stdout);
            outcome = serveLink(link, analyzer, writer);
            link.close();
        }
        if (outcome == Outcome::kUnplugged && options.replugAfterMs > 0) {
            outcome = stayUnplugged(analyzer, writer, static_cast<std::int64_t>(options.replugAfterMs) * kMs);
            if (outcome == Outcome::kUnplugged) {
                continue;
            }
        }
        return outcome == Outcome::kFailed ? 1 : 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    switch (rvasim::parseOptions(argc, argv, options, error)) {
    case rvasim::ParseStatus::kHelp:
        std::fputs(rvasim::usageText("rva236-sim").c_str(), stdout);
        return 0;
    case rvasim::ParseStatus::kError:
        std::fprintf(stderr, "rva236-sim: %s\n%s", error.c_str(), rvasim::usageText("rva236-sim").c_str());
        return 2;
    case rvasim::ParseStatus::kOk:
        break;
    }

    if (!installSignalHandling(error)) {
        std::fprintf(stderr, "rva236-sim: %s\n", error.c_str());
        return 1;
    }

    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rva236-sim: %s\n", e.what());
        return 1;
    }
}
