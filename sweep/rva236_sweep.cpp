// rva236-sweep: sets the analyzer from its options and records sweeps
// without the window, into a trace record file or a CSV file.
#include "export_formats.h"
#include "library_binding.h"
#include "record_file.h"
#include "sim_launch.h"
#include "sweep_options.h"
#include "text_rules.h"
#include "trace_frame.h"
#include "value_tables.h"

#include "rva236.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace rva::panel;
using namespace rva::sweep;
using Clock = std::chrono::steady_clock;

constexpr const char* kName = "rva236-sweep";
// After settings go out: a pause, then sweeps until the analyzer reports
// them, as the control panel does. A fast line gets at least kSettleLimit
// to catch up.
constexpr auto kSettleWait = std::chrono::milliseconds(200);
constexpr int kSettleSweeps = 6;
constexpr auto kSettleLimit = std::chrono::milliseconds(1500);
// Frames re-requested per sweep while one fails its checksum or holds a
// bad point.
constexpr int kMaxRerequests = 10;

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kName, message.c_str()); }

// The device a port number stands for, by the library's rule.
std::string deviceOfPort(int port) {
    const std::string variable = "RVA236_COM" + std::to_string(port);
    if (const char* named = std::getenv(variable.c_str()); named != nullptr && *named != '\0') return named;
    const std::string usb = "/dev/ttyUSB" + std::to_string(port - 1);
    struct stat info {};
    if (::stat(usb.c_str(), &info) == 0) return usb;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// Where the sweeps go: a trace record file, appended a whole durable slot
// at a time, or the lines of an export format written as they come.
class SweepOutput {
public:
    explicit SweepOutput(const SweepOptions& options)
        : path_(options.outPath), format_(exportFormatOf(options)), appender_(options.outPath) {}

    // Creates the file (emptying one that exists), with the format's header.
    std::string create() {
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK;
        Fd fd(::open(path_.c_str(), flags, 0666));
        if (fd.get() < 0) return describeFileError(path_, errno);
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return describeFileError(path_, errno);
        if (!S_ISREG(info.st_mode)) return describeNotRegularFile(path_);
        if (!format_) return fd.close() ? std::string() : describeFileError(path_, errno);
        csv_ = std::move(fd);
        std::string header;
        exportFormat(*format_).appendHeader(header);
        return writeCsv(header);
    }

    std::string write(const TraceRecord& record) {
        if (!format_) return appender_.append(record, written_++);
        std::string line;
        exportFormat(*format_).appendRecord(line, record);
        ++written_;
        return writeCsv(line);
    }

    std::string close() {
        if (format_ && csv_.get() >= 0 && !csv_.close()) return describeFileError(path_, errno);
        return {};
    }

private:
    std::string writeCsv(const std::string& text) {
        if (!writeAll(csv_.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
            !syncToDisk(csv_.get()))
            return describeFileError(path_, errno);
        return {};
    }

    std::string path_;
    std::optional<ExportFormat> format_;  // none: the trace record file
    RecordAppender appender_;
    Fd csv_;
    std::uint64_t written_ = 0;
};

// Writes the sweeps on a thread of its own, in the order they were taken,
// so that the next fetch goes out while the last sweep is made durable: the
// line never waits for the disk. The first failure ends the writing and is
// kept for the sweep loop to report.
class BackgroundWriter {
public:
    explicit BackgroundWriter(SweepOutput& output) : output_(output), thread_([this] { run(); }) {}
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter() { finish(); }

    void push(TraceRecord record) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(record));
        }
        wake_.notify_one();
    }
    // The first write that failed, or empty.
    std::string error() {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Writes what is queued, stops the thread and returns the first failure.
    std::string finish() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        return error();
    }

private:
    void run() {
        // Ctrl-C and SIGTERM go to the sweep loop; no write here is cut short by them.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            TraceRecord record = std::move(queue_.front());
            queue_.pop_front();
            if (!error_.empty()) continue;  // nothing more after a failure
            lock.unlock();
            std::string failed = output_.write(record);
            lock.lock();
            if (error_.empty()) error_ = std::move(failed);
        }
    }

    SweepOutput& output_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TraceRecord> queue_;
    std::string error_;
    bool stopping_ = false;
    std::thread thread_;
};

