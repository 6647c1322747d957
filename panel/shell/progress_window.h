// frmProgress ("File Converting"): the progress of one record conversion.
// Not modal; created for each conversion and left open, captioned "File
// Converted", until the operator presses OK. The bar and the record count
// follow the conversion at most ten times a second (each change is read
// out to a screen reader), and show where it ended once it has.
#pragma once

#include "progress_throttle.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rva::panel {

class ConversionProgress;
class MainWindow;

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void start(const QString& source, const QString& target, std::uint64_t count);
    void progress(std::uint64_t record, std::uint64_t count);
    void finished();

signals:
    // OK pressed: the window closes.
    void closeRequested();

private:
    void showProgress(std::uint64_t record, std::uint64_t count);

    ProgressThrottle throttle_;
    // The last figures reported; shown by finished() if the throttle held
    // them back.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> reported_;
    QLabel* lblSource = nullptr;
    QLabel* lblTarget = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
};

// Opens progress windows as children of the main window, for the menu's
// converter.
std::unique_ptr<ConversionProgress> openProgressWindow(MainWindow& main);

}  // namespace rva::panel
