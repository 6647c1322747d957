// The settings window's logic without the window: the corrections made when
// a field is left, the palette, what the controls show when the window
// opens, "Default", the logo, the snapshot folder and OK with its effects on
// the rest of the program. Plain fakes stand in for the window's controls
// and for the program.
#include "settings_dialog.h"

#include "comma_locale.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>

using namespace rva::panel;

namespace {

// --- The field corrections ------------------------------------------------------

// The controls of frmSetting as plain fields.
class FakeSettingsView : public SettingsView {
public:
    std::string comPortText() const override { return comPort; }
    void setComPortText(const std::string& text) override { comPort = text; }
    std::string unitText() const override { return unit; }
    void setUnitText(const std::string& text) override { unit = text; }
    // at() throws on an index past the five entries, so a new Field without a text here fails the
    // test instead of reading foreign memory.
    std::string fieldText(Field field) const override { return fields.at(index(field)); }
    void setFieldText(Field field, const std::string& text) override { fields.at(index(field)) = text; }
    std::string headerText() const override { return header; }
    void setHeaderText(const std::string& text) override { header = text; }
    std::string logoNameText() const override { return logoName; }
    void setLogoNameText(const std::string& text) override { logoName = text; }
    std::string shutterDirText() const override { return shutterDir; }
    void setShutterDirText(const std::string& text) override { shutterDir = text; }
    void showLogo(const std::string& path) override { logo = path; }
    // A negative index becomes a huge size_t, so at() throws for it just as it does for 7. A
    // dialog that showed a swatch outside 0..6 would therefore fail the test loudly.
    void showSwatch(int index, Color color) override { swatches.at(static_cast<std::size_t>(index)) = color; }
    // The two counters answer different questions. busy goes back to 0 when holds and releases
    // balance, while busyHolds only grows, so a test can tell "held and released" from "never
    // held".
    void holdBusy() override {
        ++busy;
        ++busyHolds;
    }
    // A release without a hold is noted in a flag and leaves busy at 0. Counting down to -1 would
    // let a later hold bring the balance back to 0 and hide the mistake.
    void releaseBusy() override {
        if (busy == 0)
            releasedUnheld = true;
        else
            --busy;
    }
    // Counted rather than flagged, so that closing twice shows as 2 where the tests expect 1.
    void closeWindow() override { ++closed; }

    // Relies on the Field values running from 0 to 4, as they index the array of texts directly.
    static std::size_t index(Field f) { return static_cast<std::size_t>(f); }
    std::string& field(Field f) { return fields.at(index(f)); }

    // The mark tells a control that was not written from one that was set to an empty text, which
    // is a proper result for the logo and its name.
    std::string comPort = "untouched", unit = "untouched";
    std::array<std::string, 5> fields {"untouched", "untouched", "untouched", "untouched", "untouched"};
    std::string header = "untouched", logoName = "untouched", shutterDir = "untouched", logo = "untouched";
    std::array<Color, 7> swatches {1, 1, 1, 1, 1, 1, 1};
    int busy = 0;       // holds not yet released
    int busyHolds = 0;  // holds ever taken
    bool releasedUnheld = false;
    int closed = 0;
};

// The program behind OK: writes down every call with what the record and
// the busy pointer showed at that moment.
class FakeEffects : public SettingsEffects {
public:
    // Both objects are kept by reference, so the log shows their state at the moment of each call
    // and not at construction. They must outlive this one.
    FakeEffects(const SettingsRecord& settings, const FakeSettingsView& view) : settings_(settings), view_(view) {}

    bool averagingOn() const override { return averaging; }
    // The count written beside the toggle reveals its place relative to storing the record: going
    // from 4 to 9, "count 4" means before the new value was stored and "count 9" means after it.
    void toggleAveraging() override {
        averaging = !averaging;
        log.push_back("toggle, count " + std::to_string(settings_.AverageCount));
    }
    bool acquiring() const override { return running; }
    // The question is logged before the wait, so a test can see that it was asked while the answer
    // is still out. portsInUse is read only after the wait. With no latch set there is nothing to
    // wait for.
    Task<bool> portInUse(int port) override {
        log.push_back("portInUse " + std::to_string(port));
        if (answerLater) co_await answerLater->wait();
        co_return portsInUse.count(port) > 0;
    }
    // Logs the requested port and the port in the record side by side. They agree only when the
    // record was updated before the library is moved.
    void selectPort(int port) override {
        log.push_back("selectPort " + std::to_string(port) + ", ComPort " + std::to_string(settings_.ComPort));
    }
    // The colours come from the record and the busy state from the view, so one line proves that
    // the new colours were already stored and that the pointer was still held during the redraw.
    void refreshDisplay() override {
        log.push_back("refresh, background " + std::to_string(settings_.BackgroundColor) + ", base " +
                      std::to_string(settings_.BaseColor) + (view_.busy > 0 ? ", busy" : ", not busy"));
    }

