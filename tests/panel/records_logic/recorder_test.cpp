// Recording, Save, Load and playback without a window: the records taken,
// when a recording stops, what reaches the disk, and what playback shows.
#include "recorder.h"

#include "comma_locale.h"
#include "fake_library.h"
#include "fake_panel_view.h"
#include "file_size_limit.h"
#include "frame_bytes.h"
#include "limit_slots.h"
#include "manual_disk_writer.h"
#include "player.h"
#include "recording_presenter.h"
#include "screen_inputs.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace rvatest;
namespace fs = std::filesystem;

class FakeRecordPanel : public RecordPanel {
public:
    std::map<Button, bool> enabled {
        {Button::Record, true}, {Button::Play, false}, {Button::Save, false}, {Button::Load, true}};
    std::string recordCaption = "Record";
    std::string play = "Play";
    int interval = 0;
    int beeps = 0;

    void setButtonEnabled(Button button, bool on) override { enabled[button] = on; }
    void setRecordCaption(const std::string& caption) override { recordCaption = caption; }
    // cmdPlayRecord's caption follows the state, as the window's does.
    void watchPlayback(Observed<PlayState>& playback) {
        watching_ =
            playback.subscribe([this](PlayState state) { play = state == PlayState::Playing ? "Pause" : "Play"; });
    }
    Subscription watching_;
    void setTimerPlayInterval(int ms) override { interval = ms < 0 ? 0 : ms; }
    int timerPlayInterval() const override { return interval; }
    void beep() override { ++beeps; }
    void showTally(const std::string& text) override { tallies.push_back(text); }
    void showRecordStatus(const std::string& text) override { statuses.push_back(text); }
    void showPlayPosition(std::optional<PlayPosition> at) override { position = at; }
    std::optional<PlayPosition> position;
    std::vector<std::string> statuses;
    void showProgress(const std::string& text) override { progress.push_back(text); }
    std::vector<std::string> tallies;
    std::vector<std::string> progress;
};

// A day and 14 seconds: a minute later the difference of the two date
// values is 59.9999995 seconds, so counting by day fractions would truncate
// it to 59.
constexpr double kStartDay = 46372;
constexpr int kStartSecond = 14;
double at(int second) { return kStartDay + second / 86400.0; }

TraceRecord record(double centerMHz, std::int16_t level, double stamp) {
    TraceRecord r;
    r.TimeStamp = stamp;
    r.CenterFreq = centerMHz;
    r.Span = "1MHZ/DIV";
    r.RefLevel = -10;
    r.RBW = "220KHZ";
    r.Points.fill(level);
    return r;
}

class Records : public testing::Test {
protected:
    Records() {
        state_.Settings = firstRunSettings();
        state_.TraceRunning = true;
        state_.CurrentTraceColor = state_.Settings.TraceColor;
        view_.watch(state_.sweeps);
        panel_.watchPlayback(state_.Playback);
    }
    void setTimes(const char* intervalSeconds, const char* minutes) {
        state_.Settings.RecordSetting.RecordInterval = intervalSeconds;
        state_.Settings.RecordSetting.RecordTime = minutes;
    }
    // One TimerPlay tick with a fresh sweep on screen, taken at `second`.
    void tick(int second, std::int16_t level) {
        fake_.queueFrame(FrameBytes().header("080000", 9, 3, "220KHZ ").allPoints(level).bytes);
        runToEnd(gui_, facade_.AcquireTrace(1));
        state_.DisplayTrace = state_.TraceData;
        SweepValue sweep = *facade_.lastSweep();
        sweep.timeStamp = at(second);
        state_.sweeps.publish(std::make_shared<const SweepValue>(sweep));
        if (state_.RecordOn) {
            recorder_.tick();
        } else {
            player_.step();
        }
        if (diskKeepsUp_) settle();
    }
    // The writer does all it was given, on both lanes, and the GUI thread
    // takes the outcome, until neither has anything left (timers are not
    // advanced).
    void settle() {
        while (writer_.runAll() + writer_.runBulkAll() + gui_.runPending() > 0) {
        }
    }
    // cmdRecord, and the start or stop as far as it goes without waiting.
    void pressRecord() {
        recorder_.cmdRecord_Click();
        settle();
    }
    std::string file(const char* name) const { return folder_.path() + "/" + name; }
    void writeRecords(const std::string& path, const std::vector<TraceRecord>& records, std::size_t extraBytes = 0) {
        std::ofstream out(path, std::ios::binary);
        for (const TraceRecord& r : records) {
            const RecordSlot slot = encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
        out.write(std::string(extraBytes, 'x').data(), static_cast<std::streamsize>(extraBytes));
    }

    TempFolder folder_;
    FakeLibrary fake_ {FAKE_RVA236_DIR};
    LibraryBinding binding_ {FAKE_RVA236_DIR, [](const std::string&) {}};
    ManualDispatcher gui_;
    InlineLink link_ {binding_, gui_};
    MeasurementState state_;
    InstrumentFacade facade_ {link_, state_.TraceData, gui_, [this] { return gui_.nowMs(); }};
    RecordingPresenter presenter_;
    // The wall clock's second.
    int clockSecond_ = kStartSecond;
    PanelContext context_ {state_,
                           facade_,
                           presenter_,
                           gui_,
                           folder_.path(),
                           [](int) -> Task<bool> { co_return false; },
                           [this] { return at(clockSecond_); }};
    FakePanelView view_;
    FakeRecordPanel panel_;
    RecordsState records_;
    ManualDiskWriter writer_ {gui_};
    // Each tick lets the writer finish its work; false: the disk is slow.
    bool diskKeepsUp_ = true;
    // The limit verdicts the next ticks see, in order; none: not judged.
    std::deque<LimitVerdict> verdicts_;
    Recorder recorder_ {panel_, view_, context_, records_, writer_, [this] {
                            if (verdicts_.empty()) return LimitVerdict {};
                            const LimitVerdict v = verdicts_.front();
                            verdicts_.pop_front();
                            return v;
                        }};
    Player player_ {panel_, view_, view_, context_, records_, writer_};
};

TEST_F(Records, ATimedRecordingStopsOnTheFirstTickAMinuteOnAndKeepsThatRecord) {
    setTimes("1", "1");
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    EXPECT_EQ(records_.TraceRecords.size(), 61u) << "60 slots and a spare";
    EXPECT_EQ(panel_.interval, 1000);
    EXPECT_EQ(panel_.recordCaption, "Stop");
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Play]);
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Save]);
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Load]);

    for (int k = 1; k <= 59; ++k) tick(kStartSecond + k, static_cast<std::int16_t>(k));
    EXPECT_TRUE(state_.RecordOn);
    EXPECT_EQ(records_.RecordElapsed, 59);
    tick(kStartSecond + 60, 60);
    EXPECT_FALSE(state_.RecordOn) << "60 whole seconds have passed";
    EXPECT_EQ(records_.RecordElapsed, 60);
    EXPECT_EQ(panel_.beeps, 1);
    EXPECT_EQ(records_.RecordIndex, 60);
    EXPECT_EQ(records_.TraceRecords[59].Points[0], 60) << "the record of the stopping tick stays";
    EXPECT_DOUBLE_EQ(records_.TraceRecords[59].TimeStamp, at(kStartSecond + 60));
    EXPECT_DOUBLE_EQ(records_.TraceRecords[0].CenterFreq, 80.0);
    EXPECT_EQ(records_.TraceRecords[0].Span.padded(), "1MHZ/DIV    ");
    EXPECT_EQ(records_.TraceRecords[0].RBW.padded(), "220KHZ  ");
    EXPECT_EQ(records_.TraceRecords[0].RefLevel, 0);
    EXPECT_FALSE(records_.TraceRecords[60].inUse());
    EXPECT_EQ(panel_.recordCaption, "Record");
    EXPECT_EQ(panel_.interval, 0);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Play]);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Save]);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Load]);
}

