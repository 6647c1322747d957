// rva236-sweep as its users run it: the built program against the
// simulator, its files read back with the program's own reader.
#include "comma_locale.h"
#include "export_formats.h"
#include "pty_peer.h"
#include "record_file.h"
#include "sim_process.h"
#include "sweep_options.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; SweepRun copies it to build the tool's
// environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using rva::panel::ExportFormat;
using rva::panel::exportFormat;
using rva::panel::loadRecordFile;
using rva::panel::RecordLoadStatus;
using rva::panel::TraceRecord;
using rvatest::SimProcess;
using rvatest::TempFolder;

std::string readText(const std::string& path) {
    // Binary mode keeps each CR LF as it was written, which lines() depends on. A file that cannot
    // be opened reads as an empty text rather than as a failure.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uintmax_t sizeOf(const std::string& path) {
    // The error_code overload does not throw, and a missing file counts as 0 bytes. The polling
    // loops can therefore start before the tool has created its output.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The tool started with `args` and the environment of the test plus
// `env` ("NAME=value"); its standard error goes to a file in `folder`.
class SweepRun {
public:
    // The constructor starts the tool and returns without waiting. Both output files are opened
    // with O_TRUNC, so a second run in the same folder replaces the texts of the first.
    SweepRun(const std::string& folder, std::vector<std::string> args, std::vector<std::string> env)
        : errPath_(folder + "/stderr.txt"),
          outPath_(folder + "/stdout.txt") {
        // The program path goes in before any pointer is taken: inserting into the vector later
        // would move the strings and leave argv pointing at freed memory.
        args.insert(args.begin(), RVA236_SWEEP_PATH);
        std::vector<char*> argv;
        // argv points into the strings of args, which must stay unchanged until posix_spawn has
        // returned. The same holds for envp and environment below.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            // Both names are cut just after the equals sign, so an inherited "TMPDIR=/a" matches a
            // given "TMPDIR=/b" on "TMPDIR=" and is left out. Otherwise the child would see the
            // name twice and might take the wrong one.
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& mine : env)
                replaced = replaced || entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
            if (!replaced) environment.push_back(entry);
        }
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        // These actions are carried out in the child before the program starts, so the test's own
        // standard output and error stay where they are.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Ignored signals and the signal mask pass through to a spawned program. Resetting both
        // lets SIGINT and SIGTERM reach the tool even when the test itself was started with them
        // ignored or blocked, as a background job may be.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        // The default set and the mask stored in attr take effect only when their flags are set
        // here.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // posix_spawn takes a path and does no PATH search. It returns the error number itself
        // instead of setting errno, hence the comparison with zero below.
        const int error = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // After a failed start the value of pid_ is not specified, so it is set back to -1: wait()
        // then returns -1 at once and the destructor sends no signal.
        if (error != 0) pid_ = -1;
    }
    ~SweepRun() {
        // A failed ASSERT leaves the test early, with the tool perhaps still recording. Killing
        // and then reaping it here leaves neither a running process nor a zombie; one that wait()
        // has already reaped is skipped, as its number may belong to another process by now.
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // This is -1 when the tool did not start. Tests check it before calling kill(), because
    // kill(-1, ...) signals every process the caller may signal.
    pid_t pid() const { return pid_; }

    // The exit code; -1 when it did not exit normally within `limit`
    // (then it is killed).
    int wait(std::chrono::seconds limit = 60s) {
        // The steady clock keeps the limit right even when the system time is set during the run.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && !ended_) {
            int status = 0;
            // With WNOHANG the call returns 0 while the tool still runs, which leads to the
            // deadline check and then the 10 ms pause.
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                // Once the process has been reaped its number is free for reuse; this flag keeps
                // later calls and the destructor from waiting for it or killing it again.
                ended_ = true;
                // An end by a signal also gives -1, so a crash cannot be taken for one of the
                // tool's own exit codes.
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                // code_ keeps its initial -1 here, which is how a timeout is reported.
                ended_ = true;
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        // A further call skips the loop and returns the same stored code.
        return code_;
    }

    // The file is read afresh on each call. Before wait() has returned it may hold only part of
    // the text, which is still useful in the message of a failed check.
    std::string errors() const { return readText(errPath_); }
    std::string output() const { return readText(outPath_); }

private:
    std::string errPath_;
    std::string outPath_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;
};

struct Finished {
    int code;
    std::string errors;
};

Finished runTool(const std::string& folder, std::vector<std::string> args, std::vector<std::string> env) {
    // The tool's error text is read after wait(), when it is complete, and returned by value, so
    // it outlives both the run and a later run that truncates the same file.
    SweepRun run(folder, std::move(args), std::move(env));
    const int code = run.wait();
    return {code, run.errors()};
}

// The variable names the device behind port 1, which is the port the tests here use when they give
// no --port.
std::string portOne(const SimProcess& sim) { return "RVA236_COM1=" + sim.devicePath(); }

// The fields of one CSV line (the line without its CR LF).
std::vector<std::string> fields(const std::string& line) {
    // Empty fields in the middle are kept, but getline yields nothing after a final comma: "a,b,"
    // gives two fields, not three. A caller whose last column may be empty has to add it back.
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) out.push_back(field);
    return out;
}

// The CR LF ended lines of a text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each round searches from start and then moves two characters on, past the CR LF. For
    // "a\r\nb\r\n" start goes 0, 3, 6 and ends at the size of the text.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    // Text without its closing CR LF, such as a half-written last line or one ended by a bare LF,
    // is not returned as a line and fails the check here.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return out;
}

// --- Settings sent, sweeps recorded -----------------------------------------

struct SettingsCase {
    // These are only the options under test; the count and the output file are added by the test
    // body.
    std::vector<std::string> options;
    double centerMHz;
    std::string span;
    int refLevel;
    std::string rbw;  // "" when the analyzer chooses it
};

