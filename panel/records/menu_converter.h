// The menu's "&SPF Converter": a trace record file chosen by the operator
// becomes a text file beside it, while a progress window (frmProgress,
// "File Converting") shows how far it has got; the other windows stay
// usable throughout.
#pragma once

#include "panel_context.h"
#include "task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rva::panel {

// The progress window. It may be closed by the operator at any time; the
// implementation then ignores further calls.
class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // Shows the window with the source and target paths, the bar at 1 of
    // `count`, "OK" disabled.
    virtual void start(const std::string& source, const std::string& target, std::uint64_t count) = 0;
    // The bar at `record` and the text "Record <record> of <count>".
    virtual void progress(std::uint64_t record, std::uint64_t count) = 0;
    // "OK" enabled and the caption "File Converted".
    virtual void finished() = 0;
};

class MenuConverter {
public:
    using MakeProgress = std::function<std::unique_ptr<ConversionProgress>()>;

    // `context` must outlive the converter; `makeProgress` opens a progress
    // window for one conversion.
    MenuConverter(PanelContext& context, MakeProgress makeProgress);

    // mnuConverter: refused with "Please press [Stop] button to stop getting
    // trace." while acquisition runs; otherwise asks for the source and the
    // target (proposed: the source's name with "txt" for its last three
    // characters) and converts. The target is written as a temporary file
    // that takes its place when complete: a failure leaves a file of that
    // name as it was. A target that is the source itself, or that is not a
    // regular file (a FIFO, a device, a folder), is refused before anything
    // is converted, without blocking. A target that cannot be created, a
    // read or write that fails, or a source ending in a partial record is
    // reported with the path and the reason; so are records whose span or
    // RBW texts had characters replaced (see kTextReplacement), and slots
    // left after the first record not in use, where the records end.
    void mnuConverter_Click();
    // Conversions under way.
    std::size_t pending() const { return scope_.size(); }
    void abandon() { scope_.abandonAll(); }

private:
    Task<> convert();

    PanelContext& context_;
    MakeProgress makeProgress_;
    TaskScope scope_;
};

}  // namespace rva::panel
