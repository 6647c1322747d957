#include "comma_locale.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace rvatest {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallHint = "install the locales package (apt-get install locales)";

bool commaInForce() {
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && conventions->decimal_point != nullptr &&
           std::strcmp(conventions->decimal_point, ",") == 0;
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void restoreVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::string currentLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    return current != nullptr ? current : "C";
}

// setlocale(LC_ALL, the comma locale), with LOCPATH naming `folder` for the
// call when it is not empty. glibc reads LOCPATH on each call and keeps
// what it loaded, so the variable need not outlive the call; left set, it
// would hide the system's locales from a later switch back.
bool switchTo(const std::string& folder) {
    const auto earlier = variable("LOCPATH");
    if (!folder.empty()) ::setenv("LOCPATH", folder.c_str(), 1);
    const bool switched = std::setlocale(LC_ALL, kCommaLocaleName) != nullptr && commaInForce();
    if (!folder.empty()) restoreVariable("LOCPATH", earlier);
    return switched;
}

// Whether the comma locale loads from `folder` ("" for the system's own);
// the locale in force stays.
bool loads(const std::string& folder) {
    const std::string before = currentLocale();
    const bool switched = switchTo(folder);
    std::setlocale(LC_ALL, before.c_str());
    return switched;
}

// Runs localedef to build the comma locale as `target`; "" when it wrote
// one, else why not.
std::string runLocaledef(const std::string& target) {
    std::string in = "de_DE", charmap = "UTF-8";
    std::string program = "localedef", i = "-i", f = "-f", out = target;
    char* argv[] = {program.data(), i.data(), in.data(), f.data(), charmap.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "localedef", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::string("localedef cannot be started: ") + std::strerror(spawned);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // localedef exits with 1 after mere warnings, the locale written all the
    // same: what counts is whether it is there and loads.
    std::error_code ignored;
    if (fs::exists(target + "/LC_NUMERIC", ignored)) return {};
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "ended by signal " + std::to_string(WTERMSIG(status));
    return "localedef -i de_DE -f UTF-8 " + target + " wrote no locale (" + how + ")";
}

// Builds the comma locale into `folder`. Built under a name of its own and
// renamed into place, so that tests running at the same time never load a
// half-written locale. "" on success, else why not.
std::string build(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot create " + folder + ": " + error.message();
    const std::string building = folder + "/" + kCommaLocaleName + ".building." + std::to_string(::getpid());
    const std::string target = folder + "/" + kCommaLocaleName;
    fs::remove_all(building, error);
    const std::string why = runLocaledef(building);
    // A failed rename means another test put one there first.
    if (!why.empty() || ::rename(building.c_str(), target.c_str()) != 0) fs::remove_all(building, error);
    return why;
}

struct Source {
    std::string folder;  // LOCPATH for the locale; "" for the system's own
    std::string error;   // not empty when there is no comma locale
};

// Where the comma locale comes from, found once per process. The folder is
// tried only once it holds a locale: glibc remembers a locale it did not
// find there and would not look again after the build.
const Source& commaLocaleSource() {
    static const Source source = [] {
        if (loads("")) return Source {};
        const std::string folder = RVA_TEST_LOCALE_DIR;
        std::error_code ignored;
        std::string why;
        if (!fs::exists(folder + "/" + kCommaLocaleName + "/LC_NUMERIC", ignored)) why = build(folder);
        if (why.empty() && loads(folder)) return Source {folder, ""};
        if (why.empty()) why = "the one built in " + folder + " does not load (remove that folder to build it afresh)";
        return Source {"", std::string("the tests need the locale ") + kCommaLocaleName +
                               ", which this machine lacks, and " + why + "; " + kInstallHint};
    }();
    return source;
}

}  // namespace

CommaLocale::CommaLocale() : previous_(currentLocale()) {
    const Source& source = commaLocaleSource();
    error_ = source.error;
    if (error_.empty() && !switchTo(source.folder))
        error_ = std::string("the locale ") + kCommaLocaleName + " does not load or has no decimal comma";
}

CommaLocale::~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

std::vector<std::string> commaLocaleEnvironment(std::string& error) {
    const Source& source = commaLocaleSource();
    error = source.error;
    if (!error.empty()) return {};
    std::vector<std::string> variables = {std::string("LANG=") + kCommaLocaleName,
                                          std::string("LC_ALL=") + kCommaLocaleName};
    if (!source.folder.empty()) variables.push_back("LOCPATH=" + source.folder);
    return variables;
}

CommaLocaleEnvironment::CommaLocaleEnvironment() {
    for (const std::string& entry : commaLocaleEnvironment(error_)) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        earlier_.emplace_back(name, variable(name.c_str()));
        ::setenv(name.c_str(), entry.c_str() + equals + 1, 1);
    }
}

CommaLocaleEnvironment::~CommaLocaleEnvironment() {
    for (auto it = earlier_.rbegin(); it != earlier_.rend(); ++it) restoreVariable(it->first, it->second);
}

}  // namespace rvatest
