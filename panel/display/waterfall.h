// The waterfall: a spectrogram of the sweeps, one row of pixels per sweep,
// the level of each point as a colour. This is its logic without a window:
// the colour map and colour range, the ring of the last hour's sweeps with
// the bands of equal settings, the scanline of one sweep on the display's
// frequency axis, and where the time labels and band separators go.
//
// Rows hold level codes (level_code.h), so that the colour range can change
// without the sweeps being read again.
#pragma once

#include "level_code.h"
#include "sweep_settings.h"
#include "trace.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace rva::panel {

// A pixel 0xAARRGGBB, as QImage's 32-bit formats hold it (QRgb).
using Argb = std::uint32_t;

// Points of a sweep shown in a row: 0..498.
inline constexpr int kWaterfallPoints = kLastShownPoint + 1;

// The colour map: 256 colours from dark violet (index 0, the weakest)
// through blue and green to yellow (255, the strongest), the matplotlib
// "viridis" map as a degree-6 polynomial fit, every channel within 2% of
// the published table. Its lightness rises all the way and it needs no
// red-green distinction, so it reads the same to red-green colour-blind
// eyes and in grey.
const std::array<Argb, 256>& viridisColours();

inline constexpr double kDefaultDepthDb = 80;
inline constexpr Argb kDefaultBackground = 0xFF000000;

// Colour index of a level under a colour range from top - depth to top:
// the range in 256 bins of depth / 256 dB, bin 0 from the bottom up; a
// level at or above the top gives 255, one below the bottom 0.
int colourIndex(double dBm, double topDbm, double depthDb);

// The colours of the 256 level codes under one colour range, and the
// colour of frequencies a row does not cover.
class WaterfallPalette {
public:
    explicit WaterfallPalette(double topDbm, double depthDb = kDefaultDepthDb, Argb background = kDefaultBackground);

    Argb colour(LevelCode code) const { return byCode_[code]; }
    Argb background() const { return background_; }
    double topDbm() const { return topDbm_; }
    double depthDb() const { return depthDb_; }

private:
    double topDbm_;
    double depthDb_;
    Argb background_;
    std::array<Argb, 256> byCode_ {};
};

// Which points of a sweep each pixel column of a scanline shows, for a
// sweep with axis `band` drawn on the display's axis `display`, `width`
// pixels wide. Column x covers display frequencies [start + x w, start +
// (x + 1) w), w = (stop - start) / width. It shows the strongest of the
// points that lie in it; where none does (more columns than points), the
// nearest point, as long as the column's middle lies within half a point
// spacing of the band's first or last point; beyond that, background.
//
// Zero span (either axis of zero width): a zero-span sweep is the level at
// one frequency over the sweep's time, so its points are spread over the
// whole width in order, point n over columns n x width / 499 to (n + 1) x
// width / 499, whatever the display's frequencies.
class ScanlineMap {
public:
    ScanlineMap(const SweepAxis& band, const SweepAxis& display, int width);

    int width() const { return static_cast<int>(first_.size()); }
    // Points [first, end) shown in column x; first == end for background.
    int firstPoint(int x) const { return first_[static_cast<std::size_t>(x)]; }
    int endPoint(int x) const { return end_[static_cast<std::size_t>(x)]; }

    // Writes the scanline of `codes` (points 0..498) into `out` (width()
    // pixels).
    void paint(std::span<const LevelCode, kWaterfallPoints> codes, const WaterfallPalette& palette,
               std::span<Argb> out) const;

private:
    std::vector<std::int16_t> first_;
    std::vector<std::int16_t> end_;
};

// The display x at which a picture under the display's graticule ends:
// the graticule runs from x = 0 to its last point at 498, and the picture
// to 499, so that the last point has a column of its own.
inline constexpr int kPictureEndX = kLastShownPoint + 1;

// The frequencies at display x = 0 and kPictureEndX for a sweep on
// `sweep`: point n stands at x = n and the sweep's edges at x = 1 and 501,
// a point spacing being a 500th of the span. A picture painted on them
// puts point n in the column under the graticule's x = n. Zero span stays
// as it is.
SweepAxis graticuleAxis(const SweepAxis& sweep);

