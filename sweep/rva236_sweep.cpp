// rva236-sweep: sets the analyzer from its options and records sweeps
// without the window, into a trace record file or a CSV file.
#include "export_formats.h"
#include "file_io.h"
#include "instrument_session.h"
#include "job_queue.h"
#include "library_binding.h"
#include "record_file.h"
#include "sweep_measure.h"
#include "sweep_options.h"
#include "sweep_setup.h"
#include "text_rules.h"
#include "tool_analyzer.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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
// A setup is a few hundred bytes of commands.
constexpr std::size_t kMaxSetupBytes = 1024 * 1024;

// Raised by the signal handler and polled by pause(), the settling and the sweep loop. volatile
// sig_atomic_t is a type a handler may write at any moment; nothing sets it back to 0, so one
// signal ends the run.
volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// The handler only raises a flag, so the run ends by its normal path and queued sweeps still get
// written. sa_flags stays 0, without SA_RESTART, so a blocking call may return EINTR.
void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kName, message.c_str()); }

// Where the sweeps go: a trace record file, appended a whole durable slot
// at a time, or the lines of an export format or of --measure written as
// they come.
class SweepOutput {
public:
    // Keeps a reference to options, which must outlive this object; they live in main() until
    // run() has returned.
    explicit SweepOutput(const SweepOptions& options)
        : options_(options),
          path_(options.outPath),
          format_(exportFormatOf(options)),
          appender_(options.outPath) {}

    // Creates the file (emptying one that exists), with the format's header.
    std::string create() {
        // O_NONBLOCK keeps the open from hanging when the path names a FIFO without a reader; the
        // call then fails with ENXIO. On a regular file it changes nothing.
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK;
        Fd fd(::open(path_.c_str(), flags, 0666));
        if (fd.get() < 0) return describeFileError(path_, errno);
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return describeFileError(path_, errno);
        if (!S_ISREG(info.st_mode)) return describeNotRegularFile(path_);
        // A record file only has to exist and be empty: its descriptor is closed here and
        // appender_ works from the path. A text file keeps its descriptor in csv_ until close().
        if (!isText()) return fd.close() ? std::string() : describeFileError(path_, errno);
        csv_ = std::move(fd);
        std::string header;
        if (options_.measure) {
            appendMeasureHeader(header, options_);
        } else {
            exportFormat(*format_).appendHeader(header);
        }
        return writeCsv(header);
    }

    // `record` as taken, its time stamp with milliseconds; a trace record
    // file holds it to the whole second, `wholeSeconds`.
    std::string write(const TraceRecord& record, double wholeSeconds) {
        if (!isText()) {
            TraceRecord slot = record;
            slot.TimeStamp = wholeSeconds;
            return appender_.append(slot, written_++);
        }
        std::string line;
        if (options_.measure) {
            appendMeasureLine(line, options_, record);
        } else {
            appendLevelsLine(line, record, *exportFormat(*format_).levelUnit, StampResolution::Milliseconds);
        }
        ++written_;
        return writeCsv(line);
    }

