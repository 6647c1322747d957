/*
 * Turns the settings record into editable texts and swatches and, on OK, turns them back into the
 * record and brings averaging, port and display into line with it. The free functions do the
 * palette arithmetic and the text corrections without touching record or view. load fills the view
 * and swatches_; the edit handlers then change only those two, apart from the logo chooser, which
 * also writes the record. confirm reads everything back, stores it and waits for applyPort before
 * the display is redrawn and the window closed. load has to come before OK, because swatches_
 * starts value-initialised and confirm copies it over the record's colours.
 */
#include "settings_dialog.h"

#include "text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace rva::panel {

namespace {

constexpr const char* kTitle = "rvapanel";

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// no file, as do an empty one and a folder.
bool isFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A text field of the record without the blanks that fill it up; blanks
// the operator typed at its start stay.
template <std::size_t N>
std::string withoutFill(const FixedText<N>& text) {
    // Only the end is cut, so "  Lab 3   " becomes "  Lab 3"; trimming both ends would lose the
    // operator's indentation.
    std::string_view s = text.padded();
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return latin1ToUtf8(s);
}

// The colour fields of the record in swatch order.
std::array<Color*, kSwatchCount> swatchFields(SettingsRecord& s) {
    // The pointers lead into `s` itself, so confirm writes the record through them. Their order
    // has to match Swatch and kDefaultSwatchColors, since all three are paired by index.
    return {&s.TraceColor, &s.PlayColor, &s.MarkerColor, &s.BackgroundColor, &s.GridColor, &s.TextColor, &s.BaseColor};
}

// Bounds and decimals of the fields corrected to a range.
struct Range {
    double lowest, highest;
    const char* lowestText;
    const char* highestText;
    int decimals;
};

// The number is read again after each replacement, so the bound's own text is what gets formatted.
// With the FreqStep range, "250" becomes "100" and then "100.000"; a text without a number reads
// as 0 and ends at the lowest value, "0.001".
std::string clampedFixed(std::string_view text, const Range& r) {
    std::string t(text);
    if (leadingNumber(t) > r.highest) t = r.highestText;
    if (leadingNumber(t) < r.lowest) t = r.lowestText;
    return formatFixed(leadingNumber(t), r.decimals);
}

}  // namespace

// --- The colours ----------------------------------------------------------------

Color paletteColor(PaletteCell cell) {
    const int c = cell.column;
    if (c < 0 || c >= kPaletteColumns || cell.row < 0 || cell.row >= kPaletteRows) return rgb(0, 0, 0);
    if (cell.row == kPaletteRows - 1) {
        const int grey = 255 - 17 * c;
        return rgb(grey, grey, grey);
    }
    // Column 6 of row 1, for example, has c / 4 = 1 and c % 4 = 2, which gives red 170, green 170
    // and blue 85.
    return rgb(255 - 85 * cell.row, 255 - 85 * (c / 4), 255 - 85 * (c % 4));
}

std::optional<PaletteCell> paletteCellAt(double x, double y, double width, double height) {
    // Written as a negated comparison so that NaN is refused too; the same form below keeps a NaN
    // position from reaching the casts to int.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    if (!(x >= 0 && x < width && y >= 0 && y < height)) return std::nullopt;
    const int column = static_cast<int>(std::floor(x * kPaletteColumns / width));
    const int row = static_cast<int>(std::floor(y * kPaletteRows / height));
    // A position a rounding error short of the far edge stays in the last cell.
    return PaletteCell {std::min(column, kPaletteColumns - 1), std::min(row, kPaletteRows - 1)};
}

int paletteCellEdge(int index, int count, int extent) {
    if (count <= 0 || extent <= 0) return 0;
    // The first p with count * p >= index * extent.
    const long long product = static_cast<long long>(index) * extent;
    // Division rounded up. Cell 1 of 16 along 100 pixels begins at (100 + 15) / 16 = 7: 16 * 7 /
    // 100 floors to 1, while pixel 6 still gives 0. An index equal to `count` yields `extent`, the
    // end of the last cell.
    return static_cast<int>((product + count - 1) / count);
}

