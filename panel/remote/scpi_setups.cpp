/*
 * Turns the instrument's settings into lines of commands and runs such lines again, from a text or
 * from files in the setups folder. Storing checks the name, makes the folder and then writes what
 * setupText() returns; loading checks the name and the nesting depth, reads the file and hands its
 * text to runSetupLines(), which runSetup() uses too. Each run has a session core of its own, so
 * its errors do not mix with the queue of the session that asked: only the first failure comes
 * back, with its line number.
 */
#include "scpi_setups.h"

#include "file_io.h"
#include "scpi_session.h"
#include "scpi_texts.h"

#include <cerrno>
#include <filesystem>
#include <span>

namespace rva::remote {

namespace {
namespace setup_files {

// The reason a setup's name is refused, "" for a plain file name: the
// name never leads out of the setups folder, nor names a hidden file.
std::string refusedName(const std::string& name) {
    if (name.empty()) return "a setup needs a name";
    // Path functions that take C strings stop at a NUL, so the file opened would not be the one
    // named.
    if (name.find('\0') != std::string::npos) return "a setup's name holds a NUL";
    if (name.find_first_of("/\\") != std::string::npos) return "a setup's name holds a folder: " + name;
    // front() needs a non-empty name, which the first check ensures. This test refuses "." and
    // ".." as well.
    if (name.front() == '.') return "a setup's name begins with a point: " + name;
    return "";
}

// An empty folder stands for the current directory: without the "." the path would begin with "/"
// and lead to the root. Folder "lab" and name "a" give "lab/a.scpi".
std::string setupPath(const std::string& folder, const std::string& name) {
    return (folder.empty() ? std::string(".") : folder) + "/" + name + ".scpi";
}

// One line of a setup: the header and its parameter.
struct SetupWriter {
    std::string text;

    void line(std::string_view header, const std::string& parameter) {
        text += header;
        text += ' ';
        text += parameter;
        text += '\n';
    }
    // A setting that could not be read gets no line, so one failed reading does not spoil the rest
    // of the setup.
    void number(std::string_view header, const ScpiResult<double>& result) {
        if (result.ok()) line(header, formatScpiNumber(*result.value));
    }
    void boolean(std::string_view header, const ScpiResult<bool>& result) {
        if (result.ok()) line(header, *result.value ? "ON" : "OFF");
    }
};

// (":CALC:MARK", 3, ":X") gives ":CALC:MARK3:X".
std::string suffixed(std::string_view before, int n, std::string_view after) {
    return std::string(before) + formatScpiInteger(n) + std::string(after);
}

}  // namespace setup_files
}  // namespace

using namespace setup_files;

// The lines run in the order written here when the setup is loaded, so moving one changes the
// order in which the instrument gets its settings.
std::string setupText(ScpiInstrument& instrument) {
    SetupWriter setup {"# RVA-236 setup\n"};
    setup.number(":SENS:FREQ:CENT", instrument.centerHz());
    setup.number(":SENS:FREQ:SPAN", instrument.spanHz());
    setup.number(":DISP:WIND:TRAC:Y:SCAL:RLEV", instrument.refLevelDbm());
    setup.number(":SENS:BAND:RES", instrument.rbwHz());
    setup.boolean(":SENS:AVER:STAT", instrument.averaging());
    if (const ScpiResult<int> count = instrument.averageCount(); count.ok()) {
        setup.line(":SENS:AVER:COUN", formatScpiInteger(*count.value));
    }
    // A marker that is off has no place to keep: the analyzer may hold
    // none for it (0 Hz), which no setting takes.
    for (int n = 1; n <= 5; ++n) {
        const ScpiResult<bool> on = instrument.marker(n);
        setup.boolean(suffixed(":CALC:MARK", n, ":STAT"), on);
        if (on.ok() && *on.value) setup.number(suffixed(":CALC:MARK", n, ":X"), instrument.markerHz(n));
    }
    for (int n = 1; n <= 2; ++n) {
        // A slot without a line has no name to set.
        if (const ScpiResult<std::string> name = instrument.limitName(n); name.ok() && !name.value->empty()) {
            // Quoting keeps a name with quotes in it one parameter: a"b is written as "a""b".
            setup.line(suffixed(":CALC:LIM", n, ":NAME"), quoteScpiString(*name.value));
        }
        setup.boolean(suffixed(":CALC:LIM", n, ":STAT"), instrument.limit(n));
    }
    if (const ScpiResult<InstrumentMode> mode = instrument.mode(); mode.ok()) {
        setup.line(":INST:SEL", *mode.value == InstrumentMode::SpectrumAnalyzer ? "SA" : "TG");
    }
    setup.boolean(":OUTP:STAT", instrument.output());
    setup.number(":SOUR:POW:LEV", instrument.sourceLevelDbm());
    setup.number(":SOUR:FREQ:OFFS", instrument.sourceOffsetHz());
    // Either half of the channel may be unset; it then gets no line.
    const ChannelChoice channel = instrument.channelChoice();
    if (channel.centerHz) setup.line(":SENS:CHP:FREQ", formatScpiNumber(*channel.centerHz));
    if (channel.widthHz) setup.line(":SENS:CHP:BAND", formatScpiNumber(*channel.widthHz));
    setup.number(":SENS:OBW:PERC", instrument.obwPercent());
    setup.number(":SENS:NDB:NDB", instrument.ndb());
    return setup.text;
}

std::optional<SetupFailure> runSetupLines(ScpiInstrument& instrument, std::string_view text,
                                          const std::string& setupsFolder, int depth) {
    // The core carries `depth`, which loadSetup() checks when one of these lines loads another
    // setup.
    ScpiSessionCore session(instrument, setupsFolder, depth);
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the test for npos, end + 1 would wrap to 0 and the last line would run over and
        // over. After a final "\n" the rest is empty, so no extra line is counted.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (line.size() > kMaxLineBytes) {
            session.queueError({-223, "a line longer than " + formatScpiInteger(kMaxLineBytes) + " bytes"});
        } else {
            // The answers of any queries in a setup are dropped; only errors matter here.
            session.execute(line);
        }
        // The queue was empty before this line, so its front is the first error the line caused,
        // even if later commands on it queued more.
        if (!session.errors.empty()) return SetupFailure {number, session.errors.front()};
    }
    return std::nullopt;
}

