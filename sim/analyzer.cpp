#include "analyzer.h"

#include <algorithm>
#include <cmath>

namespace rvasim {
namespace {

constexpr std::uint8_t kSerialRequest = 0x6A;
constexpr std::uint8_t kFrameRequest = 0xA5;
constexpr std::uint8_t kStreamFirst = 0xAA;
constexpr std::uint8_t kStreamSecond = 0x55;
constexpr std::uint8_t kStopAck = 0x06;
constexpr std::uint8_t kReplyLead = 0x0A;
constexpr std::uint8_t kReplyTrail[] = {0x0D, 0x0A};

constexpr std::int64_t kMs = 1'000'000;
// The client writes 0xAA 0x55 back to back; a 0xAA followed by anything else,
// or by nothing for this long, is a stop request. Generous, so that a client
// descheduled between its two writes still starts streaming; a stop only
// answers this much later, and its client waits a second for the answer.
constexpr std::int64_t kPairWindowNs = 100 * kMs;
// After answering a stop the client sends 0x55 once it has seen the answer,
// within about a second.
constexpr std::int64_t kClosingByteWindowNs = 3000 * kMs;
// A client sends the bytes of a command as fast as the echoes come back; one
// that stays silent this long in mid-command has gone away.
constexpr std::int64_t kStaleCommandNs = 2000 * kMs;
constexpr std::int64_t kSweepNs = 180 * kMs;

// The longest command is "GEN:MDE OFF"; anything much longer is noise.
constexpr std::size_t kMaxCommandChars = 32;
constexpr std::size_t kSettingCommandBytes = 9;
// Answers beyond this backlog are dropped, so a client that floods requests
// without reading cannot make the queue grow without bound.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
// While streaming, a sweep whose predecessors still wait on the line is skipped.
constexpr std::size_t kStreamBacklogBytes = 2 * kFrameBytes;

constexpr std::int64_t kMaxCenterKHz = 3'000'000;
constexpr std::size_t kShortFrameBytes = 600;

constexpr const char* kVersionText = "VER: 1.23 RVA-236 ";  // 18 kept bytes
constexpr const char* kFpgaText = "1.4";

bool isPrintable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Spans up to 10 kHz/div use 3 kHz, up to 200 kHz/div 30 kHz, up to 2 MHz/div
// 220 kHz, wider ones 4 MHz.
int autoRbwCode(int spanCode) {
    int perDiv = spanPerDivKHz(spanCode);
    if (perDiv <= 10) {
        return 0;
    }
    if (perDiv <= 200) {
        return 1;
    }
    if (perDiv <= 2000) {
        return 2;
    }
    return 3;
}

}  // namespace

Analyzer::Analyzer(const SimOptions& options, PacedWriter& writer)
    : options_(options),
      writer_(writer),
      model_(options.seed),
      settleNs_(static_cast<std::int64_t>(options.settleMs) * kMs),
      silent_(options.silent) {}

void Analyzer::answer(std::span<const std::uint8_t> bytes, std::int64_t requestNs, bool isFrame) {
    if (silent_ || writer_.queuedBytes() + bytes.size() > kMaxQueuedBytes) {
        return;
    }
    writer_.answer(bytes, requestNs, isFrame);
}

void Analyzer::echo(std::uint8_t byte, std::int64_t nowNs) {
    if (echo_) {
        answer(std::span(&byte, 1), nowNs, false);
    }
}

void Analyzer::onByte(std::uint8_t byte, std::int64_t nowNs) {
    applySettled(nowNs);
    lastByteNs_ = nowNs;

    if (pairPending_) {
        pairPending_ = false;
        if (byte == kStreamSecond) {
            startStreaming(nowNs);
            return;
        }
        stopStreaming(nowNs);
    }

    switch (parse_) {
    case Parse::kText:
        collectText(byte, nowNs);
        break;
    case Parse::kSetting:
        collectSetting(byte, nowNs);
        break;
    case Parse::kIdle:
        onIdleByte(byte, nowNs);
        break;
    }
}

void Analyzer::onIdleByte(std::uint8_t byte, std::int64_t nowNs) {
    bool closingByteExpected = closingBytePending_ && nowNs <= closingByteUntilNs_;
    closingBytePending_ = false;

    if (byte == kSerialRequest) {
        std::vector<std::uint8_t> serial(options_.serial.begin(), options_.serial.end());
        answer(serial, nowNs, false);
    } else if (byte == kFrameRequest) {
        sendFrame(nowNs, false);
    } else if (byte == kStreamFirst) {
        pairPending_ = true;
        pairDeadlineNs_ = nowNs + kPairWindowNs;
    } else if (byte == kStreamSecond && closingByteExpected) {
        // The closing byte of a stop handshake; without this it would open a
        // U command and swallow the client's next requests.
    } else if (byte == 'U') {
        echo(byte, nowNs);
        parse_ = Parse::kSetting;
        command_.assign(1, 'U');
    } else if (isPrintable(byte)) {
        echo(byte, nowNs);
        parse_ = Parse::kText;
        command_.assign(1, static_cast<char>(byte));
        commandTooLong_ = false;
    } else {
        // Stray line ends and noise: echoed like any command byte.
        echo(byte, nowNs);
    }
}

void Analyzer::collectText(std::uint8_t byte, std::int64_t nowNs) {
    if (byte == '\r') {
        std::vector<std::uint8_t> reply;
        if (echo_) {
            reply.push_back(byte);
        }
        runText(reply);
        parse_ = Parse::kIdle;
        command_.clear();
        answer(reply, nowNs, false);
    } else if (byte == '\n') {
        echo(byte, nowNs);
    } else if (isPrintable(byte)) {
        echo(byte, nowNs);
        if (command_.size() < kMaxCommandChars) {
            command_.push_back(static_cast<char>(byte));
        } else {
            commandTooLong_ = true;
        }
    } else {
        parse_ = Parse::kIdle;
        command_.clear();
        onIdleByte(byte, nowNs);
    }
}

void Analyzer::collectSetting(std::uint8_t byte, std::int64_t nowNs) {
    echo(byte, nowNs);
    command_.push_back(static_cast<char>(byte));
    if (command_.size() == kSettingCommandBytes) {
        runSetting(nowNs);
        parse_ = Parse::kIdle;
        command_.clear();
    }
}

void Analyzer::appendShortReply(std::vector<std::uint8_t>& reply, const std::string& kept) {
    reply.push_back(kReplyLead);
    reply.insert(reply.end(), kept.begin(), kept.end());
    reply.insert(reply.end(), std::begin(kReplyTrail), std::end(kReplyTrail));
}

void Analyzer::runText(std::vector<std::uint8_t>& reply) {
    if (commandTooLong_) {
        return;
    }
    const std::string& text = command_;
    auto twoDigits = [&](std::size_t at) -> int {
        if (text.size() != at + 2 || !isDigit(text[at]) || !isDigit(text[at + 1])) {
            return -1;
        }
        return (text[at] - '0') * 10 + (text[at + 1] - '0');
    };

    if (text == "MKR:PKSR") {
        TracePoints points = model_.sweep(sweepSettings());
        markerPoint_ = static_cast<int>(std::max_element(points.begin(), points.end()) - points.begin());
    } else if (text == "MKR:M2C") {
        markerPoint_ = kCenterPoint;
    } else if (text == "MKR:LEV 0" || text == "MKR:LEV 1") {
        TracePoints points = model_.sweep(sweepSettings());
        double levelDbm = countToLevel(points[markerPoint_], settings_.refCode);
        auto tenths = static_cast<std::int16_t>(std::lround(levelDbm * 10.0));
        auto raw = static_cast<std::uint16_t>(tenths);
        std::string kept {text.back(), static_cast<char>(raw >> 8), static_cast<char>(raw & 0xFF)};
        appendShortReply(reply, kept);
    } else if (text == "GEN:DISP") {
        // Entering TG mode starts without a normalisation; repeating the
        // command in TG mode (the panel does with every level or offset
        // change) keeps it.
        if (!tgMode_) tgNormalized_ = false;
        tgMode_ = true;
    } else if (text == "GEN:EXIT") {
        tgMode_ = false;
        tgOutputOn_ = false;
        tgNormalized_ = false;
    } else if (text == "GEN:NRM") {
        tgNormalized_ = tgMode_;
    } else if (text == "GEN:MDE ON" || text == "GEN:MDE OFF") {
        tgOutputOn_ = text == "GEN:MDE ON";
    } else if (text.rfind("GEN:LEV -", 0) == 0) {
        int magnitude = twoDigits(9);
        if (magnitude >= 0 && magnitude <= 59) {
            tgLevelDbm_ = -magnitude;
        }
    } else if (text.rfind("GEN:OFF ", 0) == 0 && text.size() == 11 && (text[8] == '+' || text[8] == '-')) {
        int magnitude = twoDigits(9);
        if (magnitude >= 0) {
            tgOffsetKHz_ = text[8] == '-' ? -magnitude : magnitude;
        }
    } else if (text == "REF ON" || text == "REF OFF") {
        externalReference_ = text == "REF ON";
    } else if (text == "OPT:VER") {
        appendShortReply(reply, kVersionText);
    } else if (text == "OPT:FPGA") {
        appendShortReply(reply, kFpgaText);
    } else if (text == "ECHO OFF") {
        echo_ = false;
    } else if (text == "ECHO ON") {
        echo_ = true;
    }
}

void Analyzer::runSetting(std::int64_t nowNs) {
    const std::string& text = command_;
    // The code byte carries code + 1, so a 0 byte is as invalid as one past the table.
    int code = static_cast<std::uint8_t>(text[2]) - 1;
    auto codeBelow = [code](int count) -> std::int64_t { return code >= 0 && code < count ? code : -1; };
    std::int64_t value = -1;
    switch (text[1]) {
    case 'S':
        value = codeBelow(kSpanCodes);
        break;
    case 'R':
        value = codeBelow(kRbwCodes);
        break;
    case 'L':
        value = codeBelow(kRefCodes);
        break;
    case 'F':
        if (std::all_of(text.begin() + 2, text.end(), isDigit)) {
            value = std::stoll(text.substr(2));
            if (value > kMaxCenterKHz) {
                value = -1;
            }
        }
        break;
    default:
        break;
    }
    if (value >= 0) {
        pending_.push_back(PendingSetting {nowNs + settleNs_, text[1], value});
    }
}

void Analyzer::applySettled(std::int64_t nowNs) {
    while (!pending_.empty() && pending_.front().dueNs <= nowNs) {
        const PendingSetting& setting = pending_.front();
        auto value = static_cast<int>(setting.value);
        switch (setting.kind) {
        case 'S':
            settings_.spanCode = value;
            break;
        case 'R':
            settings_.zeroSpanRbwCode = value;
            break;
        case 'L':
            settings_.refCode = value;
            break;
        case 'F':
            settings_.centerKHz = setting.value;
            break;
        default:
            break;
        }
        pending_.pop_front();
    }
}

int Analyzer::rbwCodeInUse() const {
    // The RBW command only matters in zero span; a sweep picks its own.
    return settings_.spanCode == 0 ? settings_.zeroSpanRbwCode : autoRbwCode(settings_.spanCode);
}

SweepSettings Analyzer::sweepSettings() const {
    SweepSettings sweep;
    sweep.centerKHz = settings_.centerKHz;
    sweep.spanCode = settings_.spanCode;
    sweep.refCode = settings_.refCode;
    sweep.rbwCode = rbwCodeInUse();
    sweep.tgMode = tgMode_;
    sweep.tgOutputOn = tgOutputOn_;
    sweep.tgNormalized = tgNormalized_;
    sweep.tgLevelDbm = tgLevelDbm_;
    sweep.tgOffsetKHz = tgOffsetKHz_;
    return sweep;
}

void Analyzer::sendFrame(std::int64_t nowNs, bool streamed) {
    if (silent_ || writer_.queuedBytes() + kFrameBytes > kMaxQueuedBytes) {
        return;
    }
    ++framesMade_;
    auto isFaulty = [&](int every) { return every > 0 && framesMade_ % static_cast<unsigned>(every) == 0; };

    FrameHeader header {settings_.centerKHz, settings_.spanCode, settings_.refCode, rbwCodeInUse()};
    std::vector<std::uint8_t> frame = encodeFrame(header, model_.sweep(sweepSettings()));
    if (isFaulty(options_.badPointsEvery)) {
        frame[kPointsOffset + 1] = 0x04;  // point 0 above 1023
        frame[kChecksumOffset] = frameChecksum(frame);
    }
    if (isFaulty(options_.badChecksumEvery)) {
        frame[kChecksumOffset] = static_cast<std::uint8_t>(frame[kChecksumOffset] + 1);
    }
    if (isFaulty(options_.shortFramesEvery)) {
        frame.resize(kShortFrameBytes);
    }
    if (streamed) {
        writer_.emit(frame, nowNs, true);
    } else {
        writer_.answer(frame, nowNs, true);
    }
}

void Analyzer::startStreaming(std::int64_t nowNs) {
    static constexpr std::uint8_t kStarted[] = {kStreamSecond, kStreamFirst};
    answer(kStarted, nowNs, false);
    streaming_ = true;
    nextSweepNs_ = nowNs + kSweepNs;
}

void Analyzer::stopStreaming(std::int64_t nowNs) {
    static constexpr std::uint8_t kStopped[] = {kStopAck};
    streaming_ = false;
    answer(kStopped, nowNs, false);
    closingBytePending_ = true;
    closingByteUntilNs_ = nowNs + kClosingByteWindowNs;
}

void Analyzer::setSilent(bool silent) {
    silent_ = silent;
    if (silent_) {
        writer_.discard();
    }
}

void Analyzer::onTime(std::int64_t nowNs) {
    applySettled(nowNs);
    if (pairPending_ && nowNs >= pairDeadlineNs_) {
        pairPending_ = false;
        stopStreaming(nowNs);
    }
    if (parse_ != Parse::kIdle && nowNs - lastByteNs_ >= kStaleCommandNs) {
        parse_ = Parse::kIdle;
        command_.clear();
    }
    if (streaming_ && nowNs >= nextSweepNs_) {
        if (writer_.queuedBytes() < kStreamBacklogBytes) {
            sendFrame(nowNs, true);
        }
        nextSweepNs_ += kSweepNs;
        if (nextSweepNs_ <= nowNs) {
            nextSweepNs_ = nowNs + kSweepNs;
        }
    }
}

std::optional<std::int64_t> Analyzer::nextEventNs() const {
    std::optional<std::int64_t> next;
    auto consider = [&](std::int64_t atNs) { next = next ? std::min(*next, atNs) : atNs; };
    if (!pending_.empty()) {
        consider(pending_.front().dueNs);
    }
    if (pairPending_) {
        consider(pairDeadlineNs_);
    }
    if (parse_ != Parse::kIdle) {
        consider(lastByteNs_ + kStaleCommandNs);
    }
    if (streaming_) {
        consider(nextSweepNs_);
    }
    return next;
}

}  // namespace rvasim
