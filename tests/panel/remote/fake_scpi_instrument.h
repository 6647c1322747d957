// An instrument for the SCPI session's tests: it records every setting and
// action as a line ("setCenterHz(88000000)", "initiate()"), keeps the
// values set so that the queries answer them, and fails any call named in
// `failures` with the error given there.
#pragma once

#include "scpi_instrument.h"

#include <array>
#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace rvatest {

// Settings and actions go through did(), which logs the call and then looks for a planned failure;
// set() builds on it and stores the value only on success. Queries go through get(), which
// consults the same failure table but leaves no line in the log. The public fields are the whole
// state, so a test can preset an answer or inspect a stored value directly. No measurement is
// simulated: power, bandwidth and trace results stay as the fields hold them, whatever settings
// are made.
class FakeScpiInstrument : public rva::remote::ScpiInstrument {
public:
    using ScpiError = rva::remote::ScpiError;
    template <class T>
    using Result = rva::remote::ScpiResult<T>;
    using Done = rva::remote::ScpiDone;
    using TraceKind = rva::remote::TraceKind;
    using InstrumentMode = rva::remote::InstrumentMode;

    // Grows in call order and is not emptied by reset(), which merely adds its own line.
    std::vector<std::string> calls;
    // Keyed by the bare method name, without parentheses or arguments, so an entry for
    // "setMarkerHz" fails that call for every valid marker number. An entry stays in force until
    // the test removes it.
    std::map<std::string, ScpiError> failures;

    std::string identityText = "Halvorn,RVA-236,A1234,0.1.0";
    double center = 80e6, span = 10e6, refLevel = -30, rbw = 3000;
    bool averagingOn = false;
    int count = 10;
    bool continuousOn = true;
    // The three lengths differ (3, 2 and 1 points), so an answer taken from the wrong trace shows
    // up by its length alone.
    std::vector<double> live {-30, -62.578125, 1.5}, maxHold {-20, -10.25}, minHold {-80};
    // Marker numbers index these arrays directly. They run from 1 to 5, hence six elements with
    // element 0 unused.
    std::array<bool, 6> markerOn {};
    std::array<double, 6> markerAt {0, 1e6, 2e6, 3e6, 4e6, 5e6};
    double channelCenter = 80e6, channelWidth = 1e6, obw = 99, ndbValue = 3;
    rva::remote::ChannelPowerFigures power {-20.5, -83.5};
    rva::remote::OccupiedBandwidthFigures occupied {250000, 79875000, 80125000};
    rva::remote::NdbBandwidthFigures ndbFigures {120000, 79940000, 80060000, 80000000, 666.5};
    std::array<std::string, 3> limitNames {};
    std::array<bool, 3> limitOn {};
    // Indexed by limit number, with element 0 unused: by default limit 1 passes and limit 2
    // reports a failure.
    std::array<bool, 3> limitCrossed {false, false, true};
    InstrumentMode tgMode = InstrumentMode::SpectrumAnalyzer;
    bool outputOn = false;
    double sourceLevel = 0, sourceOffset = 0;

    // Returns the text directly, so an entry in the failure table has no effect here;
    // channelChoice() behaves the same way.
    std::string identity() override { return identityText; }
    // Only logs the call. The stored settings keep their values, so queries afterwards still
    // answer what was set before.
    Done reset() override { return did("reset", ""); }

    Done setCenterHz(double hz) override { return set("setCenterHz", center, hz); }
    Result<double> centerHz() override { return get("centerHz", center); }
    Done setSpanHz(double hz) override { return set("setSpanHz", span, hz); }
    Result<double> spanHz() override { return get("spanHz", span); }
    // Start and stop are derived from center and span rather than stored: with the defaults, 80
    // MHz and 10 MHz give 75 MHz here and 85 MHz for the stop.
    Result<double> startHz() override { return get("startHz", center - span / 2); }
    Result<double> stopHz() override { return get("stopHz", center + span / 2); }
    Done setRefLevelDbm(double dBm) override { return set("setRefLevelDbm", refLevel, dBm); }
    Result<double> refLevelDbm() override { return get("refLevelDbm", refLevel); }
    Done setRbwHz(double hz) override { return set("setRbwHz", rbw, hz); }
    Result<double> rbwHz() override { return get("rbwHz", rbw); }

