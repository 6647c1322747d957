// rva236-convert run as a program: where it writes, what it writes, and
// its exit status for files it cannot convert and for wrong usage.
#include "comma_locale.h"
#include "file_size_limit.h"
#include "record_converter.h"
#include "record_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts the converter as a child process in a fresh folder per test, then compares its exit
// status, its two output streams and the files left behind with exact expectations. Tests write
// slot images with the record helpers, pass the arguments through the fixture to a common runner,
// and get the gathered result back. Expected text comes from two places: strings built by hand
// here, and the conversion class run inside the test process. The folder listing is the shared
// evidence that no stray target or temporary file remains. The spawned programs inherit this
// process's environment and limits, so a test that changes those must do so before the run.
extern char** environ;

using namespace rva::panel;
using namespace recordtest;

namespace {

// Outcome of one run. When the program cannot be started or is killed, exitCode stays -1, which no
// expected status equals, and the texts hold what was read up to then.
struct ToolRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `workdir`, standard input closed to
// /dev/null, and gathers what it prints; a program that prints nothing for
// `silentMs` is killed and the test fails.
ToolRun runProgram(const char* program, const std::vector<std::string>& args, const std::string& workdir,
                   int silentMs = 60000) {
    // Both pipes are read until end of file before the child is reaped, so a result holds the
    // complete output of a program that ended by itself.
    ToolRun run;
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program. The dup2 actions below
    // make copies without that flag, so the child holds just its standard output and error.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The folder change is done in the child before the program is loaded, so the test process
    // keeps its own working folder. A relative program path would be looked up from workdir too.
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    // The array points into the strings of args, which outlive the spawn call. The casts are there
    // because the interface takes char* although it does not modify the texts; the closing nullptr
    // ends the list.
    std::vector<char*> argv {const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why the failure message uses the
    // result and not errno. The parent's copies of the write ends are closed next; left open, they
    // would keep the reads from ever seeing end of file.
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    // The two streams are watched together. Reading one to its end first could deadlock: the child
    // would block on a full pipe for the other stream and never close the first.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // The wait starts anew after each piece of output, so silentMs limits a silence and not
        // the whole run. A long conversion that keeps printing is left alone.
        if (::poll(fds, 2, silentMs) <= 0) {
            ADD_FAILURE() << program << " printed nothing for " << silentMs << " ms";
            ::kill(pid, SIGKILL);
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // A closed stream has fd -1, which poll skips. Testing revents for any bit, not just
            // POLLIN, also catches the hang-up at the end, where read then returns 0 and the
            // stream is counted out.
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            } else {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // After a kill the loop ends with one or both read ends still open; after a normal end both
    // are already -1.
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int status = 0;
    // The child is waited for even after a kill, so no zombie stays behind. A signal arriving here
    // can interrupt the call, hence the repeat on EINTR.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

ToolRun runConvert(const std::vector<std::string>& args, const std::string& workdir, int silentMs = 60000) {
    return runProgram(RVA236_CONVERT_PATH, args, workdir, silentMs);
}

// Each test gets its own empty folder and the tool runs inside it. Relative names such as "IN.spf"
// therefore resolve there, and the tests can expect them unchanged in the messages.
class ConvertTool : public RecordFolder {
protected:
    ToolRun convert(const std::vector<std::string>& args, int silentMs = 60000) const {
        return runConvert(args, folder_, silentMs);
    }

    // The text RecordConversion gives for `source` in `format`.
    std::string converted(const std::string& source, ExportFormat format) const {
        // The reference text is written next to the test folder, not in it, so that entries() does
        // not list it. The name is taken from the unique folder name and so differs from test to
        // test.
        const std::string target = folder_ + "/../" + fs::path(folder_).filename().string() + ".reference";
        RecordConversion conversion(source, target, format);
        EXPECT_TRUE(conversion.ok()) << conversion.error();
        // The conversion works in portions: step() is repeated until it returns false, and
        // finish() has to follow before the target is read.
        while (conversion.step(1000)) {
        }
        EXPECT_EQ(conversion.finish(), "");
        const std::string text = readText(target);
        fs::remove(target);
        return text;
    }
};

// The first line of the sample file: record 0 has TimeStamp 40000
// (2009/07/06), CenterFreq 80.5, RBW "220KHZ", RefLevel 0, Span
// "1MHZ/DIV" and point n = n.
std::string firstSampleLine() {
    // Five leading fields and 500 points make 505 fields, joined by 504 commas. The line is put
    // together here by hand so that the tool is not checked against the conversion class alone.
    std::string line = "2009/07/06 00:00:00,80.5,220KHZ,0,1MHZ/DIV";
    for (int n = 0; n < 500; ++n) line += "," + std::to_string(n);
    return line + "\r\n";
}

// The text at `at` as long as `expected`, to compare with it.
std::string textAt(const std::string& text, std::size_t at, const std::string& expected) {
    // substr throws when the start lies past the end. Returning an empty text instead makes short
    // output show up as an ordinary mismatch.
    return at <= text.size() ? text.substr(at, expected.size()) : std::string();
}

std::string firstLine(const std::string& text) {
    // The line end is part of the result, so a comparison with firstSampleLine() also checks for
    // CR LF. Text without a line end comes back whole.
    const std::size_t end = text.find("\r\n");
    return end == std::string::npos ? text : text.substr(0, end + 2);
}

TEST_F(ConvertTool, WritesTheLinesBesideTheSourceByDefault) {
    writeFile(path("IN.spf"), sampleImages({0, 1, 2}));
    const ToolRun run = convert({path("IN.spf")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string text = readText(path("IN.txt"));
    EXPECT_EQ(firstLine(text), firstSampleLine());
    EXPECT_EQ(text, converted(path("IN.spf"), ExportFormat::Lines));
    // Three lines of 505 fields.
    std::size_t lines = 0, commas = 0;
    // Adding the comparison result, 0 or 1, counts the character. Three lines of 505 fields give 3
    // x 504 = 1512 commas.
    for (const char c : text) {
        lines += c == '\n';
        commas += c == ',';
    }
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(commas, 3u * 504);
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "IN.txt"}));
}

TEST_F(ConvertTool, DefaultTargetNames) {
    fs::create_directory(path("data.d"));
    // An extension is replaced in either letter case, a name without one gets .txt added, and just
    // the last extension counts: a.b.spf becomes a.b.txt. The dot in the folder name data.d must
    // not be taken for an extension of trace.
    struct Case {
        std::string source;  // relative to the folder
        std::string target;
    } cases[] = {
        {"a.b.spf", "a.b.txt"},
        {"noext", "noext.txt"},
        {"data.d/trace", "data.d/trace.txt"},
        {"data.d/trace.SPF", "data.d/trace.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        writeFile(path(c.source), sampleImages({0}));
        // Relative to the working folder, and with the whole path.
        for (const std::string& source : {c.source, path(c.source)}) {
            const ToolRun run = convert({source});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(readText(path(c.target)), firstSampleLine());
            // Removed after each run, so the second form of the name has to produce the target
            // again and cannot pass on the first run's file.
            fs::remove(path(c.target));
        }
        fs::remove(path(c.source));
    }
}

TEST_F(ConvertTool, WritesToTheNamedTargetOrStandardOutput) {
    writeFile(path("IN.spf"), sampleImages({0, 1, 2}));
    const std::string expected = converted(path("IN.spf"), ExportFormat::Lines);

    // The old target is far longer than the new text of about 6 kB, so bytes left over from it
    // would show in the comparison.
    writeFile(path("OUT.txt"), Bytes(50000, 'z'));
    const ToolRun named = convert({path("IN.spf"), path("OUT.txt")});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(readText(path("OUT.txt")), expected);

    const ToolRun toStdout = convert({path("IN.spf"), "-"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.err, "");
    EXPECT_EQ(firstLine(toStdout.out), firstSampleLine());
    EXPECT_EQ(toStdout.out, expected);
    // The listing also shows that "-" did not create a file of that name.
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "OUT.txt"}));
}

// --levels reaches the levels formats: the text is what their writers give
// for the file (the levels and frequencies themselves are tested with the
// writers and the level conversion).
TEST_F(ConvertTool, LevelsInDbuOrDbm) {
    writeFile(path("IN.spf"), sampleImages({0, 1}));

    const ToolRun dbu = convert({"--levels", "dBu", path("IN.spf"), "-"});
    EXPECT_EQ(dbu.exitCode, 0) << dbu.err;
    EXPECT_EQ(dbu.out, converted(path("IN.spf"), ExportFormat::LevelsDbu));
    // rfind with position 0 can match at the start alone, so this tests that the text begins with
    // the header.
    EXPECT_EQ(dbu.out.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBu_0,dBu_1,", 0), 0u);
    EXPECT_EQ(std::count(dbu.out.begin(), dbu.out.end(), '\n'), 3) << "a header and two lines";

    // The option may follow the file names.
    const ToolRun dbm = convert({path("IN.spf"), path("levels.txt"), "--levels", "dBm"});
    EXPECT_EQ(dbm.exitCode, 0) << dbm.err;
    const std::string text = readText(path("levels.txt"));
    EXPECT_EQ(text, converted(path("IN.spf"), ExportFormat::LevelsDbm));
    EXPECT_EQ(text.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,", 0), 0u);
}

// Started on a German desktop (LANG and LC_ALL de_DE.UTF-8) it writes the
// same text: numbers with points, 505 fields a line, 506 with --levels.
TEST_F(ConvertTool, WritesPointsUnderADecimalCommaLocale) {
    writeFile(path("IN.spf"), sampleImages({0, 1}));
    const rvatest::CommaLocaleEnvironment german;
    ASSERT_EQ(german.error(), "");

    const ToolRun lines = convert({path("IN.spf"), "-"});
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_EQ(firstLine(lines.out), firstSampleLine());

    const ToolRun dbm = convert({"--levels", "dBm", path("IN.spf"), "-"});
    EXPECT_EQ(dbm.exitCode, 0) << dbm.err;
    const std::size_t second = dbm.out.find("\r\n") + 2;
    const std::size_t third = dbm.out.find("\r\n", second) + 2;
    EXPECT_EQ(textAt(dbm.out, second, "2009/07/06 00:00:00,80.5,75.48,0.02,220KHZ,0,1MHZ/DIV,-79.92,-79.84,"),
              "2009/07/06 00:00:00,80.5,75.48,0.02,220KHZ,0,1MHZ/DIV,-79.92,-79.84,");
    EXPECT_EQ(textAt(dbm.out, third, "2009/07/07 00:00:00,81.5,76.48,0.02,220KHZ,-10,1MHZ/DIV,-97.73,"),
              "2009/07/07 00:00:00,81.5,76.48,0.02,220KHZ,-10,1MHZ/DIV,-97.73,");
    const std::string record = dbm.out.substr(second, third - second);
    EXPECT_EQ(std::count(record.begin(), record.end(), ','), 505);
}

TEST_F(ConvertTool, AnEmptyFileGivesAnEmptyTarget) {
    writeFile(path("IN.spf"), Bytes {});
    const ToolRun run = convert({path("IN.spf")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Checked on its own because readText gives an empty text for a file that does not exist as
    // well.
    EXPECT_TRUE(fs::exists(path("IN.txt")));
    EXPECT_EQ(readText(path("IN.txt")), "");
}

// Slots never filled end the records, also when records follow them: the
// lines and the levels stop at the first record not in use, and the tool
// says where.
TEST_F(ConvertTool, TheRecordsEndAtTheFirstRecordNotInUse) {
    ASSERT_NO_FATAL_FAILURE(writeWithHole(path("IN.spf"), sampleImages({0}), 1000, sampleImages({1, 2})));
    const std::string told =
        "rva236-convert: IN.spf: record 2 is empty (its centre frequency is not above 0), where the records end; "
        "records 2 to 1003 were not converted.\n";

    const ToolRun lines = convert({"IN.spf"});
    EXPECT_EQ(lines.exitCode, 0);
    EXPECT_EQ(lines.err, told);
    const std::string text = readText(path("IN.txt"));
    EXPECT_TRUE(text == firstSampleLine()) << text.size() << " bytes";

    const ToolRun levels = convert({"--levels", "dBm", "IN.spf", "-"});
    EXPECT_EQ(levels.exitCode, 0);
    EXPECT_EQ(levels.err, told);
    EXPECT_EQ(std::count(levels.out.begin(), levels.out.end(), '\n'), 2) << "the header and record 1";
    const std::size_t second = levels.out.find("\r\n") + 2;
    EXPECT_EQ(textAt(levels.out, second, "2009/07/06 00:00:00,80.5,"), "2009/07/06 00:00:00,80.5,");
}

TEST_F(ConvertTool, FilesItCannotConvertExitWithOne) {
    // A missing source: the message names it, no target is made.
    const ToolRun missing = convert({path("missing.spf")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(path("missing.spf") + ": No such file or directory"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(entries().empty());

    // A partial slot: not a trace record file; the target is not made, and
    // an old one stays as it is.
    Bytes partial = sampleImages({0, 1, 2, 3});
    // Cuts the fourth slot short: 3 x 1060 + 17 = 3197 bytes, three whole records and a piece of
    // another. The whole file is refused for it; the three good records are not written either, as
    // the empty standard output below shows.
    partial.resize(3 * 1060 + 17);
    writeFile(path("IN.spf"), partial);
    const ToolRun torn = convert({path("IN.spf")});
    EXPECT_EQ(torn.exitCode, 1);
    EXPECT_NE(torn.err.find(path("IN.spf")), std::string::npos) << torn.err;
    EXPECT_FALSE(fs::exists(path("IN.txt")));
    writeFile(path("OLD.txt"), Bytes(7, 'o'));
    EXPECT_EQ(convert({path("IN.spf"), path("OLD.txt")}).exitCode, 1);
    EXPECT_EQ(readText(path("OLD.txt")), "ooooooo");
    const ToolRun tornToStdout = convert({path("IN.spf"), "-"});
    EXPECT_EQ(tornToStdout.exitCode, 1);
    EXPECT_EQ(tornToStdout.out, "");

    // A folder as the source, and a target in a missing folder.
    fs::create_directory(path("dir.spf"));
    const ToolRun folder = convert({path("dir.spf")});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find(path("dir.spf")), std::string::npos) << folder.err;
    writeFile(path("GOOD.spf"), sampleImages({0}));
    const ToolRun noFolder = convert({path("GOOD.spf"), path("nowhere/out.txt")});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find(path("nowhere/out.txt") + ": No such file or directory"), std::string::npos)
        << noFolder.err;

    // Just the files made by the test are left: no IN.txt, dir.txt or GOOD.txt and no temporary
    // file from the failed runs.
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "OLD.txt", "dir.spf", "GOOD.spf"}));
}

TEST_F(ConvertTool, WrongUsageExitsWithTwo) {
    writeFile(path("IN.spf"), sampleImages({0}));
    const std::string in = path("IN.spf");
    // Covers no arguments, unknown options before and after the name, a wrong or absent unit, and
    // one name too many. "dB" is the beginning of both units and must still be refused.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", in},
        {in, "-x"},
        {"--levels", "xyz", in},
        {"--levels", "dB", in},
        {in, "--levels"},
        {in, path("a.txt"), path("b.txt")},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& arg : args) shown += " " + arg;
        SCOPED_TRACE("rva236-convert" + shown);
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entries(), std::set<std::string> {"IN.spf"});
    }
}

// What each wrong line prints, and where: options are spelt in full, one to
// an argument, and --levels takes its unit as the next argument, so an
// abbreviation, a cluster of short options, "--levels=dBm" and "--" are
// unknown options. Help goes to standard output and ends the program
// before any later argument is looked at.
TEST_F(ConvertTool, OptionLinesAndWhatTheyPrint) {
    writeFile(path("IN.spf"), sampleImages({0}));
    // Written out in full because the streams are compared character by character; a change to the
    // program's help text has to be made here too.
    const std::string usage =
        "usage: rva236-convert [--levels dBm|dBu] IN.spf [OUT.txt]\n"
        "Writes the records of the trace record file IN.spf as text, one line each.\n"
        "  --levels dBm|dBu  a header line, then per record the levels of points\n"
        "                    0..498 in that unit and the frequencies in MHz\n"
        "OUT defaults to IN with the extension .txt; \"-\" writes to standard output.\n";
    // Arguments are judged from left to right, so of "--bogus" and "--help" the first one decides.
    // Too many names are not an error until the line has been read to its end, as "IN.spf x y
    // --help" shows. A wrong unit prints its message without the usage. "-" as the source is an
    // ordinary file name, not standard input, so it fails with status 1.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h", "--bogus"}, 0, usage, ""},
        {{"IN.spf", "x", "y", "--help"}, 0, usage, ""},
        {{"--bogus", "--help"}, 2, "", "rva236-convert: unknown option --bogus\n" + usage},
        {{"--lev", "dBm", "IN.spf"}, 2, "", "rva236-convert: unknown option --lev\n" + usage},
        {{"--levels=dBm", "IN.spf"}, 2, "", "rva236-convert: unknown option --levels=dBm\n" + usage},
        {{"--he"}, 2, "", "rva236-convert: unknown option --he\n" + usage},
        {{"--help=1"}, 2, "", "rva236-convert: unknown option --help=1\n" + usage},
        {{"-hx"}, 2, "", "rva236-convert: unknown option -hx\n" + usage},
        {{"IN.spf", "--", "OUT.txt"}, 2, "", "rva236-convert: unknown option --\n" + usage},
        {{"IN.spf", "--le"}, 2, "", "rva236-convert: unknown option --le\n" + usage},
        {{"IN.spf", "--levels"}, 2, "", usage},
        {{"--levels", "dbm", "IN.spf"}, 2, "", "rva236-convert: --levels takes dBm or dBu, not \"dbm\"\n"},
        {{"--levels", "-", "IN.spf"}, 2, "", "rva236-convert: --levels takes dBm or dBu, not \"-\"\n"},
        {{"IN.spf", "a", "b"}, 2, "", usage},
        {{"-"}, 1, "", "rva236-convert: -: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " [" + arg + "]";
        SCOPED_TRACE("rva236-convert" + shown);
        const ToolRun run = convert(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(entries(), std::set<std::string> {"IN.spf"});

    // A unit, the names and the option in any order; "-" as OUT is
    // standard output.
    const ToolRun levels = convert({"IN.spf", "--levels", "dBu", "-"});
    EXPECT_EQ(levels.exitCode, 0) << levels.err;
    EXPECT_EQ(levels.out.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBu_0,", 0), 0u);
}

TEST_F(ConvertTool, NeverWritesOverItsSource) {
    // Whole records: a text file of that name would be converted.
    const Bytes source = sampleImages({0, 1});
    writeFile(path("run.txt"), source);
    // The hard link and the symbolic link reach the source under other names, so comparing path
    // texts would not be enough to notice that target and source are one file.
    fs::create_hard_link(path("run.txt"), path("hard.txt"));
    fs::create_symlink("run.txt", path("soft.txt"));
    const std::set<std::string> before = entries();
    // With "run.txt" alone the default target is the source's own name, since its extension is
    // already .txt. The message repeats both names as they were given, relative or whole.
    struct Case {
        std::vector<std::string> args;
        std::string target;  // as the message names it
        std::string source;
    } cases[] = {
        {{"run.txt"}, "run.txt", "run.txt"},
        {{"--levels", "dBm", "run.txt"}, "run.txt", "run.txt"},
        {{path("run.txt"), path("run.txt")}, path("run.txt"), path("run.txt")},
        {{"run.txt", path("run.txt")}, path("run.txt"), "run.txt"},
        {{"run.txt", "hard.txt"}, "hard.txt", "run.txt"},
        {{"run.txt", "soft.txt"}, "soft.txt", "run.txt"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        SCOPED_TRACE("rva236-convert" + shown);
        const ToolRun run = convert(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "rva236-convert: " + c.target + ": the same file as the source " + c.source +
                               "; choose another target\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(path("run.txt")), source);
        EXPECT_EQ(entries(), before);
    }

    // Standard output appended to the source.
    const ToolRun appended =
        runProgram("/bin/sh", {"-c", "exec \"$0\" run.txt - >> run.txt", RVA236_CONVERT_PATH}, folder_);
    EXPECT_EQ(appended.exitCode, 1);
    EXPECT_EQ(appended.err,
              "rva236-convert: standard output: the same file as the source run.txt; "
              "choose another target\n");
    EXPECT_EQ(readFile(path("run.txt")), source);
}

TEST_F(ConvertTool, ATargetThatIsNoRegularFileIsRefusedAtOnce) {
    writeFile(path("IN.spf"), sampleImages({0}));
    // Opening a FIFO for writing normally blocks until a reader comes, and there is none in this
    // test.
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directory(path("folder.txt"));
    const std::set<std::string> before = entries();
    struct Case {
        std::string target;
        std::string reason;
    } cases[] = {
        {"pipe.txt", "not a regular file"},
        {path("pipe.txt"), "not a regular file"},
        {"folder.txt", "Is a directory"},
        {"/dev/null", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Should it wait for a reader of the FIFO, it is killed after 10 s.
        const ToolRun run = convert({"IN.spf", c.target}, 10000);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "rva236-convert: " + c.target + ": " + c.reason + "\n");
        EXPECT_EQ(entries(), before);
        // The listing compares names alone; this shows that the FIFO was not replaced by a regular
        // file called pipe.txt.
        EXPECT_TRUE(fs::is_fifo(path("pipe.txt")));
    }
}

// 700 lines of about 3.5 kB (2.4 MB of text).
Bytes longLines() {
    Bytes image;
    rva::panel::Trace lowest;
    // -32768 is the longest count to print: six characters and a comma, so 500 points take 3500
    // characters a line.
    lowest.fill(-32768);
    for (int i = 0; i < 700; ++i) {
        const Bytes one = slotImage(40000, 80, "0HZ/DIV     ", -32768, "220KHZ  ", lowest);
        image.insert(image.end(), one.begin(), one.end());
    }
    return image;
}

TEST_F(ConvertTool, AFailedWriteLeavesTheOldTarget) {
    writeFile(path("IN.spf"), longLines());
    const Bytes old(9, 'o');
    writeFile(path("OUT.txt"), old);
    // A disk that takes no more than 1.5 MB a file, for the program started
    // now (it inherits the limit and the ignored SIGXFSZ).
    rvatest::FileSizeLimit fileSizeLimit(1500000);
    // The limit must be in force when the child starts. The source is already written by then, and
    // at 700 x 1060 = 742000 bytes it is below the limit, while the text is above it; the write
    // thus fails part of the way through.
    ASSERT_TRUE(fileSizeLimit.set());
    const ToolRun run = convert({"IN.spf", "OUT.txt"});
    fileSizeLimit.lift();
    EXPECT_EQ(run.exitCode, 1);
    // With SIGXFSZ ignored, the write over the limit returns an error instead of ending the
    // program, so the tool can report it and tidy up.
    EXPECT_EQ(run.err, "rva236-convert: OUT.txt: File too large\n");
    EXPECT_EQ(readFile(path("OUT.txt")), old);
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "OUT.txt"}));
}

// Starts rva236-convert IN.spf OUT.txt in `folder`, its standard output to
// /dev/null. -1 when it cannot be started.
pid_t startConvert(const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const char* argv[] = {RVA236_CONVERT_PATH, "IN.spf", "OUT.txt", nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, RVA236_CONVERT_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    return spawned == 0 ? pid : -1;
}

// Lets the stopped program `pid` run for about a millisecond, then stops it
// again. False when it ended meanwhile (`status` says how).
bool runAMoment(pid_t pid, int& status) {
    ::kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGSTOP);
    while (::waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    return WIFSTOPPED(status);
}

// Process `pid` has a file in `folder` other than `source` open with bytes
// in it: its text has begun to reach the disk, whether the file it writes
// has a name yet or none.
bool writingInto(pid_t pid, const std::string& folder, const std::string& source) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const fs::path opened = fs::read_symlink(entry.path(), error);
        if (error || opened.parent_path() != fs::path(folder) || opened == fs::path(source)) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) return true;
    }
    return false;
}

// Runs the program a millisecond at a time until its text has begun to
// reach the disk in `folder`; it stays stopped then, so that a signal comes
// while it converts, however busy the machine is. False when it ended first.
bool stopWhileWriting(pid_t pid, const std::string& folder, const std::string& source) {
    int status = 0;
    for (int k = 0; k < 20000; ++k) {
        if (!runAMoment(pid, status)) {
            ADD_FAILURE() << "it ended before the signal came: status " << status;
            return false;
        }
        if (writingInto(pid, folder, source)) return true;
    }
    return false;
}

// Reaps `pid`, woken first should it be stopped; true when `signal` ended it.
bool endedBy(pid_t pid, int signal) {
    ::kill(pid, SIGCONT);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// A source of 100 000 records (106 MB), converted for a while: the records
// end at the first one not in use, so every one is in use.
void writeLongSource(const std::string& file) {
    const Bytes one = sampleImage(0);
    Bytes source;
    source.reserve(one.size() * 100000);
    for (int k = 0; k < 100000; ++k) source.insert(source.end(), one.begin(), one.end());
    writeFile(file, source);
}

// Stopped by a signal while it writes, it leaves the old target and no
// temporary file.
TEST_F(ConvertTool, AnInterruptedConversionLeavesTheOldTarget) {
    writeLongSource(path("IN.spf"));
    const Bytes old(9, 'o');
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        writeFile(path("OUT.txt"), old);
        const pid_t pid = startConvert(folder_);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(stopWhileWriting(pid, folder_, path("IN.spf")));
        ::kill(pid, signal);
        EXPECT_TRUE(endedBy(pid, signal));
        EXPECT_EQ(readFile(path("OUT.txt")), old);
        EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "OUT.txt"}));
    }
}