    bool averaging = false;
    bool running = false;
    std::set<int> portsInUse;
    // Set: the answer about a port waits until the latch is.
    std::optional<Latch> answerLater;
    mutable std::vector<std::string> log;

private:
    const SettingsRecord& settings_;
    const FakeSettingsView& view_;
};

// Records what the open dialog was asked to show.
class SettingsDialogPresenter : public RecordingPresenter {
public:
    struct Dialog {
        std::string title, start;
        Filter filter;
    };
    // Notes the arguments and leaves the answer to the base class, which the tests supply through
    // its paths. The title and start folder are therefore checked apart from what the operator
    // picks.
    std::optional<std::string> openFile(const std::string& title, const std::string& start,
                                        const Filter& filter) override {
        opened.push_back({title, start, filter});
        return RecordingPresenter::openFile(title, start, filter);
    }
    std::vector<Dialog> opened;
};

using Log = std::vector<std::string>;

// A record as an operator left it, every colour different from the defaults.
SettingsRecord storedSettings() {
    SettingsRecord s;
    s.ComPort = 2;
    s.LevelUnit = "dBm";
    s.AverageCount = 4;
    s.FreqStep = 0.1f;
    s.LevelStep = 0.5f;
    s.RecordSetting.RecordInterval = "1";
    s.RecordSetting.RecordTime = "Continuous";
    // The two leading blanks are deliberate data: the tests expect them to survive loading,
    // whereas blanks around a logo name or an interval are cut off.
    s.RecordSetting.ReportHeader = "  EMC Lab 3";
    // As read from the state file: every text field written, if only with blanks.
    s.RecordSetting.LogoFile = "";
    s.LastCenterFreq = "80.000";
    s.LastSpan = "1MHZ/DIV";
    // The colours 1 to 7 follow the order of the swatches 0 to 6: Trace, Play, Marker, Background,
    // Grid, Text, Base. Swatch 3 is thus the background with value 4, and two swapped colours
    // would show at once.
    s.TraceColor = 1;
    s.PlayColor = 2;
    s.MarkerColor = 3;
    s.BackgroundColor = 4;
    s.GridColor = 5;
    s.TextColor = 6;
    s.BaseColor = 7;
    s.ShutterDir = "/home/op/shots";
    return s;
}

// The order of the members matters. The dialog takes references to the record, the view, the
// effects and the presenter, and its chooser writes to chooserCalls, so it is declared last: built
// after them and destroyed before them.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Loading here means each test starts with an open window that shows storedSettings(). A test
    // that changes the record afterwards has to call load() again to see it in the view.
    void SetUp() override { dialog.load(); }

    SettingsRecord settings = storedSettings();
    FakeSettingsView view;
    FakeEffects effects {settings, view};
    SettingsDialogPresenter presenter;
    // Each call of the chooser, with the callback it was given.
    std::vector<std::function<void(const std::string&)>> chooserCalls;
    // The first option is the program's folder, from which the default snapshot folder and the
    // first logo folder are made. The chooser only keeps the callback, so a test decides when, or
    // whether, a folder is chosen.
    SettingsDialog dialog {
        view, settings, effects, presenter, {"/opt/rvapanel", [this](std::function<void(const std::string&)> onChosen) {
                                                 chooserCalls.push_back(std::move(onChosen));
                                             }}};
};

TEST_F(SettingsDialogTest, LeavingAFieldCorrectsItsText) {
    struct Case {
        Field field;
        std::string typed, shown;
    } cases[] = {
        // Sweeps averaged: 2..255, whole, halves to the even neighbour.
        {Field::Average, "1", "2"},
        {Field::Average, "300", "255"},
        {Field::Average, "3.5", "4"},
        {Field::Average, "2.5", "2"},
        {Field::Average, "254.5", "254"},
        {Field::Average, "255.4", "255"},
        {Field::Average, "1.99", "2"},
        {Field::Average, "16 sweeps", "16"},
        {Field::Average, "1 6", "16"},
        {Field::Average, "", "2"},
        {Field::Average, "-7", "2"},
        // Frequency step: 0.001..100 MHz, three decimals.
        {Field::FreqStep, "250", "100.000"},
        {Field::FreqStep, "0", "0.001"},
        {Field::FreqStep, "0.5", "0.500"},
        {Field::FreqStep, "100", "100.000"},
        {Field::FreqStep, "0.0004", "0.001"},
        {Field::FreqStep, "0.0015", "0.002"},
        {Field::FreqStep, "12.3456", "12.346"},
        {Field::FreqStep, "1E1", "10.000"},
        {Field::FreqStep, "MHz", "0.001"},
        {Field::FreqStep, "0,5", "0.001"},
        // Level step: 0.1..10 dB, one decimal.
        {Field::LevelStep, "0.05", "0.1"},
        {Field::LevelStep, "11", "10.0"},
        {Field::LevelStep, "2.25", "2.3"},
        {Field::LevelStep, "5", "5.0"},
        {Field::LevelStep, "", "0.1"},
        // Interval: 0.2..60 seconds, one decimal.
        {Field::Interval, "0.1", "0.2"},
        {Field::Interval, "90", "60.0"},
        {Field::Interval, "0.5", "0.5"},
        {Field::Interval, "2", "2.0"},
        {Field::Interval, "60", "60.0"},
        {Field::Interval, "Continuous", "0.2"},
        // Recording time: at most 30 minutes, one decimal, or Continuous.
        {Field::RecordTime, "45", "30.0"},
        {Field::RecordTime, "0", "Continuous"},
        {Field::RecordTime, "Continuous", "Continuous"},
        {Field::RecordTime, "2", "2.0"},
        {Field::RecordTime, "30", "30.0"},
        {Field::RecordTime, "0.5", "0.5"},
        {Field::RecordTime, "-1", "Continuous"},
        {Field::RecordTime, "continuous", "Continuous"},
        {Field::RecordTime, "", "Continuous"},
        {Field::RecordTime, " 7 ", "7.0"},
    };
    const Field all[] = {Field::Average, Field::FreqStep, Field::LevelStep, Field::Interval, Field::RecordTime};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.field) << ", \"" << c.typed << '"');
        // "other" is no number, so a correction applied to the wrong field would replace it with a
        // limit or with Continuous and be noticed below.
        for (const Field f : all) view.field(f) = "other";
        view.field(c.field) = c.typed;
        dialog.fieldLeft(c.field);
        EXPECT_EQ(view.field(c.field), c.shown);
        // The other fields are left alone.
        for (const Field f : all)
            if (f != c.field) {
                EXPECT_EQ(view.field(f), "other");
            }
    }
    // Nothing reaches the record before OK.
    EXPECT_EQ(settings, storedSettings());
}

