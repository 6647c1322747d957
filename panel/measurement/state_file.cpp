#include "state_file.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rva::panel {

namespace {

// Both directions walk the fields through transfer(), so the order of the
// fields, and with it every offset, is written down once.
template <class Io, class Record>
void transfer(Io& io, Record& s) {
    // The sequence of these calls is the file format: inserting, removing or swapping one shifts
    // every later field and makes existing files read wrongly.
    io.field(s.ComPort);
    io.field(s.LevelUnit);
    io.field(s.AverageCount);
    io.field(s.FreqStep);
    io.field(s.LevelStep);
    io.field(s.RecordSetting.RecordInterval);
    io.field(s.RecordSetting.RecordTime);
    io.field(s.RecordSetting.ReportHeader);
    io.field(s.RecordSetting.LogoFile);
    io.field(s.LastCenterFreq);
    io.field(s.LastRefLevel);
    io.field(s.LastSpan);
    io.field(s.LastRBW);
    for (auto& marker : s.LastMarker) io.field(marker);
    io.field(s.TraceColor);
    io.field(s.PlayColor);
    io.field(s.MarkerColor);
    io.field(s.BackgroundColor);
    io.field(s.GridColor);
    io.field(s.TextColor);
    io.field(s.BaseColor);
    io.field(s.ShutterDir);
}

class Encoder {
public:
    explicit Encoder(StateRecord& out) : out_(out) {}

    void field(std::int16_t value) { putLittleEndian(static_cast<std::uint16_t>(value), 2); }
    void field(std::uint32_t value) { putLittleEndian(value, 4); }
    void field(float value) { putLittleEndian(std::bit_cast<std::uint32_t>(value), 4); }
    template <std::size_t N>
    void field(const FixedText<N>& text) {
        // A never-written text keeps the zero bytes the record starts with.
        const std::string& bytes = text.padded();
        std::memcpy(out_.data() + at_, bytes.data(), bytes.size());
        at_ += N;
    }

private:
    void putLittleEndian(std::uint32_t value, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) out_[at_ + k] = static_cast<std::uint8_t>(value >> (8 * k));
        at_ += size;
    }

    StateRecord& out_;
    std::size_t at_ = 0;
};

