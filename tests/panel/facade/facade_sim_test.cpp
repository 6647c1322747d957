// The facade with the real librva236.so from the program's folder, against
// the analyzer simulator on a pseudo-terminal.
#include "instrument_facade.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>

using namespace rva::panel;

namespace {

TEST(FacadeWithSimulator, ReadsTheAnalyzerAndChangesItsSettings) {
    rvatest::SimProcess sim({"--no-pacing", "--serial", "54321"});
    // The library opens port 1 as it loads, at the facade's first call.
    ASSERT_EQ(::setenv("RVA236_COM1", sim.devicePath().c_str(), 1), 0);

    std::vector<std::string> reports;
    LibraryBinding binding {REAL_RVA236_DIR, [&](const std::string& m) { reports.push_back(m); }};
    MeasurementState state;
    int pumps = 0;
    InstrumentFacade facade {binding, state, monotonicMs32, [&] { ++pumps; }};

    facade.SelectComPort(1);
    ASSERT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(facade.SerialNumberText(), "54321");

    facade.AcquireTrace(1);
    EXPECT_GE(pumps, 1);
    ASSERT_EQ(facade.RawTrace().size(), 1020u);
    const auto shown = std::span(state.TraceData).first(499);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](std::int16_t level) { return level >= 0 && level <= 1023; }));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](std::int16_t level) { return level != 0; }))
        << "the simulator's noise floor is above the bottom";
    EXPECT_EQ(state.TraceData[499], 0);
    // The simulator's settings at power-on.
    EXPECT_DOUBLE_EQ(facade.FrameCenterFreq(), 80.0);
    EXPECT_EQ(facade.FrameSpan(), "1MHZ/DIV");
    EXPECT_EQ(facade.FrameRefLevel(), 0);
    EXPECT_EQ(facade.FrameRBW(), "220KHZ");

    facade.SetCenterFreq(100);
    facade.SetSpanByName("5mhz/div");
    facade.SetRefLevel(-10);
    facade.WaitMs(500);  // longer than the analyzer takes to settle
    facade.AcquireTrace(1);
    EXPECT_DOUBLE_EQ(facade.FrameCenterFreq(), 100.0);
    EXPECT_EQ(facade.FrameSpan(), "5MHZ/DIV");
    EXPECT_EQ(facade.FrameRefLevel(), -10);
    EXPECT_EQ(facade.FrameRBW(), "4MHZ");  // the analyzer's choice for 5 MHz/div
    EXPECT_TRUE(reports.empty());
}

}  // namespace