// The shown text is corrected first and then moved, and the result is kept in the range. "300"
// becomes 255 and then 254. Moving first would give 299 and end at 255. In the same way "1"
// becomes 2 and then 3, and "3.5" becomes 4 and then 5.
TEST_F(SettingsDialogTest, UpDown1MovesTheAverageByOneWithin2To255) {
    struct Case {
        std::string shown;
        int direction;
        std::string after;
    } cases[] = {
        {"10", +1, "11"}, {"10", -1, "9"},    {"255", +1, "255"}, {"254", +1, "255"}, {"2", -1, "2"},
        {"3", -1, "2"},   {"300", -1, "254"}, {"1", +1, "3"},     {"abc", +1, "3"},   {"3.5", +1, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.shown << "\" " << c.direction);
        view.field(Field::Average) = c.shown;
        dialog.averageSpin(c.direction);
        EXPECT_EQ(view.field(Field::Average), c.after);
    }
}

// A float cannot hold 0.1 exactly. Widened to double it is about 0.10000000149, and printing that
// would put the tail into the field. The text must be the short decimal, without trailing zeros
// either: 1.0f gives "1".
TEST(ShortestNumberText, FloatsShowWithoutTheirBinaryTail) {
    struct Case {
        float value;
        std::string text;
    } cases[] = {
        {0.1f, "0.1"}, {0.5f, "0.5"}, {1.0f, "1"},         {0.001f, "0.001"}, {100.0f, "100"},
        {0.3f, "0.3"}, {2.2f, "2.2"}, {12.345f, "12.345"}, {0.0f, "0"},       {-0.25f, "-0.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortestNumberText(c.value), c.text) << c.text;
}

// --- The palette ------------------------------------------------------------------

TEST(SettingsPalette, CellColours) {
    // Red sits in the lowest byte, then green, then blue: (85, 170, 85) is 85 + 170 * 256 + 85 *
    // 65536 = 5614165. Row 4 holds greys that fall by 17 per column, so column 1 is 255 - 17 = 238
    // and column 15 is 0.
    struct Case {
        int column, row;
        Color color;
    } cases[] = {
        {0, 0, 16777215},   // (255, 255, 255)
        {15, 0, 255},       // (255, 0, 0)
        {12, 0, 16711935},  // (255, 0, 255)
        {5, 1, 11184810},   // (170, 170, 170)
        {6, 2, 5614165},    // (85, 170, 85)
        {9, 2, 11162965},   // (85, 85, 170)
        {3, 3, 65280},      // (0, 255, 0)
        {15, 3, 0},         // (0, 0, 0)
        {0, 4, 16777215},   // grey 255
        {1, 4, 15658734},   // grey 238
        {15, 4, 0},         // grey 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(paletteColor({c.column, c.row}), c.color) << "column " << c.column << ", row " << c.row;
}

// The column is x * 16 / width and the row y * 5 / height, both rounded down: 128 * 16 / 256 = 8
// and 40 * 5 / 80 = 2. The right and lower edges no longer belong to the palette. A position of
// -0.1 needs its own check, as cutting off its decimals would give cell 0, and a size of zero has
// no cells to divide into.
TEST(SettingsPalette, CellUnderAPosition) {
    struct Case {
        double x, y, width, height;
        std::optional<PaletteCell> cell;
    } cases[] = {
        {0, 0, 256, 80, PaletteCell {0, 0}},
        {15.9, 15.9, 256, 80, PaletteCell {0, 0}},
        {16, 16, 256, 80, PaletteCell {1, 1}},
        {128, 40, 256, 80, PaletteCell {8, 2}},
        {255.9, 79.9, 256, 80, PaletteCell {15, 4}},
        // A palette of another size: cells of 6.25 by 10 pixels.
        {6.24, 9.99, 100, 50, PaletteCell {0, 0}},
        {6.25, 10, 100, 50, PaletteCell {1, 1}},
        {99, 49, 100, 50, PaletteCell {15, 4}},
        // Outside it.
        {-0.1, 5, 256, 80, std::nullopt},
        {5, -0.1, 256, 80, std::nullopt},
        {256, 5, 256, 80, std::nullopt},
        {5, 80, 256, 80, std::nullopt},
        {0, 0, 0, 80, std::nullopt},
        {0, 0, 256, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " of " << c.width << " x " << c.height);
        EXPECT_EQ(paletteCellAt(c.x, c.y, c.width, c.height), c.cell);
    }
}

// Painting and lookup compute the cells in opposite directions and must agree at the pixel. At
// width 100 cell 1 begins at 6.25. Pixel 6 is looked up as 6 * 16 / 100 = 0.96, still cell 0, so
// painting has to start cell 1 at pixel 7. Rounding the edge down would paint pixel 6 in a colour
// that a click on it does not pick.
TEST(SettingsPalette, PaintedCellsAgreeWithTheLookup) {
    // 100 pixels in 16 cells: the edges lie at 6.25 k, rounded up.
    const int edges100[] = {0, 7, 13, 19, 25, 32, 38, 44, 50, 57, 63, 69, 75, 82, 88, 94, 100};
    // Edge 16 is included because it closes the last column: it must be the full width, or a strip
    // at the right would stay unpainted.
    for (int k = 0; k <= 16; ++k) EXPECT_EQ(paletteCellEdge(k, 16, 100), edges100[k]) << k;
    // 11 pixels in 5 rows: edges at 2.2 k, rounded up.
    const int edges11[] = {0, 3, 5, 7, 9, 11};
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(paletteCellEdge(k, 5, 11), edges11[k]) << k;

    // Every pixel painted in a cell is looked up as that cell.
    for (const int width : {256, 100, 37}) {
        // The widths cover even cells of 16 pixels at 256 and uneven ones at 100 and 37, where a
        // cell is 2 or 3 pixels wide at the smallest size.
        for (int column = 0; column < kPaletteColumns; ++column) {
            for (int x = paletteCellEdge(column, kPaletteColumns, width);
                 x < paletteCellEdge(column + 1, kPaletteColumns, width); ++x) {
                const auto cell = paletteCellAt(x, 0, width, 80);
                // Asserted and not just expected, as the next line reads through the optional.
                ASSERT_TRUE(cell.has_value()) << width << ' ' << x;
                EXPECT_EQ(cell->column, column) << "width " << width << ", pixel " << x;
            }
        }
    }
}

TEST_F(SettingsDialogTest, TheLeftButtonColoursTheSelectedSwatchFromThePalette) {
    const std::array<Color, 7> loaded {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(view.swatches, loaded);

    // Without a swatch chosen, the palette colours swatch 0 (Trace).
    dialog.paletteMouseUp(MouseButton::Left, 100, 40, 256, 80);  // column 6, row 2
    // The dialog's own colours and the view's swatches are checked separately: OK stores the
    // colours from the dialog, and the view only displays them.
    EXPECT_EQ(dialog.swatchColors()[0], 5614165u);
    EXPECT_EQ(view.swatches[0], 5614165u);

    // Any button let go over swatch 3 (Background) chooses it.
    dialog.swatchMouseUp(3);
    EXPECT_EQ(dialog.selectedColorIndex(), 3);
    // Dragging with the left button held colours it cell by cell.
    dialog.paletteMouseMove(true, 250, 5, 256, 80);  // column 15, row 0
    // The cell comes from the position: 250 * 16 / 256 is 15.6 and 5 * 5 / 80 is 0.3, so column 15
    // in row 0, pure red. The next move lands at 5.6 and 1.25, column 5 in row 1.
    EXPECT_EQ(view.swatches[3], 255u);
    dialog.paletteMouseMove(true, 90, 20, 256, 80);  // column 5, row 1
    EXPECT_EQ(view.swatches[3], 11184810u);

    // Moving without the left button, other buttons, and the pointer
    // outside the palette change nothing.
    dialog.paletteMouseMove(false, 250, 70, 256, 80);
    // The position 250, 70 lies in column 15 of row 4, which is black. The swatch is grey at this
    // time, so a button that wrongly took effect would change it visibly.
    dialog.paletteMouseUp(MouseButton::Right, 250, 70, 256, 80);
    dialog.paletteMouseUp(MouseButton::Middle, 250, 70, 256, 80);
    dialog.paletteMouseMove(true, 300, 70, 256, 80);
    dialog.paletteMouseUp(MouseButton::Left, -3, 70, 256, 80);
    EXPECT_EQ(view.swatches[3], 11184810u);

    // A right button let go over swatch 6 chooses it too; no swatch 7.
    dialog.swatchMouseUp(6);
    // Indexes outside 0..6 are ignored and leave the earlier choice standing. Accepting one would
    // make the next click on the palette write beyond the seven colours.
    dialog.swatchMouseUp(7);
    dialog.swatchMouseUp(-1);
    EXPECT_EQ(dialog.selectedColorIndex(), 6);
    dialog.paletteMouseUp(MouseButton::Left, 255, 79, 256, 80);  // column 15, row 4
    EXPECT_EQ(view.swatches[6], 0u);

    const std::array<Color, 7> edited {5614165, 2, 3, 11184810, 5, 6, 0};
    EXPECT_EQ(view.swatches, edited);
    EXPECT_EQ(dialog.swatchColors(), edited);
    // Only OK stores them.
    EXPECT_EQ(settings, storedSettings());
}

// --- Opening the window ---------------------------------------------------------------

TEST_F(SettingsDialogTest, OpeningShowsTheRecord) {
    EXPECT_EQ(view.comPort, "2");
    EXPECT_EQ(view.unit, "dBm");
    EXPECT_EQ(view.field(Field::Average), "4");
    // Loading shows the short text of the float. The fixed three decimals, "0.100", appear only
    // once the field has been left.
    EXPECT_EQ(view.field(Field::FreqStep), "0.1");
    EXPECT_EQ(view.field(Field::LevelStep), "0.5");
    EXPECT_EQ(view.field(Field::Interval), "1");
    EXPECT_EQ(view.field(Field::RecordTime), "Continuous");
    // The header keeps the blanks typed before it, not those that fill the field.
    EXPECT_EQ(view.header, "  EMC Lab 3");
    EXPECT_EQ(view.shutterDir, "/home/op/shots");
    EXPECT_EQ(view.logoName, "");
    EXPECT_EQ(view.logo, "");
    // The parentheses round the array are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's argument at the commas.
    EXPECT_EQ(view.swatches, (std::array<Color, 7> {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(dialog.selectedColorIndex(), 0);
    EXPECT_EQ(settings, storedSettings());
}

// On a German desktop QApplication puts the C library into a locale with a
// decimal comma. The steps still show with points, leaving a field keeps
// them, and OK stores the values shown, not what a comma cut off.
TEST_F(SettingsDialogTest, NumbersKeepTheirPointsUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    // Without the comma locale in force the checks below would pass for the wrong reason, so an
    // error text here ends the test.
    ASSERT_EQ(comma.error(), "");
    // 0.5 and 2.5 are exact in binary, which lets the checks after OK compare floats for equality.
    settings.FreqStep = 0.5f;
    settings.LevelStep = 2.5f;
    dialog.load();
    EXPECT_EQ(view.field(Field::FreqStep), "0.5");
    EXPECT_EQ(view.field(Field::LevelStep), "2.5");

    view.field(Field::Interval) = "0.5";
    view.field(Field::RecordTime) = "12.25";
    const std::pair<Field, const char*> left[] = {
        {Field::FreqStep, "0.500"}, {Field::LevelStep, "2.5"}, {Field::Interval, "0.5"}, {Field::RecordTime, "12.3"}};
    for (const auto& [field, shown] : left) {
        dialog.fieldLeft(field);
        EXPECT_EQ(view.field(field), shown) << static_cast<int>(field);
    }
    // A comma typed by the operator is no decimal separator here either.
    view.field(Field::LevelStep) = "2,5";
    // Reading stops at the comma and leaves 2, which is shown with one decimal as "2.0". The field
    // gets its old text back afterwards so that OK has 2.5 to store.
    dialog.fieldLeft(Field::LevelStep);
    EXPECT_EQ(view.field(Field::LevelStep), "2.0");
    view.field(Field::LevelStep) = "2.5";

    dialog.OKButton_Click();
    EXPECT_EQ(settings.FreqStep, 0.5f);
    EXPECT_EQ(settings.LevelStep, 2.5f);
    // trimmed() takes away the blanks that fill the record's text field, so that only the stored
    // text is compared.
    EXPECT_EQ(settings.RecordSetting.RecordInterval.trimmed(), "0.5");
    EXPECT_EQ(settings.RecordSetting.RecordTime.trimmed(), "12.3");
}

TEST_F(SettingsDialogTest, OpeningShowsValuesThatAreNoListItemAsTheyAre) {
    // OK would refuse port 0 and the unit dBW, but opening does not judge: the operator sees what
    // the record holds. The blanks around the interval are still removed.
    settings.ComPort = 0;
    settings.LevelUnit = "dBW";
    settings.FreqStep = 12.345f;
    settings.LevelStep = 2.2f;
    settings.RecordSetting.RecordInterval = " 0.2 ";
    // A swatch other than 0 is chosen first, since otherwise the check that loading resets the
    // choice would pass without any reset.
    dialog.swatchMouseUp(4);
    dialog.load();
    EXPECT_EQ(view.comPort, "0");
    EXPECT_EQ(view.unit, "dBW");
    EXPECT_EQ(view.field(Field::FreqStep), "12.345");
    EXPECT_EQ(view.field(Field::LevelStep), "2.2");
    EXPECT_EQ(view.field(Field::Interval), "0.2");
    // Opening again starts on swatch 0.
    EXPECT_EQ(dialog.selectedColorIndex(), 0);
}

TEST_F(SettingsDialogTest, OpeningShowsTheLogoOnlyWhenItsFileExists) {
    rvatest::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string logo = dir.path() + "/logo.png";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the dialog looks for it. Its content is no picture: the dialog decides by the file's
    // presence, and decoding is left to the view.
    std::ofstream(logo) << "picture";

    settings.RecordSetting.LogoFile = "  " + logo;
    dialog.load();
    EXPECT_EQ(view.logo, logo);
    EXPECT_EQ(view.logoName, logo);

    // A name that is no file, a folder and a blank name show nothing.
    for (const std::string& name : {dir.path() + "/gone.png", dir.path(), std::string()}) {
        SCOPED_TRACE(name);
        // Marked again for each name, so that an empty text afterwards proves that loading cleared
        // the old logo and did not merely leave it alone.
        view.logo = view.logoName = "untouched";
        settings.RecordSetting.LogoFile = name;
        dialog.load();
        EXPECT_EQ(view.logo, "");
        EXPECT_EQ(view.logoName, "");
    }
}

// --- Default -----------------------------------------------------------------------

TEST_F(SettingsDialogTest, DefaultThenClosingWithoutOkChangesNothing) {
    // A copy of the whole fake, taken after loading, against which the controls that Default must
    // leave alone are compared.
    const FakeSettingsView before = view;
    dialog.cmdDefault_Click();

    // In swatch order, with red in the lowest byte: 65280 is green for the trace, 255 is red for
    // the marker and 16776960 is cyan for the text. Background and base are both black.
    const std::array<Color, 7> defaults {65280, 11010216, 255, 0, 5811368, 16776960, 0};
    EXPECT_EQ(view.swatches, defaults);
    EXPECT_EQ(dialog.swatchColors(), defaults);
    EXPECT_EQ(view.shutterDir, "/opt/rvapanel/Working");
    // Nothing else is shown differently.
    EXPECT_EQ(view.comPort, before.comPort);
    EXPECT_EQ(view.unit, before.unit);
    EXPECT_EQ(view.fields, before.fields);
    EXPECT_EQ(view.header, before.header);
    EXPECT_EQ(view.logoName, before.logoName);

    // The window closed without OK: the record is as it was and nothing was applied.
    EXPECT_EQ(settings, storedSettings());
    EXPECT_TRUE(effects.log.empty());
    EXPECT_EQ(view.closed, 0);
}

TEST_F(SettingsDialogTest, DefaultThenOkStoresTheDefaultColoursAndFolder) {
    dialog.cmdDefault_Click();
    dialog.OKButton_Click();
    EXPECT_EQ(settings.TraceColor, 65280u);
    EXPECT_EQ(settings.PlayColor, 11010216u);
    EXPECT_EQ(settings.MarkerColor, 255u);
    EXPECT_EQ(settings.BackgroundColor, 0u);
    EXPECT_EQ(settings.GridColor, 5811368u);
    EXPECT_EQ(settings.TextColor, 16776960u);
    EXPECT_EQ(settings.BaseColor, 0u);
    EXPECT_EQ(settings.ShutterDir.trimmed(), "/opt/rvapanel/Working");
}

// --- The logo ------------------------------------------------------------------------

TEST_F(SettingsDialogTest, LoadLogoCancelledChangesNothing) {
    // The two ways in which no file can come back: no answer at all and an empty name. Both must
    // leave the record as it is, and an empty name must not be stored as a logo.
    presenter.paths.push_back(std::nullopt);
    presenter.paths.push_back(std::string());
    dialog.cmdLoadLogo_Click();
    dialog.cmdLoadLogo_Click();

    ASSERT_EQ(presenter.opened.size(), 2u);
    const Presenter::Filter filter {{"JPG File(*.jpg)", "*.jpg"},
                                    {"Gif File(*.gif)", "*.gif"},
                                    {"BMP File(*.bmp)", "*.bmp"},
                                    {"All Files(*.*)", "*.*"}};
    EXPECT_EQ(presenter.opened[0].filter, filter);
    // With no logo in the record the dialog starts in the program's folder. The closing slash
    // marks it as a folder and not as a file name to propose.
    EXPECT_EQ(presenter.opened[0].start, "/opt/rvapanel/");
    EXPECT_EQ(view.logo, "");
    EXPECT_EQ(view.logoName, "");
    EXPECT_EQ(settings, storedSettings());
}

TEST_F(SettingsDialogTest, LoadLogoStoresTheNameAtOnceAndShowsOnlyAFileThatExists) {
    rvatest::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string missing = dir.path() + "/missing.jpg";
    const std::string real = dir.path() + "/logo.bmp";
    std::ofstream(real) << "picture";

    // A file that does not exist: stored in the record, nothing shown.
    presenter.paths.push_back(missing);
    // The name goes into the record at once, without waiting for OK and without regard to whether
    // the file exists. Only the display depends on the file.
    dialog.cmdLoadLogo_Click();
    EXPECT_EQ(settings.RecordSetting.LogoFile.trimmed(), missing);
    EXPECT_EQ(view.logo, "");
    EXPECT_EQ(view.logoName, "");

    // One that exists is shown, and the next dialog starts in its folder.
    presenter.paths.push_back(real);
    dialog.cmdLoadLogo_Click();
    EXPECT_EQ(settings.RecordSetting.LogoFile.trimmed(), real);
    EXPECT_EQ(view.logo, real);
    EXPECT_EQ(view.logoName, real);
    // No path is supplied for this third call. It serves to show the start folder, now derived
    // from the logo stored by the call before, and the record must still hold that logo
    // afterwards.
    dialog.cmdLoadLogo_Click();
    ASSERT_EQ(presenter.opened.size(), 3u);
    EXPECT_EQ(presenter.opened[2].start, dir.path() + "/");

    // Closing without OK keeps the stored logo, and only that.
    SettingsRecord expected = storedSettings();
    expected.RecordSetting.LogoFile = real;
    EXPECT_EQ(settings, expected);
    EXPECT_TRUE(effects.log.empty());
}

// --- The snapshot folder ---------------------------------------------------------------

TEST_F(SettingsDialogTest, ChangeWritesTheChosenFolderIntoTxtShutterDir) {
    dialog.Command1_Click();
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(view.shutterDir, "/home/op/shots");  // nothing until a folder is chosen
    // Choosing a folder calls back into the dialog, which writes the control only. The record
    // follows with OK.
    chooserCalls[0]("/media/usb/shots");
    EXPECT_EQ(view.shutterDir, "/media/usb/shots");
    EXPECT_EQ(settings, storedSettings());

    dialog.OKButton_Click();
    EXPECT_EQ(settings.ShutterDir.trimmed(), "/media/usb/shots");
}

TEST(SettingsDialogLifetime, AFolderChosenAfterTheWindowClosedIsDropped) {
    SettingsRecord settings = storedSettings();
    FakeSettingsView view;
    FakeEffects effects(settings, view);
    RecordingPresenter presenter;
    std::function<void(const std::string&)> pending;
    {
        // The inner scope ends the dialog while its callback lives on in pending, as when a folder
        // chooser outlasts the window. The callback must notice this by itself and may neither use
        // the destroyed dialog nor write to the view.
        SettingsDialog dialog(
            view, settings, effects, presenter,
            {"/opt/rvapanel", [&](std::function<void(const std::string&)> f) { pending = std::move(f); }});
        dialog.load();
        dialog.Command1_Click();
    }
    // Calling an empty std::function throws, so the test first makes sure that the chooser was
    // really asked.
    ASSERT_TRUE(pending);
    pending("/late");
    EXPECT_EQ(view.shutterDir, "/home/op/shots");

    // Without a chooser, "Change" does nothing.
    SettingsDialog dialog(view, settings, effects, presenter, {"/opt/rvapanel", nullptr});
    dialog.Command1_Click();
    EXPECT_EQ(view.shutterDir, "/home/op/shots");
}

// --- OK -----------------------------------------------------------------------------

TEST_F(SettingsDialogTest, OkStoresEveryEditedValueThenAppliesThemAndCloses) {
    view.comPort = "3";
    view.unit = "dBu";
    view.field(Field::Average) = "16";
    view.field(Field::FreqStep) = "0.250";
    view.field(Field::LevelStep) = "2.5";
    view.field(Field::Interval) = "0.5";
    view.field(Field::RecordTime) = "20.0";
    view.header = " Site A ";
    // The blanks around the logo name and the folder are dropped by OK, while the blank at the
    // start of the header is kept, as it places the text in the report.
    view.logoName = "  /srv/logo.gif  ";
    view.shutterDir = "  /data/snap  ";
    dialog.swatchMouseUp(3);
    // Position 100, 40 gives 6.25 and 2.5, so column 6 in row 2. Swatch 3 is the background and
    // swatch 6 the base, the two colours that the log of the redraw repeats.
    dialog.paletteMouseUp(MouseButton::Left, 100, 40, 256, 80);  // (85, 170, 85)
    dialog.swatchMouseUp(6);
    dialog.paletteMouseUp(MouseButton::Left, 20, 20, 256, 80);  // column 1, row 1: (170, 255, 170)

    dialog.OKButton_Click();

    // Starting from the stored record also checks what OK must not touch: the last frequency and
    // span and the five colours that were not edited.
    SettingsRecord expected = storedSettings();
    expected.ComPort = 3;
    expected.LevelUnit = "dBu";
    expected.AverageCount = 16;
    expected.FreqStep = 0.25f;
    expected.LevelStep = 2.5f;
    expected.RecordSetting.RecordInterval = "0.5";
    expected.RecordSetting.RecordTime = "20.0";
    expected.RecordSetting.ReportHeader = " Site A ";
    expected.RecordSetting.LogoFile = "/srv/logo.gif";
    expected.BackgroundColor = 5614165;
    expected.BaseColor = 11206570;
    expected.ShutterDir = "/data/snap";
    EXPECT_EQ(settings, expected);

    // The port is moved after it is stored; the display is drawn in the
    // new colours, under the busy pointer; then the window closes.
    EXPECT_EQ(effects.log,
              (Log {"portInUse 3", "selectPort 3, ComPort 3", "refresh, background 5614165, base 11206570, busy"}));
    EXPECT_EQ(view.closed, 1);
    // Zero alone would also be true if the pointer had not been held. Together with the next two
    // checks it shows that holds were taken, that each was released and that none was released
    // twice.
    EXPECT_EQ(view.busy, 0);
    EXPECT_GT(view.busyHolds, 0);
    EXPECT_FALSE(view.releasedUnheld);
}

// Averaging is switched off while the old count is still stored and on again once the new one is.
// With it off beforehand there is no toggle at all, so OK does not start averaging by itself.
TEST_F(SettingsDialogTest, OkRestartsAveragingAroundTheNewCount) {
    struct Case {
        bool averaging;
        std::string shown;
        std::int16_t count;
        Log toggles;
    } cases[] = {
        // The same count: averaging starts afresh all the same.
        {true, "4", 4, {"toggle, count 4", "toggle, count 4"}},
        {true, "9", 9, {"toggle, count 4", "toggle, count 9"}},
        {true, "2.5", 2, {"toggle, count 4", "toggle, count 2"}},
        {true, "3.5", 4, {"toggle, count 4", "toggle, count 4"}},
        {false, "9", 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.averaging << " \"" << c.shown << '"');
        // The record is reset but the window is not loaded again. The other controls keep their
        // texts, and only the average differs between the cases.
        settings = storedSettings();
        effects.log.clear();
        effects.averaging = c.averaging;
        // The field is not left before OK is pressed, so OK has to round by itself, with the same
        // halves to even: "2.5" is stored as 2.
        view.field(Field::Average) = c.shown;
        dialog.OKButton_Click();
        EXPECT_EQ(settings.AverageCount, c.count);
        EXPECT_EQ(effects.averaging, c.averaging);
        // The toggles must come first in the log, ahead of the port steps and the redraw, so only
        // that many entries are taken from its start.
        const Log toggles(effects.log.begin(), effects.log.begin() + static_cast<std::ptrdiff_t>(c.toggles.size()));
        EXPECT_EQ(toggles, c.toggles);
        EXPECT_EQ(effects.log.size(), c.toggles.size() + 3);  // portInUse, selectPort, refresh
    }
}

TEST_F(SettingsDialogTest, OkKeepsThePortWhileAcquiringButStoresIt) {
    effects.running = true;
    view.comPort = "4";
    // While acquisition runs, the port is not even asked about. The new number is stored for later
    // use, and the display is still redrawn and the window closed.
    dialog.OKButton_Click();
    EXPECT_EQ(settings.ComPort, 4);
    EXPECT_EQ(effects.log, (Log {"refresh, background 4, base 7, busy"}));
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_EQ(view.closed, 1);
}

TEST_F(SettingsDialogTest, OkLeavesTheLibraryOnItsPortWhenTheNewOneIsInUse) {
    effects.portsInUse = {3};
    view.comPort = "3";
    // A taken port stops only the move of the library. The message is shown, selectPort is missing
    // from the log, and the remaining steps follow. The record keeps the operator's choice of 3.
    dialog.OKButton_Click();

    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].text, "Communication port 3 is used for another application.");
    EXPECT_EQ(presenter.messages[0].title, "rvapanel");
    EXPECT_EQ(presenter.messages[0].buttons, Presenter::Buttons::Ok);
    EXPECT_EQ(effects.log, (Log {"portInUse 3", "refresh, background 4, base 7, busy"}));
    EXPECT_EQ(settings.ComPort, 3);
    EXPECT_EQ(view.closed, 1);
}

// Whether the new port is taken is asked without holding up the window: the
// steps before the port step are taken at once, the rest when the answer
// comes, once, and not at all when the window went meanwhile.
TEST_F(SettingsDialogTest, OkTakesItsLastStepsWhenTheAnswerAboutThePortComes) {
    struct Case {
        const char* what;
        std::function<void(FakeEffects&, std::unique_ptr<SettingsDialog>&)> meanwhile;
        Log after;  // what the answer adds to the log
        int closed;
    };
    // The second press of OK adds nothing, because a confirmation is already under way. An
    // acquisition begun during the wait is noticed after the answer, so selectPort is left out. A
    // destroyed dialog leaves no trace in the log and does not close the window again.
    const Case cases[] = {
        {"nothing", [](auto&, auto&) {}, {"selectPort 3, ComPort 3", "refresh, background 4, base 7, busy"}, 1},
        {"OK pressed again",
         [](auto&, auto& d) { d->OKButton_Click(); },
         {"selectPort 3, ComPort 3", "refresh, background 4, base 7, busy"},
         1},
        {"acquisition started", [](auto& e, auto&) { e.running = true; }, {"refresh, background 4, base 7, busy"}, 1},
        {"the window gone", [](auto&, auto& d) { d.reset(); }, {}, 0},
    };
    const Log before {"toggle, count 4", "toggle, count 4", "portInUse 3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The waiting step resumes through this dispatcher, which the test runs by hand. That
        // fixes the moment at which the rest of OK happens.
        ManualDispatcher gui;
        // The record and the view are assigned in place and not replaced, because the effects and
        // the dialog hold references to them.
        settings = storedSettings();
        view = FakeSettingsView {};
        effects.log.clear();
        effects.running = false;
        effects.averaging = true;
        // Each case needs a new latch: the one from the case before has been set and would not
        // hold back the answer.
        effects.answerLater.emplace(gui);
        // Held by a unique_ptr so that a case can destroy the window during the wait. The port
        // text is set after load(), which would otherwise overwrite it with 2.
        auto pending = std::make_unique<SettingsDialog>(view, settings, effects, presenter,
                                                        SettingsDialog::Options {"/opt/rvapanel", nullptr});
        pending->load();
        view.comPort = "3";

        pending->OKButton_Click();
        EXPECT_EQ(effects.log, before);
        EXPECT_EQ(settings.ComPort, 3) << "stored before the port step";
        // Exactly one hold stays in place during the wait, so the operator sees that OK is still
        // at work although the window is not blocked.
        EXPECT_EQ(view.busy, 1);
        EXPECT_EQ(view.closed, 0);
        EXPECT_TRUE(pending->confirming());

        c.meanwhile(effects, pending);
        effects.answerLater->set();
        gui.runPending();
        Log expected = before;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(effects.log, expected);
        EXPECT_EQ(view.closed, c.closed);
        // When the window went meanwhile there is no dialog left to ask, and the test makes no
        // demand on the hold that was open then.
        if (pending) {
            EXPECT_EQ(view.busy, 0);
            EXPECT_FALSE(pending->confirming());
        }
        EXPECT_FALSE(view.releasedUnheld);
        EXPECT_TRUE(presenter.messages.empty());
    }
}

// An empty port field keeps the old value, and here that is 0, which is no port. Neither portInUse
// nor selectPort may then be called, but the redraw still takes place.
TEST_F(SettingsDialogTest, OkMovesNoLibraryToAPortNeverSet) {
    settings.ComPort = 0;
    view.comPort = "";
    dialog.OKButton_Click();
    EXPECT_EQ(settings.ComPort, 0);
    EXPECT_EQ(effects.log, (Log {"refresh, background 4, base 7, busy"}));
}

// OK judges the text as it stands and refuses where leaving the field would have corrected:
// "0.0009" keeps the stored 0.1 and is not raised to 0.001, and "10.01" is not lowered to 10. Both
// ends of a range are accepted. Units are compared with case, so "dbu" is refused, but blanks
// around "dBu" do not matter.
TEST_F(SettingsDialogTest, OkKeepsTheOldValueOfAPortUnitOrStepOutsideItsRange) {
    struct Case {
        std::function<void(FakeSettingsView&)> edit;
        std::function<void(SettingsRecord&)> expect;  // the change to the stored record
        const char* what;
    } cases[] = {
        {[](auto& v) { v.comPort = "5"; }, [](auto&) {}, "port 5"},
        {[](auto& v) { v.comPort = "0"; }, [](auto&) {}, "port 0"},
        {[](auto& v) { v.comPort = ""; }, [](auto&) {}, "no port"},
        {[](auto& v) { v.comPort = "1"; }, [](auto& s) { s.ComPort = 1; }, "port 1"},
        {[](auto& v) { v.unit = "dBW"; }, [](auto&) {}, "dBW"},
        {[](auto& v) { v.unit = "dbu"; }, [](auto&) {}, "dbu"},
        {[](auto& v) { v.unit = ""; }, [](auto&) {}, "no unit"},
        {[](auto& v) { v.unit = " dBu "; }, [](auto& s) { s.LevelUnit = "dBu"; }, "dBu with blanks"},
        {[](auto& v) { v.field(Field::FreqStep) = "0.0009"; }, [](auto&) {}, "freq step 0.0009"},
        {[](auto& v) { v.field(Field::FreqStep) = "100.5"; }, [](auto&) {}, "freq step 100.5"},
        {[](auto& v) { v.field(Field::FreqStep) = "step"; }, [](auto&) {}, "freq step text"},
        {[](auto& v) { v.field(Field::FreqStep) = "0.001"; }, [](auto& s) { s.FreqStep = 0.001f; }, "freq step 0.001"},
        {[](auto& v) { v.field(Field::FreqStep) = "100"; }, [](auto& s) { s.FreqStep = 100.0f; }, "freq step 100"},
        {[](auto& v) { v.field(Field::LevelStep) = "0.09"; }, [](auto&) {}, "level step 0.09"},
        {[](auto& v) { v.field(Field::LevelStep) = "10.01"; }, [](auto&) {}, "level step 10.01"},
        {[](auto& v) { v.field(Field::LevelStep) = "0.1"; }, [](auto& s) { s.LevelStep = 0.1f; }, "level step 0.1"},
        {[](auto& v) { v.field(Field::LevelStep) = "10"; }, [](auto& s) { s.LevelStep = 10.0f; }, "level step 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = storedSettings();
        // Loading before the edit gives each case a window with valid texts, so that a refused
        // value from the case before cannot influence the result.
        dialog.load();
        c.edit(view);
        dialog.OKButton_Click();
        SettingsRecord expected = storedSettings();
        c.expect(expected);
        EXPECT_EQ(settings, expected);
    }
}

}  // namespace