// --- The texts ------------------------------------------------------------------

std::string shortestNumberText(float value) {
    // Infinities and NaN have no digits to shorten, so they go straight to the general form.
    if (!std::isfinite(value)) return formatGeneral(value);
    // The fewest digits that read back as this float, then its general form.
    char digits[48];
    const std::string_view written = charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
    // Parsing the short digits as a double is what removes the float's error: 0.1f widened
    // directly would be 0.100000001490..., whereas its shortest text "0.1" reads back as the
    // double nearest 0.1.
    double shortest = value;
    std::from_chars(written.data(), written.data() + written.size(), shortest);
    return formatGeneral(shortest);
}

std::string correctedFieldText(Field field, std::string_view text) {
    switch (field) {
    case Field::Average: {
        std::string t(text);
        // Limits first, rounding last: "1.6" is raised to 2, "300" is lowered to 255, and "2.5"
        // lies in range and rounds to the even 2. Both bounds are whole, so rounding cannot leave
        // the range again.
        if (leadingNumber(t) < kAverageLowest) t = std::to_string(kAverageLowest);
        if (leadingNumber(t) > kAverageHighest) t = std::to_string(kAverageHighest);
        return std::to_string(roundHalfEven(leadingNumber(t)));
    }
    case Field::FreqStep:
        return clampedFixed(text, {0.001, 100, "0.001", "100", 3});
    case Field::LevelStep:
        return clampedFixed(text, {0.1, 10, "0.1", "10", 1});
    case Field::Interval:
        return clampedFixed(text, {0.2, 60, "0.2", "60", 1});
    case Field::RecordTime: {
        std::string t(text);
        if (leadingNumber(t) > 30) t = "30";
        if (leadingNumber(t) <= 0) t = kContinuous;
        // The word has to return before the formatting below, which would read it as 0 and lose
        // it.
        if (t == kContinuous) return t;
        return formatFixed(leadingNumber(t), 1);
    }
    }
    return std::string(text);
}

// --- The dialog -----------------------------------------------------------------

SettingsDialog::SettingsDialog(SettingsView& view, SettingsRecord& settings, SettingsEffects& effects,
                               Presenter& presenter, Options options)
    : view_(view),
      settings_(settings),
      effects_(effects),
      presenter_(presenter),
      options_(std::move(options)) {}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::load() {
    selectedColorIndex_ = 0;
    const auto fields = swatchFields(settings_);
    // Through setSwatch, so that swatches_ and the picture on screen start out equal; OK later
    // stores swatches_, not what the view shows.
    for (int i = 0; i < kSwatchCount; ++i) setSwatch(i, *fields[static_cast<std::size_t>(i)]);
    view_.setShutterDirText(settings_.ShutterDir.trimmedUtf8());

    view_.setComPortText(std::to_string(settings_.ComPort));
    view_.setUnitText(settings_.LevelUnit.trimmedUtf8());
    view_.setFieldText(Field::Average, std::to_string(settings_.AverageCount));
    view_.setFieldText(Field::FreqStep, shortestNumberText(settings_.FreqStep));
    view_.setFieldText(Field::LevelStep, shortestNumberText(settings_.LevelStep));

    const RecordSettingTexts& r = settings_.RecordSetting;
    const std::string logo = r.LogoFile.trimmedUtf8();
    // A logo whose file is gone is shown as no logo at all. Since confirm stores the name shown,
    // an OK then empties LogoFile in the record as well.
    if (isFile(logo)) {
        view_.showLogo(logo);
        view_.setLogoNameText(logo);
    } else {
        view_.showLogo("");
        view_.setLogoNameText("");
    }
    view_.setHeaderText(withoutFill(r.ReportHeader));
    view_.setFieldText(Field::Interval, r.RecordInterval.trimmedUtf8());
    view_.setFieldText(Field::RecordTime, r.RecordTime.trimmedUtf8());
}

