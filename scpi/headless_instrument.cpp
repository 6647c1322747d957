/*
 * Answers SCPI calls from one state guarded by a mutex, while a single link thread does the
 * talking to the analyzer. Setters check their argument first, then either store it for later
 * queries and measurements or pass a job to the link thread and wait for it. The link thread runs
 * such jobs before sweeps and folds each decoded sweep into the shown trace, the holds and the
 * held settings. Marker levels, channel power, bandwidths and limit verdicts are worked out on
 * request from that latest sweep, under the lock.
 */
#include "headless_instrument.h"

#include "limit_editor.h"
#include "measure_setting.h"
#include "scpi_settings.h"
#include "sweep.h"
#include "sweep_figures.h"
#include "value_tables.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace rva::remote {

namespace {

using panel::InstrumentSession;
using panel::SweepRules;
using panel::SweepStatus;

// Divides hertz from the clients into the MHz held here and multiplies back for a query: 80e6 Hz
// is held as 80.
constexpr double kHzPerMHz = 1e6;
// The tracking generator's ranges, as its boxes keep them.
constexpr int kTGLevelMin = -59, kTGLevelMax = 0;     // dBm
constexpr int kTGOffsetMin = -99, kTGOffsetMax = 99;  // kHz
constexpr int kAverageMin = 2, kAverageMax = 255;
// A sweep that brought nothing is tried again after this, not at once.
constexpr auto kRetryAfterFailure = std::chrono::milliseconds(200);

// The whole span in MHz of a span code: ten divisions.
ScpiError suffixOutOfRange() { return {-114, ""}; }

}  // namespace

HeadlessInstrument::HeadlessInstrument(panel::InstrumentSession& session, Options options)
    : session_(session),
      options_(std::move(options)) {
    // Both holds run from the first sweep on, so trace() can answer for either without a client
    // having turned it on.
    hold_.setMode(panel::HoldMode::MaxAndMin);
    average_.restart(averageCount_);
    // The new thread uses the members at once, so it starts only after the hold and the average
    // are set up.
    link_ = std::thread([this] { run(); });
}