// Starts at depth 1, as a setup loaded by a client's own session does.
std::string runSetup(ScpiInstrument& instrument, std::string_view text, const std::string& setupsFolder) {
    const std::optional<SetupFailure> failure = runSetupLines(instrument, text, setupsFolder, 1);
    if (!failure) return "";
    return "line " + formatScpiInteger(failure->line) + ": " + scpiErrorEntry(failure->error);
}

ScpiError storeSetup(ScpiSessionCore& session, const std::string& name) {
    if (const std::string refused = refusedName(name); !refused.empty()) return {-224, refused};
    const std::string folder = session.setupsFolder.empty() ? std::string(".") : session.setupsFolder;
    std::error_code made;
    // A folder that exists already is no error here.
    std::filesystem::create_directories(folder, made);
    if (made) return {-250, panel::describeFileError(folder, made.value())};
    const std::string path = setupPath(folder, name);
    const std::string text = setupText(session.instrument);
    const std::string error = panel::replaceFile(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), panel::OldTail::Drop);
    if (!error.empty()) return {-250, error};
    return {};
}

ScpiError loadSetup(ScpiSessionCore& session, const std::string& name) {
    if (const std::string refused = refusedName(name); !refused.empty()) return {-224, refused};
    // A client's session has depth 0 and the setup it loads runs at depth 1. One that loads itself
    // thus runs at depths 1 to 8, and the ninth load is refused.
    if (session.setupDepth >= kMaxSetupDepth) {
        return {-221, "setups nested more than " + formatScpiInteger(kMaxSetupDepth) + " deep"};
    }
    const std::string path = setupPath(session.setupsFolder, name);
    const panel::SmallFile file = panel::readSmallFile(path, kMaxSetupFileBytes);
    // Tested before the general error, so that an absent file gives -256 and not -250.
    if (file.missing) return {-256, file.error};
    if (!file.error.empty()) return {-250, file.error};
    const std::optional<SetupFailure> failure =
        runSetupLines(session.instrument, file.text, session.setupsFolder, session.setupDepth + 1);
    if (!failure) return {};
    std::string detail = "line " + formatScpiInteger(failure->line);
    if (!failure->error.detail.empty()) detail += ": " + failure->error.detail;
    return {failure->error.code, detail};
}

}  // namespace rva::remote