// Each argument is written with a space before it, so a case prints much like the command line it
// stands for.
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& args) {
    for (const std::string& arg : args) out << ' ' << arg;
    return out;
}
// GoogleTest prints a parameter through this operator; without it a failing case would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SettingsCase& c) { return out << c.options; }

class SweepSettings : public ::testing::TestWithParam<SettingsCase> {};

// The settling delay of the simulator (300 ms) outlasts a fast line's
// first sweeps: every record, the first included, must carry the new
// settings as the analyzer reports them.
TEST_P(SweepSettings, EveryRecordReportsTheSettingsSent) {
    const SettingsCase& c = GetParam();
    SimProcess sim({"--no-pacing"});
    TempFolder folder;
    const std::string out = folder.path() + "/run.spf";
    std::vector<std::string> args = c.options;
    for (const char* arg : {"--count", "4", "--out"}) args.push_back(arg);
    args.push_back(out);
    // The stamps count days: seconds since 1970 divided by 86400 are days, and 25569 is the number
    // 1970 begins with in that count. Noon on 2 January 1970 would be 25570.5.
    const double before = static_cast<double>(std::time(nullptr)) / 86400 + 25569;
    const Finished run = runTool(folder.path(), args, {portOne(sim)});
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    const auto loaded = loadRecordFile(out);
    ASSERT_EQ(loaded.status, RecordLoadStatus::Loaded) << loaded.error;
    // No bytes may be left over after the last whole record, so the tool must have finished the
    // file properly before it exited.
    EXPECT_EQ(loaded.tailBytes, 0u);
    ASSERT_EQ(loaded.records.size(), 4u);
    double lastStamp = 0;
    for (const TraceRecord& record : loaded.records) {
        EXPECT_DOUBLE_EQ(record.CenterFreq, c.centerMHz);
        EXPECT_EQ(record.Span.trimmed(), c.span);
        EXPECT_EQ(record.RefLevel, c.refLevel);
        // When the analyzer chooses the RBW the case has no fixed value to compare with, so the
        // field is left unchecked.
        if (!c.rbw.empty()) {
            EXPECT_EQ(record.RBW.trimmed(), c.rbw);
        }
        // Local time may lie up to 14 hours either side of UTC.
        EXPECT_NEAR(record.TimeStamp, before, 0.6);
        // Equal stamps are allowed, because a record file keeps whole seconds and unpaced sweeps
        // can share one.
        EXPECT_GE(record.TimeStamp, lastStamp);
        lastStamp = record.TimeStamp;
        // Each extreme starts at the opposite end of the 0 to 1023 scale, so the points pull them
        // apart; a trace of equal points leaves no difference and fails the check for a flat one.
        int lowest = 1023;
        int highest = 0;
        for (int n = 0; n <= 498; ++n) {
            lowest = std::min<int>(lowest, record.Points[n]);
            highest = std::max<int>(highest, record.Points[n]);
        }
        EXPECT_GE(lowest, 0);
        EXPECT_LE(highest, 1023);
        EXPECT_GT(highest - lowest, 5) << "a flat trace: the points were not decoded";
        EXPECT_EQ(record.Points[499], 0) << "point 499 is never decoded";
    }
}

// The cases cover both ways of writing an option, with a space and with an equals sign, and lower
// case values that the analyzer reports back in upper case. Where no --ref is given, the expected
// level of 0 is the one the simulator starts with.
INSTANTIATE_TEST_SUITE_P(
    Settings, SweepSettings,
    ::testing::Values(SettingsCase {{"--center", "80", "--span", "1mhz/div", "--ref", "-20"}, 80, "1MHZ/DIV", -20, ""},
                      SettingsCase {{"--center=433.92", "--span=100KHZ/DIV", "--ref=10"}, 433.92, "100KHZ/DIV", 10, ""},
                      SettingsCase {
                          {"--center", "10.7", "--span", "0HZ/DIV", "--rbw", "30khz"}, 10.7, "0HZ/DIV", 0, "30KHZ"},
                      // Only the span: the centre and level stay as the analyzer had them.
                      SettingsCase {{"--span", "5MHZ/DIV"}, 80, "5MHZ/DIV", 0, ""}));

// --- Setups -------------------------------------------------------------------

// A setup as the window saves it sets the sweep; an option beside it wins;
// what rva236-sweep does not do is noted, and a setup in error is a usage
// error naming its line.
TEST(SweepSetupFile, SetsTheSweepAndTheOptionsGivenWin) {
    // Both cases run against this one simulator, so the second finds it as the first left it,
    // tuned to 433.92 MHz.
    SimProcess sim({"--no-pacing"});
    TempFolder folder;
    const std::string setup = folder.path() + "/band.scpi";
    {
        // The inner scope closes the stream, so the whole setup is on disk before the tool opens
        // it.
        std::ofstream file(setup);
        file << "# RVA-236 setup\n:SENS:FREQ:CENT 433920000\n:SENS:FREQ:SPAN 1000000\n"
                ":DISP:WIND:TRAC:Y:SCAL:RLEV -20\n:SENS:AVER:STAT ON\n:CALC:MARK1:STAT OFF\n";
    }
    // In the second case --center comes before --setup on the command line, so it must win by
    // being an option and not merely by being read last.
    const struct {
        std::vector<std::string> options;
        double centerMHz;
    } cases[] = {
        {{"--setup", setup}, 433.92},
        {{"--center", "100", "--setup", setup}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // The second run writes to the same name. Finding two records again, not four, shows that
        // a run replaces an existing record file rather than adding to it.
        const std::string out = folder.path() + "/run.spf";
        std::vector<std::string> args = c.options;
        for (const std::string& arg : {std::string("--count"), std::string("2"), std::string("--out"), out})
            args.push_back(arg);
        const Finished run = runTool(folder.path(), args, {portOne(sim)});
        ASSERT_EQ(run.code, 0) << run.errors;
        // The complete error text is compared: the averaging line gives one note, and the line
        // switching a marker off gives none.
        EXPECT_EQ(run.errors, "rva236-sweep: " + setup +
                                  ": note: averaging is not applied: rva236-sweep records every sweep as the "
                                  "analyzer sends it\n");
        const auto loaded = loadRecordFile(out);
        ASSERT_EQ(loaded.status, RecordLoadStatus::Loaded) << loaded.error;
        ASSERT_EQ(loaded.records.size(), 2u);
        for (const TraceRecord& record : loaded.records) {
            EXPECT_DOUBLE_EQ(record.CenterFreq, c.centerMHz);
            EXPECT_EQ(record.Span.trimmed(), "100KHZ/DIV");
            EXPECT_EQ(record.RefLevel, -20);
        }
    }

    const std::string broken = folder.path() + "/broken.scpi";
    {
        std::ofstream file(broken);
        file << ":FREQ:CENT 100 MHZ\n:FREQ:SPAM 1\n";
    }
    const std::string missing = folder.path() + "/none.scpi";
    // One setup has a bad second line and the other does not exist. Both are usage errors, so they
    // end with code 2 and the pointer to --help.
    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {broken, broken + ": line 2: -113,\"Undefined header;:FREQ:SPAM\""},
        {missing, missing + ": No such file or directory"},
    };
    for (const auto& r : refused) {
        const Finished run =
            runTool(folder.path(), {"--setup", r.path, "--out", folder.path() + "/x.spf"}, {portOne(sim)});
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.errors, "rva236-sweep: " + r.error + "\nTry 'rva236-sweep --help' for more information.\n");
    }
}

