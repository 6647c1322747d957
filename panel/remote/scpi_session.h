// One remote client's command interpreter: the SCPI-99 program messages a
// client sends, run against the instrument, with the client's own error
// queue and event status register. The setup files are program messages
// too, one command a line, run by the same interpreter.
#pragma once

#include "scpi_instrument.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rva::remote {

// The longest program message a client may send: a longer line is dropped
// with -223 "Too much data", and the connection stays.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Errors a client's queue holds; one more replaces the newest with -350
// "Queue overflow".
inline constexpr std::size_t kErrorQueueLength = 10;

// One client's interpreter as the server sees it (tests give their own).
class LineHandler {
public:
    virtual ~LineHandler() = default;
    // See ScpiSession.
    virtual std::string execute(std::string_view message) = 0;
    virtual void lineTooLong() = 0;
};

class ScpiSession : public LineHandler {
public:
    // `instrument` must outlive the session. `setupsFolder` holds the
    // setups :MMEMory:STORe:STATe and :MMEMory:LOAD:STATe name (a name
    // never leads out of it).
    ScpiSession(ScpiInstrument& instrument, std::string setupsFolder);
    ~ScpiSession() override;
    ScpiSession(const ScpiSession&) = delete;
    ScpiSession& operator=(const ScpiSession&) = delete;

    // Runs one program message (a line, its terminator removed): its
    // commands in order, each error queued. Returns the answers of its
    // queries joined by ";" and ended by "\n", or "" when it asked none.
    std::string execute(std::string_view message) override;
    // A line longer than kMaxLineBytes came: -223 is queued, nothing runs.
    void lineTooLong() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The commands that recreate the instrument's settings as they stand, one
// a line: the sweep's settings, averaging, the markers, the limit lines by
// name, the tracking generator and the measurement parameters. A comment
// line ("# ...") first. A setup file holds these lines.
std::string setupText(ScpiInstrument& instrument);

// Runs the lines of a setup (blank lines and "#" comments left out)
// through a session of its own, stopping at the first line whose commands
// queue an error. "" when every line ran, else "line <n>: <code>,\"<text>\"".
std::string runSetup(ScpiInstrument& instrument, std::string_view text, const std::string& setupsFolder);

}  // namespace rva::remote
