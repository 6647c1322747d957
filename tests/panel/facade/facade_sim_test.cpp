// The facade with the real librva236.so from the program's folder, against
// the analyzer simulator on a pseudo-terminal.
#include "instrument_facade.h"
#include "manual_dispatcher.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <thread>

using namespace rva::panel;

namespace {

TEST(FacadeWithSimulator, ReadsTheAnalyzerAndChangesItsSettings) {
    rvatest::SimProcess sim({"--no-pacing", "--serial", "54321"});
    // The library opens port 1 as it loads, at the facade's first call.
    ASSERT_EQ(::setenv("RVA236_COM1", sim.devicePath().c_str(), 1), 0);

    std::vector<std::string> reports;
    LibraryBinding binding {REAL_RVA236_DIR, [&](const std::string& m) { reports.push_back(m); }};
    Trace traceData {};
    ManualDispatcher gui;
    LinkThread link {binding, gui};
    // Real time for the waits.
    InstrumentFacade facade {link, traceData, gui};
    auto run = [&](auto task) { return runToEnd(gui, std::move(task)); };

    run(facade.SelectComPort(1));
    ASSERT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(run(facade.SerialNumberText()), "54321");

    run(facade.AcquireTrace(1));
    EXPECT_EQ(facade.lastFetch(), FetchOutcome::Fresh);
    ASSERT_EQ(facade.RawTrace().size(), 1020u);
    const auto shown = std::span(traceData).first(499);
    EXPECT_TRUE(
        std::all_of(shown.begin(), shown.end(), [](std::int16_t level) { return level >= 0 && level <= 1023; }));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](std::int16_t level) { return level != 0; }))
        << "the simulator's noise floor is above the bottom";
    EXPECT_EQ(traceData[499], 0);
    // The simulator's settings at power-on.
    EXPECT_DOUBLE_EQ(facade.FrameCenterFreq(), 80.0);
    EXPECT_EQ(facade.FrameSpan(), "1MHZ/DIV");
    EXPECT_EQ(facade.FrameRefLevel(), 0);
    EXPECT_EQ(facade.FrameRBW(), "220KHZ");

    run(facade.SetCenterFreq(100));
    run(facade.SetSpanByName("5mhz/div"));
    run(facade.SetRefLevel(-10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // longer than the analyzer takes to settle
    run(facade.AcquireTrace(1));
    EXPECT_DOUBLE_EQ(facade.FrameCenterFreq(), 100.0);
    EXPECT_EQ(facade.FrameSpan(), "5MHZ/DIV");
    EXPECT_EQ(facade.FrameRefLevel(), -10);
    EXPECT_EQ(facade.FrameRBW(), "4MHZ");  // the analyzer's choice for 5 MHz/div
    EXPECT_TRUE(reports.empty());
}

}  // namespace