// A band: the rows from one change of settings to the next.
struct WaterfallBand {
    std::uint64_t firstRow = 0;  // serial of its first (oldest) row
    SweepSettings settings;
    SweepAxis axis;
    // What changed from the band before ("CF 80.000MHZ → 100.000MHZ"), or
    // for the first band the ring saw, its settings in words.
    std::string change;
};

// The sweeps of the last hour, one byte a point: a ring of a fixed number
// of rows, the oldest dropped when a row is added to a full ring. Its
// memory is taken whole when it is made and never grows (20 352 rows of
// 499 points: 10.2 MB, with the time stamps and band numbers 10.3 MB); the
// bands are at most one per row. Not thread-safe.
class WaterfallRing {
public:
    // An hour at the line's fastest sweep rate, 5.653 sweeps a second.
    static constexpr std::size_t kHourRows = 20352;

    explicit WaterfallRing(std::size_t capacity = kHourRows);

    // Adds a sweep: points 0..498 of `counts` as level counts under the
    // settings' reference level; `timeStamp` a date value. A row whose
    // settings differ in any of the four from the previous row's starts a
    // new band.
    void push(const Trace& counts, double timeStamp, const SweepSettings& settings);
    // The same with the points already coded.
    void pushCodes(std::span<const LevelCode, kWaterfallPoints> codes, double timeStamp, const SweepSettings& settings);
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return times_.size(); }
    bool empty() const { return size_ == 0; }
    // Serial numbers count the rows ever added from 0; the newest row's is
    // nextSerial() - 1, the oldest's nextSerial() - size().
    std::uint64_t nextSerial() const { return nextSerial_; }

    struct Row {
        std::uint64_t serial;
        double timeStamp;
        std::span<const LevelCode, kWaterfallPoints> codes;
        const WaterfallBand* band;
    };
    // The row `age` rows older than the newest (age 0 the newest; age <
    // size()).
    Row row(std::size_t age) const;
    // The bands of the rows held, oldest first; the first may have begun
    // before the oldest row held.
    const std::deque<WaterfallBand>& bands() const { return bands_; }

    // Bytes the rows take: fixed at construction.
    std::size_t rowBytes() const;

private:
    std::size_t slotOf(std::size_t age) const;

    std::vector<LevelCode> codes_;
    std::vector<double> times_;
    std::vector<std::uint64_t> bandOf_;  // band serial of each slot
    std::deque<WaterfallBand> bands_;
    std::uint64_t firstBandSerial_ = 0;  // serial of bands_.front()
    std::size_t next_ = 0;               // slot the next row goes to
    std::size_t size_ = 0;
    std::uint64_t nextSerial_ = 0;
    LevelEncoder encoder_;
    std::vector<LevelCode> scratch_;
};

// Paints `rows` x `width` pixels into `pixels` (row after row): pixel row y
// shows the ring's row of age firstAge + y, on the display's axis; rows the
// ring does not hold are background.
void paintWaterfall(const WaterfallRing& ring, std::size_t firstAge, int rows, const SweepAxis& display, int width,
                    const WaterfallPalette& palette, std::span<Argb> pixels);

// A label beside the picture: a time, or a band separator.
struct WaterfallMark {
    int y = 0;  // pixel row
    std::string text;
    bool operator==(const WaterfallMark&) const = default;
};

// The time of day of a date value, "hh:mm:ss", to the nearest second.
std::string timeLabel(double dateValue);

// Time labels for a picture whose pixel row y shows a sweep of time
// timesTopDown[y], newest at the top: a label at each row where the clock
// has passed a multiple of `intervalSeconds` since the row below, the
// lowest row at the new time, reading that round time ("12:01:00"). The
// bottom row gets none.
std::vector<WaterfallMark> timeMarks(std::span<const double> timesTopDown, int intervalSeconds);

// Band separators for the picture paintWaterfall paints: for each band that
// begins at a row shown, its first row's pixel row and what changed there.
// The separator runs along the bottom edge of that row, between the band
// and the older one below it.
std::vector<WaterfallMark> bandMarks(const WaterfallRing& ring, std::size_t firstAge, int rows);

}  // namespace rva::panel