HeadlessInstrument::~HeadlessInstrument() {
    {
        // Set under the mutex so that the link thread cannot test stopping_, miss the change and
        // then sleep through the notification.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    link_.join();
}

std::uint64_t HeadlessInstrument::sweepsTaken() const {
    const std::lock_guard lock(mutex_);
    return taken_;
}

// Holds the mutex while it decides what to do and gives it up around each job and sweep:
// sweepOnce() and sendAndSettle() lock it themselves, and queries must get through meanwhile. Each
// turn does one thing and then tests everything again, so a job waits for at most the sweep under
// way and the jobs queued before it.
void HeadlessInstrument::run() {
    Lock lock(mutex_);
    while (!stopping_) {
        if (!jobs_.empty()) {
            // Moved out and popped before the unlock, because a client may append to the queue
            // while the job runs.
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (continuous_ || wanted_ > taken_) {
            sweeping_ = true;
            lock.unlock();
            sweepOnce();
            lock.lock();
            sweeping_ = false;
            changed_.notify_all();
            // A silent analyzer is asked again a little later; a client's
            // job still goes first.
            if (!failure_.empty())
                changed_.wait_for(lock, kRetryAfterFailure, [this] { return stopping_ || !jobs_.empty(); });
            continue;
        }
        // Needs no predicate: any wakeup, spurious or not, goes back through the loop's tests,
        // which are made under the same lock.
        changed_.wait(lock);
    }
}

// Blocks on a future until the link thread has run the job, so the job may capture the caller's
// locals by reference. Call it without the mutex, which the link thread needs to take the job, and
// never from the link thread, which would wait for itself. Once stopping_ is set the job is
// dropped, and whatever it was to fill in keeps its initial value.
void HeadlessInstrument::onLink(std::function<void()> job) {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back([&job, &done] {
            job();
            done.set_value();
        });
    }
    changed_.notify_all();
    ran.wait();
}

void HeadlessInstrument::sweepOnce() {
    // Fetched without the lock, so queries go on answering from the previous sweep during the
    // exchange with the analyzer.
    const panel::Sweep sweep = session_.fetchSweep(SweepRules::Recording);
    const std::lock_guard lock(mutex_);
    // Counted before the status is looked at: a failed sweep also satisfies initiate() and ends
    // waitForSweep(), which then reports failure_. One request is thus one attempt.
    ++taken_;
    if (sweep.status != SweepStatus::Decoded) {
        failure_ = sweep.status == SweepStatus::Undecodable
                       ? "the analyzer on " + options_.device + " sends frames that do not decode"
                       : "the analyzer does not answer on " + options_.device;
        // Leaves the shown trace, its settings and the hold as they were, so traces and figures
        // still come from the last good sweep.
        return;
    }
    failure_.clear();
    const panel::SweepSettings& reported = sweep.reported;
    if (averaging_) {
        average_.add(sweep.points, shown_);
    } else {
        shown_ = sweep.points;
    }
    shownSettings_ = reported;
    // The hold is fed what is shown, so while averaging is on it keeps the extremes of the
    // averages, not of the raw sweeps.
    hold_.add(shown_, reported);
    haveSweep_ = true;
    // The settings as the analyzer has them now.
    centerMHz_ = reported.centerMHz;
    // A reported span or level that matches no code leaves the held code alone, and queries keep
    // giving the last known value.
    if (reported.span.code) spanCode_ = *reported.span.code;
    if (const auto ref = panel::refLevelCode(reported.refLevelDbm)) refLevelCode_ = *ref;
    if (reported.rbw.code) rbwCode_ = reported.rbw.code;
}

// Takes over the centre, span and level the analyzer reports, not the ones asked for, so a
// following query tells what is really set. The shown trace and the sweep count are left to
// sweepOnce(). Only SweepFailed becomes an error; any other outcome of settling returns an empty
// one. The lock is taken just for the copy, not during the exchange.
ScpiDone HeadlessInstrument::sendAndSettle(const panel::SettingsToSend& settings) {
    const InstrumentSession::SentSettings sent = session_.send(settings);
    const InstrumentSession::Settled settled = session_.settle(sent, panel::kWindowSettle);
    if (settled.sweep && settled.sweep->status == SweepStatus::Decoded) {
        const std::lock_guard lock(mutex_);
        const panel::SweepSettings& reported = settled.sweep->reported;
        centerMHz_ = reported.centerMHz;
        if (reported.span.code) spanCode_ = *reported.span.code;
        if (const auto ref = panel::refLevelCode(reported.refLevelDbm)) refLevelCode_ = *ref;
    }
    using Status = InstrumentSession::Settled::Status;
    if (settled.status == Status::SweepFailed) return {-240, "the analyzer does not answer on " + options_.device};
    return {};
}

// Copies the four values under one lock, so that a job can carry a consistent set to the link
// thread and use it there without locking.
HeadlessInstrument::TGState HeadlessInstrument::tgState() const {
    const std::lock_guard lock(mutex_);
    return {tgMode_, tgOutput_, tgLevelDbm_, tgOffsetKHz_};
}

// Sends the whole state each time instead of the one value that changed. Outside TG mode the
// output is switched off before the mode is left, and level and offset are not sent; in TG mode
// the mode is started before output, level and offset are set.
void HeadlessInstrument::recallTG(const TGState& tg) {
    panel::LibraryBinding& library = session_.library();
    if (!tg.mode) {
        library.TGONOFF(0);
        library.EXITTG();
        return;
    }
    library.STARTTG();
    library.TGONOFF(tg.output ? 1 : 0);
    library.TGLEVEL(tg.levelDbm);
    library.TGOFFSET(tg.offsetKHz);
}

// The unused Lock parameter makes the caller show that it holds the mutex, which is not recursive
// and so could not be taken again here.
std::optional<FigureSweep> HeadlessInstrument::latest(const Lock&) const {
    if (!haveSweep_) return std::nullopt;
    return figureSweep(shown_, shownSettings_);
}

// Tells an analyzer that failed on its last sweep (-240, with the reason) from one whose first
// sweep is still to come (-230).
ScpiError HeadlessInstrument::noSweep(const Lock&) const {
    if (!failure_.empty()) return {-240, failure_};
    return {-230, "no sweep yet"};
}

// --- Identity and reset ----------------------------------------------------------------

std::string HeadlessInstrument::identity() {
    std::optional<std::int32_t> serial;
    {
        const std::lock_guard lock(mutex_);
        serial = serial_;
    }
    // Asked on the link thread, with the mutex released. A failed answer is not kept: the reply
    // then has serial number 0, and the next call asks again.
    if (!serial) {
        std::int32_t asked = panel::LibraryBinding::kNoSerialNumber;
        onLink([&] { asked = session_.serialNumber(); });
        if (asked != panel::LibraryBinding::kNoSerialNumber) {
            serial = asked;
            const std::lock_guard lock(mutex_);
            serial_ = asked;
        }
    }
    return "Halvorn,RVA-236," + (serial ? std::to_string(*serial) : std::string("0")) + "," + options_.version;
}

ScpiDone HeadlessInstrument::reset() {
    {
        const std::lock_guard lock(mutex_);
        averaging_ = false;
        averageCount_ = 4;
        average_.restart(averageCount_);
        markerOn_ = {};
        markerMHz_ = {};
        // Clears the names and points too, so a line must be named again before setLimit() can
        // turn it on.
        for (LimitLine& line : limits_) line = {};
        tgMode_ = false;
        tgOutput_ = false;
        tgLevelDbm_ = -50;
        tgOffsetKHz_ = 0;
        // Emptied rather than set to a number, so that the channel follows the sweep's centre and
        // span again.
        channelCenterMHz_.reset();
        channelWidthMHz_.reset();
        obwPercent_ = 99;
        ndb_ = 3;
        continuous_ = true;
        hold_.restart();
    }
    ScpiDone done;
    // The capture calls tgState() on the client's thread, which locks the mutex; this is why the
    // block above has already let go of it.
    onLink([&, tg = tgState()] {
        recallTG(tg);
        panel::SettingsToSend settings;
        // Code 9 is 1MHZ/DIV and code 3 is 0 dBm in the value tables. The held centre, span and
        // level are not touched here; they change when the analyzer reports the new ones. No RBW
        // is sent.
        settings.centerMHz = 80;
        settings.spanCode = 9;
        settings.refLevelCode = 3;
        done = sendAndSettle(settings);
    });
    changed_.notify_all();
    return done;
}

// --- The sweep's settings --------------------------------------------------------------

ScpiDone HeadlessInstrument::setCenterHz(double hz) {
    const double mhz = hz / kHzPerMHz;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // Both ends are allowed: 1150e6 Hz passes, 1151e6 Hz does not.
    if (!(mhz >= panel::kLowestCenterMHz && mhz <= panel::kHighestCenterMHz)) return {-222, ""};
    ScpiDone done;
    onLink([&] {
        panel::SettingsToSend settings;
        settings.centerMHz = mhz;
        done = sendAndSettle(settings);
    });
    return done;
}

ScpiResult<double> HeadlessInstrument::centerHz() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(centerMHz_ * kHzPerMHz);
}

