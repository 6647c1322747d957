// The limit editor without its window: the entry texts, the list kept in
// frequency order, the boxes with their validation and spinners, the
// preview as drawn primitives, and saving and loading limit files in a
// temporary working folder. A plain fake stands in for the window's
// controls; the busy pointer must be released after every action.
#include "limit_editor.h"

#include "comma_locale.h"
#include "fake_editor_view.h"
#include "manual_disk_writer.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "recording_surface.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::string>;
using Points = std::vector<LimitPoint>;
using Kind = RecordedCall::Kind;

// --- The entry texts ----------------------------------------------------------

TEST(LimitEntry, TextOfAPoint) {
    // The frequency takes ten characters with three decimals and the level ten with one, both
    // right-aligned: 150 becomes three blanks and "150.000". A value that rounds to zero loses its
    // minus sign, as in the row of -0.0001 and -0.04.
    struct Case {
        double freq, level;
        std::string text;
    } cases[] = {
        {150, -45, "   150.000 MHz ,      -45.0 dBm"},
        {-12, -45.5, "   -12.000 MHz ,      -45.5 dBm"},
        {1150, 20, "  1150.000 MHz ,       20.0 dBm"},
        {0, 0, "     0.000 MHz ,        0.0 dBm"},
        {5, 12.5, "     5.000 MHz ,       12.5 dBm"},
        {1000, -110, "  1000.000 MHz ,     -110.0 dBm"},
        // Halves away from zero on the 15-digit form: 80.0125 and -45.55
        // are a little below their halves in binary.
        {80.0125, -45.55, "    80.013 MHz ,      -45.6 dBm"},
        {-0.0001, -0.04, "     0.000 MHz ,        0.0 dBm"},
        // Wider than the field: not cut.
        {123456789, -1234567890, "123456789.000 MHz , -1234567890.0 dBm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole text is compared, padding included, because limitEntryPoint() and the list in
        // the view both work from this text.
        EXPECT_EQ(limitEntryText(c.freq, c.level), c.text);
    }
}

// This is the way back from limitEntryText(), as exact as the printed decimals allow. The units
// after each number are skipped and whatever follows the second number is ignored, so "1,2,3"
// reads as 1 and 2.
TEST(LimitEntry, PointIsTheNumbersAroundTheFirstComma) {
    struct Case {
        std::string entry;
        LimitPoint point;
    } cases[] = {
        {"   150.000 MHz ,      -45.0 dBm", {150, -45}},
        {"   -12.000 MHz ,      -45.5 dBm", {-12, -45.5}},
        {"  1150.000 MHz ,       20.0 dBm", {1150, 20}},
        {"     0.000 MHz ,        0.0 dBm", {0, 0}},
        {"80 MHz , -3 dBm , 7", {80, -3}},
        {"1,2,3", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(limitEntryPoint(c.entry), c.point);
    }
}

// standardNameProblem() gives an empty text for a usable name and otherwise says what is wrong.
// Blanks at the ends are taken off before the name is judged: " EN test " passes and " .. " is
// refused just as ".." is. Bytes above 0x7F pass, so UTF-8 names work, while control characters,
// 0x7F included, do not.
TEST(StandardName, NamesThatCannotNameAFileInTheWorkingFolder) {
    struct Case {
        std::string name;
        bool usable;
    } cases[] = {
        {"EN test", true}, {" EN test ", true}, {"EN55011.B", true}, {"\xC3\xA9t\xC3\xA9", true},
        {"", false},       {"   ", false},      {".", false},        {"..", false},
        {" .. ", false},   {".hidden", false},  {"../x", false},     {"a/b", false},
        {"a\\b", false},   {"/abs", false},     {"a\tb", false},     {"a\x01", false},
        {"a\x7F", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.name << '"');
        EXPECT_EQ(standardNameProblem(c.name).empty(), c.usable) << standardNameProblem(c.name);
    }
}

// --- The editor -----------------------------------------------------------------

// Records what the open dialog was asked to show.
class DialogPresenter : public RecordingPresenter {
public:
    struct Dialog {
        std::string title;
        std::string start;
        Filter filter;
    };
    // Records the request first and then lets the base class answer, so a test can script the
    // chosen file through `paths` and still see what was asked. With no path set the dialog counts
    // as cancelled.
    std::optional<std::string> openFile(const std::string& title, const std::string& start,
                                        const Filter& filter) override {
        opened.push_back({title, start, filter});
        return RecordingPresenter::openFile(title, start, filter);
    }
    std::vector<Dialog> opened;
};

// Entries of the points used below.
const std::string kE100 = "   100.000 MHz ,      -40.0 dBm";
// These constants have to match limitEntryText() character for character, since expectList()
// compares whole entries.
const std::string kE500 = "   500.000 MHz ,      -50.5 dBm";
const std::string kE1000 = "  1000.000 MHz ,      -60.0 dBm";

// The limit file of 100/-40, 500/-50.5 and 1000/-60, in that order.
const Bytes kThreePointsImage = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // 100.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xC0,  // -40.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x40,  // 500.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x49, 0xC0,  // -50.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40,  // 1000.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0xC0,  // -60.0
};

// A file that cannot be opened reads as empty, so a test that expects content fails at its
// comparison and not here. Binary mode keeps every byte as it is on the disk.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. A failed ASSERT returns from this helper only, not from the
// test that called it, and the macro needs a function returning void.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Records of points for fixture files: the doubles' own bytes on this
// little-endian machine.
static_assert(std::endian::native == std::endian::little);
// A limit file has no header: each point is 16 bytes, first the frequency and then the level, one
// point after the other. The points are written in the order given, not sorted, which lets the
// loading tests choose the order in the file.
Bytes records(const Points& points) {
    Bytes bytes;
    for (const LimitPoint& p : points)
        for (const double v : {p.Freq, p.Level}) {
            std::uint8_t raw[8];
            // Copying the bits keeps every value exactly, a NaN included.
            std::memcpy(raw, &v, 8);
            bytes.insert(bytes.end(), raw, raw + 8);
        }
    return bytes;
}

// Everything under `root`, as paths relative to it.
std::set<std::string> tree(const std::string& root) {
    // A set makes the comparison independent of the order in which the system lists a folder.
    // Folders are listed as well as files, so one made by mistake shows up too.
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(entry.path(), root).string());
    return found;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// An editor over the fake view, its working folder "Working" in a fresh
// temporary folder.
class LimitEditorLogic : public testing::Test {
protected:
    // The editor was built with the path of its working folder before that folder existed; it is
    // made here, ahead of open(). Without a temporary folder the working path would be "/Working"
    // at the root of the disk, so the check comes before anything is created.
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        fs::create_directory(working_);
        editor_.open();
    }
    // Runs after every test, so each action is checked for the busy pointer, the failing ones
    // included. Both checks are needed: one release too many and one missing would cancel out and
    // leave the count at zero.
    void TearDown() override {
        EXPECT_EQ(view_.busy, 0) << "the busy pointer is still held";
        EXPECT_FALSE(view_.releasedUnheld) << "the busy pointer was released more often than held";
    }

    // The steps are passed as functions that read the fixture's members when called, so a test can
    // change a step between two clicks. The last function counts the saves that succeeded. All of
    // them hold `this`, so an editor built from these options must not outlive the fixture.
    LimitEditor::Options options(const std::string& folder) {
        return {folder, [this] { return freqStep_; }, [this] { return levelStep_; }, [this] { ++saves_; }};
    }
    // Goes through the boxes and the button as a user would, and leaves text in the boxes that a
    // following Update or Delete can use.
    void insert(const std::string& freq, const std::string& level) {
        view_.freq = freq;
        view_.level = level;
        editor_.cmdInsert_Click();
    }
    // The list as the view shows it must be the editor's list.
    void expectList(const Entries& expected) {
        EXPECT_EQ(editor_.entries(), expected);
        EXPECT_EQ(view_.shown, expected);
    }
    // Expects the name as it ends up on the disk, that is already trimmed.
    std::string limitPath(const std::string& name) const { return working_ + "/" + name + ".lim"; }

    // The order of these members matters: working_ takes its path from root_, and editor_ holds
    // references to the view and the presenter. editor_ comes last, so it is built after all it
    // uses and destroyed before them.
    rvatest::TempFolder root_;
    const std::string working_ = root_.path() + "/Working";
    FakeEditorView view_;
    DialogPresenter presenter_;
    double freqStep_ = 1;
    double levelStep_ = 0.5;
    int saves_ = 0;
    LimitEditor editor_ {view_, presenter_, options(working_)};
};

