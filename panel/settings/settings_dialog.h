// The settings window frmSetting behind its widgets: the values of the
// settings record shown for editing, the corrections made when a field is
// left, the colour palette and the seven colour swatches, "Default", the
// report logo, the snapshot folder, and OK, which copies the edited values
// back into the record and applies them. Until OK the window edits a copy;
// closing it any other way keeps the record as it was, except for a logo
// file already chosen with "Load".
//
// The window builds the controls, implements SettingsView over them and
// forwards their events here; tests stand in for the window. What OK needs
// from the rest of the program (averaging, the serial port, the display)
// goes through SettingsEffects.
#pragma once

#include "color.h"
#include "measurement_state.h"
#include "presenter.h"
#include "task.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// --- The lists ------------------------------------------------------------------

inline const std::vector<std::string> kComPortItems {"1", "2", "3", "4"};
inline const std::vector<std::string> kUnitItems {"dBm", "dBu"};
inline const std::vector<std::string> kIntervalItems {"0.2", "0.5", "1", "2", "5", "10", "30", "60"};
inline const std::vector<std::string> kRecordTimeItems {"0.5", "1", "2", "5", "10", "20", "30", "Continuous"};
// The recording time of a recording that runs until it is stopped.
inline constexpr std::string_view kContinuous = "Continuous";

// The range of UpDown1, the spin control of txtAVG.
inline constexpr int kAverageLowest = 2;
inline constexpr int kAverageHighest = 255;

// --- The colours ----------------------------------------------------------------

// The swatches txtColor(0..6), in this order.
enum class Swatch { Trace, Play, Marker, Background, Grid, Text, Base };
inline constexpr int kSwatchCount = 7;
using SwatchColors = std::array<Color, kSwatchCount>;

// What "Default" puts into the swatches.
inline constexpr SwatchColors kDefaultSwatchColors {kDefaultTraceColor,      kDefaultPlayColor, kDefaultMarkerColor,
                                                    kDefaultBackgroundColor, kDefaultGridColor, kDefaultTextColor,
                                                    kDefaultBaseColor};

// The palette Picture1: 16 columns by 5 rows of equal cells. Rows 0..3, top
// to bottom, have red 255, 170, 85 and 0; in them column c has green
// 255 - 85 (c div 4) and blue 255 - 85 (c mod 4). Row 4 is grey, from
// white in column 0 down to black in column 15 (255 - 17 c).
inline constexpr int kPaletteColumns = 16;
inline constexpr int kPaletteRows = 5;

struct PaletteCell {
    int column = 0;
    int row = 0;
    bool operator==(const PaletteCell&) const = default;
};

// The colour of a cell; black for a cell outside the palette.
Color paletteColor(PaletteCell cell);
// The cell under a position of a palette drawn `width` by `height`
// (pixels, origin top left): column floor(16 x / width), row
// floor(5 y / height). Nothing when the position lies outside the palette
// or the palette has no extent.
std::optional<PaletteCell> paletteCellAt(double x, double y, double width, double height);
// Where cell `index` of `count` begins along an edge of `extent` whole
// pixels: the first pixel p with floor(count p / extent) == index. Cell
// i covers the pixels from edge i up to, not including, edge i + 1, so a
// palette painted this way agrees with paletteCellAt pixel for pixel.
int paletteCellEdge(int index, int count, int extent);

// --- The texts ------------------------------------------------------------------

// The shortest decimal text that reads back as the same single-precision
// number, in the general form (0.1f gives "0.1", 1 gives "1", 0.5 gives
// "0.5").
std::string shortestNumberText(float value);

// The fields corrected when the cursor leaves them.
enum class Field { Average, FreqStep, LevelStep, Interval, RecordTime };

// The text a field holds after it is left. The number read is the text's
// leading decimal number (0 when there is none):
//   Average     2..255, a whole number rounded half to even
//   FreqStep    0.001..100 MHz, three decimals
//   LevelStep   0.1..10 dB, one decimal
//   Interval    0.2..60 seconds, one decimal
//   RecordTime  at most 30 minutes, one decimal; "Continuous" for a text
//               without a number above 0
std::string correctedFieldText(Field field, std::string_view text);

// --- The window's controls and the rest of the program ------------------------

// The mouse buttons as the palette and the swatches tell them apart.
enum class MouseButton { Left, Right, Middle, Other };

