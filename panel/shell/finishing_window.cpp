#include "finishing_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rva::panel {

namespace {

// How often the window follows the writes: about ten times a second, so
// that neither the window nor a screen reader is flooded.
constexpr int kRefreshMs = 100;

}  // namespace

FinishingWindow::FinishingWindow(DiskWriterThread& writer, QWidget* parent) : QWidget(parent), writer_(writer) {
    setObjectName(QStringLiteral("frmFinishing"));
    setWindowTitle(QStringLiteral("rvapanel"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    // The program is ending: the other windows are drawn, but take no more
    // clicks or keys.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lblFinishing"));
    // Paths come from the file dialog: shown as they are, never as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setMinimumWidth(420);
    layout->addWidget(label_);
    cancel_ = new QPushButton(QStringLiteral("Cancel the copy"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancelCopy"));
    cancel_->setAccessibleDescription(QStringLiteral("Gives up the Save under way; the file stays as it was"));
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        for (const auto& copy : writer_.bulkCopies()) copy->cancel();
        refresh();
    });
    refresh();
}

QString FinishingWindow::text() const { return shown_; }

// It goes by itself once everything is written.
void FinishingWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

void FinishingWindow::refresh() {
    QString text = QStringLiteral("Finishing the writes to disk before the program ends.");
    bool copying = false;
    for (const auto& copy : writer_.bulkCopies()) {
        text += QLatin1Char('\n') + QString::fromStdString(copy->progressText());
        if (copy->cancelled()) {
            text += QStringLiteral(" (cancelled)");
        } else {
            copying = true;
        }
    }
    // QLabel announces a new text: only a change is shown.
    if (text != shown_) {
        shown_ = text;
        label_->setText(text);
    }
    cancel_->setVisible(copying);
}

void FinishingWindow::waitForWrites() {
    if (writer_.waitIdle(std::chrono::milliseconds(0))) return;
    refresh();
    show();
    raise();
    QEventLoop loop;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [this, &loop] {
        if (!writer_.busy()) {
            loop.quit();
            return;
        }
        refresh();
    });
    timer.start(kRefreshMs);
    loop.exec();
    hide();
}

}  // namespace rva::panel