// Each record is the sweep as it arrived: its own time stamp and settings,
// whatever the display drew meanwhile (a minimised window draws nothing and
// leaves TraceTime where it was) and whatever was picked to look at.
TEST_F(Records, ARecordIsTheLastLiveSweepNotWhatTheDisplayLastDrewOrShows) {
    setTimes("1", "Continuous");
    presenter_.paths.push_back(file("run.spf"));
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    state_.TraceTime = at(1);  // drawn last long ago
    tick(kStartSecond + 1, 11);
    tick(kStartSecond + 2, 12);
    // A record picked for a look while recording: on screen as a picked
    // sweep, but no live one.
    TraceRecord picked = record(151, 700, at(99));
    player_.showRecord(picked);
    recorder_.tick();
    settle();
    tick(kStartSecond + 3, 13);
    pressRecord();
    settle();
    const RecordLoadResult kept = loadRecordFile(file("run.spf"));
    ASSERT_EQ(kept.records.size(), 4u);
    const double stamps[] = {at(kStartSecond + 1), at(kStartSecond + 2), at(kStartSecond + 2), at(kStartSecond + 3)};
    const int levels[] = {11, 12, 12, 13};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(kept.records[k].TimeStamp, stamps[k]);
        EXPECT_EQ(kept.records[k].Points[0], levels[k]);
        EXPECT_DOUBLE_EQ(kept.records[k].CenterFreq, 80.0);
    }
}

TEST_F(Records, ATimedRecordingNeverWritesPastItsLastSlot) {
    setTimes("1", "1");
    pressRecord();
    // Acquisition stopped meanwhile: the trace time stands still.
    for (int k = 1; k <= 70 && state_.RecordOn; ++k) tick(kStartSecond + 5, static_cast<std::int16_t>(k));
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(records_.RecordIndex, 61);
    EXPECT_EQ(records_.TraceRecords.size(), 61u);
    EXPECT_TRUE(records_.TraceRecords[60].inUse());
    EXPECT_EQ(panel_.beeps, 1);
}

TEST_F(Records, RecordWhileAcquisitionIsStoppedChangesNothing) {
    state_.TraceRunning = false;
    pressRecord();
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.recordCaption, "Record");
    EXPECT_EQ(panel_.interval, 0);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Load]);
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(Records, AContinuousRecordingPutsEveryTickOnDiskAndSaveAndPlayUseThem) {
    setTimes("0.5", "Continuous");
    presenter_.paths.push_back(file("night.spf"));
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    EXPECT_EQ(panel_.interval, 500);
    for (int k = 1; k <= 5; ++k) {
        tick(kStartSecond + k, static_cast<std::int16_t>(100 * k));
        EXPECT_EQ(fs::file_size(file("night.spf")), 1060u * static_cast<unsigned>(k)) << "durable at every tick";
    }
    pressRecord();  // Stop
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(fs::file_size(file("night.spf")), 5u * 1060u) << "stopping adds nothing";
    ASSERT_EQ(records_.TraceRecords.size(), 5u) << "the records of the file, not the last one alone";
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(records_.TraceRecords[std::size_t(k)].Points[0], 100 * (k + 1));
        EXPECT_DOUBLE_EQ(records_.TraceRecords[std::size_t(k)].TimeStamp, at(kStartSecond + k + 1));
    }

    presenter_.paths.push_back(file("copy.spf"));
    recorder_.cmdSaveRecord_Click();
    settle();
    EXPECT_EQ(fs::file_size(file("copy.spf")), 5u * 1060u);
    EXPECT_TRUE(presenter_.messages.empty());
}

// The tally counts the recorded sweeps a limit judged and the failing ones,
// and keeps the first failure's time, frequency and excess.
TEST_F(Records, ARecordingKeepsACountOfItsFailingSweeps) {
    constexpr LimitVerdict kUnjudged {};
    constexpr LimitVerdict kPass {true, true, 0, 0};
    struct Case {
        const char* name;
        std::vector<LimitVerdict> verdicts;
        const char* whileRecording;  // after the last tick
        const char* afterwards;
    };
    const std::vector<Case> cases {
        {"no limit with a role", {kUnjudged, kUnjudged}, "", ""},
        {"all pass",
         {kPass, kPass, kPass},
         "Recording: 3 sweeps judged, all passed the limit",
         "Recorded: 3 sweeps judged, all passed the limit"},
        {"one sweep",
         {kPass},
         "Recording: 1 sweep judged, all passed the limit",
         "Recorded: 1 sweep judged, all passed the limit"},
        {"two fail, the first counts",
         {kPass, {true, false, 82.66, 0.1}, {true, false, 80.5, 2.04}, kUnjudged, kPass},
         "Recording: 2 of 4 sweeps failed the limit, the first at 00:00:16 (FAIL 82.660MHZ +0.1dB)",
         "Recorded: 2 of 4 sweeps failed the limit, the first at 00:00:16 (FAIL 82.660MHZ +0.1dB)"},
    };
    setTimes("1", "Continuous");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter_.paths.push_back(file((std::string(c.name) + ".spf").c_str()));
        pressRecord();
        ASSERT_TRUE(state_.RecordOn);
        ASSERT_EQ(panel_.tallies, std::vector<std::string>({""})) << "a new recording starts a new tally";
        verdicts_.assign(c.verdicts.begin(), c.verdicts.end());
        for (int k = 1; k <= static_cast<int>(c.verdicts.size()); ++k) tick(kStartSecond + k, 100);
        const std::string last = panel_.tallies.back();
        EXPECT_EQ(last, c.whileRecording);
        pressRecord();  // Stop
        EXPECT_EQ(panel_.tallies.back(), c.afterwards);
        panel_.tallies.clear();
    }
}