ScpiDone HeadlessInstrument::setSpanHz(double hz) {
    const std::optional<int> code = spanCodeOfHz(hz);
    if (!code) return {-222, ""};
    ScpiDone done;
    onLink([&] {
        panel::SettingsToSend settings;
        settings.spanCode = *code;
        done = sendAndSettle(settings);
    });
    return done;
}

ScpiResult<double> HeadlessInstrument::spanHz() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(spanHzOfCode(spanCode_));
}

ScpiResult<double> HeadlessInstrument::startHz() {
    const std::lock_guard lock(mutex_);
    // Centre and span are read under one lock, so a sweep arriving in between cannot mix an old
    // centre with a new span.
    return ScpiResult<double>::of(sweepEdges(centerMHz_ * kHzPerMHz, spanHzOfCode(spanCode_)).startHz);
}

ScpiResult<double> HeadlessInstrument::stopHz() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(sweepEdges(centerMHz_ * kHzPerMHz, spanHzOfCode(spanCode_)).stopHz);
}

ScpiDone HeadlessInstrument::setRefLevelDbm(double dBm) {
    const std::optional<int> code = refLevelCodeOfDbm(dBm);
    if (!code) return {-222, ""};
    ScpiDone done;
    onLink([&] {
        panel::SettingsToSend settings;
        settings.refLevelCode = *code;
        done = sendAndSettle(settings);
    });
    return done;
}

