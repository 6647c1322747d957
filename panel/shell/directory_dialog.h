// The directory chooser Dialog (caption "Open"), opened by the settings
// window to pick the snapshot folder. There are no drive letters here, so
// the "drives" of Drive1 are mount points (see mount_points.h).
//
// Controls (objectName: what it is):
//   Label2 "Drive :"       Drive1 the mount points; starts on the one that
//                                 holds the start directory
//   Label1 "Directory :"   Dir1   the folder tree of the selected mount
//                                 point; its current folder is the result
//   OKButton "OK"          emits directoryChosen(full path) and closes
//   CancelButton "Cancel"  closes; nothing is emitted (Escape does the same)
//
// The chooser is not modal: open it with show(). It keeps nothing between
// openings; create one per use (set Qt::WA_DeleteOnClose to have it
// deleted when it closes).
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace rva::panel {

class Presenter;

class DirectoryDialog : public QDialog {
    Q_OBJECT
public:
    // The running system's mount points, starting on the current directory.
    explicit DirectoryDialog(Presenter& presenter, QWidget* parent = nullptr);
    // Drive1 lists `mountPoints` (absolute paths; "/" when empty); the
    // chooser starts on `startDirectory` and on the mount point that holds
    // it (the first mount point when none does). `presenter` must outlive
    // the dialog.
    DirectoryDialog(Presenter& presenter, std::vector<std::string> mountPoints, const QString& startDirectory,
                    QWidget* parent = nullptr);
    ~DirectoryDialog() override;

    // The full path of Dir1's current folder: the selected folder, or the
    // mount point itself while no folder below it is selected.
    QString currentDirectory() const;
    // The mount point Dir1 shows.
    QString currentMountPoint() const { return mountPoint_; }

    // Makes `path` Dir1's current folder when it lies on the mount point
    // shown (returns false and changes nothing otherwise).
    bool selectDirectory(const QString& path);

signals:
    void directoryChosen(const QString& fullPath);

private:
    // Drive1 changed: show the new mount point in Dir1, or report why it
    // cannot be listed ("Permission denied(13)", titled "Open Error") and
    // go back to the previous one.
    void changeDrive(int index);
    void showMountPoint(const QString& mountPoint);
    void chooseAndClose();

    Presenter& presenter_;
    QLabel* driveLabel_;
    QComboBox* drives_;
    QLabel* directoryLabel_;
    QTreeView* directories_;
    QFileSystemModel* model_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QString mountPoint_;
    int driveIndex_ = 0;
};

}  // namespace rva::panel
