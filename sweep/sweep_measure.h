// rva236-sweep --measure: one CSV line of figures per sweep instead of its
// levels. A header line names the columns, then each sweep gives one line,
// CR LF ended, numbers in their shortest form with a point whatever the
// locale:
//
//   channel-power  time,center_MHz,channel_center_MHz,channel_width_MHz,
//                  power_dBm,density_dBm_per_Hz,note
//   obw            time,center_MHz,channel_center_MHz,channel_width_MHz,
//                  percent,lower_MHz,upper_MHz,width_MHz,note
//   ndb            time,center_MHz,n_dB,reference_MHz,reference_dBm,
//                  lower_MHz,upper_MHz,width_MHz,ndb_center_MHz,q,note
//   peaks          time,center_MHz,peaks,peak1_MHz,peak1_dBm,...,
//                  peakM_MHz,peakM_dBm,note   (M = --max-peaks)
//
// time and center_MHz are those of the levels CSV. The channel is
// --channel-center/--channel-width, by default the sweep's centre and one
// division (the span per division) wide. ndb measures around the highest
// point. peaks counts the peaks found, then gives them in the order of
// --sort, the pairs beyond the count empty. A figure that cannot be taken
// (zero span, a channel outside the sweep, no peak...) leaves its numbers
// empty and says why in note. A width below one point spacing, or an N dB
// width below the RBW, keeps its numbers and note says what they do not
// tell ("below one point (10 kHz): not resolved"). A number that cannot be
// written (not finite, or too long: see appendFigure) leaves its field
// empty and note says "figure out of range", after what else it says and a
// "; ". Else note is empty.
#pragma once

#include "sweep_options.h"
#include "trace_record.h"

#include <string>

namespace rva::sweep {

// The header line of options.measure (which must be set).
void appendMeasureHeader(std::string& out, const SweepOptions& options);
// The line of one sweep.
void appendMeasureLine(std::string& out, const SweepOptions& options, const panel::TraceRecord& record);

// One measured figure as the next field: a comma, then `value` with
// `decimals` decimals, a point whatever the locale, never "-0.00". A value
// that is not finite, or longer than kFigureChars characters (1e57 and
// more at six decimals), gives an empty field and false.
inline constexpr std::size_t kFigureChars = 64;
bool appendFigure(std::string& out, double value, int decimals);

}  // namespace rva::sweep