TEST(RecordingStatusText, CountsTheRecordsAndTheTimeElapsed) {
    const struct Case {
        std::int32_t records, seconds;
        bool recording;
        const char* text;
    } cases[] = {
        {0, 0, true, "Recording: 0 records, 00:00:00"},
        {1, 1, true, "Recording: 1 record, 00:00:01"},
        {37, 72, true, "Recording: 37 records, 00:01:12"},
        {9001, 1799, true, "Recording: 9001 records, 00:29:59"},
        {180000, 36000, true, "Recording: 180000 records, 10:00:00"},
        {5, 360000, false, "Recorded: 5 records, 100:00:00"},
        {1, 3600, false, "Recorded: 1 record, 01:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(recordingStatusText(c.records, c.seconds, c.recording), c.text);
}

// The status line follows a recording once a second, however often it
// takes a record (a screen reader speaks every change), with or without a
// limit judging its sweeps, and says at the end what it took.
TEST_F(Records, TheStatusLineCountsTheRecordsAndTheTimeOnceASecond) {
    for (const bool judged : {false, true}) {
        SCOPED_TRACE(judged ? "with a limit" : "without a limit");
        panel_.statuses.clear();
        panel_.tallies.clear();
        clockSecond_ = kStartSecond;
        setTimes("0.2", "Continuous");
        presenter_.paths.push_back(file(judged ? "judged.spf" : "plain.spf"));
        pressRecord();
        ASSERT_TRUE(state_.RecordOn);
        EXPECT_EQ(panel_.statuses, std::vector<std::string>({"Recording: 0 records, 00:00:00"}));
        // Five records a second, for two seconds and a half.
        for (int k = 1; k <= 12; ++k) {
            if (judged) verdicts_.push_back(LimitVerdict {true, true, 0, 0});
            tick(kStartSecond, 100);
            if (k % 5 == 0) ++clockSecond_;
            gui_.advance(200);
        }
        EXPECT_EQ(panel_.statuses,
                  std::vector<std::string>({"Recording: 0 records, 00:00:00", "Recording: 5 records, 00:00:01",
                                            "Recording: 10 records, 00:00:02"}));
        if (judged) {
            EXPECT_EQ(panel_.tallies.back(), "Recording: 12 sweeps judged, all passed the limit");
        }
        pressRecord();  // Stop
        EXPECT_EQ(panel_.statuses.back(), "Recorded: 12 records, 00:00:02");
        const std::size_t shown = panel_.statuses.size();
        gui_.advance(3000);
        EXPECT_EQ(panel_.statuses.size(), shown) << "nothing more once it has ended";
    }
}

// A timed recording that ends by itself counts the record of its last
// tick; a start undone by a cancelled dialog says nothing.
TEST_F(Records, TheStatusLineCountsTheLastRecordOfATimedRecording) {
    setTimes("1", "1");
    pressRecord();
    for (int k = 1; k <= 60; ++k) {
        clockSecond_ = kStartSecond + k;
        tick(kStartSecond + k, 1);
    }
    ASSERT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.statuses.back(), "Recorded: 60 records, 00:01:00");
    EXPECT_EQ(std::count_if(panel_.statuses.begin(), panel_.statuses.end(),
                            [](const std::string& s) { return s.starts_with("Recorded"); }),
              1);

    panel_.statuses.clear();
    setTimes("1", "Continuous");
    presenter_.paths.push_back("");  // the dialog cancelled
    pressRecord();
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_TRUE(panel_.statuses.empty());
}

// The status line's tally in the C library's decimal-comma locale of a
// German desktop: the verdict in it keeps its points.
TEST(RecordTallyText, KeepsItsPointsUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    const RecordTally tally {4, 2, at(16), 82.66, 0.1};
    EXPECT_EQ(tallyText(tally, true),
              "Recording: 2 of 4 sweeps failed the limit, the first at 00:00:16 (FAIL 82.660MHZ +0.1dB)");
}

TEST_F(Records, NoRecordIsTakenWhileTheAdapterIsAway) {
    setTimes("1", "Continuous");
    presenter_.paths.push_back(file("away.spf"));
    pressRecord();
    verdicts_.assign(3, LimitVerdict {true, false, 82.66, 0.1});
    tick(kStartSecond + 1, 100);
    state_.AdapterAway = true;
    tick(kStartSecond + 1, 100);  // the trace on screen stands still
    state_.AdapterAway = false;
    tick(kStartSecond + 3, 300);
    EXPECT_EQ(fs::file_size(file("away.spf")), 2u * 1060u);
    EXPECT_EQ(panel_.tallies.back(),
              "Recording: 2 of 2 sweeps failed the limit, the first at 00:00:15 (FAIL 82.660MHZ +0.1dB)");
}

TEST_F(Records, AnExistingFileIsReplacedOnlyWhenConfirmed) {
    setTimes("1", "Continuous");
    writeRecords(file("old.spf"), {record(90, 1, at(0)), record(91, 2, at(1)), record(92, 3, at(2))});

    // No, then the dialog is cancelled: the start is undone, the file stays.
    presenter_.paths = {file("old.spf"), std::nullopt};
    presenter_.answers = {Presenter::Answer::No};
    pressRecord();
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.recordCaption, "Record");
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Play]);
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Save]);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Load]);
    EXPECT_EQ(fs::file_size(file("old.spf")), 3u * 1060u);
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, file("old.spf") + " existed!\nReplace it?");
    EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::YesNo);

    // Yes: a second later the recording starts a new file at record 1.
    presenter_.paths = {file("old.spf")};
    presenter_.answers = {Presenter::Answer::Yes};
    pressRecord();
    EXPECT_EQ(panel_.interval, 0) << "not recording before the wait";
    const std::uint64_t before = gui_.nowMs64();
    gui_.runUntilIdle();
    settle();
    EXPECT_EQ(gui_.nowMs64() - before, 1000u);
    ASSERT_TRUE(state_.RecordOn);
    tick(kStartSecond + 1, 7);
    EXPECT_EQ(fs::file_size(file("old.spf")), 1060u);
    EXPECT_EQ(loadRecordFile(file("old.spf")).records.at(0).Points[0], 7);
}

TEST_F(Records, AFailedAppendStopsTheRecordingAndSaysWhy) {
    setTimes("1", "Continuous");
    fs::create_directory(file("sub"));
    presenter_.paths.push_back(file("sub") + "/night.spf");
    pressRecord();
    tick(kStartSecond + 1, 1);
    tick(kStartSecond + 2, 2);
    fs::remove_all(file("sub"));  // the folder goes away
    tick(kStartSecond + 3, 3);
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.recordCaption, "Record");
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages.front().text,
              file("sub") +
                  "/night.spf: No such file or directory\n"
                  "The recording stopped. The file holds the 2 records taken before.");
}

