/*
 * Runs a real ScpiServer on a loopback port and talks to it over sockets, checking how it splits
 * lines, limits clients and line length, handles disconnects, stops, and reports listen errors.
 * The fixture starts a server whose factory gives an accepted client its own EchoHandler. A
 * handler answers with the line it got and records it in the fixture's Journal, which the test
 * body reads or waits on from its own thread. Tests must therefore wait for an answer or a Journal
 * state before checking what the server did, and must hold the Journal's mutex while reading its
 * fields.
 */
#include "scpi_server.h"

#include "scpi_test_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rva::remote::scpi_server_test {

using rvatest::portOf;
using rvatest::TestClient;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous for a busy two-core machine: a wait that ends early is the
// normal case, the limit only ends a test that would hang.
constexpr auto kPatience = 20s;

// What the handlers of one server did, on the server's thread.
struct Journal {
    // Guards all the fields below: handlers and server callbacks write them while the test body
    // reads them from another thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;  // "<client>:<line>", as each line's execute ended
    int tooLong = 0;
    // Doubles as the source of handler ids: it is incremented for a new handler, so the first
    // client's lines begin with "1:".
    int created = 0;
    int destroyed = 0;
    int running = 0;
    // The highest value `running` ever had. It stays 1 as long as no two execute calls overlap.
    int mostRunning = 0;
    bool sleeping = false;
    // The clear() below leaves this list alone, so its last entry remains the latest reported
    // number of clients.
    std::vector<int> counts;  // clientsChanged

    // The predicate runs with the mutex held. It may read the fields directly but must not lock
    // again or call the fixture's lines(), as std::mutex is not recursive. The result is false
    // when kPatience runs out with the predicate still false.
    template <class Predicate>
    bool waitFor(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, predicate);
    }
    // Resets just what a table-driven test compares per case. `created`, `destroyed` and `counts`
    // run on, so handler ids and waits for a client count still work afterwards.
    void clear() {
        const std::lock_guard lock(mutex);
        lines.clear();
        tooLong = 0;
    }
};

// Answers "got <line>\n" (a line of more than 100 bytes by its length); "sleep" takes 0.3 s, "quiet" answers nothing,
// "big" answers 32 MiB, "throw" throws.
class EchoHandler : public LineHandler {
public:
    EchoHandler(Journal& journal, int id) : journal_(journal), id_(id) {}
    // Lets a test wait until the server has let go of a handler. Because it writes to the journal,
    // the journal has to outlive the handlers.
    ~EchoHandler() override {
        const std::lock_guard lock(journal_.mutex);
        ++journal_.destroyed;
        journal_.changed.notify_all();
    }

    // Takes the lock twice, on entry and at the end of the work, and leaves it free in between so
    // that a test can watch a command while it runs.
    std::string execute(std::string_view line) override {
        {
            const std::lock_guard lock(journal_.mutex);
            // With one command at a time `running` goes 0, 1, 0 and the maximum stays 1; a second
            // execute entering before the first ends would make it 2.
            journal_.mostRunning = std::max(journal_.mostRunning, ++journal_.running);
            if (line == "sleep") journal_.sleeping = true;
            journal_.changed.notify_all();
        }
        // Slept without the lock. If it were held, a test waiting for `sleeping` could look at the
        // flag only after it had been set back to false.
        if (line == "sleep") std::this_thread::sleep_for(300ms);
        {
            const std::lock_guard lock(journal_.mutex);
            --journal_.running;
            journal_.sleeping = false;
            // Recorded before the answer is returned, so a test that has read the answer finds the
            // line here without a further wait.
            journal_.lines.push_back(std::to_string(id_) + ":" + shown(line));
            journal_.changed.notify_all();
        }
        // Thrown after `running` has been counted down and the line recorded, so the journal stays
        // consistent for the other clients.
        if (line == "throw") throw std::runtime_error("handler failed");
        if (line == "quiet") return "";
        if (line == "big") return std::string(32 << 20, 'x') + "\n";
        return "got " + shown(line) + "\n";
    }

    void lineTooLong() override {
        const std::lock_guard lock(journal_.mutex);
        ++journal_.tooLong;
        journal_.changed.notify_all();
    }

private:
    // A long line by its length, so that a failure's message stays short.
    static std::string shown(std::string_view line) {
        // The limit of 100 bytes also means that front() below is never called on an empty line. A
        // line of 65536 times D becomes "<65536 bytes of D>".
        if (line.size() <= 100) return std::string(line);
        return "<" + std::to_string(line.size()) + " bytes of " + line.front() + ">";
    }

