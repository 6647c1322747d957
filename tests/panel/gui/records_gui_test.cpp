// Recording, playback and the menu's converter through the real windows,
// against the simulator.
#include "image_pixels.h"
#include "panel_fixture.h"
#include "progress_window.h"
#include "record_file.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>

#include <filesystem>
#include <fstream>

using namespace rvatest;
namespace fs = std::filesystem;

namespace {

// The settings keep red in the lowest byte, green in the next and blue in the third, so 0x0000FF
// becomes qRgb(255, 0, 0). qRgb also sets full alpha, which lets the result be compared with the
// pixels of the picture.
QRgb toRgb(rva::panel::Color c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

class RecordsGui : public PanelTest {
protected:
    // The folder is the one start() hands to the program, so files written here before start()
    // already lie in the program's folder.
    std::string path(const char* name) const {
        return (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
    // Every record the recording took is on disk.
    bool recordsKept() {
        // Equal counts show only that nothing is left to write, not that anything was recorded, so
        // the tests also check the file or its size.
        const auto& records = rig_->panel().records();
        return records.RecordFileCount == records.RecordIndex;
    }
    // Writes the settings directly, past the controls, so it has to run before the press that
    // starts recording or playback. Both values are text, as the settings keep them: the interval
    // in seconds, the length in minutes or "Continuous".
    void setRecording(const char* intervalSeconds, const char* minutes) {
        rig_->state().Settings.RecordSetting.RecordInterval = intervalSeconds;
        rig_->state().Settings.RecordSetting.RecordTime = minutes;
    }
};

// Takes one recording through its whole life: record while acquiring, stop, overlay it on the live
// trace, then replay it with acquisition stopped. Each stage waits for the state that the next one
// relies on.
TEST_F(RecordsGui, RecordContinuouslyThenOverlayAndReplayTheRecording) {
    start();
    startAcquiring();
    setRecording("0.2", "Continuous");
    // Queued before the press, because the recording asks for its file name through the presenter.
    rig_->presenter.paths.push_back(path("run.spf"));
    press("cmdRecord");
    // Checked with no wait: loading is barred from the press on, even before the file exists.
    EXPECT_FALSE(rig_->find<QPushButton>("cmdLoadRecord")->isEnabled());
    // The writer makes the new file; then the recording runs.
    ASSERT_TRUE(waitFor([&] { return text("cmdRecord") == "Stop"; }));
    // A record takes 1060 bytes, so this waits for at least five, 5300 bytes. The exists() test
    // comes first because file_size throws when there is no file.
    ASSERT_TRUE(waitFor([&] { return fs::exists(path("run.spf")) && fs::file_size(path("run.spf")) >= 5 * 1060; }));
    press("cmdRecord");
    EXPECT_EQ(text("cmdRecord"), "Record");
    // The caption changes at once, but the writer may still hold records. The size read below is
    // final only after this wait.
    ASSERT_TRUE(waitFor([&] { return recordsKept(); })) << "every record taken reaches the file";
    const auto size = fs::file_size(path("run.spf"));
    EXPECT_EQ(size % 1060, 0u) << "whole records only";
    // The records in memory and those on disk must agree: a file of 5300 bytes means five in
    // TraceRecords.
    EXPECT_EQ(rig_->panel().records().TraceRecords.size(), size / 1060);
    EXPECT_TRUE(rig_->find<QPushButton>("cmdPlayRecord")->isEnabled());
    EXPECT_TRUE(rig_->find<QPushButton>("cmdSaveRecord")->isEnabled());

    // Overlay while acquiring: the recorded trace appears in the play colour.
    const QRgb play = toRgb(rig_->state().Settings.PlayColor);
    press("cmdPlayRecord");
    EXPECT_EQ(text("cmdPlayRecord"), "Pause");
    EXPECT_FALSE(rig_->find<QPushButton>("cmdRecord")->isEnabled());
    // The overlay is drawn as events run, hence the wait. The threshold of 300 pixels asks for a
    // real trace, not a few stray points.
    ASSERT_TRUE(waitFor([&] { return pixelsOf(rig_->display().picture(), play) > 300; }));

    // Replay with acquisition stopped: the records become the trace on
    // screen, with their settings in the controls.
    press("cmdStart");
    // A tick may still be under way when Start is pressed again; it has to end before the controls
    // can be taken as the replay's.
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return rig_->panel().records().RecordShown >= 1; }));
    // A replayed centre is shown without padding, "80" here and "123.45" in the slider test,
    // whereas a fresh program shows "80.000".
    EXPECT_EQ(text("txtCenterFreq"), "80");
    EXPECT_EQ(text("cboSpan"), "1MHZ/DIV");
    EXPECT_GT(pixelsOf(rig_->display().picture(), play), 300) << "the replayed trace in the play colour";
    press("cmdPlayRecord");
    EXPECT_EQ(text("cmdPlayRecord"), "Play");
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

// The status line counts the records taken and the time the recording has
// run, and says at the end what it took.
TEST_F(RecordsGui, TheStatusLineCountsARecordingsRecordsAndItsTime) {
    start();
    startAcquiring();
    setRecording("0.2", "Continuous");
    rig_->presenter.paths.push_back(path("run.spf"));
    auto* status = rig_->program->mainWindow().findChild<QLabel*>(QStringLiteral("lblRecordStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible()) << "nothing recorded yet";
    // Group 1 is the count, group 2 the last digit of the seconds. The pattern fits only the first
    // ten seconds of a recording.
    const QRegularExpression running(QStringLiteral("^Recording: ([0-9]+) records?, 00:00:0([0-9])$"));
    press("cmdRecord");
    // While the text does not match, captured(2) is empty and toInt() gives 0, so the wait simply
    // goes on.
    ASSERT_TRUE(waitFor([&] { return running.match(status->text()).captured(2).toInt() >= 2; }))
        << status->text().toStdString();
    EXPECT_TRUE(status->isVisible());
    // Two seconds at 0.2 s would allow about ten records; asking for three leaves room for a slow
    // machine.
    EXPECT_GE(running.match(status->text()).captured(1).toInt(), 3) << status->text().toStdString();
    EXPECT_EQ(rig_->program->mainWindow().recordTally()->text(), QString()) << "no limit, no tally";
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return recordsKept(); }));
    // The expected count comes from the file, not the screen. Only the start of the text is
    // compared, since the last digit of the time varies from run to run.
    const auto records = fs::file_size(path("run.spf")) / 1060;
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Recorded: %1 records, 00:00:0").arg(records)))
        << status->text().toStdString();
}

// The position slider seeks and steps through a loaded file as playback
// shows its records: trace, settings and "Record k of n"; disabled while
// nothing plays.
TEST_F(RecordsGui, ThePositionSliderSeeksAndStepsThroughTheRecords) {
    {
        // The block closes the stream, so the file is complete before the program loads it.
        std::ofstream out(path("three.spf"), std::ios::binary);
        const double centres[] = {80, 123.45, 90};
        for (int k = 0; k < 3; ++k) {
            rva::panel::TraceRecord r;
            // Time stamps are in days: 56229 s is 15:37:09, and each record comes one second
            // later.
            r.TimeStamp = 37230 + (56229 + k) / 86400.0;
            r.CenterFreq = centres[k];
            r.Span = "2KHZ/DIV";
            r.RefLevel = -10;
            r.RBW = "3KHZ";
            // The points are 100, 200 and 300, so a single point of the trace tells which record
            // is on screen.
            r.Points.fill(static_cast<std::int16_t>(100 * (k + 1)));
            const auto slot = rva::panel::encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
    }
    start();
    // No step of the timer comes between the keys.
    setRecording("60", "1");
    auto* slider = rig_->panel().findChild<QSlider*>(QStringLiteral("sldPlayPosition"));
    auto* label = rig_->panel().findChild<QLabel*>(QStringLiteral("lblPlayPosition"));
    ASSERT_TRUE(slider && label);
    EXPECT_FALSE(slider->isEnabled()) << "nothing plays";
    rig_->presenter.paths.push_back(path("three.spf"));
    press("cmdLoadRecord");
    press("cmdPlayRecord");
    ASSERT_EQ(text("cmdPlayRecord"), "Pause");
    EXPECT_TRUE(slider->isEnabled());
    // The slider counts from 0 and the label from 1: three records give a maximum of 2 and "Record
    // 1 of 3".
    EXPECT_EQ(slider->maximum(), 2);
    EXPECT_EQ(label->text(), QStringLiteral("Record 1 of 3"));

    // All four signs must agree at once. For k = 1 they are a point of 200, the centre given,
    // "Record 2 of 3" and slider value 1.
    const auto shows = [&](int k, const char* centre) {
        return rig_->state().DisplayTrace[0] == 100 * (k + 1) && text("txtCenterFreq") == QLatin1String(centre) &&
               label->text() == QStringLiteral("Record %1 of 3").arg(k + 1) && slider->value() == k;
    };
    slider->setFocus();
    // The keys walk the positions 2, 1, 0 and back to 1, so both ends and both directions are
    // tried.
    QTest::keyClick(slider, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return shows(2, "90"); })) << label->text().toStdString();
    EXPECT_EQ(text("cboSpan"), "2KHZ/DIV");
    EXPECT_EQ(text("cboRefLevel"), "-10");
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return shows(1, "123.45"); })) << label->text().toStdString();
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return shows(0, "80"); })) << label->text().toStdString();
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return shows(1, "123.45"); })) << label->text().toStdString();

    press("cmdPlayRecord");
    EXPECT_EQ(text("cmdPlayRecord"), "Play");
    EXPECT_FALSE(slider->isEnabled()) << "paused";
    // 200 is the point value of the second record, where the last key left the slider.
    EXPECT_EQ(rig_->state().DisplayTrace[0], 200) << "the record sought stays on the screen";
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

