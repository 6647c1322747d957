/*
 * Builds the frame window, its menu bar and its status line, and manages the sub-windows inside
 * the MDI area. Menu actions are relayed as the window's own signals, and whether a command is
 * enabled is worked out later from the event loop, by asking which of those signals have a
 * receiver. The two main sub-windows are remembered by arrangeSideBySide() and laid out again
 * whenever the area's viewport changes size. Help is handled here: the file is read first, and the
 * window is made or refreshed after that read. Closing the frame closes the visible sub-windows
 * one by one, and a refusal stops the close.
 */
#include "main_window.h"

#include "help_window.h"
#include "presenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStringDecoder>

#include <algorithm>

namespace rva::panel {
namespace {

// The parent owns the action: adding it to a menu or to the bar later does not pass ownership on.
QAction* makeAction(const QString& objectName, const QString& caption, QObject* parent) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(objectName);
    return action;
}

// The accessible name is given separately because the caption carries the "&" that marks its
// shortcut letter.
QMenu* makeMenu(const QString& objectName, const QString& caption, const QString& accessibleName, QWidget* parent) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(objectName);
    menu->setAccessibleName(accessibleName);
    return menu;
}

// The help file is UTF-8 unless its own <meta charset> says otherwise.
QString decodeHtml(const QByteArray& bytes) {
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // An encoding that Qt's decoder does not support gives an invalid decoder; the text is then
    // read as UTF-8.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    // decode() returns a light proxy that refers to the decoder and the bytes. The conversion to
    // QString happens in this return, while both still exist; keeping the proxy in an auto
    // variable and returning it later would not be the same.
    return decoder.decode(bytes);
}

}  // namespace

