// rvapanel: remote control and live display for the RVA-236 analyzer.
#include "control_panel.h"
#include "display_window.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "main_window.h"
#include "measurement_state.h"
#include "port_usage.h"
#include "qt_presenter.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

using namespace rva::panel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rvapanel"));
    QApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();

    QtPresenter presenter;
    MeasurementState state;
    LibraryBinding library(folder, [&presenter](const std::string& text) { presenter.message(text, "rvapanel"); });
    InstrumentFacade facade(library, state, monotonicMs32, [] { QCoreApplication::processEvents(); });

    MainWindow mdiMain(presenter);
    presenter.setParentWidget(&mdiMain);
    auto* display = new DisplayWindow(state);
    auto* panel = new ControlPanel({state, facade, presenter, *display, folder,
                                    [](int port) { return serialDeviceInUseByAnother(serialDeviceForPort(port)); }});

    QObject::connect(&mdiMain, &MainWindow::quitWithoutSaving, panel, [panel] {
        panel->skipSaving();
        QCoreApplication::exit(0);
    });
    QObject::connect(panel, &ControlPanel::quitRequested, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    // Maximised; without a window manager (a bare X server) that takes the
    // screen's size explicitly.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) mdiMain.setGeometry(screen->availableGeometry());
    mdiMain.showMaximized();
    QCoreApplication::processEvents();

    // The display window fills the area at the left, the control panel
    // stands to its right.
    const QSize area = mdiMain.mdiArea()->viewport()->size();
    const int panelWidth = std::max(panel->sizeHint().width() + 16, 380);
    const int panelHeight = std::max(area.height(), panel->minimumSizeHint().height() + 40);
    const int displayWidth = std::max(area.width() - panelWidth, 400);
    QMdiSubWindow* displayWindow = mdiMain.addChildWindow(display, QRect(0, 0, displayWidth, area.height()));
    displayWindow->setWindowTitle(QStringLiteral("Display"));
    // Every redraw needs the display window: it can be minimised, not closed.
    displayWindow->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    displayWindow->show();
    QMdiSubWindow* panelWindow = mdiMain.addChildWindow(panel, QRect(displayWidth, 0, panelWidth, panelHeight));
    panelWindow->setWindowTitle(QStringLiteral("Control Panel"));
    QCoreApplication::processEvents();

    panel->load();
    QCoreApplication::processEvents();
    panel->activate();
    panelWindow->activateWindow();
    return QApplication::exec();
}
