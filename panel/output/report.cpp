/*
 * Composes and prints the report page. ReportPrinter::print hands its stored printer to
 * printReport, which asks for the printer, starts a painter on it and calls PrintOut with freshly
 * taken inputs. PrintOut draws the measurement screen through PaperSurface, which darkens light
 * inks, while PaperColors holds the paper's colours in the shared MeasurementState; the settings
 * rows, marker pictures, logo and header follow directly on the page. The marker pictures belong
 * to the display window and are remade for paper, then remade for the screen, so the steps of
 * PrintOut depend on their order.
 */
#include "report.h"

#include "levels.h"
#include "measurement_screen.h"
#include "regular_qfile.h"
#include "text_rules.h"

#include <QDialog>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rva::panel {

namespace {

constexpr Color kPaperWhite = rgb(255, 255, 255);

// The display coordinates of a window position on the display window.
DisplayPoint fromWindow(const DisplayWindow& display, QPoint pixel) {
    // A linear map: a pixel halfway across the window lands at left + width / 2 of kScreenArea.
    // Both divisions need a window that is not empty, which the caller checks.
    return {kScreenArea.left + pixel.x() * kScreenArea.width / display.width(),
            kScreenArea.top + pixel.y() * kScreenArea.height / display.height()};
}

// The marker pictures that are not hidden, each as large as it is on the
// display window, with its top-left corner where it stands there.
void printMarkerPictures(QPainter& page, const QPainterSurface& surface, const MeasurementState& state,
                         const DisplayWindow& display) {
    // An empty window would make fromWindow divide by zero.
    if (display.width() <= 0 || display.height() <= 0) return;
    for (int i = 0; i < 5; ++i) {
        const auto* label = qobject_cast<const QLabel*>(display.markerPicture(i));
        // Visibility is asked relative to the display, so a marker that is switched on still
        // prints when the display window itself is not showing.
        if (!label || !label->isVisibleTo(&display)) continue;
        const QPixmap pixmap = label->pixmap();
        if (pixmap.isNull()) continue;
        const DisplayPoint topLeft = fromWindow(display, label->pos());
        // Display y grows upwards, so the bottom edge is the top minus the height.
        const DisplayPoint bottomRight {topLeft.x + 2.0 * state.MarkerHalfWidth, topLeft.y - state.MarkerHeight};
        const QRectF target = QRectF(surface.toDevice(topLeft), surface.toDevice(bottomRight)).normalized();
        page.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
}

// The logo file as an image; a null image when there is none to read. Only
// a regular file is opened (a FIFO or device of that name would block or
// never end), and only an image reader looks at it.
QImage readLogo(const std::string& path) {
    if (path.empty()) return {};
    QFile file;
    if (!openRegularQFile(path, file)) return {};
    // The reader works on the open file, so `file` has to live until read() returns.
    QImageReader reader(&file);
    // A photograph stands the way its camera saw it.
    reader.setAutoTransform(true);
    // A failed decode also yields a null image, so the caller's one isNull test covers every way
    // of having no logo.
    return reader.read();
}

// The measurement screen on paper: every ink in paperInk, and the marker
// table's headings in the size at which they fit their columns. The white
// that covers the annotation areas stays white.
class PaperSurface : public DrawSurface {
public:
    // headingPoints_ is measured once, with the fonts of this page, and relies on page being ready
    // for textWidth.
    explicit PaperSurface(QPainterSurface& page) : page_(page), headingPoints_(fittedHeadingPoints(page)) {}
    bool isPrinterPage() const override { return true; }
    void clear(Color color) override { page_.clear(color); }
    // The one drawing colour passed on unchanged: paperInk would turn the white covering the
    // annotation areas into a grey of about 140.
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override { page_.fillRect(a, b, color); }
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override { page_.outlineRect(a, b, paperInk(color)); }
    void line(DisplayPoint from, DisplayPoint to, Color color) override { page_.line(from, to, paperInk(color)); }
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override {
        page_.polyline(points, count, paperInk(color));
    }
    void setLineStyle(LineStyle style) override { page_.setLineStyle(style); }
    void dot(DisplayPoint at, int pixels, Color color) override { page_.dot(at, pixels, paperInk(color)); }
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        // Headings are recognised by their y alone, compared exactly, so whatever text is drawn at
        // kMarkerTableHeaderY gets the cap. The cap can only shrink a text.
        if (topLeft.y == kMarkerTableHeaderY) pointSize = std::min(pointSize, headingPoints_);
        page_.text(topLeft, utf8, paperInk(color), pointSize);
    }

private:
    // The largest size, in half points from 9 down to 5, at which every
    // heading ends a little before the next one starts (the last one before
    // the graticule's right edge). A printer's font runs wider against the
    // page than the screen's against the window.
    static double fittedHeadingPoints(const QPainterSurface& page) {
        constexpr double kGap = 4;
        constexpr double kRightEdge = 500;
        const std::size_t count = std::size(kMarkerTableHeadings);
        double points = kScreenFontPoints;
        // Sizes down to 5.5 are measured; 5 is the floor, returned when none of them fits.
        for (; points > 5; points -= 0.5) {
            bool fits = true;
            for (std::size_t k = 0; k < count && fits; ++k) {
                const double end = k + 1 < count ? kMarkerTableHeadings[k + 1].x : kRightEdge;
                // For example, a heading at x = 100 with the next at 160 may be at most 56 wide,
                // as the gap takes 4.
                fits = kMarkerTableHeadings[k].x + page.textWidth(kMarkerTableHeadings[k].text, points) + kGap <= end;
            }
            if (fits) break;
        }
        return points;
    }

    QPainterSurface& page_;
    double headingPoints_;
};

// The screen's colours for the page's drawing; restores them when it goes.
class PaperColors {
public:
    // The initialisers copy the settings before the body overwrites the colours. The whole record
    // is put back at the end, so a change made to Settings during this object's life is lost.
    explicit PaperColors(MeasurementState& state)
        : state_(state),
          settings_(state.Settings),
          currentTrace_(state.CurrentTraceColor) {
        state.Settings.TextColor = kPaperTextColor;
        state.Settings.GridColor = kPaperGridColor;
        state.Settings.TraceColor = kPaperTraceColor;
        state.Settings.PlayColor = kPaperPlayColor;
        state.Settings.MarkerColor = kPaperMarkerColor;
        state.CurrentTraceColor = kPaperTraceColor;
    }
    ~PaperColors() {
        state_.Settings = settings_;
        state_.CurrentTraceColor = currentTrace_;
    }
    // A copy would write the saved settings back a second time, at its own end.
    PaperColors(const PaperColors&) = delete;
    PaperColors& operator=(const PaperColors&) = delete;

private:
    MeasurementState& state_;
    SettingsRecord settings_;
    Color currentTrace_;
};

// 25.4 mm make an inch: at 600 dpi, 0.2 mm is about 4.7 pixels and 0.5 mm about 11.8. The
// horizontal resolution serves for lines in both directions.
double devicePixelsOfMm(const QPainter& page, double mm) { return mm * page.device()->logicalDpiX() / 25.4; }

// Two passes: the widest label must be known before the first value can be placed. Rows go down
// from -460 in steps of 45, so a seventh row stands at -730.
void printReportRows(QPainterSurface& surface, const std::vector<ReportRow>& rows) {
    constexpr double kLabelX = 0;
    constexpr double kGap = 15;
    double labelWidth = 0;
    for (const ReportRow& row : rows)
        labelWidth = std::max(labelWidth, surface.textWidth(row.label, kScreenFontPoints));
    double y = kReportTableTopY;
    for (const ReportRow& row : rows) {
        surface.text({kLabelX, y}, row.label, kPaperTextColor, kScreenFontPoints);
        surface.text({kLabelX + labelWidth + kGap, y}, row.value, kPaperTextColor, kScreenFontPoints);
        y -= kReportTableRowPitch;
    }
}

std::string verdictRowText(const LimitVerdict& verdict) {
    if (!verdict.pass) return verdictText(verdict);
    // The margin is negative inside the line: -2.3 is shown as "closest 2.3 dB inside".
    const double under = -verdict.worstMarginDb;
    return "PASS, closest " + formatFixed(under, 1) + " dB inside the line at " + formatFixed(verdict.worstMHz, 3) +
           " MHz";
}

}  // namespace