    Done setAveraging(bool on) override { return set("setAveraging", averagingOn, on); }
    Result<bool> averaging() override { return get("averaging", averagingOn); }
    Done setAverageCount(int n) override { return set("setAverageCount", count, n); }
    Result<int> averageCount() override { return get("averageCount", count); }

    Done setContinuous(bool on) override { return set("setContinuous", continuousOn, on); }
    Result<bool> continuous() override { return get("continuous", continuousOn); }
    Done initiate() override { return did("initiate", ""); }
    Done abort() override { return did("abort", ""); }
    // Returns at once, since no sweep runs; the log line is what shows that the wait was requested
    // and where it fell among the other calls.
    Done waitForSweep() override { return did("waitForSweep", ""); }

    Result<std::vector<double>> trace(TraceKind kind) override {
        // Any kind other than Live or MaxHold answers with minHold. All kinds share the failure
        // key "trace".
        return get("trace", kind == TraceKind::Live ? live : kind == TraceKind::MaxHold ? maxHold : minHold);
    }

    Done setMarker(int n, bool on) override {
        // The range check comes first because n indexes the array. A rejected number therefore
        // returns -114 without leaving a line in the log, unlike a planned failure, which is
        // logged.
        if (!isMarker(n)) return {-114, ""};
        return set("setMarker", markerOn[n], on, n);
    }
    Result<bool> marker(int n) override {
        if (!isMarker(n)) return Result<bool>::failed(-114);
        return get("marker", markerOn[n]);
    }
    Done setMarkerHz(int n, double hz) override {
        if (!isMarker(n)) return {-114, ""};
        return set("setMarkerHz", markerAt[n], hz, n);
    }
    Result<double> markerHz(int n) override {
        if (!isMarker(n)) return Result<double>::failed(-114);
        return get("markerHz", markerAt[n]);
    }
    Result<double> markerDbm(int n) override {
        if (!isMarker(n)) return Result<double>::failed(-114);
        // The level depends on the marker number, so mixed-up markers are noticeable: marker 1
        // reads -41 and marker 3 reads -43.
        return get("markerDbm", -40.0 - n);
    }
    Done markerToPeak(int n) override {
        if (!isMarker(n)) return {-114, ""};
        // The marker's stored frequency does not move; markerHz() keeps answering the last value
        // set.
        return did("markerToPeak", text(n));
    }

    Done setChannelCenterHz(double hz) override { return set("setChannelCenterHz", channelCenter, hz); }
    Result<double> channelCenterHz() override { return get("channelCenterHz", channelCenter); }
    Done setChannelWidthHz(double hz) override { return set("setChannelWidthHz", channelWidth, hz); }
    Result<double> channelWidthHz() override { return get("channelWidthHz", channelWidth); }
    rva::remote::ChannelChoice channelChoice() override { return {channelCenter, channelWidth}; }
    Result<rva::remote::ChannelPowerFigures> channelPower() override { return get("channelPower", power); }
    Done setObwPercent(double percent) override { return set("setObwPercent", obw, percent); }
    Result<double> obwPercent() override { return get("obwPercent", obw); }
    Result<rva::remote::OccupiedBandwidthFigures> occupiedBandwidth() override {
        return get("occupiedBandwidth", occupied);
    }
    Done setNdb(double dB) override { return set("setNdb", ndbValue, dB); }
    Result<double> ndb() override { return get("ndb", ndbValue); }
    Result<rva::remote::NdbBandwidthFigures> ndbBandwidth() override { return get("ndbBandwidth", ndbFigures); }