// open() has already run in SetUp(). A choice of -1 stands for no entry chosen. The number of
// redraws is left open, as long as the empty preview was drawn at least once.
TEST_F(LimitEditorLogic, OpensEmpty) {
    EXPECT_EQ(view_.freq, "");
    EXPECT_EQ(view_.level, "");
    EXPECT_EQ(view_.standard, "");
    expectList({});
    EXPECT_EQ(view_.selected, -1);
    EXPECT_GE(view_.redraws, 1);
}

// The points go in out of order on purpose, the middle one first, so that one has to be placed
// before the others and one after them.
TEST_F(LimitEditorLogic, InsertPlacesThePointByFrequency) {
    insert("500", "-50.5");
    insert("100", "-40");
    insert("1000", "-60");
    expectList({kE100, kE500, kE1000});
    EXPECT_EQ(editor_.points(), (Points {{100, -40}, {500, -50.5}, {1000, -60}}));

    // Blanks around the numbers do not matter.
    insert("  150  ", " -45 ");
    // The entry is formatted from the numbers read, so the blanks typed around them do not get
    // into the list.
    expectList({kE100, "   150.000 MHz ,      -45.0 dBm", kE500, kE1000});
}

TEST_F(LimitEditorLogic, NegativeFrequenciesComeBeforeZero) {
    // As texts "   -12.000" and "    -5.000" sort after "     5.000".
    for (const char* freq : {"5", "0", "-12", "-5"}) insert(freq, "-45");
    expectList({
        "   -12.000 MHz ,      -45.0 dBm",
        "    -5.000 MHz ,      -45.0 dBm",
        "     0.000 MHz ,      -45.0 dBm",
        "     5.000 MHz ,      -45.0 dBm",
    });
}

// A new point goes behind those already there with its frequency. The levels -40, -60, -50 are in
// neither rising nor falling order, so sorting by level as well would show. The order counts
// because the preview joins neighbouring points with a line.
TEST_F(LimitEditorLogic, PointsOfOneFrequencyKeepTheOrderEntered) {
    // The two ends of a vertical step, then a third point of that frequency
    // and one before it.
    insert("100", "-40");
    insert("100", "-60");
    insert("100", "-50");
    // A point placed in front of the group must move all three without changing their order.
    insert("50", "-30");
    expectList({
        "    50.000 MHz ,      -30.0 dBm",
        "   100.000 MHz ,      -40.0 dBm",
        "   100.000 MHz ,      -60.0 dBm",
        "   100.000 MHz ,      -50.0 dBm",
    });
}

TEST_F(LimitEditorLogic, InsertNeedsBothBoxes) {
    insert("100", "-40");
    // Taken after the valid insert, so the check at the end covers the refused ones alone.
    const int redraws = view_.redraws;
    const std::pair<std::string, std::string> boxes[] = {
        {"", "-40"}, {"500", ""}, {"   ", "-40"}, {"500", "   "}, {"", ""}};
    for (const auto& [freq, level] : boxes) {
        SCOPED_TRACE("\"" + freq + "\", \"" + level + "\"");
        // A box holding only blanks counts as empty.
        insert(freq, level);
        expectList({kE100});
    }
    // A refused insert does not even redraw, as nothing has changed.
    EXPECT_EQ(view_.redraws, redraws);
}