    Journal& journal_;
    int id_;
};

// The names of the process's threads.
std::vector<std::string> threadNames();

// Waits until `count` threads of the process carry `name`.
bool waitForThreads(const std::string& name, long count) {
    // Polls, since nothing in the journal tells when a thread starts, takes its name or ends.
    const auto until = Clock::now() + kPatience;
    for (;;) {
        const auto names = threadNames();
        // The count must match exactly, so a count of 0 waits for the named threads to be gone.
        if (std::count(names.begin(), names.end(), name) == count) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// On Linux /proc/self/task has one directory per thread of the process, and its comm file holds
// that thread's name.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return names;
    while (const dirent* entry = ::readdir(tasks)) {
        // Skips the entries "." and "..", which are not threads.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread may end between readdir and this read. The name then stays empty and matches
        // none that a test looks for.
        std::getline(comm, name);
        names.push_back(name);
    }
    ::closedir(tasks);
    return names;
}

class ScpiServerTest : public ::testing::Test {
protected:
    // The callbacks capture `this`, so a server made from these options must be gone before the
    // fixture is. Port 0 has the system pick a free port, which keeps tests that run side by side
    // from colliding.
    ScpiServer::Options options(std::string address = "127.0.0.1", int port = 0) {
        ScpiServer::Options o;
        o.address = std::move(address);
        o.port = port;
        o.newClient = [this] {
            // Held while the handler is built, which works because EchoHandler's constructor does
            // not lock; its destructor does.
            const std::lock_guard lock(journal_.mutex);
            return std::make_unique<EchoHandler>(journal_, ++journal_.created);
        };
        o.clientsChanged = [this](int clients) {
            const std::lock_guard lock(journal_.mutex);
            // Kept as a history and not as one number, so that a test can check the whole sequence
            // of reports.
            journal_.counts.push_back(clients);
            journal_.changed.notify_all();
        };
        return o;
    }

    void SetUp() override {
        server_ = std::make_unique<ScpiServer>(options());
        // start() returns an empty string on success and the reason as text otherwise, so a
        // failure prints its cause.
        ASSERT_EQ(server_->start(), "");
        // The options asked for port 0, so the real port is known only from what the server says
        // it listens on.
        port_ = portOf(server_->listening());
        ASSERT_NE(port_, 0) << server_->listening();
    }

    bool waitForClients(int count) {
        // Looks at the latest report only, not at the history: a wait for 1 after the reports 1, 2
        // goes on until a new 1 arrives.
        return journal_.waitFor([&] { return !journal_.counts.empty() && journal_.counts.back() == count; });
    }
    // Returns a copy made under the lock. Calling it while already holding journal_.mutex would
    // deadlock.
    std::vector<std::string> lines() {
        const std::lock_guard lock(journal_.mutex);
        return journal_.lines;
    }

    // Members are destroyed in reverse order of declaration, so server_ goes first and its
    // handlers can still write here. Keep this order.
    Journal journal_;  // outlives the server
    std::unique_ptr<ScpiServer> server_;
    int port_ = 0;
};

TEST_F(ScpiServerTest, AnswersEachLineBeforeTheNextInTheOrderSent) {
    EXPECT_EQ(server_->listening(), "127.0.0.1:" + std::to_string(port_));
    TestClient client(port_);
    ASSERT_TRUE(client.connected());
    // Sent at once: each answer in turn, the empty one left out.
    client.send("a\nquiet\nb\nc\n");
    EXPECT_EQ(client.readLine(), "got a\n");
    EXPECT_EQ(client.readLine(), "got b\n");
    EXPECT_EQ(client.readLine(), "got c\n");
    // No wait is needed: "c" was recorded before its answer was sent. "quiet" shows up in its
    // place although it sent nothing.
    EXPECT_EQ(lines(), (std::vector<std::string> {"1:a", "1:quiet", "1:b", "1:c"}));
    // A line split over several writes is one line.
    client.send("sp");
    client.send("lit\n");
    EXPECT_EQ(client.readLine(), "got split\n");
}

TEST_F(ScpiServerTest, DropsOnlyTheCarriageReturnBeforeTheNewline) {
    // At most one carriage return goes, and only directly before the newline: "two\r\r\n" reaches
    // the handler as "two\r", and one in the middle of a line stays. An empty line is still run
    // and answered.
    struct Case {
        std::string sent;
        std::string line;  // as the handler gets it
    };
    const std::vector<Case> cases {
        {"crlf\r\n", "crlf"},       {"lf\n", "lf"},         {"\r\n", ""}, {"\n", ""},
        {"mid\rdle\n", "mid\rdle"}, {"two\r\r\n", "two\r"},
    };
    TestClient client(port_);
    for (const Case& c : cases) {
        // PrintToString writes control characters as escapes, so a failure shows which line ending
        // was sent.
        SCOPED_TRACE(testing::PrintToString(c.sent));
        journal_.clear();
        client.send(c.sent);
        EXPECT_EQ(client.readLine(), "got " + c.line + "\n");
        EXPECT_EQ(lines(), (std::vector<std::string> {"1:" + c.line}));
    }
}

TEST_F(ScpiServerTest, RunsTheLinesOfTwoClientsOneAtATimeInTurn) {
    TestClient first(port_);
    TestClient second(port_);
    // Both handlers exist from here on, with id 1 for the first client and 2 for the second, which
    // the expected lines rely on.
    ASSERT_TRUE(waitForClients(2));
    for (const char* turn : {"1", "2", "3"}) {
        first.send(std::string("a") + turn + "\n");
        EXPECT_EQ(first.readLine(), std::string("got a") + turn + "\n");
        second.send(std::string("b") + turn + "\n");
        EXPECT_EQ(second.readLine(), std::string("got b") + turn + "\n");
    }
    // The second client's line, sent while the first one's command runs,
    // runs after it.
    first.send("sleep\n");
    // Makes sure that the command is under way before the second client sends; otherwise "after"
    // could run first.
    ASSERT_TRUE(journal_.waitFor([&] { return journal_.sleeping; }));
    second.send("after\n");
    EXPECT_EQ(second.readLine(), "got after\n");
    EXPECT_EQ(first.readLine(), "got sleep\n");
    EXPECT_EQ(lines(),
              (std::vector<std::string> {"1:a1", "2:b1", "1:a2", "2:b2", "1:a3", "2:b3", "1:sleep", "2:after"}));
    // Taken after the call of lines() above, which locks the same mutex.
    const std::lock_guard lock(journal_.mutex);
    EXPECT_EQ(journal_.mostRunning, 1);
}

TEST_F(ScpiServerTest, TellsTheNinthClientWhyAndKeepsTheEight) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < kMaxClients; ++i) clients.push_back(std::make_unique<TestClient>(port_));
    // The 8 is written out on purpose here and in the message below: changing kMaxClients makes
    // this test fail until both are looked at.
    ASSERT_TRUE(waitForClients(8));

    TestClient ninth(port_);
    // The ninth connection does succeed; the refusal comes as a line of text, followed by the
    // server closing it.
    ASSERT_TRUE(ninth.connected());
    EXPECT_EQ(ninth.readLine(), "ERROR: too many clients (8); try again later\n");
    EXPECT_TRUE(ninth.endedByServer());
    EXPECT_EQ(server_->clients(), 8);
    for (auto& client : clients) {
        client->send("ping\n");
        EXPECT_EQ(client->readLine(), "got ping\n");
    }
    {
        const std::lock_guard lock(journal_.mutex);
        EXPECT_EQ(journal_.created, 8);  // none for the ninth
    }
    // A place that frees up takes the next one.
    clients.front()->close();
    // The server has to notice the closed connection first, or the next client might still be
    // turned away as one too many.
    ASSERT_TRUE(waitForClients(7));
    TestClient next(port_);
    next.send("ping\n");
    EXPECT_EQ(next.readLine(), "got ping\n");
    // Needs no wait: the answer just read shows that the new client has been taken in.
    EXPECT_EQ(server_->clients(), 8);
}

