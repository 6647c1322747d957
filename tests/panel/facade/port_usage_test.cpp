// Who holds a serial device, what a device is, and why a port cannot be
// opened, against temporary files, fake device and sysfs folders, and
// child processes that hold a file the ways other programs hold a port.
#include "port_usage.h"

#include "manual_dispatcher.h"
#include "serial_ports.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

// The unprivileged account the probes run as when the tests run as root,
// where file modes and exclusive terminals stop nobody.
constexpr uid_t kNobody = 65534;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string nameOfUser(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_name : "$USER";
}

std::string nameOfGroup(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? entry->gr_name : "dialout";
}

bool runningAsRoot() { return ::geteuid() == 0; }

// Runs `probe` as an ordinary user: in a child that drops to nobody when the
// tests run as root, else here. The child hands the text back over a pipe.
std::string asOrdinaryUser(const std::function<std::string()>& probe) {
    if (!runningAsRoot()) return probe();
    int out[2];
    if (::pipe(out) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        const std::string text = probe();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<probe child failed>";
    return text;
}

std::string holderText(const std::optional<PortHolder>& holder) {
    if (!holder) return "none";
    return std::to_string(holder->pid) + " " + holder->name;
}

// Another program holding a file: a child that runs `take` (which opens and
// holds the file on descriptors that survive exec) and then becomes
// `sleep 30`. Killed and reaped when the guard goes, whatever the test did.
class HoldingProgram {
public:
    explicit HoldingProgram(const std::function<bool()>& take) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (!take()) ::_exit(126);
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The pipe's end in the child closes on exec (or exit): the file is
        // held by then.
        char none = 0;
        while (::read(ready[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
    ~HoldingProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HoldingProgram(const HoldingProgram&) = delete;
    HoldingProgram& operator=(const HoldingProgram&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && readLine("/proc/" + std::to_string(pid_) + "/comm") == "sleep"; }

private:
    pid_t pid_ = -1;
};

// Whether /proc/locks lists a lock of `pid` ("1: FLOCK  ADVISORY  WRITE 1234 ...").
bool lockListedFor(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access;
        long owner = 0;
        if (fields >> number >> kind >> mode >> access >> owner && kind == "FLOCK" && owner == pid) return true;
    }
    return false;
}

bool waitForLockOf(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (lockListedFor(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// --- portProblem: the texts a user reads ----------------------------------

TEST(PortProblem, TellsWhatIsWrongWithThePortOrItsDevice) {
    rvatest::TempFolder dev, devFirstFour, emptyDev, work;
    ASSERT_FALSE(dev.path().empty());
    for (const char* name : {"ttyUSB1", "ttyACM0", "ttyS0"}) writeFile(dev.path() + "/" + name, "");
    for (const char* name : {"ttyUSB0", "ttyUSB3", "ttyUSB4", "ttyUSB", "ttyACMx", "ttyUSB0.lock"}) {
        writeFile(devFirstFour.path() + "/" + name, "");
    }
    const std::string missing = work.path() + "/ttyUSB0";
    const std::string dangling = work.path() + "/by-id";
    ASSERT_EQ(::symlink((work.path() + "/gone").c_str(), dangling.c_str()), 0);
    const std::string plain = work.path() + "/plain";
    writeFile(plain, "");
    const std::string underAFile = plain + "/ttyUSB0";
    const std::string folder = work.path() + "/folder";
    fs::create_directory(folder);

    struct Case {
        int port;
        std::string device;
        std::string devRoot;
        std::string expected;
    };
    const Case cases[] = {
        {0, plain, dev.path(), "Port 0 is not a serial port: choose port 1 to 4 in Setting."},
        {5, plain, dev.path(), "Port 5 is not a serial port: choose port 1 to 4 in Setting."},
        {1, "", dev.path(), "Port 1 is not a serial port: choose port 1 to 4 in Setting."},
        {3, missing, dev.path(),
         "Port 3: " + missing + " does not exist. Serial adapters present: " + dev.path() + "/ttyACM0, " + dev.path() +
             "/ttyUSB1 (port 2)."},
        {1, missing, devFirstFour.path(),
         "Port 1: " + missing + " does not exist. Serial adapters present: " + devFirstFour.path() +
             "/ttyUSB0 (port 1), " + devFirstFour.path() + "/ttyUSB3 (port 4), " + devFirstFour.path() + "/ttyUSB4."},
        {2, missing, emptyDev.path(),
         "Port 2: " + missing + " does not exist. No USB serial adapter is present: plug in the analyzer's adapter."},
        {4, dangling, emptyDev.path(),
         "Port 4: " + dangling + " does not exist. No USB serial adapter is present: plug in the analyzer's adapter."},
        {1, underAFile, emptyDev.path(),
         "Port 1: " + underAFile +
             " does not exist. No USB serial adapter is present: plug in the analyzer's adapter."},
        {1, folder, emptyDev.path(), "Port 1: " + folder + " cannot be opened: Is a directory."},
        {1, plain, emptyDev.path(), ""},
        {4, plain, emptyDev.path(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.port) + " " + c.device);
        EXPECT_EQ(portProblem(c.port, c.device, c.devRoot), c.expected);
    }
}

TEST(PortProblem, NamesTheGroupToJoinWhenTheDeviceMayNotBeOpened) {
    rvatest::TempFolder work;
    ASSERT_FALSE(work.path().empty());
    // nobody must reach the file to be refused by its mode.
    ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
    const std::string device = work.path() + "/ttyUSB0";
    writeFile(device, "");
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const std::string group = nameOfGroup(st.st_gid);
    const std::string user = nameOfUser(runningAsRoot() ? kNobody : ::geteuid());

    EXPECT_EQ(asOrdinaryUser([&] { return portProblem(2, device); }),
              "Port 2: no permission to open " + device + ". It belongs to the group " + group +
                  ": join it with \"sudo usermod -aG " + group + " " + user + "\", then log out and in again.");
}

// --- Locks ------------------------------------------------------------------

// A file with an exclusive flock of another program, and one beside it
// that nobody locks.
class LockedByAnother : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work_.path().empty());
        writeFile(locked_, "");
        writeFile(free_, "");
        holder_ = std::make_unique<HoldingProgram>([this] {
            const int fd = ::open(locked_.c_str(), O_RDWR);  // kept across exec
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        });
        ASSERT_TRUE(holder_->running()) << "the holding child did not start";
        ASSERT_TRUE(waitForLockOf(holder_->pid())) << "/proc/locks does not list the child's lock";
    }

    rvatest::TempFolder work_;
    std::string locked_ = work_.path() + "/ttyUSB0";
    std::string free_ = work_.path() + "/ttyUSB1";
    std::unique_ptr<HoldingProgram> holder_;
};

TEST_F(LockedByAnother, NamesTheProgramAndItsPid) {
    const std::string pid = std::to_string(holder_->pid());
    EXPECT_EQ(holderText(serialDeviceHolder(locked_)), pid + " sleep");
    EXPECT_TRUE(serialDeviceInUseByAnother(locked_));
    EXPECT_EQ(portProblem(1, locked_),
              "Port 1: " + locked_ + " is in use by sleep (PID " + pid + "). Close that program, then press Start.");
}

TEST_F(LockedByAnother, LeavesOtherFilesFree) {
    EXPECT_EQ(holderText(serialDeviceHolder(free_)), "none");
    EXPECT_FALSE(serialDeviceInUseByAnother(free_));
    EXPECT_EQ(portProblem(1, free_), "");
}

// The program asks the same off the GUI thread: the answers come back to
// the task that waits for them.
TEST_F(LockedByAnother, TheSystemsAnswersComeBackToTheWaitingTask) {
    struct Variable {
        Variable(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
        ~Variable() { ::unsetenv(name_); }
        const char* name_;
    };
    const Variable com1("RVA236_COM1", locked_);
    const Variable com2("RVA236_COM2", free_);
    ManualDispatcher gui;
    SystemSerialPorts ports(gui);
    const std::string pid = std::to_string(holder_->pid());
    EXPECT_TRUE(runToEnd(gui, ports.inUseByAnother(1)));
    EXPECT_FALSE(runToEnd(gui, ports.inUseByAnother(2)));
    EXPECT_EQ(runToEnd(gui, ports.problem(1, locked_)),
              "Port 1: " + locked_ + " is in use by sleep (PID " + pid + "). Close that program, then press Start.");
    EXPECT_EQ(runToEnd(gui, ports.problem(2, free_)), "");
}

TEST(OwnLock, IsNotAnotherProgramsHold) {
    rvatest::TempFolder work;
    ASSERT_FALSE(work.path().empty());
    const std::string device = work.path() + "/ttyUSB0";
    writeFile(device, "");
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(holderText(serialDeviceHolder(device)), "none");
    EXPECT_FALSE(serialDeviceInUseByAnother(device));
    EXPECT_EQ(portProblem(3, device), "");
    ::close(fd);
}

TEST(NoDevice, HasNoHolder) {
    EXPECT_EQ(holderText(serialDeviceHolder("")), "none");
    EXPECT_EQ(holderText(serialDeviceHolder("/nonexistent/ttyUSB0")), "none");
    EXPECT_FALSE(serialDeviceInUseByAnother("/nonexistent/ttyUSB0"));
}

// --- UUCP lock files -----------------------------------------------------------

// A lock file's PID as the HDB format writes it: ten columns, then a newline.
std::string hdbPid(long pid) {
    const std::string digits = std::to_string(pid);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, ' ') + digits + "\n";
}

// A PID as the four bytes of the oldest lock files, in the machine's order.
std::string binaryPid(std::int32_t pid) { return std::string(reinterpret_cast<const char*>(&pid), sizeof pid); }

// A device nobody locks, beside a lock folder of the test's own where
// "LCK..ttyUSB0" is planted, and a child (`sleep 30`) of the same user for
// lock files to name.
class LockFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dev_.path().empty());
        ASSERT_FALSE(locks_.path().empty());
        writeFile(device_, "");
        ASSERT_TRUE(child_.running()) << "the child did not start";
    }

    std::optional<PortHolder> holder() const { return serialDeviceHolder(device_, {locks_.path()}); }
    std::string problem() const { return portProblem(1, device_, "/dev", {locks_.path()}); }

    rvatest::TempFolder dev_;
    rvatest::TempFolder locks_;
    std::string device_ = dev_.path() + "/ttyUSB0";
    std::string lockFile_ = locks_.path() + "/LCK..ttyUSB0";
    HoldingProgram child_ {[] { return true; }};
};

