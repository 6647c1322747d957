// A full disk as the file size limit shows it, for any user: while the
// object lives, no file of this process (or of a program it starts, which
// inherits the limit) grows beyond `bytes`, and a write past it fails with
// EFBIG ("File too large") instead of raising SIGXFSZ.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace rvatest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        // A hard limit below the one asked for cannot be raised.
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < bytes) return;
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { lift(); }

    // The limit is in force (false: the test cannot show a full disk here).
    bool set() const { return set_; }
    // Back to the limit and the SIGXFSZ handling from before.
    void lift() {
        if (set_) ::setrlimit(RLIMIT_FSIZE, &saved_);
        set_ = false;
        if (handler_ != SIG_ERR) std::signal(SIGXFSZ, handler_);
        handler_ = SIG_ERR;
    }

private:
    rlimit saved_ {};
    bool set_ = false;
    void (*handler_)(int);
};

}  // namespace rvatest
