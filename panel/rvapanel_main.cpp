// rvapanel: remote control and live display for the RVA-236 analyzer.
#include "program.h"
#include "program_version.h"

#include <QApplication>
#include <QIcon>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rvapanel"));
    QApplication::setApplicationVersion(QString::fromStdString(rva::panel::programVersion()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/rvapanel.png")));

    rva::panel::Program::Options options;
    options.programFolder = QCoreApplication::applicationDirPath().toStdString();
    auto program = std::make_unique<rva::panel::Program>(std::move(options));
    program->start();
    const int status = QApplication::exec();

    // Every file handed to the disk writer (a recording's last records, a
    // snapshot, a Save) is written before the program ends, however slow
    // the disk; a window says what is being finished meanwhile.
    program->finishWrites();
    // The state file is written by now. A library call that still hangs on
    // a silent analyzer would hold the program for up to twenty seconds
    // more: end at once instead, without unloading the library (the system
    // closes its port).
    if (!program->linkIdle(std::chrono::milliseconds(300))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    program.reset();
    return status;
}
