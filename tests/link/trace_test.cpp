// Trace transfer and the streaming handshakes against a scripted peer.
#include "protocol.h"
#include "wire_fixture.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace rvatest;

namespace {

// A frame with a recognisable payload; a wrong checksum when bad is set.
std::string makeFrame(int seed, bool bad = false) {
    std::string frame(rva::link::kFrameBytes, '\0');
    unsigned sum = 0;
    for (std::size_t i = 0; i < rva::link::kFramePayloadBytes; ++i) {
        frame[i] = static_cast<char>((i * 13 + static_cast<std::size_t>(seed) * 7) & 0xFF);
        sum += static_cast<std::uint8_t>(frame[i]);
    }
    frame[1016] = static_cast<char>((sum + (bad ? 1 : 0)) & 0xFF);
    frame[1017] = '\x0D';
    return frame;
}

// Answers each 0xA5 with the next queued reply; silent once they run out.
class FrameServer {
public:
    explicit FrameServer(std::deque<std::string> replies) : replies_(std::move(replies)) {}
    PtyPeer::Responder responder() {
        return [this](std::uint8_t byte, PtyPeer& peer) {
            if (byte != rva::link::kTraceRequest) return;
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                if (replies_.empty()) return;
                reply = std::move(replies_.front());
                replies_.pop_front();
            }
            peer.send(reply);
        };
    }

private:
    std::mutex mutex_;
    std::deque<std::string> replies_;
};

class TraceTest : public WireTest {
protected:
    void TearDown() override {
        std::free(array_);
        WireTest::TearDown();
    }
    int32_t fetch() { return GETANALYZERTRACEDATA(&array_); }
    std::string arrayBytes() const {
        return std::string(reinterpret_cast<const char*>(array_->data), static_cast<std::size_t>(array_->count));
    }
    static std::string handedOver(const std::string& frame) { return frame.substr(0, 1016) + std::string(4, '\0'); }

    RvaByteArray* array_ = nullptr;
};

TEST_F(TraceTest, GoodFrameIsHandedOverWithoutChecksum) {
    const std::string frame = makeFrame(1);
    FrameServer server({frame});
    connect(server.responder());
    ASSERT_EQ(fetch(), 1);
    ASSERT_NE(array_, nullptr);
    EXPECT_EQ(array_->lowerBound, 0);
    EXPECT_EQ(array_->count, 1020);
    EXPECT_EQ(arrayBytes(), handedOver(frame));
    // Payload byte i of frame 1 is (13 i + 7) & 0xFF; the checksum and CR are not handed over.
    const std::vector<std::pair<std::size_t, int>> bytes = {
        {0, 7},       // 13 x 0 + 7
        {20, 11},     // 267 - 256
        {1015, 146},  // 13195 + 7 = 13202 = 51 x 256 + 146
        {1016, 0},   {1017, 0}, {1018, 0}, {1019, 0},
    };
    for (const auto& [index, value] : bytes) EXPECT_EQ(array_->data[index], value) << "byte " << index;
    EXPECT_EQ(hexBytes(peer_.received()), "A5") << "one request, no echo read";
}

