// The command set a session runs: the state of one client's session, the
// tree of SCPI headers with their short and long forms, optional nodes and
// numeric suffixes, and each command's handler.
#pragma once

#include "scpi_parser.h"

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rva::remote {

// One client's state, shared by its commands.
struct ScpiSessionCore {
    ScpiSessionCore(ScpiInstrument& instrument, std::string setupsFolder, int setupDepth)
        : instrument(instrument),
          setupsFolder(std::move(setupsFolder)),
          setupDepth(setupDepth) {}

    ScpiInstrument& instrument;
    std::string setupsFolder;
    // How many setups run around this session: 0 for a client's own, 1 for
    // the session a client's :MMEMory:LOAD runs its setup in, and so on.
    int setupDepth = 0;
    std::deque<ScpiError> errors;  // the oldest first, at most kErrorQueueLength
    unsigned eventStatus = 0;      // the standard event status register
    bool realFormat = false;       // :FORMat REAL,32 (else ASCii)
    bool swappedBytes = false;     // :FORMat:BORDer SWAPped (else NORMal)

    // Queues `error` (code 0 queues nothing) and sets its event status bit;
    // when the queue is full its newest entry becomes -350.
    void queueError(const ScpiError& error);
    // ScpiSession::execute.
    std::string execute(std::string_view message);
};

// A command as it runs: the session, the numeric suffix of its header (1
// where none was typed) and its parameters; a query puts its answer in
// `answer`.
struct ScpiCall {
    ScpiSessionCore& session;
    int suffix = 1;
    std::span<const ScpiParam> params;
    std::string answer;
};

struct ScpiCommand {
    const char* pattern;  // "[:SENSe]:FREQuency:CENTer", "*IDN"; "#5" after a mnemonic: suffixes 1..5
    bool query;
    std::size_t minParams;
    std::size_t maxParams;
    // The error that stands in place of the command's effect; code 0 when it
    // ran.
    ScpiError (*run)(ScpiCall& call);
};

// The commands of the header tree, and the IEEE 488.2 common commands.
std::span<const ScpiCommand> scpiCommands();
std::span<const ScpiCommand> scpiCommonCommands();

struct ScpiNode;
// A node on the path to a command, with the suffix it has there.
struct ScpiPathStep {
    const ScpiNode* node = nullptr;
    int suffix = 1;
    bool typed = false;  // false: an optional node the header left out
};

// The command a header names. `path` is the path the header continues
// from (empty: the root); on success it becomes the path the next header
// of the message continues from: the header's nodes without its last.
// `suffix` gets the numeric suffix the command takes. nullptr with `error`
// set (-113, -114) when the header names no command.
const ScpiCommand* findScpiCommand(const ScpiHeader& header, std::vector<ScpiPathStep>& path, int& suffix,
                                   ScpiError& error);

// Whether `typed` is the long or the short form of `mnemonic` (the short
// form being its upper-case letters: "FREQuency" is FREQ or FREQUENCY), in
// any case.
bool scpiMnemonicMatches(std::string_view mnemonic, std::string_view typed);

}  // namespace rva::remote