ScpiResult<double> HeadlessInstrument::refLevelDbm() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(panel::refLevelDbm(refLevelCode_));
}

ScpiDone HeadlessInstrument::setRbwHz(double hz) {
    const std::optional<int> code = rbwCodeOfHz(hz);
    if (!code) return {-222, ""};
    ScpiDone done;
    onLink([&] {
        panel::SettingsToSend settings;
        settings.rbwCode = *code;
        done = sendAndSettle(settings);
    });
    return done;
}

ScpiResult<double> HeadlessInstrument::rbwHz() {
    const Lock lock(mutex_);
    // Unlike centre and span, the RBW has no starting value to fall back on; it is read from the
    // latest sweep's settings and needs a decoded sweep first.
    if (!haveSweep_) return {std::nullopt, noSweep(lock)};
    if (!shownSettings_.rbw.hz) return ScpiResult<double>::failed(-230, "the analyzer reports no RBW");
    return ScpiResult<double>::of(*shownSettings_.rbw.hz);
}

// --- Averaging ---------------------------------------------------------------------------

ScpiDone HeadlessInstrument::setAveraging(bool on) {
    const std::lock_guard lock(mutex_);
    // Only the change from off to on starts a new average; switching on what is already on keeps
    // the sweeps gathered so far.
    if (on && !averaging_) average_.restart(averageCount_);
    averaging_ = on;
    return {};
}

ScpiResult<bool> HeadlessInstrument::averaging() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<bool>::of(averaging_);
}

ScpiDone HeadlessInstrument::setAverageCount(int count) {
    if (count < kAverageMin || count > kAverageMax) return {-222, ""};
    const std::lock_guard lock(mutex_);
    averageCount_ = count;
    // Restarts even when the count is unchanged or averaging is off, so sweeps gathered before
    // never mix with the new count.
    average_.restart(count);
    return {};
}

ScpiResult<int> HeadlessInstrument::averageCount() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<int>::of(averageCount_);
}

// --- Sweeping ------------------------------------------------------------------------------

ScpiDone HeadlessInstrument::setContinuous(bool on) {
    {
        const std::lock_guard lock(mutex_);
        continuous_ = on;
    }
    changed_.notify_all();
    return {};
}

ScpiResult<bool> HeadlessInstrument::continuous() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<bool>::of(continuous_);
}

// With 5 sweeps taken and none under way, wanted_ becomes 6; with the sixth under way it becomes
// 7. Calls repeated before that sweep do not add up, as the same number results.
ScpiDone HeadlessInstrument::initiate() {
    {
        const std::lock_guard lock(mutex_);
        // A sweep under way began before: the new one follows it.
        wanted_ = std::max(wanted_, taken_ + (sweeping_ ? 2 : 1));
    }
    changed_.notify_all();
    return {};
}

ScpiDone HeadlessInstrument::abort() {
    const std::lock_guard lock(mutex_);
    continuous_ = false;
    // Withdraws a request not yet met, so waitForSweep() no longer blocks. A sweep under way still
    // ends normally and is counted.
    wanted_ = taken_;
    return {};
}

ScpiDone HeadlessInstrument::waitForSweep() {
    Lock lock(mutex_);
    // Copied before waiting, so the goal stays fixed. Without an earlier initiate() it is 0, and
    // the call returns at once.
    const std::uint64_t wanted = wanted_;
    changed_.wait(lock, [&] { return stopping_ || taken_ >= wanted; });
    if (stopping_) return {-240, "the server is ending"};
    // With wanted at 0 no sweep was asked for, and a failure met by continuous sweeping is not
    // reported here.
    if (wanted > 0 && !failure_.empty()) return {-240, failure_};
    return {};
}

// --- Traces ----------------------------------------------------------------------------------

ScpiResult<std::vector<double>> HeadlessInstrument::trace(TraceKind kind) {
    const Lock lock(mutex_);
    if (!haveSweep_) return {std::nullopt, noSweep(lock)};
    // Kinds other than the two holds give the shown sweep. Whichever is picked, its counts are
    // turned into dBm with the reference level of the latest decoded sweep.
    const panel::Trace* counts = &shown_;
    if (kind == TraceKind::MaxHold) counts = &hold_.max();
    if (kind == TraceKind::MinHold) counts = &hold_.min();
    return ScpiResult<std::vector<double>>::of(levelsDbm(*counts, shownSettings_.refLevelDbm));
}

