/*
 * Turns sweeps into a waterfall picture, one row per sweep with the newest at age 0. WaterfallRing
 * stores rows of level codes in a fixed number of slots and groups consecutive rows with equal
 * settings into bands. paintWaterfall() walks the rows by age, builds a ScanlineMap from points to
 * pixel columns when the band changes, and colours each row through a WaterfallPalette. Rows and
 * bands carry running serial numbers, which is how they still find each other after old ones have
 * been dropped; timeMarks() and bandMarks() give the labels beside the rows.
 */
#include "waterfall.h"

#include "sweep.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rva::panel {

namespace {

// The viridis fit: each channel c0 + c1 t + ... + c6 t^6, t from 0 to 1.
constexpr double kViridisFit[3][7] = {
    {0.2777273272234177, 0.1050930431085774, -0.3308618287255563, -4.634230498983486, 6.228269936347081,
     4.776384997670288, -5.435455855934631},
    {0.005407344544966578, 1.404613529898575, 0.214847559468213, -5.799100973351585, 14.17993336680509,
     -13.74514537774601, 4.645852612178535},
    {0.3340998053353061, 1.384590162594685, 0.09509516302823659, -19.33244095627987, 56.69055260068105,
     -65.35303263337234, 26.3124352495832},
};

// The limits are tested before the cast because the fit may stray slightly outside 0 to 1. Adding
// 0.5 rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128.
constexpr Argb channelByte(double value) {
    const double scaled = value * 255 + 0.5;
    return scaled <= 0 ? 0u : scaled >= 255 ? 255u : static_cast<Argb>(scaled);
}

constexpr std::array<Argb, 256> makeViridis() {
    std::array<Argb, 256> colours {};
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        Argb pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            // Horner's scheme, from the highest coefficient down. At t = 0 just c0 is left, which
            // makes the first colour 0xFF470155.
            for (int k = 6; k >= 0; --k) v = v * t + kViridisFit[c][k];
            pixel |= channelByte(v) << (16 - 8 * c);
        }
        colours[static_cast<std::size_t>(i)] = pixel;
    }
    return colours;
}

constexpr std::array<Argb, 256> kViridis = makeViridis();

// A point's position on its sweep counted in points: point n at n.
// Positions within this of a whole number count as that number, so that a
// column edge on a point's frequency takes it whatever the rounding.
constexpr double kOnPoint = 1e-6;

constexpr std::int64_t kSecondsPerDay = 86400;

// Date values count days, so 0.25 is 21600 seconds. Rounding matters, as most seconds are no exact
// fraction of a day and cutting off could show the second before.
std::int64_t wholeSeconds(double dateValue) { return std::llround(dateValue * kSecondsPerDay); }