TEST_F(LimitEditorLogic, ListChangesRedrawThePreview) {
    int redraws = view_.redraws;
    // Moves the mark on after each check, so every action has to cause a redraw of its own and
    // cannot pass on that of the one before. More than one redraw for an action is allowed.
    const auto redrawn = [&](const char* what) {
        EXPECT_GT(view_.redraws, redraws) << what;
        redraws = view_.redraws;
    };
    insert("100", "-40");
    redrawn("insert");
    insert("500", "-50");
    redrawn("insert");
    view_.selected = 0;
    // Update needs both boxes filled; they still hold the text of the last insert.
    editor_.cmdUpdate_Click();
    redrawn("update");
    view_.selected = 0;
    // The choice was set anew because Update takes it along with the point: the former 100 MHz
    // point now has 500 MHz and stands behind the other one.
    editor_.cmdDelete_Click();
    redrawn("delete");
    editor_.cmdNew_Click();
    redrawn("new");
    // Releasing the mouse at (300, -300) means 300 MHz and -30 dBm, as the vertical scale is in
    // tenths of a dB.
    editor_.previewReleased(300, -300);
    redrawn("mouse insert");
}

// Update takes the chosen point out and places the new one as Insert does. The index in the view
// counts places in the sorted list, so 0 is the 100 MHz point although it was entered second.
TEST_F(LimitEditorLogic, UpdateReplacesTheChosenPointAndSortsAgain) {
    insert("500", "-50.5");
    insert("100", "-40");
    insert("1000", "-60");

    // 100 MHz becomes 700 MHz: it moves between 500 and 1000.
    view_.selected = 0;
    view_.freq = "700";
    view_.level = "-55";
    editor_.cmdUpdate_Click();
    expectList({kE500, "   700.000 MHz ,      -55.0 dBm", kE1000});

    // The last point becomes another of 500 MHz: it follows the one there.
    view_.selected = 2;
    view_.freq = "500";
    view_.level = "-20";
    editor_.cmdUpdate_Click();
    // The point at 1000 MHz is gone and its replacement stands behind the 500 MHz point that was
    // there first, not before it, although its level is higher.
    expectList({kE500, "   500.000 MHz ,      -20.0 dBm", "   700.000 MHz ,      -55.0 dBm"});
}

// The boxes hold numbers that belong to no point, which shows that Delete goes by the choice in
// the list and not by what the boxes say.
TEST_F(LimitEditorLogic, DeleteRemovesTheChosenPointAndKeepsTheBoxes) {
    insert("500", "-50.5");
    insert("100", "-40");
    insert("1000", "-60");
    view_.selected = 1;
    view_.freq = "123";
    view_.level = "-7";
    editor_.cmdDelete_Click();
    expectList({kE100, kE1000});
    EXPECT_EQ(view_.freq, "123");
    EXPECT_EQ(view_.level, "-7");
    // With the choice cleared, a second click on Delete does nothing, where an index left at 1
    // would take away the point that has moved into the gap.
    EXPECT_EQ(view_.selected, -1);
}

// Delete makes no use of the numbers in the boxes, yet it is refused while either box is blank,
// just like Update.
TEST_F(LimitEditorLogic, UpdateAndDeleteNeedAChosenPointAndBothBoxes) {
    struct Case {
        const char* what;
        bool update;  // else delete
        int selected;
        std::string freq, level;
    } cases[] = {
        {"update, nothing chosen", true, -1, "700", "-55"},  {"update, chosen beyond the list", true, 2, "700", "-55"},
        {"update, no frequency", true, 0, "", "-55"},        {"update, blank level", true, 0, "700", "  "},
        {"delete, nothing chosen", false, -1, "700", "-55"}, {"delete, chosen beyond the list", false, 2, "700", "-55"},
        {"delete, blank frequency", false, 0, "  ", "-55"},  {"delete, no level", false, 1, "700", ""},
    };
    // The two points are entered once for all cases, since no case may change the list. They make
    // 2 the first index beyond its end.
    insert("100", "-40");
    insert("500", "-50.5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_.selected = c.selected;
        view_.freq = c.freq;
        view_.level = c.level;
        if (c.update)
            editor_.cmdUpdate_Click();
        else
            editor_.cmdDelete_Click();
        expectList({kE100, kE500});
        // A refused action leaves the boxes exactly as typed, blanks included, so the user can go
        // on from there.
        EXPECT_EQ(view_.freq, c.freq);
        EXPECT_EQ(view_.level, c.level);
    }
}

// The standard name is what a later save makes its file name from, so a new list can be saved
// under the same name.
TEST_F(LimitEditorLogic, NewEmptiesListAndBoxesButKeepsTheStandardName) {
    insert("100", "-40");
    insert("500", "-50.5");
    view_.standard = "EN test";
    view_.freq = "1";
    view_.level = "2";
    editor_.cmdNew_Click();
    expectList({});
    EXPECT_EQ(view_.freq, "");
    EXPECT_EQ(view_.level, "");
    EXPECT_EQ(view_.standard, "EN test");
}