// The simulator's 80 MHz carrier stands 30 dB above an upper limit at
// -60 dBm: every recorded sweep fails, and the status line counts them.
// A monitoring run left overnight with the windows minimised: nothing is
// drawn, yet every record carries the time its sweep arrived.
TEST_F(RecordsGui, AContinuousRecordingWithTheWindowMinimisedKeepsTheClock) {
    start();
    startAcquiring();
    setRecording("0.5", "Continuous");
    rig_->presenter.paths.push_back(path("night.spf"));
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return text("cmdRecord") == "Stop"; }));
    rig_->program->mainWindow().showMinimized();
    ASSERT_TRUE(rig_->program->mainWindow().isMinimized());
    // qWait keeps events running, which a plain sleep would not. At 0.5 s a record there is time
    // for about nine; the checks ask for five, spread over 2.5 s.
    QTest::qWait(4500);
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return recordsKept(); }));
    const rva::panel::RecordLoadResult kept = rva::panel::loadRecordFile(path("night.spf"));
    ASSERT_GE(kept.records.size(), 5u);
    // Days times 86400 gives seconds. The size check above also guarantees that front() and back()
    // exist.
    const double firstSeconds = kept.records.front().TimeStamp * 86400;
    const double lastSeconds = kept.records.back().TimeStamp * 86400;
    EXPECT_GE(lastSeconds - firstSeconds, 2.5) << "the time stamps move with the clock";
    for (std::size_t k = 1; k < kept.records.size(); ++k)
        EXPECT_GE(kept.records[k].TimeStamp, kept.records[k - 1].TimeStamp) << k;
}

