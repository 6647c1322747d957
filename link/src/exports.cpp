// The library's exported functions: each turns its argument into one
// analyzer command, sends it over the channel and reads its reply.
#include "link_state.h"
#include "port_device.h"
#include "protocol.h"
#include "rva236.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#define RVA_EXPORT extern "C" __attribute__((visibility("default")))
#define RVA_ALIAS(target) __attribute__((alias(#target), visibility("default")))

namespace rva::link {

LinkState& linkState() {
    static LinkState state;
    return state;
}

std::int32_t changeComPort(std::int32_t port) {
    LinkState& s = linkState();
    s.channel.close();
    const std::string device = devicePathForPort(port);
    if (device.empty()) return 0;
    return s.channel.open(device) == SerialChannel::OpenResult::Configured ? 1 : 0;
}

namespace {

SerialChannel& channel() { return linkState().channel; }

// Assembles the command in the command buffer and sends it byte by byte
// with its echoes.
void sendText(std::string_view command) {
    LinkState& s = linkState();
    const std::size_t n = std::min(command.size(), sizeof s.commandBuffer);
    std::memcpy(s.commandBuffer, command.data(), n);
    s.channel.sendCommand(s.commandBuffer, static_cast<int>(n));
}

std::int32_t purgeAndSend(std::string_view command) {
    const bool purged = channel().purgeQueues();
    sendText(command);
    return purged ? 1 : 0;
}

// Whole seconds of a monotonic clock: the coarse clock of the short-reply
// retries and the streaming handshakes.
long long wholeSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// A read that fails outright (no port, a vanished device) fails again at
// once; the loops that retry it pause briefly instead of spinning.
void pauseAfterFailedRead() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// One byte into index 0 of the receive buffer.
bool readOneByte() { return channel().readBytes(linkState().receiveBuffer, 1); }

// Reads a short reply after its command: one byte dropped, `keptCount` kept
// bytes, two bytes dropped. False when a kept byte did not come.
bool readShortReply(std::uint8_t* kept, std::size_t keptCount) {
    readOneByte();
    for (std::size_t i = 0; i < keptCount; ++i) {
        const long long noted = wholeSeconds();
        while (!readOneByte() && wholeSeconds() - noted < 1) pauseAfterFailedRead();
        kept[i] = linkState().receiveBuffer[0];
        if (channel().lastReadCount() == 0) return false;
    }
    readOneByte();
    readOneByte();
    return true;
}

}  // namespace
}  // namespace rva::link

using namespace rva::link;

RVA_EXPORT int32_t CHANGECOMPORT(int32_t port) { return changeComPort(port); }
RVA_EXPORT int32_t ChangeComPort(int32_t port) RVA_ALIAS(CHANGECOMPORT);

RVA_EXPORT int32_t MARKERTOPEAK(void) {
    purgeAndSend(kMarkerToPeak);
    return 1;
}
RVA_EXPORT int32_t MARKERTOCENTER(void) {
    purgeAndSend(kMarkerToCenter);
    return 1;
}
RVA_EXPORT int32_t STARTTG(void) {
    purgeAndSend(kStartTg);
    return 1;
}
RVA_EXPORT int32_t EXITTG(void) {
    purgeAndSend(kExitTg);
    return 1;
}
RVA_EXPORT int32_t NORMALIZETG(void) {
    purgeAndSend(kNormalizeTg);
    return 1;
}
RVA_EXPORT int32_t TGONOFF(int32_t on) {
    purgeAndSend(on == 1 ? kTgOn : kTgOff);
    return 1;
}
RVA_EXPORT int32_t EXTREF(int32_t on) {
    purgeAndSend(on == 1 ? kExtRefOn : kExtRefOff);
    return 1;
}
RVA_EXPORT int32_t ECHOOFF(void) {
    purgeAndSend(kEchoOff);
    return 1;
}
RVA_EXPORT int32_t ECHOON(void) {
    purgeAndSend(kEchoOn);
    return 1;
}

RVA_EXPORT int32_t TGLEVEL(int32_t levelDbm) {
    // The queues are purged even when the level is out of range.
    channel().purgeQueues();
    const auto command = tgLevelCommand(levelDbm);
    if (!command) return 0;
    sendText(*command);
    return 1;
}

RVA_EXPORT int32_t TGOFFSET(int32_t offsetKHz) {
    channel().purgeQueues();
    const auto command = tgOffsetCommand(offsetKHz);
    if (!command) return 0;
    sendText(*command);
    return 1;
}

RVA_EXPORT int32_t GETMARKERLEVEL(int32_t marker) {
    purgeAndSend(markerLevelCommand(marker));
    std::uint8_t kept[kMarkerLevelKept] = {};
    return readShortReply(kept, sizeof kept) ? markerLevelFromKept(kept) : 0;
}