TEST_F(LimitEditorLogic, ClickedEntryFillsTheBoxes) {
    // These values are chosen so that the number entered and the number shown differ: 80.0125 is
    // listed as 80.013, and -0.04 as 0.0.
    insert("1150", "20");
    insert("-12", "-45.5");
    insert("80.0125", "-0.04");
    // -12, 80.0125 (read back from "80.013"), 1150.
    struct Case {
        int index;
        std::string freq, level;
    } cases[] = {{0, "-12.000", "-45.5"}, {1, "80.013", "0.0"}, {2, "1150.000", "20.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The boxes are filled from the text of the entry and not from the number first typed, and
        // without the padding of the list.
        editor_.entryClicked(c.index);
        EXPECT_EQ(view_.freq, c.freq);
        EXPECT_EQ(view_.level, c.level);
    }
    // Beyond the list: the boxes stay.
    editor_.entryClicked(3);
    editor_.entryClicked(-1);
    EXPECT_EQ(view_.freq, "1150.000");
    EXPECT_EQ(view_.level, "20.0");
}

// A place in the preview is measured in whole MHz across and tenths of a dB upwards. Both are
// rounded to the nearest whole unit, halves to the even one: 150.5 gives 150 and 151.5 gives 152,
// while -455.5 gives -456, which is -45.6 dBm.
TEST_F(LimitEditorLogic, ReleasedMouseInsertsThePointUnderIt) {
    struct Case {
        double x, y;
        std::string freq, level;
    } cases[] = {
        {150.5, -455, "   150.000", "     -45.5"},  // halves to even
        {151.5, -455.5, "   152.000", "     -45.6"},
        {-12.4, 250, "   -12.000", "      25.0"},  // in the margins: not clamped
        {1030, -1200, "  1030.000", "    -120.0"},
        {-0.5, 0, "     0.000", "       0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // One release does the work of filling the boxes and clicking Insert. The boxes get the
        // padded texts of the list here, unlike after a click on an entry.
        editor_.previewReleased(c.x, c.y);
        EXPECT_EQ(view_.freq, c.freq);
        EXPECT_EQ(view_.level, c.level);
    }
    // Each release has added one point, placed by its frequency like a typed one. The 25.0 dBm
    // stays, although leaving the level box would have cut it to 20.0.
    expectList({
        "   -12.000 MHz ,       25.0 dBm",
        "     0.000 MHz ,        0.0 dBm",
        "   150.000 MHz ,      -45.5 dBm",
        "   152.000 MHz ,      -45.6 dBm",
        "  1030.000 MHz ,     -120.0 dBm",
    });
}

// The range is 0 to 1150 MHz and the text becomes a number with three decimals. Reading takes the
// number at the start and ignores the rest, so "12.5 MHz" gives 12.500; a text without a number
// counts as 0. Halves go away from zero: 1.0005 becomes 1.001.
TEST_F(LimitEditorLogic, LeavingTheFrequencyBoxClampsAndFormats) {
    const std::pair<std::string, std::string> cases[] = {
        {"2000", "1150.000"}, {"1150.0004", "1150.000"}, {"1150", "1150.000"},   {"-5", "0.000"},
        {"-0.0001", "0.000"}, {"150", "150.000"},        {"abc", "0.000"},       {"", "0.000"},
        {"1.0005", "1.001"},  {" 1e3", "1000.000"},      {"12.5 MHz", "12.500"},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        view_.freq = typed;
        editor_.freqLeft();
        EXPECT_EQ(view_.freq, shown);
    }
}

// The range is -110 to 20 dBm with one decimal. Halves go away from zero on the decimal form, so
// 12.25 becomes 12.3 and -45.55 becomes -45.6. An empty box becomes 0.0 and does not stay empty.
TEST_F(LimitEditorLogic, LeavingTheLevelBoxClampsAndFormats) {
    const std::pair<std::string, std::string> cases[] = {
        {"30", "20.0"},        {"20.04", "20.0"},  {"20", "20.0"},      {"-200", "-110.0"},
        {"-110.04", "-110.0"}, {"-110", "-110.0"}, {"-45.55", "-45.6"}, {"12.25", "12.3"},
        {"-0.04", "0.0"},      {"abc", "0.0"},     {"", "0.0"},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        view_.level = typed;
        editor_.levelLeft();
        EXPECT_EQ(view_.level, shown);
    }
}

TEST_F(LimitEditorLogic, FrequencySpinnerStaysWithin0To1150) {
    struct Case {
        std::string text;
        double step;
        int direction;
        std::string after;
    } cases[] = {
        {"100.000", 1, +1, "101.000"},   {"100.000", 1, -1, "99.000"},
        {"1149.500", 1, +1, "1149.500"},  // 1150.5 is out of range
        {"1149.000", 1, +1, "1150.000"}, {"1150.000", 0.001, +1, "1150.000"},
        {"0.000", 1, -1, "0.000"},       {"1.000", 1, -1, "0.000"},
        {"0.3", 0.1, -1, "0.200"},       {"150", 12.5, +1, "162.500"},
        {"abc", 5, +1, "5.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " step " << c.step << " direction " << c.direction);
        view_.freq = c.text;
        // Set before the click, because the editor asks for the step while it handles the click.
        freqStep_ = c.step;
        editor_.freqSpin(c.direction);
        EXPECT_EQ(view_.freq, c.after);
    }
}

// The same rule as for the frequency: 19.8 plus 0.5 would be 20.3, so the box stays at 19.8. From
// -109.7 a step of 0.3 has to reach -110.0 and count as within the range, even though neither
// number is exact in binary.
TEST_F(LimitEditorLogic, LevelSpinnerStaysWithinMinus110To20) {
    struct Case {
        std::string text;
        double step;
        int direction;
        std::string after;
    } cases[] = {
        {"-45.0", 0.5, +1, "-44.5"},   {"-45.0", 0.5, -1, "-45.5"},   {"19.5", 0.5, +1, "20.0"},
        {"20.0", 0.5, +1, "20.0"},     {"19.8", 0.5, +1, "19.8"},     {"-109.5", 0.5, -1, "-110.0"},
        {"-110.0", 0.5, -1, "-110.0"}, {"-109.7", 0.3, -1, "-110.0"}, {"-45.0", 10, -1, "-55.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " step " << c.step << " direction " << c.direction);
        view_.level = c.text;
        levelStep_ = c.step;
        editor_.levelSpin(c.direction);
        EXPECT_EQ(view_.level, c.after);
    }
}

TEST_F(LimitEditorLogic, SpinnersReadTheStepAtEachClick) {
    view_.freq = "100.000";
    editor_.freqSpin(+1);
    freqStep_ = 10;
    editor_.freqSpin(+1);
    EXPECT_EQ(view_.freq, "111.000");
    view_.level = "0.0";
    editor_.levelSpin(-1);
    levelStep_ = 2;
    editor_.levelSpin(-1);
    EXPECT_EQ(view_.level, "-2.5");
}

// On a German desktop the C library's locale has a decimal comma. An entry
// holds one comma, between its two numbers, so a comma inside a number
// would split it in the wrong place: the entries, the boxes and the points
// read back keep their points.
TEST_F(LimitEditorLogic, EntriesAndBoxesKeepTheirPointsUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    // Without a locale that has a decimal comma the checks below would pass and prove nothing, so
    // the test fails here if none could be set.
    ASSERT_EQ(comma.error(), "");
    insert("150", "-45.5");
    insert("80.0125", "-0.04");
    expectList({"    80.013 MHz ,        0.0 dBm", "   150.000 MHz ,      -45.5 dBm"});
    // The C library's own number reading follows the locale: it would stop at the point and make
    // -45 of "-45.5".
    EXPECT_EQ(limitEntryPoint("   150.000 MHz ,      -45.5 dBm"), (LimitPoint {150, -45.5}));

    // Index 1 is the 150 MHz point, as 80.013 comes before it.
    editor_.entryClicked(1);
    EXPECT_EQ(view_.freq, "150.000");
    EXPECT_EQ(view_.level, "-45.5");
    freqStep_ = 0.25;
    editor_.freqSpin(+1);
    editor_.levelSpin(-1);
    // The spinners read the box, add the step and write the box again, so both directions are
    // covered: 150.000 plus 0.25, and -45.5 less 0.5.
    EXPECT_EQ(view_.freq, "150.250");
    EXPECT_EQ(view_.level, "-46.0");
    view_.freq = "1.0005";
    editor_.freqLeft();
    EXPECT_EQ(view_.freq, "1.001");
}

// --- The preview ------------------------------------------------------------------

bool hasLine(const std::vector<RecordedCall>& lines, DisplayPoint from, DisplayPoint to, Color color) {
    return std::any_of(lines.begin(), lines.end(), [&](const RecordedCall& l) {
        return l.points == std::vector<DisplayPoint> {from, to} && l.color == color;
    });
}

TEST_F(LimitEditorLogic, PreviewDrawsTheGrid) {
    RecordingSurface surface;
    surface.setLineStyle(LineStyle::Dotted);  // left so by an earlier drawing
    // Drops the calls recorded so far, so the first one seen below is the drawing's own.
    surface.forget();
    editor_.drawPreview(surface);

    ASSERT_FALSE(surface.calls().empty());
    EXPECT_EQ(surface.calls().front().kind, Kind::Clear);
    EXPECT_EQ(surface.calls().front().color, rgb(238, 238, 238));

    const std::vector<RecordedCall> lines = surface.callsOf(Kind::Line);
    // 11 vertical lines from 0 to 1000 MHz in steps of 100, and 14 horizontal ones from 200 down
    // to -1100 in tenths of a dBm, which is 20 to -110 dBm in steps of 10.
    EXPECT_EQ(lines.size(), 11u + 14u);
    for (int x = 0; x <= 1000; x += 100)
        EXPECT_TRUE(hasLine(lines, {double(x), -1100}, {double(x), 200}, rgb(0, 0, 0))) << "vertical line at " << x;
    for (int y = 200; y >= -1100; y -= 100)
        EXPECT_TRUE(hasLine(lines, {0, double(y)}, {1000, double(y)}, rgb(0, 0, 0))) << "horizontal line at " << y;
    // The drawing has to set its own line style, since the surface came with a dotted one.
    for (const RecordedCall& l : lines) EXPECT_EQ(l.style, LineStyle::Solid);

    // One label for each grid line. Only some are checked by place and text below; this count
    // covers the rest.
    EXPECT_EQ(surface.callsOf(Kind::Text).size(), 11u + 14u);
    // The places are in the units of the preview. A label that is not negative starts with a blank
    // where the minus sign would stand.
    struct Label {
        double x, y;
        std::string text;
    } labels[] = {
        {-10, -1120, " 0"}, {85, -1120, " 100"}, {485, -1120, " 500"}, {975, -1120, " 1000"}, {-50, 225, " 20"},
        {-50, 125, " 10"},  {-50, 25, " 0"},     {-50, -75, "-10"},    {-50, -475, "-50"},    {-50, -1075, "-110"},
    };
    for (const Label& label : labels) {
        SCOPED_TRACE(label.text);
        const RecordedCall* text = surface.textAt(label.x, label.y);
        ASSERT_NE(text, nullptr) << "no label at (" << label.x << ", " << label.y << ")";
        EXPECT_EQ(text->text, label.text);
    }
    // The list is empty here, so nothing but the grid may be drawn.
    EXPECT_TRUE(surface.callsOf(Kind::Dot).empty());
}

TEST_F(LimitEditorLogic, PreviewDrawsThePointsOverTheGrid) {
    insert("500", "-50.5");
    insert("100", "-40");
    insert("1000", "-60");
    RecordingSurface surface;
    editor_.drawPreview(surface);

    const std::vector<RecordedCall> dots = surface.callsOf(Kind::Dot);
    // Levels are drawn in tenths of a dBm: -50.5 stands at -505. The points come in the order of
    // the list, not in the order they were entered.
    const std::vector<DisplayPoint> at = {{100, -400}, {500, -505}, {1000, -600}};
    ASSERT_EQ(dots.size(), 3u);
    for (std::size_t k = 0; k < dots.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(dots[k].points, std::vector<DisplayPoint> {at[k]});
        EXPECT_EQ(dots[k].color, rgb(0, 255, 0));
        EXPECT_EQ(dots[k].pixels, 3);
    }

    std::vector<RecordedCall> segments;
    // The colour tells the limit line from the grid, whose lines are black. Three points make two
    // segments, each from one point to the next higher.
    for (const RecordedCall& l : surface.callsOf(Kind::Line))
        if (l.color == rgb(255, 0, 0)) segments.push_back(l);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_TRUE(hasLine(segments, at[0], at[1], rgb(255, 0, 0)));
    EXPECT_TRUE(hasLine(segments, at[1], at[2], rgb(255, 0, 0)));

    // The line stays visible: nothing of the grid is drawn over it.
    const auto& calls = surface.calls();
    // Each mark starts at the end it will move away from: firstOfLine goes down to the earliest
    // dot or red segment, while lastOfGrid is overwritten until it holds the latest of all other
    // calls, the clearing and the labels included.
    std::size_t firstOfLine = calls.size(), lastOfGrid = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const bool ofLine =
            calls[k].kind == Kind::Dot || (calls[k].kind == Kind::Line && calls[k].color == rgb(255, 0, 0));
        if (ofLine)
            firstOfLine = std::min(firstOfLine, k);
        else
            lastOfGrid = k;
    }
    EXPECT_GT(firstOfLine, lastOfGrid);
}

// --- Saving -----------------------------------------------------------------------

TEST_F(LimitEditorLogic, SaveOfNoPointsDoesNothing) {
    // With the folder gone, the test also shows that an empty list is noticed before a missing
    // folder is made. The name is a good one, so only the empty list can stop the save.
    fs::remove(working_);
    view_.standard = "EN test";
    editor_.cmdLimSave_Click();
    EXPECT_TRUE(presenter_.messages.empty());
    EXPECT_EQ(saves_, 0);
    EXPECT_TRUE(tree(root_.path()).empty());
}

TEST_F(LimitEditorLogic, SaveWithABlankStandardNameAsksForOne) {
    // One point is needed to get past the check for an empty list.
    insert("100", "-40");
    for (const char* name : {"", "    "}) {
        SCOPED_TRACE(testing::Message() << '"' << name << '"');
        // Cleared for each name, so that the count of one holds for this name alone.
        presenter_.messages.clear();
        view_.standard = name;
        editor_.cmdLimSave_Click();
        ASSERT_EQ(presenter_.messages.size(), 1u);
        EXPECT_EQ(presenter_.messages[0].text, "Cann't saving if standard name is blank.\nTry again, please.");
        EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::Ok);
    }
    EXPECT_EQ(saves_, 0);
    // Only the folder made in SetUp() is there.
    EXPECT_EQ(tree(root_.path()), std::set<std::string> {"Working"});
}

TEST_F(LimitEditorLogic, SaveRefusesANameThatIsNotAFileNameInTheWorkingFolder) {
    // With "a" there, "a/b" would otherwise go into it.
    fs::create_directory(working_ + "/a");
    insert("100", "-40");
    // In "EN\x01test" the escape ends before the t, which is no hexadecimal digit.
    for (const char* name : {"../x", "a/b", "a\\b", ".", "..", ".hidden", "EN\ttest", "EN\x01test", "/x"}) {
        SCOPED_TRACE(testing::Message() << '"' << name << '"');
        presenter_.messages.clear();
        view_.standard = name;
        editor_.cmdLimSave_Click();
        ASSERT_EQ(presenter_.messages.size(), 1u);
        EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::Ok);
        // The whole temporary folder is compared and not just the working folder, so a file that
        // "../x" put one level up would be found.
        EXPECT_EQ(tree(root_.path()), (std::set<std::string> {"Working", "Working/a"}));
    }
    EXPECT_EQ(saves_, 0);
}

TEST_F(LimitEditorLogic, SaveWritesTheListAsRecordsUnderTheTrimmedName) {
    insert("1000", "-60");
    insert("100", "-40");
    insert("500", "-50.5");
    view_.standard = " EN test ";
    editor_.cmdLimSave_Click();
    EXPECT_TRUE(presenter_.messages.empty());
    // Exactly one file: the blanks around the name are gone, and no helper file is left beside it.
    EXPECT_EQ(tree(working_), std::set<std::string> {"EN test.lim"});
    const Bytes written = readFile(limitPath("EN test"));
    // Three points of two doubles of 8 bytes each. They stand in the order of the list, by
    // frequency, although 1000 MHz was entered first.
    ASSERT_EQ(written.size(), 48u);
    EXPECT_EQ(written, kThreePointsImage);
    EXPECT_EQ(saves_, 1);
}

TEST_F(LimitEditorLogic, SaveMakesAMissingWorkingFolder) {
    fs::remove(working_);
    // The point was entered while the folder was missing; only the save needs it.
    insert("100", "-40");
    view_.standard = "EN test";
    editor_.cmdLimSave_Click();
    EXPECT_TRUE(presenter_.messages.empty());
    // The first 16 bytes of the image are the record of 100 MHz and -40 dBm.
    EXPECT_EQ(readFile(limitPath("EN test")), Bytes(kThreePointsImage.begin(), kThreePointsImage.begin() + 16));
    EXPECT_EQ(saves_, 1);
}

TEST_F(LimitEditorLogic, SaveAsksBeforeReplacingAFile) {
    // 20 bytes are no whole number of records, so the old content cannot be mistaken for something
    // the editor wrote.
    const Bytes old = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    writeFile(limitPath("EN test"), old);
    insert("100", "-40");
    insert("500", "-50.5");
    insert("1000", "-60");
    view_.standard = "EN test";
    const std::string question = limitPath("EN test") + " existed!\nReplace it?";

    presenter_.answers = {Presenter::Answer::Cancel};
    editor_.cmdLimSave_Click();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, question);
    EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::OkCancel);
    // Cancel must leave the old file byte for byte as it was, and it does not count as a save.
    EXPECT_EQ(readFile(limitPath("EN test")), old);
    EXPECT_EQ(saves_, 0);

    presenter_.answers = {Presenter::Answer::Ok};
    editor_.cmdLimSave_Click();
    // The messages are not cleared between the two saves, so the second question is the second
    // message.
    ASSERT_EQ(presenter_.messages.size(), 2u);
    EXPECT_EQ(presenter_.messages[1].text, question);
    EXPECT_EQ(readFile(limitPath("EN test")), kThreePointsImage);
    EXPECT_EQ(tree(working_), std::set<std::string> {"EN test.lim"});
    EXPECT_EQ(saves_, 1);
}

