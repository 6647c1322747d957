// The serial line as the operator meets it through the program: an adapter
// pulled out during acquisition and plugged in again (the simulator vanishes
// and comes back on a new device), and a port that cannot be opened, with
// the reason on the status line.
#include "accessibility_events.h"
#include "panel_fixture.h"

#include <QLabel>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rvatest;

namespace {

// A child process that opens `device`, takes its flock and then goes on as
// a program called `name` (as "sleep" by exec, or by renaming itself). It
// is killed when the object goes. held() says when the system shows both.
class PortHolder {
public:
    PortHolder(const std::string& device, const std::string& name) : name_(name) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(3);
        if (name == "sleep") ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        for (;;) ::pause();
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder() { end(); }

    pid_t pid() const { return pid_; }
    // The lock and the program's name are in place: /proc/locks shows the
    // lock and /proc/<pid>/comm the name.
    bool held() const {
        std::ifstream locks("/proc/locks");
        const std::string all((std::istreambuf_iterator<char>(locks)), std::istreambuf_iterator<char>());
        std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(comm, name);
        return all.find(" " + std::to_string(pid_) + " ") != std::string::npos && name == name_;
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

class LinkHealing : public PanelTest {
protected:
    // The program on port 1 = `device`, with no simulator behind it.
    void startOn(const std::string& device) {
        ::setenv("RVA236_COM1", device.c_str(), 1);
        rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
        ASSERT_TRUE(waitFor([&] { return rig_->program->linkIdle(std::chrono::milliseconds(0)); }));
    }
    QString status() { return rig_->program->mainWindow().linkStatus()->text(); }
    std::string path(const char* name) const { return dir_.path().toStdString() + "/" + name; }
};

TEST_F(LinkHealing, APulledAdapterIsWaitedForAndAcquisitionGoesOnWhenItIsBack) {
    start({"--no-pacing", "--settle-ms", "150", "--unplug-after", "12", "--replug-after", "800"});
    startAcquiring();
    const QString away =
        QStringLiteral("The analyzer's adapter ") + QString::fromStdString(sim_->devicePath()) + " was unplugged at ";
    ASSERT_TRUE(waitFor([&] { return status().startsWith(away); }));
    EXPECT_TRUE(status().endsWith(". Acquisition goes on by itself when it is plugged in again."))
        << status().toStdString();
    EXPECT_EQ(text("cmdStart"), "Stop");
    EXPECT_FALSE(rig_->panel().drawInputs().traceLive);
    const std::uint64_t fetched = rig_->facade().fetchesReturned();

    // The simulator comes back on a new pseudo-terminal at the same path.
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Acquiring"); }));
    EXPECT_GT(rig_->facade().fetchesReturned(), fetched);
    EXPECT_TRUE(rig_->panel().drawInputs().traceLive);
    EXPECT_TRUE(rig_->state().TraceRunning);
    EXPECT_TRUE(rig_->presenter.messages.empty()) << "no message box on the way";

    // And again: every pull is met the same way.
    ASSERT_TRUE(waitFor([&] { return status().startsWith(away); }));
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Acquiring"); }));
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

TEST_F(LinkHealing, AMissingDeviceOrAFileThatIsNoSerialLineIsExplained) {
    std::ofstream(path("plain")) << "not a serial line";
    struct Case {
        std::string device;
        std::string expected;
        bool prefixOnly;  // the adapters present depend on the machine
    };
    const std::vector<Case> cases {
        {path("nothere"), "Port 1: " + path("nothere") + " does not exist. ", true},
        {path("plain"),
         "Port 1: " + path("plain") +
             " opens but takes no serial line settings (57600 baud, 8N1): it is not a serial port.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        startOn(c.device);
        ASSERT_TRUE(waitFor([&] { return !status().startsWith(QStringLiteral("Stopped")); }));
        const std::string shown = status().toStdString();
        if (c.prefixOnly) {
            EXPECT_EQ(shown.substr(0, c.expected.size()), c.expected) << shown;
        } else {
            EXPECT_EQ(shown, c.expected);
        }
        EXPECT_TRUE(rig_->presenter.messages.empty()) << "nothing pops up at start-up";

        // Start: "Communication Error!", and the reason stays on the line.
        press("cmdStart");
        ASSERT_TRUE(waitFor([&] { return !rig_->presenter.messages.empty(); }));
        EXPECT_EQ(rig_->presenter.messages[0].text, "Communication Error!");
        ASSERT_TRUE(waitFor([&] { return rig_->logic().acquisition().handlersUnderWay() == 0; }));
        EXPECT_EQ(status().toStdString(), shown);
        rig_->panel().skipSaving();
        rig_.reset();
    }
}

TEST_F(LinkHealing, ADeviceWithoutPermissionNamesTheGroupToJoin) {
    const std::string device = path("locked");
    std::ofstream(device) << "";
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
    // Root opens a mode 000 file all the same: the program then runs as
    // nobody for the while (the whole process, its link thread included).
    struct EffectiveUser {
        bool dropped = false;
        ~EffectiveUser() {
            if (dropped) {
                EXPECT_EQ(::seteuid(0), 0);
            }
        }
    } user;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
        ASSERT_EQ(::seteuid(65534), 0);
        user.dropped = true;
    }
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const std::string group = ::getgrgid(st.st_gid)->gr_name;
    const std::string name = ::getpwuid(::geteuid())->pw_name;
    startOn(device);
    ASSERT_TRUE(waitFor([&] { return !status().startsWith(QStringLiteral("Stopped")); }));
    EXPECT_EQ(status().toStdString(), "Port 1: no permission to open " + device + ". It belongs to the group " + group +
                                          ": join it with \"sudo usermod -aG " + group + " " + name +
                                          "\", then log out and in again.");
    rig_->panel().skipSaving();
    rig_.reset();
}

// Another program holds the analyzer's port: the status line names it; once
// it has let go, Start opens the port without a restart.
TEST_F(LinkHealing, APortHeldByAnotherProgramIsNamedAndTakenOnceFree) {
    auto sim = std::make_unique<SimProcess>(std::vector<std::string> {"--no-pacing"});
    PortHolder holder(sim->devicePath(), "sleep");
    ASSERT_GT(holder.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return holder.held(); }));

    startOn(sim->devicePath());
    ASSERT_TRUE(waitFor([&] { return !status().startsWith(QStringLiteral("Stopped")); }));
    EXPECT_EQ(status().toStdString(), "Port 1: " + sim->devicePath() + " is in use by sleep (PID " +
                                          std::to_string(holder.pid()) + "). Close that program, then press Start.");

    holder.end();
    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Acquiring"); }));
    EXPECT_TRUE(rig_->presenter.messages.empty());
    rig_->panel().skipSaving();
    rig_.reset();
}

// The holder's name comes from the system: one that looks like markup is
// shown and read out as it is, not as formatting.
TEST_F(LinkHealing, AHolderWhoseNameLooksLikeMarkupIsShownAsItIs) {
    auto sim = std::make_unique<SimProcess>(std::vector<std::string> {"--no-pacing"});
    PortHolder holder(sim->devicePath(), "<b>held</b>");
    ASSERT_GT(holder.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return holder.held(); }));

    startOn(sim->devicePath());
    ASSERT_TRUE(waitFor([&] { return !status().startsWith(QStringLiteral("Stopped")); }));
    const QString expected =
        QString::fromStdString("Port 1: " + sim->devicePath() + " is in use by <b>held</b> (PID " +
                               std::to_string(holder.pid()) + "). Close that program, then press Start.");
    EXPECT_EQ(status(), expected);
    QLabel* line = rig_->program->mainWindow().linkStatus();
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_EQ(accessibleName(line), expected);
    rig_->panel().skipSaving();
    rig_.reset();
}

}  // namespace