    Done setLimitName(int n, const std::string& name) override {
        // Limits follow the same order as markers: an invalid number is refused before anything is
        // logged or indexed.
        if (!isLimit(n)) return {-114, ""};
        return set("setLimitName", limitNames[n], name, n);
    }
    Result<std::string> limitName(int n) override {
        if (!isLimit(n)) return Result<std::string>::failed(-114);
        return get("limitName", limitNames[n]);
    }
    Done setLimit(int n, bool on) override {
        if (!isLimit(n)) return {-114, ""};
        return set("setLimit", limitOn[n], on, n);
    }
    Result<bool> limit(int n) override {
        if (!isLimit(n)) return Result<bool>::failed(-114);
        return get("limit", limitOn[n]);
    }
    Result<bool> limitFail(int n) override {
        if (!isLimit(n)) return Result<bool>::failed(-114);
        return get("limitFail", limitCrossed[n]);
    }

    Done setMode(InstrumentMode mode) override { return set("setMode", tgMode, mode); }
    Result<InstrumentMode> mode() override { return get("mode", tgMode); }
    Done setOutput(bool on) override { return set("setOutput", outputOn, on); }
    Result<bool> output() override { return get("output", outputOn); }
    Done setSourceLevelDbm(double dBm) override { return set("setSourceLevelDbm", sourceLevel, dBm); }
    Result<double> sourceLevelDbm() override { return get("sourceLevelDbm", sourceLevel); }
    Done setSourceOffsetHz(double hz) override { return set("setSourceOffsetHz", sourceOffset, hz); }
    Result<double> sourceOffsetHz() override { return get("sourceOffsetHz", sourceOffset); }

private:
    // The upper bound must stay below the size of the marker arrays, as callers index with n
    // straight after this check.
    static bool isMarker(int n) { return n >= 1 && n <= 5; }
    static bool isLimit(int n) { return n >= 1 && n <= 2; }

    static std::string text(double value) {
        char buffer[400];
        // Fixed format without a precision writes the shortest digits that read back to the same
        // value, never an exponent: 88e6 becomes "88000000" and -30 becomes "-30". Even the
        // longest double in this form, a little over 300 characters, fits the buffer.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return std::string(buffer, written.ptr);
    }
    static std::string text(int value) {
        char buffer[16];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, written.ptr);
    }
    static std::string text(bool value) { return value ? "1" : "0"; }
    // The quotes make an empty name visible in the log, as in setLimitName(1,""). Quotes inside
    // the name are not escaped.
    static std::string text(const std::string& value) { return "\"" + value + "\""; }
    static std::string text(InstrumentMode mode) { return mode == InstrumentMode::SpectrumAnalyzer ? "SA" : "TG"; }

    // Returns null when no failure is planned. Otherwise the pointer refers into the map, so it
    // must be used before that entry is removed; the callers copy the error at once.
    const ScpiError* failure(const std::string& name) const {
        const auto found = failures.find(name);
        return found == failures.end() ? nullptr : &found->second;
    }
    Done did(const std::string& name, const std::string& arguments) {
        // Logged before the failure lookup, so a call that is made to fail still appears in the
        // log.
        calls.push_back(name + "(" + arguments + ")");
        if (const ScpiError* error = failure(name)) return *error;
        return {};
    }
    template <class T>
    Done set(const std::string& name, T& field, const T& value) {
        const Done done = did(name, text(value));
        // A failed setting leaves the old value in place, so a later query shows that nothing
        // changed.
        if (done.code == 0) field = value;
        return done;
    }
    template <class T>
    Done set(const std::string& name, T& field, const T& value, int n) {
        const Done done = did(name, text(n) + "," + text(value));
        if (done.code == 0) field = value;
        return done;
    }
    template <class T>
    Result<T> get(const std::string& name, const T& value) const {
        if (const ScpiError* error = failure(name)) return {std::nullopt, *error};
        return Result<T>::of(value);
    }
};

}  // namespace rvatest
