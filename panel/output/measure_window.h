// The Measure window frmMeasure: figures measured on each sweep the display
// shows (live, Freeze's sweep, the average, a record replayed).
//
//   Channel power  the power in a channel (dBm) and its density (dBm/Hz);
//                  the channel is given by centre and width (by default
//                  the display's centre and one division) or runs from
//                  marker 1 to marker 2.
//   Occupied bandwidth  the band holding a percentage (99 %) of the
//                  channel's power, with its edges.
//   N dB bandwidth  the width N dB (3) below the highest point or marker 1,
//                  its centre, and Q = centre / width.
//   Peaks          a table of the peaks above a threshold that stand out by
//                  a minimum excursion, sorted by level or frequency, with
//                  the margin to the Upper limit line when one is on; a
//                  click on a row puts marker 1 on that peak.
//
// A figure that cannot be measured shows why instead of a number; a width
// narrower than one point spacing, or an N dB width narrower than the RBW,
// shows its number followed by what it does not tell. Every
// figure is measured again when a sweep arrives or a parameter changes.
// Numbers are shown and read in the C locale's digits.
#pragma once

#include "limit_file.h"
#include "measure_settings.h"
#include "sweep_settings.h"
#include "trace.h"
#include "trace_measurements.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace rva::panel {

class MeasureWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Marker i's (0..4) frequency in MHz while it is on; none when it
        // is off or its text holds no number.
        std::function<std::optional<double>(int)> markerMHz;
        // The points of the Upper limit line that is on; empty for none.
        std::function<std::vector<LimitPoint>()> upperLimit;
    };

    explicit MeasureWindow(Services services, QWidget* parent = nullptr);
    ~MeasureWindow() override;

    // A sweep shown on the display: every figure measured on it.
    void addSweep(const Trace& counts, const SweepSettings& settings);
    // Measures the last sweep again (the markers or the limit line moved).
    void remeasure();

    MeasureParameters parameters() const { return params_; }
    // Shows and uses `parameters` (a restored file).
    void setParameters(const MeasureParameters& parameters);

    // The peaks of the last sweep as the table lists them.
    const std::vector<TracePeak>& peaks() const { return peaks_; }
    // The channel the channel power measures (the display draws its
    // edges); none before the first sweep or while a marker it runs
    // between is off.
    std::optional<Channel> measuredChannel() const { return shownChannel_; }

signals:
    // The user changed a parameter.
    void parametersChanged();
    // A row of the peak table was clicked (or chosen with Enter): put
    // marker 1 on this frequency.
    void peakChosen(double freqMHz);
    // measuredChannel() changed.
    void channelChanged();

private:
    void showParameters();
    void edited();
    void measure();
    // Keeps the channel measured and says so when it moved.
    void showChannel(std::optional<Channel> channel);
    // The channel the figures use, or why there is none.
    Measured<Channel> channel() const;

    Services services_;
    MeasureParameters params_;
    bool haveSweep_ = false;
    // The boxes are being filled from params_: no edit of the user's.
    bool showing_ = false;
    std::vector<double> levels_;
    MeasuredSweep sweep_;
    SweepSettings settings_;
    std::vector<TracePeak> peaks_;
    std::optional<Channel> shownChannel_;

    QLineEdit* center_ = nullptr;
    QLineEdit* width_ = nullptr;
    QCheckBox* betweenMarkers_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QLineEdit* drop_ = nullptr;
    QCheckBox* atMarker_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    QLineEdit* excursion_ = nullptr;
    QComboBox* order_ = nullptr;
    QLabel* power_ = nullptr;
    QLabel* density_ = nullptr;
    QLabel* obw_ = nullptr;
    QLabel* ndb_ = nullptr;
    QLabel* q_ = nullptr;
    QLabel* peakStatus_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace rva::panel
