// Every export against a scripted peer: the exact bytes on the wire, the
// echo reads, the replies and what the exports make of them.
#include "protocol.h"
#include "wire_fixture.h"

#include <array>
#include <functional>
#include <thread>
#include <vector>

using namespace rvatest;
using rva::link::kFrameBytes;

namespace {

// One call with the exact bytes it must put on the wire. An empty wire string means that the call
// refuses its argument and sends nothing.
struct ExportCase {
    const char* what;
    std::function<int32_t()> call;
    std::string wire;
    int32_t result;
};

TEST_F(WireTest, EveryCommandSendsItsBytesAndReadsEachEcho) {
    connect(echoByte);
    // An index goes out as one raw byte, one higher than the argument, followed by six '0'
    // characters: SETSPAN(0) sends 0x01 and SetSpan(15) sends 0x10.
    const std::string u0 = bytes({'U', 'S', 0x01, '0', '0', '0', '0', '0', '0'});
    // The table also pins the odd arguments. TGLEVEL(7) is sent as -07, and for TGONOFF and EXTREF
    // the tested values other than 1 mean OFF. A frequency fills exactly seven characters: 80000
    // is padded to 0080000, 12345678 loses its last digit, and -5 becomes 00000-5.
    const std::vector<ExportCase> cases = {
        {"MARKERTOPEAK", [] { return MARKERTOPEAK(); }, "MKR:PKSR\n\r", 1},
        {"MARKERTOCENTER", [] { return MARKERTOCENTER(); }, "MKR:M2C\n\r", 1},
        {"STARTTG", [] { return STARTTG(); }, "GEN:DISP\n\r", 1},
        {"EXITTG", [] { return EXITTG(); }, "GEN:EXIT\n\r", 1},
        {"NORMALIZETG", [] { return NORMALIZETG(); }, "GEN:NRM\n\r", 1},
        {"TGONOFF 1", [] { return TGONOFF(1); }, "GEN:MDE ON\n\r", 1},
        {"TGONOFF 0", [] { return TGONOFF(0); }, "GEN:MDE OFF\n\r", 1},
        {"TGONOFF -1", [] { return TGONOFF(-1); }, "GEN:MDE OFF\n\r", 1},
        {"EXTREF 1", [] { return EXTREF(1); }, "REF ON\n\r", 1},
        {"EXTREF 2", [] { return EXTREF(2); }, "REF OFF\n\r", 1},
        {"ECHOOFF", [] { return ECHOOFF(); }, "ECHO OFF\n\r", 1},
        {"ECHOON", [] { return ECHOON(); }, "ECHO ON\n\r", 1},
        {"TGLEVEL -25", [] { return TGLEVEL(-25); }, "GEN:LEV -25\n\r", 1},
        {"TGLEVEL 7", [] { return TGLEVEL(7); }, "GEN:LEV -07\n\r", 1},
        {"TGLEVEL -60", [] { return TGLEVEL(-60); }, "", 0},
        {"TGOFFSET 0", [] { return TGOFFSET(0); }, "GEN:OFF +00\n\r", 1},
        {"TGOFFSET -99", [] { return TGOFFSET(-99); }, "GEN:OFF -99\n\r", 1},
        {"TGOFFSET 100", [] { return TGOFFSET(100); }, "", 0},
        {"SETSPAN 0", [] { return SETSPAN(0); }, u0, 1},
        {"SetSpan 15", [] { return SetSpan(15); }, bytes({'U', 'S', 0x10, '0', '0', '0', '0', '0', '0'}), 1},
        {"SETRBW 2", [] { return SETRBW(2); }, bytes({'U', 'R', 0x03, '0', '0', '0', '0', '0', '0'}), 1},
        {"SetRBW 0", [] { return SetRBW(0); }, bytes({'U', 'R', 0x01, '0', '0', '0', '0', '0', '0'}), 1},
        {"SETREFLVL 5", [] { return SETREFLVL(5); }, bytes({'U', 'L', 0x06, '0', '0', '0', '0', '0', '0'}), 1},
        {"SetReflvl 3", [] { return SetReflvl(3); }, bytes({'U', 'L', 0x04, '0', '0', '0', '0', '0', '0'}), 1},
        {"SETFREQ 80000", [] { return SETFREQ(80000); }, "UF0080000", 1},
        {"SetFreq 12345678", [] { return SetFreq(12345678); }, "UF1234567", 1},
        {"SETFREQ -5", [] { return SETFREQ(-5); }, "UF00000-5", 1},
    };
    // All cases share one connection, so the record of received bytes is emptied before each call;
    // otherwise a case would be compared with the bytes of those before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer_.clearReceived();
        int32_t result = -1;
        // With every byte echoed at once a command costs no time-out.
        const double ms = elapsedMs([&] { result = c.call(); });
        EXPECT_EQ(result, c.result);
        // The export returns after reading the last echo, so the peer holds
        // every byte by then.
        EXPECT_EQ(hexBytes(peer_.received()), hexBytes(c.wire));
        // The limit is 350 ms, while four echo reads that run out at 110 ms each would already
        // take 440 ms.
        EXPECT_LT(ms, 100 + kSlackMs);
    }
}