// The order matters in two places: buildMenus() must have made the actions before anything looks
// them up, and the event filter needs the area's viewport. A resize that arrives before
// arrangeSideBySide() does nothing, because arrange() returns while its two windows are unset.
MainWindow::MainWindow(Presenter& presenter, QWidget* parent)
    : QMainWindow(parent),
      presenter_(presenter),
      mdiArea_(new QMdiArea(this)),
      helpFolder_(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("mdiMain"));
    setWindowTitle(QStringLiteral("Halvorn  Spectrum Analyzer RVA-236 Remote Controller"));

    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setAccessibleName(QStringLiteral("Windows"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);

    buildMenus();
    // The status line and the tally are read out as they stand: no fixed
    // accessible name hides their text (a description says what they are
    // for). What they show comes partly from outside the program (a
    // process name, an adapter's serial string, a file path), so it is
    // shown as plain text, never as markup.
    //
    // Every new text is announced: QLabel::setText sends a name change for
    // a label without a fixed name, and the AT-SPI bridge passes that on as
    // the label's accessible-name property change, which a screen reader
    // can speak at once. Qt 6.4 has no announcement event, and its bridge
    // forwards no alert or live-region marking for a label, so nothing
    // more is sent.
    linkStatus_ = new QLabel(this);
    linkStatus_->setObjectName(QStringLiteral("lblLinkStatus"));
    linkStatus_->setTextFormat(Qt::PlainText);
    linkStatus_->setAccessibleDescription(QStringLiteral("Analyzer link"));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    // The stretch of 1 gives this label the width the other parts leave over. The permanent
    // widgets added below stand to its right in the order they are added: progress, Cancel,
    // recording status, tally, remote status.
    statusBar()->addWidget(linkStatus_, 1);
    recordTally_ = new QLabel(this);
    recordTally_->setObjectName(QStringLiteral("lblRecordTally"));
    recordTally_->setTextFormat(Qt::PlainText);
    recordTally_->setAccessibleDescription(QStringLiteral("Recording verdicts"));
    recordProgress_ = new QLabel(this);
    recordProgress_->setObjectName(QStringLiteral("lblRecordProgress"));
    // Paths come from the file dialog: shown as they are, never as markup.
    recordProgress_->setTextFormat(Qt::PlainText);
    recordProgress_->setAccessibleDescription(QStringLiteral("Saving records"));
    // Hidden before it is added, since the status bar shows an added widget that was not hidden
    // explicitly. The same holds for the other parts that start out hidden.
    recordProgress_->hide();
    statusBar()->addPermanentWidget(recordProgress_);
    // A copy runs beside everything else and can be stopped at any time.
    cancelSave_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelSave_->setObjectName(QStringLiteral("cmdCancelSave"));
    cancelSave_->setAccessibleDescription(QStringLiteral("Stops the Save under way; the file stays as it was"));
    cancelSave_->hide();
    // The click is passed on as a signal and changes nothing here: the button and the progress
    // text stay until showRecordProgress() gets an empty text.
    connect(cancelSave_, &QPushButton::clicked, this, &MainWindow::cancelSaveRequested);
    statusBar()->addPermanentWidget(cancelSave_);
    // What the recording has taken and how long it has run, before the
    // tally of its verdicts; hidden until the first recording.
    recordStatus_ = new QLabel(this);
    recordStatus_->setObjectName(QStringLiteral("lblRecordStatus"));
    recordStatus_->setTextFormat(Qt::PlainText);
    recordStatus_->setAccessibleDescription(QStringLiteral("Recording"));
    recordStatus_->hide();
    statusBar()->addPermanentWidget(recordStatus_);
    statusBar()->addPermanentWidget(recordTally_);
    remoteStatus_ = new QLabel(this);
    remoteStatus_->setObjectName(QStringLiteral("lblRemote"));
    remoteStatus_->setTextFormat(Qt::PlainText);
    remoteStatus_->setAccessibleDescription(QStringLiteral("Remote control"));
    remoteStatus_->hide();
    statusBar()->addPermanentWidget(remoteStatus_);
    mdiArea_->viewport()->installEventFilter(this);
    setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow() = default;

// The letters after "&" differ within each level: F, E, S, U, A, H on the bar; T, P, U, L, Q in
// File; S, W, M, R in Utility. A new caption needs a letter that is still free at its level, or
// the key no longer picks one entry directly.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setAccessibleName(QStringLiteral("Menu bar"));

    fileMenu_ = makeMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"), QStringLiteral("File"), this);
    saveTraceAction_ = makeAction(QStringLiteral("mnuSaveTrace"), QStringLiteral("Save &trace..."), this);
    fileMenu_->addAction(saveTraceAction_);
    savePictureAction_ = makeAction(QStringLiteral("mnuSavePicture"), QStringLiteral("Save &picture..."), this);
    fileMenu_->addAction(savePictureAction_);
    saveSetupAction_ = makeAction(QStringLiteral("mnuSaveSetup"), QStringLiteral("Save set&up..."), this);
    fileMenu_->addAction(saveSetupAction_);
    loadSetupAction_ = makeAction(QStringLiteral("mnuLoadSetup"), QStringLiteral("&Load setup..."), this);
    fileMenu_->addAction(loadSetupAction_);
    quitAction_ = makeAction(QStringLiteral("mnuQuit"), QStringLiteral("&Quit"), this);
    fileMenu_->addAction(quitAction_);
    bar->addMenu(fileMenu_);

    editAction_ = makeAction(QStringLiteral("mnuEdit"), QStringLiteral("&Edit"), this);
    bar->addAction(editAction_);
    settingAction_ = makeAction(QStringLiteral("mnuSetting"), QStringLiteral("&Setting"), this);
    bar->addAction(settingAction_);

    utilityMenu_ = makeMenu(QStringLiteral("mnuUtility"), QStringLiteral("&Utility"), QStringLiteral("Utility"), this);
    converterAction_ = makeAction(QStringLiteral("mnuConverter"), QStringLiteral("&SPF Converter"), this);
    utilityMenu_->addAction(converterAction_);
    waterfallAction_ = makeAction(QStringLiteral("mnuWaterfall"), QStringLiteral("&Waterfall"), this);
    utilityMenu_->addAction(waterfallAction_);
    measureAction_ = makeAction(QStringLiteral("mnuMeasure"), QStringLiteral("&Measure"), this);
    utilityMenu_->addAction(measureAction_);
    remoteAction_ = makeAction(QStringLiteral("mnuRemote"), QStringLiteral("&Remote control..."), this);
    utilityMenu_->addAction(remoteAction_);
    bar->addMenu(utilityMenu_);

    aboutAction_ = makeAction(QStringLiteral("mnuAboutMe"), QStringLiteral("&About"), this);
    bar->addAction(aboutAction_);
    helpAction_ = makeAction(QStringLiteral("mnuHelp"), QStringLiteral("&Help"), this);
    bar->addAction(helpAction_);

    // Enabled by updateCommandActions() once the program supplies the window.
    for (QAction* action :
         {saveTraceAction_, savePictureAction_, saveSetupAction_, loadSetupAction_, editAction_, settingAction_,
          converterAction_, waterfallAction_, measureAction_, remoteAction_, aboutAction_})
        action->setEnabled(false);

    // These connections join one signal to another. Their sender is the action, not this window,
    // so they do not count as receivers when updateCommandActions() asks whether the window's
    // signal is connected.
    connect(saveTraceAction_, &QAction::triggered, this, &MainWindow::saveTraceRequested);
    connect(savePictureAction_, &QAction::triggered, this, &MainWindow::savePictureRequested);
    connect(saveSetupAction_, &QAction::triggered, this, &MainWindow::saveSetupRequested);
    connect(loadSetupAction_, &QAction::triggered, this, &MainWindow::loadSetupRequested);
    connect(remoteAction_, &QAction::triggered, this, &MainWindow::remoteRequested);
    // Quit is left out of the commands disabled above and out of updateCommandActions(), so it
    // stays enabled whether or not a receiver exists. Help is left out too, as this window handles
    // it itself.
    connect(quitAction_, &QAction::triggered, this, &MainWindow::quitWithoutSaving);
    connect(editAction_, &QAction::triggered, this, &MainWindow::editRequested);
    connect(settingAction_, &QAction::triggered, this, &MainWindow::settingRequested);
    connect(converterAction_, &QAction::triggered, this, &MainWindow::converterRequested);
    connect(waterfallAction_, &QAction::triggered, this, &MainWindow::waterfallRequested);
    connect(measureAction_, &QAction::triggered, this, &MainWindow::measureRequested);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::aboutRequested);
    connect(helpAction_, &QAction::triggered, this, &MainWindow::showHelp);
}

