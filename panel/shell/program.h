// The whole program put together: the main window with the display window
// at the left and the control panel at the right, the instrument facade on
// its link thread, and the wiring between them. rvapanel's main() builds
// one; GUI tests build one with a recording presenter.
#pragma once

#include "about_box.h"
#include "control_panel.h"
#include "dialog_folders.h"
#include "disk_writer.h"
#include "display_window.h"
#include "extra_windows.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "limit_editor_window.h"
#include "link_executor.h"
#include "main_window.h"
#include "measure_window.h"
#include "measurement_state.h"
#include "menu_converter.h"
#include "presenter.h"
#include "qt_dispatcher.h"
#include "remote_control.h"
#include "serial_ports.h"
#include "settings_window.h"
#include "waterfall_window.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QSplitter>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace rva::panel {

class Program {
public:
    struct Options {
        // The program's folder: RVA236.Log, rva236.hlp, Working/*.lim.
        std::string programFolder;
        // Where librva236.so is loaded from; the program's folder when empty.
        std::string libraryFolder;
        // Every message box and file dialog; a QtPresenter when null. Must
        // outlive the program.
        Presenter* presenter = nullptr;
        // Whether serial port n is in use by another application; the
        // system's answer, looked up off the GUI thread, when empty.
        PortInUseCheck portInUse;
        // Ends the program's event loop; QCoreApplication::exit(0) when empty.
        std::function<void()> quit;
    };

    explicit Program(Options options);
    // Closes nothing and saves nothing: the windows' own closing steps have
    // run before (or were skipped by "&Quit"). Waits for a library call
    // under way (see linkIdle()).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window maximised, lays the display window and the
    // control panel out side by side once the window has its size, and runs
    // the panel's start-up.
    void start();

    // No library call is under way or waiting, or none is left within
    // `limit`. A program that ends while a call hangs on a silent analyzer
    // must not wait for it: it ends without unloading the library.
    bool linkIdle(std::chrono::milliseconds limit) const { return link_.waitIdle(limit); }
    // Every file handed to the writer is written, or none is left within
    // `limit`.
    bool diskIdle(std::chrono::milliseconds limit) const { return writer_.waitIdle(limit); }
    // The program is ending: waits until every file handed to the writer is
    // written, however slow the disk, while a window says what is being
    // finished and lets the operator cancel a copy. The windows go on
    // being drawn meanwhile. Returns at once when nothing is left.
    void finishWrites();

    MainWindow& mainWindow() { return *mainWindow_; }
    ControlPanel& panel() { return *panel_; }
    DisplayWindow& display() { return *display_; }
    QMdiSubWindow* panelWindow() const { return panelWindow_; }
    QMdiSubWindow* displayWindow() const { return displayWindow_; }
    MeasurementState& state() { return state_; }
    InstrumentFacade& facade() { return facade_; }
    MenuConverter& converter() { return *converter_; }
    // "&Edit": opens the limit editor, or brings the open one forward.
    LimitEditorWindow& openLimitEditor();
    // The open limit editor, or nullptr.
    LimitEditorWindow* limitEditor() const { return limitEditor_; }
    // "&Setting": opens the settings window, or brings the open one forward.
    SettingsWindow& openSettings();
    SettingsWindow* settingsWindow() const { return settings_; }
    // "&About": opens the About box, or brings the open one forward.
    AboutBox& openAbout();
    AboutBox* about() const { return about_; }
    // "&Waterfall": shows the waterfall under the display (or floating,
    // where the operator floated it), or brings it forward. It is made on
    // first use and kept when closed, still taking the sweeps shown, so
    // that it opens again with the last hour's rows.
    WaterfallWindow& openWaterfall() { return waterfall_->open(); }
    // The waterfall window once it was opened, or nullptr.
    WaterfallWindow* waterfall() const { return waterfall_->window(); }
    WaterfallHost& waterfallHost() { return *waterfall_; }
    // rvapanel-waterfall.ini in the program's folder (see extra_windows.h).
    std::string waterfallSettingsPath() const { return waterfall_->settingsPath(); }
    // "&Measure": shows the Measure readouts in their dock, or brings them
    // forward. Made on first use and kept when closed, still measuring the
    // sweeps shown.
    MeasureWindow& openMeasure() { return measure_->open(); }
    MeasureWindow* measure() const { return measure_->window(); }
    MeasureHost& measureHost() { return *measure_; }
    // The display window's splitter: the display, and the waterfall under
    // it when docked (objectName splDisplay).
    QSplitter* displaySplit() const { return displaySplit_; }
    // rvapanel-measure.ini in the program's folder.
    std::string measureSettingsPath() const { return measure_->settingsPath(); }
    // Utility > "Remote control..." and File > "Save setup..." / "Load setup...".
    RemoteControl& remote() { return *remote_; }

private:
    Options options_;
    std::unique_ptr<Presenter> ownPresenter_;
    Presenter& basePresenter_;
    QtDispatcher gui_;
    // Every file the user keeps is written here, off the GUI thread; it
    // finishes its work before the program ends.
    DiskWriterThread writer_ {gui_};
    // Every message and dialog of the program; the file dialogs remember
    // their folders in rvapanel-folders.ini.
    FolderMemoryPresenter presenter_ {basePresenter_, writer_,
                                      options_.programFolder + "/" + std::string(kDialogFoldersFileName)};
    LibraryBinding library_;
    LinkThread link_;
    MeasurementState state_;
    InstrumentFacade facade_;
    std::unique_ptr<MainWindow> mainWindow_;
    DisplayWindow* display_ = nullptr;
    QSplitter* displaySplit_ = nullptr;
    ControlPanel* panel_ = nullptr;
    QMdiSubWindow* displayWindow_ = nullptr;
    QMdiSubWindow* panelWindow_ = nullptr;
    std::unique_ptr<MenuConverter> converter_;
    // Deleted with its sub-window when the editor is closed.
    QPointer<LimitEditorWindow> limitEditor_;
    QPointer<AboutBox> about_;
    std::unique_ptr<WaterfallHost> waterfall_;
    std::unique_ptr<MeasureHost> measure_;
    std::unique_ptr<RemoteControl> remote_;
    class SettingsTargets;
    std::unique_ptr<SettingsTargets> settingsTargets_;
    QPointer<SettingsWindow> settings_;
    PortInUseCheck portInUse_;
    // Asks the system off the GUI thread; goes before the GUI thread's queue.
    SystemSerialPorts ports_ {gui_};
};

}  // namespace rva::panel
