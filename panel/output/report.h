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

// Composes the report page on `page`, a painter already active on the
// printer, a PDF file or an image; the device is the paper (an image should
// be white before). In this order:
//  - DrawGrid and DrawTrace with `inputs` on the whole device stretched
//    over kReportArea, as a printer page (white paper, the wide annotation
//    areas; limit lines that are on are printed, clipped as on screen);
//  - the marker pictures made again on white, and every one of them that is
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
