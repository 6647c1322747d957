/*
 * Lets the operator pick a folder by choosing a mount point and then a folder in the tree below
 * it. The constructor fills the mount point list and positions the tree; after that, each list
 * change goes through changeDrive, which tests the mount point before showMountPoint re-roots the
 * tree. The mount point itself has no row in the tree, so "no current index" stands for it, and
 * selectDirectory and currentDirectory both follow that convention. driveIndex_ and mountPoint_
 * describe the mount point on show and must change together.
 */
#include "directory_dialog.h"

#include "mount_points.h"
#include "presenter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <optional>

namespace rva::panel {
namespace {

// Why a folder cannot be listed, as the platform's error description
// immediately followed by the error number: "Permission denied(13)".
std::optional<std::string> listingError(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    DIR* dir = ::opendir(native.constData());
    if (dir) {
        ::closedir(dir);
        return std::nullopt;
    }
    // Saved at once, because the string building below may call functions that overwrite errno.
    const int error = errno;
    return std::string(std::strerror(error)) + "(" + std::to_string(error) + ")";
}

// Whether `path` is `folder` or lies below it (both clean absolute paths).
bool isAtOrBelow(const QString& path, const QString& folder) {
    // The root needs its own case: appending a slash would give "//", which no clean path starts
    // with.
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    // The added slash stops a sibling from matching: "/media/usb2" is not below "/media/usb",
    // though it starts with the same characters.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

DirectoryDialog::DirectoryDialog(Presenter& presenter, QWidget* parent)
    : DirectoryDialog(presenter, readMountPoints(), QDir::currentPath(), parent) {}

DirectoryDialog::DirectoryDialog(Presenter& presenter, std::vector<std::string> mountPoints,
                                 const QString& startDirectory, QWidget* parent)
    : QDialog(parent),
      presenter_(presenter),
      driveLabel_(new QLabel(QStringLiteral("Drive :"), this)),
      drives_(new QComboBox(this)),
      directoryLabel_(new QLabel(QStringLiteral("Directory :"), this)),
      directories_(new QTreeView(this)),
      model_(new QFileSystemModel(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Open"));
    setModal(false);

    driveLabel_->setObjectName(QStringLiteral("Label2"));
    driveLabel_->setBuddy(drives_);
    drives_->setObjectName(QStringLiteral("Drive1"));
    // The lists show no caption of their own; the labels and the buttons
    // are read out by what they show.
    drives_->setAccessibleName(QStringLiteral("Drive"));
    directoryLabel_->setObjectName(QStringLiteral("Label1"));
    directoryLabel_->setBuddy(directories_);
    directories_->setObjectName(QStringLiteral("Dir1"));
    directories_->setAccessibleName(QStringLiteral("Directory"));
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    directories_->setModel(model_);
    directories_->setHeaderHidden(true);
    // Column 0 holds the folder name; only the file details after it are hidden.
    for (int column = 1; column < model_->columnCount(); ++column) directories_->hideColumn(column);
    directories_->setSelectionMode(QAbstractItemView::SingleSelection);
    directories_->setSortingEnabled(true);
    // Enabling sorting applies the header's current order, so the order by name is set explicitly;
    // with the header hidden, the operator cannot click to change it.
    directories_->sortByColumn(0, Qt::AscendingOrder);
    directories_->setFocusPolicy(Qt::StrongFocus);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(driveLabel_);
    layout->addWidget(drives_);
    layout->addWidget(directoryLabel_);
    layout->addWidget(directories_, 1);
    layout->addLayout(buttons);
    setTabOrder(drives_, directories_);
    setTabOrder(directories_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    resize(360, 420);

    // Guarantees at least one entry, so index 0 is a valid fallback below.
    if (mountPoints.empty()) mountPoints.push_back("/");
    for (const std::string& mount : mountPoints) drives_->addItem(QString::fromStdString(mount));

    // Made absolute and clean because isAtOrBelow compares plain text and does not resolve ".." or
    // relative paths.
    const QString start = QDir::cleanPath(QDir(startDirectory).absolutePath());
    const std::string holding = mountPointHolding(mountPoints, start.toStdString());
    // findText returns -1 when there is no match, which max turns into the first entry.
    driveIndex_ = holding.empty() ? 0 : std::max(0, drives_->findText(QString::fromStdString(holding)));
    drives_->setCurrentIndex(driveIndex_);
    showMountPoint(drives_->itemText(driveIndex_));
    // The result may be ignored: on failure the tree stays on the mount point with nothing
    // selected.
    selectDirectory(start);

    // Connected after the initial setup, so the starting mount point is shown without passing
    // through changeDrive and its listing test.
    connect(drives_, &QComboBox::currentIndexChanged, this, &DirectoryDialog::changeDrive);
    connect(okButton_, &QPushButton::clicked, this, &DirectoryDialog::chooseAndClose);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

DirectoryDialog::~DirectoryDialog() = default;

void DirectoryDialog::changeDrive(int index) {
    if (index < 0 || index == driveIndex_) return;
    const QString mountPoint = drives_->itemText(index);
    // Tested before any member changes, so a failure leaves the tree, mountPoint_ and driveIndex_
    // as they were.
    if (const auto error = listingError(mountPoint)) {
        {
            // Drive1 goes back to the drive Dir1 still shows.
            const QSignalBlocker blocker(drives_);
            drives_->setCurrentIndex(driveIndex_);
        }
        presenter_.message(*error, "Open Error", Presenter::Buttons::Ok);
        return;
    }
    driveIndex_ = index;
    showMountPoint(mountPoint);
}

void DirectoryDialog::showMountPoint(const QString& mountPoint) {
    mountPoint_ = mountPoint;
    directories_->setRootIndex(model_->setRootPath(mountPoint));
    // Drops the folder selected under the previous mount point, so currentDirectory falls back to
    // the new one.
    directories_->setCurrentIndex(QModelIndex());
    directories_->clearSelection();
}

bool DirectoryDialog::selectDirectory(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    // Both tests come before any change to the tree, which keeps the selection intact on refusal.
    if (!isAtOrBelow(clean, mountPoint_) || !QFileInfo(clean).isDir()) return false;
    if (clean == mountPoint_) {
        directories_->setCurrentIndex(QModelIndex());
        directories_->clearSelection();
        return true;
    }
    const QModelIndex index = model_->index(clean);
    if (!index.isValid()) return false;
    directories_->setCurrentIndex(index);
    directories_->scrollTo(index);
    return true;
}

QString DirectoryDialog::currentDirectory() const {
    const QModelIndex current = directories_->currentIndex();
    if (!current.isValid()) return mountPoint_;
    const QString path = model_->filePath(current);
    // A current folder outside the mount point is never returned: with "/media/usb" shown, "/home"
    // yields "/media/usb".
    return isAtOrBelow(path, mountPoint_) ? path : mountPoint_;
}

void DirectoryDialog::chooseAndClose() {
    // Emitted before accept, so directly connected receivers run before the dialog closes.
    emit directoryChosen(currentDirectory());
    accept();
}

}  // namespace rva::panel