// A slow disk: the ticks go on while nothing is written yet; the records
// then go to the file in order, all that waited in one flush, and count as
// kept only once they are on disk.
TEST_F(Records, TheTicksNeverWaitForTheDisk) {
    setTimes("0.2", "Continuous");
    presenter_.paths.push_back(file("slow.spf"));
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    diskKeepsUp_ = false;
    for (int k = 1; k <= 4; ++k) tick(kStartSecond + k, static_cast<std::int16_t>(k));
    EXPECT_EQ(records_.RecordIndex, 4);
    EXPECT_EQ(records_.RecordFileCount, 0) << "nothing is kept before it is on disk";
    EXPECT_EQ(fs::file_size(file("slow.spf")), 0u);
    EXPECT_EQ(writer_.queued(), 1u) << "the four records wait for one flush";

    ASSERT_TRUE(writer_.runOne());
    gui_.runPending();
    EXPECT_EQ(records_.RecordFileCount, 4);
    tick(kStartSecond + 5, 5);
    tick(kStartSecond + 6, 6);
    pressRecord();  // Stop: the two still on their way are written after it
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(records_.RecordFileCount, 6);
    const RecordLoadResult loaded = loadRecordFile(file("slow.spf"));
    ASSERT_EQ(loaded.records.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(loaded.records[k].Points[0], static_cast<std::int16_t>(k + 1));
        EXPECT_DOUBLE_EQ(loaded.records[k].TimeStamp, at(kStartSecond + static_cast<int>(k) + 1));
    }
    EXPECT_EQ(records_.TraceRecords.size(), 6u) << "Play and Save see every record of the file";
    EXPECT_TRUE(presenter_.messages.empty());
}

// The recording's file is created new and kept open: a name that is taken
// by a link is asked about like a file and only the link goes; a link or
// another file put at the name during the recording gets nothing, and the
// recording stops.
TEST_F(Records, ARecordingNeverWritesThroughALinkAtItsName) {
    setTimes("1", "Continuous");
    writeRecords(file("precious.spf"), {record(90, 9, at(0))});
    const auto precious = fs::file_size(file("precious.spf"));
    fs::create_symlink(file("precious.spf"), file("night.spf"));

    presenter_.paths = {file("night.spf")};
    presenter_.answers = {Presenter::Answer::Yes};
    pressRecord();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, file("night.spf") + " existed!\nReplace it?");
    gui_.runUntilIdle();
    settle();
    ASSERT_TRUE(state_.RecordOn);
    EXPECT_FALSE(fs::is_symlink(file("night.spf")));
    tick(kStartSecond + 1, 1);
    EXPECT_EQ(fs::file_size(file("night.spf")), 1060u);

    // A link put in the recording's place between two records.
    fs::remove(file("night.spf"));
    fs::create_symlink(file("precious.spf"), file("night.spf"));
    tick(kStartSecond + 2, 2);
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.recordCaption, "Record");
    ASSERT_EQ(presenter_.messages.size(), 2u);
    EXPECT_EQ(presenter_.messages[1].text, file("night.spf") +
                                               ": another file took the recording's place\n"
                                               "The recording stopped. The file holds the 1 records "
                                               "taken before.");
    EXPECT_EQ(fs::file_size(file("precious.spf")), precious);
    EXPECT_EQ(loadRecordFile(file("precious.spf")).records.at(0).Points[0], 9);
    EXPECT_EQ(records_.TraceRecords.size(), 1u) << "the recording's own file, not the link's";
    EXPECT_EQ(records_.TraceRecords[0].Points[0], 1);
}

// A link planted after the question and before the file is made: the new
// file is not made through it, and the start is undone with the reason.
TEST_F(Records, ALinkPlantedBeforeTheFileIsMadeStopsTheStart) {
    setTimes("1", "Continuous");
    writeRecords(file("precious.spf"), {record(90, 9, at(0))});
    presenter_.paths = {file("night.spf")};
    recorder_.cmdRecord_Click();
    EXPECT_EQ(writer_.queued(), 1u) << "the new file is made by the writer";
    fs::create_symlink(file("precious.spf"), file("night.spf"));
    settle();
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_EQ(panel_.recordCaption, "Record");
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Load]);
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, file("night.spf") + ": File exists\nThe recording did not start.");
    EXPECT_EQ(fs::file_size(file("precious.spf")), 1060u);
}

