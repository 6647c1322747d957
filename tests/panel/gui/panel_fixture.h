// The whole program as rvapanel puts it together (main window, display
// window, control panel, the facade on its link thread), on the offscreen
// platform, against the simulator through the real library. Message boxes
// are recorded, and "quit" only counts.
#pragma once

#include "control_panel.h"
#include "program.h"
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
#include <optional>

namespace rvatest {

struct ProgramRig {
    explicit ProgramRig(const std::string& programFolder) {
        rva::panel::Program::Options options;
        options.programFolder = programFolder;
        options.libraryFolder = RVA236_DIR;
        options.presenter = &presenter;
        options.portInUse = [](int) -> rva::panel::Task<bool> { co_return false; };
        options.quit = [this] { ++quits; };
        program = std::make_unique<rva::panel::Program>(std::move(options));
        program->start();
        QCoreApplication::processEvents();
    }

    rva::panel::ControlPanel& panel() { return program->panel(); }
    rva::panel::MeasurementState& state() { return program->state(); }
    rva::panel::InstrumentFacade& facade() { return program->facade(); }
    rva::panel::DisplayWindow& display() { return program->display(); }
    rva::panel::ControlPanelLogic& logic() { return panel().logic(); }

    template <typename W>
    W* find(const char* name) {
        W* w = panel().findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    rva::panel::RecordingPresenter presenter;
    int quits = 0;
    std::unique_ptr<rva::panel::Program> program;
};

class PanelTest : public ::testing::Test {
protected:
    // Starts the simulator on port 1 (before the library is first called,
    // since loading it opens port 1) and brings up the program.
    void start(std::vector<std::string> simArgs = {"--no-pacing", "--settle-ms", "150"}) {
        sim_ = std::make_unique<SimProcess>(std::move(simArgs));
        ::setenv("RVA236_COM1", sim_->devicePath().c_str(), 1);
        ASSERT_TRUE(dir_.isValid());
        rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
        // The port selection of the first activation has reached the library.
        ASSERT_TRUE(waitFor([&] { return rig_->program->linkIdle(std::chrono::milliseconds(0)); }));
    }
    void TearDown() override {
        if (rig_) rig_->panel().skipSaving();
        // A call still hanging on a silent line ends at once when the line
        // hangs up.
        if (sim_) sim_->stop();
        rig_.reset();
    }

    // Waits, letting events run, until `done` or the time is up.
    static bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }
    // Waits until no handler of the panel waits for the analyzer any more
    // (while acquiring, a tick may be under way at any moment).
    // The writer has written everything handed to it, and the window has
    // taken the outcome.
    bool waitForDisk(int ms = 10000) {
        const bool idle = waitFor([&] { return rig_->program->diskIdle(std::chrono::milliseconds(0)); }, ms);
        QCoreApplication::processEvents();
        return idle;
    }
    bool waitForHandlers(int ms = 10000) {
        return waitFor(
            [&] {
                auto& logic = rig_->logic();
                return logic.settings().pending() == 0 && logic.acquisition().handlersUnderWay() == 0 &&
                       rig_->program->linkIdle(std::chrono::milliseconds(0)) && !rig_->state().EditPending;
            },
            ms);
    }
    // Runs a task of the facade to its end, the window serving events meanwhile.
    template <class T>
    T run(rva::panel::Task<T> task) {
        std::optional<T> result;
        rva::panel::TaskScope scope;
        scope.spawn(store(std::move(task), result));
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(T {});
    }
    void run(rva::panel::Task<> task) {
        bool done = false;
        rva::panel::TaskScope scope;
        scope.spawn(finish(std::move(task), done));
        EXPECT_TRUE(waitFor([&] { return done; }));
    }

    // The operator types `typed` over what a box shows, key by key.
    void typeInto(const char* boxName, const QString& typed) {
        auto* box = rig_->find<QLineEdit>(boxName);
        box->setFocus();
        box->selectAll();
        // Nothing typed over the whole text clears it.
        if (typed.isEmpty()) QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);
    }
    void press(const char* buttonName) { QTest::mouseClick(rig_->find<QPushButton>(buttonName), Qt::LeftButton); }
    // Start pressed and the link check passed.
    void startAcquiring() {
        press("cmdStart");
        ASSERT_TRUE(waitFor([&] { return rig_->state().TraceRunning; }));
    }
    QString text(const char* name) {
        QWidget& panel = rig_->panel();
        if (auto* edit = panel.findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
        if (auto* combo = panel.findChild<QComboBox*>(QString::fromLatin1(name))) return combo->currentText();
        if (auto* button = panel.findChild<QPushButton*>(QString::fromLatin1(name))) return button->text();
        return QStringLiteral("<no such control>");
    }

    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ProgramRig> rig_;

private:
    template <class T>
    static rva::panel::Task<> store(rva::panel::Task<T> task, std::optional<T>& result) {
        result.emplace(co_await std::move(task));
    }
    static rva::panel::Task<> finish(rva::panel::Task<> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
};

}  // namespace rvatest