// Two quick Saves under a new name: the second asks, although the first has
// not landed yet, and then replaces it.
TEST(LimitEditorSave, ASecondSaveToANameStillBeingWrittenAsks) {
    // Builds its own editor, because the fixture's options name no writer and its saves are on the
    // disk when the click returns. Here the writer holds each save until the test lets it run.
    rvatest::TempFolder root;
    const std::string working = root.path() + "/Working";
    fs::create_directory(working);
    FakeEditorView view;
    DialogPresenter presenter;
    rva::panel::ManualDispatcher gui;
    rvatest::ManualDiskWriter writer(gui);
    LimitEditor::Options options {working, [] { return 1.0; }, [] { return 0.5; }, {}};
    // The editor keeps only a pointer, so the writer is declared before the editor and outlives
    // it.
    options.writer = &writer;
    LimitEditor editor(view, presenter, std::move(options));
    editor.open();
    view.freq = "100";
    view.level = "-40";
    editor.cmdInsert_Click();
    view.standard = "EN test";
    // Handed to the writer but not yet on the disk: a look into the folder alone would not find
    // this file when the second save asks.
    editor.cmdLimSave_Click();
    view.freq = "500";
    view.level = "-50.5";
    editor.cmdInsert_Click();
    presenter.answers = {Presenter::Answer::Ok};
    editor.cmdLimSave_Click();
    // Just one message, and it belongs to the second save; the first found no file and no write
    // under way.
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].text, working + "/EN test.lim existed!\nReplace it?");
    // Both saves were still waiting, so both run now, in this call.
    EXPECT_EQ(writer.runAll(), 2);
    gui.runPending();
    // Two records of 16 bytes. A length of 16 would mean that the first save landed last.
    EXPECT_EQ(readFile(working + "/EN test.lim").size(), 32u)
        << "the second Save, with both points, replaced the first";
}

