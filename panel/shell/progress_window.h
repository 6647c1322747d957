// frmProgress ("File Converting"): the progress of one record conversion.
// Not modal; created for each conversion and left open, captioned "File
// Converted", until the operator presses OK.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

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