TEST_F(WireTest, SilentAnalyzerCostsOneReadTimeOutPerByteAndStillSucceeds) {
    // Without a responder the peer records what it receives and answers nothing, so each echo read
    // runs to its limit.
    connect();
    int32_t result = 0;
    const double ms = elapsedMs([&] { result = MARKERTOPEAK(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(peer_.received(), "MKR:PKSR\n\r");
    // The command has eight characters plus LF and CR, ten bytes in all, so ten reads of 110 ms
    // give at least 1100 ms; 2 ms are allowed for rounding.
    EXPECT_GE(ms, 10 * 110 - 2);
    EXPECT_LT(ms, 10 * 110 + 4 * kSlackMs);
}

TEST_F(WireTest, EachByteWaitsForTheEchoOfThePrevious) {
    // Echo only after a pause: a command of n bytes then takes n pauses.
    connect([](std::uint8_t byte, PtyPeer& peer) {
        // The pause must stay below the 110 ms read time-out, or the echoes would come too late
        // and the test would measure time-outs instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        echoByte(byte, peer);
    });
    const double ms = elapsedMs([] { EXPECT_EQ(SETFREQ(80000), 1); });
    EXPECT_EQ(peer_.received(), "UF0080000");
    EXPECT_GE(ms, 9 * 40 - 2);
    // Nine answered echoes take about 360 ms; 990 ms is what nine unanswered ones would cost.
    EXPECT_LT(ms, 9 * 110);
}

TEST_F(WireTest, CommandsPurgeStaleBytesExceptSpan) {
    // Stale bytes waiting in the receive queue stand in for echoes unless
    // they are purged: the span command (no purge) takes them and finishes
    // at once, the RBW command (purge first) waits out nine time-outs.
    connect();
    // Nine stale bytes, one for each echo that the nine-byte span command reads.
    peer_.send("123456789");
    // Gives the bytes time to reach the receive queue. If they arrived after the purge, they could
    // still pass for echoes in the RBW half of the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double spanMs = elapsedMs([] { EXPECT_EQ(SETSPAN(3), 1); });
    EXPECT_LT(spanMs, 100 + kSlackMs);

    // The span command has used up the first nine bytes, so the RBW command needs a fresh set.
    peer_.send("123456789");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double rbwMs = elapsedMs([] { EXPECT_EQ(SETRBW(1), 1); });
    EXPECT_GE(rbwMs, 9 * 110 - 2);
}

// A peer that echoes text and answers a query line with a short reply.
PtyPeer::Responder shortReplier(std::string reply) {
    // The reply is captured by value because the responder outlives this call. The echo of the CR
    // is sent before the reply, since the library reads that echo first and would otherwise take
    // the reply's first byte for it.
    return [reply](std::uint8_t byte, PtyPeer& peer) {
        echoByte(byte, peer);
        if (byte == '\r') peer.send(reply);
    };
}

struct ShortReplyCase {
    const char* what;
    std::function<int32_t()> call;
    std::string wire;
    std::string reply;
    int32_t result;
};

TEST_F(WireTest, ShortRepliesKeepTheirMiddleBytes) {
    const std::string sw = "#" + std::string("VER: 1.23 RVA-236 ") + "\r\n";
    // A marker level is a signed 16-bit number, high byte first: 0xFF 0x38 is 65336 - 65536 =
    // -200, and 0x01 0x02 is 258. Marker 1 is queried as 0, while arguments 2 and 0 are both
    // queried as 1. Versions drop the point, so 1.23 gives 123 and 1.4 gives 14. Missing trailing
    // bytes do no harm, but a missing kept byte makes the result 0.
    const std::vector<ShortReplyCase> cases = {
        {"marker 1 level", [] { return GETMARKERLEVEL(1); }, "MKR:LEV 0\r", bytes({'L', 0x00, 0xFF, 0x38, '\r', '\n'}),
         -200},
        {"marker 2 level", [] { return GETMARKERLEVEL(2); }, "MKR:LEV 1\r", bytes({'L', 0x00, 0x01, 0x02, '\r', '\n'}),
         258},
        {"trailing bytes missing", [] { return GETMARKERLEVEL(0); }, "MKR:LEV 1\r", bytes({'L', 0x00, 0x80, 0x00}),
         -32768},
        {"software version", [] { return SWVERSION(); }, "OPT:VER\r", sw, 123},
        {"fpga version", [] { return FPGAVERSION(); }, "OPT:FPGA\r", bytes({'#', '1', '.', '4', '\r', '\n'}), 14},
        {"kept byte missing", [] { return FPGAVERSION(); }, "OPT:FPGA\r", bytes({'#', '1', '.'}), 0},
        {"no reply", [] { return SWVERSION(); }, "OPT:VER\r", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own peer, because the reply is fixed when the responder is made.
        PtyPeer peer;
        ::setenv("RVA236_COM1", peer.devicePath().c_str(), 1);
        peer.serve(shortReplier(c.reply));
        ASSERT_EQ(CHANGECOMPORT(1), 1);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(hexBytes(peer.received()), hexBytes(c.wire));
        // Closes the line before this case's peer goes out of scope; the next case opens port 1 on
        // another device.
        rva::link::linkState().channel.close();
    }
}

TEST_F(WireTest, MissingShortReplyGivesUpAfterTwoReadTimeOuts) {
    connect(echoByte);
    // Starts at -1 so that the 0 expected for a missing reply must come from the call.
    int32_t level = -1;
    const double ms = elapsedMs([&] { level = GETMARKERLEVEL(1); });
    EXPECT_EQ(level, 0);
    // The dropped first byte and the first kept byte each wait 110 ms.
    EXPECT_GE(ms, 2 * 110 - 2);
    EXPECT_LT(ms, 2 * 110 + kSlackMs);
}

TEST_F(WireTest, SerialNumber) {
    // Five bytes are folded as decimal digits without a check that they are digits: 'A' counts as
    // 65 - 48 = 17, so "A0000" gives 17 x 10000 = 170000. With fewer than five bytes the result is
    // 999999.
    struct Case {
        const char* what;
        std::string reply;
        int32_t result;
    } cases[] = {
        {"five digits", "01234", 1234},
        {"other digits", "23610", 23610},
        {"not digits, folded all the same", "A0000", 170000},
        {"four bytes", "1234", 999999},
        {"silent", "", 999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer peer;
        ::setenv("RVA236_COM1", peer.devicePath().c_str(), 1);
        // 0x6A goes out raw: a library that read an echo would eat the
        // first digit.
        peer.serve([reply = c.reply](std::uint8_t byte, PtyPeer& p) {
            if (byte == 0x6A) p.send(reply);
        });
        ASSERT_EQ(CHANGECOMPORT(1), 1);
        int32_t serial = 0;
        const double ms = elapsedMs([&] { serial = GetSerialNum(); });
        EXPECT_EQ(serial, c.result);
        EXPECT_EQ(hexBytes(peer.received()), "6A");
        // Four bytes cost the same 150 ms as none, so the limit covers the whole reply and does
        // not start again with each byte.
        if (c.reply.size() < 5) {
            EXPECT_GE(ms, 150 - 2);
            EXPECT_LT(ms, 150 + kSlackMs);
        }
        rva::link::linkState().channel.close();
    }
}

TEST_F(WireTest, StaleBytesDoNotBecomeTheSerialNumber) {
    connect([](std::uint8_t byte, PtyPeer& p) {
        if (byte == 0x6A) p.send("54321");
    });
    // Five stale digits would make a plausible serial number of 99999. Only a purge before the
    // request lets the real answer, 54321, be read.
    peer_.send("99999");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(GETSERIALNUM(), 54321);
}

}  // namespace