TEST_F(LimitEditorLogic, SaveThatCannotBeWrittenIsReported) {
    // An ordinary file standing where a working folder is expected.
    const std::string plain = root_.path() + "/plain";
    writeFile(plain, {1, 2, 3});
    fs::create_directory(limitPath("folder"));

    struct Case {
        const char* what;
        std::string folder;
        std::string name;
        std::string path;                  // what the message names
        // More than one reason is accepted where the error depends on the step that fails first:
        // making a folder over a file gives EEXIST, going into a file as if it were a folder gives
        // ENOTDIR.
        std::vector<std::string> reasons;  // one of them
    } cases[] = {
        {"working folder is a file", plain, "EN test", plain, {std::strerror(EEXIST), std::strerror(ENOTDIR)}},
        {"working folder cannot be made",
         root_.path() + "/no/Working",
         "EN test",
         root_.path() + "/no/Working",
         {std::strerror(ENOENT)}},
        {"a folder bears the file's name", working_, "folder", limitPath("folder"), {std::strerror(EISDIR)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter_.messages.clear();
        // Works on the same view and presenter as the fixture's editor, so TearDown() checks the
        // busy pointer for these failed saves as well. open() empties the boxes and the shown list
        // for each case.
        LimitEditor editor(view_, presenter_, options(c.folder));
        editor.open();
        view_.freq = "100";
        view_.level = "-40";
        editor.cmdInsert_Click();
        view_.standard = c.name;
        editor.cmdLimSave_Click();

        // In the last case something of that name exists, but a folder cannot be replaced by a
        // file, so the user must not be asked about it first.
        ASSERT_EQ(presenter_.messages.size(), 1u) << "the failure alone, no question first";
        const std::string& report = presenter_.messages.back().text;
        EXPECT_TRUE(contains(report, c.path)) << report;
        EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& r) {
            return contains(report, r);
        })) << report;
        // A failed save must not be announced as done.
        EXPECT_EQ(saves_, 0);
    }
    // None of the failures may damage what stood in the way: the file keeps its bytes and the
    // folder stays, still empty.
    EXPECT_EQ(readFile(plain), (Bytes {1, 2, 3}));
    EXPECT_TRUE(fs::is_directory(limitPath("folder")));
    EXPECT_TRUE(fs::is_empty(limitPath("folder")));
    EXPECT_EQ(tree(working_), std::set<std::string> {"folder.lim"});
}