// The analyzer through the library: frames fetched, decoded and told apart
// from the repeated bytes of a silent line.
class Analyzer {
public:
    Analyzer(LibraryBinding& library, int port) : library_(library), port_(port) {}
    ~Analyzer() { std::free(array_); }
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    const std::vector<std::uint8_t>& frame() const { return frame_; }
    const Trace& trace() const { return trace_; }

    // One sweep: fetched again while it fails its checksum or holds a bad
    // point, at most kMaxRerequests times. "" on success, else the reason.
    std::string sweep() {
        for (int attempt = 0; attempt <= kMaxRerequests; ++attempt) {
            const std::int32_t result = library_.GETANALYZERTRACEDATA(&array_);
            std::vector<std::uint8_t> bytes;
            if (array_ != nullptr && array_->count > 0)
                bytes.assign(array_->data, array_->data + array_->count);
            // A silent line hands back the bytes it last received.
            if (!bytes.empty() && bytes == frame_ && library_.GETSERIALNUM() == LibraryBinding::kNoSerialNumber)
                return "the analyzer on port " + std::to_string(port_) + " stopped answering";
            frame_ = std::move(bytes);
            trace_.fill(0);
            if (result == 1 && decodeTrace(frame_, trace_)) return {};
        }
        return "the analyzer on port " + std::to_string(port_) + " sent " + std::to_string(kMaxRerequests + 1) +
               " frames in a row that failed their checksum or held bad points";
    }

private:
    LibraryBinding& library_;
    int port_;
    RvaByteArray* array_ = nullptr;
    std::vector<std::uint8_t> frame_;
    Trace trace_ {};
};

// What the settings sent ask the analyzer to report.
struct WantedSettings {
    std::optional<std::int64_t> centerKHz;
    std::optional<int> spanCode;
    std::optional<int> refLevelCode;
    std::optional<int> rbwCode;  // only while the span is zero span

    // The settings the frame does not report yet, for a message; "" when it
    // reports them all.
    std::string disagreement(std::span<const std::uint8_t> frame) const {
        std::string text;
        auto add = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
        const double reportedMHz = frameCenterFreqMHz(frame);
        if (centerKHz && roundHalfEven(reportedMHz * 1000) != *centerKHz)
            add("centre " + formatFixed(reportedMHz, 3) + " MHz instead of " +
                formatFixed(static_cast<double>(*centerKHz) / 1000, 3));
        if (spanCode && frameSpan(frame) != spanName(*spanCode))
            add("span " + frameSpan(frame) + " instead of " + std::string(spanName(*spanCode)));
        if (refLevelCode && frameRefLevelDbm(frame) != refLevelDbm(*refLevelCode))
            add("reference level " + std::to_string(frameRefLevelDbm(frame)) + " dBm instead of " +
                std::to_string(refLevelDbm(*refLevelCode)));
        if (rbwCode && frameRbw(frame) != rbwName(*rbwCode))
            add("RBW " + frameRbw(frame) + " instead of " + std::string(rbwName(*rbwCode)));
        return text;
    }
};

// Sleeps up to `duration`, cut short by a stop signal.
void pause(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    while (!stopRequested && Clock::now() < end)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(50)));
}

class Progress {
public:
    Progress(std::optional<long long> count) : count_(count), shown_(::isatty(STDERR_FILENO) == 1) {}