void appendTwoDigits(std::string& out, std::int64_t value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// The remainder of a negative number is negative in C++, so a day is added: -1 becomes 86399,
// shown as 23:59:59.
std::string clockText(std::int64_t seconds) {
    std::int64_t ofDay = seconds % kSecondsPerDay;
    if (ofDay < 0) ofDay += kSecondsPerDay;
    std::string out;
    appendTwoDigits(out, ofDay / 3600);
    out += ':';
    appendTwoDigits(out, ofDay / 60 % 60);
    out += ':';
    appendTwoDigits(out, ofDay % 60);
    return out;
}

// Division rounding down, also below zero: -1 by 10 gives -1, where plain division gives 0 and
// would merge the intervals on both sides of zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

const std::array<Argb, 256>& viridisColours() { return kViridis; }

// Splits the range below `topDbm` into 256 equal steps. With top -20 and depth 80, a level of -60
// is halfway: 40 / 80 * 256 = 128. The top itself would be 256 and is held at 255. The negated
// comparisons also catch NaN, which must not reach the cast.
int colourIndex(double dBm, double topDbm, double depthDb) {
    if (!(depthDb > 0)) return dBm >= topDbm ? 255 : 0;
    const double bin = std::floor((dBm - (topDbm - depthDb)) / depthDb * 256);
    if (!(bin > 0)) return 0;
    return bin >= 255 ? 255 : static_cast<int>(bin);
}

WaterfallPalette::WaterfallPalette(double topDbm, double depthDb, Argb background)
    : topDbm_(topDbm),
      depthDb_(depthDb),
      background_(background) {
    // Decodes each code once here, so that painting a pixel takes a table lookup and no arithmetic
    // on levels.
    for (int code = 0; code < 256; ++code) {
        byCode_[static_cast<std::size_t>(code)] =
            kViridis[static_cast<std::size_t>(colourIndex(decodeLevel(static_cast<LevelCode>(code)), topDbm, depthDb))];
    }
}

// Gives each column x the points from first_[x] up to but not including end_[x]. Both start at 0,
// and columns left that way are painted as background.
ScanlineMap::ScanlineMap(const SweepAxis& band, const SweepAxis& display, int width)
    : first_(static_cast<std::size_t>(std::max(width, 0))),
      end_(first_.size()) {
    const double columns = static_cast<double>(first_.size());
    if (band.zeroWidth() || display.zeroWidth()) {
        for (std::size_t x = 0; x < first_.size(); ++x) {
            const auto first = static_cast<std::int16_t>(std::floor(x * kWaterfallPoints / columns));
            const auto end = static_cast<std::int16_t>(std::floor((x + 1) * kWaterfallPoints / columns));
            first_[x] = first;
            // With more columns than points a column's share can be empty, so it gets at least one
            // point: with twice as many columns, columns 0 and 1 both show point 0.
            end_[x] = std::max<std::int16_t>(end, static_cast<std::int16_t>(first + 1));
        }
        return;
    }
    const double perPoint = (band.stopMHz - band.startMHz) / kTracePoints;
    const double perColumn = (display.stopMHz - display.startMHz) / columns;
    // Position in points of a frequency: point n at start + (n - 1) x perPoint.
    const auto position = [&](double mhz) { return (mhz - band.startMHz) / perPoint + 1; };
    // A column owns its lower edge and not its upper one, so neighbours do not share a point.
    // Edges at positions 4 and 6.5 give points 4, 5 and 6; with the upper edge at 6, point 6 goes
    // to the next column.
    for (std::size_t x = 0; x < first_.size(); ++x) {
        const double low = display.startMHz + x * perColumn;
        const double high = display.startMHz + (x + 1) * perColumn;
        const double first = std::max(std::ceil(position(low) - kOnPoint), 0.0);
        const double end = std::min(std::ceil(position(high) - kOnPoint), double(kWaterfallPoints));
        // Converted only after this test, which together with the limits above keeps both values
        // between 0 and kWaterfallPoints.
        if (first < end) {
            first_[x] = static_cast<std::int16_t>(first);
            end_[x] = static_cast<std::int16_t>(end);
            continue;
        }
        // No point falls into this column, as happens when columns are narrower than the point
        // spacing. It takes the point nearest its middle, so that no gaps appear between points,
        // but stays background beyond half a point outside the sweep.
        const double middle = position((low + high) / 2);
        if (middle >= -0.5 && middle <= kLastShownPoint + 0.5) {
            // Halves round away from zero, so -0.5 would give -1 and kLastShownPoint + 0.5 one
            // point too many without the clamp.
            const auto nearest =
                static_cast<std::int16_t>(std::clamp(std::round(middle), 0.0, double(kLastShownPoint)));
            first_[x] = nearest;
            end_[x] = static_cast<std::int16_t>(nearest + 1);
        }
    }
}

// Chosen so that, counted in the sweep's points as ScanlineMap does, the left edge is at position
// 0 and the right edge at kPictureEndX.
SweepAxis graticuleAxis(const SweepAxis& sweep) {
    if (sweep.zeroWidth()) return sweep;
    const double perPoint = (sweep.stopMHz - sweep.startMHz) / kTracePoints;
    return {sweep.startMHz - perPoint, sweep.startMHz + (kPictureEndX - 1) * perPoint};
}

void ScanlineMap::paint(std::span<const LevelCode, kWaterfallPoints> codes, const WaterfallPalette& palette,
                        std::span<Argb> out) const {
    const std::size_t columns = std::min(out.size(), first_.size());
    for (std::size_t x = 0; x < columns; ++x) {
        const int first = first_[x];
        const int end = end_[x];
        if (first == end) {
            out[x] = palette.background();
            continue;
        }
        LevelCode strongest = codes[static_cast<std::size_t>(first)];
        // The highest code wins, so a narrow signal stays visible when many points share a column.
        // This relies on higher codes standing for stronger levels.
        for (int n = first + 1; n < end; ++n) strongest = std::max(strongest, codes[static_cast<std::size_t>(n)]);
        out[x] = palette.colour(strongest);
    }
}

// Holds at least one row even for a capacity of 0, since the slot arithmetic divides by the
// capacity. bandOf_ takes its size from times_, so times_ has to be declared first in the class.
WaterfallRing::WaterfallRing(std::size_t capacity)
    : codes_(std::max<std::size_t>(capacity, 1) * kWaterfallPoints),
      times_(std::max<std::size_t>(capacity, 1)),
      bandOf_(times_.size()),
      scratch_(kWaterfallPoints) {}

void WaterfallRing::push(const Trace& counts, double timeStamp, const SweepSettings& settings) {
    for (std::size_t n = 0; n < kWaterfallPoints; ++n) scratch_[n] = encoder_.code(counts[n], settings.refLevelDbm);
    pushCodes(std::span<const LevelCode, kWaterfallPoints>(scratch_.data(), kWaterfallPoints), timeStamp, settings);
}

// Appends a row in the slot of the oldest once the ring is full, and opens a band when the
// settings differ from those of the last one.
void WaterfallRing::pushCodes(std::span<const LevelCode, kWaterfallPoints> codes, double timeStamp,
                              const SweepSettings& settings) {
    const bool newBand = size_ == 0 || bands_.empty() || !(bands_.back().settings == settings);
    if (newBand) {
        WaterfallBand band;
        band.firstRow = nextSerial_;
        band.settings = settings;
        band.axis = settings.axis();
        // A band whose rows are all gone still names the settings before.
        band.change = bands_.empty() ? describeSettings(settings) : describeChange(bands_.back().settings, settings);
        // A row that opens a band without a describable difference still gets a text for its mark.
        if (band.change.empty()) band.change = describeSettings(settings);
        bands_.push_back(std::move(band));
    }
    if (size_ == capacity()) --size_;  // the oldest row goes
    std::copy(codes.begin(), codes.end(), codes_.begin() + static_cast<std::ptrdiff_t>(next_ * kWaterfallPoints));
    times_[next_] = timeStamp;
    // Stored as a running number and not as an index into bands_, so that removing old bands from
    // the front leaves the stored rows valid.
    bandOf_[next_] = firstBandSerial_ + bands_.size() - 1;
    next_ = (next_ + 1) % capacity();
    ++size_;
    ++nextSerial_;
    // Bands whose every row is gone: the next band begins at or before the
    // oldest row held.
    const std::uint64_t oldest = nextSerial_ - size_;
    // With nextSerial_ 101 and 50 rows held, the oldest is 51; if the second band begins at 51,
    // the first ended at 50 and can go. The last band is kept for comparing the next settings.
    while (bands_.size() > 1 && bands_[1].firstRow <= oldest) {
        bands_.pop_front();
        ++firstBandSerial_;
    }
}

// nextSerial_ goes on counting, so a serial is not given out twice. The old rows stay in memory
// but are out of reach with size_ at 0.
void WaterfallRing::clear() {
    bands_.clear();
    firstBandSerial_ = 0;
    next_ = 0;
    size_ = 0;
}

std::size_t WaterfallRing::slotOf(std::size_t age) const {
    // Adding the capacity before subtracting keeps the unsigned value from wrapping. With capacity
    // 4 and next_ 1, age 0 is slot 0 and age 1 is slot 3.
    return (next_ + capacity() - 1 - age % capacity()) % capacity();
}

// `age` must be below size(). The row refers to the ring's own storage, so it has to be used
// before the next push or clear.
WaterfallRing::Row WaterfallRing::row(std::size_t age) const {
    const std::size_t slot = slotOf(age);
    return {nextSerial_ - 1 - age, times_[slot],
            std::span<const LevelCode, kWaterfallPoints>(codes_.data() + slot * kWaterfallPoints, kWaterfallPoints),
            &bands_[static_cast<std::size_t>(bandOf_[slot] - firstBandSerial_)]};
}

std::size_t WaterfallRing::rowBytes() const {
    return codes_.capacity() * sizeof(LevelCode) + times_.capacity() * sizeof(double) +
           bandOf_.capacity() * sizeof(std::uint64_t);
}

void paintWaterfall(const WaterfallRing& ring, std::size_t firstAge, int rows, const SweepAxis& display, int width,
                    const WaterfallPalette& palette, std::span<Argb> pixels) {
    if (rows <= 0 || width <= 0) return;
    const auto columns = static_cast<std::size_t>(width);
    // Rows of one band share one map: made again only where a band begins.
    const WaterfallBand* mapped = nullptr;
    // An empty map to begin with; `mapped` is null, so the first row held replaces it.
    ScanlineMap map(SweepAxis {}, display, 0);
    for (int y = 0; y < rows; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * columns;
        // Stops at the first line that does not fit completely, leaving the rest of the buffer as
        // it was.
        if (offset + columns > pixels.size()) return;
        const std::span<Argb> line = pixels.subspan(offset, columns);
        const std::size_t age = firstAge + static_cast<std::size_t>(y);
        if (age >= ring.size()) {
            std::fill(line.begin(), line.end(), palette.background());
            continue;
        }
        const WaterfallRing::Row row = ring.row(age);
        if (row.band != mapped) {
            map = ScanlineMap(row.band->axis, display, width);
            mapped = row.band;
        }
        map.paint(row.codes, palette, line);
    }
}

std::string timeLabel(double dateValue) { return clockText(wholeSeconds(dateValue)); }

std::vector<WaterfallMark> timeMarks(std::span<const double> timesTopDown, int intervalSeconds) {
    std::vector<WaterfallMark> marks;
    if (intervalSeconds <= 0) return marks;
    for (std::size_t y = 0; y + 1 < timesTopDown.size(); ++y) {
        // Numbers the intervals and marks a row whose number is higher than that of the row below.
        // With 10 seconds, 12:00:21 above 12:00:19 marks the upper row as 12:00:20. A pause over
        // several intervals gives one mark, with the latest boundary, and a clock set back gives
        // none.
        const std::int64_t here = floorDiv(wholeSeconds(timesTopDown[y]), intervalSeconds);
        const std::int64_t below = floorDiv(wholeSeconds(timesTopDown[y + 1]), intervalSeconds);
        if (here > below) marks.push_back({static_cast<int>(y), clockText(here * intervalSeconds)});
    }
    return marks;
}

std::vector<WaterfallMark> bandMarks(const WaterfallRing& ring, std::size_t firstAge, int rows) {
    std::vector<WaterfallMark> marks;
    if (ring.empty() || rows <= 0) return marks;
    const std::uint64_t newest = ring.nextSerial() - 1;
    const std::uint64_t oldest = ring.nextSerial() - ring.size();
    // Newest band first, so that the marks run from the top down.
    for (auto it = ring.bands().rbegin(); it != ring.bands().rend(); ++it) {
        const WaterfallBand& band = *it;
        // A band whose first row has left the ring gets no mark, because the change itself is no
        // longer on show.
        if (band.firstRow < oldest || band.firstRow > newest) continue;
        const std::uint64_t age = newest - band.firstRow;
        // The first test must come before the subtraction, which is unsigned. With newest row 120,
        // a band starting at 110 has age 10 and, for firstAge 4, is marked at row 6.
        if (age < firstAge || age - firstAge >= static_cast<std::uint64_t>(rows)) continue;
        marks.push_back({static_cast<int>(age - firstAge), band.change});
    }
    return marks;
}

}  // namespace rva::panel