class Decoder {
public:
    Decoder(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    void field(std::int16_t& value) { value = static_cast<std::int16_t>(getLittleEndian(2)); }
    void field(std::uint32_t& value) { value = getLittleEndian(4); }
    void field(float& value) { value = std::bit_cast<float>(getLittleEndian(4)); }
    template <std::size_t N>
    void field(FixedText<N>& text) {
        if (covered(N)) {
            const char* chars = reinterpret_cast<const char*>(bytes_ + at_);
            const std::string_view all(chars, N);
            text = all.substr(0, all.find('\0'));
            // An empty text read from the file stays never-written, not N blanks.
            if (all.front() == '\0') text.clear();
        }
        at_ += N;
    }

private:
    bool covered(std::size_t size) const { return size_ >= at_ && size_ - at_ >= size; }
    std::uint32_t getLittleEndian(std::size_t size) {
        std::uint32_t value = 0;
        if (covered(size))
            for (std::size_t k = 0; k < size; ++k) value |= static_cast<std::uint32_t>(bytes_[at_ + k]) << (8 * k);
        at_ += size;
        return value;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string describe(const std::string& path, int error) { return path + ": " + std::strerror(error); }

std::string describeNotRegular(const std::string& path) { return path + ": not a regular file"; }

// Closes a descriptor on every exit path.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports the error a delayed write can show only here.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to `size` bytes from `offset`; fewer only at the end of the file.
std::optional<std::size_t> readAt(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Creates a file beside `path` that no other process has opened; on
// failure returns -1 with errno set.
int createTemporary(const std::string& path, mode_t mode, std::string& tempPath) {
    static std::atomic<unsigned> serial {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

StateRecord encodeSettingsRecord(const SettingsRecord& settings) {
    StateRecord record {};
    Encoder encoder(record);
    transfer(encoder, settings);
    return record;
}

SettingsRecord decodeSettingsRecord(const std::uint8_t* bytes, std::size_t size) {
    SettingsRecord settings;
    if (bytes == nullptr) return settings;
    Decoder decoder(bytes, size);
    transfer(decoder, settings);
    return settings;
}

std::string stateFilePath(std::string_view programFolder) {
    std::string path(programFolder);
    // "/opt/rva" and "/opt/rva/" both give "/opt/rva/RVA236.Log".
    if (path.empty() || path.back() != '/') path += '/';
    path += kStateFileName;
    return path;
}

LoadResult LoadOperation(std::string_view programFolder) {
    const std::string path = stateFilePath(programFolder);
    LoadResult result;
    result.settings = firstRunSettings();

    // O_NONBLOCK keeps a FIFO of that name from blocking start-up.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // A program folder that is not a folder holds no state file either.
        if (errno == ENOENT || errno == ENOTDIR) {
            result.status = LoadStatus::NotFound;
        } else {
            result.status = LoadStatus::Unreadable;
            result.error = describe(path, errno);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = LoadStatus::Unreadable;
        result.error = S_ISDIR(info.st_mode) ? describe(path, EISDIR) : describeNotRegular(path);
        return result;
    }
    StateRecord bytes {};
    const auto size = readAt(fd.get(), bytes.data(), bytes.size(), 0);
    if (!size) {
        result.status = LoadStatus::Unreadable;
        result.error = describe(path, errno);
        return result;
    }
    result.status = LoadStatus::Loaded;
    result.settings = decodeSettingsRecord(bytes.data(), *size);
    return result;
}

SaveResult SaveOperation(std::string_view programFolder, const SettingsRecord& settings) {
    const std::string path = stateFilePath(programFolder);
    SaveResult result;
    const auto fail = [&](int error) {
        result.ok = false;
        result.error = describe(path, error);
        return result;
    };

    // The old file, when there is one, gives its tail beyond record 1 and
    // its permission bits.
    Fd old(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (old.get() < 0 && errno != ENOENT) return fail(errno);
    mode_t mode = 0666;
    if (old.get() >= 0) {
        struct stat info {};
        if (::fstat(old.get(), &info) != 0) return fail(errno);
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        if (!S_ISREG(info.st_mode)) {
            result.error = describeNotRegular(path);
            return result;
        }
        mode = info.st_mode & 07777;
    }

    std::string tempPath;
    Fd temp(createTemporary(path, mode, tempPath));
    if (temp.get() < 0) return fail(errno);
    // From here on every failure removes the temporary file.
    const auto failRemoving = [&](int error) {
        temp.reset();
        ::unlink(tempPath.c_str());
        return fail(error);
    };
    // open() applied the umask; an existing file keeps its own bits.
    if (old.get() >= 0 && ::fchmod(temp.get(), mode) != 0) return failRemoving(errno);

    const StateRecord record = encodeSettingsRecord(settings);
    if (!writeAll(temp.get(), record.data(), record.size())) return failRemoving(errno);
    if (old.get() >= 0) {
        std::vector<std::uint8_t> chunk(64 * 1024);
        off_t offset = static_cast<off_t>(kStateRecordBytes);
        for (;;) {
            const auto n = readAt(old.get(), chunk.data(), chunk.size(), offset);
            if (!n) return failRemoving(errno);
            if (*n == 0) break;
            if (!writeAll(temp.get(), chunk.data(), *n)) return failRemoving(errno);
            offset += static_cast<off_t>(*n);
        }
        old.reset();
    }
    if (::fsync(temp.get()) != 0) return failRemoving(errno);
    if (!temp.close()) return failRemoving(errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return failRemoving(errno);

    // Make the rename itself durable. The new file is already complete and
    // in place, so a folder that cannot be synced is no reason to report a
    // failed save.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());

    result.ok = true;
    return result;
}

void storePanelTexts(SettingsRecord& settings, const PanelTexts& texts) {
    settings.LastCenterFreq.assignUtf8(texts.centerFreq);
    settings.LastRefLevel.assignUtf8(texts.refLevel);
    settings.LastSpan.assignUtf8(texts.span);
    settings.LastRBW.assignUtf8(texts.rbw);
    for (std::size_t k = 0; k < settings.LastMarker.size(); ++k) settings.LastMarker[k].assignUtf8(texts.markers[k]);
}

}  // namespace rva::panel
