// The spin controls: the order of their events, and a programmatic position
// that raises only the position change, and only when it changes.
#include "spin_arrows.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rva::panel::SpinArrows;

namespace {

struct Recorder {
    explicit Recorder(SpinArrows& arrows) {
        QObject::connect(&arrows, &SpinArrows::pressed, [this] { events.push_back("pressed"); });
        QObject::connect(&arrows, &SpinArrows::positionChanged,
                         [this](int p) { events.push_back("position " + std::to_string(p)); });
        QObject::connect(&arrows, &SpinArrows::upClicked, [this] { events.push_back("up"); });
        QObject::connect(&arrows, &SpinArrows::downClicked, [this] { events.push_back("down"); });
        QObject::connect(&arrows, &SpinArrows::released, [this] { events.push_back("released"); });
    }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(SpinArrows, AClickPressesMovesThenReportsItsDirection) {
    SpinArrows arrows;
    arrows.setRange(0, 3);
    arrows.setPosition(2);
    Recorder r(arrows);
    arrows.clickUp();
    EXPECT_EQ(r.events, (Events {"pressed", "position 3", "up", "released"}));
    r.events.clear();
    // At the end of the range the position stays, but the click still counts.
    arrows.clickUp();
    EXPECT_EQ(r.events, (Events {"pressed", "up", "released"}));
    EXPECT_EQ(arrows.position(), 3);
}

TEST(SpinArrows, TheMouseAndTheKeyboardClickAlike) {
    SpinArrows arrows;
    arrows.setRange(-1000000, 1000000);
    arrows.setIncrement(1000);
    arrows.show();
    Recorder r(arrows);
    auto buttons = arrows.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[1], Qt::LeftButton);  // the down arrow
    EXPECT_EQ(r.events, (Events {"pressed", "position -1000", "down", "released"}));
    r.events.clear();
    QTest::keyClick(&arrows, Qt::Key_Up);
    EXPECT_EQ(r.events, (Events {"pressed", "position 0", "up", "released"}));
}

TEST(SpinArrows, ProgramPositionRaisesOnlyARealChange) {
    SpinArrows arrows;
    arrows.setRange(0, 15);
    Recorder r(arrows);
    arrows.setPosition(9);
    arrows.setPosition(9);
    arrows.setPosition(20);  // clamped to 15
    arrows.setPosition(-4);  // clamped to 0
    EXPECT_EQ(r.events, (Events {"position 9", "position 15", "position 0"}));
}

}  // namespace
