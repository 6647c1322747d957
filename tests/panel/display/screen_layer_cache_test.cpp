// The kept layer of DrawGrid: sweep after sweep on one picture, through
// changes of every input the layer depends on, the picture and the calls
// passed on must be exactly those of clearing a fresh picture and running
// DrawGrid and DrawTrace; the layer is drawn again only when one of those
// inputs changes.
#include "screen_layer_cache.h"

#include "drawing_list.h"
#include "measurement_screen.h"
#include "qpainter_surface.h"
#include "recording_surface.h"
#include "screen_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace rva::panel;
using namespace rvatest;

// Named, not anonymous: the tests are compiled in batches of several files.
namespace screen_layer_cache_test {

// Each sweep is drawn twice from the same inputs: in full onto a new picture, and by the cache
// onto a picture that lives as long as the test. The two must agree in pixels, in recorded calls,
// in marker pictures and in the results written back to the state. Tables of situations change one
// thing after another between sweeps, and each row says whether the cache's count of layer draws
// goes up by one. Cache, picture, state and inputs carry over from row to row, so a row is judged
// against what the rows before it left.
constexpr Color kClear = rgb(40, 40, 80);

// A picture as the display window makes it: 96 dots per inch.
QImage windowPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    // 96 dots per inch are 96 / 0.0254 = 3779.5 dots per metre, rounded up.
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    // A new QImage holds undefined pixels. The full redraw clears this colour away, so a spot the
    // cache fails to cover stays magenta and shows up as a difference.
    picture.fill(Qt::magenta);
    return picture;
}

// Where two pictures differ: how many pixels, and the first of them.
std::string difference(const QImage& a, const QImage& b) {
    // Checked first because the loops read both pictures at the same coordinates. An empty result
    // means equal pictures.
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    QPoint first;
    // The count goes up only at a differing pixel, and its old value is 0 just once, so the point
    // kept is the first in reading order, row by row.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) first = {x, y};
    if (count == 0) return {};
    std::ostringstream out;
    out << count << " pixels differ, the first at (" << first.x() << ", " << first.y() << ")";
    return out.str();
}

// How many pixels differ between two pictures of one size outside `area`.
int changesOutside(const QImage& before, const QImage& after, const QRegion& area) {
    int count = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !area.contains(QPoint(x, y))) ++count;
    return count;
}

// A call as text, to compare lists of calls and show the first difference.
std::string describe(const RecordedCall& c) {
    // Numbers are printed with the stream's default of six significant digits, so calls that
    // differ only beyond these compare as equal.
    std::ostringstream out;
    out << int(c.kind) << " colour " << c.color << " style " << int(c.style) << " '" << c.text << "' " << c.pointSize
        << " " << c.pixels;
    for (const DisplayPoint& p : c.points) out << " (" << p.x << "," << p.y << ")";
    return out.str();
}

// A drawing list is read by playing it into a recording surface, so both lists are compared by the
// calls they pass on.
std::vector<std::string> callsOf(const DrawingList& list) {
    RecordingSurface recorded;
    list.replay(recorded);
    std::vector<std::string> calls;
    for (const RecordedCall& c : recorded.calls()) calls.push_back(describe(c));
    return calls;
}

// A trace that differs from sweep to sweep: a wave moving along, with a
// ripple.
void sweepTrace(MeasurementState& state, int sweep) {
    // The counts stay between 120 and 748: 420 give or take 300, plus a ripple of 0 to 28. Point 0
    // of sweep 1 is 420 + 300 x sin(7 / 23) + 37 % 29 = 420 + 89.9 + 8, cut to 517.
    for (int n = 0; n < kTracePoints; ++n) {
        state.DisplayTrace[std::size_t(n)] =
            std::int16_t(420 + 300 * std::sin((n + 7 * sweep) / 23.0) + ((n + sweep) * 37 % 29));
    }
}