// Save of records held in their file copies the file on the writer, with
// its progress on the status line, and stops at the first record not in
// use.
TEST_F(Records, SaveOfALoadedFileCopiesItWithItsProgress) {
    writeRecords(file("day.spf"), {record(80, 1, at(1)), record(81, 2, at(2)), record(82, 3, at(3)), TraceRecord {},
                                   record(84, 5, at(5))});
    presenter_.paths = {file("day.spf")};
    recorder_.cmdLoadRecord_Click();
    ASSERT_EQ(records_.TraceRecords.size(), 5u);

    presenter_.paths = {file("copy.spf")};
    recorder_.cmdSaveRecord_Click();
    EXPECT_FALSE(fs::exists(file("copy.spf"))) << "the GUI thread hands the copy over";
    ASSERT_FALSE(panel_.progress.empty());
    EXPECT_EQ(panel_.progress.front(), "Saving " + file("copy.spf") + ": 0 of 5 records (0 %)");
    settle();
    EXPECT_EQ(panel_.progress.back(), "");
    const RecordLoadResult copy = loadRecordFile(file("copy.spf"));
    ASSERT_EQ(copy.records.size(), 3u) << "up to the first record not in use";
    EXPECT_EQ(copy.records[2].Points[0], 3);
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(Records, SaveWritesTheRecordsInUseAndKeepsTheOldFileWhenItFails) {
    setTimes("1", "1");
    pressRecord();
    for (int k = 1; k <= 3; ++k) tick(kStartSecond + k, static_cast<std::int16_t>(k));
    pressRecord();  // Stop after 3 of 61 slots
    ASSERT_EQ(records_.RecordIndex, 3);

    presenter_.paths.push_back(file("three.spf"));
    recorder_.cmdSaveRecord_Click();
    settle();
    EXPECT_EQ(fs::file_size(file("three.spf")), 3u * 1060u) << "the spare slots are not written";

    // Replacing it, on a disk that takes no more than 2000 bytes a file: the
    // old file stays whole and the failure is told.
    rvatest::FileSizeLimit fileSizeLimit(2000);
    ASSERT_TRUE(fileSizeLimit.set());
    writeRecords(file("one.spf"), {record(90, 9, at(0))});
    presenter_.paths.push_back(file("one.spf"));
    presenter_.answers = {Presenter::Answer::Yes};
    recorder_.cmdSaveRecord_Click();
    settle();
    fileSizeLimit.lift();
    EXPECT_EQ(fs::file_size(file("one.spf")), 1060u);
    EXPECT_EQ(loadRecordFile(file("one.spf")).records.at(0).Points[0], 9);
    ASSERT_EQ(presenter_.messages.size(), 2u);
    EXPECT_EQ(presenter_.messages[1].text, file("one.spf") + ": File too large\nThe records were not saved.");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

// A Save that copies a long file does not hold up a recording started
// meanwhile: its file is made and its records land while the copy is still
// under way.
TEST_F(Records, ARecordingStartsAndWritesWhileASaveCopyIsUnderWay) {
    writeRecords(file("day.spf"), {record(80, 1, at(1)), record(81, 2, at(2))});
    presenter_.paths = {file("day.spf")};
    recorder_.cmdLoadRecord_Click();
    presenter_.paths = {file("copy.spf")};
    recorder_.cmdSaveRecord_Click();

    setTimes("0.2", "Continuous");
    presenter_.paths = {file("night.spf")};
    recorder_.cmdRecord_Click();
    // The writer's other lane runs; the copy has not got anywhere yet.
    while (writer_.runAll() + gui_.runPending() > 0) {
    }
    EXPECT_EQ(panel_.recordCaption, "Stop");
    diskKeepsUp_ = false;  // the ticks run the writer's other lane by hand
    for (int k = 1; k <= 2; ++k) {
        tick(kStartSecond + k, static_cast<std::int16_t>(100 + k));
        while (writer_.runAll() + gui_.runPending() > 0) {
        }
    }
    EXPECT_EQ(fs::file_size(file("night.spf")), 2u * 1060u) << "the records did not wait behind the copy";
    EXPECT_FALSE(fs::exists(file("copy.spf")));
    ASSERT_EQ(writer_.bulkQueued(), 1u);

    ASSERT_TRUE(writer_.runBulkOne());
    gui_.runPending();
    EXPECT_EQ(loadRecordFile(file("copy.spf")).records.size(), 2u);
    EXPECT_TRUE(presenter_.messages.empty());
}

// A copy the operator cancels leaves the file it was to replace as it was,
// and no message.
TEST_F(Records, ACancelledSaveLeavesTheOldFile) {
    writeRecords(file("day.spf"), {record(80, 1, at(1)), record(81, 2, at(2))});
    writeRecords(file("copy.spf"), {record(90, 9, at(0))});
    presenter_.paths = {file("day.spf")};
    recorder_.cmdLoadRecord_Click();
    presenter_.paths = {file("copy.spf")};
    presenter_.answers = {Presenter::Answer::Yes};
    recorder_.cmdSaveRecord_Click();
    recorder_.cancelSaves();
    settle();
    EXPECT_EQ(loadRecordFile(file("copy.spf")).records.at(0).Points[0], 9);
    ASSERT_EQ(presenter_.messages.size(), 1u) << "the question only";
    EXPECT_EQ(panel_.progress.back(), "");
}

// Two quick Saves to a new name: the second asks, as for a file that is
// there, although the first has not landed yet; the second then wins.
TEST_F(Records, ASecondSaveToANameStillBeingWrittenAsks) {
    setTimes("1", "1");
    pressRecord();
    tick(kStartSecond + 1, 7);
    pressRecord();  // Stop after one record
    presenter_.paths = {file("new.spf"), file("new.spf")};
    presenter_.answers = {Presenter::Answer::Yes};
    recorder_.cmdSaveRecord_Click();
    records_.TraceRecords.slot(0).Points[0] = 8;
    recorder_.cmdSaveRecord_Click();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, file("new.spf") + " existed!\nReplace it?");
    settle();
    EXPECT_EQ(loadRecordFile(file("new.spf")).records.at(0).Points[0], 8) << "the second Save replaced the first";
}

// Record, then Stop before the first record is taken: the empty file the
// recording made goes again, and only that file.
TEST_F(Records, ARecordingStoppedBeforeItsFirstRecordLeavesNoFile) {
    setTimes("1", "Continuous");
    presenter_.paths = {file("night.spf")};
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    ASSERT_TRUE(fs::exists(file("night.spf")));
    pressRecord();  // Stop, no tick
    EXPECT_FALSE(fs::exists(file("night.spf"))) << "an empty file stays behind";

    // Another file put at the name meanwhile is not the recording's.
    presenter_.paths = {file("night.spf")};
    pressRecord();
    ASSERT_TRUE(state_.RecordOn);
    fs::remove(file("night.spf"));
    writeRecords(file("night.spf"), {record(90, 9, at(0))});
    pressRecord();
    EXPECT_EQ(fs::file_size(file("night.spf")), 1060u);

    // Stopped while the file is still being made: it goes as soon as it is.
    fs::remove(file("night.spf"));
    presenter_.paths = {file("night.spf")};
    recorder_.cmdRecord_Click();
    ASSERT_EQ(writer_.queued(), 1u);
    recorder_.cmdRecord_Click();  // Stop
    settle();
    EXPECT_FALSE(state_.RecordOn);
    EXPECT_FALSE(fs::exists(file("night.spf")));
}

TEST_F(Records, LoadTakesWholeRecordsAndTellsOfADroppedTail) {
    records_.TraceRecords = {record(70, 1, at(0))};
    writeRecords(file("two.spf"), {record(80, 10, at(1)), record(81, 11, at(2))}, 100);
    presenter_.paths.push_back(file("two.spf"));
    records_.RecordIndex = 5;
    recorder_.cmdLoadRecord_Click();
    ASSERT_EQ(records_.TraceRecords.size(), 2u);
    EXPECT_DOUBLE_EQ(records_.TraceRecords[1].CenterFreq, 81.0);
    EXPECT_EQ(records_.RecordIndex, 0);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Play]);
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text,
              file("two.spf") + ": the last 100 bytes are not a whole record and were not loaded.");

    // An empty file leaves the records as they were; a cancelled dialog too.
    writeRecords(file("empty.spf"), {});
    presenter_.paths.push_back(file("empty.spf"));
    recorder_.cmdLoadRecord_Click();
    EXPECT_EQ(records_.TraceRecords.size(), 2u);
    recorder_.cmdLoadRecord_Click();  // cancelled
    EXPECT_EQ(records_.TraceRecords.size(), 2u);
    EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Play]);
}

// --- Playback ---------------------------------------------------------------------

class Playback : public Records {
protected:
    void SetUp() override {
        std::vector<TraceRecord> three {record(80, 100, at(1)), record(123.45, 200, at(2)), record(90, 300, at(3))};
        three[1].Span = "2KHZ/DIV";
        records_.TraceRecords = three;
    }
    // The point-0 level shown after each of `steps` playback steps (0 when
    // a step changed nothing), the disk thread answering between them (a
    // loaded file's records are read ahead).
    std::vector<int> play(int steps, const Trace& watched) {
        std::vector<int> shown;
        for (int k = 0; k < steps; ++k) {
            const Trace before = watched;
            player_.step();
            settle();
            shown.push_back(watched == before ? 0 : watched[0]);
        }
        return shown;
    }
};