    void begin() { start_ = Clock::now(); }
    void update(long long done) {
        if (!shown_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::string line = "\rsweep " + std::to_string(done);
        if (count_) line += "/" + std::to_string(*count_);
        line += ", " + formatFixed(rate, 1) + " sweeps/s   ";
        std::fputs(line.c_str(), stderr);
        used_ = true;
    }
    void end() {
        if (used_) std::fputc('\n', stderr);
        used_ = false;
    }

private:
    std::optional<long long> count_;
    bool shown_;
    bool used_ = false;
    Clock::time_point start_ {};
};

int run(const SweepOptions& options) {
    rvasim::SimulatorChild simulator;
    if (options.startSimulator) {
        rvasim::SimulatorChild::Options launch;
        launch.ownProcessGroup = true;
        const std::string error = simulator.start(programFolder() + "/rva236-sim", launch);
        if (!error.empty()) {
            report("--sim: " + error);
            return kExitFailure;
        }
        ::setenv(("RVA236_COM" + std::to_string(options.port)).c_str(), simulator.devicePath().c_str(), 1);
    }

    std::string loadError;
    LibraryBinding library(programFolder(), [&](const std::string& message) { loadError = message; });
    if (!library.load()) {
        report(loadError.empty() ? "cannot load " + library.libraryPath() : loadError);
        return kExitFailure;
    }
    const std::string device = deviceOfPort(options.port);
    if (library.CHANGECOMPORT(options.port) != 1) {
        report("port " + std::to_string(options.port) + " (" + device + ") cannot be opened");
        return kExitFailure;
    }
    if (library.GETSERIALNUM() == LibraryBinding::kNoSerialNumber) {
        report("no answer from the analyzer on port " + std::to_string(options.port) + " (" + device +
               "): is it connected and switched on?");
        return kExitFailure;
    }

    Analyzer analyzer(library, options.port);
    if (const std::string error = analyzer.sweep(); !error.empty()) {
        report(error);
        return kExitFailure;
    }

    // Settings, in the control panel's order: centre, span, reference
    // level, RBW.
    WantedSettings wanted;
    if (options.centerMHz) {
        wanted.centerKHz = roundHalfEven(*options.centerMHz * 1000);
        library.SETFREQ(static_cast<std::int32_t>(*wanted.centerKHz));
    }
    if (options.spanCode) {
        wanted.spanCode = options.spanCode;
        library.SETSPAN(*options.spanCode);
    }
    if (options.refLevelCode) {
        wanted.refLevelCode = options.refLevelCode;
        library.SETREFLVL(*options.refLevelCode);
    }
    if (options.rbwCode) {
        library.SETRBW(*options.rbwCode);
        const bool zeroSpan = options.spanCode ? *options.spanCode == 0 : frameSpan(analyzer.frame()) == spanName(0);
        if (zeroSpan) {
            wanted.rbwCode = options.rbwCode;
        } else {
            report("note: --rbw takes effect in zero span (0HZ/DIV) only; in this span the analyzer chooses the RBW");
        }
    }
    const bool anySent = options.centerMHz || options.spanCode || options.refLevelCode || options.rbwCode;
    if (anySent) {
        const auto sent = Clock::now();
        pause(kSettleWait);
        int fetched = 0;
        while (!stopRequested) {
            if (const std::string error = analyzer.sweep(); !error.empty()) {
                report(error);
                return kExitFailure;
            }
            ++fetched;
            if (wanted.disagreement(analyzer.frame()).empty()) break;
            if (fetched >= kSettleSweeps && Clock::now() - sent >= kSettleLimit) {
                report("warning: the analyzer still reports " + wanted.disagreement(analyzer.frame()) +
                       "; recording what it reports");
                break;
            }
        }
    }

    SweepOutput output(options);
    if (const std::string error = output.create(); !error.empty()) {
        report(error);
        return kExitFailure;
    }

    BackgroundWriter writer(output);
    Progress progress(options.count);
    progress.begin();
    long long done = 0;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.intervalSeconds));
    while (!stopRequested && (!options.count || done < *options.count)) {
        if (done > 0 && options.intervalSeconds > 0) {
            pause(interval);
            if (stopRequested) break;
        }
        if (const std::string error = writer.error(); !error.empty()) {
            progress.end();
            report(error);
            return kExitFailure;
        }
        const double timeStamp = dateValueNow();
        if (const std::string error = analyzer.sweep(); !error.empty()) {
            progress.end();
            const std::string written = writer.finish();
            report(error + " after " + std::to_string(done) + " sweeps; " + options.outPath + " holds those");
            if (!written.empty()) report(written);
            output.close();
            return kExitFailure;
        }
        TraceRecord record;
        record.TimeStamp = timeStamp;
        record.CenterFreq = frameCenterFreqMHz(analyzer.frame());
        record.Span = frameSpan(analyzer.frame());
        record.RefLevel = frameRefLevelDbm(analyzer.frame());
        record.RBW = frameRbw(analyzer.frame());
        record.Points = analyzer.trace();
        writer.push(std::move(record));
        ++done;
        progress.update(done);
    }
    progress.end();
    if (const std::string error = writer.finish(); !error.empty()) {
        report(error);
        return kExitFailure;
    }
    if (const std::string error = output.close(); !error.empty()) {
        report(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    SweepOptions options;
    std::string error;
    switch (parseSweepOptions(argc, argv, options, error)) {
    case ParseStatus::Help:
        std::fputs(sweepUsageText(kName).c_str(), stdout);
        return kExitOk;
    case ParseStatus::Error:
        report(error);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kName);
        return kExitUsage;
    case ParseStatus::Ok:
        break;
    }
    installStopHandlers();
    return run(options);
}
