/*
 * Keeps a limit line as a list of entry texts ordered by frequency and turns them back into
 * numbers whenever the line is drawn or saved. Box texts, preview clicks and file points all
 * become entries through the same formatting, so the list, the preview and the saved file agree to
 * the digit. A handler changes the list first and then hands it to the view, which is also asked
 * to redraw. Saving works on a copy of the points, so the list may change while a disk writer is
 * still busy.
 */
#include "limit_editor.h"

#include "file_io.h"
#include "text_rules.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace rva::panel {

namespace {

constexpr const char* kTitle = "rvapanel";
// The range kept when a box is left and by the spinners. Inserting and loading do not test it, so
// the list can hold points outside it.
constexpr double kHighestMHz = 1150;
constexpr double kLowestMHz = 0;
constexpr double kHighestDbm = 20;
constexpr double kLowestDbm = -110;
constexpr std::size_t kEntryField = 10;
constexpr int kDotPixels = 3;

// Holds the busy pointer for as long as it lives.
class Busy {
public:
    // Tying the release to the destructor lets Load and Save return early at many places without
    // leaving the pointer busy.
    explicit Busy(LimitEditorView& view) : view_(view) { view_.holdBusy(); }
    // A copy would release a second time for a single hold.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() { view_.releaseBusy(); }

private:
    LimitEditorView& view_;
};

// A grid label: a number that is not negative has a blank where the sign
// would stand.
std::string gridLabel(int value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }

// Going through numbers normalises what was typed: "150" becomes 150.000, and a text with no
// number in it becomes 0.
std::string entryFromTexts(std::string_view freq, std::string_view level) {
    return limitEntryText(leadingNumber(freq), leadingNumber(level));
}

// The frequency an entry reads, the number before its first comma: the
// list is ordered by it.
double entryFrequency(std::string_view entry) { return leadingNumber(entry.substr(0, entry.find(','))); }

// The entries of `points` in the order inserting them one by one in file
// order gives: by the frequency each entry reads, points of one frequency in
// file order. Each entry is read once; a comparison reading both entries
// again took seconds for a file of many points.
std::vector<std::string> entriesByFrequency(std::span<const LimitPoint> points) {
    struct Keyed {
        double freq;
        std::string entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(points.size());
    for (const LimitPoint& p : points) {
        std::string entry = limitEntryText(p.Freq, p.Level);
        // Read back from the text, not taken from p.Freq, so that loading sorts by the same
        // rounded value as Insert: 150.0004 followed by 150.0001 both read 150.000 and stay in
        // that order.
        const double freq = entryFrequency(entry);
        keyed.push_back({freq, std::move(entry)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.freq < b.freq; });
    std::vector<std::string> entries;
    entries.reserve(keyed.size());
    for (Keyed& k : keyed) entries.push_back(std::move(k.entry));
    return entries;
}

}  // namespace

std::string limitEntryText(double freqMHz, double levelDbm) {
    return rightAligned(formatFixed(freqMHz, 3), kEntryField) + " MHz , " +
           rightAligned(formatFixed(levelDbm, 1), kEntryField) + " dBm";
}

LimitPoint limitEntryPoint(std::string_view entry) {
    const std::size_t comma = entry.find(',');
    // Without a comma there is no level to read, and it becomes 0.
    if (comma == std::string_view::npos) return {entryFrequency(entry), 0};
    return {entryFrequency(entry), leadingNumber(entry.substr(comma + 1))};
}

std::string standardNameProblem(std::string_view name) {
    const std::string_view n = trimBlanks(name);
    if (n.empty()) return "it is blank";
    // Tested ahead of the general dot rule to give the more precise reason.
    if (n == "." || n == "..") return "\"" + std::string(n) + "\" names a folder";
    if (n.front() == '.') return "it begins with a dot";
    for (const char c : n) {
        if (c == '/' || c == '\\') return "it holds a path separator (" + std::string(1, c) + ")";
        // Where char is signed, the bytes of a UTF-8 letter are negative and would fall below
        // 0x20; as unsigned values they pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return "it holds a control character";
    }
    return {};
}

LimitEditor::LimitEditor(LimitEditorView& view, Presenter& presenter, Options options)
    : view_(view),
      presenter_(presenter),
      options_(std::move(options)) {}

void LimitEditor::open() {
    view_.setFreqText("");
    view_.setLevelText("");
    view_.setStandardText("");
    entries_.clear();
    show(-1);
}

// Call it after entries_ has changed: the view gets the whole list anew, and the preview is drawn
// from the same entries.
void LimitEditor::show(int selected) {
    view_.showEntries(entries_, selected);
    view_.redrawPreview();
}

std::vector<LimitPoint> LimitEditor::points() const {
    std::vector<LimitPoint> result;
    result.reserve(entries_.size());
    // The values have the precision of the texts, three decimals for the frequency and one for the
    // level: a loaded level of -45.27 is drawn and saved as -45.3.
    for (const std::string& e : entries_) result.push_back(limitEntryPoint(e));
    return result;
}

int LimitEditor::insertEntry(std::string entry) {
    // Ordered by the frequency the entry reads, not by its text: the text
    // order goes wrong for negative frequencies, which a click into the
    // preview's margin gives. A point of a frequency already listed goes
    // after the others of that frequency, so that entering the two ends of
    // a vertical step in order keeps them in order.
    const double freq = entryFrequency(entry);
    // The search relies on the list being in order already. With 100, 150, 150, 200 listed, a new
    // 150 gets index 3.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), freq,
                                     [](double f, const std::string& e) { return f < entryFrequency(e); });
    // Taken before the insertion, which invalidates the iterator.
    const auto index = static_cast<int>(at - entries_.begin());
    entries_.insert(at, std::move(entry));
    return index;
}

// Tests only for blanks; a text that is no number counts as filled.
bool LimitEditor::boxesFilled() const {
    return !trimBlanks(view_.freqText()).empty() && !trimBlanks(view_.levelText()).empty();
}

void LimitEditor::entryClicked(int index) {
    // Also covers -1, the index for no choice.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    const LimitPoint p = limitEntryPoint(entries_[static_cast<std::size_t>(index)]);
    view_.setFreqText(formatFixed(p.Freq, 3));
    view_.setLevelText(formatFixed(p.Level, 1));
}

void LimitEditor::cmdInsert_Click() {
    if (!boxesFilled()) return;
    show(insertEntry(entryFromTexts(view_.freqText(), view_.levelText())));
}

void LimitEditor::cmdUpdate_Click() {
    const int selected = view_.selectedEntry();
    if (!boxesFilled() || selected < 0 || selected >= static_cast<int>(entries_.size())) return;
    // The old entry goes first because a new frequency may belong elsewhere. Even with the
    // frequency unchanged, the point lands behind the others of that frequency.
    entries_.erase(entries_.begin() + selected);
    show(insertEntry(entryFromTexts(view_.freqText(), view_.levelText())));
}

void LimitEditor::cmdDelete_Click() {
    const int selected = view_.selectedEntry();
    // The boxes must be filled here too, though the selection alone decides which entry goes.
    if (!boxesFilled() || selected < 0 || selected >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + selected);
    show(-1);
}

void LimitEditor::cmdNew_Click() {
    entries_.clear();
    view_.setFreqText("");
    view_.setLevelText("");
    show(-1);
}

void LimitEditor::previewReleased(double x, double y) {
    // Whole MHz, halves going to the even number: 150.5 gives 150 and 151.5 gives 152. The level
    // keeps its tenths, so y = -453 gives -45.3.
    view_.setFreqText(rightAligned(formatFixed(static_cast<double>(roundHalfEven(x)), 3), kEntryField));
    view_.setLevelText(rightAligned(formatFixed(y / 10, 1), kEntryField));
    cmdInsert_Click();
}

void LimitEditor::freqLeft() {
    // Each step reads the box again, so the last line formats the clamped value. The literals here
    // must agree with the range constants. A blank box ends up as 0.000.
    if (leadingNumber(view_.freqText()) > kHighestMHz) view_.setFreqText("1150");
    // Written as a negation so that a NaN, for which every comparison is false, would also become
    // 0.
    if (!(leadingNumber(view_.freqText()) >= kLowestMHz)) view_.setFreqText("0");
    view_.setFreqText(formatFixed(leadingNumber(view_.freqText()), 3));
}

void LimitEditor::levelLeft() {
    if (leadingNumber(view_.levelText()) > kHighestDbm) view_.setLevelText("20");
    if (leadingNumber(view_.levelText()) < kLowestDbm) view_.setLevelText("-110");
    view_.setLevelText(formatFixed(leadingNumber(view_.levelText()), 1));
}

void LimitEditor::freqSpin(int direction) {
    const double step = options_.freqStep ? options_.freqStep() : 1.0;
    const double moved = leadingNumber(view_.freqText()) + (direction > 0 ? step : -step);
    // A step past the end is dropped, not shortened: 1149.5 plus 1 leaves the box at 1149.5.
    if (moved >= kLowestMHz && moved <= kHighestMHz) view_.setFreqText(formatFixed(moved, 3));
}

void LimitEditor::levelSpin(int direction) {
    const double step = options_.levelStep ? options_.levelStep() : 1.0;
    const double moved = leadingNumber(view_.levelText()) + (direction > 0 ? step : -step);
    // A typed value far outside, such as -120 with a step of 1, does not move until leaving the
    // box clamps it.
    if (moved >= kLowestDbm && moved <= kHighestDbm) view_.setLevelText(formatFixed(moved, 1));
}

void LimitEditor::cmdLimLoad_Click() {
    Busy busy(view_);
    const std::string& folder = options_.workingFolder;
    const Presenter::Filter filter {{"RVA-236 Limiter File (*.lim)", "*.lim"}};
    const std::optional<std::string> chosen = presenter_.openFile("Load", folder + "/", filter);
    if (!chosen || chosen->empty()) return;

    // With no slash in the path, npos + 1 wraps to 0 and the whole text is the name.
    std::string name = chosen->substr(chosen->find_last_of('/') + 1);
    const std::string extension(kLimitFileExtension);
    // The length test keeps the subtraction from wrapping. Case is ignored, so "mask.LIM" gives
    // "mask"; a name without the extension stays as it is.
    if (name.size() >= extension.size() &&
        upperAscii(name.substr(name.size() - extension.size())) == upperAscii(extension))
        name.resize(name.size() - extension.size());
    view_.setStandardText(name);
    // Emptied before reading, so a failed load leaves an empty list under the chosen name and not
    // the former points under a wrong one.
    entries_.clear();
    show(-1);

    const LimitReadResult read = readLimitFile(*chosen);
    if (read.status == LimitReadStatus::NotFound || read.status == LimitReadStatus::Unreadable) {
        presenter_.message(read.error + "\nThe limit line was not loaded.", kTitle);
        return;
    }
    entries_ = entriesByFrequency(read.points);
    // The points are handed to the view before the message about a cut file appears.
    show(-1);
    if (read.status == LimitReadStatus::Cut)
        presenter_.message(*chosen + ": the file holds more than " + std::to_string(kMaxLimitPoints) +
                               " points; the first " + std::to_string(kMaxLimitPoints) + " were loaded.",
                           kTitle);
}

void LimitEditor::cmdLimSave_Click() {
    Busy busy(view_);
    if (entries_.empty()) return;
    const std::string name = trimmed(view_.standardText());
    if (name.empty()) {
        presenter_.message("Cann't saving if standard name is blank.\nTry again, please.", kTitle);
        return;
    }
    // The name becomes a file name: it must stay a name in the working
    // folder, not a path elsewhere.
    if (const std::string problem = standardNameProblem(name); !problem.empty()) {
        presenter_.message(
            "The standard name \"" + name + "\" cannot name a limit file: " + problem + ".\nTry again, please.",
            kTitle);
        return;
    }

    const std::string& folder = options_.workingFolder;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // Creates the last folder of the path only; a missing parent ends in the message below.
        std::filesystem::create_directory(folder, ec);
        if (ec) {
            presenter_.message(folder + ": " + ec.message() + "\nThe limit line was not saved.", kTitle);
            return;
        }
    }

