// Tracking-generator mode through the real windows against the simulator:
// the band-pass device of the simulator seen in the trace, its response
// normalised to a flat line, and the controls each mode leaves working.
#include "panel_fixture.h"
#include "spin_arrows.h"

#include <algorithm>

using namespace rvatest;
using rva::panel::SpinArrows;

namespace {

// At the reference level 0 dBm one dB is 1023 / 80 = 12.7875 counts above
// the bottom of the screen at -80 dBm.
constexpr int kCentrePoint = 251;
constexpr int kLowEdgePoint = 5;     // 5 MHz/div: 24.6 MHz below the centre
constexpr int kHighEdgePoint = 493;  // 24.2 MHz above it
constexpr int kLastPoint = 498;

const char* const kTGFrame[] = {"cmdNormal", "cmdTGON", "updTGLevel", "updTGOffset", "txtTGLevel", "txtTGOffset"};
const char* const kMeasurement[] = {"txtCenterFreq", "cboSpan", "cboRefLevel",
                                    "updCenterFreq", "updSpan", "updRefLevel"};
const char* const kRbw[] = {"cboRBW", "updRBW"};

class TGPanelTest : public PanelTest {
protected:
    bool isEnabled(const char* name) { return rig_->find<QWidget>(name)->isEnabled(); }
    // Every control of `names` enabled (or every one disabled).
    void expectEnabled(const char* const* names, std::size_t count, bool enabled, const char* mode) {
        for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(isEnabled(names[k]), enabled) << mode << ": " << names[k];
    }
    template <std::size_t N>
    void expectEnabled(const char* const (&names)[N], bool enabled, const char* mode) {
        expectEnabled(names, N, enabled, mode);
    }
    // Enter pressed in a box holding `typed`.
    void enter(const char* box, const char* typed, Qt::Key key = Qt::Key_Return) {
        auto* edit = rig_->find<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        QTest::keyClick(edit, key);
    }
    // Every TG command sent and the link idle.
    bool waitForTG() {
        return waitFor([&] {
            return rig_->logic().trackingGenerator().pending() == 0 &&
                   rig_->program->linkIdle(std::chrono::milliseconds(0));
        });
    }
    int point(int index) { return rig_->state().DisplayTrace[static_cast<std::size_t>(index)]; }
};

TEST_F(TGPanelTest, TheBandPassShowsInTheTraceAndNormalizeFlattensIt) {
    start();
    startAcquiring();
    enter("txtCenterFreq", "100");
    ASSERT_TRUE(waitForHandlers());
    auto* span = rig_->find<QComboBox>("cboSpan");
    span->setCurrentIndex(11);
    emit span->activated(11);
    ASSERT_TRUE(waitForHandlers());
    ASSERT_EQ(rig_->facade().FrameSpan(), "5MHZ/DIV");
    ASSERT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 100.0);

    // SA mode: the middle shows the received spectrum, about -45 dBm (450
    // counts); the TG frame is off, the measurement controls work.
    ASSERT_TRUE(waitFor([&] { return point(kCentrePoint) > 300; })) << point(kCentrePoint);
    EXPECT_EQ(text("cmdTGMode"), "TG Mode");
    EXPECT_EQ(text("cmdTGON"), "ON");
    expectEnabled(kTGFrame, false, "SA mode");
    expectEnabled(kMeasurement, true, "SA mode");
    expectEnabled(kRbw, false, "SA mode at 5 MHz/div");

    press("cmdTGMode");
    EXPECT_EQ(text("cmdTGMode"), "SA  Mode");
    expectEnabled(kTGFrame, true, "TG mode");
    expectEnabled(kMeasurement, false, "TG mode");
    expectEnabled(kRbw, false, "TG mode");
    // The output is still off: nothing above the floor at the bottom of the screen.
    ASSERT_TRUE(waitFor([&] { return point(kCentrePoint) < 100; })) << point(kCentrePoint);

