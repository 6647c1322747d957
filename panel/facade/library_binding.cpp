#include "library_binding.h"

#include "rva236.h"

#include <cstdio>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rva::panel {

// The entry points, typed after the library's own header so that a changed
// signature fails to compile here. decltype does not use the functions, so
// the program does not link against the library.
struct LibraryBinding::Entries {
    decltype(&::CHANGECOMPORT) CHANGECOMPORT = nullptr;
    decltype(&::MARKERTOPEAK) MARKERTOPEAK = nullptr;
    decltype(&::MARKERTOCENTER) MARKERTOCENTER = nullptr;
    decltype(&::STARTTG) STARTTG = nullptr;
    decltype(&::EXITTG) EXITTG = nullptr;
    decltype(&::NORMALIZETG) NORMALIZETG = nullptr;
    decltype(&::TGONOFF) TGONOFF = nullptr;
    decltype(&::EXTREF) EXTREF = nullptr;
    decltype(&::ECHOOFF) ECHOOFF = nullptr;
    decltype(&::ECHOON) ECHOON = nullptr;
    decltype(&::TGLEVEL) TGLEVEL = nullptr;
    decltype(&::TGOFFSET) TGOFFSET = nullptr;
    decltype(&::GETMARKERLEVEL) GETMARKERLEVEL = nullptr;
    decltype(&::SWVERSION) SWVERSION = nullptr;
    decltype(&::FPGAVERSION) FPGAVERSION = nullptr;
    decltype(&::SETSPAN) SETSPAN = nullptr;
    decltype(&::SETRBW) SETRBW = nullptr;
    decltype(&::SETREFLVL) SETREFLVL = nullptr;
    decltype(&::SETFREQ) SETFREQ = nullptr;
    decltype(&::GETSERIALNUM) GETSERIALNUM = nullptr;
    decltype(&::GETANALYZERTRACEDATA) GETANALYZERTRACEDATA = nullptr;
    decltype(&::STARTSTREAMING) STARTSTREAMING = nullptr;
    decltype(&::STOPSTREAMING) STOPSTREAMING = nullptr;
};

namespace {

// Resolves one name; on failure notes the name and keeps the first reason.
template <typename Fn>
void resolve(void* handle, const char* name, Fn& entry, std::vector<std::string>& missing, std::string& reason) {
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (address == nullptr) {
        const char* error = ::dlerror();
        missing.emplace_back(name);
        if (reason.empty()) reason = error != nullptr ? error : "the name is not exported";
        return;
    }
    entry = reinterpret_cast<Fn>(address);
}

}  // namespace

std::string programFolder() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return ".";
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string_view path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            if (slash == std::string_view::npos) return ".";
            return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
        }
        // The path may have been cut: try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

LibraryBinding::LibraryBinding(std::string folder, Reporter report)
    : path_(std::move(folder) + "/" + kFileName), report_(std::move(report)), entries_(std::make_unique<Entries>()) {
    if (!report_) report_ = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
}

LibraryBinding::~LibraryBinding() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool LibraryBinding::load() {
    if (tried_) return complete_;
    tried_ = true;

    // RTLD_NOW: the library's own dependencies fail here, at the one place
    // that reports, rather than at some later call.
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = ::dlerror();
        report_("Cannot load the analyzer library " + path_ + ": " + (error != nullptr ? error : "unknown reason") +
                ". The program runs without the analyzer; put " + kFileName +
                " into the program's folder and start the program again.");
        return false;
    }

    std::vector<std::string> missing;
    std::string reason;
    Entries& e = *entries_;
    resolve(handle_, "CHANGECOMPORT", e.CHANGECOMPORT, missing, reason);
    resolve(handle_, "MARKERTOPEAK", e.MARKERTOPEAK, missing, reason);
    resolve(handle_, "MARKERTOCENTER", e.MARKERTOCENTER, missing, reason);
    resolve(handle_, "STARTTG", e.STARTTG, missing, reason);
    resolve(handle_, "EXITTG", e.EXITTG, missing, reason);
    resolve(handle_, "NORMALIZETG", e.NORMALIZETG, missing, reason);
    resolve(handle_, "TGONOFF", e.TGONOFF, missing, reason);
    resolve(handle_, "EXTREF", e.EXTREF, missing, reason);
    resolve(handle_, "ECHOOFF", e.ECHOOFF, missing, reason);
    resolve(handle_, "ECHOON", e.ECHOON, missing, reason);
    resolve(handle_, "TGLEVEL", e.TGLEVEL, missing, reason);
    resolve(handle_, "TGOFFSET", e.TGOFFSET, missing, reason);
    resolve(handle_, "GETMARKERLEVEL", e.GETMARKERLEVEL, missing, reason);
    resolve(handle_, "SWVERSION", e.SWVERSION, missing, reason);
    resolve(handle_, "FPGAVERSION", e.FPGAVERSION, missing, reason);
    resolve(handle_, "SETSPAN", e.SETSPAN, missing, reason);
    resolve(handle_, "SETRBW", e.SETRBW, missing, reason);
    resolve(handle_, "SETREFLVL", e.SETREFLVL, missing, reason);
    resolve(handle_, "SETFREQ", e.SETFREQ, missing, reason);
    resolve(handle_, "GETSERIALNUM", e.GETSERIALNUM, missing, reason);
    resolve(handle_, "GETANALYZERTRACEDATA", e.GETANALYZERTRACEDATA, missing, reason);
    resolve(handle_, "STARTSTREAMING", e.STARTSTREAMING, missing, reason);
    resolve(handle_, "STOPSTREAMING", e.STOPSTREAMING, missing, reason);

    if (!missing.empty()) {
        std::string names;
        for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
        // The library stays loaded: a library from another version that
        // lacks a function the program never calls still serves the rest.
        report_("The analyzer library " + path_ + " lacks the function" + (missing.size() > 1 ? "s " : " ") + names +
                " (" + reason + "). Those functions do nothing; install the " + kFileName +
                " that belongs to this program.");
        return false;
    }
    complete_ = true;
    return true;
}

