// The four settings read from their texts once, into the values the logic
// decides on, under a decimal comma as on a German desktop.
#include "measure_setting.h"

#include "comma_locale.h"
#include "sweep_settings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>

using namespace rva::panel;

namespace {

class MeasureSettingValues : public testing::Test {
protected:
    // If the comma locale cannot be set up the test stops here. Under a locale with a decimal
    // point the checks would pass without showing that the parsing is independent of the locale.
    void SetUp() override { ASSERT_EQ(comma_.error(), ""); }
    rvatest::CommaLocale comma_;
};

TEST_F(MeasureSettingValues, TheCentreReadsItsLeadingNumberAndEnterWritesThreeDecimals) {
    const struct {
        const char* text;
        double mhz;
    } typed[] = {{"433.92", 433.92}, {" 80.5MHz", 80.5}, {"1150E3", 1150000}, {"Continuous", 0}, {"", 0}};
    // Leading blanks are skipped and reading stops where the number ends, so " 80.5MHz" gives
    // 80.5. An exponent belongs to the number: "1150E3" is 1150 × 1000 = 1150000. A text without a
    // number gives 0.
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text);
        const CenterSetting centre = CenterSetting::typed(c.text);
        EXPECT_EQ(centre.mhz, c.mhz);
        EXPECT_EQ(centre.shown, c.text) << "the box shows what was typed";
    }
    // Halves away from zero, and the value is what the written text reads.
    const CenterSetting entered = CenterSetting::fixed(80.0125);
    // 80.0125 lies halfway between 80.012 and 80.013 and goes to 80.013. The stored value follows
    // the text, so it is 80.013 too and not the number passed in.
    EXPECT_EQ(entered.shown, "80.013");
    EXPECT_EQ(entered.mhz, 80.013);
    EXPECT_EQ(CenterSetting::general(123.45).shown, "123.45");
}

TEST_F(MeasureSettingValues, TheSpanIsItsCodeAndMhzPerDivision) {
    const struct {
        const char* text;
        std::optional<int> code;
        float perDivMHz;
        bool zero;
    } cases[] = {
        {"1MHZ/DIV", 9, 1.0f, false},
        {" 2khz/div ", 1, 0.002f, false},
        {"0HZ/DIV", 0, 0.0f, true},
        {"100MHZ/DIV", 15, 100.0f, false},
        {"3KHZ/DIV", std::nullopt, 0.003f, false},  // not in the list, still a span
        {"Combo1", std::nullopt, 0.0f, false},
        {"1E300MHZ/DIV", std::nullopt, FLT_MAX, false},
        {"", std::nullopt, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Code and width are found separately: "3KHZ/DIV" has no code but still gives 0.003 MHz.
        // Case and outer blanks do not matter for the match, while the shown text keeps them. A
        // width too large for a float is held at FLT_MAX, and an unreadable text gives 0 without
        // counting as zero span.
        const SpanSetting span = SpanSetting::fromText(c.text);
        EXPECT_EQ(span.code, c.code);
        EXPECT_FLOAT_EQ(span.perDivMHz, c.perDivMHz);
        EXPECT_EQ(span.zero, c.zero);
        EXPECT_EQ(span.shown, c.text);
    }
    EXPECT_EQ(SpanSetting::fromCode(1), SpanSetting::fromText("2KHZ/DIV"));
    EXPECT_EQ(SpanSetting::fromCode(15).shown, "100MHZ/DIV");
    // A code outside the list gives the same setting as an empty text: no code, no width and not
    // zero span.
    for (const int unknown : {16, 255, -1}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(SpanSetting::fromCode(unknown), SpanSetting::fromText(""));
    }
}

TEST_F(MeasureSettingValues, TheRbwIsItsCodeAndHertzAndTheLevelItsDbm) {
    const struct {
        const char* text;
        std::optional<int> code;
        // Empty when the text holds no bandwidth, unlike the span's width, which falls back to 0.
        // "1.5KHZ" has a value in hertz although it has no code.
        std::optional<double> hz;
    } rbws[] = {
        {"3KHZ", 0, 3000.0},
        {"220KHZ", 2, 220000.0},
        {"4MHZ", 3, 4000000.0},
        {"1.5KHZ", std::nullopt, 1500.0},
        {"Combo1", std::nullopt, std::nullopt},
    };
    for (const auto& c : rbws) {
        SCOPED_TRACE(c.text);
        const RbwSetting rbw = RbwSetting::fromText(c.text);
        EXPECT_EQ(rbw.code, c.code);
        EXPECT_EQ(rbw.hz, c.hz);
    }
    EXPECT_EQ(RbwSetting::fromCode(1).hz, 30000.0);
    EXPECT_EQ(RefLevelSetting::fromText("-10.6").dBm, -10.6);
    EXPECT_EQ(RefLevelSetting::fromCode(0).shown, "-30");
    EXPECT_EQ(RefLevelSetting::fromCode(5).dBm, 20);
}

TEST_F(MeasureSettingValues, TheAxisIsTheCentreFiveDivisionsEitherSideInSinglePrecision) {
    const struct {
        const char* centre;
        double centreMHz;
        const char* span;
        double start;
        double stop;
    } cases[] = {
        {"80", 80, "1MHZ/DIV", 75, 85},
        {"80", 80, "2KHZ/DIV", 79.98999786376953, 80.01000213623047},  // 79.99 and 80.01 as floats
        {"80", 80, "0HZ/DIV", 0, 0},                                   // zero span: not the centre
        {"433.92", 433.92, "100KHZ/DIV", 433.4200134277344, 434.4200134277344},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.centre) + " " + c.span);
        const MeasureSetting measure = MeasureSetting::fromTexts({c.centre, c.span, "220KHZ", "-30"});
        EXPECT_EQ(measure.axis().startMHz, c.start);
        EXPECT_EQ(measure.axis().stopMHz, c.stop);
        // A sweep's reported settings give the same axis.
        EXPECT_EQ(SweepSettings::of(c.centreMHz, c.span, -30, "220KHZ").axis(), measure.axis());
    }
}

}  // namespace