RVA_EXPORT int32_t SWVERSION(void) {
    purgeAndSend(kSoftwareVersion);
    std::uint8_t kept[kSoftwareVersionKept] = {};
    return readShortReply(kept, sizeof kept) ? softwareVersionFromKept(kept) : 0;
}

RVA_EXPORT int32_t FPGAVERSION(void) {
    purgeAndSend(kFpgaVersion);
    std::uint8_t kept[kFpgaVersionKept] = {};
    return readShortReply(kept, sizeof kept) ? fpgaVersionFromKept(kept) : 0;
}

RVA_EXPORT int32_t SETSPAN(int32_t spanCode) {
    // The span command is the one setting sent without a purge first.
    sendText(settingCommand('S', spanCode));
    return 1;
}
RVA_EXPORT int32_t SetSpan(int32_t spanCode) RVA_ALIAS(SETSPAN);

RVA_EXPORT int32_t SETRBW(int32_t rbwCode) { return purgeAndSend(settingCommand('R', rbwCode)); }
RVA_EXPORT int32_t SetRBW(int32_t rbwCode) RVA_ALIAS(SETRBW);

RVA_EXPORT int32_t SETREFLVL(int32_t refLevelCode) { return purgeAndSend(settingCommand('L', refLevelCode)); }
RVA_EXPORT int32_t SetReflvl(int32_t refLevelCode) RVA_ALIAS(SETREFLVL);

RVA_EXPORT int32_t SETFREQ(int32_t centerKHz) { return purgeAndSend(frequencyCommand(centerKHz)); }
RVA_EXPORT int32_t SetFreq(int32_t centerKHz) RVA_ALIAS(SETFREQ);

RVA_EXPORT int32_t GETSERIALNUM(void) {
    LinkState& s = linkState();
    s.channel.purgeQueues();
    s.channel.writeBytes(&kSerialRequest, 1);
    s.channel.readBytes(s.receiveBuffer, kSerialReplyBytes);
    if (s.channel.lastReadCount() != kSerialReplyBytes) return kNoSerialNumber;
    return foldSerialNumber(s.receiveBuffer);
}
RVA_EXPORT int32_t GetSerialNum(void) RVA_ALIAS(GETSERIALNUM);

RVA_EXPORT int32_t GETANALYZERTRACEDATA(RvaByteArray** array) {
    if (array == nullptr) return 0;
    auto* fresh = static_cast<RvaByteArray*>(std::calloc(1, sizeof(RvaByteArray) + kTraceArrayBytes));
    if (fresh == nullptr) return 0;
    fresh->lowerBound = 0;
    fresh->count = static_cast<int32_t>(kTraceArrayBytes);
    fresh->data = reinterpret_cast<uint8_t*>(fresh + 1);
    std::free(*array);
    *array = fresh;

    LinkState& s = linkState();
    // Whatever arrives is taken; positions a short reply did not reach keep
    // the bytes of an earlier reply, and the checksum decides.
    s.channel.purgeQueues();
    s.channel.writeBytes(&kTraceRequest, 1);
    s.channel.readBytes(s.receiveBuffer, kFrameBytes);
    std::memcpy(fresh->data, s.receiveBuffer, kFramePayloadBytes);
    if (frameChecksumOk(s.receiveBuffer)) return 1;

    // Asked once more, without a purge; a second failure keeps the first
    // reply in the array.
    s.channel.writeBytes(&kTraceRequest, 1);
    s.channel.readBytes(s.receiveBuffer, kFrameBytes);
    if (!frameChecksumOk(s.receiveBuffer)) return 0;
    std::memcpy(fresh->data, s.receiveBuffer, kFramePayloadBytes);
    return 1;
}

RVA_EXPORT int32_t STARTSTREAMING(void) {
    LinkState& s = linkState();
    s.channel.purgeQueues();
    s.channel.writeBytes(&kStreamByteA, 1);
    s.channel.writeBytes(&kStreamByteB, 1);
    const long long noted = wholeSeconds();
    StreamStartWatch watch;
    for (;;) {
        const bool ok = readOneByte();
        if (s.channel.lastReadCount() > 0) watch.feed(s.receiveBuffer[0]);
        // The time limit is tested before the pair: a pair completed by a read
        // that ends at the limit still gives 0.
        if (wholeSeconds() - noted >= 3) return 0;
        if (watch.pairSeen()) return 1;
        if (!ok) pauseAfterFailedRead();
    }
}

RVA_EXPORT int32_t STOPSTREAMING(void) {
    LinkState& s = linkState();
    s.channel.writeBytes(&kStreamByteA, 1);
    const long long noted = wholeSeconds();
    bool anyByte = false;
    while (wholeSeconds() - noted < 1) {
        const bool ok = readOneByte();
        if (s.channel.lastReadCount() > 0) anyByte = true;
        if (!ok) pauseAfterFailedRead();
    }
    if (!anyByte) return 0;
    s.channel.writeBytes(&kStreamByteB, 1);
    return 1;
}