TEST_F(LockFiles, ALockOfTheSameUserNamingALiveProcessNamesItsHolder) {
    const long pid = child_.pid();
    const std::string inUse = "Port 1: " + device_ + " is in use by sleep (PID " + std::to_string(pid) +
                              "). Close that program, then press Start.";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"ten columns and a newline", hdbPid(pid)},
        {"followed by the program and the user", hdbPid(pid).substr(0, 10) + " minicom ann\n"},
        {"unpadded", std::to_string(pid)},
        {"four binary bytes", binaryPid(static_cast<std::int32_t>(pid))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(lockFile_, c.bytes);
        EXPECT_EQ(holderText(holder()), std::to_string(pid) + " sleep");
        EXPECT_TRUE(serialDeviceInUseByAnother(device_, {locks_.path()}));
        EXPECT_EQ(problem(), inUse);
    }
    // The same lock in the second folder looked in.
    fs::remove(lockFile_);
    rvatest::TempFolder second;
    writeFile(second.path() + "/LCK..ttyUSB0", hdbPid(pid));
    EXPECT_EQ(holderText(serialDeviceHolder(device_, {locks_.path(), second.path()})), std::to_string(pid) + " sleep");
}

TEST_F(LockFiles, ALockFileThatNamesNoLiveProcessOfItsOwnerLocksNobodyOut) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const long pid = child_.pid();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a process that has ended", hdbPid(gone)},
        {"this process", hdbPid(::getpid())},
        {"PID 0", hdbPid(0)},
        {"a binary -1", binaryPid(-1)},
        {"a PID beyond the range that wraps round to the child", hdbPid(4294967296L + pid)},
        {"digits running into other text", std::to_string(pid) + "x\n"},
        {"binary garbage", std::string("\x7f"
                                       "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                       16)},
        {"nothing", ""},
        {"the child's PID in a file far longer than a lock file", hdbPid(pid) + std::string(100000, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(lockFile_, c.bytes);
        EXPECT_EQ(holderText(holder()), "none");
        EXPECT_EQ(problem(), "");
    }
}

TEST_F(LockFiles, OnlyARegularFileCounts) {
    // Each would name the child if it were read through.
    writeFile(locks_.path() + "/real", hdbPid(child_.pid()));
    ASSERT_EQ(::symlink((locks_.path() + "/real").c_str(), lockFile_.c_str()), 0);
    EXPECT_EQ(holderText(holder()), "none") << "a symbolic link";
    fs::remove(lockFile_);
    fs::create_directory(lockFile_);
    writeFile(lockFile_ + "/pid", hdbPid(child_.pid()));
    EXPECT_EQ(holderText(holder()), "none") << "a folder";
}

TEST_F(LockFiles, AFifoIsPassedOverAtOnce) {
    ASSERT_EQ(::mkfifo(lockFile_.c_str(), 0666), 0);
    auto lookup = std::async(std::launch::async, [this] { return holderText(holder()) + " / " + problem(); });
    if (lookup.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the lookup waits for a writer to the FIFO";
        // A writer lets each waiting open go, so that the test ends.
        do {
            const int writer = ::open(lockFile_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        } while (lookup.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    }
    EXPECT_EQ(lookup.get(), "none / ");
}

// Another user's lock file is believed only for that user's processes; a
// lock file of root's is believed for any.
TEST_F(LockFiles, ALockFileCountsOnlyForTheUserWhoseProcessItNames) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs files and a process of another user: run as root";
    const std::string init = readLine("/proc/1/comm");
    ASSERT_FALSE(init.empty());
    HoldingProgram nobodys(
        [] { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; });
    ASSERT_TRUE(nobodys.running()) << "nobody's child did not start";
    struct Case {
        const char* what;
        long pid;
        uid_t owner;
        std::string holder;
    };
    const Case cases[] = {
        {"nobody's file naming PID 1", 1, kNobody, "none"},
        {"root's file naming PID 1", 1, 0, "1 " + init},
        {"nobody's file naming root's child", child_.pid(), kNobody, "none"},
        {"nobody's file naming nobody's child", nobodys.pid(), kNobody, std::to_string(nobodys.pid()) + " sleep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(lockFile_, hdbPid(c.pid));
        ASSERT_EQ(::chown(lockFile_.c_str(), c.owner, c.owner), 0);
        EXPECT_EQ(holderText(holder()), c.holder);
    }
}

// --- A terminal held for exclusive use without a lock -----------------------

// A pseudo-terminal whose slave any user may open; only the master is ours.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name != nullptr && ::chmod(name, 0666) == 0) slave_ = name;
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Empty when no pseudo-terminal could be made.
    const std::string& slave() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

// Opens the slave (kept across exec) and claims it for exclusive use, as
// a terminal program does with TIOCEXCL; as nobody when `asNobody`.
bool holdExclusively(const std::string& slave, bool asNobody) {
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return false;
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    return fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0;
}

TEST(ExclusiveUse, NamesTheProgramThatHasTheDeviceOpen) {
    PseudoTerminal pty;
    if (pty.slave().empty()) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string slave = pty.slave();
    // As root the probe runs as nobody, who may only look into the open
    // files of nobody's programs.
    HoldingProgram holder([&] { return holdExclusively(slave, runningAsRoot()); });
    ASSERT_TRUE(holder.running()) << "the holding child did not start";
    const std::string pid = std::to_string(holder.pid());

    EXPECT_EQ(asOrdinaryUser([&] { return holderText(serialDeviceHolder(slave)); }), pid + " sleep");
    EXPECT_EQ(asOrdinaryUser([&] { return portProblem(2, slave); }),
              "Port 2: " + slave + " is in use by sleep (PID " + pid + "). Close that program, then press Start.");
}

TEST(ExclusiveUse, SaysAnotherProgramWhenTheHolderCannotBeSeen) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs a holder of another user: run as root";
    PseudoTerminal pty;
    if (pty.slave().empty()) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string slave = pty.slave();
    HoldingProgram holder([&] { return holdExclusively(slave, false); });  // root's: hidden from nobody
    ASSERT_TRUE(holder.running()) << "the holding child did not start";

    EXPECT_EQ(asOrdinaryUser([&] { return holderText(serialDeviceHolder(slave)); }), "0 ");
    EXPECT_EQ(asOrdinaryUser([&] { return portProblem(2, slave); }),
              "Port 2: " + slave + " is in use by another program. Close it, then press Start.");
}

// --- A port named by a link ------------------------------------------------

// The port named by a link that survives replugging, as users set
// RVA236_COM1 to /dev/serial/by-id/usb-...: a program that opened the device
// under its own name locks it as "LCK..<the device's name>", and that lock
// holds the port whichever name it is asked about by. A pseudo-terminal
// stands for the adapter, a lock folder of the test's own for /run/lock.
class PortByLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (pty_.slave().empty()) GTEST_SKIP() << "no pseudo-terminal here";
        ASSERT_FALSE(byId_.path().empty());
        ASSERT_FALSE(locks_.path().empty());
        ASSERT_TRUE(child_.running()) << "the child did not start";
        const std::string slave = pty_.slave();
        deviceName_ = slave.substr(slave.find_last_of('/') + 1);
        ASSERT_EQ(::symlink(slave.c_str(), link_.c_str()), 0);
    }

    std::string inUse(const std::string& device) const {
        return "Port 1: " + device + " is in use by sleep (PID " + std::to_string(child_.pid()) +
               "). Close that program, then press Start.";
    }

    PseudoTerminal pty_;
    rvatest::TempFolder byId_;
    rvatest::TempFolder locks_;
    std::string link_ = byId_.path() + "/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";
    std::string deviceName_;  // "3" for /dev/pts/3
    HoldingProgram child_ {[] { return true; }};
};

TEST_F(PortByLink, TheLockOfTheDeviceTheLinkLeadsToHoldsThePort) {
    // A link to the link, and one by a relative path, lead there as well.
    const std::string second = byId_.path() + "/analyzer";
    ASSERT_EQ(::symlink(link_.c_str(), second.c_str()), 0);
    const std::string relative = byId_.path() + "/relative";
    ASSERT_EQ(::symlink(("." + link_.substr(byId_.path().size())).c_str(), relative.c_str()), 0);
    writeFile(locks_.path() + "/LCK.." + deviceName_, hdbPid(child_.pid()));
    for (const std::string& device : {link_, second, relative, pty_.slave()}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(holderText(serialDeviceHolder(device, {locks_.path()})), std::to_string(child_.pid()) + " sleep");
        EXPECT_TRUE(serialDeviceInUseByAnother(device, {locks_.path()}));
        EXPECT_EQ(portProblem(1, device, "/dev", {locks_.path()}), inUse(device));
    }
}

TEST_F(PortByLink, ALockUnderTheLinksOwnNameStillCounts) {
    // A program given the link's path may have named its lock after it.
    writeFile(locks_.path() + "/LCK..usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0", hdbPid(child_.pid()));
    EXPECT_EQ(holderText(serialDeviceHolder(link_, {locks_.path()})), std::to_string(child_.pid()) + " sleep");
    EXPECT_EQ(portProblem(1, link_, "/dev", {locks_.path()}), inUse(link_));
}

TEST_F(PortByLink, NoLockOfTheDeviceLeavesThePortFree) {
    // A lock of another device in the folder is none of this port's.
    writeFile(locks_.path() + "/LCK..ttyUSB7", hdbPid(child_.pid()));
    EXPECT_EQ(holderText(serialDeviceHolder(link_, {locks_.path()})), "none");
    EXPECT_EQ(portProblem(1, link_, "/dev", {locks_.path()}), "");
}

// The library's own hold is an exclusive flock of the device it opened by
// the link: it is seen under either name.
TEST_F(PortByLink, AFlockTakenThroughTheLinkIsSeenUnderTheDevicesName) {
    const std::string link = link_;
    HoldingProgram holder([link] {
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);  // kept across exec
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    });
    ASSERT_TRUE(holder.running()) << "the holding child did not start";
    ASSERT_TRUE(waitForLockOf(holder.pid())) << "/proc/locks does not list the child's lock";
    for (const std::string& device : {link_, pty_.slave()}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(holderText(serialDeviceHolder(device, {locks_.path()})), std::to_string(holder.pid()) + " sleep");
    }
}

