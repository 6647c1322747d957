// The control panel's two limit slots without a window: the selectors list
// the limit files of a temporary working folder, and choosing one loads its
// points into that slot.
#include "limit_slots.h"

#include "recording_presenter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<LimitPoint>;
using Names = std::vector<std::string>;

// chkLim and cboLim of both slots as plain fields.
class FakeLimitPanel : public LimitPanel {
public:
    // Replacing the list also moves the selection to its first entry, or to an empty string for an
    // empty list, so an earlier choice does not survive a refresh. A slot other than 0 or 1 makes
    // at() throw.
    void setChoices(int slot, const std::vector<std::string>& list) override {
        choices.at(static_cast<std::size_t>(slot)) = list;
        chosen.at(static_cast<std::size_t>(slot)) = list.empty() ? "" : list.front();
    }
    // The selection is stored without looking it up in choices, so a test can show "mask" without
    // filling the selectors first.
    void showSlot(int slot, bool shownOn, const std::string& selection) override {
        on.at(static_cast<std::size_t>(slot)) = shownOn;
        chosen.at(static_cast<std::size_t>(slot)) = selection;
    }

    std::array<bool, 2> on {};
    std::array<std::string, 2> chosen {"NONE", "NONE"};
    std::array<Names, 2> choices {};
};

// The fatal assertion needs a void function and leaves only this helper; the calling test runs on
// after a failed write.
void writeLimitImage(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// 500/-40, 100/-50.5, 100/-60 as a limit file holds them.
const Points kMask = {{500, -40}, {100, -50.5}, {100, -60}};
// Each double is stored low byte first, x before y: 500.0 is 0x407F400000000000, so its bytes end
// in 0x40, 0x7F, 0x40. Three points of 16 bytes make 48.
const Bytes kMaskImage = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x40,  // 500.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xC0,  // -40.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // 100.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x49, 0xC0,  // -50.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // 100.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0xC0,  // -60.0
};

class LimitSlotsLogic : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    std::string limitPath(const std::string& name) const { return folder_.path() + "/" + name + ".lim"; }
    // Acts as the user does: the control already shows the new name when the slots are told of it.
    void select(int slot, const std::string& name) {
        panel_.chosen.at(static_cast<std::size_t>(slot)) = name;
        slots_.selected(slot, name);
    }

    rvatest::TempFolder folder_;
    FakeLimitPanel panel_;
    RecordingPresenter presenter_;
    int redraws_ = 0;
    // Must stay the last member: its initializer uses the folder, panel, presenter and counter
    // above, which are built before it and destroyed after it.
    LimitSlots slots_ {panel_, presenter_, [this] { ++redraws_; }, folder_.path()};
};

TEST_F(LimitSlotsLogic, SelectorsListNoneThenTheLimitNames) {
    writeLimitImage(limitPath("b"), kMaskImage);
    writeLimitImage(limitPath("a"), {});
    writeLimitImage(folder_.path() + "/notes.txt", kMaskImage);
    fs::create_directory(limitPath("folder"));
    // Start away from "NONE", so that the check below proves the refresh reset both selections.
    panel_.chosen = {"a", "b"};

    slots_.RefreshLimitSelector();
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(panel_.choices.at(static_cast<std::size_t>(slot)), (Names {"NONE", "a", "b"}));
        EXPECT_EQ(panel_.chosen.at(static_cast<std::size_t>(slot)), "NONE");
    }

    // With the folder gone the names disappear, but "NONE" must still be offered.
    fs::remove_all(folder_.path());
    slots_.RefreshLimitSelector();
    EXPECT_EQ(panel_.choices[0], Names {"NONE"});
    EXPECT_EQ(panel_.choices[1], Names {"NONE"});
}

TEST_F(LimitSlotsLogic, ChosenFileGivesTheSlotItsPointsInFileOrder) {
    // Before any choice a slot holds one default point, unlike the empty list that an empty file
    // gives.
    EXPECT_EQ(slots_.points(0), Points {LimitPoint {}});
    EXPECT_EQ(slots_.points(1), Points {LimitPoint {}});

    Bytes image = kMaskImage;
    // 48 + 9 = 57 bytes hold three whole records; the 9 left over must neither add a point nor
    // raise a message.
    image.resize(image.size() + 9, 0x40);  // a record begun and not finished
    writeLimitImage(limitPath("mask"), image);
    select(1, "mask");
    EXPECT_EQ(slots_.points(1), kMask);
    EXPECT_EQ(slots_.points(0), Points {LimitPoint {}});
    EXPECT_EQ(redraws_, 1);
    EXPECT_TRUE(presenter_.messages.empty());
}

// A slot set from elsewhere (a remote client) shows in its controls.
TEST_F(LimitSlotsLogic, ASlotSetFromElsewhereShowsInItsControls) {
    writeLimitImage(limitPath("mask"), kMaskImage);
    // Called directly instead of through select(), so the name can reach the panel's fields only
    // from the slots themselves.
    slots_.choose(0, "mask");
    EXPECT_EQ(slots_.points(0), kMask);
    EXPECT_EQ(panel_.chosen[0], "mask");
    // Choosing a file does not switch the slot on; that takes the separate call below, and each of
    // the two calls redraws once.
    EXPECT_FALSE(panel_.on[0]);
    slots_.switchOn(0, true);
    EXPECT_TRUE(slots_.on(0));
    EXPECT_TRUE(panel_.on[0]);
    EXPECT_EQ(panel_.chosen[1], "NONE") << "the other slot stays";
    EXPECT_EQ(redraws_, 2);
}

TEST_F(LimitSlotsLogic, EmptyFileLeavesTheSlotWithoutPoints) {
    // The old line must not stay under the new name.
    writeLimitImage(limitPath("mask"), kMaskImage);
    writeLimitImage(limitPath("empty"), {});
    select(0, "mask");
    ASSERT_EQ(slots_.points(0), kMask);
    select(0, "empty");
    EXPECT_TRUE(slots_.points(0).empty());
    // Loading the empty file redraws too, which is what takes the old line off the screen.
    EXPECT_EQ(redraws_, 2);
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(LimitSlotsLogic, FileThatCannotBeReadIsReportedAndTheSlotKeepsItsPoints) {
    writeLimitImage(limitPath("mask"), kMaskImage);
    fs::create_directory(limitPath("folder"));
    select(0, "mask");

    // "gone" has no file at all, while "folder" names a directory ending in .lim, so the two cases
    // fail with different system errors.
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {{"gone", std::strerror(ENOENT)}, {"folder", std::strerror(EISDIR)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drop the previous case's report, so that the count of one below belongs to this case
        // alone.
        presenter_.messages.clear();
        select(0, c.name);
        ASSERT_EQ(presenter_.messages.size(), 1u);
        const std::string& report = presenter_.messages[0].text;
        EXPECT_NE(report.find(limitPath(c.name) + ": " + c.reason), std::string::npos) << report;
        // Still the points loaded before the loop, also after the second failure in a row.
        EXPECT_EQ(slots_.points(0), kMask);
    }
}

}  // namespace