// Pairs a window signal with the action that raises it. updateCommandActions() uses the result
// without a null test, so a signal in its list must have a line here. A new command that depends
// on a receiver therefore needs an entry in both places and in the disabled list of buildMenus().
QAction* MainWindow::actionForSignal(const QMetaMethod& signal) const {
    if (signal == QMetaMethod::fromSignal(&MainWindow::saveTraceRequested)) return saveTraceAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::savePictureRequested)) return savePictureAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::editRequested)) return editAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::settingRequested)) return settingAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::converterRequested)) return converterAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::waterfallRequested)) return waterfallAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::measureRequested)) return measureAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::aboutRequested)) return aboutAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::saveSetupRequested)) return saveSetupAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::loadSetupRequested)) return loadSetupAction_;
    if (signal == QMetaMethod::fromSignal(&MainWindow::remoteRequested)) return remoteAction_;
    return nullptr;
}

// Qt may call these two with an internal lock held, so that they must not
// call back into QObject (isSignalConnected, or setEnabled with its changed
// signal). They only post the update to the event loop.
void MainWindow::connectNotify(const QMetaMethod& signal) {
    // The signal is not examined: the update works out the whole set again, so a connection to an
    // unrelated signal costs one needless pass and changes nothing.
    scheduleCommandUpdate();
    QMainWindow::connectNotify(signal);
}

void MainWindow::disconnectNotify(const QMetaMethod& signal) {
    // Qt may pass an invalid signal here when everything is disconnected at once, which is another
    // reason to recompute the set rather than look up one action.
    scheduleCommandUpdate();
    QMainWindow::disconnectNotify(signal);
}

