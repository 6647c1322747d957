// Test access to the fake librva236.so (fake_rva236.cpp): opens the same
// file the binding loads, so both see one copy of the fake's state.
#pragma once

#include <cstdint>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace rvatest {

class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& folder) : path_(folder + "/librva236.so") {
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(::dlerror());
        calls_ = hook<const char* (*)()>("FAKE_CALLS");
        note_ = hook<void (*)(const char*)>("FAKE_NOTE");
        setFrame_ = hook<void (*)(const std::uint8_t*, int)>("FAKE_SETFRAME");
        setFrameResult_ = hook<void (*)(const std::uint8_t*, int, std::int32_t)>("FAKE_SETFRAMERESULT");
        setSerial_ = hook<void (*)(std::int32_t)>("FAKE_SETSERIAL");
        setOpenResult_ = hook<void (*)(std::int32_t)>("FAKE_SETOPENRESULT");
        reset_ = hook<void (*)()>("FAKE_RESET");
        reset_();
    }
    ~FakeLibrary() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    // Empty log and queue, serial number 12345, every port opens.
    void reset() const { reset_(); }
    // Every call so far, one line each: "SETFREQ(80000)\n".
    std::string calls() const { return calls_(); }
    // Adds a line to the same log (to see where the test's callbacks ran).
    void note(const char* text) const { note_(text); }
    // Queues a frame for GETANALYZERTRACEDATA; with none queued the last
    // one handed over repeats.
    void queueFrame(const std::vector<std::uint8_t>& bytes) const {
        setFrame_(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The same, with the result GETANALYZERTRACEDATA gives for that frame
    // (0: it failed its checksum).
    void queueFrame(const std::vector<std::uint8_t>& bytes, std::int32_t result) const {
        setFrameResult_(bytes.data(), static_cast<int>(bytes.size()), result);
    }
    void setSerial(std::int32_t serial) const { setSerial_(serial); }
    // What CHANGECOMPORT answers (1: the port opened).
    void setOpenResult(std::int32_t result) const { setOpenResult_(result); }

private:
    template <typename Fn>
    Fn hook(const char* name) {
        void* address = ::dlsym(handle_, name);
        if (address == nullptr) throw std::runtime_error(std::string("fake library lacks ") + name);
        return reinterpret_cast<Fn>(address);
    }

    std::string path_;
    void* handle_ = nullptr;
    const char* (*calls_)() = nullptr;
    void (*note_)(const char*) = nullptr;
    void (*setFrame_)(const std::uint8_t*, int) = nullptr;
    void (*setFrameResult_)(const std::uint8_t*, int, std::int32_t) = nullptr;
    void (*setSerial_)(std::int32_t) = nullptr;
    void (*setOpenResult_)(std::int32_t) = nullptr;
    void (*reset_)() = nullptr;
};

// `text` `times` times over: a stretch of the fake's call log.
inline std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) all += text;
    return all;
}

}  // namespace rvatest
