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
#define RVA236_ENTRY_POINTER(name, parameters, arguments, failure) decltype(&::name) name = nullptr;
    RVA236_ENTRY_POINTS(RVA236_ENTRY_POINTER)
#undef RVA236_ENTRY_POINTER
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
    : path_(std::move(folder) + "/" + kFileName),
      report_(std::move(report)),
      entries_(std::make_unique<Entries>()) {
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
#define RVA236_RESOLVE(name, parameters, arguments, failure) resolve(handle_, #name, e.name, missing, reason);
    RVA236_ENTRY_POINTS(RVA236_RESOLVE)
#undef RVA236_RESOLVE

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

// Each call loads the library first (once); a function it lacks answers
// the library's failure value.
#define RVA236_DEFINE_ENTRY(name, parameters, arguments, failure)   \
    std::int32_t LibraryBinding::name parameters {                  \
        load();                                                     \
        return entries_->name ? entries_->name arguments : failure; \
    }
RVA236_ENTRY_POINTS(RVA236_DEFINE_ENTRY)
#undef RVA236_DEFINE_ENTRY

}  // namespace rva::panel