    std::string close() {
        // A record file left nothing open in csv_, so there is nothing to do for it. For text,
        // closing can be where the system reports a late write error, hence the check.
        if (isText() && csv_.get() >= 0 && !csv_.close()) return describeFileError(path_, errno);
        return {};
    }

private:
    // Each call ends with a sync, so a line reported as written is on disk before the next one
    // starts. errno belongs to whichever step failed, as || skips the sync after a failed write.
    std::string writeCsv(const std::string& text) {
        if (!writeAll(csv_.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
            !syncToDisk(csv_.get()))
            return describeFileError(path_, errno);
        return {};
    }

    // --measure writes its CSV whatever the file's name.
    bool isText() const { return options_.measure || format_; }

    const SweepOptions& options_;
    std::string path_;
    std::optional<ExportFormat> format_;  // none: the trace record file (without --measure)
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
    explicit BackgroundWriter(SweepOutput& output)
        : output_(output),
          queue_("sweep-writer", JobQueue::AtClose::RunRest, blockStopSignals) {}
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter() { finish(); }

    void push(TraceRecord record, double wholeSeconds) {
        queue_.submit([this, record = std::move(record), wholeSeconds] {
            if (!error().empty()) return;  // nothing more after a failure
            std::string failed = output_.write(record, wholeSeconds);
            const std::lock_guard lock(mutex_);
            if (error_.empty()) error_ = std::move(failed);
        });
    }
    // The first write that failed, or empty.
    std::string error() {
        const std::lock_guard lock(mutex_);
        return error_;
    }
    // Writes what is queued, stops the thread and returns the first failure.
    std::string finish() {
        queue_.close();
        return error();
    }

private:
    // Ctrl-C and SIGTERM go to the sweep loop; no write here is cut short by them.
    static void blockStopSignals() {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    }

    SweepOutput& output_;
    std::mutex mutex_;
    std::string error_;
    JobQueue queue_;  // last: its thread ends before the members it writes go
};

// Why a sweep could not be taken, for a message.
std::string sweepFailure(const Sweep& sweep, int port) {
    if (sweep.status == SweepStatus::Silent)
        return "the analyzer on port " + std::to_string(port) + " stopped answering";
    std::string text = "the analyzer on port " + std::to_string(port) + " sent " +
                       std::to_string(InstrumentSession::kMaxRerequests + 1) +
                       " frames in a row that failed their checksum, held bad points or reported settings it cannot "
                       "have";
    if (const std::string odd = settingsOutOfRange(sweep.frames.back().bytes); !odd.empty())
        text += " (the last: " + odd + ")";
    return text;
}

// Sleeps up to `duration`, cut short by a stop signal.
void pause(Clock::duration duration) {
    // Sleeping in slices of at most 50 ms bounds the delay after a signal, because sleep_for may
    // resume after an interruption. A remainder that has just turned negative makes it return at
    // once.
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
        // The carriage return redraws the same line, and the trailing blanks cover the rest of a
        // slightly longer one, as when the rate drops from 10.0 to 9.9.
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
    ToolAnalyzer analyzer;
    if (const std::string error = analyzer.open(options.port, options.startSimulator); !error.empty()) {
        report(error);
        return kExitFailure;
    }
    InstrumentSession& session = analyzer.session();

    if (const Sweep first = session.fetchSweep(SweepRules::Recording); first.status != SweepStatus::Decoded) {
        report(sweepFailure(first, options.port));
        return kExitFailure;
    }

    SettingsToSend settings;
    settings.centerMHz = options.centerMHz;
    settings.spanCode = options.spanCode;
    settings.refLevelCode = options.refLevelCode;
    settings.rbwCode = options.rbwCode;
    if (settings.any()) {
        const InstrumentSession::SentSettings sent = session.send(settings);
        if (sent.rbwNotChecked)
            report("note: --rbw takes effect in zero span (0HZ/DIV) only; in this span the analyzer chooses the RBW");
        const InstrumentSession::Settled settled =
            session.settle(sent, kRecordingSettle, [] { return stopRequested != 0; });
        if (settled.status == InstrumentSession::Settled::Status::SweepFailed) {
            report(sweepFailure(*settled.sweep, options.port));
            return kExitFailure;
        }
        if (settled.status == InstrumentSession::Settled::Status::GaveUp)
            report("warning: the analyzer still reports " + settled.disagreement + "; recording what it reports");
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
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.intervalSeconds));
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
        // With milliseconds, so that sweeps taken within one second stay
        // apart in a CSV.
        double wholeSeconds = 0;
        const double timeStamp = dateValueNowMilliseconds(&wholeSeconds);
        Sweep sweep = session.fetchSweep(SweepRules::Recording);
        if (sweep.status != SweepStatus::Decoded) {
            progress.end();
            const std::string written = writer.finish();
            report(sweepFailure(sweep, options.port) + " after " + std::to_string(done) + " sweeps; " +
                   options.outPath + " holds those");
            if (!written.empty()) report(written);
            output.close();
            return kExitFailure;
        }
        TraceRecord record;
        record.TimeStamp = timeStamp;
        record.CenterFreq = sweep.reported.centerMHz;
        record.Span = sweep.reported.span.shown;
        record.RefLevel = sweep.reported.refLevelDbm;
        record.RBW = sweep.reported.rbw.shown;
        record.Points = sweep.points;
        writer.push(std::move(record), wholeSeconds);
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

// The options of a setup file named by --setup, then those given over
// them; "" or why the setup cannot be used.
std::string applySetup(int argc, char** argv, SweepOptions& options) {
    const SmallFile file = readSmallFile(options.setupPath, kMaxSetupBytes);
    if (!file.error.empty()) return file.error;
    SweepOptions base;
    const SetupReading reading = readSetup(file.text, programFolder() + "/Setups", base);
    if (!reading.error.empty()) return options.setupPath + ": " + reading.error;
    for (const std::string& note : reading.notes) report(options.setupPath + ": note: " + note);
    std::string error;
    if (parseSweepOptions(argc, argv, options, error, base) != ParseStatus::Ok) return error;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    SweepOptions options;
    std::string error;
    ParseStatus status = parseSweepOptions(argc, argv, options, error);
    if (status == ParseStatus::Ok && !options.setupPath.empty()) {
        error = applySetup(argc, argv, options);
        if (!error.empty()) status = ParseStatus::Error;
    }
    switch (status) {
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
