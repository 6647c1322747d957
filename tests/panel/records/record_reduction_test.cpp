// A range of records reduced to picture rows for the waterfall of a whole
// record file: which records each row holds, the strongest level per point
// under each record's own reference level, where the settings change,
// progress, cancelling, and the end of the records.
#include "record_reduction.h"

#include "record_test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

using namespace rva::panel;
using namespace recordtest;

namespace {

constexpr int kBurstRecord = 3217;
constexpr int kBurstPoint = 123;

// Record i of the long file: every point at count 100, but for a burst of
// count 1000 at one point of record 3217. The centre moves from 80 to 100
// MHz at record 1024 (the first record of the second block) and the
// reference level from -30 to -10 dBm at record 4000.
Bytes longFileRecord(int i) {
    Trace points {};
    points.fill(100);
    if (i == kBurstRecord) points[kBurstPoint] = 1000;
    const double centre = i < 1024 ? 80 : 100;
    const std::int16_t ref = i < 4000 ? -30 : -10;
    return slotImage(40000 + i / 86400.0, centre, "1MHZ/DIV    ", ref, "220KHZ  ", points);
}

class RecordReductionTest : public RecordFolder {
protected:
    // A record file of `count` records, opened as the control panel does.
    void openLongFile(int count) {
        Bytes all;
        all.reserve(std::size_t(count) * 1060);
        for (int i = 0; i < count; ++i) {
            const Bytes one = longFileRecord(i);
            all.insert(all.end(), one.begin(), one.end());
        }
        writeFile(path("long.spf"), all);
        RecordOpenResult opened = openRecordFile(path("long.spf"));
        ASSERT_EQ(opened.status, RecordLoadStatus::Loaded) << opened.error;
        store_.useFile(std::move(opened.fd), path("long.spf"));
    }

    RecordStore store_;
};

TEST_F(RecordReductionTest, AOneRecordBurstSurvivesInItsRowOfALongFile) {
    ASSERT_NO_FATAL_FAILURE(openLongFile(5003));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    const RecordReduction r = reduceRecords(
        store_, 0, 5003, 97, [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });

    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.recordsDone, 5003u);
    ASSERT_EQ(r.rows, 97u);
    ASSERT_EQ(r.codes.size(), 97u * 499);
    // Row i holds records [i x 5003 / 97, (i + 1) x 5003 / 97).
    ASSERT_EQ(r.rowStart.size(), 98u);
    EXPECT_EQ(r.rowStart[0], 0u);
    EXPECT_EQ(r.rowStart[1], 51u);
    EXPECT_EQ(r.rowStart[62], 3197u);
    EXPECT_EQ(r.rowStart[63], 3249u);
    EXPECT_EQ(r.rowStart[97], 5003u);
    EXPECT_EQ(r.rowTimes[62], 40000 + 3197 / 86400.0);

    // Count 100 under -30 dBm is code 14; the burst, count 1000, code 143.
    EXPECT_EQ(r.row(62)[kBurstPoint], 143);
    EXPECT_EQ(r.row(62)[kBurstPoint - 1], 14);
    EXPECT_EQ(r.row(62)[kBurstPoint + 1], 14);
    EXPECT_EQ(r.row(61)[kBurstPoint], 14);
    EXPECT_EQ(r.row(63)[kBurstPoint], 14);
    // Under -10 dBm the same count is 20 dB stronger: code 51. Row 77
    // (records 3971..4022) holds both and shows the stronger.
    EXPECT_EQ(r.row(76)[0], 14);
    EXPECT_EQ(r.row(77)[0], 51);
    EXPECT_EQ(r.row(96)[498], 51);