class ScreenLayerCacheTest : public ::testing::Test {
protected:
    ScreenLayerCacheTest() {
        inputs_.markers[0] = {true, TypedNumber::typed("76.500"), 0};
        inputs_.markers[1] = {true, TypedNumber::typed("78.25"), 1};
        inputs_.markers[2] = {true, TypedNumber::typed("80.02"), 1};
        inputs_.markers[3] = {true, TypedNumber::typed("82"), 3};
        inputs_.markers[4] = {true, TypedNumber::typed("84.1"), 0};
        inputs_.limits[0].selection = "mask";
        inputs_.limits[0].points = {{70, -60}, {78, -50}, {80, -20}, {82, -50}, {90, -60}};
        inputs_.limits[1].selection = "upper";
        inputs_.limits[1].role = LimitRole::Upper;
        inputs_.limits[1].points = {{70, -45}, {90, -45}};
        state_.TraceRunning = true;
    }

    // Draws one sweep both ways and compares them.
    void expectSameAsFullRedraw(const char* what) {
        SCOPED_TRACE(what);
        const DateClock clock = [this] { return now_; };

        QImage full = windowPicture(picture_.size());
        full.setDotsPerMeterX(picture_.dotsPerMeterX());
        full.setDotsPerMeterY(picture_.dotsPerMeterY());
        DrawingList fullCalls;
        fullCalls.clear(clearColor_);
        MeasurementState fullState = state_;
        std::array<MarkerPicture, 5> fullPictures;
        {
            QPainter painter(&full);
            QPainterSurface surface(painter);
            surface.clear(clearColor_);
            DrawGrid(surface, inputs_, fullState, clock);
            DrawGrid(fullCalls, inputs_, fullState, clock);
            fullPictures = DrawTrace(surface, inputs_, fullState);
            DrawTrace(fullCalls, inputs_, fullState);
        }

        // A copy of its own: sharing the picture's pixels would make the
        // draw copy them and paint everything.
        const QImage before = picture_.copy();
        DrawingList kept;
        const std::array<MarkerPicture, 5> pictures = cache_.draw(picture_, clearColor_, inputs_, state_, clock, kept);

        EXPECT_EQ(difference(picture_, full), "");
        // The window repaints only the area said to have changed.
        if (before.size() == picture_.size()) {
            EXPECT_EQ(changesOutside(before, picture_, cache_.changedArea()), 0);
        }
        EXPECT_EQ(callsOf(kept), callsOf(fullCalls));
        EXPECT_EQ(pictures, fullPictures);
        EXPECT_EQ(state_.TraceTime, fullState.TraceTime);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(state_.MarkerData[i].Freq, fullState.MarkerData[i].Freq);
            EXPECT_EQ(state_.MarkerData[i].Level, fullState.MarkerData[i].Level);
        }
    }

public:
    // What a situation changes.
    MeasurementState& state() { return state_; }
    // The situations' lambdas hold a ScreenLayerCacheTest&, and through a reference to the base
    // class even a derived test cannot reach protected members, so these accessors are public.
    DrawInputs& inputs() { return inputs_; }
    Color& clearColor() { return clearColor_; }
    double& now() { return now_; }
    QImage& picture() { return picture_; }

protected:
    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
    Color clearColor_ = kClear;
    double now_ = kDec1st2026;
    QImage picture_ = windowPicture({1000, 800});
    ScreenLayerCache cache_;
};

struct Situation {
    const char* what;
    std::function<void(ScreenLayerCacheTest&)> change;
    // True if this change alters something the kept layer shows, so that exactly one new layer
    // draw is expected.
    bool layerDrawn;
};

class ScreenLayerCacheSituations : public ScreenLayerCacheTest {
protected:
    void run(const std::vector<Situation>& situations) {
        int sweep = 0;
        for (const Situation& s : situations) {
            // The change comes before the new trace, so a situation that reads DisplayTrace, as
            // the averaging ones do, still sees the previous sweep's trace, and a trace set by a
            // situation would be overwritten.
            s.change(*this);
            // Every sweep brings a new trace.
            sweepTrace(state_, ++sweep);
            // The counter runs on through the whole test, so each row is judged by the difference:
            // a second layer draw in one sweep would fail as well.
            const int drawsBefore = cache_.layerDraws();
            expectSameAsFullRedraw(s.what);
            EXPECT_EQ(cache_.layerDraws() - drawsBefore, s.layerDrawn ? 1 : 0) << s.what;
        }
    }
};