std::int32_t LibraryBinding::CHANGECOMPORT(std::int32_t port) {
    load();
    return entries_->CHANGECOMPORT ? entries_->CHANGECOMPORT(port) : 0;
}

std::int32_t LibraryBinding::MARKERTOPEAK() {
    load();
    return entries_->MARKERTOPEAK ? entries_->MARKERTOPEAK() : 0;
}

std::int32_t LibraryBinding::MARKERTOCENTER() {
    load();
    return entries_->MARKERTOCENTER ? entries_->MARKERTOCENTER() : 0;
}

std::int32_t LibraryBinding::STARTTG() {
    load();
    return entries_->STARTTG ? entries_->STARTTG() : 0;
}

std::int32_t LibraryBinding::EXITTG() {
    load();
    return entries_->EXITTG ? entries_->EXITTG() : 0;
}

std::int32_t LibraryBinding::NORMALIZETG() {
    load();
    return entries_->NORMALIZETG ? entries_->NORMALIZETG() : 0;
}

std::int32_t LibraryBinding::TGONOFF(std::int32_t on) {
    load();
    return entries_->TGONOFF ? entries_->TGONOFF(on) : 0;
}

std::int32_t LibraryBinding::EXTREF(std::int32_t on) {
    load();
    return entries_->EXTREF ? entries_->EXTREF(on) : 0;
}

std::int32_t LibraryBinding::ECHOOFF() {
    load();
    return entries_->ECHOOFF ? entries_->ECHOOFF() : 0;
}

std::int32_t LibraryBinding::ECHOON() {
    load();
    return entries_->ECHOON ? entries_->ECHOON() : 0;
}

std::int32_t LibraryBinding::TGLEVEL(std::int32_t levelDbm) {
    load();
    return entries_->TGLEVEL ? entries_->TGLEVEL(levelDbm) : 0;
}

std::int32_t LibraryBinding::TGOFFSET(std::int32_t offsetKHz) {
    load();
    return entries_->TGOFFSET ? entries_->TGOFFSET(offsetKHz) : 0;
}

std::int32_t LibraryBinding::GETMARKERLEVEL(std::int32_t marker) {
    load();
    return entries_->GETMARKERLEVEL ? entries_->GETMARKERLEVEL(marker) : 0;
}

std::int32_t LibraryBinding::SWVERSION() {
    load();
    return entries_->SWVERSION ? entries_->SWVERSION() : 0;
}

std::int32_t LibraryBinding::FPGAVERSION() {
    load();
    return entries_->FPGAVERSION ? entries_->FPGAVERSION() : 0;
}

std::int32_t LibraryBinding::SETSPAN(std::int32_t spanCode) {
    load();
    return entries_->SETSPAN ? entries_->SETSPAN(spanCode) : 0;
}

std::int32_t LibraryBinding::SETRBW(std::int32_t rbwCode) {
    load();
    return entries_->SETRBW ? entries_->SETRBW(rbwCode) : 0;
}

std::int32_t LibraryBinding::SETREFLVL(std::int32_t refLevelCode) {
    load();
    return entries_->SETREFLVL ? entries_->SETREFLVL(refLevelCode) : 0;
}

std::int32_t LibraryBinding::SETFREQ(std::int32_t centerKHz) {
    load();
    return entries_->SETFREQ ? entries_->SETFREQ(centerKHz) : 0;
}

std::int32_t LibraryBinding::GETSERIALNUM() {
    load();
    return entries_->GETSERIALNUM ? entries_->GETSERIALNUM() : kNoSerialNumber;
}

std::int32_t LibraryBinding::GETANALYZERTRACEDATA(RvaByteArray** array) {
    load();
    return entries_->GETANALYZERTRACEDATA ? entries_->GETANALYZERTRACEDATA(array) : 0;
}

std::int32_t LibraryBinding::STARTSTREAMING() {
    load();
    return entries_->STARTSTREAMING ? entries_->STARTSTREAMING() : 0;
}

std::int32_t LibraryBinding::STOPSTREAMING() {
    load();
    return entries_->STOPSTREAMING ? entries_->STOPSTREAMING() : 0;
}

}  // namespace rva::panel
