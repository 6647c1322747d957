// The folder each kind of file was last chosen in, proposed by the next
// dialog for that kind, also after the program ends and starts again:
// trace record files (.spf), saved traces (.csv), pictures (.png, .svg) and
// setups (.scpi). A small text file of its own, rvapanel-folders.ini in the
// program's folder, one "kind=folder" a line ("records=/data/runs").
//
// The dialogs whose folder is fixed keep it: the limit editor's files live
// in the Working folder, the converter's target goes beside its source, the
// logo is looked for beside the logo shown, and snapshots go to the
// snapshot folder without a dialog.
#pragma once

#include "disk_writer.h"
#include "presenter.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rva::panel {

inline constexpr std::string_view kDialogFoldersFileName = "rvapanel-folders.ini";

enum class FileKind { Records, Traces, Pictures, Setups };
inline constexpr std::size_t kFileKinds = 4;
// The kind a dialog's filter asks for, by its first pattern: "*.spf",
// "*.csv", "*.png" or "*.svg", "*.scpi"; none for any other.
std::optional<FileKind> fileKindOf(const Presenter::Filter& filter);

// A folder per kind; empty while none was chosen.
using DialogFolders = std::array<std::string, kFileKinds>;
// "records=/data/runs\ntraces=/data/csv\n" (kinds with a folder only).
std::string formatDialogFolders(const DialogFolders& folders);
// Unknown keys, empty folders and malformed lines are skipped.
DialogFolders parseDialogFolders(std::string_view text);

// Where a dialog proposed `startPath` starts when its kind was last chosen
// in `folder`: the file name of `startPath` (empty when it ends with "/")
// in `folder` ("/data/csv/20011205_153709.csv", or "/data/runs/").
std::string inFolder(const std::string& startPath, const std::string& folder);

// The program's presenter with the memory of folders: messages go through
// unchanged; a file dialog of a kind above starts in the folder last chosen
// for that kind, and a file chosen there makes its folder the one to
// propose next. The file is read once, by restore(), and written after
// each change, both on the writer thread (temporary file, then rename);
// a failure to read or write it is said once, titled "rvapanel".
class FolderMemoryPresenter : public Presenter {
public:
    // `inner` and `writer` must outlive the object.
    FolderMemoryPresenter(Presenter& inner, DiskWriter& writer, std::string path);

    // Reads the file; the folders it holds count once it has been read.
    void restore();
    const DialogFolders& folders() const { return folders_; }

    Answer message(const std::string& text, const std::string& title, Buttons buttons = Buttons::Ok) override {
        return inner_.message(text, title, buttons);
    }
    std::optional<std::string> openFile(const std::string& title, const std::string& startPath,
                                        const Filter& filter) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& startPath,
                                        const Filter& filter) override;
    std::optional<SaveChoice> saveFileWithType(const std::string& title, const std::string& startPath,
                                               const Filter& filter) override;

private:
    std::string proposed(const std::string& startPath, const Filter& filter) const;
    void remember(const std::string& chosen, const Filter& filter);

    Presenter& inner_;
    DiskWriter& writer_;
    std::string path_;
    DialogFolders folders_;
    bool failureSaid_ = false;
    // The writer's answers come back on the GUI thread, perhaps after the
    // presenter went: they look here first.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace rva::panel
