// Helpers shared by the record tests: a fresh folder per test, whole-file
// reads and writes, and slot images put together byte by byte on the test
// side (never with the program's encoder).
#pragma once

#include "trace_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <vector>

namespace recordtest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// `size` bytes of `value`, lowest byte first, at `at`.
inline void putLittleEndian(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// One 1060-byte slot laid out by hand: TimeStamp at 0, CenterFreq at 8, the
// 12 span characters at 16, RefLevel at 28, the 8 RBW characters at 30,
// the 500 points at 38, zeros from 1038. The texts are given exactly as the
// slot holds them (already blank-padded).
inline Bytes slotImage(double timeStamp, double centerFreq, std::string_view span12, std::int16_t refLevel,
                       std::string_view rbw8, const rva::panel::Trace& points) {
    EXPECT_EQ(span12.size(), 12u);
    EXPECT_EQ(rbw8.size(), 8u);
    Bytes slot(1060, 0);
    putLittleEndian(slot, 0, std::bit_cast<std::uint64_t>(timeStamp), 8);
    putLittleEndian(slot, 8, std::bit_cast<std::uint64_t>(centerFreq), 8);
    for (std::size_t k = 0; k < 12 && k < span12.size(); ++k) slot[16 + k] = static_cast<std::uint8_t>(span12[k]);
    putLittleEndian(slot, 28, static_cast<std::uint16_t>(refLevel), 2);
    for (std::size_t k = 0; k < 8 && k < rbw8.size(); ++k) slot[30 + k] = static_cast<std::uint8_t>(rbw8[k]);
    for (std::size_t n = 0; n < 500; ++n) putLittleEndian(slot, 38 + 2 * n, static_cast<std::uint16_t>(points[n]), 2);
    return slot;
}

// The records the file tests store: record i is
// TimeStamp 40000 + i, CenterFreq 80.5 + i, Span "1MHZ/DIV", RefLevel -10 i,
// RBW "220KHZ", point n = n - 100 i (negative counts for i >= 1).
inline rva::panel::Trace samplePoints(int i) {
    rva::panel::Trace points {};
    for (int n = 0; n < 500; ++n) points[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(n - 100 * i);
    return points;
}
inline rva::panel::TraceRecord sampleRecord(int i) {
    rva::panel::TraceRecord r;
    r.TimeStamp = 40000 + i;
    r.CenterFreq = 80.5 + i;
    r.Span = "1MHZ/DIV";
    r.RefLevel = static_cast<std::int16_t>(-10 * i);
    r.RBW = "220KHZ";
    r.Points = samplePoints(i);
    return r;
}
inline Bytes sampleImage(int i) {
    return slotImage(40000 + i, 80.5 + i, "1MHZ/DIV    ", static_cast<std::int16_t>(-10 * i), "220KHZ  ",
                     samplePoints(i));
}
inline Bytes sampleImages(std::initializer_list<int> indexes) {
    Bytes all;
    for (const int i : indexes) {
        const Bytes one = sampleImage(i);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << path;
}

// The slots `before`, then `emptySlots` slots never written (a hole: zeros
// that take no disk), then the slots `after`.
inline void writeWithHole(const std::string& path, const Bytes& before, std::uint64_t emptySlots, const Bytes& after) {
    writeFile(path, before);
    fs::resize_file(path, before.size() + emptySlots * 1060);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(after.data()), static_cast<std::streamsize>(after.size()));
    out.close();
    ASSERT_TRUE(out.good()) << path;
}

// A fresh folder per test.
class RecordFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rva_records_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::set<std::string> entries(const std::string& folder = {}) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? folder_ : folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string folder_;
};

}  // namespace recordtest