// The limit is flat at -60 dBm from 75 to 85 MHz and the carrier at 80 MHz lies inside it, so no
// sweep can pass and both numbers of the tally must stay equal.
TEST_F(RecordsGui, ARecordingAgainstAnUpperLimitCountsItsFailingSweeps) {
    // An ofstream makes no folders, so Working has to exist before the mask is written.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Working")));
    {
        // 75 MHz at -60 dBm, then 85 MHz at -60 dBm.
        const unsigned char bytes[] = {0, 0, 0, 0, 0, 0xC0, 0x52, 0x40, 0, 0, 0, 0, 0, 0, 0x4E, 0xC0,
                                       0, 0, 0, 0, 0, 0x40, 0x55, 0x40, 0, 0, 0, 0, 0, 0, 0x4E, 0xC0};
        // The stream is a temporary and closes at the end of the statement, leaving the file
        // complete before start().
        std::ofstream(path("Working/mask.lim"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    start();
    startAcquiring();
    auto* limit = rig_->find<QComboBox>("cboLim(0)");
    limit->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself, here and for the role below.
    emit limit->activated(1);
    rig_->find<QCheckBox>("chkLim(0)")->setChecked(true);
    auto* role = rig_->find<QComboBox>("cboLimRole(0)");
    role->setCurrentIndex(1);  // Upper
    emit role->activated(1);

    QLabel* tally = rig_->program->mainWindow().recordTally();
    setRecording("0.2", "Continuous");
    rig_->presenter.paths.push_back(path("run.spf"));
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return tally->text().startsWith(QStringLiteral("Recording: 3 of 3 sweeps")); }));
    // The count and the time come first, the tally after them.
    auto* status = rig_->program->mainWindow().findChild<QLabel*>(QStringLiteral("lblRecordStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Recording: [0-9]+ records?, 00:00:0[0-9]$"))
                    .match(status->text())
                    .hasMatch())
        << status->text().toStdString();
    EXPECT_LT(status->x(), tally->x());
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return recordsKept(); }));
    const auto records = fs::file_size(path("run.spf")) / 1060;
    // One arg() call fills both places marked %1: four records give "4 of 4 sweeps".
    const QString expected = QStringLiteral("Recorded: %1 of %1 sweeps failed the limit, the first at ").arg(records);
    EXPECT_TRUE(tally->text().startsWith(expected)) << tally->text().toStdString();
    EXPECT_TRUE(tally->text().contains(QStringLiteral("MHZ +"))) << tally->text().toStdString();
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

