// The real control panel and display window, on the offscreen platform,
// against the simulator (unpaced) through the real library.
#pragma once

#include "control_panel.h"
#include "display_window.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "recording_presenter.h"
#include "sim_process.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace rvatest {

// The panel and everything it stands on, built fresh for each test.
struct PanelRig {
    explicit PanelRig(const std::string& programFolder) : folder(programFolder) {
        display = std::make_unique<rva::panel::DisplayWindow>(state);
        display->resize(1000, 800);
        display->show();
        panel = std::make_unique<rva::panel::ControlPanel>(rva::panel::ControlPanel::Services {
            state, facade, presenter, *display, folder, [](int) { return false; }});
        panel->show();
        QCoreApplication::processEvents();
        panel->load();
        panel->activate();
    }

    template <typename W>
    W* find(const char* name) const {
        W* w = panel->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::string folder;
    rva::panel::MeasurementState state;
    rva::panel::RecordingPresenter presenter;
    rva::panel::LibraryBinding library {RVA236_DIR, [this](const std::string& m) { presenter.message(m, "rvapanel"); }};
    rva::panel::InstrumentFacade facade {library, state, rva::panel::monotonicMs32,
                                         [] { QCoreApplication::processEvents(); }};
    std::unique_ptr<rva::panel::DisplayWindow> display;
    std::unique_ptr<rva::panel::ControlPanel> panel;
};

class PanelTest : public ::testing::Test {
protected:
    // Starts the simulator on port 1 (before the library is first called,
    // since loading it opens port 1) and brings up the panel.
    void start(std::vector<std::string> simArgs = {"--no-pacing", "--settle-ms", "150"}) {
        sim_ = std::make_unique<SimProcess>(std::move(simArgs));
        ::setenv("RVA236_COM1", sim_->devicePath().c_str(), 1);
        ASSERT_TRUE(dir_.isValid());
        rig_ = std::make_unique<PanelRig>(dir_.path().toStdString());
    }
    void TearDown() override {
        if (rig_) rig_->panel->skipSaving();
        rig_.reset();
    }

    // Waits, letting events run, until `done` or the time is up.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        return QTest::qWaitFor(done, ms);
    }
    void press(const char* buttonName) { QTest::mouseClick(rig_->find<QPushButton>(buttonName), Qt::LeftButton); }
    QString text(const char* name) const {
        if (auto* edit = rig_->panel->findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
        if (auto* combo = rig_->panel->findChild<QComboBox*>(QString::fromLatin1(name))) return combo->currentText();
        if (auto* button = rig_->panel->findChild<QPushButton*>(QString::fromLatin1(name))) return button->text();
        return QStringLiteral("<no such control>");
    }

    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<PanelRig> rig_;
};

}  // namespace rvatest
