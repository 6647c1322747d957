/*
 * Supplies the settings a run starts from when LoadOperation cannot take them from the state file;
 * a field not assigned here keeps whatever default SettingsRecord itself gives it.
 */
#include "measurement_state.h"

namespace rva::panel {

SettingsRecord firstRunSettings() {
    SettingsRecord s;
    s.ComPort = 1;
    s.LevelUnit = "dBm";
    s.AverageCount = 4;
    s.FreqStep = 1.0f;
    s.LevelStep = 1.0f;
    s.RecordSetting.RecordInterval = "1";
    s.RecordSetting.RecordTime = "1";
    s.TraceColor = kDefaultTraceColor;
    s.PlayColor = kDefaultPlayColor;
    s.MarkerColor = kDefaultMarkerColor;
    s.BackgroundColor = kDefaultBackgroundColor;
    s.GridColor = kDefaultGridColor;
    s.TextColor = kDefaultTextColor;
    s.BaseColor = kDefaultBaseColor;
    return s;
}

}  // namespace rva::panel