using T = ScreenLayerCacheTest;
// Times are counted in days, so a second is 1 / 86400; 3661 of them are 1 hour, 1 minute and 1
// second.
constexpr double kSecond = 1.0 / 86400;

TEST_F(ScreenLayerCacheSituations, EverySweepShowsWhatAFullRedrawShows) {
    run({
        {"first sweep", [](T&) {}, true},
        {"a new trace in the same second", [](T&) {}, false},
        {"the clock's second changes", [](T& t) { t.now() += kSecond; }, false},
        {"a minute and an hour later", [](T& t) { t.now() += 3661 * kSecond; }, false},
        {"a setting text changed", [](T& t) { t.inputs().measure.center = CenterSetting::typed("81.000"); }, true},
        {"another span", [](T& t) { t.inputs().measure.span = SpanSetting::fromText("100KHZ/DIV"); }, true},
        {"another reference level", [](T& t) { t.inputs().measure.refLevel = RefLevelSetting::fromText("-10"); }, true},
        {"limit 1 switched on", [](T& t) { t.inputs().limits[0].checked = true; }, true},
        {"limit 2 switched on too", [](T& t) { t.inputs().limits[1].checked = true; }, true},
        {"limit 1 moved", [](T& t) { t.inputs().limits[0].points[2].Level = -30; }, true},
        {"limit 1 file deselected", [](T& t) { t.inputs().limits[0].selection = "NONE"; }, true},
        {"limit 2 switched off", [](T& t) { t.inputs().limits[1].checked = false; }, true},
        {"averaging on, history filling",
         [](T& t) {
             t.state().AverageOn = true;
             t.state().Average.restart(4);
             RunningAverage::Sweep display {};
             t.state().Average.add(t.state().DisplayTrace, display);
         },
         true},
        {"the history fills one more",
         [](T& t) {
             RunningAverage::Sweep display {};
             t.state().Average.add(t.state().DisplayTrace, display);
         },
         true},
        {"the averaged sweep with a new second", [](T& t) { t.now() += kSecond; }, false},
        {"acquisition stopped: no averaging count", [](T& t) { t.state().TraceRunning = false; }, true},
        {"acquisition runs again", [](T& t) { t.state().TraceRunning = true; }, true},
        {"the trace is not live", [](T& t) { t.inputs().traceLive = false; }, true},
        {"not live, a second later", [](T& t) { t.now() += kSecond; }, false},
        {"live again", [](T& t) { t.inputs().traceLive = true; }, true},
        {"the text colour changed", [](T& t) { t.state().Settings.TextColor = rgb(255, 255, 0); }, true},
        {"the grid colour changed", [](T& t) { t.state().Settings.GridColor = rgb(90, 90, 90); }, true},
        {"the background colour changed", [](T& t) { t.state().Settings.BackgroundColor = rgb(0, 0, 60); }, true},
        {"the annotation areas' colour changed", [](T& t) { t.state().Settings.BaseColor = rgb(60, 0, 0); }, true},
        {"the window's clearing colour changed", [](T& t) { t.clearColor() = rgb(0, 60, 0); }, true},
        {"the trace colour changed", [](T& t) { t.state().CurrentTraceColor = rgb(255, 0, 255); }, false},
        {"level unit dBu", [](T& t) { t.state().Settings.LevelUnit = "dBu"; }, true},
        {"marker 3 switched off: its row and marker 4's delta go", [](T& t) { t.inputs().markers[2].on = false; },
         false},
        {"marker 1 moved", [](T& t) { t.inputs().markers[0].freq = TypedNumber::typed("77.1"); }, false},
        {"playback over the live trace",
         [](T& t) {
             t.inputs().playback = {true, kDec1st2026 - 1, 80.5, "1MHZ/DIV    ", -20, std::nullopt};
             t.state().PlayTrace.fill(300);
         },
         false},
        {"playback alone: the record's time stamp",
         [](T& t) {
             t.state().TraceRunning = false;
             t.inputs().playback.indexTimeStamp += 2 * kSecond;
         },
         true},
        {"playback ends", [](T& t) { t.inputs().playback.playing = false; }, false},
        {"the picture painted over by something else", [](T& t) { t.picture().fill(Qt::yellow); }, false},
        {"a narrower and taller window",
         [](T& t) {
             t.picture() = windowPicture({700, 1000});
         },
         true},
        {"the window's first size, where texts nearly touch",
         [](T& t) {
             t.state().TraceRunning = true;
             t.picture() = windowPicture({541, 554});
         },
         true},
        {"the first size a second later", [](T& t) { t.now() += kSecond; }, false},
        {"a window so small that the time stamp meets the other texts",
         [](T& t) {
             t.picture() = windowPicture({120, 90});
         },
         true},
        {"the small window a second later", [](T& t) { t.now() += kSecond; }, false},
        {"a narrow window while not live: TRACE NOT LIVE runs into the time stamp",
         [](T& t) {
             t.picture() = windowPicture({300, 600});
             t.inputs().traceLive = false;
         },
         true},
        {"the narrow window a second later", [](T& t) { t.now() += kSecond; }, false},
        {"a higher resolution",
         [](T& t) {
             t.picture() = windowPicture({1000, 800});
             t.picture().setDotsPerMeterX(7560);
             t.picture().setDotsPerMeterY(7560);
         },
         true},
    });
}

