// The level of a count: 80 dB over 1024 counts with count 1023 at the
// reference level, in dBm and in dBu (+107). Every level conversion of the
// program (display, marker readings, limit verdicts, the export formats of
// the converter and of rva236-sweep) goes through these two functions, so
// their cases stand here once.
#include "levels.h"

#include <gtest/gtest.h>

using namespace rva::panel;

namespace {

TEST(LevelConversions, CountsInDbmAndDbu) {
    struct Case {
        int count;
        double refLevelDbm;
        double dBm;
        double dBu;
    } cases[] = {
        {1023, -10, -10, 97},  // the top count is the reference level
        {1023, -30, -30, 77},
        {0, -10, -89.921875, 17.078125},  // the bottom count: 1023 x 0.078125 = 79.921875 dB below
        {0, -30, -109.921875, -2.921875},
        {0, 0, -79.921875, 27.078125},
        {1, 0, -79.84375, 27.15625},  // one count up: 0.078125 dB
        {1, -10, -89.84375, 17.15625},
        {511, 0, -40, 67},  // 512 counts down: exactly 40 dB
        {512, -10, -49.921875, 57.078125},
        {512, 20, -19.921875, 87.078125},
        {895, -10, -20, 87},  // 128 counts down: exactly 10 dB
        {895, -30, -40, 67},
        {-1, -10, -90, 17},                              // below the screen: 1024 counts, 80 dB
        {-100, -10, -97.734375, 9.265625},               // 1123 x 0.078125 = 87.734375
        {1100, -10, -3.984375, 103.015625},              // above the screen: 77 counts over the top
        {32767, 20, 2500, 2607},                         // 31744 counts over the top: 2480 dB
        {-32768, -32768, -35407.921875, -35300.921875},  // 33791 counts down: 2639.921875 dB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " under " << c.refLevelDbm << " dBm");
        EXPECT_EQ(countToDbm(c.count, c.refLevelDbm), c.dBm);
        EXPECT_EQ(countToLevel(c.count, c.refLevelDbm, LevelUnit::Dbm), c.dBm);
        EXPECT_EQ(countToLevel(c.count, c.refLevelDbm, LevelUnit::Dbu), c.dBu);
    }
}

}  // namespace
