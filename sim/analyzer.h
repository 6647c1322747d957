// The analyzer's command interpreter: reads the client's bytes one at a time,
// keeps the instrument state and queues every answer on the PacedWriter.
//
// What the client sees:
// - Text commands (printable ASCII up to "\r"; a "\n" before it is ignored):
//   every byte is echoed as it arrives, the command acts on "\r". Unknown text
//   is only echoed. A byte that cannot be part of a text command (a control
//   byte other than "\n"/"\r", or one above 0x7E) abandons the text and is
//   taken on its own.
// - Queries answer after the echoed "\r" with one lead byte (0x0A), the kept
//   bytes and two trailing bytes (0x0D 0x0A):
//     "MKR:LEV d"  kept: 'd', level at the marker in tenths of dBm as a
//                  16-bit big-endian two's-complement value
//     "OPT:VER"    kept: "VER: 1.23 RVA-236 " (digits at kept 5, 7, 8)
//     "OPT:FPGA"   kept: "1.4"
// - "U" settings, exactly nine bytes, all echoed: "US"/"UR"/"UL" + (code+1) +
//   six filler bytes, "UF" + seven digits of the centre frequency in kHz. Bad
//   codes or frequencies are echoed and otherwise ignored. A setting takes
//   effect after the settling delay; frames before that show the old value.
// - 0x6A alone: the five serial-number digits, no echo.
// - 0xA5 alone: one trace frame, no echo.
// - 0xAA then 0x55 within 100 ms: 0x55 0xAA, then a frame every 180 ms.
//   0xAA alone (followed by another byte or by nothing within 100 ms):
//   streaming stops and 0x06 is sent, streaming or not; a 0x55
//   arriving next (within 3 s) is the client's closing byte and is dropped.
// - "ECHO OFF" stops the echo of text and U commands after its own "\r" has
//   been echoed; "ECHO ON" (not echoed) brings it back.
// - A text or U command left unfinished for 2 s is dropped.
// - SIGUSR1 switches the analyzer silent and back (see setSilent).
#pragma once

#include "options.h"
#include "paced_writer.h"
#include "spectrum.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rvasim {

class Analyzer {
public:
    // options must outlive the analyzer.
    Analyzer(const SimOptions& options, PacedWriter& writer);

    // One byte from the client, received at nowNs.
    void onByte(std::uint8_t byte, std::int64_t nowNs);
    // Runs everything due by nowNs: settling settings, the end of a streaming
    // handshake window, streamed sweeps, abandoning stale commands.
    void onTime(std::int64_t nowNs);
    // When onTime next has something to do.
    std::optional<std::int64_t> nextEventNs() const;

    // A silent analyzer (switched off, or hung) takes in bytes but neither
    // echoes nor answers. Going silent also cuts off whatever is still on its
    // way out, so that a frame in flight stops part-way.
    void setSilent(bool silent);
    bool silent() const { return silent_; }

private:
    enum class Parse { kIdle, kText, kSetting };

    struct Settings {
        std::int64_t centerKHz = 80000;
        int spanCode = 9;
        int refCode = 3;
        int zeroSpanRbwCode = 2;
    };
    struct PendingSetting {
        std::int64_t dueNs;
        char kind;  // 'S', 'R', 'L' or 'F' as in the command
        std::int64_t value;
    };

    void onIdleByte(std::uint8_t byte, std::int64_t nowNs);
    void collectText(std::uint8_t byte, std::int64_t nowNs);
    void collectSetting(std::uint8_t byte, std::int64_t nowNs);
    void runText(std::vector<std::uint8_t>& reply);
    void runSetting(std::int64_t nowNs);
    void applySettled(std::int64_t nowNs);

    void startStreaming(std::int64_t nowNs);
    void stopStreaming(std::int64_t nowNs);
    void sendFrame(std::int64_t nowNs, bool streamed);
    void echo(std::uint8_t byte, std::int64_t nowNs);
    void answer(std::span<const std::uint8_t> bytes, std::int64_t requestNs, bool isFrame);

    SweepSettings sweepSettings() const;
    int rbwCodeInUse() const;
    static void appendShortReply(std::vector<std::uint8_t>& reply, const std::string& kept);

    const SimOptions& options_;
    PacedWriter& writer_;
    SpectrumModel model_;
    std::int64_t settleNs_;
    bool silent_;

    Parse parse_ = Parse::kIdle;
    std::string command_;
    bool commandTooLong_ = false;
    std::int64_t lastByteNs_ = 0;

    bool pairPending_ = false;  // 0xAA seen, waiting for its 0x55
    std::int64_t pairDeadlineNs_ = 0;
    bool closingBytePending_ = false;  // a stop was answered; its 0x55 may follow
    std::int64_t closingByteUntilNs_ = 0;
    bool streaming_ = false;
    std::int64_t nextSweepNs_ = 0;

    bool echo_ = true;
    Settings settings_;
    std::deque<PendingSetting> pending_;
    bool tgMode_ = false;
    bool tgOutputOn_ = false;
    bool tgNormalized_ = false;
    int tgLevelDbm_ = -10;
    int tgOffsetKHz_ = 0;
    bool externalReference_ = false;
    int markerPoint_ = kCenterPoint;
    std::uint64_t framesMade_ = 0;
};

}  // namespace rvasim