void SettingsDialog::fieldLeft(Field field) {
    view_.setFieldText(field, correctedFieldText(field, view_.fieldText(field)));
}

void SettingsDialog::averageSpin(int direction) {
    const double shown = leadingNumber(view_.fieldText(Field::Average));
    // The clamp before the step pulls a text outside the range to its nearest bound first: "300"
    // counts as 255 and one down gives 254, while an empty field counts as 2 and one up gives 3.
    const auto from = std::clamp<std::int64_t>(roundHalfEven(shown), kAverageLowest, kAverageHighest);
    const auto to = std::clamp<std::int64_t>(from + (direction > 0 ? 1 : -1), kAverageLowest, kAverageHighest);
    view_.setFieldText(Field::Average, std::to_string(to));
}

void SettingsDialog::setSwatch(int index, Color color) {
    // The index is not checked here. The loops run over 0..6, and selectedColorIndex_ keeps to
    // that range because swatchMouseUp ignores other indexes.
    swatches_[static_cast<std::size_t>(index)] = color;
    view_.showSwatch(index, color);
}

void SettingsDialog::swatchMouseUp(int index) {
    if (index >= 0 && index < kSwatchCount) selectedColorIndex_ = index;
}

void SettingsDialog::pickColor(double x, double y, double width, double height) {
    if (const std::optional<PaletteCell> cell = paletteCellAt(x, y, width, height))
        setSwatch(selectedColorIndex_, paletteColor(*cell));
}

void SettingsDialog::paletteMouseMove(bool leftHeld, double x, double y, double width, double height) {
    if (leftHeld) pickColor(x, y, width, height);
}

void SettingsDialog::paletteMouseUp(MouseButton button, double x, double y, double width, double height) {
    if (button == MouseButton::Left) pickColor(x, y, width, height);
}

void SettingsDialog::cmdDefault_Click() {
    for (int i = 0; i < kSwatchCount; ++i) setSwatch(i, kDefaultSwatchColors[static_cast<std::size_t>(i)]);
    view_.setShutterDirText(options_.programFolder + "/Working");
}

void SettingsDialog::cmdLoadLogo_Click() {
    const Presenter::Filter filter {{"JPG File(*.jpg)", "*.jpg"},
                                    {"Gif File(*.gif)", "*.gif"},
                                    {"BMP File(*.bmp)", "*.bmp"},
                                    {"All Files(*.*)", "*.*"}};
    // The dialog starts in the folder of the logo shown, else in the program's.
    std::string start = options_.programFolder + "/";
    const std::string shown = trimmed(view_.logoNameText());
    // The slash is kept, so the start is a folder; a name without a slash leaves the program's
    // folder in place.
    if (const std::size_t slash = shown.find_last_of('/'); slash != std::string::npos)
        start = shown.substr(0, slash + 1);
    const std::optional<std::string> chosen = presenter_.openFile("Open", start, filter);
    if (!chosen || chosen->empty()) return;

    // Stored before the check for existence, so even a path that is no file reaches the record,
    // while picture and name on screen stay as they were.
    settings_.RecordSetting.LogoFile.assignUtf8(*chosen);
    if (!isFile(*chosen)) return;
    view_.showLogo(*chosen);
    view_.setLogoNameText(*chosen);
}

void SettingsDialog::Command1_Click() {
    if (!options_.chooseDirectory) return;
    options_.chooseDirectory([this, alive = std::weak_ptr<int>(alive_)](const std::string& folder) {
        // The chooser may answer after the dialog is gone. `alive` is held by the callback itself,
        // so it can be tested before anything is reached through `this`.
        if (alive.expired()) return;
        view_.setShutterDirText(folder);
    });
}

