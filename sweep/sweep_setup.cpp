/*
 * Runs a setup's text as SCPI commands against an instrument that has no hardware behind it, so
 * that the commands end up as sweep options. readSetup builds a SetupTarget over the caller's
 * options and the reading's notes, and remote::runSetup drives it. Setters check a value, convert
 * it to the option's MHz or code and store it; queries answer from the same options, so they see
 * what earlier commands set. Settings that do not affect a recording are accepted without being
 * stored, some with a note, while requests for a sweep or its figures fail with -221.
 */
#include "sweep_setup.h"

#include "measure_setting.h"
#include "program_version.h"
#include "scpi_instrument.h"
#include "scpi_session.h"
#include "scpi_settings.h"
#include "value_tables.h"

#include <algorithm>
#include <cmath>

namespace rva::sweep {

namespace {

using remote::ScpiDone;
using remote::ScpiResult;

constexpr double kHzPerMHz = 1e6;
constexpr double kHighestMHz = panel::kHighestCenterMHz;

// What a setup's commands do to the options; a query answers what the
// options hold.
class SetupTarget : public remote::ScpiInstrument {
public:
    // Binds both references without copying, so the options and the notes must outlive this
    // object.
    SetupTarget(SweepOptions& options, std::vector<std::string>& notes) : o_(options), notes_(notes) {}

    std::string identity() override { return "Halvorn,RVA-236,0," + panel::programVersion(); }
    // Gives centre, span and reference level definite values, so their queries answer afterwards,
    // while RBW and the channel go back to unset. Percent and ndB return to the defaults
    // SweepOptions declares. Port, output path, count and the choice of measurement are left
    // alone.
    ScpiDone reset() override {
        o_.centerMHz = 80;
        o_.spanCode = 9;
        o_.refLevelCode = 3;
        o_.rbwCode.reset();
        o_.channelCenterMHz.reset();
        o_.channelWidthMHz.reset();
        o_.percent = 99;
        o_.ndbDb = 3;
        return {};
    }

    ScpiDone setCenterHz(double hz) override {
        const double mhz = hz / kHzPerMHz;
        // Written as a negated range so that NaN, which fails every comparison, is refused too. A
        // refused value leaves the earlier centre in place.
        if (!(mhz > 0 && mhz <= kHighestMHz)) return {-222, ""};
        o_.centerMHz = mhz;
        return {};
    }
    ScpiResult<double> centerHz() override { return held(o_.centerMHz, kHzPerMHz); }
    ScpiDone setSpanHz(double hz) override {
        const std::optional<int> code = remote::spanCodeOfHz(hz);
        if (!code) return {-222, ""};
        o_.spanCode = *code;
        return {};
    }
    ScpiResult<double> spanHz() override {
        if (!o_.spanCode) return notSet();
        // Only the code is kept, so the answer is the span that code stands for, worked out again
        // on each query.
        return ScpiResult<double>::of(remote::spanHzOfCode(*o_.spanCode));
    }
    ScpiResult<double> startHz() override { return edge(false); }
    ScpiResult<double> stopHz() override { return edge(true); }
    ScpiDone setRefLevelDbm(double dBm) override {
        const std::optional<int> code = remote::refLevelCodeOfDbm(dBm);
        if (!code) return {-222, ""};
        o_.refLevelCode = *code;
        return {};
    }
    ScpiResult<double> refLevelDbm() override {
        if (!o_.refLevelCode) return notSet();
        return ScpiResult<double>::of(panel::refLevelDbm(*o_.refLevelCode));
    }
    ScpiDone setRbwHz(double hz) override {
        const std::optional<int> code = remote::rbwCodeOfHz(hz);
        if (!code) return {-222, ""};
        o_.rbwCode = *code;
        return {};
    }
    ScpiResult<double> rbwHz() override {
        if (!o_.rbwCode) return notSet();
        return ScpiResult<double>::of(rbwHzOf(*o_.rbwCode));
    }

    ScpiDone setAveraging(bool on) override {
        // The command still succeeds; the note is how the user learns it had no effect. Switching
        // averaging off asks for nothing unusual and adds none.
        if (on) note("averaging is not applied: rva236-sweep records every sweep as the analyzer sends it");
        return {};
    }
    ScpiResult<bool> averaging() override { return ScpiResult<bool>::of(false); }
    ScpiDone setAverageCount(int count) override {
        // The count is checked but not kept: 2 and 255 pass, 1 and 256 give -222, and averageCount
        // fails whatever was sent.
        if (count < 2 || count > 255) return {-222, ""};
        return {};
    }
    ScpiResult<int> averageCount() override { return ScpiResult<int>::failed(-221, kNoAveraging); }

