/*
 * Maps SCPI headers to the handlers that carry them out, in one table for the instrument's
 * commands and one for the IEEE 488.2 common ones. A row holds the header pattern, whether it is
 * the query form, the least and greatest number of parameters, and the handler. A handler parses
 * its parameters, then calls the instrument or changes the session, and a query leaves its reply
 * in call.answer. Handlers index call.params without looking at its size, so the counts in the row
 * must be enforced before the call. An error with code 0 means success throughout.
 */
#include "scpi_commands.h"

#include "scpi_params.h"
#include "scpi_setups.h"
#include "scpi_texts.h"
#include "text_rules.h"

#include <bit>
#include <cstdint>

namespace rva::remote {

namespace {
namespace command_set {

// --- Results -------------------------------------------------------------

// An instrument's refusal; one without a code of its own is taken for a
// hardware error rather than passing as success.
ScpiError refused(const ScpiError& error) {
    // Callers test only the code, so a refusal passed on with code 0 would look like a query that
    // succeeded with no answer.
    if (error.code != 0) return error;
    return {-240, "no reason given"};
}

// The value is dereferenced only once the result is known to be ok, and a refusal leaves
// call.answer as it was. The format function takes the bare value, which lets numbers, flags,
// names and groups of figures share this one path.
template <class T, class Format>
ScpiError answerWith(ScpiCall& call, const ScpiResult<T>& result, Format format) {
    if (!result.ok()) return refused(result.error);
    call.answer = format(*result.value);
    return {};
}
ScpiError answerNumber(ScpiCall& call, const ScpiResult<double>& result) {
    return answerWith(call, result, formatScpiNumber);
}
ScpiError answerBoolean(ScpiCall& call, const ScpiResult<bool>& result) {
    return answerWith(call, result, [](bool on) { return std::string(on ? "1" : "0"); });
}

// Handlers reach the instrument through the session, so each call acts on the instrument of the
// session it came from.
ScpiInstrument& instrumentOf(ScpiCall& call) { return call.session.instrument; }

using SetNumber = ScpiDone (ScpiInstrument::*)(double);
using GetNumber = ScpiResult<double> (ScpiInstrument::*)();
using SetBoolean = ScpiDone (ScpiInstrument::*)(bool);
using GetBoolean = ScpiResult<bool> (ScpiInstrument::*)();

// The unit kind and the member function are template arguments, so each table row gets a plain
// function of its own with nothing to capture. A parameter that does not parse returns its error
// before the instrument is called.
template <ScpiNumberKind unit, SetNumber set>
ScpiError setNumber(ScpiCall& call) {
    double value = 0;
    if (ScpiError error = scpiNumberOf(call.params[0], unit, value); error.code != 0) return error;
    return (instrumentOf(call).*set)(value);
}
template <GetNumber get>
ScpiError getNumber(ScpiCall& call) {
    return answerNumber(call, (instrumentOf(call).*get)());
}
template <SetBoolean set>
ScpiError setBoolean(ScpiCall& call) {
    bool on = false;
    if (ScpiError error = scpiBooleanOf(call.params[0], on); error.code != 0) return error;
    return (instrumentOf(call).*set)(on);
}
template <GetBoolean get>
ScpiError getBoolean(ScpiCall& call) {
    return answerBoolean(call, (instrumentOf(call).*get)());
}
// For commands without parameters: their rows allow 0 to 0 parameters, and call.params is not
// touched.
template <ScpiDone (ScpiInstrument::*action)()>
ScpiError act(ScpiCall& call) {
    return (instrumentOf(call).*action)();
}

// --- Traces --------------------------------------------------------------

constexpr std::string_view kTraceNames[] = {"TRACE1", "TRACE2", "TRACE3"};
// Runs parallel to kTraceNames: the index found for the name picks the kind here, so TRACE2 gives
// MaxHold. Both arrays must keep the same order and length.
constexpr TraceKind kTraceKinds[] = {TraceKind::Live, TraceKind::MaxHold, TraceKind::MinHold};

// An IEEE 488.2 definite-length block of 32-bit floats:
// #<digits of the length><length><bytes>.
std::string floatBlock(const std::vector<double>& levels, bool swapped) {
    // The length counts bytes, four for each level, and the digit before it says how many digits
    // the length has. With 500 levels the length is "2000", four digits long, so the block starts
    // with "#42000" and 2000 bytes follow.
    const std::string length = formatScpiInteger(static_cast<long long>(levels.size() * 4));
    std::string block = "#" + formatScpiInteger(static_cast<long long>(length.size())) + length;
    for (const double level : levels) {
        // Working on the bits as an integer makes the byte order depend on the shifts below alone,
        // not on the machine the program runs on.
        const auto bits = std::bit_cast<std::uint32_t>(panel::toSingle(level));
        for (int byte = 0; byte < 4; ++byte) {
            // Normal order sends the highest byte first, with shifts 24, 16, 8 and 0; swapped
            // order uses 0, 8, 16 and 24. The single 1.0, bits 3F800000, goes out as 3F 80 00 00
            // or as 00 00 80 3F.
            const int shift = swapped ? 8 * byte : 8 * (3 - byte);
            block += static_cast<char>((bits >> shift) & 0xFF);
        }
    }
    // The block is binary and may hold zero bytes or line ends, so whatever passes it on must go
    // by its size and not look for a terminator.
    return block;
}

// The format and byte order are those of the session at the time of the query, so a client has to
// set them beforehand. The same levels go out either as one binary block or as numbers separated
// by commas.
ScpiError queryTrace(ScpiCall& call) {
    std::size_t which = 0;
    if (ScpiError error = scpiChoiceOf(call.params[0], kTraceNames, which); error.code != 0) return error;
    const ScpiResult<std::vector<double>> trace = instrumentOf(call).trace(kTraceKinds[which]);
    if (!trace.ok()) return refused(trace.error);
    if (call.session.realFormat) {
        call.answer = floatBlock(*trace.value, call.session.swappedBytes);
    } else {
        for (std::size_t i = 0; i < trace.value->size(); ++i) {
            if (i != 0) call.answer += ',';
            call.answer += formatScpiNumber((*trace.value)[i]);
        }
    }
    return {};
}

// The session changes only after every check has passed, so a refused command leaves the earlier
// format in force. REAL alone means the same as REAL,32, while REAL,64 is refused with -224.
ScpiError setFormat(ScpiCall& call) {
    constexpr std::string_view kFormats[] = {"ASCii", "REAL"};
    std::size_t format = 0;
    if (ScpiError error = scpiChoiceOf(call.params[0], kFormats, format); error.code != 0) return error;
    if (call.params.size() == 2) {
        // Tested before the length is parsed, so ASCii with a second parameter gets this error
        // whatever that parameter holds.
        if (format == 0) return {-108, "ASCii takes no length"};
        int bits = 0;
        if (ScpiError error = scpiIntegerOf(call.params[1], bits); error.code != 0) return error;
        if (bits != 32) return {-224, "REAL,32 only, not REAL," + std::string(call.params[1].text)};
    }
    call.session.realFormat = format == 1;
    return {};
}

// The order matters only to binary trace blocks. It is kept while the format is ASCii and applies
// once REAL is chosen.
ScpiError setByteOrder(ScpiCall& call) {
    constexpr std::string_view kOrders[] = {"NORMal", "SWAPped"};
    std::size_t order = 0;
    if (ScpiError error = scpiChoiceOf(call.params[0], kOrders, order); error.code != 0) return error;
    call.session.swappedBytes = order == 1;
    return {};
}

// --- Measurements --------------------------------------------------------

std::string joinedNumbers(std::initializer_list<double> numbers) {
    std::string text;
    for (const double number : numbers) {
        // The comma goes in front of every number but the first, so the text neither starts nor
        // ends with one. The caller's order of figures is the order a client reads them in.
        if (!text.empty()) text += ',';
        text += formatScpiNumber(number);
    }
    return text;
}

// --- The commands --------------------------------------------------------

constexpr std::string_view kModeNames[] = {"SA", "TG"};

// Index 0 is SA, so the order of kModeNames decides which mode is set. A name that matches neither
// has already returned its error.
ScpiError setMode(ScpiCall& call) {
    std::size_t mode = 0;
    if (ScpiError error = scpiChoiceOf(call.params[0], kModeNames, mode); error.code != 0) return error;
    return instrumentOf(call).setMode(mode == 0 ? InstrumentMode::SpectrumAnalyzer : InstrumentMode::TrackingGenerator);
}

// Shared by *OPC, *OPC? and *WAI, so all three wait in the same way and pass on the same error
// when the wait fails.
ScpiError waitForSweep(ScpiCall& call) { return instrumentOf(call).waitForSweep(); }

// A header that can be both set and queried has two rows, told apart by this flag. Commands that
// set no value, such as :ABORt and *RST, carry kSet as well: it means no more than "not a query".
constexpr bool kSet = false;
constexpr bool kQuery = true;

// clang-format off
const ScpiCommand kCommands[] = {
    {"[:SENSe]:FREQuency:CENTer", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setCenterHz>},
    {"[:SENSe]:FREQuency:CENTer", kQuery, 0, 0, getNumber<&ScpiInstrument::centerHz>},
    {"[:SENSe]:FREQuency:SPAN", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setSpanHz>},
    {"[:SENSe]:FREQuency:SPAN", kQuery, 0, 0, getNumber<&ScpiInstrument::spanHz>},
    {"[:SENSe]:FREQuency:STARt", kQuery, 0, 0, getNumber<&ScpiInstrument::startHz>},
    {"[:SENSe]:FREQuency:STOP", kQuery, 0, 0, getNumber<&ScpiInstrument::stopHz>},
    {":DISPlay[:WINDow]:TRACe:Y[:SCALe]:RLEVel", kSet, 1, 1, setNumber<ScpiNumberKind::Level, &ScpiInstrument::setRefLevelDbm>},
    {":DISPlay[:WINDow]:TRACe:Y[:SCALe]:RLEVel", kQuery, 0, 0, getNumber<&ScpiInstrument::refLevelDbm>},
    {"[:SENSe]:BANDwidth[:RESolution]", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setRbwHz>},
    {"[:SENSe]:BANDwidth[:RESolution]", kQuery, 0, 0, getNumber<&ScpiInstrument::rbwHz>},

    {"[:SENSe]:AVERage[:STATe]", kSet, 1, 1, setBoolean<&ScpiInstrument::setAveraging>},
    {"[:SENSe]:AVERage[:STATe]", kQuery, 0, 0, getBoolean<&ScpiInstrument::averaging>},
    {"[:SENSe]:AVERage:COUNt", kSet, 1, 1, [](ScpiCall& call) {
        // The count is a whole number, so it is parsed as an integer here instead of going through
        // setNumber, which reads a double in a unit.
        int count = 0;
        if (ScpiError error = scpiIntegerOf(call.params[0], count); error.code != 0) return error;
        return instrumentOf(call).setAverageCount(count);
    }},
    {"[:SENSe]:AVERage:COUNt", kQuery, 0, 0, [](ScpiCall& call) {
        return answerWith(call, instrumentOf(call).averageCount(), [](int n) { return formatScpiInteger(n); });
    }},

    {":INITiate:CONTinuous", kSet, 1, 1, setBoolean<&ScpiInstrument::setContinuous>},
    {":INITiate:CONTinuous", kQuery, 0, 0, getBoolean<&ScpiInstrument::continuous>},
    {":INITiate[:IMMediate]", kSet, 0, 0, act<&ScpiInstrument::initiate>},
    {":ABORt", kSet, 0, 0, act<&ScpiInstrument::abort>},

    {":TRACe[:DATA]", kQuery, 1, 1, queryTrace},
    {":FORMat[:DATA]", kSet, 1, 2, setFormat},
    {":FORMat[:DATA]", kQuery, 0, 0, [](ScpiCall& call) {
        // The reply names the length too, and setFormat takes "REAL,32" back as it stands.
        call.answer = call.session.realFormat ? "REAL,32" : "ASC";
        return ScpiError {};
    }},
    {":FORMat:BORDer", kSet, 1, 1, setByteOrder},
    {":FORMat:BORDer", kQuery, 0, 0, [](ScpiCall& call) {
        call.answer = call.session.swappedBytes ? "SWAP" : "NORM";
        return ScpiError {};
    }},

    {":CALCulate:MARKer#5[:STATe]", kSet, 1, 1, [](ScpiCall& call) {
        // The marker's number arrives in call.suffix, apart from the parameters, so params[0] is
        // the new state. The other marker rows pick their marker the same way.
        bool on = false;
        if (ScpiError error = scpiBooleanOf(call.params[0], on); error.code != 0) return error;
        return instrumentOf(call).setMarker(call.suffix, on);
    }},
    {":CALCulate:MARKer#5[:STATe]", kQuery, 0, 0, [](ScpiCall& call) {
        return answerBoolean(call, instrumentOf(call).marker(call.suffix));
    }},
    {":CALCulate:MARKer#5:X", kSet, 1, 1, [](ScpiCall& call) {
        double hz = 0;
        if (ScpiError error = scpiNumberOf(call.params[0], ScpiNumberKind::Frequency, hz); error.code != 0) return error;
        return instrumentOf(call).setMarkerHz(call.suffix, hz);
    }},
    {":CALCulate:MARKer#5:X", kQuery, 0, 0, [](ScpiCall& call) {
        return answerNumber(call, instrumentOf(call).markerHz(call.suffix));
    }},
    {":CALCulate:MARKer#5:Y", kQuery, 0, 0, [](ScpiCall& call) {
        // The level has a query row only: a client moves the marker with :X or :MAXimum and reads
        // here what it finds.
        return answerNumber(call, instrumentOf(call).markerDbm(call.suffix));
    }},
    {":CALCulate:MARKer#5:MAXimum[:PEAK]", kSet, 0, 0, [](ScpiCall& call) {
        return instrumentOf(call).markerToPeak(call.suffix);
    }},

    {"[:SENSe]:CHPower:FREQuency", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setChannelCenterHz>},
    {"[:SENSe]:CHPower:FREQuency", kQuery, 0, 0, getNumber<&ScpiInstrument::channelCenterHz>},
    {"[:SENSe]:CHPower:BANDwidth", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setChannelWidthHz>},
    {"[:SENSe]:CHPower:BANDwidth", kQuery, 0, 0, getNumber<&ScpiInstrument::channelWidthHz>},
    {":MEASure:CHPower", kQuery, 0, 0, [](ScpiCall& call) {
        // Two numbers in a fixed order, the power in dBm and then the density in dBm per Hz. When
        // the instrument refuses, no part of the pair is answered.
        return answerWith(call, instrumentOf(call).channelPower(), [](const ChannelPowerFigures& f) {
            return joinedNumbers({f.powerDbm, f.densityDbmPerHz});
        });
    }},
    {"[:SENSe]:OBWidth:PERCent", kSet, 1, 1, setNumber<ScpiNumberKind::Percent, &ScpiInstrument::setObwPercent>},
    {"[:SENSe]:OBWidth:PERCent", kQuery, 0, 0, getNumber<&ScpiInstrument::obwPercent>},
    {":MEASure:OBWidth", kQuery, 0, 0, [](ScpiCall& call) {
        return answerWith(call, instrumentOf(call).occupiedBandwidth(), [](const OccupiedBandwidthFigures& f) {
            return joinedNumbers({f.widthHz, f.lowerHz, f.upperHz});
        });
    }},
    {"[:SENSe]:NDBandwidth:NDB", kSet, 1, 1, setNumber<ScpiNumberKind::Relative, &ScpiInstrument::setNdb>},
    {"[:SENSe]:NDBandwidth:NDB", kQuery, 0, 0, getNumber<&ScpiInstrument::ndb>},
    {":MEASure:NDBandwidth", kQuery, 0, 0, [](ScpiCall& call) {
        // The first three numbers stand in the same order as in the occupied bandwidth's reply,
        // width, lower and upper edge; the centre and q follow.
        return answerWith(call, instrumentOf(call).ndbBandwidth(), [](const NdbBandwidthFigures& f) {
            return joinedNumbers({f.widthHz, f.lowerHz, f.upperHz, f.centerHz, f.q});
        });
    }},

    {":CALCulate:LIMit#2:NAME", kSet, 1, 1, [](ScpiCall& call) {
        std::string name;
        if (ScpiError error = scpiStringOf(call.params[0], name); error.code != 0) return error;
        return instrumentOf(call).setLimitName(call.suffix, name);
    }},
    {":CALCulate:LIMit#2:NAME", kQuery, 0, 0, [](ScpiCall& call) {
        // The name goes back as a quoted string, not as bare text, so that a client can tell where
        // it begins and ends.
        return answerWith(call, instrumentOf(call).limitName(call.suffix), quoteScpiString);
    }},
    {":CALCulate:LIMit#2:STATe", kSet, 1, 1, [](ScpiCall& call) {
        bool on = false;
        if (ScpiError error = scpiBooleanOf(call.params[0], on); error.code != 0) return error;
        return instrumentOf(call).setLimit(call.suffix, on);
    }},
    {":CALCulate:LIMit#2:STATe", kQuery, 0, 0, [](ScpiCall& call) {
        return answerBoolean(call, instrumentOf(call).limit(call.suffix));
    }},
    {":CALCulate:LIMit#2:FAIL", kQuery, 0, 0, [](ScpiCall& call) {
        // Answers "1" for a failed limit and "0" otherwise, the reverse of a pass flag.
        return answerBoolean(call, instrumentOf(call).limitFail(call.suffix));
    }},

    {":OUTPut[:STATe]", kSet, 1, 1, setBoolean<&ScpiInstrument::setOutput>},
    {":OUTPut[:STATe]", kQuery, 0, 0, getBoolean<&ScpiInstrument::output>},
    {":SOURce:POWer[:LEVel]", kSet, 1, 1, setNumber<ScpiNumberKind::Level, &ScpiInstrument::setSourceLevelDbm>},
    {":SOURce:POWer[:LEVel]", kQuery, 0, 0, getNumber<&ScpiInstrument::sourceLevelDbm>},
    {":SOURce:FREQuency:OFFSet", kSet, 1, 1, setNumber<ScpiNumberKind::Frequency, &ScpiInstrument::setSourceOffsetHz>},
    {":SOURce:FREQuency:OFFSet", kQuery, 0, 0, getNumber<&ScpiInstrument::sourceOffsetHz>},
    {":INSTrument[:SELect]", kSet, 1, 1, setMode},
    {":INSTrument[:SELect]", kQuery, 0, 0, [](ScpiCall& call) {
        // The names are spelt out again here, and any mode but SpectrumAnalyzer reads as TG. A
        // further mode would need kModeNames, setMode and this reply changed together.
        return answerWith(call, instrumentOf(call).mode(), [](InstrumentMode mode) {
            return std::string(mode == InstrumentMode::SpectrumAnalyzer ? "SA" : "TG");
        });
    }},

    {":MMEMory:STORe:STATe", kSet, 1, 1, [](ScpiCall& call) {
        std::string name;
        if (ScpiError error = scpiStringOf(call.params[0], name); error.code != 0) return error;
        // The setup functions get the whole session instead of the instrument alone, and they are
        // not called when the name does not parse as a string.
        return storeSetup(call.session, name);
    }},
    {":MMEMory:LOAD:STATe", kSet, 1, 1, [](ScpiCall& call) {
        std::string name;
        if (ScpiError error = scpiStringOf(call.params[0], name); error.code != 0) return error;
        return loadSetup(call.session, name);
    }},

    {":SYSTem:ERRor[:NEXT]", kQuery, 0, 0, [](ScpiCall& call) {
        std::deque<ScpiError>& errors = call.session.errors;
        // The oldest error is read first, and an empty queue answers with the entry for code 0.
        // The text is made before the pop, which destroys the entry. With two errors queued, three
        // queries give the first, the second and then code 0.
        call.answer = scpiErrorEntry(errors.empty() ? ScpiError {} : errors.front());
        if (!errors.empty()) errors.pop_front();
        return ScpiError {};
    }},
};

// The IEEE 488.2 common commands.
const ScpiCommand kCommonCommands[] = {
    {"*IDN", kQuery, 0, 0, [](ScpiCall& call) {
        // The identity comes as plain text, not as a result that may be refused, so this query has
        // no error path.
        call.answer = instrumentOf(call).identity();
        return ScpiError {};
    }},
    {"*RST", kSet, 0, 0, [](ScpiCall& call) {
        // The session's own settings go back to theirs too; its error queue
        // and event status stay.
        call.session.realFormat = false;
        call.session.swappedBytes = false;
        // The instrument comes last, so the session's format and byte order are back at their
        // defaults even when the reset itself returns an error.
        return instrumentOf(call).reset();
    }},
    {"*CLS", kSet, 0, 0, [](ScpiCall& call) {
        // Clearing both makes the next *STB? answer 0. The trace format and byte order stay as
        // they are, unlike after *RST.
        call.session.errors.clear();
        call.session.eventStatus = 0;
        return ScpiError {};
    }},
    {"*OPC", kSet, 0, 0, [](ScpiCall& call) {
        // Commands run one after the other: the operations are complete once
        // the sweeps asked for have been taken.
        if (ScpiError error = waitForSweep(call); error.code != 0) return error;
        // Set only after the wait has succeeded, and with OR, so that events already recorded stay
        // until *ESR? or *CLS clears them.
        call.session.eventStatus |= kEsrOperationComplete;
        return ScpiError {};
    }},
    {"*OPC", kQuery, 0, 0, [](ScpiCall& call) {
        // The query form tells the client by its reply alone: it waits as *OPC does but leaves the
        // event status untouched. A failed wait gives an error and no "1".
        if (ScpiError error = waitForSweep(call); error.code != 0) return error;
        call.answer = "1";
        return ScpiError {};
    }},
    {"*WAI", kSet, 0, 0, waitForSweep},
    {"*ESR", kQuery, 0, 0, [](ScpiCall& call) {
        // Reading clears the register, so the answer has to be made first. A second *ESR? gives 0
        // unless an event came in between.
        call.answer = formatScpiInteger(call.session.eventStatus);
        call.session.eventStatus = 0;
        return ScpiError {};
    }},
    {"*STB", kQuery, 0, 0, [](ScpiCall& call) {
        // Bit 2 the error queue, bit 5 the event status summary (every event
        // enabled); no message waits while a command runs (bit 4) and no
        // service request is enabled (bit 6).
        unsigned status = 0;
        // A queued error together with a recorded event gives 4 + 32 = 36. Reading the status
        // clears nothing: bit 2 falls once the error queue is empty, bit 5 once *ESR? or *CLS has
        // cleared the events.
        if (!call.session.errors.empty()) status |= 1u << 2;
        if (call.session.eventStatus != 0) status |= 1u << 5;
        call.answer = formatScpiInteger(status);
        return ScpiError {};
    }},
};
// clang-format on

}  // namespace command_set
}  // namespace

// The span refers to a constant table that lasts as long as the program, so callers may keep it,
// and it takes its length from the table, so a new row needs no count changed.
std::span<const ScpiCommand> scpiCommands() { return command_set::kCommands; }
std::span<const ScpiCommand> scpiCommonCommands() { return command_set::kCommonCommands; }

}  // namespace rva::remote