void SettingsDialog::applyAveraging() {
    const auto count = roundToInt16(leadingNumber(view_.fieldText(Field::Average)));
    if (effects_.averagingOn()) {
        // Averaging starts afresh, over the new count, even when the count
        // stays the same.
        effects_.toggleAveraging();
        // The count has to change between the two toggles, because switching averaging on takes
        // the number of sweeps from AverageCount.
        settings_.AverageCount = count;
        effects_.toggleAveraging();
    } else {
        settings_.AverageCount = count;
    }
}

Task<> SettingsDialog::applyPort() {
    // The library keeps its port while it acquires; the new one is taken
    // the next time the settings are confirmed outside a run. A port that
    // was never set is no port to move to.
    const int port = settings_.ComPort;
    // confirm has already stored ComPort, so this is the record's port, whether edited just now or
    // not. The range test also keeps portInUse and selectPort to the ports 1..4 they are declared
    // for.
    if (effects_.acquiring() || port < 1 || port > 4) co_return;
    const bool used = co_await effects_.portInUse(port);
    if (used) {
        presenter_.message("Communication port " + std::to_string(port) + " is used for another application.", kTitle);
        co_return;
    }
    // Start may have been pressed while the system was asked.
    if (effects_.acquiring()) co_return;
    effects_.selectPort(port);
}

void SettingsDialog::OKButton_Click() {
    if (confirming_) return;
    // The task belongs to scope_, so it is abandoned with the dialog and does not resume on a
    // destroyed one.
    scope_.spawn(confirm());
}

Task<> SettingsDialog::confirm() {
    confirming_ = true;
    {
        // Under the busy pointer, held and given back by hand rather than by
        // a guard: a window closed while the port is asked about abandons
        // this task, and the window's busy pointer then gives back what is
        // still held.
        view_.holdBusy();
        applyAveraging();

        RecordSettingTexts& r = settings_.RecordSetting;
        r.LogoFile.assignUtf8(trimmed(view_.logoNameText()));
        // Not trimmed, unlike the logo name: blanks at the start of the header belong to it, and
        // load shows them again.
        r.ReportHeader.assignUtf8(view_.headerText());

        const double port = leadingNumber(view_.comPortText());
        // A value that is out of range or unreadable leaves the record's own in place, here and
        // for the unit and the two steps. A list with no item chosen reads back empty, hence as 0,
        // and so keeps the old port.
        if (port >= 1 && port <= 4) settings_.ComPort = roundToInt16(port);
        const std::string unit = trimmed(view_.unitText());
        if (unit == "dBm" || unit == "dBu") settings_.LevelUnit.assignUtf8(unit);
        const double freqStep = leadingNumber(view_.fieldText(Field::FreqStep));
        if (freqStep >= 0.001 && freqStep <= 100) settings_.FreqStep = static_cast<float>(freqStep);
        const double levelStep = leadingNumber(view_.fieldText(Field::LevelStep));
        if (levelStep >= 0.1 && levelStep <= 10) settings_.LevelStep = static_cast<float>(levelStep);

        // Interval and time are kept as texts and copied as the fields hold them; their correction
        // happens in fieldLeft, not here.
        r.RecordInterval.assignUtf8(view_.fieldText(Field::Interval));
        r.RecordTime.assignUtf8(view_.fieldText(Field::RecordTime));

        const auto fields = swatchFields(settings_);
        for (int i = 0; i < kSwatchCount; ++i)
            *fields[static_cast<std::size_t>(i)] = swatches_[static_cast<std::size_t>(i)];
        settings_.ShutterDir.assignUtf8(trimmed(view_.shutterDirText()));

        // Everything edited is in the record before this wait, so a window closed meanwhile loses
        // only the steps that follow. refreshDisplay needs the new colours stored as well.
        co_await applyPort();
        effects_.refreshDisplay();
        view_.releaseBusy();
    }
    confirming_ = false;
    view_.closeWindow();
}

}  // namespace rva::panel
