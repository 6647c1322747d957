#include "scpi_session.h"

#include "scpi_commands.h"
#include "scpi_texts.h"

namespace rva::remote {

void ScpiSessionCore::queueError(const ScpiError& error) {
    if (error.code == 0) return;
    eventStatus |= scpiEventStatusBit(error.code);
    if (errors.size() < kErrorQueueLength) {
        errors.push_back({error.code, scpiQueuedDetail(error.detail)});
        return;
    }
    // The error that found the queue full is lost; the newest entry says so.
    eventStatus |= scpiEventStatusBit(-350);
    errors.back() = {-350, ""};
}

std::string ScpiSessionCore::execute(std::string_view message) {
    ScpiMessageReader reader(message);
    // Each message starts at the root.
    std::vector<ScpiPathStep> path;
    std::string answers;
    bool answered = false;
    ScpiUnit unit;
    ScpiError error;
    // A command error (-1xx: the message cannot be read on) ends the
    // message, what follows it is not run; any other error is queued and
    // the next command runs, so that ";:SYST:ERR?" after a refused value
    // still answers.
    while (reader.next(unit, error)) {
        ScpiCall call {*this, 1, {}, {}};
        const ScpiCommand* command = findScpiCommand(unit.header, path, call.suffix, error);
        if (command == nullptr) break;
        if (unit.params.size() < command->minParams) {
            error = {-109, std::string(unit.header.text)};
            break;
        }
        if (unit.params.size() > command->maxParams) {
            error = {-108, std::string(unit.params[command->maxParams].text)};
            break;
        }
        call.params = unit.params;
        error = command->run(call);
        if (error.code == 0 && command->query) {
            if (answered) answers += ';';
            answers += call.answer;
            answered = true;
        }
        if (error.code <= -100 && error.code > -200) break;
        queueError(error);
        error = {};
    }
    queueError(error);
    if (answered) answers += '\n';
    return answers;
}

struct ScpiSession::State {
    ScpiSessionCore core;
};

ScpiSession::ScpiSession(ScpiInstrument& instrument, std::string setupsFolder)
    : state_(std::make_unique<State>(State {ScpiSessionCore(instrument, std::move(setupsFolder), 0)})) {}

ScpiSession::~ScpiSession() = default;

std::string ScpiSession::execute(std::string_view message) { return state_->core.execute(message); }

void ScpiSession::lineTooLong() {
    state_->core.queueError({-223, "a line longer than " + formatScpiInteger(kMaxLineBytes) + " bytes"});
}

}  // namespace rva::remote