// Scales the three channels by one factor, which keeps the hue. Yellow (255, 255, 0) has luma
// 225.9, so the factor is about 0.62 and the result (158, 158, 0). The kPaper colours are all
// below the limit and pass unchanged.
Color paperInk(Color color) {
    const double r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    if (luma <= kPaperInkMaxLuma) return color;
    const double scale = kPaperInkMaxLuma / luma;
    // Rounding down keeps the result from ending above the limit.
    const auto dim = [scale](double c) { return static_cast<int>(std::floor(c * scale)); };
    return rgb(dim(r), dim(g), dim(b));
}

std::vector<ReportRow> reportRows(const DrawInputs& inputs, const MeasurementState& state) {
    const MeasureSetting& m = inputs.measure;
    // Any unit text other than exactly "dBm" counts as dBu; the level is held in dBm and shifted
    // by kDbuOffset for display.
    const bool dBm = state.Settings.LevelUnit.trimmed() == "dBm";
    std::vector<ReportRow> rows {
        {"Centre frequency", trimmed(m.center.shown) + " MHz"},
        {"Span", trimmed(m.span.shown)},
        {"RBW", trimmed(m.rbw.shown)},
        {"Reference level", formatGeneral(m.refLevel.dBm + (dBm ? 0 : kDbuOffset)) + (dBm ? " dBm" : " dBu")},
        {"Averaging", state.AverageOn ? std::to_string(state.Average.count()) + " sweeps" : "off"},
    };
    if (state.TGModeOn) {
        rows.push_back({"Tracking generator", std::string(state.TGOutputOn ? "output on" : "output off") + ", " +
                                                  trimmed(state.TGLevel.shown) + " dBm, offset " +
                                                  trimmed(state.TGOffset.shown) + " kHz"});
    }
    // Without a shown trace there is nothing to judge, and a verdict that judged nothing adds no
    // row either.
    if (state.TraceShown) {
        const LimitVerdict verdict = limitVerdict(inputs, state);
        if (verdict.judged) rows.push_back({"Limit verdict", verdictRowText(verdict)});
    }
    return rows;
}