    const std::string path = folder + "/" + name + std::string(kLimitFileExtension);
    // A folder of that name cannot be replaced: no question that ends in a failure.
    if (std::filesystem::is_directory(path, ec)) {
        presenter_.message(describeFileError(path, EISDIR) + "\nThe limit line was not saved.", kTitle);
        return;
    }
    // A Save of that name still on its way counts as a file that is there.
    const bool pending = options_.writer && options_.writer->pendingPaths().contains(path);
    // The link itself is examined, not its target, so a dangling link also leads to the question.
    if (pending || std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        const Presenter::Answer answer =
            presenter_.message(path + " existed!\nReplace it?", kTitle, Presenter::Buttons::OkCancel);
        if (answer != Presenter::Answer::Ok) return;
    }
    // The old file stays whole until the new one is complete.
    auto written = std::make_shared<LimitWriteResult>();
    auto claim = std::make_shared<PendingPaths::Claim>();
    // Claimed before the write is handed over, so another Save of this path meanwhile finds it
    // pending and asks.
    if (options_.writer) *claim = options_.writer->pendingPaths().claim(path);
    // The points are copied now, and nothing here refers to the editor, which may be edited or
    // closed before the write runs.
    auto write = [written, path, line = points(), claim] {
        *written = writeLimitFile(path, line);
        // Released only after the write, when the file on disk can answer the next check itself;
        // earlier, a Save in between could miss both.
        claim->release();
    };
    // Holds the presenter and a copy of the callback instead of the editor, so the presenter must
    // still exist when this runs.
    auto report = [written, &presenter = presenter_, saved = options_.saved] {
        if (!written->ok)
            presenter.message(written->error + "\nThe limit line was not saved.", kTitle);
        else if (saved)
            saved();
    };
    if (!options_.writer) {
        write();
        report();
        return;
    }
    options_.writer->submit(std::move(write), std::move(report));
}

