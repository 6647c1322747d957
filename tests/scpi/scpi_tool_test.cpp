// rva236-scpi as a lab's script meets it: the built program serving the
// simulator, spoken to over a TCP socket, line by line.
#include "scpi_test_client.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using rvatest::query;
using rvatest::TestClient;

// The server started with `args`, its standard output read for the line
// that says where it listens.
class ScpiServerRun {
public:
    explicit ScpiServerRun(std::vector<std::string> args) {
        args.insert(args.begin(), RVA236_SCPI_PATH);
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
    }
    // Ends it as a user would, so that it stops its simulator too; a
    // simulator left running would hold the test's output open.
    ~ScpiServerRun() {
        if (pid_ > 0 && !ended_ && terminate() < 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // The first line the server prints, within `limit`.
    std::string firstLine(std::chrono::milliseconds limit = 20000ms) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd pfd {out_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1) break;
            line += c;
        }
        return line;
    }
    // SIGTERM, and its exit code; -1 when it did not exit within 20 s.
    int terminate() {
        ::kill(pid_, SIGTERM);
        return exitCode();
    }
    // Its exit code once it ends by itself; -1 when it did not within 20 s.
    int exitCode() {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
};

class ScpiTool : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string line = server_.firstLine();
        const std::string prefix = "Listening on 127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        port_ = std::stoi(line.substr(prefix.size()));
    }

    ScpiServerRun server_ {{"--sim", "--listen", "127.0.0.1:0"}};
    int port_ = 0;
};

TEST_F(ScpiTool, AnswersAsTheCommandsAreListed) {
    TestClient client(port_);
    ASSERT_TRUE(client.connected());
    const std::string idn = query(client, "*IDN?");
    EXPECT_EQ(idn.rfind("Halvorn,RVA-236,", 0), 0u) << idn;
    EXPECT_EQ(idn.substr(idn.rfind(',') + 1), "2.1.0");

    // A line without an answer (nullptr) is only sent.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {":FREQ:CENT 100 MHZ;*OPC?", "1"},
        {":FREQuency:CENTer?", "100000000"},
        {"freq:span 20mhz;span?", "20000000"},
        {"FREQ:STAR?;STOP?", "90000000;110000000"},
        {"FREQ:CENT 433.92MHZ;SPAN 10MHZ;STAR?;STOP?", "428920000;438920000"},
        {"FREQ:CENT 100 MHZ;SPAN 20 MHZ;*OPC?", "1"},
        {"SENS:FREQ:SPAN 15 MHZ;:FREQ:SPAN?", "20000000"},  // the nearest the analyzer has
        {"DISP:WIND:TRAC:Y:SCAL:RLEV -20;:DISP:TRAC:Y:RLEV?", "-20"},
        {"AVER:COUN 8;COUN?", "8"},
        {"AVER ON;:AVER?", "1"},
        {"AVER OFF;:AVER?", "0"},
        {"INIT:CONT?", "1"},
        {"SYST:ERR?", "0,\"No error\""},
        // A refused value leaves the rest of the line to run; a header
        // that cannot be read ends it.
        {"FREQ:CENT 5 GHZ;:SYST:ERR?", "-222,\"Data out of range\""},
        {"FREQ:CENTRE 1;:SYST:ERR?", nullptr},
        {"SYST:ERR?", "-113,\"Undefined header;FREQ:CENTRE\""},
        {"FREQ:CENT?", "100000000"},
    };
    for (const Case& c : cases) {
        if (c.answer == nullptr)
            client.send(std::string(c.line) + "\n");
        else
            EXPECT_EQ(query(client, c.line), c.answer) << c.line;
    }
}

TEST_F(ScpiTool, ASweepOnRequestAndItsTrace) {
    TestClient client(port_);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(query(client, "FREQ:CENT 80MHZ;SPAN 10MHZ;:INIT:CONT OFF;:INIT;*OPC?"), "1");
    const std::string trace = query(client, "TRAC? TRACE1");
    std::vector<double> levels;
    for (std::size_t start = 0; start <= trace.size();) {
        const std::size_t comma = std::min(trace.find(',', start), trace.size());
        levels.push_back(std::stod(trace.substr(start, comma - start)));
        start = comma + 1;
    }
    ASSERT_EQ(levels.size(), 499u);
    // The simulator's carrier at the centre, well above the rest.
    const auto peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
    EXPECT_NEAR(static_cast<double>(peak), 250, 5);
    EXPECT_EQ(query(client, "CALC:MARK1:MAX;:CALC:MARK1:STAT?"), "1");
    EXPECT_NEAR(std::stod(query(client, "CALC:MARK1:X?")), 80e6, 0.1e6);
    const std::string power = query(client, "MEAS:CHP?");
    EXPECT_NE(power.find(','), std::string::npos) << power;
    EXPECT_EQ(query(client, "SYST:ERR?"), "0,\"No error\"");
}

TEST(ScpiToolSetup, RunsTheSetupBeforeItListensAndRefusesOneInError) {
    rvatest::TempFolder folder;
    const std::string good = folder.path() + "/good.scpi";
    const std::string broken = folder.path() + "/broken.scpi";
    std::ofstream(good) << "# RVA-236 setup\n:SENS:FREQ:CENT 433920000\n:SENS:FREQ:SPAN 1000000\n";
    std::ofstream(broken) << ":SENS:FREQ:CENT 433920000\n:SENS:FREQ:SPAM 1\n";

    ScpiServerRun serving({"--sim", "--listen", "127.0.0.1:0", "--setup", good});
    const std::string line = serving.firstLine();
    ASSERT_EQ(line.rfind("Listening on 127.0.0.1:", 0), 0u) << line;
    TestClient client(rvatest::portOf(line.substr(0, line.size() - 1)));
    EXPECT_EQ(query(client, "FREQ:CENT?;SPAN?"), "433920000;1000000");
    EXPECT_EQ(serving.terminate(), 0);

    ScpiServerRun refused({"--sim", "--listen", "127.0.0.1:0", "--setup", broken});
    EXPECT_EQ(refused.firstLine(), "");
    EXPECT_EQ(refused.exitCode(), 2);
}

TEST_F(ScpiTool, EndsCleanlyOnSigtermWithClientsConnected) {
    TestClient first(port_);
    TestClient second(port_);
    ASSERT_TRUE(first.connected() && second.connected());
    EXPECT_EQ(query(first, "*OPC?"), "1");
    EXPECT_EQ(server_.terminate(), 0);
}

}  // namespace