void PrintOut(QPainter& page, const DrawInputs& inputs, MeasurementState& state, DisplayWindow& display) {
    QFont font = page.font();
    font.setPointSizeF(kScreenFontPoints);
    page.setFont(font);
    QPainterSurface surface(page, /*printerPage*/ true, kReportArea);
    surface.setPenWidths(devicePixelsOfMm(page, kPaperLineMm), devicePixelsOfMm(page, kPaperTraceMm));
    {
        // This block must close before the last MakeMarker below, which reads MarkerColor from the
        // settings and needs the screen's colour again.
        const PaperColors paperColors(state);
        PaperSurface paper(surface);
        DrawGrid(paper, inputs, state);
        DrawTrace(paper, inputs, state);
    }
    printReportRows(surface, reportRows(inputs, state));

    // This changes the pictures on the display window itself, since printMarkerPictures reads them
    // from its labels. Do not return between here and the closing MakeMarker, or the screen keeps
    // the paper's markers.
    display.MakeMarker(kPaperWhite, kPaperMarkerColor);
    printMarkerPictures(page, surface, state, display);

    const QImage logo = readLogo(state.Settings.RecordSetting.LogoFile.trimmedUtf8());
    if (!logo.isNull()) {
        // The image is stretched to fill the logo rectangle, whatever its own proportions.
        page.drawImage(QRectF(surface.toDevice(kLogoTopLeft), surface.toDevice(kLogoBottomRight)).normalized(), logo);
    }

    const std::string header = state.Settings.RecordSetting.ReportHeader.trimmedUtf8();
    if (!header.empty()) surface.text(kHeaderTopLeft, header, kHeaderColor, kHeaderPoints);

    display.MakeMarker(state.Settings.BackgroundColor, state.Settings.MarkerColor);
}

// The returned function keeps only the pointer, so `parent` must still exist whenever it is
// called. A new dialog is built for each call and puts the user's choices into the printer passed
// in.
ChoosePrinter systemPrintDialog(QWidget* parent) {
    return [parent](QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

bool printReport(QPrinter& printer, const std::function<DrawInputs()>& drawInputs, MeasurementState& state,
                 DisplayWindow& display, const ChoosePrinter& choose) {
    // The choice comes before begin(), because the painter takes its page and resolution from the
    // printer as set up by then.
    if (choose && !choose(printer)) return false;
    QPainter page;
    if (!page.begin(&printer)) return false;
    // The inputs are fetched only now, so the page shows the measurement as it is after the dialog
    // closes, not as it was when printing was asked for.
    PrintOut(page, drawInputs ? drawInputs() : DrawInputs {}, state, display);
    return page.end();
}

ReportPrinter::ReportPrinter(std::function<DrawInputs()> drawInputs, MeasurementState& state, DisplayWindow& display,
                             QWidget* dialogParent)
    : drawInputs_(std::move(drawInputs)),
      state_(state),
      display_(display),
      choose_(systemPrintDialog(dialogParent)) {}

bool ReportPrinter::print() { return printReport(printer_, drawInputs_, state_, display_, choose_); }

}  // namespace rva::panel
