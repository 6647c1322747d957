// The program's binding to the analyzer library librva236.so. The only
// code of the program that knows the library's function names.
#pragma once

#include "library_entries.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rva::panel {

// The folder of the running program (of /proc/self/exe), without a
// trailing slash; "." when the system does not tell.
std::string programFolder();

// Loads librva236.so from a folder by its file name and calls its entry
// points by their upper-case names.
//
// Loading happens once, at the first call of any entry point (or load()):
// dlopen, then dlsym of all 23 functions. Loading the library opens serial
// port 1 by itself; the destructor unloads the library, which closes its
// port.
//
// Failure: a library that cannot be loaded, or entry points it lacks, are
// reported once, through the reporter, with the file's path, the missing
// names and the system's reason. No further report follows. A function that
// is not available returns the library's own failure value instead: 0, and
// 999999 (kNoSerialNumber) for GETSERIALNUM; GETANALYZERTRACEDATA then
// leaves the caller's array as it is. The entry points that were found keep
// working.
//
// Calls must come from one thread and must not overlap (the library's rule).
class LibraryBinding {
public:
    using Reporter = std::function<void(const std::string& message)>;

    static constexpr const char* kFileName = "librva236.so";
    static constexpr std::int32_t kNoSerialNumber = 999999;

    // folder: where librva236.so is looked for. report: receives the one
    // message about a failed load; when empty the message goes to stderr.
    explicit LibraryBinding(std::string folder = programFolder(), Reporter report = {});
    ~LibraryBinding();
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    // folder + "/librva236.so".
    const std::string& libraryPath() const { return path_; }
    // Loads the library unless that was tried before. True when the library
    // and all 23 entry points were found.
    bool load();

    // The library's functions (library_entries.h lists them; rva236.h
    // states what each sends and returns).
#define RVA236_DECLARE_ENTRY(name, parameters, arguments, failure) std::int32_t name parameters;
    RVA236_ENTRY_POINTS(RVA236_DECLARE_ENTRY)
#undef RVA236_DECLARE_ENTRY

private:
    struct Entries;

    std::string path_;
    Reporter report_;
    bool tried_ = false;
    bool complete_ = false;
    void* handle_ = nullptr;
    std::unique_ptr<Entries> entries_;
};

}  // namespace rva::panel
