// The RBW texts the analyzer reports, and texts that name no bandwidth,
// read as hertz.
#include "rbw_hertz.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using rva::panel::rbwHertz;

TEST(RbwHertz, ReadsTheAnalyzersTextsAndRefusesOthers) {
    // Read under a decimal comma: "1.5KHZ" keeps its point.
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    struct Case {
        std::string text;
        std::optional<double> hertz;
    } cases[] = {
        {"3KHZ", 3000},           {"30KHZ", 30000},         {"220KHZ", 220000},
        {"4MHZ", 4000000},        {"  220khz ", 220000},    {"100HZ", 100},
        {"1.5KHZ", 1500},         {"", std::nullopt},       {"        ", std::nullopt},
        {"KHZ", std::nullopt},    {"30", std::nullopt},     {"30KHZ/DIV", std::nullopt},
        {"30 KHZ", std::nullopt}, {"1,5KHZ", std::nullopt}, {"0KHZ", std::nullopt},
        {"-3KHZ", std::nullopt},  {"3GHZ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(rbwHertz(c.text), c.hertz);
    }
}

}  // namespace