// The trace and its texts move about between sweeps: what the last sweep
// drew is taken away wherever it stood, never left behind.
TEST_F(ScreenLayerCacheSituations, NothingOfTheLastSweepStaysBehind) {
    run({
        {"a tall wave with every readout", [](T&) {}, true},
        {"all markers off, the trace flat at the bottom",
         [](T& t) {
             for (MarkerSetting& m : t.inputs().markers) m.on = false;
         },
         false},
    });
    // The trace of the last sweep is drawn again flat at the bottom, over a
    // picture that held the tall wave and the readouts.
    state_.DisplayTrace.fill(0);
    expectSameAsFullRedraw("flat trace after the wave");
    inputs_.markers[2] = {true, TypedNumber::typed("80.02"), 0};
    state_.DisplayTrace.fill(1023);
    expectSameAsFullRedraw("trace along the top, one marker");
    state_.TraceShown = false;
    expectSameAsFullRedraw("no trace yet");
    EXPECT_EQ(cache_.layerDraws(), 1);
}

// Sweeps come faster than the seconds of the time stamp: within a second
// the time stamp stays on the picture as it is, unless the trace or the
// marker texts of the sweep before went over it; only what changed is
// repainted.
TEST_F(ScreenLayerCacheSituations, SweepsWithinASecondKeepTheTimeStampOnlyWhereNothingCoveredIt) {
    auto traceAt = [](std::int16_t level) { return [level](T& t) { t.state().DisplayTrace.fill(level); }; };
    // Six sweeps a second: each of these is a sixth of a second after the last.
    auto later = [](T& t) { t.now() += kSecond / 6; };
    run({
        {"first sweep", [](T&) {}, true},
        {"a sixth of a second later", later, false},
        {"another", later, false},
        {"into the next second", [](T& t) { t.now() += kSecond / 2; }, false},
        {"and on within it", later, false},
        // 40 pixels high: the top of the graticule is three pixels below
        // the time stamp's row, and a trace along it runs through the
        // time stamp's pixels.
        {"a low window",
         [](T& t) {
             t.picture() = windowPicture({1000, 40});
         },
         true},
        {"the low window, same second", later, false},
        {"the trace along the top", traceAt(1023), false},
        {"along the top again, same second", traceAt(1023), false},
        {"back down, same second", traceAt(100), false},
        {"down, same second", later, false},
    });
    // A sweep in the same second with the trace at the bottom: the time
    // stamp is neither copied back nor drawn again, so the repainted area
    // stays below the banner.
    state_.DisplayTrace.fill(0);
    picture_ = windowPicture({1000, 800});
    expectSameAsFullRedraw("a tall window");
    for (int sweep = 0; sweep < 3; ++sweep) {
        sweepTrace(state_, sweep);
        expectSameAsFullRedraw("a tall window, same second");
    }
    EXPECT_NE(cache_.changedArea(), QRegion(picture_.rect()));
    // 1070 is row 15.7 of 800: the time stamp's text stands from there.
    EXPECT_FALSE(cache_.changedArea().intersects(QRect(0, 0, 1000, 30)));
}

}  // namespace screen_layer_cache_test