TEST_F(TraceTest, BadFrameIsAskedForOnce) {
    struct Case {
        const char* what;
        std::deque<std::string> replies;
        int32_t result;
        int inArray;  // which reply the array must hold
        std::string requests;
    } cases[] = {
        {"bad then good", {makeFrame(1, true), makeFrame(2)}, 1, 1, "A5 A5"},
        {"two bad", {makeFrame(1, true), makeFrame(2, true), makeFrame(3)}, 0, 0, "A5 A5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer peer;
        ::setenv("RVA236_COM1", peer.devicePath().c_str(), 1);
        const std::string expected = c.replies[static_cast<std::size_t>(c.inArray)];
        FrameServer server(c.replies);
        peer.serve(server.responder());
        ASSERT_EQ(CHANGECOMPORT(1), 1);
        EXPECT_EQ(fetch(), c.result);
        EXPECT_EQ(arrayBytes(), handedOver(expected));
        EXPECT_EQ(hexBytes(peer.received()), c.requests);
        rva::link::linkState().channel.close();
    }
}

TEST_F(TraceTest, SilentLineHandsBackWhatTheBufferHolds) {
    // Before any reply the buffer is all zero, whose checksum passes.
    FrameServer server({"", makeFrame(5)});
    connect(server.responder());
    ASSERT_EQ(fetch(), 1);
    EXPECT_EQ(arrayBytes(), std::string(1020, '\0'));
    ASSERT_EQ(fetch(), 1);
    const std::string frame = makeFrame(5);
    EXPECT_EQ(arrayBytes(), handedOver(frame));
    // Nothing more comes: after the whole-read limit (10.28 s) the last
    // frame is handed back again.
    ASSERT_EQ(fetch(), 1);
    EXPECT_EQ(arrayBytes(), handedOver(frame));
}

TEST_F(TraceTest, ShortFrameIsCompletedFromOlderBytes) {
    // A cut frame keeps the tail of the previous one; here the tails agree,
    // so the checksum of the whole still holds.
    const std::string first = makeFrame(7);
    std::string second = first;
    second[20] = static_cast<char>(second[20] + 1);
    second[21] = static_cast<char>(second[21] - 1);  // same sum
    FrameServer server({first, second.substr(0, 600)});
    connect(server.responder());
    ASSERT_EQ(fetch(), 1);
    double ms = elapsedMs([&] { EXPECT_EQ(fetch(), 1); });
    EXPECT_EQ(arrayBytes(), handedOver(second));
    // The cut reply ends 200 ms after its last byte.
    EXPECT_GE(ms, 200 - 2);
    EXPECT_LT(ms, 200 + kSlackMs);
}

TEST_F(TraceTest, PreviousArrayIsReleasedAndReplaced) {
    FrameServer server({makeFrame(1), makeFrame(2)});
    connect(server.responder());
    array_ = static_cast<RvaByteArray*>(std::malloc(sizeof(RvaByteArray) + 1020));
    array_->data = reinterpret_cast<uint8_t*>(array_ + 1);
    // The library frees the array it replaces: the leak checker of the
    // sanitizer build catches a library that does not.
    ASSERT_EQ(fetch(), 1);
    ASSERT_NE(array_, nullptr);
    // The array and its bytes are one block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(array_ + 1), array_->data);
    ASSERT_EQ(fetch(), 1);
    EXPECT_EQ(GETANALYZERTRACEDATA(nullptr), 0);
}

TEST_F(TraceTest, UnpluggedLineFailsAtOnce) {
    FrameServer server({makeFrame(1)});
    connect(server.responder());
    ASSERT_EQ(fetch(), 1);
    peer_.hangUp();
    int32_t result = -1;
    const double ms = elapsedMs([&] { result = fetch(); });
    // The last frame is still in the buffer and passes; what matters is
    // that nothing waited for the 10 s read limit.
    EXPECT_EQ(result, 1);
    EXPECT_LT(ms, 500);
    uint8_t byte = 0;
    EXPECT_FALSE(rva::link::linkState().channel.readBytes(&byte, 1));
}

TEST_F(WireTest, StreamingStartHandshake) {
    connect([](std::uint8_t byte, PtyPeer& peer) {
        if (byte == 0x55) peer.send(bytes({0x00, 0x55, 0xAA}));
    });
    int32_t result = 0;
    const double ms = elapsedMs([&] { result = STARTSTREAMING(); });
    EXPECT_EQ(result, 1);
    EXPECT_LT(ms, 500);
    EXPECT_EQ(hexBytes(peer_.received()), "AA 55");
}

TEST_F(WireTest, StreamingStartWithABrokenPairTimesOut) {
    connect([](std::uint8_t byte, PtyPeer& peer) {
        if (byte == 0x55) peer.send(bytes({0x55, 0x55, 0xAA}));
    });
    int32_t result = -1;
    const double ms = elapsedMs([&] { result = STARTSTREAMING(); });
    EXPECT_EQ(result, 0);
    // Three whole seconds of a coarse clock: more than two, at most three
    // and a read.
    EXPECT_GT(ms, 2000);
    EXPECT_LT(ms, 3000 + 110 + kSlackMs);
}

TEST_F(WireTest, StreamingStop) {
    {
        connect();
        int32_t result = -1;
        const double ms = elapsedMs([&] { result = STOPSTREAMING(); });
        EXPECT_EQ(result, 0);
        EXPECT_GE(ms, 110 - 2);
        EXPECT_LT(ms, 1000 + 110 + kSlackMs);
        EXPECT_EQ(hexBytes(peer_.received()), "AA") << "no 0x55 after a silent stop";
    }
    PtyPeer answering;
    ::setenv("RVA236_COM1", answering.devicePath().c_str(), 1);
    answering.serve([](std::uint8_t byte, PtyPeer& peer) {
        if (byte == 0xAA) peer.send(bytes({0x06}));
    });
    ASSERT_EQ(CHANGECOMPORT(1), 1);
    EXPECT_EQ(STOPSTREAMING(), 1);
    ASSERT_TRUE(answering.waitForReceived(2, std::chrono::seconds(1)));
    EXPECT_EQ(hexBytes(answering.received()), "AA 55");
}

}  // namespace