// --- markDevice and sameAdapter ----------------------------------------------

// A sysfs tree as Linux builds it for an FTDI adapter: the tty's device
// link leads to the USB interface, whose parent holds the ids. ttyUSB1's
// link leads to a folder without ids, with ids lying above the tree's root.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(top_.path().empty());
        ASSERT_FALSE(dev_.path().empty());
        const std::string usb = sys_ + "/devices/pci0000:00/usb1/1-1";
        fs::create_directories(usb + "/1-1:1.0/ttyUSB0");
        writeFile(usb + "/idVendor", "0403\n");
        writeFile(usb + "/idProduct", "6001\n");
        writeFile(usb + "/serial", "A10K3XYZ\n");
        fs::create_directories(sys_ + "/class/tty/ttyUSB0");
        ASSERT_EQ(
            ::symlink("../../../devices/pci0000:00/usb1/1-1/1-1:1.0", (sys_ + "/class/tty/ttyUSB0/device").c_str()), 0);

        fs::create_directories(sys_ + "/devices/platform/serial8250");
        fs::create_directories(sys_ + "/class/tty/ttyUSB1");
        ASSERT_EQ(::symlink("../../../devices/platform/serial8250", (sys_ + "/class/tty/ttyUSB1/device").c_str()), 0);
        writeFile(top_.path() + "/idVendor", "1a86\n");
        writeFile(top_.path() + "/idProduct", "7523\n");

        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"}) writeFile(dev_.path() + "/" + name, "");
        ASSERT_EQ(::symlink("ttyUSB0", (dev_.path() + "/usb-FTDI-if00").c_str()), 0);
    }

    std::string device(const std::string& name) const { return dev_.path() + "/" + name; }

    rvatest::TempFolder top_;
    rvatest::TempFolder dev_;
    std::string sys_ = top_.path() + "/sys";
};