// --- Markers -------------------------------------------------------------------------------------

ScpiDone HeadlessInstrument::setMarker(int n, bool on) {
    if (!validMarker(n)) return suffixOutOfRange();
    const std::lock_guard lock(mutex_);
    // The frequency is left alone, so a marker switched off and on again is back at its old place.
    markerOn_[static_cast<std::size_t>(n - 1)] = on;
    return {};
}

ScpiResult<bool> HeadlessInstrument::marker(int n) {
    if (!validMarker(n)) return {std::nullopt, suffixOutOfRange()};
    const std::lock_guard lock(mutex_);
    return ScpiResult<bool>::of(markerOn_[static_cast<std::size_t>(n - 1)]);
}

ScpiDone HeadlessInstrument::setMarkerHz(int n, double hz) {
    if (!validMarker(n)) return suffixOutOfRange();
    const double mhz = hz / kHzPerMHz;
    // Both ends are excluded, and NaN fails the test as well. A marker may lie outside the present
    // sweep, since the sweep's edges are not looked at here.
    if (!(mhz > 0 && mhz < panel::kStepCeilingMHz)) return {-222, ""};
    const std::lock_guard lock(mutex_);
    markerMHz_[static_cast<std::size_t>(n - 1)] = mhz;
    markerOn_[static_cast<std::size_t>(n - 1)] = true;
    return {};
}

ScpiResult<double> HeadlessInstrument::markerHz(int n) {
    if (!validMarker(n)) return {std::nullopt, suffixOutOfRange()};
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(markerMHz_[static_cast<std::size_t>(n - 1)] * kHzPerMHz);
}

ScpiResult<double> HeadlessInstrument::markerDbm(int n) {
    if (!validMarker(n)) return {std::nullopt, suffixOutOfRange()};
    const Lock lock(mutex_);
    // Tested before the sweep, so a marker that is off gives -221 even when there is no sweep yet.
    if (!markerOn_[static_cast<std::size_t>(n - 1)]) return ScpiResult<double>::failed(-221, "marker off");
    const std::optional<FigureSweep> sweep = latest(lock);
    if (!sweep) return {std::nullopt, noSweep(lock)};
    return markerLevelOf(*sweep, markerMHz_[static_cast<std::size_t>(n - 1)]);
}

ScpiDone HeadlessInstrument::markerToPeak(int n) {
    if (!validMarker(n)) return suffixOutOfRange();
    const Lock lock(mutex_);
    if (!haveSweep_) return noSweep(lock);
    // Stores the peak's frequency as it is now; the marker does not follow the peak in later
    // sweeps.
    markerMHz_[static_cast<std::size_t>(n - 1)] = peakMHzOf(shown_, shownSettings_);
    markerOn_[static_cast<std::size_t>(n - 1)] = true;
    return {};
}

// --- Measurements -------------------------------------------------------------------------------

ScpiDone HeadlessInstrument::setChannelCenterHz(double hz) {
    // NaN fails the first test, but infinity passes it and needs the second.
    if (!(hz > 0) || !std::isfinite(hz)) return {-222, ""};
    const std::lock_guard lock(mutex_);
    channelCenterMHz_ = hz / kHzPerMHz;
    return {};
}

ScpiResult<double> HeadlessInstrument::channelCenterHz() {
    const std::lock_guard lock(mutex_);
    // With no channel centre set this is the sweep's centre as held now, so the answer moves when
    // the sweep is retuned.
    return ScpiResult<double>::of(channelCenterMHz_.value_or(centerMHz_) * kHzPerMHz);
}

ScpiDone HeadlessInstrument::setChannelWidthHz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return {-222, ""};
    const std::lock_guard lock(mutex_);
    channelWidthMHz_ = hz / kHzPerMHz;
    return {};
}