// --- Loading ----------------------------------------------------------------------

TEST_F(LimitEditorLogic, LoadOffersTheLimitFilesOfTheWorkingFolder) {
    // Gives the list and the name a content that a cancelled dialog has to leave alone.
    insert("100", "-40");
    view_.standard = "keep";
    editor_.cmdLimLoad_Click();  // cancelled

    ASSERT_EQ(presenter_.opened.size(), 1u);
    const DialogPresenter::Dialog& dialog = presenter_.opened[0];
    const Presenter::Filter filter {{"RVA-236 Limiter File (*.lim)", "*.lim"}};
    EXPECT_EQ(dialog.filter, filter);
    std::error_code error;
    // Compares the folders themselves and not their texts, so another spelling of the same path
    // passes. With the error argument a missing folder gives false and throws nothing.
    EXPECT_TRUE(fs::equivalent(dialog.start, working_, error)) << dialog.start;

    expectList({kE100});
    EXPECT_EQ(view_.standard, "keep");
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(LimitEditorLogic, LoadReplacesTheListAndTakesTheFileName) {
    // File order: 1000, a vertical step at 100, 500.
    writeFile(limitPath("EN test"), records({{1000, -60}, {100, -40}, {100, -60}, {500, -50.5}}));
    // Must be gone after loading: the file replaces the list and is not added to it.
    insert("700", "-55");
    view_.standard = "old";
    presenter_.paths = {limitPath("EN test")};
    editor_.cmdLimLoad_Click();

    EXPECT_EQ(view_.standard, "EN test");
    // The file is not in order, so loading sorts it. The two points at 100 MHz keep their order
    // from the file, which keeps the vertical step going from -40 to -60.
    expectList({kE100, "   100.000 MHz ,      -60.0 dBm", kE500, kE1000});
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(LimitEditorLogic, LoadOrdersByTheFrequencyEachEntryReadsAndKeepsFileOrderWithin) {
    // From the highest frequency down, in runs of one frequency as the
    // entries read it: 200.0004 and 199.9996 both read "200.000", a NaN and
    // -0.0001 read "0.000".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The level of each point is minus its place in the file, so the list below shows the order
    // directly. Sorting by the raw values would put 200.0004 behind 200, and a NaN, which compares
    // as neither less nor greater, would upset the sort altogether.
    writeFile(limitPath("down"), records({{300, -1},
                                          {300, -2},
                                          {200.0004, -3},
                                          {200, -4},
                                          {199.9996, -5},
                                          {100, -6},
                                          {100, -7},
                                          {0.0004, -8},
                                          {nan, -9},
                                          {-0.0001, -10},
                                          {-5, -11},
                                          {100, -12}}));
    presenter_.paths = {limitPath("down")};
    editor_.cmdLimLoad_Click();
    expectList({
        "    -5.000 MHz ,      -11.0 dBm",
        "     0.000 MHz ,       -8.0 dBm",
        "     0.000 MHz ,       -9.0 dBm",
        "     0.000 MHz ,      -10.0 dBm",
        "   100.000 MHz ,       -6.0 dBm",
        "   100.000 MHz ,       -7.0 dBm",
        "   100.000 MHz ,      -12.0 dBm",
        "   200.000 MHz ,       -3.0 dBm",
        "   200.000 MHz ,       -4.0 dBm",
        "   200.000 MHz ,       -5.0 dBm",
        "   300.000 MHz ,       -1.0 dBm",
        "   300.000 MHz ,       -2.0 dBm",
    });
    EXPECT_EQ(view_.selected, -1);

    // Insert and Update go on placing points among the loaded ones.
    insert("100", "-13");
    // Index 0 is the -5 MHz point. Taking it out moves all the others up by one, so the 100 MHz
    // points -12 and -13 stand at 5 and 6, and the new 200 MHz point goes behind the three loaded
    // ones, to 10.
    view_.selected = 0;
    view_.freq = "200";
    view_.level = "-14";
    editor_.cmdUpdate_Click();
    EXPECT_EQ(editor_.entries()[5], "   100.000 MHz ,      -12.0 dBm");
    EXPECT_EQ(editor_.entries()[6], "   100.000 MHz ,      -13.0 dBm");
    EXPECT_EQ(editor_.entries()[9], "   200.000 MHz ,       -5.0 dBm");
    EXPECT_EQ(editor_.entries()[10], "   200.000 MHz ,      -14.0 dBm");
    // The choice follows the point to its new place.
    EXPECT_EQ(view_.selected, 10);
}

TEST_F(LimitEditorLogic, LoadOfALongDescendingFileKeepsFileOrderWithinEachFrequency) {
    // 600 points from 199 MHz down to 0 MHz, three of each frequency; the
    // level -0.1 dB times the point's place in the file tells the file order.
    Points down;
    // The whole-number division gives three points in a row the same frequency: k of 0 to 2 makes
    // 199, and 597 to 599 makes 0. The length matters, because an unstable sort often keeps the
    // order of equal items in a short list by chance.
    for (int k = 0; k < 600; ++k) down.push_back({double(199 - k / 3), -0.1 * k});
    writeFile(limitPath("long"), records(down));
    presenter_.paths = {limitPath("long")};
    editor_.cmdLimLoad_Click();

    const Points loaded = editor_.points();
    ASSERT_EQ(loaded.size(), 600u);
    // The lowest frequency starts with k = 597, at -59.7 dBm, and the highest ends with k = 2, at
    // -0.2 dBm. The exact comparison holds because the points are read back from the entry texts.
    EXPECT_EQ(loaded.front(), (LimitPoint {0, -59.7}));
    EXPECT_EQ(loaded.back(), (LimitPoint {199, -0.2}));
    for (std::size_t k = 1; k < loaded.size(); ++k) {
        SCOPED_TRACE(k);
        // An ASSERT stops at the first wrong pair, where the checks would otherwise go on through
        // hundreds of pairs.
        ASSERT_LE(loaded[k - 1].Freq, loaded[k].Freq);
        // Equal frequencies: the later in the file has the lower level.
        if (loaded[k - 1].Freq == loaded[k].Freq) {
            ASSERT_GT(loaded[k - 1].Level, loaded[k].Level);
        }
    }
}

TEST_F(LimitEditorLogic, LoadedStandardNameIsTheFileNameWithoutItsExtension) {
    // Only the last extension is taken off, in capitals or not, so a point inside the name stays.
    const std::pair<std::string, std::string> cases[] = {{"mask.LIM", "mask"}, {"EN.55011.lim", "EN.55011"}};
    for (const auto& [file, name] : cases) {
        SCOPED_TRACE(file);
        writeFile(working_ + "/" + file, records({{100, -40}}));
        presenter_.paths = {working_ + "/" + file};
        editor_.cmdLimLoad_Click();
        EXPECT_EQ(view_.standard, name);
        expectList({kE100});
    }
}

// A segment needs two neighbouring points, so a single one must not lead to a line from or to a
// place that does not exist.
TEST_F(LimitEditorLogic, LoadedSinglePointIsADotWithoutASegment) {
    writeFile(limitPath("one"), records({{500, -50.5}}));
    presenter_.paths = {limitPath("one")};
    editor_.cmdLimLoad_Click();
    expectList({kE500});

    RecordingSurface surface;
    editor_.drawPreview(surface);
    const std::vector<RecordedCall> dots = surface.callsOf(Kind::Dot);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].points, (std::vector<DisplayPoint> {{500, -505}}));
    for (const RecordedCall& l : surface.callsOf(Kind::Line)) EXPECT_NE(l.color, rgb(255, 0, 0));
}