TEST_F(FakeSysfs, IdentifiesAUsbAdapterByIdsAndSerial) {
    struct Case {
        std::string name;
        std::string identity;
    };
    const Case cases[] = {
        {"ttyUSB0", "0403:6001 A10K3XYZ"},
        {"usb-FTDI-if00", "0403:6001 A10K3XYZ"},  // a link names the tty it leads to
        {"ttyS0", ""},                            // no sysfs entry
        {"ttyUSB1", ""},                          // ids only above the sysfs root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceMark mark = markDevice(device(c.name), sys_);
        EXPECT_TRUE(mark.present);
        EXPECT_EQ(mark.usbIdentity, c.identity);
    }
}

TEST_F(FakeSysfs, IdentifiesAnAdapterWithoutSerialByIdsAlone) {
    fs::remove(sys_ + "/devices/pci0000:00/usb1/1-1/serial");
    EXPECT_EQ(markDevice(device("ttyUSB0"), sys_).usbIdentity, "0403:6001");
}

TEST_F(FakeSysfs, MarksAMissingPathAbsent) {
    const DeviceMark mark = markDevice(device("ttyUSB7"), sys_);
    EXPECT_FALSE(mark.present);
    EXPECT_EQ(mark.usbIdentity, "");
}

TEST(MarkDevice, KeepsTheDeviceNumber) {
    const DeviceMark mark = markDevice("/dev/null");
    ASSERT_TRUE(mark.present);
    EXPECT_EQ(mark.rdev, makedev(1, 3));
}

TEST(SameAdapter, NeedsBothPresentAndEqualIdentitiesWhereBothAreKnown) {
    const DeviceMark ftdi {true, makedev(188, 0), "0403:6001 A10K3XYZ"};
    const DeviceMark otherFtdi {true, makedev(188, 0), "0403:6001 A10K3ABC"};
    const DeviceMark unknown {true, makedev(188, 0), ""};
    const DeviceMark absent {};
    struct Case {
        const char* what;
        DeviceMark before;
        DeviceMark now;
        bool same;
    };
    const Case cases[] = {
        {"same identity", ftdi, ftdi, true},           {"another serial", ftdi, otherFtdi, false},
        {"identity unknown now", ftdi, unknown, true}, {"identity unknown before", unknown, ftdi, true},
        {"absent now", ftdi, absent, false},           {"absent before", absent, ftdi, false},
        {"both absent", absent, absent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameAdapter(c.before, c.now), c.same);
    }
}

}  // namespace
