// The About box frmAbout: the program's icon, title, version and
// description, OK, and "System(&S)..." which starts the system's own
// information viewer.
#pragma once

#include "program_version.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace rva::panel {

class Presenter;

// "Version : 2.1.0" (program_version.h).
std::string versionText();

// A system-information viewer: a program name looked up on the PATH and
// the arguments it is started with.
struct SystemInfoViewer {
    std::string program;
    std::vector<std::string> arguments;
};
// The viewers tried, in order: the desktops' own system-information
// programs.
const std::vector<SystemInfoViewer>& systemInfoViewers();

// Starts the first viewer of `viewers` that `find` locates (an absolute
// path, empty when not installed) and `start` starts (directly, with its
// argument list: no shell). False when none could be started.
using FindProgram = std::function<std::string(const std::string& name)>;
using StartProgram = std::function<bool(const std::string& path, const std::vector<std::string>& arguments)>;
bool StartSysInfo(const std::vector<SystemInfoViewer>& viewers, const FindProgram& find, const StartProgram& start);

class AboutBox : public QWidget {
    Q_OBJECT
public:
    // The message of a failed "System(&S)..." goes through `presenter`,
    // which must outlive the box. `find` and `start` default to the PATH
    // lookup and a detached process.
    explicit AboutBox(Presenter& presenter, QWidget* parent = nullptr, FindProgram find = {}, StartProgram start = {});

    // cmdSysInfo: starts a viewer, or says that none is available.
    void cmdSysInfo_Click();

private:
    Presenter& presenter_;
    FindProgram find_;
    StartProgram start_;
};

}  // namespace rva::panel