// Hands over only what a client has set. Unlike channelCenterHz() and channelWidthHz(), it puts no
// sweep value in place of a missing one.
ChannelChoice HeadlessInstrument::channelChoice() {
    const std::lock_guard lock(mutex_);
    ChannelChoice choice;
    if (channelCenterMHz_) choice.centerHz = *channelCenterMHz_ * kHzPerMHz;
    if (channelWidthMHz_) choice.widthHz = *channelWidthMHz_ * kHzPerMHz;
    return choice;
}

ScpiResult<double> HeadlessInstrument::channelWidthHz() {
    const std::lock_guard lock(mutex_);
    // The span covers ten divisions, so a tenth of it is one: at 1 MHz per division the default
    // width is 1 MHz.
    return ScpiResult<double>::of(channelWidthMHz_ ? *channelWidthMHz_ * kHzPerMHz : spanHzOfCode(spanCode_) / 10);
}

ScpiResult<ChannelPowerFigures> HeadlessInstrument::channelPower() {
    // Held through the calculation, so that the sweep and the channel settings belong to the same
    // moment. The channel is passed on as set, empty where no client chose one.
    const Lock lock(mutex_);
    const std::optional<FigureSweep> sweep = latest(lock);
    if (!sweep) return {std::nullopt, noSweep(lock)};
    return channelPowerOf(*sweep, channelCenterMHz_, channelWidthMHz_);
}

ScpiDone HeadlessInstrument::setObwPercent(double percent) {
    if (!(percent > 0 && percent <= 100)) return {-222, ""};
    const std::lock_guard lock(mutex_);
    obwPercent_ = percent;
    return {};
}

ScpiResult<double> HeadlessInstrument::obwPercent() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(obwPercent_);
}

ScpiResult<OccupiedBandwidthFigures> HeadlessInstrument::occupiedBandwidth() {
    const Lock lock(mutex_);
    const std::optional<FigureSweep> sweep = latest(lock);
    if (!sweep) return {std::nullopt, noSweep(lock)};
    return occupiedBandwidthOf(*sweep, channelCenterMHz_, channelWidthMHz_, obwPercent_);
}

ScpiDone HeadlessInstrument::setNdb(double dB) {
    if (!(dB > 0 && dB <= 80)) return {-222, ""};
    const std::lock_guard lock(mutex_);
    ndb_ = dB;
    return {};
}

ScpiResult<double> HeadlessInstrument::ndb() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(ndb_);
}

ScpiResult<NdbBandwidthFigures> HeadlessInstrument::ndbBandwidth() {
    const Lock lock(mutex_);
    const std::optional<FigureSweep> sweep = latest(lock);
    if (!sweep) return {std::nullopt, noSweep(lock)};
    // Works on the sweep and the dB figure alone; the channel's centre and width play no part.
    return ndbBandwidthOf(*sweep, ndb_);
}

// --- Limit lines ---------------------------------------------------------------------------------

ScpiDone HeadlessInstrument::setLimitName(int n, const std::string& name) {
    if (!validLimit(n)) return suffixOutOfRange();
    // The name is checked before it becomes part of a file path.
    if (!panel::standardNameProblem(name).empty()) return {-224, "no limit line \"" + name + "\""};
    // Read without the lock, so that a slow disk does not hold up the link thread. A file that was
    // read only in part (Cut) is accepted as well.
    const panel::LimitReadResult read =
        panel::readLimitFile(options_.limitFolder + "/" + name + std::string(panel::kLimitFileExtension));
    if (read.status != panel::LimitReadStatus::Read && read.status != panel::LimitReadStatus::Cut)
        return {-224, "no limit line \"" + name + "\""};
    const std::lock_guard lock(mutex_);
    // Reached only after a successful read, so a failed one leaves the earlier line in force. The
    // points are copied here, and limitFail() does not go back to the file; the on state is not
    // changed.
    limits_[static_cast<std::size_t>(n - 1)].name = name;
    limits_[static_cast<std::size_t>(n - 1)].points = read.points;
    return {};
}

ScpiResult<std::string> HeadlessInstrument::limitName(int n) {
    if (!validLimit(n)) return {std::nullopt, suffixOutOfRange()};
    const std::lock_guard lock(mutex_);
    return ScpiResult<std::string>::of(limits_[static_cast<std::size_t>(n - 1)].name);
}