// The controls of frmSetting as the dialog sees them. Texts are UTF-8.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    // cboComPort and cboUnit are lists to choose from: a text that is not
    // one of their items shows with no item chosen, and reads back empty.
    virtual std::string comPortText() const = 0;
    virtual void setComPortText(const std::string& text) = 0;
    virtual std::string unitText() const = 0;
    virtual void setUnitText(const std::string& text) = 0;
    // The edit fields: txtAVG, txtFStep, txtLStep, cboInterval, cboTime.
    virtual std::string fieldText(Field field) const = 0;
    virtual void setFieldText(Field field, const std::string& text) = 0;
    virtual std::string headerText() const = 0;  // txtHeader
    virtual void setHeaderText(const std::string& text) = 0;
    virtual std::string logoNameText() const = 0;  // txtFName
    virtual void setLogoNameText(const std::string& text) = 0;
    virtual std::string shutterDirText() const = 0;  // txtShutterDir
    virtual void setShutterDirText(const std::string& text) = 0;
    // imgLOGO shows the picture of the file at `path`, read as an image
    // only; nothing when the path is empty or the file is not a readable
    // image.
    virtual void showLogo(const std::string& path) = 0;
    // Swatch txtColor(index) shows `color` as its background.
    virtual void showSwatch(int index, Color color) = 0;
    // The busy pointer, shown while held.
    virtual void holdBusy() = 0;
    virtual void releaseBusy() = 0;
    // The window closes (its frame when it sits in one). The dialog goes
    // with it later, not before this returns.
    virtual void closeWindow() = 0;
};

// What OK does to the rest of the program.
class SettingsEffects {
public:
    virtual ~SettingsEffects() = default;
    // Whether averaging of successive sweeps is on.
    virtual bool averagingOn() const = 0;
    // Switches averaging off or on as the control panel's averaging button
    // does; switching it on starts the average afresh over AverageCount
    // sweeps.
    virtual void toggleAveraging() = 0;
    // Whether sweeps are being acquired.
    virtual bool acquiring() const = 0;
    // Whether serial port 1..4 is held by another application. The answer
    // comes as a task: the window goes on while the system is asked.
    virtual Task<bool> portInUse(int port) = 0;
    // Moves the analyzer library to serial port 1..4.
    virtual void selectPort(int port) = 0;
    // Draws the display again in the record's colours: the marker pictures
    // on BackgroundColor, the display background BaseColor, cleared and
    // redrawn.
    virtual void refreshDisplay() = 0;
};

// The program's directory chooser: opens it and, once a folder is chosen,
// calls `onChosen` with the folder's full path (never, when the chooser is
// cancelled). It may return before the folder is chosen.
using ChooseDirectory = std::function<void(std::function<void(const std::string&)> onChosen)>;

class SettingsDialog {
public:
    struct Options {
        // The folder the program runs from; "Default" puts its "Working"
        // folder into the snapshot folder.
        std::string programFolder;
        // "Change" of the snapshot folder. Empty: "Change" does nothing.
        ChooseDirectory chooseDirectory;
    };

    // Every reference must outlive the dialog.
    SettingsDialog(SettingsView& view, SettingsRecord& settings, SettingsEffects& effects, Presenter& presenter,
                   Options options);
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // The window opened: every control shows the record's value, swatch 0
    // is the one the palette colours.
    void load();

    // A field left (or Enter pressed in it): its text corrected.
    void fieldLeft(Field field);
    // A click (or repetition) of UpDown1: the number in txtAVG one up (+1)
    // or down (-1), kept within 2..255.
    void averageSpin(int direction);

    // A mouse button let go over swatch `index`: it becomes the one the
    // palette colours.
    void swatchMouseUp(int index);
    // The mouse moved over the palette, which is drawn `width` by `height`;
    // with the left button held, the selected swatch takes the colour of
    // the cell under it.
    void paletteMouseMove(bool leftHeld, double x, double y, double width, double height);
    // A mouse button let go over the palette: the left one colours the
    // selected swatch as a move does, the others do nothing.
    void paletteMouseUp(MouseButton button, double x, double y, double width, double height);

    // "Default": the default colours and the program's "Working" folder,
    // shown for editing.
    void cmdDefault_Click();
    // "Load" of the logo: the chosen file becomes the record's LogoFile at
    // once and, when it exists, is shown.
    void cmdLoadLogo_Click();
    // "Change" of the snapshot folder: the chosen folder goes into
    // txtShutterDir.
    void Command1_Click();
    // OK: the edited values into the record, applied, the window closed.
    // Whether the new port is taken is asked without holding up the
    // window; the steps after it (the port moved or the message that it is
    // taken, the display redrawn, the window closed) follow the answer,
    // under the busy pointer. A press meanwhile adds nothing; a dialog
    // destroyed meanwhile (its window closed) takes none of those steps.
    void OKButton_Click();
    // An OK is waiting for the answer about the port.
    bool confirming() const { return confirming_; }

    int selectedColorIndex() const { return selectedColorIndex_; }
    const SwatchColors& swatchColors() const { return swatches_; }

private:
    void setSwatch(int index, Color color);
    void pickColor(double x, double y, double width, double height);
    void applyAveraging();
    Task<> confirm();
    Task<> applyPort();

    SettingsView& view_;
    SettingsRecord& settings_;
    SettingsEffects& effects_;
    Presenter& presenter_;
    Options options_;
    int selectedColorIndex_ = 0;
    SwatchColors swatches_ {};
    // Expires with the dialog: a folder chosen after the window closed is
    // dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool confirming_ = false;
    // Last, so that an OK still waiting goes first when the dialog does.
    TaskScope scope_;
};

}  // namespace rva::panel
