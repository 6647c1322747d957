// How the GUI thread fares while a benchmark runs the program's event loop:
// the longest time it was kept from its events, and the loop run as the
// program runs it.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace rva::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The longest gap between two turns of the event loop: a 2 ms timer notes
// how late each of its ticks comes.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    void start() {
        longestMs_ = 0;
        last_ = Clock::now();
        timer_.start(2);
    }
    // The longest gap, the one under way included; the probe stops.
    double stop() {
        const double longest = std::max(longestMs_, msSince(last_));
        timer_.stop();
        return longest;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longestMs_ = 0;
};

// Runs the event loop as the program runs it for `ms` (QTest::qWait would
// sleep in steps of 10 ms between its turns, and hold up every posted event).
inline void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until `done` holds or `limitMs` has passed; the time
// it took in ms, or -1.
inline double runUntil(const std::function<bool()>& done, int limitMs) {
    const auto from = Clock::now();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || msSince(from) > limitMs) loop.quit();
    });
    poll.start(1);
    if (!done()) loop.exec();
    return done() ? msSince(from) : -1;
}

}  // namespace rva::bench
