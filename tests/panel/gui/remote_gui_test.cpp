// The SCPI server from the window: turned on and off, its clients acting
// through the control panel as the operator does; and setups saved and
// loaded from the File menu.
#include "main_window.h"
#include "panel_fixture.h"
#include "remote_control.h"
#include "scpi_test_client.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rvatest {
namespace {

using rva::panel::RemoteSettings;

std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<none>";
    return file.readAll().toStdString();
}

// A port no one listens on just now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class RemoteGui : public PanelTest {
protected:
    rva::panel::RemoteControl& remote() { return rig_->program->remote(); }
    QLabel* status() { return rig_->program->mainWindow().remoteStatus(); }

    // The client's answer to `line`; the window serves its events meanwhile,
    // as it must for the client's commands to reach the panel.
    std::string ask(TestClient& client, const std::string& line) {
        auto answer = std::async(std::launch::async, [&] { return query(client, line); });
        EXPECT_TRUE(
            waitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
            << line;
        return answer.get();
    }
    // A line without an answer, then the error it left: the client's
    // lines run in order.
    std::string tell(TestClient& client, const std::string& line) {
        client.send(line + "\n");
        return ask(client, "SYST:ERR?");
    }

    int serve() {
        remote().apply({true, "127.0.0.1", 0});
        return portOf(remote().listening());
    }
};

TEST_F(RemoteGui, AClientSetsThePanelAsIfTypedAndTheOperatorStillCan) {
    start();
    EXPECT_TRUE(status()->isHidden());
    const int port = serve();
    ASSERT_GT(port, 0);
    EXPECT_EQ(status()->text(), "Remote: 0 client(s)");
    EXPECT_FALSE(status()->isHidden());

    TestClient client(port);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(waitFor([&] { return status()->text() == "Remote: 1 client(s)"; }));
    EXPECT_EQ(ask(client, "*IDN?"), "Halvorn,RVA-236,23610,2.1.0");

    EXPECT_EQ(tell(client, ":FREQ:CENT 123.45 MHZ"), "0,\"No error\"");
    EXPECT_EQ(text("txtCenterFreq"), "123.450");
    EXPECT_EQ(tell(client, "CALC:MARK2:STAT ON;X 120 MHZ"), "0,\"No error\"");
    // Marker 2 is the second row (the controls count from 0).
    EXPECT_TRUE(rig_->find<QCheckBox>("chkMKR(1)")->isChecked());
    EXPECT_EQ(text("txtMKR(1)"), "120.000");
    EXPECT_EQ(tell(client, "AVER ON;COUN 8"), "-113,\"Undefined header;COUN\"");
    EXPECT_EQ(tell(client, "AVER ON;AVER:COUN 8"), "0,\"No error\"");
    EXPECT_TRUE(rig_->state().AverageOn);
    EXPECT_EQ(ask(client, "AVER:COUN?"), "8");

    // The operator types over what the client set; the client reads it.
    typeInto("txtCenterFreq", QStringLiteral("200"));
    QTest::keyClick(rig_->find<QLineEdit>("txtCenterFreq"), Qt::Key_Return);
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(ask(client, "FREQ:CENT?"), "200000000");

    // A sweep on request, taken by the window's own acquisition.
    EXPECT_EQ(ask(client, "INIT;*OPC?"), "1");
    const std::string trace = ask(client, "TRAC? TRACE1");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), ','), 498) << trace.substr(0, 80);

    // Off: the client is let go, no one more is taken, the status line clears.
    remote().apply({false, "127.0.0.1", 0});
    EXPECT_TRUE(status()->isHidden());
    EXPECT_EQ(remote().listening(), "");
    EXPECT_TRUE(client.endedByServer());
    TestClient late(port);
    EXPECT_FALSE(late.connected());
    ASSERT_TRUE(waitForDisk());
    EXPECT_EQ(readAll(dir_.path() + "/rvapanel-remote.ini"), "on=0\nlisten=127.0.0.1:0\n");
}