// --- CSV ----------------------------------------------------------------------

// Point n lies at CF + (n - 251) x span per division / 50: at 80 MHz and
// 1MHZ/DIV point 0 is 80 - 251 x 0.02 = 74.98 MHz and point 498 is
// 80 + 247 x 0.02 = 84.94 MHz.
TEST(SweepCsv, FrequenciesFollowTheDisplayConversion) {
    SimProcess sim({"--no-pacing"});
    TempFolder folder;
    // The ending is in upper case on purpose: it must select the CSV format just as .csv does.
    const std::string out = folder.path() + "/run.CSV";
    const Finished run =
        runTool(folder.path(), {"--center", "80", "--span", "1MHZ/DIV", "--ref", "-20", "--count", "3", "--out", out},
                {portOne(sim)});
    ASSERT_EQ(run.code, 0) << run.errors;

    const auto rows = lines(readText(out));
    // One header line and three sweeps.
    ASSERT_EQ(rows.size(), 4u);
    const auto header = fields(rows[0]);
    // Seven columns describe the sweep, then come the levels of points 0 to 498. Level n is
    // therefore field 7 + n, as the loops over the levels count it.
    ASSERT_EQ(header.size(), 7u + 499u);
    EXPECT_EQ(header[1], "center_MHz");
    EXPECT_EQ(header[2], "point0_MHz");
    EXPECT_EQ(header[3], "step_MHz");
    EXPECT_EQ(header[7], "dBm_0");
    EXPECT_EQ(header.back(), "dBm_498");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto row = fields(rows[r]);
        ASSERT_EQ(row.size(), 7u + 499u) << "line " << r;
        EXPECT_EQ(row[1], "80");
        EXPECT_EQ(row[5], "-20");
        EXPECT_EQ(row[6], "1MHZ/DIV");
        const double point0 = std::stod(row[2]);
        const double step = std::stod(row[3]);
        EXPECT_NEAR(point0, 74.98, 1e-9);
        EXPECT_NEAR(step, 0.02, 1e-9);
        // This ties the two columns together as a reader of the file would use them: 74.98 + 251 x
        // 0.02 = 80, the centre.
        EXPECT_NEAR(point0 + 251 * step, 80.0, 1e-9);
        EXPECT_NEAR(point0 + 498 * step, 84.94, 1e-9);
        // Levels at -20 dBm reference lie between -20 - 1023 x 80/1024
        // = -99.921875 and -20 dBm.
        for (std::size_t n = 7; n < row.size(); ++n) {
            const double level = std::stod(row[n]);
            EXPECT_GE(level, -99.921875);
            EXPECT_LE(level, -20.0);
        }
    }
}

