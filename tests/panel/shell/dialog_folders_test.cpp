// The folders the file dialogs remember: which kind a filter asks for, the
// file's text, and the presenter that proposes and keeps them, with a
// writer the test runs by hand.
#include "dialog_folders.h"

#include "file_io.h"
#include "manual_disk_writer.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace rva::panel;

namespace {

// A dialog's filter decides the kind of file, and each kind has one remembered folder.
// FolderMemoryPresenter wraps another presenter, moves the proposed path into the kind's folder
// and writes the folders to a small text file when a choice changes them. Disk work waits in
// writer_ and its outcome in gui_, so a test calls runAll() and then runPending() before it looks
// at the results.
TEST(DialogFolders, KindsPathsAndText) {
    const struct {
        Presenter::Filter filter;
        std::optional<FileKind> kind;
    } kinds[] = {
        {{{"RVA-236 Files(*.spf)", "*.spf"}}, FileKind::Records},
        {{{"CSV File (*.csv)", "*.csv"}}, FileKind::Traces},
        {{{"PNG Picture (*.png)", "*.png"}, {"SVG Drawing (*.svg)", "*.svg"}}, FileKind::Pictures},
        {{{"RVA-236 setup", "*.scpi"}}, FileKind::Setups},
        {{{"Limit File(*.lim)", "*.lim"}}, std::nullopt},
        {{{"Text File (*.txt)", "*.txt"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& k : kinds) EXPECT_EQ(fileKindOf(k.filter), k.kind) << k.filter.size();

    // Only the part after the last slash is kept from the proposed path, and a folder's own
    // trailing slash is not doubled. With no file name, as in an empty path or one ending in a
    // slash, the result is the folder with a slash.
    EXPECT_EQ(inFolder("/shots/20011205_153709.csv", "/data/csv"), "/data/csv/20011205_153709.csv");
    EXPECT_EQ(inFolder("20011205_153709.csv", "/data/csv/"), "/data/csv/20011205_153709.csv");
    EXPECT_EQ(inFolder("", "/data/runs"), "/data/runs/");
    EXPECT_EQ(inFolder("/opt/rvapanel/Setups/", "/home/ann/setups"), "/home/ann/setups/");

    // Indexed by FileKind. Kinds left empty get no line in the text, and a folder may contain
    // spaces.
    DialogFolders folders;
    folders[static_cast<std::size_t>(FileKind::Records)] = "/data/runs";
    folders[static_cast<std::size_t>(FileKind::Setups)] = "/home/ann/my setups";
    EXPECT_EQ(formatDialogFolders(folders), "records=/data/runs\nsetups=/home/ann/my setups\n");
    // A \r at a line's end, a line without an equals sign and an unknown key are all passed over;
    // an empty value equals no folder.
    EXPECT_EQ(parseDialogFolders("records=/data/runs\r\nsetups=/home/ann/my setups\nnoise\ncolour=red\ntraces=\n"),
              folders);
}

class FolderMemory : public ::testing::Test {
protected:
    std::string file() const { return temp_.path() + "/rvapanel-folders.ini"; }
    rvatest::TempFolder temp_;
    ManualDispatcher gui_;
    // Takes gui_, so it must be declared after it.
    rvatest::ManualDiskWriter writer_ {gui_};
    RecordingPresenter inner_;
};

TEST_F(FolderMemory, AChosenFolderIsProposedForItsKindOnly) {
    const Presenter::Filter records {{"RVA-236 Files(*.spf)", "*.spf"}};
    const Presenter::Filter traces {{"CSV File (*.csv)", "*.csv"}};
    {
        FolderMemoryPresenter presenter(inner_, writer_, file());
        presenter.restore();
        // No file exists yet on this first run, which must pass without a message; the last check
        // of the test covers this too.
        writer_.runAll();
        gui_.runPending();
        // A cancelled dialog keeps nothing.
        EXPECT_EQ(presenter.openFile("Open", "", records), std::nullopt);
        // No write may be queued for the cancelled dialog, since no folder changed.
        EXPECT_EQ(writer_.queued(), 0u);
        // The paths the inner presenter answers its dialogs with; while it is empty, as above, a
        // dialog counts as cancelled.
        inner_.paths = {"/data/runs/monday.spf"};
        EXPECT_EQ(presenter.saveFile("Save As", "", records), "/data/runs/monday.spf");
        writer_.runAll();
        gui_.runPending();
    }
    std::ifstream in(file());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "records=/data/runs");

    // The next run reads the file; the records dialog starts there, a CSV
    // dialog where it always did.
    FolderMemoryPresenter again(inner_, writer_, file());
    again.restore();
    writer_.runAll();
    gui_.runPending();
    // Forgets the first presenter's dialogs, as both share inner_, so that entries 0 and 1 below
    // belong to this run.
    inner_.dialogs.clear();
    again.openFile("Open", "", records);
    again.saveFile("Save Trace", "/shots/20011205_153709.csv", traces);
    ASSERT_EQ(inner_.dialogs.size(), 2u);
    EXPECT_EQ(inner_.dialogs[0].startPath, "/data/runs/");
    EXPECT_EQ(inner_.dialogs[1].startPath, "/shots/20011205_153709.csv");
    EXPECT_TRUE(inner_.messages.empty());
}

TEST_F(FolderMemory, AFileThatCannotBeWrittenIsSaidOnceWithItsPath) {
    // The parent folder is missing, so writing the file fails.
    const std::string unreachable = temp_.path() + "/missing/rvapanel-folders.ini";
    FolderMemoryPresenter presenter(inner_, writer_, unreachable);
    const Presenter::Filter pictures {{"PNG Picture (*.png)", "*.png"}};
    // Two different folders, so the second choice changes the remembered text again; the failure
    // must still be reported just once.
    inner_.paths = {"/data/a/one.png", "/data/b/two.png"};
    presenter.saveFile("Save Picture", "", pictures);
    presenter.saveFile("Save Picture", "", pictures);
    writer_.runAll();
    gui_.runPending();
    ASSERT_EQ(inner_.messages.size(), 1u);
    EXPECT_EQ(inner_.messages[0].text,
              unreachable + ": No such file or directory\nThe file dialogs will not remember their folders.");
    // Still remembered for this run.
    EXPECT_EQ(presenter.folders()[static_cast<std::size_t>(FileKind::Pictures)], "/data/b");
}

}  // namespace