void MainWindow::scheduleCommandUpdate() {
    // Queued, so the update runs after the connect or disconnect has finished and released its
    // lock. Several connects in a row post several updates; each reads the state as it then is, so
    // the repeats are harmless.
    QMetaObject::invokeMethod(this, &MainWindow::updateCommandActions, Qt::QueuedConnection);
}

// Safe to call directly for an immediate result, but not from connectNotify() or
// disconnectNotify(), because it calls both isSignalConnected() and setEnabled().
void MainWindow::updateCommandActions() {
    for (const QMetaMethod& signal :
         {QMetaMethod::fromSignal(&MainWindow::saveTraceRequested),
          QMetaMethod::fromSignal(&MainWindow::savePictureRequested),
          QMetaMethod::fromSignal(&MainWindow::editRequested), QMetaMethod::fromSignal(&MainWindow::settingRequested),
          QMetaMethod::fromSignal(&MainWindow::converterRequested),
          QMetaMethod::fromSignal(&MainWindow::waterfallRequested),
          QMetaMethod::fromSignal(&MainWindow::measureRequested), QMetaMethod::fromSignal(&MainWindow::aboutRequested),
          QMetaMethod::fromSignal(&MainWindow::saveSetupRequested),
          QMetaMethod::fromSignal(&MainWindow::loadSetupRequested),
          QMetaMethod::fromSignal(&MainWindow::remoteRequested)})
        actionForSignal(signal)->setEnabled(isSignalConnected(signal));
}

// Unlike showChildWindow(), this does not look for a sub-window that already holds the child, so
// it suits a child being placed for the first time.
QMdiSubWindow* MainWindow::addChildWindow(QWidget* child, const QRect& geometry) {
    QMdiSubWindow* sub = mdiArea_->addSubWindow(child);
    sub->setGeometry(geometry);
    sub->show();
    return sub;
}

QMdiSubWindow* MainWindow::showChildWindow(QWidget* child) {
    // A widget inside an MDI sub-window has that sub-window as its parent. The list is checked as
    // well, so that a sub-window belonging to some other area is not taken for one of ours.
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (!sub || !mdiArea_->subWindowList().contains(sub)) sub = mdiArea_->addSubWindow(child);
    if (sub->isMinimized()) sub->showNormal();
    // Closing a sub-window also closes the widget in it, which leaves the child explicitly hidden.
    // Showing the frame alone would then bring up an empty frame, so both are shown.
    child->show();
    sub->show();
    mdiArea_->setActiveSubWindow(sub);
    sub->raise();
    return sub;
}

// The callback is kept and called again at later layouts, so whatever it captures must live as
// long as the two windows do. Without a callback, arrange() uses the right window's size hint.
void MainWindow::arrangeSideBySide(QMdiSubWindow* left, QMdiSubWindow* right, std::function<int()> rightWidth) {
    left_ = left;
    right_ = right;
    rightWidth_ = std::move(rightWidth);
    arrange();
}

