// The two extra windows of the main window, each made on first use and
// kept when closed: the Waterfall (every sweep shown becomes a row; a row
// of a recording picked goes to the player) and the Measure window (every
// trace on screen is measured, again when markers 1 and 2 or a limit line
// change). Each host subscribes its window to the sweeps on screen, and
// keeps the window's small settings file (whether it is open, its frame,
// its own settings) in the program's folder: read off the GUI thread at
// start-up, which opens the window again if it was open, and written
// (temporary file, then rename) whenever one of them changes.
#pragma once

#include "disk_writer.h"
#include "presenter.h"
#include "sweep_value.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <string>

namespace rva::panel {

class ControlPanel;
class MainWindow;
class MeasureWindow;
class WaterfallWindow;
class WindowKeeper;

// What both hosts work with; every reference must outlive them.
struct ExtraWindowServices {
    MainWindow& main;
    ControlPanel& panel;
    SweepPublisher& sweeps;
    Presenter& presenter;
    DiskWriter& writer;
    std::string programFolder;
};

class WaterfallHost {
public:
    explicit WaterfallHost(ExtraWindowServices services);
    ~WaterfallHost();
    WaterfallHost(const WaterfallHost&) = delete;
    WaterfallHost& operator=(const WaterfallHost&) = delete;

    // "&Waterfall": opens the window, or brings it forward.
    WaterfallWindow& open();
    WaterfallWindow* window() const;
    QMdiSubWindow* sub() const { return sub_; }
    // rvapanel-waterfall.ini: open, frame, colour range.
    std::string settingsPath() const;
    // Opens the window again when its file says it was open.
    void restore();

private:
    void save();

    ExtraWindowServices s_;
    QPointer<WaterfallWindow> window_;
    QPointer<QMdiSubWindow> sub_;
    std::unique_ptr<WindowKeeper> keeper_;
    SweepPublisher::Subscription rows_;
};

class MeasureHost {
public:
    explicit MeasureHost(ExtraWindowServices services);
    ~MeasureHost();
    MeasureHost(const MeasureHost&) = delete;
    MeasureHost& operator=(const MeasureHost&) = delete;

    // "&Measure": opens the window, or brings it forward.
    MeasureWindow& open();
    MeasureWindow* window() const;
    QMdiSubWindow* sub() const { return sub_; }
    // rvapanel-measure.ini: open, frame, parameters.
    std::string settingsPath() const;
    void restore();

private:
    void save();
    // Measured again once, however many changes came together.
    void remeasureSoon();

    ExtraWindowServices s_;
    QPointer<MeasureWindow> window_;
    QPointer<QMdiSubWindow> sub_;
    std::unique_ptr<WindowKeeper> keeper_;
    SweepPublisher::Subscription traces_;
    bool queued_ = false;
};

}  // namespace rva::panel
