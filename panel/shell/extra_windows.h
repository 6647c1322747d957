// The two extra windows of the main window, each made on first use and
// kept when closed: the Waterfall (every sweep shown becomes a row; a row
// of a recording picked goes to the player) and the Measure readouts
// (every trace on screen is measured, again when markers 1 and 2 or a
// limit line change). They share the screen with the display and the
// control panel, covering neither:
//   - the Waterfall stands under the display, inside the display window,
//     with a splitter between them; its columns stand under the
//     graticule's, so that a signal's trace peak and its streak are in one
//     pixel column at any width;
//   - the Measure readouts are a dock titled "Measure" at a side of the
//     main window (the right one at first), which the area of the display
//     and the control panel makes room for.
// Each can float as a window of its own, for a second monitor, and dock
// back: by the "Float as a window" / "Dock ..." command of its context
// menu (the Measure dock also by its title bar). Each host subscribes its
// window to the sweeps on screen, and keeps the window's small settings
// file (whether it is open, where it stands, its own settings) in the
// program's folder: read off the GUI thread at start-up, which opens the
// window again as it was, and written (temporary file, then rename)
// whenever one of them changes.
#pragma once

#include "disk_writer.h"
#include "presenter.h"
#include "settings_lines.h"
#include "sweep_value.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>

#include <memory>
#include <string>

class QAction;
class QScrollArea;
class QSplitter;

namespace rva::panel {

class ControlPanel;
class DisplayWindow;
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
    // The display window's splitter, the display at its top.
    QSplitter& displaySplit;
    DisplayWindow& display;
};

class WaterfallHost {
public:
    explicit WaterfallHost(ExtraWindowServices services);
    ~WaterfallHost();
    WaterfallHost(const WaterfallHost&) = delete;
    WaterfallHost& operator=(const WaterfallHost&) = delete;

    // "&Waterfall": shows the window where it stands (under the display
    // unless it was floated), or brings it forward.
    WaterfallWindow& open();
    WaterfallWindow* window() const;
    // Under the display, or a window of its own.
    bool docked() const { return place_ == WindowPlace::Docked; }
    void dock();
    void floatOut();
    // Closed: the display takes the room back; the rows stay.
    void close();
    // The commands of the window's context menu (null before it is made).
    QAction* placeAction() const { return placeAction_; }
    QAction* closeAction() const { return closeAction_; }
    // rvapanel-waterfall.ini: open, place, split or frame, colour range.
    std::string settingsPath() const;
    // Opens the window again when its file says it was open.
    void restore();

private:
    void make();
    void showDocked();
    void showFloating();
    void followPlace();
    void save();

    ExtraWindowServices s_;
    QPointer<WaterfallWindow> window_;
    std::unique_ptr<WindowKeeper> keeper_;
    SweepPublisher::Subscription rows_;
    WindowPlace place_ = WindowPlace::Docked;
    // The display's and the waterfall's heights as last docked.
    QList<int> split_;
    QAction* placeAction_ = nullptr;
    QAction* closeAction_ = nullptr;
};

class MeasureHost {
public:
    explicit MeasureHost(ExtraWindowServices services);
    ~MeasureHost();
    MeasureHost(const MeasureHost&) = delete;
    MeasureHost& operator=(const MeasureHost&) = delete;

    // "&Measure": shows the dock where it stands, or brings it forward.
    MeasureWindow& open();
    MeasureWindow* window() const;
    // The dock "Measure" (objectName dckMeasure); null before it is made.
    QDockWidget* dock() const { return dock_; }
    void floatOut();
    void dockBack();
    QAction* placeAction() const { return placeAction_; }
    // rvapanel-measure.ini: open, place, size or frame, parameters.
    std::string settingsPath() const;
    void restore();

private:
    void make();
    void followPlace();
    // Docked at `size` pixels across; 0: the size the readouts ask.
    void sizeDock(int size);
    void save();
    // Measured again once, however many changes came together.
    void remeasureSoon();
    // The channel's edges on the display while the dock is shown.
    void showChannel();

    ExtraWindowServices s_;
    QPointer<MeasureWindow> window_;
    QPointer<QDockWidget> dock_;
    std::unique_ptr<WindowKeeper> keeper_;
    SweepPublisher::Subscription traces_;
    bool queued_ = false;
    // The side it docks at.
    WindowPlace side_ = WindowPlace::Right;
    QAction* placeAction_ = nullptr;
};

}  // namespace rva::panel
