/*
 * Shows a conversion's progress through two objects with separate lifetimes: the converter holds a
 * WindowProgress, the main window's sub-window holds the ProgressWindow, and a guarded pointer
 * links them. start() sets up the bar for a conversion, progress() takes its reports, and
 * finished() frees the OK button. Each report is remembered before the throttle decides on it, so
 * the end state does not depend on what was drawn.
 */
#include "progress_window.h"

#include "main_window.h"
#include "menu_converter.h"

#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace rva::panel {

namespace {

// The bar counts in int: a count beyond it is scaled down.
int barValue(std::uint64_t value, std::uint64_t count) {
    constexpr std::uint64_t kMax = std::numeric_limits<int>::max();
    if (count <= kMax) return static_cast<int>(value);
    // Multiplying first keeps the fraction that value / count would lose. With a count of
    // 4294967294, twice kMax, and a value of 2147483647 the result is 1073741823, half the bar. A
    // count of 0 has returned above, so it never divides.
    return static_cast<int>(value * kMax / count);
}

// Passes the converter's reports on to the window. Closing the window deletes it, which turns the
// QPointer null; reports that come after that do nothing.
class WindowProgress : public ConversionProgress {
public:
    WindowProgress(ProgressWindow* window) : window_(window) {}
    void start(const std::string& source, const std::string& target, std::uint64_t count) override {
        if (window_) window_->start(QString::fromStdString(source), QString::fromStdString(target), count);
    }
    void progress(std::uint64_t record, std::uint64_t count) override {
        if (window_) window_->progress(record, count);
    }
    void finished() override {
        if (window_) window_->finished();
    }

private:
    QPointer<ProgressWindow> window_;
};

}  // namespace

ProgressWindow::ProgressWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("File Converting"));
    // The labels and the button are read out by what they show; the two
    // paths are shown as plain text, whatever characters a file name holds.
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    grid->addWidget(label("Label2", QStringLiteral("Source :")), 0, 0);
    lblSource = label("lblSource", QString());
    lblSource->setAccessibleDescription(QStringLiteral("Source file"));
    grid->addWidget(lblSource, 0, 1);
    grid->addWidget(label("Label3", QStringLiteral("Target :")), 1, 0);
    lblTarget = label("lblTarget", QString());
    lblTarget->setAccessibleDescription(QStringLiteral("Target file"));
    grid->addWidget(lblTarget, 1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    grid->addWidget(ProgressBar1, 2, 0, 1, 2);
    Label1 = label("Label1", QStringLiteral("Record"));
    grid->addWidget(Label1, 3, 0, 1, 2);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    grid->addWidget(Command1, 4, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // The widget does not close itself: openProgressWindow() ties this signal to the sub-window
    // around it.
    connect(Command1, &QPushButton::clicked, this, &ProgressWindow::closeRequested);
}

void ProgressWindow::start(const QString& source, const QString& target, std::uint64_t count) {
    lblSource->setText(source);
    lblTarget->setText(target);
    // 250 records give a bar from 1 to 250 that starts at 1. With no records std::min lowers the
    // start to 0, so the minimum does not exceed the maximum of 0.
    ProgressBar1->setMinimum(std::min(1, barValue(count, count)));
    ProgressBar1->setMaximum(barValue(count, count));
    ProgressBar1->setValue(std::min(1, barValue(count, count)));
    Command1->setEnabled(false);
    throttle_.reset();
    // Without this, a run that reports nothing would have finished() show the figures of the run
    // before.
    reported_.reset();
}

void ProgressWindow::progress(std::uint64_t record, std::uint64_t count) {
    reported_ = {record, count};
    // The second argument is true once the count is reached, as for record 250 of 250, so the
    // throttle can tell the end from a report on the way.
    if (throttle_.admit(static_cast<std::int64_t>(record), record >= count)) showProgress(record, count);
}

void ProgressWindow::showProgress(std::uint64_t record, std::uint64_t count) {
    ProgressBar1->setValue(barValue(record, count));
    Label1->setText(QStringLiteral("Record %1 of %2").arg(record).arg(count));
}

void ProgressWindow::finished() {
    // Where the conversion ended, also when the records ended early.
    if (reported_) showProgress(reported_->first, reported_->second);
    Command1->setEnabled(true);
    setWindowTitle(QStringLiteral("File Converted"));
    // Inside the main window the visible caption belongs to the sub-window, so the new title is
    // copied there. Without such a parent the cast gives null and the widget's own title is
    // enough.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(windowTitle());
}

std::unique_ptr<ConversionProgress> openProgressWindow(MainWindow& main) {
    auto* window = new ProgressWindow;
    QMdiSubWindow* sub = main.showChildWindow(window);
    // Closing the sub-window deletes it together with the ProgressWindow inside, which is what
    // empties the pointer in WindowProgress.
    sub->setAttribute(Qt::WA_DeleteOnClose, true);
    sub->setWindowTitle(window->windowTitle());
    sub->resize(std::max(sub->sizeHint().width(), 480), sub->sizeHint().height());
    QObject::connect(window, &ProgressWindow::closeRequested, sub, &QMdiSubWindow::close);
    return std::make_unique<WindowProgress>(window);
}

}  // namespace rva::panel
