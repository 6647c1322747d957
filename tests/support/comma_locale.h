// A German desktop for the tests: a locale whose decimal separator is a
// comma, as the program meets it when QApplication calls
// setlocale(LC_ALL, "") under LANG=de_DE.UTF-8.
//
// A machine that has no de_DE.UTF-8 gets one built with localedef (no root
// needed) into a folder of the build tree, once for all tests of that tree.
// localedef reads the locale sources of Debian's `locales` package; without
// them the tests that need the comma fail and say so.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rvatest {

inline constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

// While it lives, the process's C locale (all categories) is the comma
// locale; the locale in force before comes back when it ends. Use it in one
// thread while no other thread formats numbers.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Empty when localeconv() reports a comma as the decimal point; else
    // why not, and what to install.
    const std::string& error() const { return error_; }

private:
    std::string previous_;
    std::string error_;
};

// The variables ("NAME=value") that start a child process in the comma
// locale: LANG and LC_ALL, and LOCPATH when the locale had to be built.
// Empty, with `error` saying why, when there is no such locale.
std::vector<std::string> commaLocaleEnvironment(std::string& error);

// While it lives, the process's environment holds the variables of
// commaLocaleEnvironment(), so that a child started meanwhile inherits
// them; the earlier values come back when it ends. The test process's own
// locale does not change.
class CommaLocaleEnvironment {
public:
    CommaLocaleEnvironment();
    ~CommaLocaleEnvironment();
    CommaLocaleEnvironment(const CommaLocaleEnvironment&) = delete;
    CommaLocaleEnvironment& operator=(const CommaLocaleEnvironment&) = delete;

    // Empty when the variables are set; else why not.
    const std::string& error() const { return error_; }

private:
    // Each variable set, with its earlier value (none: it was unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> earlier_;
    std::string error_;
};

}  // namespace rvatest