TEST_F(ScpiServerTest, DropsAnOverlongLineOnceAndKeepsTheConnection) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;
    };
    // 70 * 1024 is 71680 bytes, over the limit of 65536. The case in pieces sends 4 * 50000 + 1 =
    // 200001 bytes and passes the limit in its second write, yet must be reported once.
    const std::string seventyKiB(70 * 1024, 'A');
    const std::vector<Case> cases {
        {"with the next line in one write", {seventyKiB + "\nnext\n"}},
        {"ended by CR LF", {seventyKiB + "\r\nnext\n"}},
        {"in pieces, far past the limit",
         {std::string(50'000, 'B'), std::string(50'000, 'B'), std::string(50'000, 'B'), std::string(50'000, 'B'), "B\n",
          "next\n"}},
        {"one byte too long", {std::string(kMaxLineBytes + 1, 'C') + "\nnext\n"}},
    };
    TestClient client(port_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal_.clear();
        for (const std::string& bytes : c.writes) client.send(bytes);
        // The overlong line gets no answer from this handler, so the first thing to read is the
        // answer to the line after it.
        EXPECT_EQ(client.readLine(), "got next\n");
        // Released at the end of each round, before clear() locks the mutex again.
        const std::lock_guard lock(journal_.mutex);
        EXPECT_EQ(journal_.tooLong, 1);
        EXPECT_EQ(journal_.lines, (std::vector<std::string> {"1:next"}));
    }
    // The longest line there may be runs.
    journal_.clear();
    // The limit counts the line without its ending: 65536 bytes plus CR LF still run.
    client.send(std::string(kMaxLineBytes, 'D') + "\r\n");
    EXPECT_EQ(client.readLine(), "got <65536 bytes of D>\n");
    const std::lock_guard lock(journal_.mutex);
    EXPECT_EQ(journal_.tooLong, 0);
}

