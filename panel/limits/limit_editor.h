// The limit editor frmLimEdit behind its widgets: the list of points with
// its entry texts, the two value boxes with their validation and spinners,
// the preview, and loading and saving a limit file under its standard name.
// The window builds the controls, implements LimitEditorView over them and
// forwards their events here; tests stand in for the window.
#pragma once

#include "disk_writer.h"
#include "draw_surface.h"
#include "limit_file.h"
#include "presenter.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// The list entry of a point: the frequency with three decimals
// right-aligned in 10 characters, " MHz , ", the level with one decimal
// right-aligned in 10, " dBm":
//   "   150.000 MHz ,      -45.0 dBm"
std::string limitEntryText(double freqMHz, double levelDbm);
// The point an entry stands for: the number before its first comma and the
// number after it.
LimitPoint limitEntryPoint(std::string_view entry);

// Why a standard name cannot name a limit file in the working folder, or
// empty when it can. The name is used trimmed; it must not be empty, "."
// or "..", begin with a dot, or hold a path separator or a control
// character.
std::string standardNameProblem(std::string_view name);

// The preview picLim: x is the frequency in MHz from -70 at the left edge
// to 1030 at the right, y the level in tenths of a dB from 250 at the top
// to -1200 at the bottom. The grid covers 0..1000 MHz and -110..20 dBm.
struct PreviewArea {
    static constexpr double kLeft = -70;
    static constexpr double kTop = 250;
    static constexpr double kWidth = 1100;
    static constexpr double kHeight = -1450;
};
inline constexpr Color kPreviewBackground = rgb(238, 238, 238);
inline constexpr Color kPreviewGrid = rgb(0, 0, 0);
inline constexpr Color kPreviewPoint = rgb(0, 255, 0);
inline constexpr Color kPreviewSegment = rgb(255, 0, 0);
inline constexpr double kPreviewTextPoints = 8;

// The controls of frmLimEdit as the editor sees them. Texts are UTF-8.
class LimitEditorView {
public:
    virtual ~LimitEditorView() = default;
    virtual std::string freqText() const = 0;  // txtLimFreq
    virtual void setFreqText(const std::string& text) = 0;
    virtual std::string levelText() const = 0;  // txtLimValue
    virtual void setLevelText(const std::string& text) = 0;
    virtual std::string standardText() const = 0;  // txtStandard
    virtual void setStandardText(const std::string& text) = 0;
    // lstLim: shows `entries`, with entry `selected` chosen (-1: none).
    virtual void showEntries(const std::vector<std::string>& entries, int selected) = 0;
    // The entry chosen in lstLim, -1 when none.
    virtual int selectedEntry() const = 0;
    // picLim is to be drawn again (through LimitEditor::drawPreview).
    virtual void redrawPreview() = 0;
    // The busy pointer, shown while held.
    virtual void holdBusy() = 0;
    virtual void releaseBusy() = 0;
};

class LimitEditor {
public:
    struct Options {
        // The working folder the limit files live in.
        std::string workingFolder;
        // FreqStep (MHz) and LevelStep (dB) of the settings, read at each
        // spinner click.
        std::function<double()> freqStep;
        std::function<double()> levelStep;
        // After a save: the control panel reads the limit files again.
        std::function<void()> saved;
        // Writes the file off the GUI thread; without one the file is
        // written at once. The outcome (a message, or `saved`) follows on
        // the GUI thread, also when the editor has been closed meanwhile.
        DiskWriter* writer = nullptr;
    };

    // `view` and `presenter` must outlive the editor.
    LimitEditor(LimitEditorView& view, Presenter& presenter, Options options);

    // The form opened: empty boxes, empty list, the empty grid.
    void open();

    // lstLim click: the boxes show the chosen point.
    void entryClicked(int index);
    // Insert: the point of the two boxes joins the list at its place by
    // frequency, after the points of the same frequency.
    void cmdInsert_Click();
    // Update: the chosen point is replaced by that of the two boxes.
    void cmdUpdate_Click();
    // Delete: the chosen point leaves the list; the boxes keep their texts.
    void cmdDelete_Click();
    // New: empty list and boxes; the standard name stays.
    void cmdNew_Click();
    // Load: a limit file chosen in the working folder replaces the list,
    // ordered as Insert would order its points entered in file order (by
    // frequency, those of one frequency in file order); its name becomes
    // the standard name.
    void cmdLimLoad_Click();
    // Save: the list, in list order, as "<standard name>.lim" in the working
    // folder, after asking before replacing an existing file; the old file
    // stays whole until the new one is complete.
    void cmdLimSave_Click();
    // The left mouse button let go over the preview at (x, y) in preview
    // coordinates: the point under the mouse, unclamped, is inserted.
    void previewReleased(double x, double y);
    // Leaving txtLimFreq or txtLimValue: the value is clamped into the
    // grid's range and written with 3 or 1 decimals.
    void freqLeft();
    void levelLeft();
    // A click (or repetition) of updLimFreq or updLimValue: one step up
    // (+1) or down (-1), kept only when the result stays in range.
    void freqSpin(int direction);
    void levelSpin(int direction);

    // Draws the preview: the grid, then each point as a green dot and a red
    // segment to the next.
    void drawPreview(DrawSurface& surface) const;

    const std::vector<std::string>& entries() const { return entries_; }
    std::vector<LimitPoint> points() const;

private:
    // Inserts an entry at its place; returns its index.
    int insertEntry(std::string entry);
    bool boxesFilled() const;
    void show(int selected);

    LimitEditorView& view_;
    Presenter& presenter_;
    Options options_;
    std::vector<std::string> entries_;
};

}  // namespace rva::panel