TEST_F(Playback, ReplayShowsEachRecordThenAnEmptyStepBeforeRecordZero) {
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    EXPECT_EQ(panel_.play, "Pause");
    EXPECT_EQ(panel_.interval, 1000);
    EXPECT_FALSE(panel_.enabled[RecordPanel::Button::Record]);
    EXPECT_EQ(state_.CurrentTraceColor, state_.Settings.PlayColor);

    EXPECT_EQ(play(4, state_.DisplayTrace), (std::vector<int> {100, 200, 300, 0}));
    player_.step();
    EXPECT_EQ(state_.DisplayTrace[0], 100) << "record 0 again";
    // The record's settings are shown, as stored; nothing is sent.
    player_.step();
    EXPECT_EQ(view_.center, "123.45");
    EXPECT_EQ(view_.shown[Selector::Span], "2KHZ/DIV    ");
    EXPECT_EQ(view_.shown[Selector::RefLevel], "-10");
    EXPECT_EQ(view_.shown[Selector::Rbw], "220KHZ  ");
    EXPECT_EQ(records_.RecordShown, 1);
    EXPECT_EQ(fake_.calls(), "");

    // Pause, then Play: on with the record after the one last shown.
    player_.cmdPlayRecord_Click();
    EXPECT_EQ(panel_.play, "Play");
    EXPECT_EQ(panel_.interval, 0);
    player_.step();
    EXPECT_EQ(state_.DisplayTrace[0], 200) << "paused: nothing moves";
    player_.cmdPlayRecord_Click();
    player_.step();
    EXPECT_EQ(state_.DisplayTrace[0], 300);
}

// The position slider: a seek shows record k at once as a step does (its
// trace, its settings, the time stamp of the next), and playback goes on
// after it a whole interval later.
TEST_F(Playback, ASeekShowsThatRecordAtOnceAndPlaybackGoesOnFromIt) {
    using Position = RecordPanel::PlayPosition;
    state_.TraceRunning = false;
    player_.seek(2);
    EXPECT_EQ(records_.RecordShown, 0) << "nothing plays: no seek";
    EXPECT_EQ(panel_.position, std::nullopt);

    player_.cmdPlayRecord_Click();
    EXPECT_EQ(panel_.position, (Position {0, 3}));
    player_.step();
    EXPECT_EQ(panel_.position, (Position {0, 3}));
    panel_.interval = 0;
    player_.seek(2);
    EXPECT_EQ(state_.DisplayTrace[0], 300);
    EXPECT_EQ(view_.center, "90");
    EXPECT_EQ(records_.RecordShown, 2);
    EXPECT_EQ(panel_.position, (Position {2, 3}));
    EXPECT_EQ(panel_.interval, 1000) << "the timer starts its interval again";
    EXPECT_EQ(view_.sweeps.back().levels[0], 300) << "announced as a replayed sweep";

    // A step back, as the slider's left arrow does.
    player_.seek(1);
    EXPECT_EQ(state_.DisplayTrace[0], 200);
    EXPECT_EQ(view_.center, "123.45");
    EXPECT_EQ(view_.shown[Selector::Span], "2KHZ/DIV    ");
    EXPECT_EQ(panel_.position, (Position {1, 3}));
    player_.step();
    EXPECT_EQ(state_.DisplayTrace[0], 300) << "on from the record sought";

    player_.seek(7);
    EXPECT_EQ(state_.DisplayTrace[0], 300) << "beyond the last: the last";
    player_.seek(-1);
    EXPECT_EQ(state_.DisplayTrace[0], 100);

    // Laid over the live trace while acquiring.
    state_.TraceRunning = true;
    player_.seek(2);
    EXPECT_EQ(state_.PlayTrace[0], 300);
    EXPECT_EQ(records_.RecordShown, 2);
    EXPECT_EQ(panel_.position, (Position {2, 3}));

    player_.cmdPlayRecord_Click();  // Pause
    EXPECT_EQ(panel_.position, std::nullopt);
    player_.seek(0);
    EXPECT_EQ(state_.PlayTrace[0], 300) << "paused: no seek";
}

// After a timed recording only the records taken count, not the spare slot.
TEST_F(Playback, ThePositionCountsTheRecordsInUse) {
    std::vector<TraceRecord> two {record(80, 100, at(1)), record(81, 200, at(2)), TraceRecord {}};
    records_.TraceRecords = two;
    records_.RecordIndex = 2;
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    EXPECT_EQ(panel_.position, (RecordPanel::PlayPosition {0, 2}));
    player_.seek(5);
    EXPECT_EQ(state_.DisplayTrace[0], 200);
    EXPECT_EQ(panel_.position, (RecordPanel::PlayPosition {1, 2}));
}

// On a German desktop the C library's locale has a decimal comma; replay
// still shows the centre with a point: "80,5" would read back as 80 and put
// markers and limit lines in the wrong place.
// A loaded file with slots never filled between its records (a hole):
// playback goes round the records before the hole, and Save copies those.
TEST_F(Playback, ALoadedFileEndsAtItsFirstRecordNotInUse) {
    writeRecords(file("holed.spf"), {record(80, 100, at(1)), record(81, 200, at(2))});
    fs::resize_file(file("holed.spf"), 1002 * 1060);
    {
        const RecordSlot after = encodeTraceRecord(record(82, 900, at(1003)));
        std::ofstream(file("holed.spf"), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(after.data()), static_cast<std::streamsize>(after.size()));
    }
    presenter_.paths = {file("holed.spf")};
    recorder_.cmdLoadRecord_Click();
    ASSERT_EQ(records_.TraceRecords.size(), 1003u);

    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    settle();
    EXPECT_EQ(play(6, state_.DisplayTrace), (std::vector<int> {100, 200, 0, 100, 200, 0}));
    player_.cmdPlayRecord_Click();

    presenter_.paths = {file("copy.spf")};
    recorder_.cmdSaveRecord_Click();
    settle();
    const RecordLoadResult copy = loadRecordFile(file("copy.spf"));
    ASSERT_EQ(copy.records.size(), 2u);
    EXPECT_EQ(copy.records[1].Points[0], 200);
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(Playback, ReplayShowsTheCentreWithAPointUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    records_.TraceRecords.slot(0).CenterFreq = 80.5;
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    player_.step();
    EXPECT_EQ(view_.center, "80.5");
    player_.step();
    EXPECT_EQ(view_.center, "123.45");
}

TEST_F(Playback, ReplayedRecordsAreAnnouncedAsSweepsShownOverlaidOnesAreNot) {
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    play(4, state_.DisplayTrace);
    ASSERT_EQ(view_.sweeps.size(), 3u) << "the empty step shows nothing";
    EXPECT_EQ(view_.sweeps[1].settings, (SweepSettings::of(123.45, "2KHZ/DIV", -10, "220KHZ")));
    EXPECT_DOUBLE_EQ(view_.sweeps[1].timeStamp, at(2));
    EXPECT_EQ(view_.sweeps[2].levels[0], 300);
    EXPECT_EQ(view_.sweeps[2].origin, SweepOrigin::Replayed);

    view_.sweeps.clear();
    state_.TraceRunning = true;
    play(3, state_.PlayTrace);
    EXPECT_TRUE(view_.sweeps.empty()) << "an overlaid record is not the trace on screen";
}

// While acquiring or recording a picked record is a look only: no setting
// shown changes, no sweep is published, and "Live" takes it away.
TEST_F(Playback, ARecordPickedWhileAcquiringOrRecordingIsOnlyLaidOverTheLiveTrace) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "acquiring");
        state_.TraceRunning = !recording;
        state_.RecordOn = recording;
        view_.center = "80.000";
        state_.DisplayTrace.fill(500);
        view_.sweeps.clear();
        const int redraws = view_.redraws;
        player_.showRecord(record(123.45, 250, at(7)));
        EXPECT_EQ(view_.center, "80.000");
        EXPECT_EQ(view_.shown[Selector::Span], "Combo1");
        EXPECT_EQ(state_.DisplayTrace[0], 500) << "the live trace stays the trace on screen";
        EXPECT_TRUE(view_.sweeps.empty()) << "nothing is published";
        ASSERT_TRUE(records_.picked.has_value());
        EXPECT_EQ(records_.picked->Points[0], 250);
        EXPECT_EQ(view_.redraws, redraws + 1);
        player_.showLive();
        EXPECT_FALSE(records_.picked.has_value());
        EXPECT_EQ(view_.redraws, redraws + 2);
        EXPECT_EQ(fake_.calls(), "");
    }
}

