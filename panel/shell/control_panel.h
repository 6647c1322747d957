// The control panel window frmMain: builds the controls, shows what the
// logic (ControlPanelLogic) decides and forwards the controls' events to
// it. Every control carries its name as objectName ("chkMKR(0)" for the
// members of a control array) and an accessible name.
//
// The controls stand in a scroll area, so that on a small screen every one
// of them can still be reached.
#pragma once

#include "busy_pointer.h"
#include "control_panel_logic.h"
#include "disk_writer.h"
#include "display_inputs.h"
#include "player.h"
#include "record_panel.h"
#include "recorder.h"
#include "report.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;

namespace rva::panel {

class DisplayWindow;
class SpinArrows;

class ControlPanel : public QWidget, public ControlPanelView, public RecordPanel {
    Q_OBJECT
public:
    struct Services {
        MeasurementState& state;
        InstrumentFacade& facade;
        Presenter& presenter;
        Dispatcher& gui;
        DisplayWindow& display;
        // The program's folder: RVA236.Log, Working/*.lim.
        std::string programFolder;
        // Whether serial port n is in use by another application.
        PortInUseCheck portInUse;
        // What the system says about serial devices (may be null).
        SerialPorts* ports = nullptr;
        // Where the panel's files are written (recordings, Save, the
        // snapshot); a writer thread of the panel's own when null.
        DiskWriter* writer = nullptr;
    };

