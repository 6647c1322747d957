// A library connected on port 1 to a scripted peer on a pseudo-terminal.
#pragma once

#include "link_state.h"
#include "pty_peer.h"
#include "rva236.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace rvatest {

class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The receive buffer is process-wide; start each test from a freshly
        // loaded library's all-zero buffer.
        std::memset(rva::link::linkState().receiveBuffer, 0, sizeof rva::link::linkState().receiveBuffer);
        ::setenv("RVA236_COM1", peer_.devicePath().c_str(), 1);
    }
    void TearDown() override {
        rva::link::linkState().channel.close();
        if (HasFailure()) std::fprintf(stderr, "peer received: %s\n", hexBytes(peer_.received()).c_str());
    }

    // Starts the peer with the responder and opens port 1 onto it.
    void connect(PtyPeer::Responder responder = {}) {
        peer_.serve(std::move(responder));
        ASSERT_EQ(CHANGECOMPORT(1), 1) << "cannot open " << peer_.devicePath();
    }

    template <typename F>
    static double elapsedMs(F&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    PtyPeer peer_;
};

// Upper slack for durations on a busy two-core machine; lower bounds are
// exact, since a time-out never ends early.
inline constexpr double kSlackMs = 250;

}  // namespace rvatest
