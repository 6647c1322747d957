// The program-wide measurement state: trace buffers, run-state flags,
// averaging, display variables and the settings record. One object of
// MeasurementState lives for the whole run and is touched only on the GUI
// thread.
#pragma once

#include "color.h"
#include "fixed_text.h"
#include "measure_setting.h"
#include "observed.h"
#include "running_average.h"
#include "sweep_value.h"
#include "trace.h"
#include "trace_hold.h"

#include <array>
#include <cstdint>
#include <string>

namespace rva::panel {

// The recording and report settings of the settings record.
struct RecordSettingTexts {
    FixedText<20> RecordInterval;  // seconds between recorded traces, e.g. "1"
    FixedText<20> RecordTime;      // minutes of a recording, or "Continuous"
    FixedText<255> ReportHeader;
    FixedText<255> LogoFile;
    bool operator==(const RecordSettingTexts&) const = default;
};

// The persisted settings and the last operating texts, in the order the
// operation state file stores them.
struct SettingsRecord {
    std::int16_t ComPort = 0;       // 1..4; 0 when never set
    FixedText<20> LevelUnit;        // "dBm" or "dBu"
    std::int16_t AverageCount = 0;  // sweeps averaged, 2..255 from the settings window
    float FreqStep = 0;             // MHz per spin click, 0.001..100
    float LevelStep = 0;            // dB per spin click, 0.1..10
    RecordSettingTexts RecordSetting;
    FixedText<20> LastCenterFreq;  // MHz as typed, "80.000"
    FixedText<20> LastRefLevel;    // "-30" .. "20"
    FixedText<20> LastSpan;        // "1MHZ/DIV"
    FixedText<20> LastRBW;         // "220KHZ"
    std::array<FixedText<20>, 5> LastMarker;
    Color TraceColor = 0;
    Color PlayColor = 0;
    Color MarkerColor = 0;
    Color BackgroundColor = 0;
    Color GridColor = 0;
    Color TextColor = 0;
    Color BaseColor = 0;
    FixedText<255> ShutterDir;  // snapshot folder
    bool operator==(const SettingsRecord&) const = default;
};

// The default colours of the settings window's "Default" button.
inline constexpr Color kDefaultTraceColor = 65280;
inline constexpr Color kDefaultPlayColor = 11010216;
inline constexpr Color kDefaultMarkerColor = 255;
inline constexpr Color kDefaultBackgroundColor = 0;
inline constexpr Color kDefaultGridColor = 5811368;
inline constexpr Color kDefaultTextColor = 16776960;
inline constexpr Color kDefaultBaseColor = 0;

// The settings of a first run, when no operation state file exists: port 1,
// "dBm", averaging over 4 sweeps, 1 MHz and 1 dB steps, recording every
// second for one minute, the default colours. Everything else empty.
SettingsRecord firstRunSettings();

// Playback of the records in memory: never started since the records came
// (Stopped), under way (Playing: cmdPlayRecord shows "Pause"), or paused
// where it stands (Paused: it goes on after the record shown last).
enum class PlayState { Stopped, Playing, Paused };

// A marker as the operator set it: chkMKR(i), the frequency txtMKR(i) in
// MHz, and the delta reference cboMKR(i): the marker 1..5 its delta is
// taken to, 0 for "NONE".
struct MarkerSetting {
    bool on = false;
    TypedNumber freq = TypedNumber::typed("");
    int reference = 0;
    bool operator==(const MarkerSetting&) const = default;
};

// The frequency and level of a marker as last drawn.
struct MarkerValue {
    double Freq = 0;   // MHz
    double Level = 0;  // dBm, or dBu (dBm + 107) when the level unit is not "dBm"
};

struct MeasurementState {
    // Trace buffers.
    Trace TraceData {};     // decoded levels of the last acquisition
    Trace DisplayTrace {};  // the trace on screen
    Trace PlayTrace {};     // a recorded trace drawn over the live one

    // Averaging of successive sweeps (AvgHistory, AvgSum, AvgIndex, AvgFilled).
    RunningAverage Average;
    // The highest and lowest levels seen, drawn with the live trace.
    TraceHold Hold;

    // Run-state flags. The states the operator sees (acquiring, averaging,
    // TG mode and output, recording, playback) tell their subscribers when
    // they change: the control panel's captions follow them.
    Observed<bool> TraceRunning = false;
    Observed<bool> AverageOn = false;
    Observed<bool> TGModeOn = false;
    Observed<bool> TGOutputOn = false;
    // txtTGLevel (dBm) and txtTGOffset (kHz) as typed or set.
    TypedNumber TGLevel = TypedNumber::typed("-50");
    TypedNumber TGOffset = TypedNumber::typed("0");
    bool LinkOK = false;
    // The analyzer's adapter was pulled out during acquisition and is
    // waited for: no sweeps come, and recordings take no records.
    bool AdapterAway = false;
    bool EditPending = false;
    // updRBW and cboRBW take a choice: zero span outside TG mode (leaving TG
    // mode gives them back whatever the span).
    bool RbwSelectable = true;
    Observed<bool> RecordOn = false;
    Observed<PlayState> Playback = PlayState::Stopped;
    bool Activated = false;
    // A sweep (or a played record) has been put into DisplayTrace since
    // start-up; until then the display shows the graticule alone.
    bool TraceShown = false;

    // The centre, span, reference level and RBW the frame "Basic Funtion"
    // shows: what the analyzer last reported, or what the operator set.
    MeasureSetting Measure;

    // The sweep on screen, handed to every consumer (the display, the
    // recorder, the waterfall, the measurements) as it is put there.
    SweepPublisher sweeps;

    // Display variables.
    Color CurrentTraceColor = 0;
    float PointsPerDiv = 498.0f / 10.0f;
    float CountsPerDiv = 1023.0f / 8.0f;
    double TraceTime = 0;  // date value of the trace being drawn, set by the graticule

    // The five markers as set, and as last drawn.
    std::array<MarkerSetting, 5> Markers {};
    std::array<MarkerValue, 5> MarkerData {};
    // The marker picture size in display units.
    float MarkerHalfWidth = 0;
    float MarkerHeight = 0;

    SettingsRecord Settings;
};

}  // namespace rva::panel