    // Every service must outlive the window.
    explicit ControlPanel(Services services, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // Start-up: the load step, then the first activation (see
    // ControlPanelLogic).
    void load() { logic_->load(); }
    void activate() { logic_->activate(); }
    // The main window's "&Quit": the panel closes without saving.
    void skipSaving() { logic_->skipSaving(); }

    ControlPanelLogic& logic() { return *logic_; }
    Recorder& recorder() { return *recorder_; }
    Player& player() { return *player_; }
    RecordsState& records() { return records_; }
    // "Print": the printer it keeps between presses.
    ReportPrinter& reportPrinter() { return *report_; }
    // What the drawing reads from the controls.
    DrawInputs drawInputs() const;
    // The display's frequency axis as the setting controls stand.
    SweepAxis displayAxis() const;
    // Marker i's frequency in MHz while it is on and has one.
    std::optional<double> markerMHz(int i) const;
    // The points of the first limit slot on whose role is Upper; none
    // without one.
    std::vector<LimitPoint> upperLimitPoints() const;
    // The record of the trace the display shows as its main trace
    // (shownTraceRecord): while playback runs the record played last,
    // otherwise DisplayTrace with the settings the controls show.
    TraceRecord shownTrace() const;
    // The Measure window's channel while it is open (none: closed, or no
    // channel): the display draws its edges from the next redraw on, which
    // comes at once when it moved.
    void showMeasureChannel(std::optional<ChannelEdges> edges);
    // The Cancel beside a Save's progress: the Saves under way stop, each
    // leaving its file as it was.
    void cancelSaves();
    // The acquisition timer's interval in ms; 0 when it is stopped.
    int timer1Interval() const;
    // The width the panel needs to show its controls without scrolling
    // sideways.
    int preferredWidth() const;

signals:
    // Quit was pressed or the panel was closed, after the state was saved:
    // the program ends.
    void quitRequested();
    // The link status changed; `trouble` when the analyzer does not answer
    // or a sweep is overdue.
    void linkStatusChanged(const QString& text, bool trouble);
    // The recording's tally of failing sweeps changed (empty: none judged).
    void recordTallyChanged(const QString& text);
    // What the recording under way has taken and how long it has run
    // (empty: no recording yet).
    void recordStatusChanged(const QString& text);
    // How far a Save of records has got (empty: none under way).
    void recordProgressChanged(const QString& text);
    // Marker 1 or 2 or a limit slot changed (also when the program itself
    // switched a marker on or off): what the measurements read.
    void measureInputsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter in marker i's box, or the box left: a text that is no frequency
    // is refused and said why.
    void markerEntered(int i);

private:
    // --- ControlPanelView.
    void setCenterText(const std::string& text) override;
    bool centerHasFocus() const override;
    void setSelectorText(Selector selector, const std::string& text) override;
    void setSelectorItems(Selector selector, const std::vector<std::string>& items) override;
    void setPosition(Spin spin, int position) override;
    void setRbwArrowsEnabled(bool enabled) override;

    void focusStart() override;
    void setTimer1Interval(int ms) override;
    void showLink(LinkState state, const std::string& text) override;
    void holdBusy() override;
    void releaseBusy() override;

    void setMarkerOn(int i, bool on) override;
    void setMarkerText(int i, const std::string& text) override;
    void resetReferences() override;
    void resetStep(int i) override;

    void redraw(bool clearFirst) override;
    void setBaseColor(Color color) override;
    void makeMarkers(Color background, Color markerColor) override;

    void setChoices(int slot, const std::vector<std::string>& choices) override;
    void showSlot(int slot, bool on, const std::string& selection) override;

    void setTGModeCaption(const std::string& caption) override;
    void setTGOutputCaption(const std::string& caption) override;
    void setTGLevelText(const std::string& text) override;
    void setTGOffsetText(const std::string& text) override;
    void setTGControlEnabled(TGControl control, bool enabled) override;

    // --- RecordPanel.
    void setButtonEnabled(Button button, bool enabled) override;
    void setRecordCaption(const std::string& caption) override;
    void setTimerPlayInterval(int ms) override;
    int timerPlayInterval() const override;
    void beep() override;
    void showTally(const std::string& text) override;
    void showRecordStatus(const std::string& text) override;
    void showPlayPosition(std::optional<PlayPosition> position) override;
    void showProgress(const std::string& text) override;
    void TimerPlay_Timer();

    // --- Construction.
    void buildControls(QWidget* content);
    void connectControls();
    // Working on the display: its gestures, menu and keys to the logic,
    // and the marker controls that choose the marker they act on
    // (control_panel_display.cpp).
    void connectDisplay();
    // "Set band...": the one dialog, opened with the sweep's start and
    // stop or brought forward.
    void openSetBand();
    // The widget of each control the logic names.
    QComboBox* selector(Selector selector) const;
    SpinArrows* spin(Spin spin) const;
    QWidget* tgWidget(TGControl control) const;
    QPushButton* recordButton(Button button) const;
    // The room between the rows of the panel and of its frames: roomy, or
    // close together where the screen is low.
    void spaceRows(bool roomy);
    // Picks the room between the rows for the height the panel has.
    void fitRowsToHeight();

    Services s_;
    // The writer when the services bring none; it outlives the recorder.
    std::unique_ptr<DiskWriterThread> ownWriter_;
    DiskWriter& writer_;
    // The display window may go first when the main window closes down.
    QPointer<DisplayWindow> display_;
    QPointer<QDialog> setBand_;
    std::unique_ptr<ControlPanelLogic> logic_;
    RecordsState records_;
    std::optional<ChannelEdges> measureChannel_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<ReportPrinter> report_;
    // The window stays usable while the analyzer is busy: the pointer says
    // "working", not "wait".
    BusyPointer busy_ {Qt::BusyCursor};

    QScrollArea* scroll_ = nullptr;
    // Captions drawn from the logic's states: cmdStart's caption, tool tip
    // and colour ("Stop" on green while acquiring, "Start" on red while
    // stopped), cmdAVG's ("AVG OFF" while averaging, "AVG  ON" otherwise)
    // and cmdPlayRecord's ("Pause" while playback plays, "Play" otherwise).
    void showRunning(bool running);
    void showAveraging(bool on);
    void showPlayback(PlayState state);
    std::vector<Subscription> states_;
    // The layouts whose rows spaceRows spaces: the panel's column first.
    std::vector<QLayout*> rowLayouts_;
    QTimer* Timer1 = nullptr;
    QTimer* TimerPlay = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdAVG = nullptr;
    QPushButton* cmdFreeze = nullptr;
    QPushButton* cmdPeak = nullptr;
    QPushButton* cmdQuit = nullptr;
    QComboBox* cboHold = nullptr;
    QPushButton* cmdShutter = nullptr;
    QPushButton* cmdPrint = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtCenterFreq = nullptr;
    SpinArrows* updCenterFreq = nullptr;
    QComboBox* cboSpan = nullptr;
    SpinArrows* updSpan = nullptr;
    QComboBox* cboRefLevel = nullptr;
    SpinArrows* updRefLevel = nullptr;
    QComboBox* cboRBW = nullptr;
    SpinArrows* updRBW = nullptr;
    QGroupBox* fraMaker = nullptr;
    std::array<QCheckBox*, 5> chkMKR {};
    std::array<QLineEdit*, 5> txtMKR {};
    std::array<SpinArrows*, 5> updMKR {};
    std::array<QComboBox*, 5> cboMKR {};
    QGroupBox* Frame2 = nullptr;
    QPushButton* cmdRecord = nullptr;
    QPushButton* cmdPlayRecord = nullptr;
    QPushButton* cmdSaveRecord = nullptr;
    QPushButton* cmdLoadRecord = nullptr;
    QSlider* sldPlayPosition = nullptr;
    QLabel* lblPlayPosition = nullptr;
    QPushButton* cmdTGMode = nullptr;
    QGroupBox* fraTG = nullptr;
    QLineEdit* txtTGLevel = nullptr;
    SpinArrows* updTGLevel = nullptr;
    QLineEdit* txtTGOffset = nullptr;
    SpinArrows* updTGOffset = nullptr;
    QPushButton* cmdTGON = nullptr;
    QPushButton* cmdNormal = nullptr;
    QGroupBox* fraLim = nullptr;
    std::array<QCheckBox*, 2> chkLim {};
    std::array<QComboBox*, 2> cboLim {};
    std::array<QComboBox*, 2> cboLimRole {};
};

}  // namespace rva::panel