TEST_F(Playback, ShowRecordShowsOneRecordAsReplayDoesWithoutPlayback) {
    state_.TraceRunning = false;
    state_.Settings.PlayColor = 0x00A8A8A8;
    state_.CurrentTraceColor = 0x0000FF00;
    const int redraws = view_.redraws;
    TraceRecord picked = record(123.45, 250, at(7));
    picked.Span = "2KHZ/DIV";
    player_.showRecord(picked);
    EXPECT_EQ(view_.center, "123.45");
    EXPECT_EQ(view_.shown[Selector::Span], "2KHZ/DIV    ");
    EXPECT_EQ(view_.shown[Selector::RefLevel], "-10");
    EXPECT_EQ(view_.shown[Selector::Rbw], "220KHZ  ");
    EXPECT_EQ(state_.DisplayTrace[0], 250);
    EXPECT_TRUE(state_.TraceShown);
    EXPECT_EQ(state_.CurrentTraceColor, 0x00A8A8A8u) << "drawn in the play colour";
    EXPECT_EQ(view_.redraws, redraws + 1);
    // The trace on screen for whatever measures it, but no new sweep.
    ASSERT_EQ(view_.sweeps.size(), 1u);
    EXPECT_EQ(view_.sweeps[0].origin, SweepOrigin::Picked) << "a record looked at is no new sweep";
    EXPECT_EQ(view_.sweeps[0].levels[0], 250);
    EXPECT_EQ(view_.sweeps[0].settings.centerMHz, 123.45);
    EXPECT_EQ(state_.Playback, PlayState::Stopped) << "playback does not start";
    EXPECT_EQ(fake_.calls(), "") << "nothing is sent";

    // A record not in use shows nothing.
    player_.showRecord(TraceRecord {});
    EXPECT_EQ(state_.DisplayTrace[0], 250);
    EXPECT_EQ(view_.redraws, redraws + 1);
}

TEST_F(Playback, OverlayCyclesWithoutAnEmptyStep) {
    state_.TraceRunning = true;
    const Color before = state_.CurrentTraceColor;
    player_.cmdPlayRecord_Click();
    EXPECT_EQ(state_.CurrentTraceColor, before);
    EXPECT_EQ(play(6, state_.PlayTrace), (std::vector<int> {100, 200, 300, 100, 200, 300}));
    EXPECT_EQ(view_.center, "80.000") << "the live settings stay";
}

TEST_F(Playback, AfterATimedRecordingTheSpareSlotGivesOneEmptyStep) {
    records_.TraceRecords = {record(80, 100, at(1)), record(123.45, 200, at(2)), record(90, 300, at(3)),
                             TraceRecord {}};  // the spare slot
    records_.RecordIndex = 3;                  // after filling 3
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();
    EXPECT_EQ(play(5, state_.DisplayTrace), (std::vector<int> {0, 100, 200, 300, 0}));
}

TEST_F(Playback, NoRecordsIsHarmless) {
    records_.TraceRecords.clear();
    for (const bool running : {false, true}) {
        state_.TraceRunning = running;
        player_.cmdPlayRecord_Click();
        player_.step();
        player_.step();
        player_.cmdPlayRecord_Click();
        EXPECT_EQ(records_.RecordIndex, 0);
    }
}

// --- A loaded file ------------------------------------------------------------------

// Three records loaded from a file. They stay in the file; playback reads
// them on the disk thread, one step ahead.
class LoadedFile : public Playback {
protected:
    void SetUp() override { load(); }
    void load() {
        writeRecords(file("day.spf"), {record(80, 100, at(1)), record(123.45, 200, at(2)), record(90, 300, at(3))});
        presenter_.paths = {file("day.spf")};
        recorder_.cmdLoadRecord_Click();
        ASSERT_TRUE(records_.TraceRecords.inFile());
        presenter_.messages.clear();
    }
    // A click on Play, and then what the disk thread answers.
    void pressPlay() {
        player_.cmdPlayRecord_Click();
        settle();
    }
    void expectStopped() {
        EXPECT_EQ(state_.Playback.get(), PlayState::Paused);
        EXPECT_EQ(panel_.play, "Play");
        EXPECT_EQ(panel_.interval, 0);
        EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Record]);
        EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Save]);
        EXPECT_TRUE(panel_.enabled[RecordPanel::Button::Load]);
    }
};

// A seek to a record of the file not read yet shows it once the disk has
// read it; the step before that shows nothing and waits for nothing.
TEST_F(LoadedFile, ASeekIntoTheFileShowsTheRecordOnceItIsRead) {
    state_.TraceRunning = false;
    pressPlay();
    EXPECT_EQ(panel_.position, (RecordPanel::PlayPosition {0, 3}));
    player_.seek(2);
    EXPECT_NE(state_.DisplayTrace[0], 300) << "not read on the GUI thread";
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 300);
    EXPECT_EQ(view_.center, "90");
    EXPECT_EQ(panel_.position, (RecordPanel::PlayPosition {2, 3}));
    player_.step();
    settle();
    EXPECT_NE(state_.DisplayTrace[0], 100) << "an empty step after the last, as playback does";
    player_.step();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 100);
    EXPECT_TRUE(presenter_.messages.empty());
}

