// A text field of the settings record and the data files.
#pragma once

#include "text_rules.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rva::panel {

// A fixed-length text of N single-byte (Latin-1) characters. Empty (no
// characters at all) until first written; once written it holds exactly N
// characters, shorter contents filled with blanks and longer ones cut.
// Readers take trimmed(). The GUI converts with latin1ToUtf8/utf8ToLatin1.
template <std::size_t N>
class FixedText {
public:
    static constexpr std::size_t kLength = N;

    FixedText() = default;
    // Assigns Latin-1 characters.
    FixedText& operator=(std::string_view latin1) {
        text_ = fixedLength(latin1, N);
        return *this;
    }
    void assignUtf8(std::string_view utf8) { *this = utf8ToLatin1(utf8); }
    void clear() { text_.clear(); }

    bool empty() const { return text_.empty(); }
    // Empty, or exactly N characters.
    const std::string& padded() const { return text_; }
    // Without surrounding blanks, Latin-1 and UTF-8.
    std::string trimmed() const { return rva::panel::trimmed(text_); }
    std::string trimmedUtf8() const { return latin1ToUtf8(rva::panel::trimBlanks(text_)); }

    bool operator==(const FixedText&) const = default;

private:
    std::string text_;
};

}  // namespace rva::panel