// The window sends the operator's changes only while it acquires; a
// client's settings must reach the analyzer in either state, or the next
// sweep would silently come back at the old ones.
TEST_F(RemoteGui, SettingsMadeWhileStoppedReachTheAnalyzer) {
    start();
    const int port = serve();
    ASSERT_GT(port, 0);
    TestClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_FALSE(rig_->state().TraceRunning);
    EXPECT_EQ(tell(client, ":FREQ:CENT 433.92 MHZ;SPAN 1 MHZ;:DISP:TRAC:Y:RLEV -20"), "0,\"No error\"");
    EXPECT_EQ(ask(client, "INIT;*OPC?"), "1");
    EXPECT_EQ(rig_->facade().lastReported().centerMHz, 433.92);
    EXPECT_EQ(rig_->facade().lastReported().span.shown, "100KHZ/DIV");
    EXPECT_EQ(rig_->facade().lastReported().refLevelDbm, -20);
    // Start refreshes the controls from the analyzer: they keep the values.
    EXPECT_EQ(tell(client, ":INIT:CONT ON"), "0,\"No error\"");
    ASSERT_TRUE(waitFor([&] { return rig_->state().TraceRunning; }));
    EXPECT_EQ(ask(client, "INIT;*OPC?"), "1");
    EXPECT_EQ(ask(client, "FREQ:CENT?;SPAN?;:DISP:TRAC:Y:RLEV?"), "433920000;1000000;-20");
    EXPECT_EQ(text("txtCenterFreq"), "433.920");
}

TEST_F(RemoteGui, AServerThatWasOnStartsAgainWithTheProgram) {
    ASSERT_TRUE(dir_.isValid());
    const int port = freePort();
    {
        QFile ini(dir_.path() + "/rvapanel-remote.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("on=1\nlisten=127.0.0.1:" + std::to_string(port) + "\n").c_str());
    }
    start();
    EXPECT_EQ(remote().listening(), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(status()->text(), "Remote: 0 client(s)");
    EXPECT_EQ(remote().settings(), (RemoteSettings {true, "127.0.0.1", port}));
    TestClient client(port);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(ask(client, "FREQ:CENT?"), "80000000");
}

TEST_F(RemoteGui, APortInUseIsToldAndTheServerStaysOff) {
    start();
    // Another program listens there already.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
    const int taken = ntohs(address.sin_port);
    remote().apply({true, "127.0.0.1", taken});
    ::close(busy);
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text,
              "127.0.0.1:" + std::to_string(taken) + ": Address already in use\nThe remote control is off.");
    EXPECT_EQ(rig_->presenter.messages[0].title, "Remote control");
    EXPECT_EQ(remote().listening(), "");
    EXPECT_FALSE(remote().settings().on);
    EXPECT_TRUE(status()->isHidden());
}

TEST(RemoteDialogTest, WarnsOnlyForAnAddressOtherThanLoopback) {
    rva::panel::RemoteDialog dialog({false, "127.0.0.1", 5025});
    auto* on = dialog.findChild<QCheckBox*>("chkRemoteOn");
    auto* address = dialog.findChild<QLineEdit*>("txtRemoteAddress");
    auto* warning = dialog.findChild<QLabel*>("lblRemoteWarning");
    ASSERT_TRUE(on && address && warning);
    EXPECT_TRUE(warning->isHidden());
    on->setChecked(true);
    address->setText(QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(warning->text().contains(QStringLiteral("without a password"))) << warning->text().toStdString();
    EXPECT_EQ(dialog.settings(), (RemoteSettings {true, "0.0.0.0", 5025}));
    address->setText(QStringLiteral(" 127.0.0.2 "));
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(dialog.settings(), (RemoteSettings {true, "127.0.0.2", 5025}));
}

TEST_F(RemoteGui, ASetupSavedThenLoadedIntoAFreshProgramGivesTheSameSettings) {
    start();
    const int port = serve();
    ASSERT_GT(port, 0);
    {
        TestClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(tell(client,
                       ":FREQ:CENT 433.92 MHZ;SPAN 5 MHZ;:DISP:TRAC:Y:RLEV -20;:AVER ON;AVER:COUN 16;"
                       ":CALC:MARK1:STAT ON;X 433.5 MHZ;:CALC:MARK3:STAT ON;X 434 MHZ;"
                       ":CHP:FREQ 433.9 MHZ;BAND 200 KHZ;:OBW:PERC 95;:NDB:NDB 6"),
                  "0,\"No error\"");
    }
    const QString saved = dir_.path() + "/Setups/band.scpi";
    rig_->presenter.paths.push_back(saved.chopped(5).toStdString());     // the extension is added
    rig_->program->mainWindow().fileMenu()->actions().at(2)->trigger();  // Save setup...
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }));
    ASSERT_TRUE(waitForDisk());
    const std::string setup = readAll(saved);
    EXPECT_EQ(setup.substr(0, setup.find('\n')), "# RVA-236 setup");
    EXPECT_NE(setup.find(":SENS:FREQ:CENT 433920000\n"), std::string::npos) << setup;

    // A fresh program in a folder of its own, on the same analyzer.
    rig_->panel().skipSaving();
    rig_.reset();
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    rig_ = std::make_unique<ProgramRig>(fresh.path().toStdString());
    ASSERT_TRUE(waitFor([&] { return rig_->program->linkIdle(std::chrono::milliseconds(0)); }));
    EXPECT_EQ(text("txtCenterFreq"), "80.000");
    rig_->presenter.paths.push_back(saved.toStdString());
    rig_->program->mainWindow().fileMenu()->actions().at(3)->trigger();  // Load setup...
    ASSERT_TRUE(waitFor([&] { return text("txtCenterFreq") == "433.920" && rig_->state().Markers[2].on; }))
        << setup << text("txtCenterFreq").toStdString()
        << (rig_->presenter.messages.empty() ? "" : rig_->presenter.messages[0].text);
    ASSERT_TRUE(waitFor([&] { return rig_->state().Settings.AverageCount == 16; }));
    ASSERT_TRUE(waitForHandlers());
    EXPECT_TRUE(rig_->presenter.messages.empty()) << rig_->presenter.messages[0].text;
    EXPECT_TRUE(rig_->state().AverageOn);
    EXPECT_EQ(text("txtMKR(0)"), "433.500");
    EXPECT_EQ(text("cboRefLevel"), "-20");

    // Saved again from the fresh program: the same file, line for line.
    const QString again = fresh.path() + "/again.scpi";
    rig_->presenter.paths.push_back(again.toStdString());
    rig_->program->mainWindow().fileMenu()->actions().at(2)->trigger();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(again); }));
    ASSERT_TRUE(waitForDisk());
    EXPECT_EQ(readAll(again), setup);
}