TEST_F(ScpiServerTest, AClientThatGoesHarmsNoOther) {
    struct Case {
        const char* what;
        std::function<void(TestClient&)> leave;
        // A running total, since nothing resets `destroyed` between the cases; the order of the
        // table therefore matters.
        int destroyed;  // handlers gone after the case
    };
    const std::vector<Case> cases {
        {"closes in the middle of a line",
         [](TestClient& c) {
             c.send("partial");
             c.close();
         },
         1},
        {"resets while its command runs",
         [this](TestClient& c) {
             c.send("sleep\n");
             // A failed ASSERT in a lambda returns from the lambda only; the loop below goes on
             // with its checks.
             ASSERT_TRUE(journal_.waitFor([&] { return journal_.sleeping; }));
             c.close(true);
         },
         2},
        {"closes without reading its answers",
         [](TestClient& c) {
             std::string many;
             for (int i = 0; i < 200; ++i) many += "x\n";
             c.send(many);
             c.close();
         },
         3},
    };
    TestClient steady(port_);
    ASSERT_TRUE(waitForClients(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TestClient leaving(port_);
            ASSERT_TRUE(waitForClients(2));
            c.leave(leaving);
        }
        EXPECT_TRUE(waitForClients(1));
        // The client count and the end of the handler are two separate events, so both are waited
        // for.
        EXPECT_TRUE(journal_.waitFor([&] { return journal_.destroyed == c.destroyed; }));
        steady.send("ping\n");
        EXPECT_EQ(steady.readLine(), "got ping\n");
    }
    // The unfinished "partial" must never have reached a handler: the connection ended before its
    // newline came.
    for (const std::string& line : lines()) EXPECT_EQ(line.find("partial"), std::string::npos) << line;
}

TEST_F(ScpiServerTest, AHandlerThatThrowsEndsItsClientOnly) {
    TestClient steady(port_);
    TestClient failing(port_);
    ASSERT_TRUE(waitForClients(2));
    failing.send("throw\n");
    // An exception that left the server's thread would end the whole test process, so getting this
    // far already shows that it was caught.
    EXPECT_TRUE(failing.endedByServer());
    EXPECT_TRUE(waitForClients(1));
    steady.send("ping\n");
    EXPECT_EQ(steady.readLine(), "got ping\n");
}

TEST_F(ScpiServerTest, ClosesAClientThatDoesNotReadItsAnswerWhileOthersGoOn) {
    TestClient steady(port_);
    TestClient slow(port_, 4096);
    ASSERT_TRUE(waitForClients(2));
    // 32 MiB: more than the socket buffers on both ends hold.
    slow.send("big\n");
    // The handler records the line before it builds the big answer, so the ping below is sent
    // while that answer is being made or is stuck.
    ASSERT_TRUE(journal_.waitFor([&] { return journal_.lines.size() == 1; }));
    steady.send("ping\n");
    EXPECT_EQ(steady.readLine(), "got ping\n");
    // The answer the slow one does not take holds only itself: it is
    // still connected, waiting out the server's time-out of a few seconds,
    // after which it is closed.
    EXPECT_EQ(server_->clients(), 2);
    // Works because kPatience is longer than the server's time-out for an answer that is not
    // taken.
    EXPECT_TRUE(waitForClients(1));
    EXPECT_TRUE(journal_.waitFor([&] { return journal_.destroyed == 1; }));
    EXPECT_TRUE(slow.endedByServer());
    steady.send("again\n");
    EXPECT_EQ(steady.readLine(), "got again\n");
}