// A step takes the record the disk thread read before; until the disk
// has answered, a step shows nothing and waits for nothing. Then the file
// plays as records in memory do, in both modes.
TEST_F(LoadedFile, AStepNeverWaitsForTheFile) {
    state_.TraceRunning = false;
    state_.DisplayTrace.fill(7);
    player_.cmdPlayRecord_Click();
    player_.step();
    EXPECT_EQ(state_.DisplayTrace[0], 7) << "the record is not read on the GUI thread";
    EXPECT_EQ(records_.RecordIndex, 0);
    EXPECT_EQ(writer_.queued(), 1u) << "the read waits for the disk thread";
    settle();
    EXPECT_EQ(play(5, state_.DisplayTrace), (std::vector<int> {100, 200, 300, 0, 100}));
    EXPECT_EQ(view_.center, "80");

    state_.TraceRunning = true;
    EXPECT_EQ(play(4, state_.PlayTrace), (std::vector<int> {200, 300, 100, 200}));
    EXPECT_TRUE(presenter_.messages.empty());
}

// A read still under way when another file is loaded belongs to the file
// loaded before: the new file's first step shows its own record 0.
TEST_F(LoadedFile, AReadForTheFileLoadedBeforeIsDropped) {
    state_.TraceRunning = false;
    player_.cmdPlayRecord_Click();  // reads record 0 ahead
    player_.cmdPlayRecord_Click();  // Pause, the read not done yet
    writeRecords(file("night.spf"), {record(81, 400, at(4)), record(82, 500, at(5))});
    presenter_.paths = {file("night.spf")};
    recorder_.cmdLoadRecord_Click();
    settle();
    pressPlay();
    EXPECT_EQ(play(3, state_.DisplayTrace), (std::vector<int> {400, 500, 0}));
    EXPECT_TRUE(presenter_.messages.empty());
}

// Another program writes the loaded file anew (rva236-sweep empties the
// file it is given and records into it), or puts another file in its
// place: the records played would be the new file's, or none. Playback
// stops and says so. A file only removed leaves its records readable, and
// playback goes on.
TEST_F(LoadedFile, AFileChangedOnDiskStopsPlaybackWithAMessage) {
    const auto rewriteShorter = [this] { writeRecords(file("day.spf"), {record(70, 900, at(9))}); };
    const auto replace = [this] {
        writeRecords(file("other.spf"),
                     {record(70, 900, at(9)), record(70, 900, at(9)), record(70, 900, at(9)), record(70, 900, at(9))});
        fs::rename(file("other.spf"), file("day.spf"));
    };
    const auto remove = [this] { fs::remove(file("day.spf")); };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool beforePlay;
        bool overlay;
        bool stops;
    };
    const Case cases[] = {
        {"rewritten shorter, then played back", rewriteShorter, true, false, true},
        {"rewritten shorter while laid over the live trace", rewriteShorter, false, true, true},
        {"rewritten shorter while replayed", rewriteShorter, false, false, true},
        {"another file put in its place while played", replace, false, true, true},
        {"removed while played", remove, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        records_.RecordIndex = 0;
        state_.TraceRunning = c.overlay;
        const Trace& watched = c.overlay ? state_.PlayTrace : state_.DisplayTrace;
        std::vector<int> shown;
        if (c.beforePlay) c.change();
        pressPlay();
        if (!c.beforePlay) {
            shown = play(1, watched);
            c.change();
        }
        for (const int level : play(3, watched)) shown.push_back(level);
        if (c.stops) {
            expectStopped();
            EXPECT_EQ(presenter_.messages.size(), 1u);
            if (!presenter_.messages.empty()) {
                EXPECT_EQ(presenter_.messages[0].text, file("day.spf") + " changed on disk");
            }
            EXPECT_EQ(std::count(shown.begin(), shown.end(), 900), 0) << "nothing of the new file is shown";
        } else {
            EXPECT_EQ(shown, (std::vector<int> {100, 200, 300, 100}));
            EXPECT_EQ(state_.Playback.get(), PlayState::Playing);
            EXPECT_TRUE(presenter_.messages.empty());
        }
        if (state_.Playback == PlayState::Playing) player_.cmdPlayRecord_Click();
    }
}

// What the display draws during playback of a loaded file is the records
// playback keeps, never the file: a file cut to nothing under the records
// (or a network folder that hangs) changes nothing in the next redraw.
TEST_F(LoadedFile, TheDrawingTakesTheRecordsPlaybackKeepsNotTheFile) {
    LimitSlots limits {view_, presenter_, [] {}, folder_.path()};
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "overlay" : "replay");
        load();
        records_.RecordIndex = 0;
        state_.TraceRunning = overlay;
        state_.DisplayTrace.fill(7);
        pressPlay();
        ASSERT_EQ(play(1, overlay ? state_.PlayTrace : state_.DisplayTrace), (std::vector<int> {100}));
        ASSERT_EQ(::truncate(file("day.spf").c_str(), 0), 0);

        const DrawInputs in = screenInputs(state_, records_, limits, true);
        EXPECT_TRUE(in.playback.playing);
        EXPECT_DOUBLE_EQ(in.playback.shownCenterFreqMHz, 80);
        EXPECT_EQ(in.playback.shownSpan, "1MHZ/DIV    ");
        EXPECT_EQ(in.playback.shownRefLevelDbm, -10);
        EXPECT_DOUBLE_EQ(in.playback.indexTimeStamp, at(2)) << "the time of the next record, read ahead";
        const TraceRecord shown = shownTrace(state_, records_);
        EXPECT_DOUBLE_EQ(shown.TimeStamp, at(1));
        EXPECT_EQ(shown.Points[0], 100);
        player_.cmdPlayRecord_Click();
    }
}

// Save of a loaded file that another program wrote anew meanwhile writes
// nothing: a copy of it would be the other program's records, or a mix.
TEST_F(LoadedFile, SaveOfAFileChangedOnDiskWritesNothing) {
    writeRecords(file("copy.spf"), {record(60, 5, at(0))});
    writeRecords(file("day.spf"), {record(70, 900, at(9))});
    presenter_.paths = {file("fresh.spf"), file("copy.spf")};  // replaced: Yes
    recorder_.cmdSaveRecord_Click();
    settle();
    recorder_.cmdSaveRecord_Click();
    settle();
    EXPECT_FALSE(fs::exists(file("fresh.spf")));
    ASSERT_EQ(fs::file_size(file("copy.spf")), 1060u) << "the old file stays";
    EXPECT_EQ(loadRecordFile(file("copy.spf")).records.at(0).Points[0], 5);
    ASSERT_EQ(presenter_.messages.size(), 3u) << "two failures and the question";
    EXPECT_EQ(presenter_.messages[0].text, file("day.spf") + " changed on disk\nThe records were not saved.");
    EXPECT_EQ(presenter_.messages[2].text, file("day.spf") + " changed on disk\nThe records were not saved.");
}

}  // namespace