TEST_F(RecordsGui, TheMenuConverterWritesOneLinePerRecordAndShowsItsProgress) {
    {
        std::ofstream out(path("three.spf"), std::ios::binary);
        for (int k = 0; k < 3; ++k) {
            rva::panel::TraceRecord r;
            r.TimeStamp = 37230 + (56229 + k) / 86400.0;  // 2001/12/05 15:37:09 + k s
            r.CenterFreq = 80;
            r.Span = "2KHZ/DIV";
            r.RBW = "3KHZ";
            // The points are -5, -4 and -3, so each line of the text shows which record it came
            // from.
            r.Points.fill(static_cast<std::int16_t>(k - 5));
            const auto slot = rva::panel::encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
    }
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    // The test triggers the action without opening the menu, so it brings the enabled states up to
    // date itself.
    main.updateCommandActions();
    ASSERT_TRUE(main.converterAction()->isEnabled());

    // Refused while acquiring.
    startAcquiring();
    // The refusal comes as a message, the only one of this test; the count of 1 is checked again
    // at the end.
    main.converterAction()->trigger();
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text, "Please press [Stop] button to stop getting trace.");
    press("cmdStart");
    ASSERT_TRUE(waitForHandlers());

    // Source first, then target. The assignment replaces whatever is still queued.
    rig_->presenter.paths = {path("three.spf"), path("three.txt")};
    main.converterAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return rig_->program->converter().pending() == 0; }));
    // Read as binary, so that the CR LF line ends counted below arrive unchanged.
    std::ifstream in(path("three.txt"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(all.rfind("2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV,-5,-5,", 0), 0u) << all.substr(0, 60);
    std::size_t lines = 0;
    // Stepping on by 2 passes the pair just found. A count of 3 for three records means that the
    // last line is ended too.
    for (std::size_t at = all.find("\r\n"); at != std::string::npos; at = all.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(all.find("2001/12/05 15:37:11,80,3KHZ,0,2KHZ/DIV,-3,"), std::string::npos);

    auto* progress = main.findChild<rva::panel::ProgressWindow*>(QStringLiteral("frmProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "File Converted");
    EXPECT_EQ(progress->findChild<QLabel*>(QStringLiteral("Label1"))->text(), "Record 3 of 3");
    EXPECT_EQ(progress->findChild<QLabel*>(QStringLiteral("lblSource"))->text(),
              QString::fromStdString(path("three.spf")));
    auto* ok = progress->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    // The window goes only as events run, so it is looked up afresh each time; the progress
    // pointer must not be used after the click.
    EXPECT_TRUE(
        waitFor([&] { return main.findChild<rva::panel::ProgressWindow*>(QStringLiteral("frmProgress")) == nullptr; }));
    EXPECT_EQ(rig_->presenter.messages.size(), 1u);
}

}  // namespace