    const std::vector<SettingsChange> changes = {
        {0, 0, SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ")},
        {1024, 19, SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ")},
        {4000, 77, SweepSettings::of(100, "1MHZ/DIV", -10, "220KHZ")},
    };
    EXPECT_EQ(r.changes, changes);

    const std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks = {
        {1024, 5003}, {2048, 5003}, {3072, 5003}, {4096, 5003}, {5003, 5003}};
    EXPECT_EQ(progress, blocks);
}

TEST_F(RecordReductionTest, ZoomedRangeIsReducedOnItsOwn) {
    ASSERT_NO_FATAL_FAILURE(openLongFile(5003));
    // Records 3200..3299 over 10 rows: the burst in row 1 (3210..3219).
    const RecordReduction r = reduceRecords(store_, 3200, 3300, 10);
    ASSERT_EQ(r.rows, 10u);
    EXPECT_EQ(r.rowStart[1], 3210u);
    EXPECT_EQ(r.row(1)[kBurstPoint], 143);
    EXPECT_EQ(r.row(0)[kBurstPoint], 14);
    EXPECT_EQ(r.row(2)[kBurstPoint], 14);
    const std::vector<SettingsChange> changes = {{3200, 0, SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ")}};
    EXPECT_EQ(r.changes, changes);
}

TEST_F(RecordReductionTest, CancelledBetweenBlocksKeepsWhatItHas) {
    ASSERT_NO_FATAL_FAILURE(openLongFile(3000));
    std::atomic<bool> cancel {false};
    int calls = 0;
    const RecordReduction r = reduceRecords(
        store_, 0, 3000, 30,
        [&](std::uint64_t, std::uint64_t) {
            ++calls;
            cancel = true;
        },
        &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.recordsDone, 1024u);
    ASSERT_EQ(r.rows, 30u);
    // Rows of 100 records: rows 0..10 reached (row 10 in part), 11.. not.
    EXPECT_EQ(r.row(10)[0], 14);
    EXPECT_EQ(r.row(11)[0], 0);
    EXPECT_EQ(r.rowTimes[11], 0);
    // Set before it starts: nothing read.
    const RecordReduction none = reduceRecords(store_, 0, 3000, 30, {}, &cancel);
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.recordsDone, 0u);
}

// A file with slots never filled between its records, as the converter and
// Load meet it: the reduction ends at the first of them, and the records
// after the hole are in no row.
TEST_F(RecordReductionTest, TheRecordsOfAFileEndAtItsFirstRecordNotInUse) {
    Trace loud {};
    loud.fill(1023);
    const Bytes after = slotImage(41000, 80, "1MHZ/DIV    ", 0, "220KHZ  ", loud);
    ASSERT_NO_FATAL_FAILURE(writeWithHole(path("holed.spf"), sampleImages({0, 0, 0}), 1000, after));
    RecordOpenResult opened = openRecordFile(path("holed.spf"));
    ASSERT_EQ(opened.status, RecordLoadStatus::Loaded) << opened.error;
    store_.useFile(std::move(opened.fd), path("holed.spf"));
    ASSERT_EQ(store_.size(), 1004u);

    const RecordReduction r = reduceRecords(store_, 0, 1004, 4);
    EXPECT_EQ(r.recordsDone, 3u);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.cancelled);
    ASSERT_EQ(r.rows, 4u);
    EXPECT_EQ(r.row(0)[7], 56);  // count 7 under 0 dBm: -79.375 dBm
    EXPECT_EQ(r.rowTimes[0], 40000);
    EXPECT_EQ(r.row(3)[7], 0) << "the record after the hole is in no row";
    EXPECT_EQ(r.rowTimes[3], 0);
}

TEST(RecordReductionInMemory, FewerRecordsThanRowsAndTheEndOfTheRecords) {
    std::vector<TraceRecord> records;
    for (int i = 0; i < 10; ++i) records.push_back(sampleRecord(0));  // point n at count n under 0 dBm
    records[3].Points[7] = 1023;
    RecordStore store;
    store = records;
    // Five records over 100 rows: one record a row.
    const RecordReduction few = reduceRecords(store, 1, 6, 100);
    ASSERT_EQ(few.rows, 5u);
    EXPECT_EQ(few.rowStart, (std::vector<std::uint64_t> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(few.row(2)[7], 201);  // count 1023 under 0 dBm: 0 dBm
    EXPECT_EQ(few.row(1)[7], 56);   // count 7: -79.375 dBm
    // `last` beyond the records is cut to them.
    EXPECT_EQ(reduceRecords(store, 0, 1000, 4).rowStart.back(), 10u);

    // A record not in use ends the records.
    TraceRecord empty;
    records[6] = empty;
    store = records;
    const RecordReduction ended = reduceRecords(store, 0, 10, 10);
    EXPECT_EQ(ended.recordsDone, 6u);
    EXPECT_EQ(ended.row(5)[7], 56);
    EXPECT_EQ(ended.row(6)[7], 0);
}

}  // namespace