// Sweeps a fraction of a second apart keep their order in a CSV: the time
// stamps of the levels CSV and of --measure carry milliseconds, while the
// trace record file keeps the whole seconds it always held.
TEST(SweepCsv, TimeStampsCarryMilliseconds) {
    TempFolder folder;
    // Each call starts a simulator of its own, so the runs do not influence each other through
    // settings left behind.
    const auto run = [&](const std::string& out, std::vector<std::string> extra) {
        SimProcess sim({"--no-pacing"});
        std::vector<std::string> args = {"--center", "80", "--span", "1MHZ/DIV", "--count", "8", "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const Finished finished = runTool(folder.path(), args, {portOne(sim)});
        EXPECT_EQ(finished.code, 0) << finished.errors;
    };
    const struct {
        const char* file;
        std::vector<std::string> extra;
    } cases[] = {{"/levels.csv", {}}, {"/peaks.csv", {"--measure", "peaks"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        run(folder.path() + c.file, c.extra);
        const auto rows = lines(readText(folder.path() + c.file));
        ASSERT_EQ(rows.size(), 9u);
        std::string last;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // The stamp is copied out, because the vector that fields() returns is gone at the end
            // of this statement.
            const std::string stamp = fields(rows[r])[0];
            SCOPED_TRACE(stamp);
            // "yyyy/mm/dd hh:mm:ss.mmm"
            ASSERT_EQ(stamp.size(), 23u);
            EXPECT_EQ(stamp[19], '.');
            EXPECT_EQ(stamp.find_first_not_of("0123456789", 20), std::string::npos);
            // The fields have fixed widths, with the year first, so comparing the texts compares
            // the times. The empty text that last starts with is smaller than any stamp, which
            // lets the first row pass.
            EXPECT_GT(stamp, last) << "eight unpaced sweeps, each at a time of its own";
            last = stamp;
        }
    }

    run(folder.path() + "/run.spf", {});
    const auto loaded = loadRecordFile(folder.path() + "/run.spf");
    ASSERT_EQ(loaded.records.size(), 8u);
    for (const TraceRecord& record : loaded.records) {
        // The part after the point is the fraction of the day, and times 86400 it is seconds. A
        // day number around 46000 is held by a double to less than a microsecond, so 1e-4 allows
        // for rounding yet would still show a millisecond.
        const double seconds = (record.TimeStamp - std::floor(record.TimeStamp)) * 86400;
        EXPECT_NEAR(seconds, std::round(seconds), 1e-4) << "whole seconds in a record file";
    }
}

// Two simulators with the same seed answer the same requests with the same
// sweeps: the CSV of one run is what the levels writers give for the other
// run's records, in dBm by default and in dBu with --unit. Only the time
// stamps differ between the runs. (The levels themselves are tested with
// the writers and the level conversion.)
TEST(SweepCsv, UnitChoosesTheLevelsWriter) {
    TempFolder folder;
    // A fresh simulator with the same seed is started for each file. The runs must also send the
    // same requests, so an extra option that changes the sweep settings would break the
    // comparison; --unit changes only what is written.
    auto record = [&](const std::string& out, std::vector<std::string> extra) {
        SimProcess sim({"--no-pacing", "--seed", "7"});
        std::vector<std::string> args = {"--count", "2", "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const Finished run = runTool(folder.path(), args, {portOne(sim)});
        EXPECT_EQ(run.code, 0) << run.errors;
    };
    record(folder.path() + "/twin.spf", {});
    record(folder.path() + "/twin.csv", {});
    record(folder.path() + "/twin-dbu.csv", {"--unit", "dBu"});

    // The records of the first run serve as the reference: the test passes them through the
    // writers itself and compares the result with the CSV files from the other two runs.
    const auto loaded = loadRecordFile(folder.path() + "/twin.spf");
    ASSERT_EQ(loaded.records.size(), 2u);
    struct Case {
        const char* file;
        ExportFormat format;
        const char* firstLevel;  // the header's name of point 0
    } cases[] = {
        {"/twin.csv", ExportFormat::LevelsDbm, "dBm_0"},
        {"/twin-dbu.csv", ExportFormat::LevelsDbu, "dBu_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto rows = lines(readText(folder.path() + c.file));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(fields(rows[0])[7], c.firstLevel);
        std::string header;
        exportFormat(c.format).appendHeader(header);
        // lines() removed the CR LF, which the writer includes, so it is put back before
        // comparing.
        EXPECT_EQ(rows[0] + "\r\n", header);
        for (std::size_t r = 0; r < 2; ++r) {
            std::string line;
            exportFormat(c.format).appendRecord(line, loaded.records[r]);
            // Everything after the time stamp.
            const auto afterTime = [](const std::string& text) { return text.substr(text.find(',')); };
            // Both texts are cut at their first comma. The stamps could not agree in any case: the
            // runs took place at different times, and the record file has lost the milliseconds.
            EXPECT_EQ(afterTime(rows[r + 1] + "\r\n"), afterTime(line)) << "record " << r;
        }
    }
}

// --- Usage errors ---------------------------------------------------------------

struct UsageCase {
    // The real path is known only inside the test, once its temporary folder exists, so the cases
    // carry a placeholder.
    std::vector<std::string> args;  // "OUT" stands for the output path
    std::string mention;            // what the message must name
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.args; }

class SweepUsage : public ::testing::TestWithParam<UsageCase> {};

// Refused before the analyzer is looked for: no port is needed, and the
// output file is never created.
TEST_P(SweepUsage, ExitsWithTwoAndNamesTheOption) {
    TempFolder folder;
    const std::string out = folder.path() + "/run.spf";
    std::vector<std::string> args;
    // Only an argument that is exactly OUT is replaced; one that merely contains it is passed on
    // as it stands.
    for (const std::string& arg : GetParam().args) args.push_back(arg == "OUT" ? out : arg);
    // Port 1 leads to a device that does not exist. Had the tool tried to open it, the exit code
    // would be 1, so code 2 shows that the options were refused first.
    const Finished run = runTool(folder.path(), args, {"RVA236_COM1=" + folder.path() + "/no-such-device"});
    EXPECT_EQ(run.code, 2) << run.errors;
    EXPECT_NE(run.errors.find("rva236-sweep: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().mention), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("--help"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A value beginning with a minus sign, as in --ref -25 or --interval -1, must be taken as that
// option's value and refused for what it is, not reported as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Options, SweepUsage,
    ::testing::Values(UsageCase {{"--bogus", "--out", "OUT"}, "unknown option --bogus"},
                      UsageCase {{"--count", "5"}, "--out FILE is required"},
                      UsageCase {{"--span", "3MHZ/DIV", "--out", "OUT"}, "--span '3MHZ/DIV'"},
                      UsageCase {{"--port", "5", "--out", "OUT"}, "--port '5'"},
                      UsageCase {{"--port", "0", "--out", "OUT"}, "--port '0'"},
                      UsageCase {{"--ref", "-25", "--out", "OUT"}, "--ref '-25'"},
                      UsageCase {{"--rbw", "10KHZ", "--out", "OUT"}, "--rbw '10KHZ'"},
                      UsageCase {{"--center", "0", "--out", "OUT"}, "--center '0'"},
                      UsageCase {{"--center", "80MHz", "--out", "OUT"}, "--center '80MHz'"},
                      UsageCase {{"--center", "80,5", "--out", "OUT"}, "--center '80,5'"},
                      UsageCase {{"--interval", "0,5", "--out", "OUT"}, "--interval '0,5'"},
                      UsageCase {{"--count", "0", "--out", "OUT"}, "--count '0'"},
                      UsageCase {{"--interval", "-1", "--out", "OUT"}, "--interval '-1'"},
                      UsageCase {{"--unit", "W", "--out", "OUT"}, "--unit 'W'"},
                      UsageCase {{"--out", "OUT", "--count"}, "--count needs a value"},
                      UsageCase {{"--out", "OUT", "extra"}, "unexpected argument 'extra'"},
                      UsageCase {{"--measure", "power", "--out", "OUT"}, "--measure 'power'"},
                      UsageCase {{"--percent", "90", "--out", "OUT"}, "--percent goes with --measure obw"},
                      UsageCase {{"--measure", "peaks", "--max-peaks", "0", "--out", "OUT"}, "--max-peaks '0'"},
                      // 1100 + 5 x 20 MHz reaches beyond the analyzer's 1150 MHz.
                      UsageCase {{"--center", "1100", "--span", "20MHZ/DIV", "--out", "OUT"}, "1000..1200 MHz"}));

// Numbers typed as options read with a point on a German desktop too: the
// C library's locale, with its decimal comma, does not change them.
TEST(SweepOptionNumbers, ReadWithAPointUnderADecimalCommaLocale) {
    // The object lives to the end of the test, so each case is parsed under the decimal comma. The
    // check on error() makes the test fail when the locale cannot be set up, instead of passing
    // without having tested anything.
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    // Cases that must be refused carry zeros, which are never compared. An accepted case without
    // --interval expects 0, the value the options start with.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        double centerMHz;
        double intervalSeconds;
    } cases[] = {
        {{"--center", "433.92", "--interval", "0.5"}, true, 433.92, 0.5},
        {{"--center=+80.25", "--interval=2"}, true, 80.25, 2},
        {{"--center", "1.15e3"}, true, 1150, 0},
        {{"--center", ".5"}, true, 0.5, 0},
        {{"--center", "433,92"}, false, 0, 0},
        {{"--interval", "0,5"}, false, 0, 0},
        {{"--center", "+-80"}, false, 0, 0},
        {{"--center", "++80"}, false, 0, 0},
        {{"--center", "+"}, false, 0, 0},
        {{"--interval", "1e999"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::ostringstream typed;
        typed << c.args;
        SCOPED_TRACE(typed.str());
        std::vector<std::string> args = {"rva236-sweep", "--out", "run.spf"};
        // The case's arguments go in before argv is filled, since growing args afterwards would
        // leave the pointers behind.
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        // New options for each case keep a value from an earlier one from hiding that the parser
        // did not set it.
        rva::sweep::SweepOptions options;
        std::string error;
        const auto status = rva::sweep::parseSweepOptions(static_cast<int>(argv.size()), argv.data(), options, error);
        if (!c.ok) {
            EXPECT_EQ(status, rva::sweep::ParseStatus::Error);
            continue;
        }
        ASSERT_EQ(status, rva::sweep::ParseStatus::Ok) << error;
        if (c.centerMHz > 0) {
            // The comparison is exact: the text "433.92" has to give the same double as the
            // literal in the case.
            EXPECT_EQ(options.centerMHz, c.centerMHz);
        }
        EXPECT_EQ(options.intervalSeconds, c.intervalSeconds);
    }
}

// The tool started on a German desktop (LANG and LC_ALL de_DE.UTF-8) writes
// its CSV with points: a decimal comma would add fields to the line.
TEST(SweepCommaLocale, CsvNumbersKeepTheirPoints) {
    std::string error;
    // The variables go to the tool's environment only; the test process keeps its own locale. If
    // they cannot be provided, the error text is set and the test stops here.
    const std::vector<std::string> german = rvatest::commaLocaleEnvironment(error);
    ASSERT_EQ(error, "");
    TempFolder folder;
    const std::string out = folder.path() + "/run.csv";
    // With --sim the tool starts a simulator of its own, so no port variable is passed along with
    // the locale.
    const Finished run = runTool(
        folder.path(),
        {"--sim", "--center", "123.456", "--span", "1MHZ/DIV", "--count", "2", "--interval", "0.1", "--out", out},
        german);
    ASSERT_EQ(run.code, 0) << run.errors;

    const auto rows = lines(readText(out));
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "line " << r);
        const auto row = fields(rows[r]);
        // A single decimal comma would already show up here, because it would split one number
        // into two fields.
        ASSERT_EQ(row.size(), 7u + 499u);
        EXPECT_EQ(row[1], "123.456");
        EXPECT_EQ(row[3], "0.02");
        // 123.456 - 251 x 0.02 MHz, and levels of whole or fractional dBm:
        // every number reads to its end without the locale's help.
        auto number = [](const std::string& text) {
            double value = 0;
            // std::from_chars ignores the locale. It stops at the first character it cannot use,
            // so end has to be compared with the end of the text, or "12x" would pass as 12.
            const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
            EXPECT_TRUE(problem == std::errc() && end == text.data() + text.size()) << '"' << text << '"';
            return value;
        };
        // The lowest point lies 251 steps below the centre, and 251 x 0.02 is 5.02 MHz.
        EXPECT_NEAR(number(row[2]), 118.436, 1e-9);
        for (std::size_t n = 7; n < row.size(); ++n) {
            const double level = number(row[n]);
            // No --ref is given, so the reference level is 0 dBm and the 80 dB of the screen reach
            // down to -80.
            EXPECT_GE(level, -80.0) << "point " << n - 7;
            EXPECT_LE(level, 0.0) << "point " << n - 7;
        }
    }
}

TEST(SweepHelp, ListsExitCodesZeroSpanRbwAndTheSimulator) {
    TempFolder folder;
    // SweepRun is used directly because runTool returns only the error text, while the help goes
    // to standard output. No port is named either, as --help must work without an analyzer.
    SweepRun run(folder.path(), {"--help"}, {});
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(run.errors(), "");
    const std::string help = run.output();
    for (const char* needed : {"Usage: rva236-sweep --out FILE", "in zero span only", "0  done", "1  failure",
                               "2  usage error", "--sim --center 80", "$RVA236_COM<N>"})
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
}

// --- --measure -------------------------------------------------------------------

// The simulator's strongest carrier is -30 dBm at 80 MHz (point 251 at
// 1MHZ/DIV, points 0.02 MHz apart), far above its noise; the analyzer
// chooses a 220 kHz RBW there. Every run on a German desktop: the figures
// keep their points.
struct MeasureRunCase {
    std::vector<std::string> options;
    std::string header;
    // Checks the fields of one sweep's line (the CR LF removed).
    void (*check)(const std::vector<std::string>& row);
    // Left empty, the default states that the sweep must carry no note, since the test compares
    // this column for each case.
    std::string note = "";
};

std::ostream& operator<<(std::ostream& out, const MeasureRunCase& c) { return out << c.options; }

// A field that is empty or has text after the number fails the check. The function then returns
// what was read, or 0, so the remaining checks of the row still run.
double measuredNumber(const std::string& text) {
    double value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(problem == std::errc() && end == text.data() + text.size()) << '"' << text << '"';
    return value;
}

class SweepMeasure : public ::testing::TestWithParam<MeasureRunCase> {};

TEST_P(SweepMeasure, OneLineOfFiguresPerSweep) {
    std::string error;
    const std::vector<std::string> german = rvatest::commaLocaleEnvironment(error);
    ASSERT_EQ(error, "");
    TempFolder folder;
    // Not a .csv name: --measure writes its CSV whatever the name.
    const std::string out = folder.path() + "/figures.txt";
    // These settings are common to the cases; the measurement options follow them. The centre, the
    // span and the level decide which figures the checks can expect.
    std::vector<std::string> args = {"--sim", "--center", "80", "--span", "1MHZ/DIV", "--ref", "-20", "--count", "3"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back("--out");
    args.push_back(out);
    const Finished run = runTool(folder.path(), args, german);
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    const auto rows = lines(readText(out));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], GetParam().header);
    const std::size_t columns = fields(rows[0]).size();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r]);
        std::vector<std::string> row = fields(rows[r]);
        // fields() drops an empty last field, so a row without a note comes back one short. Adding
        // it keeps row.back() on the note column and the count equal to the header's.
        if (!rows[r].empty() && rows[r].back() == ',') row.push_back("");  // the empty note
        // This has to be an ASSERT: the check functions use fixed indices and would read past the
        // end of a shorter row.
        ASSERT_EQ(row.size(), columns);
        EXPECT_EQ(row[0].size(), 23u) << "yyyy/mm/dd hh:mm:ss.mmm";
        EXPECT_EQ(row[1], "80");
        EXPECT_EQ(row.back(), GetParam().note) << "note";
        GetParam().check(row);
    }
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// MeasureRunCase.
INSTANTIATE_TEST_SUITE_P(
    Measurements, SweepMeasure,
    ::testing::Values(
        // The default channel: 80 MHz, one division (1 MHz) wide; it holds
        // the carrier's power.
        MeasureRunCase {{"--measure", "channel-power"},
                        "time,center_MHz,channel_center_MHz,channel_width_MHz,power_dBm,density_dBm_per_Hz,note",
                        [](const std::vector<std::string>& row) {
                            EXPECT_EQ(row[2], "80");
                            EXPECT_EQ(row[3], "1");
                            const double power = measuredNumber(row[4]);
                            EXPECT_NEAR(power, -30, 1);
                            // Density is the power spread over the channel: 1 MHz is 10^6 Hz, or
                            // 60 dB, so -30 dBm gives -90 dBm/Hz. Both figures are rounded to
                            // 0.01, which puts them up to 0.01 apart, with a little room for the
                            // arithmetic.
                            EXPECT_NEAR(measuredNumber(row[5]), power - 60, 0.0101) << "each to 0.01 dB";
                        }},
        MeasureRunCase {{"--measure", "obw", "--percent", "90", "--channel-width", "2"},
                        "time,center_MHz,channel_center_MHz,channel_width_MHz,percent,lower_MHz,upper_MHz,width_MHz,"
                        "note",
                        [](const std::vector<std::string>& row) {
                            EXPECT_EQ(row[3], "2");
                            EXPECT_EQ(row[4], "90");
                            const double lower = measuredNumber(row[5]);
                            const double upper = measuredNumber(row[6]);
                            // The carrier is symmetrical about 80 MHz, so the middle of the two
                            // edges must lie there to within one point's spacing.
                            EXPECT_NEAR((lower + upper) / 2, 80, 0.02);
                            EXPECT_GT(upper - lower, 0.1);
                            EXPECT_LT(upper - lower, 0.5);
                            // Three figures, each rounded to 1 Hz, can disagree by up to 1.5 Hz,
                            // which is 1.5e-6 MHz and inside the tolerance.
                            EXPECT_NEAR(measuredNumber(row[7]), upper - lower, 2e-6) << "each to the hertz";
                        }},
        // 3 dB down, the width of a Gaussian RBW filter is its RBW: 220 kHz
        // (a little less between the points), and the note says so.
        MeasureRunCase {{"--measure", "ndb"},
                        "time,center_MHz,n_dB,reference_MHz,reference_dBm,lower_MHz,upper_MHz,width_MHz,"
                        "ndb_center_MHz,q,note",
                        [](const std::vector<std::string>& row) {
                            EXPECT_EQ(row[2], "3");
                            EXPECT_NEAR(measuredNumber(row[3]), 80, 0.02);
                            EXPECT_NEAR(measuredNumber(row[4]), -30, 1);
                            const double width = measuredNumber(row[7]);
                            EXPECT_NEAR(width, 0.22, 0.02);
                            EXPECT_NEAR(measuredNumber(row[8]), 80, 0.02);
                            // Q is the centre divided by the width, about 364 for 80 MHz and 0.22
                            // MHz. Rounding to 0.1 moves it by at most 0.05.
                            EXPECT_NEAR(measuredNumber(row[9]), 80 / width, 0.051) << "Q to 0.1";
                        },
                        "narrower than the RBW (220 kHz): the filter's shape rather than the signal's width"},
        MeasureRunCase {{"--measure", "peaks", "--threshold", "-50", "--max-peaks", "2"},
                        "time,center_MHz,peaks,peak1_MHz,peak1_dBm,peak2_MHz,peak2_dBm,note",
                        [](const std::vector<std::string>& row) {
                            // Only one carrier rises above -50 dBm, yet --max-peaks 2 fixes the
                            // columns at two peaks, so the second pair is present and empty.
                            EXPECT_EQ(row[2], "1");
                            EXPECT_NEAR(measuredNumber(row[3]), 80, 0.02);
                            EXPECT_NEAR(measuredNumber(row[4]), -30, 1);
                            EXPECT_EQ(row[5], "");
                            EXPECT_EQ(row[6], "");
                        }}));

TEST(SweepHelp, DescribesMeasure) {
    TempFolder folder;
    // The output is read after wait(), so the help text is complete when it is searched.
    SweepRun run(folder.path(), {"--help"}, {});
    EXPECT_EQ(run.wait(), 0);
    const std::string help = run.output();
    for (const char* needed : {"--measure WHAT", "channel-power", "ndb_center_MHz", "--sort level|frequency",
                               "--channel-width MHZ", "whatever the --out name"})
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
}

// --- An analyzer that does not answer ------------------------------------------

// An existing file is left alone when there is nothing to record.
TEST(SweepNoAnalyzer, APortWithoutDeviceExitsWithOne) {
    TempFolder folder;
    const std::string out = folder.path() + "/kept.spf";
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the tool starts.
    std::ofstream(out) << "earlier";
    const std::string device = folder.path() + "/no-such-device";
    const Finished run = runTool(folder.path(), {"--count", "1", "--out", out}, {"RVA236_COM1=" + device});
    EXPECT_EQ(run.code, 1);
    // The message has to name both the port and the device behind it, so a wrong RVA236_COM1 can
    // be recognised.
    EXPECT_NE(run.errors.find("port 1 (" + device + ") cannot be opened"), std::string::npos) << run.errors;
    EXPECT_EQ(readText(out), "earlier");
}

TEST(SweepNoAnalyzer, ASilentAnalyzerExitsWithOne) {
    // This device can be opened but sends no reply, so the tool has to give up by itself; runTool
    // would otherwise kill it after 60 seconds and return -1.
    SimProcess sim({"--silent"});
    TempFolder folder;
    const std::string out = folder.path() + "/kept.spf";
    std::ofstream(out) << "earlier";
    // Port 3 is used here, which also checks that --port selects the matching RVA236_COM variable
    // and that the message repeats that number.
    const Finished run =
        runTool(folder.path(), {"--port", "3", "--count", "1", "--out", out}, {"RVA236_COM3=" + sim.devicePath()});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.errors.find("no answer from the analyzer on port 3 (" + sim.devicePath() + ")"), std::string::npos)
        << run.errors;
    EXPECT_EQ(readText(out), "earlier");
}

// The simulator vanishes after four frames: one is the look at the
// analyzer before recording, three are recorded and kept.
TEST(SweepNoAnalyzer, AnAnalyzerLostDuringTheRunKeepsTheSweepsTaken) {
    SimProcess sim({"--no-pacing", "--unplug-after", "4"});
    TempFolder folder;
    const std::string out = folder.path() + "/run.spf";
    const Finished run = runTool(folder.path(), {"--count", "10", "--out", out}, {portOne(sim)});
    EXPECT_EQ(run.code, 1);
    // The count in the message must agree with the records in the file, although ten were asked
    // for and the exit code reports a failure.
    EXPECT_NE(run.errors.find("after 3 sweeps"), std::string::npos) << run.errors;
    const auto loaded = loadRecordFile(out);
    ASSERT_EQ(loaded.status, RecordLoadStatus::Loaded) << loaded.error;
    EXPECT_EQ(loaded.records.size(), 3u);
    EXPECT_EQ(loaded.tailBytes, 0u);
}

// An analyzer on a pseudo-terminal that answers its serial number and sends
// frames reporting a centre of 1E308 kHz, far beyond its 1150 MHz, with
// good points and a good checksum. Nothing is recorded from it, and the
// message says what it reported.
TEST(SweepNoAnalyzer, AnAnalyzerReportingACentreItCannotHaveExitsWithOne) {
    // A frame has 16 bytes of settings, then 500 points of two bytes, which makes 1016, and two
    // closing bytes. Whatever is not filled in below stays zero.
    std::string frame(1018, '\0');
    const std::string header = "01E308";
    // The six characters fill bytes 1 to 6, right up to the span code in byte 7; a longer text
    // would run into it.
    frame.replace(1, header.size(), header);
    frame[7] = 9;  // 1MHZ/DIV
    frame[8] = 0;  // -30 dBm
    frame.replace(9, 7, "220KHZ ");
    // Only the first byte of each pair is set and the other stays zero, so each point is 100, well
    // inside the range of valid levels. The last one is written at 16 + 2 x 499 = 1014.
    for (std::size_t n = 0; n < 500; ++n) frame[16 + 2 * n] = 100;
    unsigned sum = 0;
    // The sum covers the 1016 bytes before it, so it must be formed after they are all in place.
    // The cast matters where char is signed: bytes above 127 would otherwise count as negative.
    for (std::size_t i = 0; i < 1016; ++i) sum += static_cast<unsigned char>(frame[i]);
    frame[1016] = static_cast<char>(sum & 0xFF);
    rvatest::PtyPeer analyzer;
    // The function refers to frame instead of copying it. frame is declared before analyzer and so
    // is destroyed after it, which keeps the reference valid for as long as the peer exists.
    analyzer.serve([&frame](std::uint8_t byte, rvatest::PtyPeer& peer) {
        if (byte == 0x6A) {
            peer.send("23610");
        } else if (byte == 0xA5) {
            peer.send(frame);
        } else {
            rvatest::echoByte(byte, peer);
        }
    });

    TempFolder folder;
    const std::string out = folder.path() + "/kept.spf";
    std::ofstream(out) << "earlier";
    const Finished run =
        runTool(folder.path(), {"--count", "1", "--out", out}, {"RVA236_COM1=" + analyzer.devicePath()});
    EXPECT_EQ(run.code, 1) << run.errors;
    EXPECT_NE(run.errors.find("the analyzer on port 1 sent 11 frames in a row"), std::string::npos) << run.errors;
    // The frame reports kilohertz and the message gives megahertz, so 1E308 appears as 1E+305.
    EXPECT_NE(run.errors.find("centre 1E+305 MHz"), std::string::npos) << run.errors;
    EXPECT_EQ(readText(out), "earlier");
}

// --- Interrupted endless runs -------------------------------------------------

class SweepInterrupted : public ::testing::TestWithParam<int> {};

TEST_P(SweepInterrupted, LeavesAWholeFileOfTheSweepsSoFar) {
    SimProcess sim({"--no-pacing"});
    TempFolder folder;
    const std::string out = folder.path() + "/endless.spf";
    // Without --count the run has no end of its own, so only the signal can finish it.
    SweepRun run(folder.path(), {"--center", "100", "--span", "2MHZ/DIV", "--out", out}, {portOne(sim)});
    ASSERT_GT(run.pid(), 0);
    // The loop below waits until the file holds 3 x 1060 = 3180 bytes, so that the signal arrives
    // in the middle of recording. The deadline keeps a tool that writes nothing from hanging the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sizeOf(out) < 3 * 1060 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(sizeOf(out), 3u * 1060u) << run.errors();
    ::kill(run.pid(), GetParam());
    // Being interrupted is the normal way to end an endless run, so the exit code is 0. An end by
    // the signal itself would show as -1.
    EXPECT_EQ(run.wait(20s), 0) << run.errors();

    const auto loaded = loadRecordFile(out);
    ASSERT_EQ(loaded.status, RecordLoadStatus::Loaded) << loaded.error;
    // The signal may arrive while a record is being written; the file must still end on a whole
    // one.
    EXPECT_EQ(loaded.tailBytes, 0u);
    ASSERT_GE(loaded.records.size(), 3u);
    for (const TraceRecord& record : loaded.records) {
        EXPECT_DOUBLE_EQ(record.CenterFreq, 100.0);
        EXPECT_EQ(record.Span.trimmed(), "2MHZ/DIV");
    }
}

// Ctrl+C sends the first and kill sends the second by default; both must close the file in the
// same way.
INSTANTIATE_TEST_SUITE_P(Signals, SweepInterrupted, ::testing::Values(SIGINT, SIGTERM));

// The names of a running process's threads, as ps -L and top -H show them.
std::vector<std::string> threadNames(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    // Linux lists one folder per thread here. With the error code given, a process that has
    // already gone yields an empty list instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name = readText(task.path().string() + "/comm");
        // The kernel ends the name with a newline. A thread that ended since the folder was listed
        // reads as an empty text, hence the test before back().
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    return names;
}

TEST(SweepWriterThread, ShowsUnderItsNameWhileRecording) {
    SimProcess sim({"--no-pacing"});
    TempFolder folder;
    const std::string out = folder.path() + "/named.spf";
    SweepRun run(folder.path(), {"--out", out}, {portOne(sim)});
    ASSERT_GT(run.pid(), 0);
    // Waiting for the first 1060 bytes makes sure the writer is already at work; its name could be
    // missing if the threads were listed right after the start.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sizeOf(out) < 1060 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(sizeOf(out), 1060u) << run.errors();
    // The names must be taken before the signal is sent, as the threads are gone once the tool
    // exits.
    const std::vector<std::string> names = threadNames(run.pid());
    ::kill(run.pid(), SIGINT);
    EXPECT_EQ(run.wait(20s), 0) << run.errors();
    // Exactly one thread may carry the name. Linux keeps at most 15 characters of a thread's name,
    // and these 12 fit without being cut.
    EXPECT_EQ(std::count(names.begin(), names.end(), "sweep-writer"), 1) << ::testing::PrintToString(names);
}

// --- --sim -----------------------------------------------------------------------

// The simulator's link lives in a folder under TMPDIR: once the run is over
// that folder is gone again, the simulator stopped.
TEST(SweepOwnSimulator, RunsAgainstItAndStopsIt) {
    TempFolder folder;
    // A second folder is needed because the first one receives the tool's output files and could
    // never be found empty at the end.
    TempFolder scratch;
    const std::string out = folder.path() + "/sim.spf";
    // RVA236_COM2 names a device that does not exist, so two recorded sweeps show that --sim put
    // its own simulator behind port 2 in place of the variable.
    const Finished run = runTool(
        folder.path(), {"--sim", "--port", "2", "--center", "100", "--span", "2MHZ/DIV", "--count", "2", "--out", out},
        {"TMPDIR=" + scratch.path(), "RVA236_COM2=" + folder.path() + "/not-used"});
    ASSERT_EQ(run.code, 0) << run.errors;
    const auto loaded = loadRecordFile(out);
    ASSERT_EQ(loaded.records.size(), 2u);
    for (const TraceRecord& record : loaded.records) {
        EXPECT_DOUBLE_EQ(record.CenterFreq, 100.0);
        EXPECT_EQ(record.Span.trimmed(), "2MHZ/DIV");
    }
    // The check comes after the tool has exited, so whatever it did not remove itself would still
    // be lying here.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

}  // namespace
