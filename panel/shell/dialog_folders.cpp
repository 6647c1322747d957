/*
 * Wraps the program's file dialogs so that each starts in the folder last used for its kind of
 * file. A dialog call runs through three steps: proposed() swaps the folder of the start path, the
 * inner presenter asks the operator, and remember() keeps the folder of the answer. The filter's
 * first pattern picks the slot in folders_ for both ends. The slots are changed on the GUI thread
 * only; the writer thread gets copies and hands its results back through shared objects.
 */
#include "dialog_folders.h"

#include "file_io.h"
#include "settings_lines.h"
#include "text_rules.h"

#include <cstdint>
#include <memory>
#include <span>

namespace rva::panel {

namespace {

// In the order of FileKind, because indexOf() turns the enumerator straight into a position:
// Pictures is 2 and gives "pictures". These words are also the keys in the stored file, so
// renaming one makes the folder saved under the old word go unread.
constexpr std::array<std::string_view, kFileKinds> kKindKeys = {"records", "traces", "pictures", "setups"};
// A few folder names.
constexpr std::size_t kMaxFoldersFileBytes = 64 * 1024;
constexpr const char* kFoldersTitle = "rvapanel";

std::size_t indexOf(FileKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

std::optional<FileKind> fileKindOf(const Presenter::Filter& filter) {
    if (filter.empty()) return std::nullopt;
    // Upper case makes "*.csv" and "*.CSV" the same kind. The whole pattern must match, so an
    // entry listing two patterns together, such as "*.png *.svg", has no kind.
    const std::string pattern = upperAscii(trimmed(filter.front().second));
    if (pattern == "*.SPF") return FileKind::Records;
    if (pattern == "*.CSV") return FileKind::Traces;
    if (pattern == "*.PNG" || pattern == "*.SVG") return FileKind::Pictures;
    if (pattern == "*.SCPI") return FileKind::Setups;
    return std::nullopt;
}

std::string formatDialogFolders(const DialogFolders& folders) {
    std::string out;
    for (std::size_t k = 0; k < kFileKinds; ++k) {
        if (folders[k].empty()) continue;
        out += kKindKeys[k];
        out += '=';
        out += folders[k];
        out += '\n';
    }
    return out;
}

DialogFolders parseDialogFolders(std::string_view text) {
    DialogFolders folders;
    // A key that appears twice keeps the folder from its last call, as each match overwrites the
    // slot.
    forEachSetting(text, [&folders](std::string_view key, std::string_view value) {
        for (std::size_t k = 0; k < kFileKinds; ++k)
            if (key == kKindKeys[k] && !value.empty()) folders[k] = std::string(value);
    });
    return folders;
}

// Only the part after the last slash is kept: "/tmp/a.csv" with "/data" gives "/data/a.csv". A
// folder that already ends in a slash, such as "/", gets no second one. proposed() never passes an
// empty folder, which would come out as the root.
std::string inFolder(const std::string& startPath, const std::string& folder) {
    const std::size_t slash = startPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? startPath : startPath.substr(slash + 1);
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    return out + name;
}

FolderMemoryPresenter::FolderMemoryPresenter(Presenter& inner, DiskWriter& writer, std::string path)
    : inner_(inner),
      writer_(writer),
      path_(std::move(path)) {}

void FolderMemoryPresenter::restore() {
    auto file = std::make_shared<SmallFile>();
    // The job works on its own copy of the path and on the shared result, never on this object,
    // which may be gone by the time the job runs.
    writer_.submit([path = path_, file] { *file = readSmallFile(path, kMaxFoldersFileBytes); },
                   [this, alive = std::weak_ptr<int>(alive_), file] {
                       // Has to come before any use of a member: once the presenter is destroyed,
                       // alive_ is gone and the lock fails.
                       if (!alive.lock()) return;
                       // No file yet is a first run, nothing to tell.
                       if (!file->error.empty()) {
                           if (!file->missing)
                               inner_.message(file->error + "\nThe file dialogs start in their usual folders.",
                                              kFoldersTitle);
                           return;
                       }
                       const DialogFolders read = parseDialogFolders(file->text);
                       // A folder chosen meanwhile stays.
                       for (std::size_t k = 0; k < kFileKinds; ++k)
                           if (folders_[k].empty()) folders_[k] = read[k];
                   });
}

std::string FolderMemoryPresenter::proposed(const std::string& startPath, const Filter& filter) const {
    const std::optional<FileKind> kind = fileKindOf(filter);
    if (!kind || folders_[indexOf(*kind)].empty()) return startPath;
    return inFolder(startPath, folders_[indexOf(*kind)]);
}

// Keeps what stands before the last slash: "/data/runs/a.spf" gives "/data/runs", and "/a.spf"
// gives "/" rather than an empty string, which would mean no folder. A name without a slash, or a
// filter without a kind, changes nothing.
void FolderMemoryPresenter::remember(const std::string& chosen, const Filter& filter) {
    const std::optional<FileKind> kind = fileKindOf(filter);
    const std::size_t slash = chosen.find_last_of('/');
    if (!kind || slash == std::string::npos) return;
    const std::string folder = slash == 0 ? std::string("/") : chosen.substr(0, slash);
    std::string& kept = folders_[indexOf(*kind)];
    // The same folder again costs no write to disk.
    if (kept == folder) return;
    // Must be stored before the job is made, because the text to write is formatted from folders_
    // at that moment and then belongs to the job.
    kept = folder;
    auto error = std::make_shared<std::string>();
    writer_.submit(
        [path = path_, text = formatDialogFolders(folders_), error] {
            *error = replaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                 OldTail::Drop);
        },
        [this, alive = std::weak_ptr<int>(alive_), error] {
            // After the first failed write has been reported, later ones stay silent for the life
            // of this object, though each change is still tried.
            if (!alive.lock() || error->empty() || failureSaid_) return;
            failureSaid_ = true;
            inner_.message(*error + "\nThe file dialogs will not remember their folders.", kFoldersTitle);
        });
}

std::optional<std::string> FolderMemoryPresenter::openFile(const std::string& title, const std::string& startPath,
                                                           const Filter& filter) {
    std::optional<std::string> chosen = inner_.openFile(title, proposed(startPath, filter), filter);
    // A cancelled dialog leaves the memory as it was. The trimming serves only the folder; the
    // caller gets the path exactly as the inner presenter gave it.
    if (chosen) remember(trimmed(*chosen), filter);
    return chosen;
}

std::optional<std::string> FolderMemoryPresenter::saveFile(const std::string& title, const std::string& startPath,
                                                           const Filter& filter) {
    std::optional<std::string> chosen = inner_.saveFile(title, proposed(startPath, filter), filter);
    if (chosen) remember(trimmed(*chosen), filter);
    return chosen;
}

std::optional<Presenter::SaveChoice> FolderMemoryPresenter::saveFileWithType(const std::string& title,
                                                                             const std::string& startPath,
                                                                             const Filter& filter) {
    std::optional<SaveChoice> chosen = inner_.saveFileWithType(title, proposed(startPath, filter), filter);
    // The kind comes from the filter's first pattern, not from the type chosen in the dialog: with
    // "*.png" first, a file saved as .svg still counts as a picture.
    if (chosen) remember(trimmed(chosen->path), filter);
    return chosen;
}

}  // namespace rva::panel
