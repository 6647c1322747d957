// The control panel frmMain: start-up and shutdown, the acquisition loop,
// the frequency, span, reference-level and RBW controls, the markers, and
// the controls of the recording, tracking-generator and limit features.
// Everything runs on the GUI thread; library calls and waits let pending
// events run, so handlers can interleave, but an acquisition tick never
// begins while another one is still running.
#pragma once

#include "display_inputs.h"
#include "measurement_state.h"
#include "presenter.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace rva::panel {

class DisplayWindow;
class InstrumentFacade;
class SpinArrows;

class ControlPanel : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MeasurementState& state;
        InstrumentFacade& facade;
        Presenter& presenter;
        DisplayWindow& display;
        // The program's folder: RVA236.Log, the help file, Working\*.lim.
        std::string programFolder;
        // Whether port n is in use by another application.
        std::function<bool(int port)> portInUse;
    };

    explicit ControlPanel(Services services, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // Start-up: the load step (restores the operation state, draws the
    // empty graticule) and the one-time work of the first activation (lists,
    // port selection, focus on Start). activate() does nothing after the
    // first time.
    void load();
    void activate();

    // Writes the operation state file once; later calls do nothing. A save
    // that fails is reported with the file and the reason.
    void saveOperationOnce();
    // The main window's "&Quit": end without saving.
    void skipSaving() { skipSave_ = true; }

    // Handlers, public so that tests and the other windows can call them.
    void cmdStart_Click();
    void Timer1_Timer();
    void cmdAVG_Click();
    void cmdFreeze_Click();
    void cmdPeak_Click();
    void cmdQuit_Click();
    void ApplyCenterFreq();
    void ApplySpan();
    void ApplyRefLevel();
    void ApplyRBW();
    void ShowMeasureSetting();

    // DrawGrid and DrawTrace on the display window; clearFirst clears it.
    void redrawDisplay(bool clearFirst = true);
    // What the drawing reads from the panel's controls.
    DrawInputs drawInputs() const;
    // The centre, span, RBW and reference-level texts alone.
    ScreenTexts screenTexts() const;
    // The acquisition timer's interval in ms; 0 when it is stopped.
    int timer1Interval() const;

signals:
    // Quit was pressed, after the state was saved: the program ends.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setTimer1Interval(int ms);
    // Caption, accessible name, tool tip and colour of cmdStart.
    void showStartButton(bool running);
    // The settle check: fetch until the analyzer reports what `agrees`
    // looks for, at most six sweeps.
    void settleCheck(const std::function<bool()>& agrees);
    void restartTimerIfRunning();
    void onSpanPosition(int position);
    void onCenterFreqPosition(int position);
    void stepMarker(int index, int direction);
    void markerDropped(int index, double x);
    void RefreshLimitSelector();
    void loadLimitSlot(int slot);
    std::string centerText() const;
    std::string spanText() const;

    Services s_;
    bool skipSave_ = false;
    bool saved_ = false;
    bool tickRunning_ = false;
    std::array<std::vector<LimitPoint>, 2> limitLines_;

    QTimer* Timer1 = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdAVG = nullptr;
    QPushButton* cmdFreeze = nullptr;
    QPushButton* cmdPeak = nullptr;
    QPushButton* cmdQuit = nullptr;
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
};

}  // namespace rva::panel
