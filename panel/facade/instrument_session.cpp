/*
 * Runs the analyzer's library calls for one session: it sends settings, fetches trace frames and
 * judges what they report. A sweep starts at fetchSweep, which picks one of two rule sets; each
 * loops over fetchOne, decodes, and requests again up to a limit. send() notes what it asked for,
 * and settle() then fetches recording sweeps until the frames agree with that note, the limits run
 * out or the caller stops it. Both sweep loops share lastFetched_, the bytes of the previous
 * fetch, to notice a line that only repeats itself.
 */
#include "instrument_session.h"

#include "port_device.h"
#include "rva236.h"
#include "text_rules.h"
#include "trace_frame.h"
#include "value_tables.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

namespace rva::panel {

namespace {

// True for an empty vector as well, so callers that must tell "no bytes" from "all zeros" test for
// emptiness separately.
bool allZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// Clamps in 64 bits before narrowing, so a huge value saturates instead of wrapping: 3000000 MHz
// is 3000000000 kHz and gives 2147483647.
std::int32_t centerKHzOf(double centerMHz) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(roundHalfEven(centerMHz * 1000.0),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Reads the four settings without judging them; whether the values are possible is
// settingsOutOfRange's question.
ReportedSettings reportedSettings(std::span<const std::uint8_t> frame) {
    return {frameCenterFreqMHz(frame), SpanSetting::fromCode(frameSpanCode(frame)), frameRefLevelDbm(frame),
            RbwSetting::fromText(frameRbw(frame))};
}

// Names each impossible setting, joined by ", "; an empty text means all four are in range, which
// recordingSweep requires of a frame.
std::string settingsOutOfRange(std::span<const std::uint8_t> frame) {
    std::string text;
    auto add = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
    // The centre field takes an exponent ("1150E3"), so six characters can
    // spell any number up to "9E9999".
    const double centerMHz = frameCenterFreqMHz(frame);
    // Written as a negated "within" so that a NaN, which fails both comparisons, is reported too.
    if (!(centerMHz >= kLowestCenterMHz && centerMHz <= kHighestCenterMHz))
        add("centre " + formatGeneral(centerMHz) + " MHz");
    if (const int code = frameSpanCode(frame); code >= static_cast<int>(kSpanNames.size()))
        add("span code " + std::to_string(code));
    if (const int code = frameRefLevelCode(frame); code >= static_cast<int>(kRefLevelsDbm.size()))
        add("reference-level code " + std::to_string(code));
    const std::string rbw = frameRbw(frame);
    if (!rbwCode(rbw)) {
        // The bytes of the field the analyzer left at 0 are no part of it.
        std::string shown;
        for (const char c : rbw)
            if (c != '\0') shown += c >= ' ' && c <= '~' ? c : '?';
        add(shown.empty() ? "no RBW" : "RBW " + shown);
    }
    return text;
}

// Compares only the settings that were asked for; unset ones are skipped, so an empty
// WantedSettings agrees with any frame.
std::string WantedSettings::disagreement(std::span<const std::uint8_t> frame) const {
    std::string text;
    auto add = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
    const double reportedMHz = frameCenterFreqMHz(frame);
    // Compared in whole kHz, the unit that was sent, so fractions do not count: a reported
    // 100.0004 MHz rounds to 100000 and agrees with a wanted 100000.
    if (centerKHz && roundHalfEven(reportedMHz * 1000) != *centerKHz)
        add("centre " + formatFixed(reportedMHz, 3) + " MHz instead of " +
            formatFixed(static_cast<double>(*centerKHz) / 1000, 3));
    if (spanCode && frameSpan(frame) != spanName(*spanCode))
        add("span " + frameSpan(frame) + " instead of " + std::string(spanName(*spanCode)));
    if (refLevelCode && frameRefLevelDbm(frame) != refLevelDbm(*refLevelCode))
        add("reference level " + std::to_string(frameRefLevelDbm(frame)) + " dBm instead of " +
            std::to_string(refLevelDbm(*refLevelCode)));
    if (rbwCode && frameRbw(frame) != rbwName(*rbwCode))
        add("RBW " + frameRbw(frame) + " instead of " + std::string(rbwName(*rbwCode)));
    return text;
}

// Agreement is tested first, so a sweep that agrees counts even when the limits are already used
// up. Giving up needs both limits: with sweeps = 3 and atLeast = 2 s, a third disagreeing sweep
// after 1 s still leads to another fetch.
SettleStep settleStep(const SettleLimits& limits, int fetched, std::chrono::steady_clock::duration sinceSent,
                      bool agrees) {
    if (agrees) return SettleStep::Agreed;
    if (fetched >= limits.sweeps && sinceSent >= limits.atLeast) return SettleStep::GiveUp;
    return SettleStep::FetchAgain;
}

// GETANALYZERTRACEDATA gets the address of array_, which is kept from one fetch to the next and
// released only here; std::free accepts null.
InstrumentSession::~InstrumentSession() { std::free(array_); }

bool InstrumentSession::selectPort(int port) { return library_.CHANGECOMPORT(port) == 1; }

// The serial number is asked for only once the port is open, to tell an answering analyzer from a
// port with nothing behind it. The device name is filled in whatever the status.
InstrumentSession::PortOpening InstrumentSession::openPort(int port) {
    PortOpening opening;
    // Named before the port opens, from the environment the library reads.
    opening.device = rva::link::devicePathForPort(port);
    if (!selectPort(port)) {
        opening.status = PortStatus::CannotOpen;
    } else if (serialNumber() == LibraryBinding::kNoSerialNumber) {
        opening.status = PortStatus::NoAnswer;
    } else {
        opening.status = PortStatus::Answering;
    }
    return opening;
}

std::int32_t InstrumentSession::serialNumber() { return library_.GETSERIALNUM(); }

void InstrumentSession::setCenterFreq(double centerMHz) { library_.SETFREQ(centerKHzOf(centerMHz)); }

void InstrumentSession::setSpan(int spanCode) { library_.SETSPAN(spanCode); }

void InstrumentSession::setRefLevel(int refLevelCode) { library_.SETREFLVL(refLevelCode); }

void InstrumentSession::setRbw(int rbwCode) { library_.SETRBW(rbwCode); }

InstrumentSession::SentSettings InstrumentSession::send(const SettingsToSend& settings) {
    SentSettings sent;
    if (settings.centerMHz) {
        // Keeps the very kHz value that is sent, so the later comparison uses the same rounding
        // and clamping.
        sent.wanted.centerKHz = centerKHzOf(*settings.centerMHz);
        library_.SETFREQ(*sent.wanted.centerKHz);
    }
    if (settings.spanCode) {
        sent.wanted.spanCode = settings.spanCode;
        setSpan(*settings.spanCode);
    }
    if (settings.refLevelCode) {
        sent.wanted.refLevelCode = settings.refLevelCode;
        setRefLevel(*settings.refLevelCode);
    }
    if (settings.rbwCode) {
        setRbw(*settings.rbwCode);
        // The RBW is checked against later frames only in zero span. A span sent in this call
        // decides; otherwise the last frame's span does. Sending span code 5 with an RBW therefore
        // sends both but sets rbwNotChecked.
        const bool zeroSpan = settings.spanCode ? *settings.spanCode == 0 : frameSpan(lastFrame()) == spanName(0);
        if (zeroSpan) {
            sent.wanted.rbwCode = settings.rbwCode;
        } else {
            sent.rbwNotChecked = true;
        }
    }
    // Taken after the last command, since settleStep measures its minimum time from here.
    sent.sentAt = Clock::now();
    return sent;
}

InstrumentSession::Settled InstrumentSession::settle(const SentSettings& sent, const SettleLimits& limits,
                                                     const std::function<bool()>& stop) {
    auto stopped = [&] { return stop && stop(); };
    Settled settled;
    // The pause is cut short by a stop, looked at every 50 ms.
    const auto end = Clock::now() + limits.pause;
    // An empty stop function means no stopping. A pause of 120 ms sleeps about 50, 50 and 20 ms.
    while (!stopped() && Clock::now() < end)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(50)));
    int fetched = 0;
    // A stop is noticed between sweeps, not during one; the result then still holds the last sweep
    // fetched, if there was one.
    while (!stopped()) {
        settled.sweep = fetchSweep(SweepRules::Recording);
        // No retry here, because fetchSweep has already made its re-requests.
        if (settled.sweep->status != SweepStatus::Decoded) {
            settled.status = Settled::Status::SweepFailed;
            return settled;
        }
        ++fetched;
        const std::string disagreement = sent.wanted.disagreement(lastFrame());
        switch (settleStep(limits, fetched, Clock::now() - sent.sentAt, disagreement.empty())) {
        case SettleStep::Agreed:
            settled.status = Settled::Status::Agreed;
            return settled;
        case SettleStep::GiveUp:
            settled.status = Settled::Status::GaveUp;
            settled.disagreement = disagreement;
            return settled;
        case SettleStep::FetchAgain:
            break;
        }
    }
    settled.status = Settled::Status::Stopped;
    return settled;
}

FetchedFrame InstrumentSession::fetchOne() {
    FetchedFrame out;
    out.result = library_.GETANALYZERTRACEDATA(&array_);
    // The bytes are copied because the next fetch reuses array_. They are taken even when the
    // result reports failure, so callers must look at both; empty bytes mean nothing came.
    if (array_ != nullptr && array_->data != nullptr && array_->count > 0)
        out.bytes.assign(array_->data, array_->data + static_cast<std::size_t>(array_->count));
    return out;
}

Sweep InstrumentSession::fetchSweep(SweepRules rules) {
    Sweep sweep = rules == SweepRules::Window ? windowSweep() : recordingSweep();
    // back() relies on both loops fetching at least once. The settings come from the last frame,
    // even if it did not decode.
    sweep.reported = reportedSettings(sweep.frames.back().bytes);
    return sweep;
}

Sweep InstrumentSession::windowSweep() {
    Sweep sweep;
    bool decoded = false;
    for (int rerequest = 0; rerequest <= kMaxRerequests; ++rerequest) {
        FetchedFrame fetched = fetchOne();
        // A silent or unplugged line hands back what the library last
        // received; an all-zero frame is its untouched receive buffer on a
        // line that has never answered.
        fetched.repeated = fetched.result != 0 && (fetched.bytes == lastFetched_ || allZero(fetched.bytes));
        // Updated on every fetch, re-requests included, and only after the comparison above; set
        // earlier, each frame would equal itself and count as repeated.
        lastFetched_ = fetched.bytes;
        sweep.frames.push_back(std::move(fetched));
        const FetchedFrame& last = sweep.frames.back();
        // Cleared before each try, because a failed decode leaves the points it wrote before the
        // bad one; otherwise values of two frames could mix.
        sweep.points.fill(0);
        if (last.bytes.empty()) break;
        decoded = decodeTrace(last.bytes, sweep.points);
        if (decoded) break;
    }
    sweep.decoded = decoded;
    // A steady trace (a normalised TG response, a strong carrier) can
    // repeat a frame byte for byte: the serial number tells a live analyzer
    // from a silent line.
    FetchedFrame& last = sweep.frames.back();
    // An all-zero frame stays marked as repeated without the question being asked.
    if (last.repeated && !allZero(last.bytes)) last.repeated = serialNumber() == LibraryBinding::kNoSerialNumber;
    // Tested before repeated: an empty fetch with a nonzero result also counts as all zero and
    // would otherwise be called Silent.
    if (last.bytes.empty()) {
        sweep.status = SweepStatus::NoFrame;
    } else if (last.repeated) {
        sweep.status = SweepStatus::Silent;
    } else {
        sweep.status = decoded ? SweepStatus::Decoded : SweepStatus::Undecodable;
    }
    return sweep;
}

// Stricter than windowSweep: a frame must have result 1, decode and carry possible settings. A
// silent line ends the tries at once, while an empty fetch is requested again.
Sweep InstrumentSession::recordingSweep() {
    Sweep sweep;
    // Stands unless a try below changes it, so a last frame that decodes but has impossible
    // settings leaves decoded true with status Undecodable.
    sweep.status = SweepStatus::Undecodable;
    for (int rerequest = 0; rerequest <= kMaxRerequests; ++rerequest) {
        FetchedFrame fetched = fetchOne();
        // A silent line hands back the bytes it last received.
        fetched.repeated = !fetched.bytes.empty() && fetched.bytes == lastFetched_ &&
                           serialNumber() == LibraryBinding::kNoSerialNumber;
        lastFetched_ = fetched.bytes;
        sweep.frames.push_back(std::move(fetched));
        const FetchedFrame& last = sweep.frames.back();
        sweep.points.fill(0);
        if (last.repeated) {
            sweep.status = SweepStatus::Silent;
            break;
        }
        sweep.decoded = decodeTrace(last.bytes, sweep.points);
        // A centre of "1E308" or a span code of 16 is no sweep the analyzer
        // can have made: the frame is garbled however good its checksum.
        if (last.result == 1 && sweep.decoded && settingsOutOfRange(last.bytes).empty()) {
            sweep.status = SweepStatus::Decoded;
            break;
        }
    }
    return sweep;
}

}  // namespace rva::panel