    // A setup sets; it does not sweep.
    ScpiDone setContinuous(bool) override { return {}; }
    ScpiResult<bool> continuous() override { return ScpiResult<bool>::of(true); }
    ScpiDone initiate() override { return {-221, kNoSweeps}; }
    ScpiDone abort() override { return {-221, kNoSweeps}; }
    // Succeeds, unlike initiate and abort, because no sweep is ever under way here to wait for.
    ScpiDone waitForSweep() override { return {}; }
    ScpiResult<std::vector<double>> trace(remote::TraceKind) override {
        return ScpiResult<std::vector<double>>::failed(-221, kNoSweeps);
    }

    // Markers and limit lines change nothing rva236-sweep records.
    ScpiDone setMarker(int n, bool) override { return marker(n).error; }
    // Also serves as the check of the marker number for the setters and figure queries around it,
    // which take just its error: 5 passes, 6 gives -114.
    ScpiResult<bool> marker(int n) override {
        if (n < 1 || n > 5) return ScpiResult<bool>::failed(-114);
        return ScpiResult<bool>::of(false);
    }
    ScpiDone setMarkerHz(int n, double) override { return marker(n).error; }
    ScpiResult<double> markerHz(int n) override { return noSweepFigure<double>(marker(n).error); }
    ScpiResult<double> markerDbm(int n) override { return noSweepFigure<double>(marker(n).error); }
    ScpiDone markerToPeak(int n) override {
        // The number is checked first, so marker 7 gives -114 and marker 2 gives -221.
        if (n < 1 || n > 5) return {-114, ""};
        return {-221, kNoSweeps};
    }

    ScpiDone setChannelCenterHz(double hz) override {
        const double mhz = hz / kHzPerMHz;
        if (!(mhz > 0 && mhz <= kHighestMHz)) return {-222, ""};
        o_.channelCenterMHz = mhz;
        return {};
    }
    ScpiResult<double> channelCenterHz() override { return held(o_.channelCenterMHz, kHzPerMHz); }
    ScpiDone setChannelWidthHz(double hz) override {
        // Infinity would pass the test above zero, hence isfinite; NaN already fails the first
        // test. No upper limit applies to the width.
        if (!(hz > 0) || !std::isfinite(hz)) return {-222, ""};
        o_.channelWidthMHz = hz / kHzPerMHz;
        return {};
    }
    ScpiResult<double> channelWidthHz() override { return held(o_.channelWidthMHz, kHzPerMHz); }
    // Takes only the values of the two queries and drops their errors, so an unset centre or width
    // does not make this call fail.
    remote::ChannelChoice channelChoice() override { return {channelCenterHz().value, channelWidthHz().value}; }
    ScpiResult<remote::ChannelPowerFigures> channelPower() override {
        return ScpiResult<remote::ChannelPowerFigures>::failed(-221, kNoSweeps);
    }
    ScpiDone setObwPercent(double percent) override {
        if (!(percent > 0 && percent <= 100)) return {-222, ""};
        o_.percent = percent;
        return {};
    }
    ScpiResult<double> obwPercent() override { return ScpiResult<double>::of(o_.percent); }
    ScpiResult<remote::OccupiedBandwidthFigures> occupiedBandwidth() override {
        return ScpiResult<remote::OccupiedBandwidthFigures>::failed(-221, kNoSweeps);
    }
    ScpiDone setNdb(double dB) override {
        if (!(dB > 0 && dB <= 80)) return {-222, ""};
        o_.ndbDb = dB;
        return {};
    }
    ScpiResult<double> ndb() override { return ScpiResult<double>::of(o_.ndbDb); }
    ScpiResult<remote::NdbBandwidthFigures> ndbBandwidth() override {
        return ScpiResult<remote::NdbBandwidthFigures>::failed(-221, kNoSweeps);
    }

