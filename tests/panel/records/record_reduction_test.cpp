// A range of records reduced to picture rows for the waterfall of a whole
// record file: which records each row holds, the strongest level per point
// under each record's own reference level, where the settings change,
// progress, cancelling, and the end of the records; the sample of the rows'
// first records that pictures a range before its reduction, and the
// reduction taking the sample's place from the oldest row on.
#include "record_reduction.h"

#include "record_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(RecordReductionTest, ASampleShowsEachRowsFirstRecordUntilTheReductionPassesIt) {
    ASSERT_NO_FATAL_FAILURE(openLongFile(5003));
    RecordSampler sampler(store_, 0, 5003, 97);
    while (sampler.step()) {
    }
    EXPECT_EQ(sampler.rowsRead(), 97u);
    EXPECT_EQ(sampler.error(), "");
    const RecordReduction sample = sampler.picture();
    const RecordReduction full = reduceRecords(store_, 0, 5003, 97);

    // The rows of the reduction, with the times of their first records.
    ASSERT_EQ(sample.rows, 97u);
    EXPECT_EQ(sample.rowStart, full.rowStart);
    EXPECT_EQ(sample.rowTimes, full.rowTimes);
    EXPECT_EQ(sample.recordsDone, 0u);
    // Row 62 (records 3197..3248) shows record 3197 alone: not the burst
    // of record 3217. Row 77 (3971..4022) shows 3971, under -30 dBm.
    EXPECT_EQ(sample.row(62)[kBurstPoint], 14);
    EXPECT_EQ(sample.row(77)[0], 14);
    EXPECT_EQ(sample.row(78)[0], 51);
    // The changes between the rows' first records: the centre moved
    // between 979 and 1031 (row 20), the reference level between 3971 and
    // 4023 (row 78).
    const std::vector<SettingsChange> sampled = {
        {0, 0, SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ")},
        {1031, 20, SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ")},
        {4023, 78, SweepSettings::of(100, "1MHZ/DIV", -10, "220KHZ")},
    };
    EXPECT_EQ(sample.changes, sampled);

    // The reduction block by block, its complete rows in place of the
    // sample's.
    RecordReducer reducer(store_, 0, 5003, 97);
    ASSERT_TRUE(reducer.step());  // records 0..1023: row 19 (979..1030) still open
    EXPECT_EQ(reducer.rowsComplete(), 19u);
    RecordReduction p = refinedPicture(reducer.reduction(), reducer.rowsComplete(), sample);
    EXPECT_TRUE(std::ranges::equal(p.row(18), full.row(18)));
    EXPECT_EQ(p.row(62)[kBurstPoint], 14);
    EXPECT_EQ(p.changes, sampled);
    EXPECT_EQ(p.rowTimes, full.rowTimes);
    EXPECT_EQ(p.recordsDone, 1024u);

    ASSERT_TRUE(reducer.step());
    ASSERT_TRUE(reducer.step());
    ASSERT_TRUE(reducer.step());  // 0..4095: row 79 (4074..4125) open
    EXPECT_EQ(reducer.rowsComplete(), 79u);
    p = refinedPicture(reducer.reduction(), reducer.rowsComplete(), sample);
    EXPECT_EQ(p.row(62)[kBurstPoint], 143);
    EXPECT_EQ(p.row(77)[0], 51);
    EXPECT_EQ(p.changes, full.changes) << "the reduction's own changes up to row 79, the sample's none above";

    // Its end is the reduction, exactly.
    EXPECT_FALSE(reducer.step());
    EXPECT_TRUE(reducer.finished());
    EXPECT_EQ(reducer.rowsComplete(), 97u);
    const RecordReduction& end = reducer.reduction();
    EXPECT_EQ(end.codes, full.codes);
    EXPECT_EQ(end.rowStart, full.rowStart);
    EXPECT_EQ(end.rowTimes, full.rowTimes);
    EXPECT_EQ(end.changes, full.changes);
    EXPECT_EQ(end.recordsDone, 5003u);
}

// Cut short, a sample still covers the whole range: every 16th row first,
// each standing for the rows above it until those are read.
TEST(RecordSamplerInMemory, ReadsCoarseToFineAndARowNotYetReadShowsTheOneBelow) {
    std::vector<TraceRecord> records;
    for (int i = 0; i < 64; ++i) {
        TraceRecord r = sampleRecord(0);  // point n at count n under 0 dBm
        r.TimeStamp = 40000 + i;
        r.Points[7] = i % 16 == 0 ? 1023 : 7;
        records.push_back(r);
    }
    RecordStore store;
    store = records;
    RecordSampler sampler(store, 0, 64, 64);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(sampler.step());  // rows 0, 16, 32, 48
    RecordReduction p = sampler.picture();
    EXPECT_EQ(p.row(0)[7], 201);  // count 1023 under 0 dBm: 0 dBm
    EXPECT_EQ(p.row(15)[7], 201) << "shows row 0";
    EXPECT_EQ(p.rowTimes[15], 40000);
    EXPECT_EQ(p.rowTimes[63], 40048);
    ASSERT_EQ(p.changes.size(), 1u);

    for (int k = 0; k < 4; ++k) ASSERT_TRUE(sampler.step());  // rows 8, 24, 40, 56
    p = sampler.picture();
    EXPECT_EQ(p.row(8)[7], 56);  // count 7: -79.375 dBm
    EXPECT_EQ(p.row(15)[7], 56) << "shows row 8";
    EXPECT_EQ(p.rowTimes[15], 40008);
    EXPECT_EQ(p.row(16)[7], 201);

    while (sampler.step()) {
    }
    EXPECT_EQ(sampler.rowsRead(), 64u);
    EXPECT_EQ(sampler.picture().codes, reduceRecords(store, 0, 64, 64).codes) << "one record a row: the reduction";
}

// A sampled row's first record not in use ends the records there, as it
// does for the reduction.
TEST_F(RecordReductionTest, ASampleEndsAtARowsFirstRecordNotInUse) {
    Trace loud {};
    loud.fill(1023);
    const Bytes after = slotImage(41000, 80, "1MHZ/DIV    ", 0, "220KHZ  ", loud);
    ASSERT_NO_FATAL_FAILURE(writeWithHole(path("holed.spf"), sampleImages({0, 0, 0}), 1000, after));
    RecordOpenResult opened = openRecordFile(path("holed.spf"));
    ASSERT_EQ(opened.status, RecordLoadStatus::Loaded) << opened.error;
    store_.useFile(std::move(opened.fd), path("holed.spf"));

    // Rows start at 0, 251, 502 and 753, read in the order 0, 2, 1, 3: the
    // second and third are in the hole, and the fourth is past the end.
    RecordSampler sampler(store_, 0, 1004, 4);
    while (sampler.step()) {
    }
    const RecordReduction p = sampler.picture();
    ASSERT_EQ(p.rows, 4u);
    EXPECT_EQ(p.row(0)[7], 56);
    EXPECT_EQ(p.rowTimes[0], 40000);
    for (std::size_t row = 1; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(p.row(row)[7], 0);
        EXPECT_EQ(p.rowTimes[row], 0);
    }
    EXPECT_EQ(p.changes.size(), 1u);
    EXPECT_EQ(sampler.rowsRead(), 3u) << "rows past the end are not read";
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