// Killed outright (SIGKILL: no handler of its own runs any more) while it
// writes, it leaves the folder as it was: the source, an old target byte for
// byte, and nothing else.
TEST_F(ConvertTool, AConversionKilledMidwayLeavesNothingBehind) {
    writeLongSource(path("IN.spf"));
    const Bytes old(9, 'o');
    for (const bool oldTarget : {false, true}) {
        SCOPED_TRACE(oldTarget ? "over an old target" : "a new target");
        if (oldTarget) writeFile(path("OUT.txt"), old);
        const pid_t pid = startConvert(folder_);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(stopWhileWriting(pid, folder_, path("IN.spf")));
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(endedBy(pid, SIGKILL));
        if (oldTarget) {
            EXPECT_EQ(readFile(path("OUT.txt")), old);
            EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", "OUT.txt"}));
        } else {
            EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf"}));
        }
    }
}

// Where the file system has no unnamed files, the text goes to a named
// temporary file, which a kill midway leaves behind. The next start of
// rva236-convert in that folder removes it; a name of the same kind whose
// process still runs (this test's) stays.
TEST_F(ConvertTool, TheNextStartRemovesWhatAKilledConversionLeft) {
    writeLongSource(path("IN.spf"));
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0) << std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    const char* argv[] = {CONVERT_CHILD_PATH, "IN.spf", "OUT.txt", nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, CONVERT_CHILD_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    // The child's first line: the temporary file's path.
    std::string printed;
    char c = 0;
    while (printed.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) printed += c;
    ::close(out[0]);
    EXPECT_TRUE(stopWhileWriting(pid, folder_, path("IN.spf")));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(endedBy(pid, SIGKILL));

    ASSERT_FALSE(printed.empty());
    const std::string stale = fs::path(printed.substr(0, printed.size() - 1)).filename().string();
    EXPECT_EQ(stale.rfind("OUT.txt.rva236-tmp.", 0), 0u) << stale;
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", stale}));
    // The same name with the id of a process that runs.
    const std::string childId = "." + std::to_string(pid) + ".";
    const std::size_t at = stale.rfind(childId);
    ASSERT_NE(at, std::string::npos) << stale;
    const std::string live =
        stale.substr(0, at) + "." + std::to_string(::getpid()) + "." + stale.substr(at + childId.size());
    writeFile(path(live), Bytes(3, 'l'));

    writeFile(path("small.spf"), sampleImages({0}));
    const ToolRun run = convert({"small.spf", "small.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(entries(), (std::set<std::string> {"IN.spf", live, "small.spf", "small.txt"}));
    EXPECT_EQ(readFile(path(live)), Bytes(3, 'l'));
}

TEST_F(ConvertTool, TextsThatWouldBreakALineAreReplacedAndTold) {
    Bytes image = sampleImage(0);
    // The span holds a comma, CR and LF, each of which becomes "_", while its "=" stays because it
    // is not the first character: 1_2__=3. The RBW begins with "=", which is replaced: _1+2. Both
    // texts belong to one record, which is counted once in the message.
    const Bytes foreign = slotImage(40001, 81.5, "1,2\r\n=3     ", -10, "=1+2    ", samplePoints(0));
    image.insert(image.end(), foreign.begin(), foreign.end());
    writeFile(path("IN.spf"), image);
    const std::string told =
        "rva236-convert: IN.spf: 1 record had span or RBW texts that would break a text line; "
        "those characters were replaced by \"_\".\n";

    const ToolRun lines = convert({"IN.spf"});
    // Replacing characters is a notice on standard error, not a failure, so the status stays 0.
    EXPECT_EQ(lines.exitCode, 0);
    EXPECT_EQ(lines.err, told);
    std::string second = "2009/07/07 00:00:00,81.5,_1+2,-10,1_2__=3";
    for (int n = 0; n < 500; ++n) second += "," + std::to_string(n);
    EXPECT_EQ(readText(path("IN.txt")), firstSampleLine() + second + "\r\n");

    const ToolRun levels = convert({"--levels", "dBu", "IN.spf", "-"});
    EXPECT_EQ(levels.exitCode, 0);
    EXPECT_EQ(levels.err, told);
    std::size_t rows = 0;
    // Splits at CR LF; the next row starts two characters after the end of the last. A CR or LF
    // found inside a row would be one that came through from a record's text.
    for (std::size_t start = 0, end; (end = levels.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string row = levels.out.substr(start, end - start);
        EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos);
        // The same count holds for the header and the records: 7 leading fields and 499 levels, so
        // 505 commas. A comma kept from the span text would make it 506.
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 7 + 499 - 1) << "row " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 3u);
    EXPECT_NE(levels.out.find(",_1+2,-10,1_2__=3,"), std::string::npos);
}

}  // namespace