    ScpiDone setLimitName(int n, const std::string&) override { return limit(n).error; }
    ScpiResult<std::string> limitName(int n) override {
        if (n < 1 || n > 2) return ScpiResult<std::string>::failed(-114);
        return ScpiResult<std::string>::of("");
    }
    ScpiDone setLimit(int n, bool) override { return limit(n).error; }
    // Checks the limit line's number for the other limit methods, as marker does for markers: 1
    // and 2 pass, 3 gives -114.
    ScpiResult<bool> limit(int n) override {
        if (n < 1 || n > 2) return ScpiResult<bool>::failed(-114);
        return ScpiResult<bool>::of(false);
    }
    ScpiResult<bool> limitFail(int n) override { return noSweepFigure<bool>(limit(n).error); }

    // rva236-sweep records in spectrum analyzer mode.
    ScpiDone setMode(remote::InstrumentMode mode) override {
        if (mode == remote::InstrumentMode::TrackingGenerator)
            note("the tracking generator is not applied: rva236-sweep records in spectrum analyzer mode");
        return {};
    }
    ScpiResult<remote::InstrumentMode> mode() override {
        return ScpiResult<remote::InstrumentMode>::of(remote::InstrumentMode::SpectrumAnalyzer);
    }
    ScpiDone setOutput(bool on) override {
        if (on) note("the tracking generator's output is not applied: rva236-sweep records in spectrum analyzer mode");
        return {};
    }
    ScpiResult<bool> output() override { return ScpiResult<bool>::of(false); }
    // Accepted without a note or a stored value, so the matching query fails even after a level
    // was set.
    ScpiDone setSourceLevelDbm(double) override { return {}; }
    ScpiResult<double> sourceLevelDbm() override { return ScpiResult<double>::failed(-221, kNoGenerator); }
    ScpiDone setSourceOffsetHz(double) override { return {}; }
    ScpiResult<double> sourceOffsetHz() override { return ScpiResult<double>::failed(-221, kNoGenerator); }

private:
    static constexpr const char* kNoSweeps = "rva236-sweep takes no sweep while it reads a setup";
    static constexpr const char* kNoAveraging = "rva236-sweep does not average";
    static constexpr const char* kNoGenerator = "rva236-sweep does not use the tracking generator";

    static ScpiResult<double> notSet() { return ScpiResult<double>::failed(-221, "not set by the setup"); }
    // Scales a stored MHz figure back to Hz: 80 with a scale of 1e6 answers 80000000.
    static ScpiResult<double> held(const std::optional<double>& value, double scale) {
        if (!value) return notSet();
        return ScpiResult<double>::of(*value * scale);
    }
    // A code whose setting carries no figure in hz answers 0 instead of an error.
    static double rbwHzOf(int code) { return panel::RbwSetting::fromCode(code).hz.value_or(0); }
    template <class T>
    static ScpiResult<T> noSweepFigure(const remote::ScpiError& suffix) {
        // A bad number's own error takes precedence over the lack of a sweep: markerHz(9) reports
        // -114, markerHz(1) reports -221.
        if (suffix.code != 0) return {std::nullopt, suffix};
        return ScpiResult<T>::failed(-221, kNoSweeps);
    }
    ScpiResult<double> edge(bool stop) {
        // Both edges depend on centre and span together, so either one missing leaves start and
        // stop unanswered.
        if (!o_.centerMHz || !o_.spanCode) return notSet();
        const remote::SweepEdges edges =
            remote::sweepEdges(*o_.centerMHz * kHzPerMHz, remote::spanHzOfCode(*o_.spanCode));
        return ScpiResult<double>::of(stop ? edges.stopHz : edges.startHz);
    }
    void note(const std::string& text) {
        // Compares whole texts, so a setup that switches averaging on twice yields one note; notes
        // keep the order in which they first arose.
        if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(text);
    }

    SweepOptions& o_;
    std::vector<std::string>& notes_;
};

}  // namespace

// Commands write straight into `options`, and nothing here undoes them when an error is returned.
// A caller that needs the earlier values must keep a copy.
SetupReading readSetup(std::string_view text, const std::string& setupsFolder, SweepOptions& options) {
    SetupReading reading;
    // The target appends to reading.notes through a reference, so `reading` has to be declared
    // before it.
    SetupTarget target(options, reading.notes);
    reading.error = remote::runSetup(target, text, setupsFolder);
    return reading;
}

}  // namespace rva::sweep
