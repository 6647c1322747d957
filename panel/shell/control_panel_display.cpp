// Working on the display: the display window's gestures, context menu and
// keys reach the panel's logic (DisplayActions); the marker controls the
// operator uses choose the marker they act on.
#include "control_names.h"
#include "control_panel.h"
#include "display_window.h"
#include "set_band_dialog.h"
#include "spin_arrows.h"
#include "sweep.h"
#include "text_rules.h"

#include <QCheckBox>
#include <QLineEdit>

namespace rva::panel {

void ControlPanel::connectDisplay() {
    DisplayActions& actions = logic_->display();
    DisplayWindow* display = &s_.display;
    connect(display, &DisplayWindow::traceClicked, this, [&actions](double x) { actions.clicked(x); });
    connect(display, &DisplayWindow::bandDragged, this, [&actions](double a, double b) { actions.bandDragged(a, b); });
    connect(display, &DisplayWindow::spanStepped, this,
            [&actions](double x, int steps) { actions.spanStepped(x, steps); });
    connect(display, &DisplayWindow::markerToCenterRequested, this, [&actions] { actions.markerToCenter(); });
    connect(display, &DisplayWindow::nextPeakRequested, this,
            [&actions](int direction) { actions.nextPeak(direction); });
    connect(display, &DisplayWindow::peakRequested, this, [&actions] { actions.peak(); });
    connect(display, &DisplayWindow::setBandRequested, this, [this] { openSetBand(); });

    actions.setOnChosen([this](int i) {
        if (display_) display_->setChosenMarker(i);
    });
    // Only what the operator does chooses: a check box clicked (not one
    // the program checks), a frequency typed or stepped, a picture dropped.
    for (int i = 0; i < 5; ++i) {
        auto choose = [&actions, i] { actions.chooseMarker(i); };
        connect(chkMKR[i], &QCheckBox::clicked, this, choose);
        connect(txtMKR[i], &QLineEdit::textEdited, this, choose);
        connect(updMKR[i], &SpinArrows::upClicked, this, choose);
        connect(updMKR[i], &SpinArrows::downClicked, this, choose);
    }
    connect(display, &DisplayWindow::markerDropped, this, [&actions](int i, double) { actions.chooseMarker(i); });
}

void ControlPanel::openSetBand() {
    if (setBand_) {
        setBand_->raise();
        setBand_->activateWindow();
        return;
    }
    const MeasureSetting& measure = s_.state.Measure;
    const bool sweeping = !measure.span.zero;
    const double start = sweeping ? static_cast<double>(StartFreq(measure)) : measure.center.mhz;
    const double stop = sweeping ? static_cast<double>(StopFreq(measure)) : measure.center.mhz;
    auto* dialog = new SetBandDialog(
        qs(formatFixed(start, 3)), qs(formatFixed(stop, 3)),
        [this](const std::string& from, const std::string& to) { return logic_->display().setBand(from, to); }, this);
    dialog->setWindowFlag(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    setBand_ = dialog;
    dialog->open();
}

}  // namespace rva::panel
