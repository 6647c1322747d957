// Fixed-slot records: the byte layout shared by the program's data files.
//
// A data file is a row of equal slots without a header: record n starts at
// byte (n - 1) x slot length. Inside a slot the fields follow each other
// without gaps, in the order of the format's table:
//
//   - int16, int32, uint32: two's complement, little-endian, 2 / 4 / 4 bytes;
//   - float, double: the IEEE bits, little-endian, 4 / 8 bytes, taken bit
//     for bit (a NaN keeps its payload, -0 stays -0);
//   - FixedText<N>: N single-byte (Latin-1) characters, blank-padded; a text
//     that was never written is N zero bytes;
//   - std::array<std::int16_t, N>: N int16 one after another (2 N bytes);
//   - skip(n): n filler bytes, zeros when written, ignored when read.
//
// A format writes its table down once, as a template walked in both
// directions:
//
//   template <class Io, class Record>
//   void transfer(Io& io, Record& r) {
//       io.field(r.Freq);   // offset 0, double
//       io.field(r.Level);  // offset 8, double
//   }
//
// and calls it with a SlotWriter and a const record to write, with a
// SlotReader and a record to fill to read.
#pragma once

#include "fixed_text.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rva::panel {

// Writes fields into one slot. The caller owns the slot and hands it over
// zeroed, so filler and never-written texts stay zero bytes. The writer
// never writes outside the slot: a table longer than the slot is a fault of
// the format, bytes beyond the end are dropped and offset() then exceeds
// the slot's size.
class SlotWriter {
public:
    explicit SlotWriter(std::span<std::uint8_t> slot) : slot_(slot) {}

    void field(std::int16_t value) { put(static_cast<std::uint16_t>(value), 2); }
    void field(std::int32_t value) { put(static_cast<std::uint32_t>(value), 4); }
    void field(std::uint32_t value) { put(value, 4); }
    void field(float value) { put(std::bit_cast<std::uint32_t>(value), 4); }
    void field(double value) { put(std::bit_cast<std::uint64_t>(value), 8); }
    template <std::size_t N>
    void field(const FixedText<N>& text) {
        // padded() is empty or exactly N characters; an empty one leaves
        // the zero bytes the slot starts with.
        const std::string& chars = text.padded();
        for (std::size_t k = 0; k < chars.size(); ++k) putByte(k, static_cast<std::uint8_t>(chars[k]));
        at_ += N;
    }
    template <std::size_t N>
    void field(const std::array<std::int16_t, N>& values) {
        for (const std::int16_t value : values) field(value);
    }
    void skip(std::size_t bytes) { at_ += bytes; }

    // Bytes walked so far: the offset of the next field.
    std::size_t offset() const { return at_; }

private:
    void putByte(std::size_t k, std::uint8_t byte) {
        if (at_ < slot_.size() && slot_.size() - at_ > k) slot_[at_ + k] = byte;
    }
    void put(std::uint64_t value, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) putByte(k, static_cast<std::uint8_t>(value >> (8 * k)));
        at_ += size;
    }

    std::span<std::uint8_t> slot_;
    std::size_t at_ = 0;
};

// Reads fields from the bytes of one slot. Safe for any size and content:
// the bytes may end anywhere, even before the first field. A number the
// bytes do not cover completely reads as 0, a text they do not cover
// completely as never-written (empty). An int16 array reads element by
// element: the elements the bytes cover are read, the others are 0. A text
// ends at its first zero byte, and one whose first byte is zero reads as
// never-written; the text read is then blank-padded to N as FixedText is.
// Bytes beyond the table are ignored. The bytes must outlive the reader.
class SlotReader {
public:
    explicit SlotReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void field(std::int16_t& value) { value = static_cast<std::int16_t>(static_cast<std::uint16_t>(get(2))); }
    void field(std::int32_t& value) { value = static_cast<std::int32_t>(static_cast<std::uint32_t>(get(4))); }
    void field(std::uint32_t& value) { value = static_cast<std::uint32_t>(get(4)); }
    void field(float& value) { value = std::bit_cast<float>(static_cast<std::uint32_t>(get(4))); }
    void field(double& value) { value = std::bit_cast<double>(get(8)); }
    template <std::size_t N>
    void field(FixedText<N>& text) {
        text.clear();
        if (covered(N)) {
            const std::string_view all(reinterpret_cast<const char*>(bytes_.data() + at_), N);
            if (all.front() != '\0') text = all.substr(0, all.find('\0'));
        }
        at_ += N;
    }
    template <std::size_t N>
    void field(std::array<std::int16_t, N>& values) {
        for (std::int16_t& value : values) field(value);
    }
    void skip(std::size_t bytes) { at_ += bytes; }

    // Bytes walked so far: the offset of the next field.
    std::size_t offset() const { return at_; }

private:
    bool covered(std::size_t size) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= size; }
    std::uint64_t get(std::size_t size) {
        std::uint64_t value = 0;
        if (covered(size))
            for (std::size_t k = 0; k < size; ++k) value |= static_cast<std::uint64_t>(bytes_[at_ + k]) << (8 * k);
        at_ += size;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace rva::panel