void LimitEditor::drawPreview(DrawSurface& surface) const {
    surface.clear(kPreviewBackground);
    surface.setLineStyle(LineStyle::Solid);
    for (int x = 0; x <= 1000; x += 100) {
        surface.line({double(x), -1100}, {double(x), 200}, kPreviewGrid);
        // Moves longer labels further left to sit around their line: 0 starts at -10, 500 at 485
        // and 1000 at 975.
        const int shift = x == 0 ? 10 : x == 1000 ? 25 : 15;
        surface.text({double(x - shift), -1120}, gridLabel(x), kPreviewGrid, kPreviewTextPoints);
    }
    // Heights are tenths of a dB, so the 14 lines from 200 to -1100 are labelled 20 to -110.
    for (int y = 200; y >= -1100; y -= 100) {
        surface.line({0, double(y)}, {1000, double(y)}, kPreviewGrid);
        surface.text({-50, double(y + 25)}, gridLabel(y / 10), kPreviewGrid, kPreviewTextPoints);
    }
    const std::vector<LimitPoint> line = points();
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A level of -45.0 dBm is drawn at -450. Nothing is clamped to the grid.
        const DisplayPoint here {line[i].Freq, line[i].Level * 10};
        surface.dot(here, kDotPixels, kPreviewPoint);
        // The last point has no segment, so a single point is just a dot; two points of one
        // frequency give a vertical step.
        if (i + 1 < line.size()) surface.line(here, {line[i + 1].Freq, line[i + 1].Level * 10}, kPreviewSegment);
    }
}

}  // namespace rva::panel
