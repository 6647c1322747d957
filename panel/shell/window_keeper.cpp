/*
 * Move, resize, show and hide events of the watched objects restart a short timer, and when it
 * runs out the owner's `save_` callback is called. File work goes through the disk writer in pairs
 * of lambdas: the first does the work, the second deals with the result and reaches the keeper
 * only through a QPointer. A close of the main window saves at once and holds off the timer for
 * that turn of the event loop.
 */
#include "window_keeper.h"

#include "file_io.h"

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <span>

namespace rva::panel {

WindowKeeper::WindowKeeper(DiskWriter& writer, Presenter& presenter, QObject& mainWindow, std::string path,
                           std::string title, std::function<void()> save, std::function<QWidget*()> frame)
    : writer_(writer),
      presenter_(presenter),
      main_(mainWindow),
      path_(std::move(path)),
      title_(std::move(title)),
      save_(std::move(save)),
      frame_(std::move(frame)) {
    saveTimer_.setSingleShot(true);
    // Each start() begins the count again, so a drag whose events come less than 300 ms apart ends
    // in one save after the last of them.
    saveTimer_.setInterval(300);
    QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { save_(); });
    watch(&main_);
}

void WindowKeeper::saveSoon() {
    if (!mainClosing_) saveTimer_.start();
}

void WindowKeeper::write(std::string text) {
    // Shared by both lambdas, since write() has returned before they are done with it.
    auto error = std::make_shared<std::string>();
    writer_.submit(
        [path = path_, text = std::move(text), error] {
            *error = replaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                 OldTail::Drop);
        },
        // The keeper goes before the writer when the program ends.
        [keeper = QPointer<WindowKeeper>(this), error] {
            if (!keeper || error->empty() || keeper->saveReported_) return;
            keeper->saveReported_ = true;
            keeper->presenter_.message(*error, keeper->title_);
        });
}

void WindowKeeper::read(std::function<void(const std::string&)> use) {
    auto file = std::make_shared<SmallFile>();
    writer_.submit([path = path_, file] { *file = readSmallFile(path, kMaxSettingsFileBytes); },
                   [keeper = QPointer<WindowKeeper>(this), use = std::move(use), file] {
                       // No file yet is a first run, nothing to tell.
                       if (keeper && !file->error.empty() && !file->missing)
                           keeper->presenter_.message(
                               file->error + "\nThe window starts closed, with its default settings.", keeper->title_);
                       // Called even when the keeper is gone or the read failed, so `use` must
                       // guard whatever it captures.
                       use(file->text);
                   });
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &main_) {
        if (event->type() == QEvent::Close) {
            // Saved as it stands, before the main window closes it; a child
            // that refuses to close keeps the program running.
            saveTimer_.stop();
            save_();
            // Set after the save: the hide events that follow from the close must not store the
            // window as closed. The zero timer clears it once the event loop runs again, so saving
            // resumes if the close was refused.
            mainClosing_ = true;
            QTimer::singleShot(0, this, [this] { mainClosing_ = false; });
        }
    } else if (watched != nullptr) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Show:
            saveSoon();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rva::panel
