// Ending the program with writes under way: a Save's copy beside the
// recording's last records. The window says what it finishes, the windows
// go on being drawn, a copy can be cancelled, and the records always land.
#include "finishing_window.h"

#include "main_window.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace rva::panel;
using namespace std::chrono_literals;

namespace {

TEST(FinishingWindow, SaysWhatItFinishesAndLetsTheCopyGoButNeverTheRecords) {
    ManualDispatcher gui;
    DiskWriterThread writer(gui);
    auto copy = std::make_shared<BulkCopy>("Saving /data/copy.spf");
    std::atomic<bool> copying {false};
    // A copy that would go on for good unless cancelled.
    writer.submitBulk(copy,
                      [&] {
                          std::uint64_t done = 0;
                          copying = true;
                          while (copy->advance(++done, 1000000)) std::this_thread::sleep_for(1ms);
                      },
                      {});
    // The recording's last records, on a slow disk.
    std::atomic<bool> recordsWritten {false};
    writer.submit(
        [&] {
            std::this_thread::sleep_for(300ms);
            recordsWritten = true;
        },
        {});
    while (!copying.load()) std::this_thread::sleep_for(1ms);

    FinishingWindow finishing(writer);
    int turns = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++turns; });
    probe.start(10);
    QString said;
    bool cancelShown = false;
    QTimer::singleShot(200, &finishing, [&] {
        said = finishing.text();
        auto* cancel = finishing.findChild<QPushButton*>(QStringLiteral("cmdCancelCopy"));
        cancelShown = cancel != nullptr && cancel->isVisible();
        if (cancel) cancel->click();
    });
    finishing.waitForWrites();

    EXPECT_TRUE(
        said.startsWith(QStringLiteral("Finishing the writes to disk before the program ends.\n"
                                       "Saving /data/copy.spf: ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral(" of 1000000 records (0 %)"))) << said.toStdString();
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(copy->cancelled());
    EXPECT_TRUE(recordsWritten.load()) << "the records are not given up";
    EXPECT_FALSE(writer.busy());
    EXPECT_GE(turns, 10) << "the event loop was not served while the writes were finished";
    EXPECT_FALSE(finishing.isVisible());
}

TEST(FinishingWindow, NothingToFinishShowsNothing) {
    ManualDispatcher gui;
    DiskWriterThread writer(gui);
    FinishingWindow finishing(writer);
    finishing.waitForWrites();
    EXPECT_FALSE(finishing.isVisible());
}

// The Cancel beside a Save's progress on the status line comes and goes
// with the progress, and asks for the Save to stop.
TEST(FinishingWindow, TheStatusLineOffersToCancelASave) {
    RecordingPresenter presenter;
    MainWindow main(presenter);
    main.show();
    auto* cancel = main.findChild<QPushButton*>(QStringLiteral("cmdCancelSave"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
    QSignalSpy asked(&main, &MainWindow::cancelSaveRequested);
    main.showRecordProgress(QStringLiteral("Saving /data/run.spf: 1 of 4 records (25 %)"));
    EXPECT_TRUE(cancel->isVisible());
    cancel->click();
    EXPECT_EQ(asked.count(), 1);
    main.showRecordProgress({});
    EXPECT_FALSE(cancel->isVisible());
}

}  // namespace