void MainWindow::arrange() {
    const QSize area = mdiArea_->viewport()->size();
    // The two pointers become null when their windows are deleted, which ends the layout without
    // any call to undo it; the width callback is not run after that.
    if (area.isEmpty() || !left_ || !right_) return;
    constexpr int kLeastLeftWidth = 320;
    const int wanted = rightWidth_ ? rightWidth_() : right_->sizeHint().width();
    // The left window's 320 pixels come first. With 400 wanted, an area 1280 wide gives 400 right
    // and 880 left; one 600 wide gives 280 and 320. At 300 wide the limit is -20, raised to 0, and
    // the left window takes all 300.
    const int rightWidth = std::max(0, std::min(wanted, area.width() - kLeastLeftWidth));
    // Both rectangles use the same dividing line, so they meet without gap or overlap. A minimised
    // right window still has its width reserved, and the left one does not grow into it.
    if (!right_->isMinimized()) right_->setGeometry(area.width() - rightWidth, 0, rightWidth, area.height());
    if (!left_->isMinimized()) left_->setGeometry(0, 0, area.width() - rightWidth, area.height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The viewport is watched rather than the main window, because its size also changes when
    // scroll bars or the status bar take or give back room. The event is only observed and goes on
    // to the area as usual.
    if (watched == mdiArea_->viewport() && event->type() == QEvent::Resize) arrange();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showLinkStatus(const QString& text, bool trouble) {
    linkStatus_->setText(text);
    // The empty style sheet removes both the red and the bold once the trouble is over.
    linkStatus_->setStyleSheet(trouble ? QStringLiteral("QLabel { color: #c00000; font-weight: bold; }") : QString());
}

void MainWindow::showRecordTally(const QString& text) { recordTally_->setText(text); }

void MainWindow::showRecordStatus(const QString& text) {
    recordStatus_->setText(text);
    recordStatus_->setVisible(!text.isEmpty());
}

void MainWindow::showRecordProgress(const QString& text) {
    recordProgress_->setText(text);
    recordProgress_->setVisible(!text.isEmpty());
    // Cancel follows the progress text, so an empty text hides both.
    cancelSave_->setVisible(!text.isEmpty());
}

void MainWindow::showRemoteStatus(const QString& text) {
    remoteStatus_->setText(text);
    remoteStatus_->setVisible(!text.isEmpty());
}

void MainWindow::setHelpFolder(const QString& folder) { helpFolder_ = folder; }

// Only joins folder and name: the file may be absent, and a relative folder gives a relative path.
QString MainWindow::helpFilePath() const { return QDir(helpFolder_).filePath(QString::fromLatin1(kHelpFileName)); }

HelpWindow* MainWindow::helpWindow() const { return helpWindow_; }

void MainWindow::showHelp() {
    const QString path = helpFilePath();
    QFile file(path);
    // Opened before any window is made or touched, so a failure leaves the help window as it was.
    // The file is read anew at each call, so a changed file shows at the next one.
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text =
            file.exists()
                ? path + QStringLiteral(": ") + file.errorString() + QStringLiteral(". Check the file's permissions.")
                : path + QStringLiteral(
                             ": file not found. The help file belongs in the program's folder; "
                             "reinstall the program to restore it.");
        presenter_.message(text.toStdString(), "RVA-236 Help", Presenter::Buttons::Ok);
        return;
    }
    const QString html = decodeHtml(file.readAll());

    if (!helpWindow_) {
        // Made without a parent; addSubWindow() puts it into a sub-window, and the MDI area owns
        // it from then on.
        helpWindow_ = new HelpWindow;
        helpSubWindow_ = mdiArea_->addSubWindow(helpWindow_);
        // Kept when closed, so that the next "&Help" shows the same window.
        helpSubWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        // Made once, together with the window; connecting at each call would pile up duplicate
        // connections.
        connect(helpWindow_, &HelpWindow::closeRequested, helpSubWindow_, &QMdiSubWindow::close);
        // A readable page: up to 760 pixels wide and most of the height.
        const QSize area = mdiArea_->viewport()->size();
        // An area without a size yet gives nothing to centre in, so the sub-window keeps its
        // default place.
        if (area.width() > 0 && area.height() > 0) {
            // In an area of 1000 by 800 the window is 760 by 720, placed at (120, 40). In one of
            // 600 by 200, nine tenths would be 180, but the lower bound is the smaller of 200 and
            // 300, so it fills all 600 by 200.
            const QSize size(std::min(760, area.width()),
                             std::max(area.height() * 9 / 10, std::min(area.height(), 300)));
            helpSubWindow_->setGeometry(
                QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
        }
    }
    // The absolute folder is passed so that links and pictures resolve even when the help folder
    // was given as a relative path.
    helpWindow_->setContent(html, QFileInfo(path).absolutePath());
    showChildWindow(helpWindow_);
    helpWindow_->setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A QMainWindow only hides its children when it closes; the children
    // must see a close of their own so that they run their closing steps.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        // Hidden sub-windows, such as a help window closed earlier, are not asked again; minimised
        // ones are not hidden and are asked. When one refuses, those before it in the list have
        // already closed, and the ones after it are not asked.
        if (!sub->isHidden() && !sub->close()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

}  // namespace rva::panel