TEST_F(ScpiServerTest, ReportsEachConnectAndDisconnect) {
    EXPECT_EQ(server_->clients(), 0);
    auto first = std::make_unique<TestClient>(port_);
    ASSERT_TRUE(waitForClients(1));
    auto second = std::make_unique<TestClient>(port_);
    ASSERT_TRUE(waitForClients(2));
    auto third = std::make_unique<TestClient>(port_);
    ASSERT_TRUE(waitForClients(3));
    EXPECT_EQ(server_->clients(), 3);
    second.reset();
    ASSERT_TRUE(waitForClients(2));
    EXPECT_EQ(server_->clients(), 2);
    server_->stop();
    EXPECT_EQ(server_->clients(), 0);
    const std::lock_guard lock(journal_.mutex);
    // Stopping with two clients left reports 1 and then 0, and both reports are in before stop()
    // returns, as nothing is waited for here.
    EXPECT_EQ(journal_.counts, (std::vector<int> {1, 2, 3, 2, 1, 0}));
}

TEST_F(ScpiServerTest, StopsPromptlyWithClientsConnected) {
    EXPECT_TRUE(waitForThreads("rva-scpi", 1));
    TestClient busy(port_);
    TestClient idle(port_);
    TestClient midLine(port_);
    ASSERT_TRUE(waitForClients(3));
    midLine.send("unfinished");
    busy.send("sleep\n");
    // Without this wait stop() might come before the command has begun, and there would be no
    // answer to read below.
    ASSERT_TRUE(journal_.waitFor([&] { return journal_.sleeping; }));

    const auto began = Clock::now();
    server_->stop();
    // The running command needs 0.3 s; the wide limit allows for a slow machine.
    EXPECT_LT(Clock::now() - began, 10s);
    // The command under way ran to its end and its answer went out.
    EXPECT_EQ(busy.readLine(), "got sleep\n");
    EXPECT_TRUE(busy.endedByServer());
    EXPECT_TRUE(idle.endedByServer());
    EXPECT_TRUE(midLine.endedByServer());
    {
        const std::lock_guard lock(journal_.mutex);
        // Checked without a wait: stop() must have destroyed the handlers by the time it returns.
        EXPECT_EQ(journal_.destroyed, 3);
    }
    EXPECT_EQ(server_->listening(), "");
    TestClient late(port_);
    EXPECT_FALSE(late.connected());
    // Refused, and not merely left unanswered: the listening socket itself has to be closed.
    EXPECT_EQ(late.connectError(), ECONNREFUSED);
    EXPECT_TRUE(waitForThreads("rva-scpi", 0));
    server_->stop();  // again: nothing
    // And it starts once more.
    ASSERT_EQ(server_->start(), "");
    // The options still say port 0, so a restart may get another port and port_ must not be used.
    TestClient again(portOf(server_->listening()));
    again.send("ping\n");
    EXPECT_EQ(again.readLine(), "got ping\n");
}

TEST_F(ScpiServerTest, SaysWhyItCannotListen) {
    const std::string taken = std::to_string(port_);
    struct Case {
        std::string address;
        int port;
        std::string error;
    };
    // Three kinds of failure: an address that is not four numbers with dots, a port outside
    // 0..65535 (65536 is one past the end), and a bind that the system refuses, whose own message
    // comes last. The first row works because the fixture's server holds port_. Each message
    // starts with the address and port as given, even when the address is empty.
    const std::vector<Case> cases {
        {"127.0.0.1", port_, "127.0.0.1:" + taken + ": Address already in use"},
        {"localhost", 0, "localhost:0: not a dotted IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every interface)"},
        {"::1", 5025, "::1:5025: not a dotted IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every interface)"},
        {"127.0.1", 5025,
         "127.0.1:5025: not a dotted IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every interface)"},
        {"", 5025, ":5025: not a dotted IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every interface)"},
        {"127.0.0.1", 65536, "127.0.0.1:65536: the port is not one of 0..65535"},
        {"127.0.0.1", -1, "127.0.0.1:-1: the port is not one of 0..65535"},
        {"192.0.2.1", 5025, "192.0.2.1:5025: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.port));
        ScpiServer other(options(c.address, c.port));
        EXPECT_EQ(other.start(), c.error);
        EXPECT_EQ(other.listening(), "");
    }
    // Every interface, the loopback one among them.
    ScpiServer everywhere(options("0.0.0.0", 0));
    ASSERT_EQ(everywhere.start(), "");
    // rfind with start position 0 tests for a prefix; the port after it is not known beforehand.
    EXPECT_EQ(everywhere.listening().rfind("0.0.0.0:", 0), 0u) << everywhere.listening();
    TestClient client(portOf(everywhere.listening()));
    client.send("ping\n");
    EXPECT_EQ(client.readLine(), "got ping\n");
}

}  // namespace rva::remote::scpi_server_test