TEST_F(LimitEditorLogic, LoadTakesTheWholeRecordsOnly) {
    Bytes image = kThreePointsImage;
    // 40 bytes are 16 for each of two records and 8 more. The frequency of the third point is
    // there but its level is not, so the point is left out, without a message.
    image.resize(40);  // two records and half of the third
    writeFile(limitPath("cut"), image);
    presenter_.paths = {limitPath("cut")};
    editor_.cmdLimLoad_Click();
    expectList({kE100, kE500});
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(LimitEditorLogic, FileThatCannotBeLoadedIsReportedWithItsPath) {
    // On Linux a folder can be opened for reading and only the read then fails, with EISDIR, so
    // this case covers a failure after the opening.
    fs::create_directory(limitPath("folder"));
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {limitPath("missing"), std::strerror(ENOENT)},
        {limitPath("folder"), std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        presenter_.messages.clear();
        presenter_.paths = {c.path};
        editor_.cmdLimLoad_Click();
        ASSERT_EQ(presenter_.messages.size(), 1u);
        // The system's own reason has to follow the path directly, which lets the user tell a
        // missing file from a folder bearing the name.
        EXPECT_TRUE(contains(presenter_.messages[0].text, c.path + ": " + c.reason)) << presenter_.messages[0].text;
    }
}

}  // namespace
