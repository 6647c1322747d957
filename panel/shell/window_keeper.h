// Keeps the small settings file of one of the extra windows (the
// Waterfall's, the Measure window's) in step with the window: the window
// moved, resized, docked, floated or closed is saved a moment later, once a
// drag has ended. A close that comes from the main window closing is no close
// of the window: it is open when the program ends, and opens again at the
// next start. The file is written and read on the writer thread.
#pragma once

#include "disk_writer.h"
#include "presenter.h"

#include <QMdiSubWindow>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>

namespace rva::panel {

class WindowKeeper : public QObject {
public:
    // `save` builds the file's text and hands it to write(); `frame` is the
    // window's frame (null until it was opened): a window of its own, an
    // MDI sub-window, or a widget docked in the main window; `title` heads the message
    // that says the file could not be written. Watches `mainWindow`, which
    // must outlive the keeper.
    WindowKeeper(DiskWriter& writer, Presenter& presenter, QObject& mainWindow, std::string path, std::string title,
                 std::function<void()> save, std::function<QWidget*()> frame);

    // Also watches `object` (the frame, the widget docked) once the window
    // is opened.
    void watch(QObject* object) { object->installEventFilter(this); }
    void saveSoon();

    // The window's open state and frame into `settings` (fields open, x, y,
    // width, height). The frame is that of a window of its own or of an
    // MDI sub-window; docked, the window keeps the frame it last had as
    // one. A minimised window keeps the frame it had before, so that it
    // opens again at its size rather than as its title bar.
    template <class Settings>
    void takeFrame(Settings& settings) const {
        settings.open = frame_()->isVisible();
        noteFrame();
        const QRect kept = normalFrame_;
        settings.x = kept.x();
        settings.y = kept.y();
        settings.width = kept.width();
        settings.height = kept.height();
    }
    // Keeps the window's frame as it stands, when it has one and is not
    // minimised; docked, the frame it last had stays kept.
    void noteFrame() const {
        const QWidget* frame = frame_();
        if (hasFrame(frame) && !frame->isMinimized()) normalFrame_ = frame->geometry();
    }
    // The frame last taken or restored onto the window, if it has one to
    // take (a window of its own, an MDI sub-window); false when there was
    // none yet.
    bool applyFrame() const {
        QWidget* frame = frame_();
        if (!normalFrame_.isValid() || !hasFrame(frame)) return false;
        frame->setGeometry(normalFrame_);
        return true;
    }
    // The frame `settings` keep, if any, onto the opened window.
    template <class Settings>
    void restoreFrame(const Settings& settings) const {
        if (settings.width <= 0 || settings.height <= 0) return;
        normalFrame_ = QRect(settings.x, settings.y, settings.width, settings.height);
        if (QWidget* frame = frame_(); hasFrame(frame)) frame->setGeometry(normalFrame_);
    }

    // Replaces the file with `text`. A failure is told once a run: the next
    // change would only say it again.
    void write(std::string text);
    // Hands the file's text to `use` on the GUI thread: empty when there is
    // none, and when it cannot be read, which is told with the path and the
    // reason. Only a regular file of at most kMaxSettingsFileBytes is read;
    // a FIFO, a device or a folder of that name is refused without waiting.
    void read(std::function<void(const std::string&)> use);
    // The program writes a few hundred bytes.
    static constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool hasFrame(const QWidget* frame) {
        return frame->isWindow() || qobject_cast<const QMdiSubWindow*>(frame) != nullptr;
    }

    DiskWriter& writer_;
    Presenter& presenter_;
    QObject& main_;
    std::string path_;
    std::string title_;
    std::function<void()> save_;
    std::function<QWidget*()> frame_;
    QTimer saveTimer_;
    bool mainClosing_ = false;
    bool saveReported_ = false;
    // The window's frame when it last had one and was not minimised.
    mutable QRect normalFrame_;
};

}  // namespace rva::panel