// A first run shows no span ("Combo1") until a sweep reports one, and the
// channel follows the sweep: the setup holds neither, and loads again.
TEST_F(RemoteGui, AFirstRunsSetupHoldsOnlyWhatItKnowsAndLoadsAgain) {
    start();
    ASSERT_EQ(text("cboSpan"), "Combo1");
    const QString saved = dir_.path() + "/first.scpi";
    rig_->presenter.paths.push_back(saved.toStdString());
    rig_->program->mainWindow().fileMenu()->actions().at(2)->trigger();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }));
    ASSERT_TRUE(waitForDisk());
    const std::string setup = readAll(saved);
    EXPECT_EQ(setup.find("SPAN"), std::string::npos) << setup;
    EXPECT_EQ(setup.find(":SENS:CHP:"), std::string::npos) << setup;
    EXPECT_NE(setup.find(":SENS:FREQ:CENT 80000000\n"), std::string::npos) << setup;

    rig_->presenter.paths.push_back(saved.toStdString());
    rig_->program->mainWindow().fileMenu()->actions().at(3)->trigger();
    ASSERT_TRUE(waitFor([&] { return rig_->program->remote().setupsIdle(); }));
    ASSERT_TRUE(waitForHandlers());
    EXPECT_TRUE(rig_->presenter.messages.empty()) << rig_->presenter.messages[0].text;
}

TEST_F(RemoteGui, ALoadStopsAtTheFirstLineInErrorAndSaysWhich) {
    start();
    const QString path = dir_.path() + "/broken.scpi";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "# two good lines, then one that is not\n:FREQ:CENT 100 MHZ\n\n:FREQ:CENTRE 1\n:FREQ:CENT 300 MHZ\n");
    }
    rig_->presenter.paths.push_back(path.toStdString());
    rig_->program->mainWindow().fileMenu()->actions().at(3)->trigger();
    ASSERT_TRUE(waitFor([&] { return !rig_->presenter.messages.empty(); }));
    EXPECT_EQ(rig_->presenter.messages[0].text, path.toStdString() +
                                                    ": line 4: -113,\"Undefined header;:FREQ:CENTRE\"\n"
                                                    "The setup was not loaded whole.");
    EXPECT_EQ(text("txtCenterFreq"), "100.000");
}

}  // namespace
}  // namespace rvatest
