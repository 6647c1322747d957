// The printed report ("Print"): one page with the measurement screen drawn
// by the same code as the display window, the marker pictures, the logo
// and the report header of the settings.
#pragma once

#include "display_inputs.h"
#include "display_window.h"
#include "measurement_state.h"
#include "qpainter_surface.h"

#include <QPrinter>

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace rva::panel {

// The page in display coordinates: x from -200 at the left edge of the
// printable area to 700 at the right, y from 1500 at the top down to -2000
// at the bottom.
inline constexpr LogicalArea kReportArea {-200, 1500, 900, -3500};

// Where the logo goes: its top-left corner at (-20, 1350), 80 wide and 230
// high (down to y = 1120), in its own upright orientation.
inline constexpr DisplayPoint kLogoTopLeft {-20, 1350};
inline constexpr DisplayPoint kLogoBottomRight {60, 1120};

// The report header: top-left corner and size.
inline constexpr DisplayPoint kHeaderTopLeft {100, 1260};
inline constexpr double kHeaderPoints = 14;
inline constexpr Color kHeaderColor = rgb(0, 0, 0);

// The paper's colours: the screen's colours are for a dark screen, and on
// white paper a light trace or text can hardly be read. The screen keeps
// its own colours.
inline constexpr Color kPaperTextColor = rgb(0, 0, 0);
inline constexpr Color kPaperGridColor = rgb(110, 110, 110);
inline constexpr Color kPaperTraceColor = rgb(0, 0, 170);
inline constexpr Color kPaperPlayColor = rgb(0, 112, 0);
inline constexpr Color kPaperMarkerColor = rgb(176, 0, 0);
// No ink on the page is lighter than this (luma, 0.299 R + 0.587 G +
// 0.114 B): a lighter colour (a limit line's, the verdict's, a held
// trace's) is darkened to it, keeping its hue.
inline constexpr double kPaperInkMaxLuma = 140;
Color paperInk(Color color);
// The width of the traces and of the other lines on the page.
inline constexpr double kPaperTraceMm = 0.5;
inline constexpr double kPaperLineMm = 0.2;

// The settings table under the marker table: a label and a value per row,
// from y = kReportTableTopY down, kReportTableRowPitch apart, the values in
// a column right of the widest label.
inline constexpr double kReportTableTopY = -460;
inline constexpr double kReportTableRowPitch = 45;
struct ReportRow {
    std::string label;
    std::string value;
    bool operator==(const ReportRow&) const = default;
};
// Centre, span, RBW, reference level (in the level unit shown), averaging,
// the tracking generator when its mode is on, and the limit verdict when a
// limit judged the trace: "FAIL 84.940MHZ +9.0dB" (the worst point), or
// "PASS, closest 2.3 dB inside the line at 81.240 MHz" (the point nearest
// the line).
std::vector<ReportRow> reportRows(const DrawInputs& inputs, const MeasurementState& state);

// Composes the report page on `page`, a painter already active on the
// printer, a PDF file or an image; the device is the paper (an image should
// be white before). In this order:
//  - DrawGrid and DrawTrace with `inputs` on the whole device stretched
//    over kReportArea, as a printer page (white paper, the wide annotation
//    areas; limit lines that are on are printed, clipped as on screen), in
//    the paper's colours, the traces kPaperTraceMm wide and the other lines
//    kPaperLineMm (at least a device pixel), the marker table's headings
//    in the largest size up to 9 points at which none runs into the next;
//  - the settings table (reportRows) in kPaperTextColor at 9 points;
//  - the marker pictures made again on white in kPaperMarkerColor, and every one of them that is
//    not hidden painted where it stands on the display window, as large as
//    it is there (MarkerHalfWidth x 2 by MarkerHeight display units);
//  - the logo from Settings.RecordSetting.LogoFile (blanks trimmed), read
//    as an image and nothing else; a missing or unreadable file, or one
//    that is not a regular file, leaves the place empty without a word;
//  - the report header (blanks trimmed) in black at 14 points;
//  - the marker pictures made again on BackgroundColor.
// Does not end the page. DrawGrid sets state.TraceTime as on screen.
void PrintOut(QPainter& page, const DrawInputs& inputs, MeasurementState& state, DisplayWindow& display);

// Lets the user choose and set up the printer; false when cancelled.
using ChoosePrinter = std::function<bool(QPrinter&)>;

// The system print dialog (which also offers printing to a PDF file) on
// `parent`.
ChoosePrinter systemPrintDialog(QWidget* parent = nullptr);

// The report on `printer`: asks `choose` first (an empty one asks nothing);
// when it is accepted, takes the inputs from `drawInputs`, composes the
// page with PrintOut and ends it. True when the page went to the printer.
// A cancelled choice or a printer that cannot start prints nothing, says
// nothing, and leaves the marker pictures untouched.
bool printReport(QPrinter& printer, const std::function<DrawInputs()>& drawInputs, MeasurementState& state,
                 DisplayWindow& display, const ChoosePrinter& choose);

// What the "Print" button holds: one printer for the whole session, so the
// print dialog offers the printer and settings chosen last time.
class ReportPrinter {
public:
    // `state` and `display` must outlive the object. `dialogParent` owns the
    // print dialog.
    ReportPrinter(std::function<DrawInputs()> drawInputs, MeasurementState& state, DisplayWindow& display,
                  QWidget* dialogParent = nullptr);

    // The print dialog, then the page. True when a page was printed.
    bool print();

    // Replaces the print dialog (tests, automation).
    void setChoosePrinter(ChoosePrinter choose) { choose_ = std::move(choose); }
    QPrinter& printer() { return printer_; }

private:
    std::function<DrawInputs()> drawInputs_;
    MeasurementState& state_;
    DisplayWindow& display_;
    ChoosePrinter choose_;
    QPrinter printer_ {QPrinter::HighResolution};
};

}  // namespace rva::panel