ScpiDone HeadlessInstrument::setLimit(int n, bool on) {
    if (!validLimit(n)) return suffixOutOfRange();
    const std::lock_guard lock(mutex_);
    LimitLine& line = limits_[static_cast<std::size_t>(n - 1)];
    // Only switching on needs a name; switching off succeeds for an unnamed line too.
    if (on && line.name.empty()) return {-221, "limit line without a name"};
    line.on = on;
    return {};
}

ScpiResult<bool> HeadlessInstrument::limit(int n) {
    if (!validLimit(n)) return {std::nullopt, suffixOutOfRange()};
    const std::lock_guard lock(mutex_);
    return ScpiResult<bool>::of(limits_[static_cast<std::size_t>(n - 1)].on);
}

ScpiResult<bool> HeadlessInstrument::limitFail(int n) {
    if (!validLimit(n)) return {std::nullopt, suffixOutOfRange()};
    const Lock lock(mutex_);
    const LimitLine& line = limits_[static_cast<std::size_t>(n - 1)];
    if (!line.on) return ScpiResult<bool>::failed(-221, "limit line off");
    const std::optional<FigureSweep> sweep = latest(lock);
    if (!sweep) return {std::nullopt, noSweep(lock)};
    return ScpiResult<bool>::of(crossesLine(*sweep, line.points));
}

// --- The tracking generator --------------------------------------------------------------------

ScpiDone HeadlessInstrument::setMode(InstrumentMode mode) {
    {
        const std::lock_guard lock(mutex_);
        tgMode_ = mode == InstrumentMode::TrackingGenerator;
        // Leaving TG mode drops the output, so coming back does not start with it on. Level and
        // offset are kept and sent again on return.
        if (!tgMode_) tgOutput_ = false;
    }
    onLink([this, tg = tgState()] { recallTG(tg); });
    return {};
}

ScpiResult<InstrumentMode> HeadlessInstrument::mode() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<InstrumentMode>::of(tgMode_ ? InstrumentMode::TrackingGenerator
                                                  : InstrumentMode::SpectrumAnalyzer);
}

ScpiDone HeadlessInstrument::setOutput(bool on) {
    {
        const std::lock_guard lock(mutex_);
        // Only switching on is refused outside TG mode; switching off is accepted there and sends
        // the off sequence again.
        if (on && !tgMode_) return {-221, "not in TG mode"};
        tgOutput_ = on;
    }
    onLink([this, tg = tgState()] { recallTG(tg); });
    return {};
}

ScpiResult<bool> HeadlessInstrument::output() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<bool>::of(tgOutput_);
}

ScpiDone HeadlessInstrument::setSourceLevelDbm(double dBm) {
    // Tested before rounding, so -59.4 is refused although it would round to -59. Within the range
    // the level goes to the nearest whole dBm: -12.6 is held as -13.
    if (!(dBm >= kTGLevelMin && dBm <= kTGLevelMax)) return {-222, ""};
    {
        const std::lock_guard lock(mutex_);
        tgLevelDbm_ = static_cast<int>(std::lround(dBm));
    }
    // Outside TG mode the level is only held; setMode() sends it when the mode is turned on.
    if (const TGState tg = tgState(); tg.mode) onLink([this, tg] { recallTG(tg); });
    return {};
}

ScpiResult<double> HeadlessInstrument::sourceLevelDbm() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(tgLevelDbm_);
}

ScpiDone HeadlessInstrument::setSourceOffsetHz(double hz) {
    const double kHz = hz / 1e3;
    // The limits apply to the unrounded kHz: 99400 Hz is refused. 1500 Hz is 1.5 kHz, held as 2,
    // and sourceOffsetHz() then answers 2000.
    if (!(kHz >= kTGOffsetMin && kHz <= kTGOffsetMax)) return {-222, ""};
    {
        const std::lock_guard lock(mutex_);
        tgOffsetKHz_ = static_cast<int>(std::lround(kHz));
    }
    if (const TGState tg = tgState(); tg.mode) onLink([this, tg] { recallTG(tg); });
    return {};
}

ScpiResult<double> HeadlessInstrument::sourceOffsetHz() {
    const std::lock_guard lock(mutex_);
    return ScpiResult<double>::of(tgOffsetKHz_ * 1e3);
}

}  // namespace rva::remote