    // -10 dBm, then the output on: the device passes about -11.5 dBm in the
    // middle (876 counts); 24 MHz off its centre it passes about 25 dB less.
    enter("txtTGLevel", "-10");
    EXPECT_EQ(text("txtTGLevel"), "-10");
    press("cmdTGON");
    EXPECT_EQ(text("cmdTGON"), "OFF");
    ASSERT_TRUE(waitFor([&] { return point(kCentrePoint) > 800; })) << point(kCentrePoint);
    const auto response = rig_->state().DisplayTrace;
    EXPECT_NEAR(response[kCentrePoint], 876, 51);  // within 4 dB
    EXPECT_LT(response[kLowEdgePoint], response[kCentrePoint] - 192) << "15 dB lower at the band edge";
    EXPECT_LT(response[kHighEdgePoint], response[kCentrePoint] - 192) << "15 dB lower at the band edge";

    // Normalized: flat at the generator level, -10 dBm (895 counts).
    press("cmdNormal");
    ASSERT_TRUE(waitFor([&] { return point(kLowEdgePoint) > 800 && point(kHighEdgePoint) > 800; }));
    const auto flat = rig_->state().DisplayTrace;
    const auto [low, high] = std::minmax_element(flat.begin(), flat.begin() + kLastPoint + 1);
    EXPECT_NEAR(*low, 895, 38);  // within 3 dB
    EXPECT_NEAR(*high, 895, 38);

    // A click down on the level's arrows: -11 dBm, still normalised (882 counts).
    rig_->find<SpinArrows>("updTGLevel")->clickDown();
    EXPECT_EQ(text("txtTGLevel"), "-11");
    ASSERT_TRUE(waitFor([&] { return point(kCentrePoint) < 889; })) << point(kCentrePoint);
    const auto lower = rig_->state().DisplayTrace;
    const auto [lowest, highest] = std::minmax_element(lower.begin(), lower.begin() + kLastPoint + 1);
    EXPECT_GE(*lowest, 876);
    EXPECT_LE(*highest, 888);

    // Back to SA mode: the controls return, the generator signal goes.
    press("cmdTGMode");
    EXPECT_EQ(text("cmdTGMode"), "TG Mode");
    EXPECT_EQ(text("cmdTGON"), "ON");
    expectEnabled(kTGFrame, false, "SA mode again");
    expectEnabled(kMeasurement, true, "SA mode again");
    expectEnabled(kRbw, true, "SA mode again: the RBW too, whatever the span");
    // The received spectrum again (TG mode with the output off would show 0).
    ASSERT_TRUE(waitFor([&] { return point(kCentrePoint) > 300 && point(kCentrePoint) < 600; })) << point(kCentrePoint);
    ASSERT_TRUE(waitForTG());
    EXPECT_EQ(rig_->panel().timer1Interval(), 100) << "acquisition goes on";
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

TEST_F(TGPanelTest, TheTGBoxesTakeEnterAndTheirArrowsThroughTheWidgets) {
    start();
    press("cmdTGMode");
    ASSERT_TRUE(isEnabled("txtTGLevel"));

    enter("txtTGLevel", "5");
    EXPECT_EQ(text("txtTGLevel"), "0");
    enter("txtTGLevel", "-12.5", Qt::Key_Enter);  // the keypad's Enter
    EXPECT_EQ(text("txtTGLevel"), "-12");
    enter("txtTGOffset", "150");
    EXPECT_EQ(text("txtTGOffset"), "99");
    enter("txtTGOffset", "7.5");
    EXPECT_EQ(text("txtTGOffset"), "8");

    auto* level = rig_->find<SpinArrows>("updTGLevel");
    auto* offset = rig_->find<SpinArrows>("updTGOffset");
    level->clickUp();
    EXPECT_EQ(text("txtTGLevel"), "-11");
    offset->clickDown();
    offset->clickDown();
    EXPECT_EQ(text("txtTGOffset"), "6");
    enter("txtTGLevel", "-1");
    level->clickUp();
    level->clickUp();
    EXPECT_EQ(text("txtTGLevel"), "0") << "no further than 0 dBm";
    enter("txtTGOffset", "-98");
    offset->clickDown();
    offset->clickDown();
    EXPECT_EQ(text("txtTGOffset"), "-99") << "no further than -99 kHz";
    EXPECT_TRUE(waitForTG());

    // Leaving TG mode disables the boxes and keeps their texts.
    press("cmdTGMode");
    EXPECT_FALSE(isEnabled("txtTGLevel"));
    EXPECT_FALSE(isEnabled("updTGOffset"));
    EXPECT_EQ(text("txtTGLevel"), "0");
    EXPECT_EQ(text("txtTGOffset"), "-99");
    EXPECT_TRUE(waitForTG());
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

}  // namespace
