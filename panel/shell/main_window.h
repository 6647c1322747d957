// The main window mdiMain: the frame that holds every other window of the
// program as an MDI child, with the menu bar from which the operator
// reaches the limit editor, the settings, the record converter, the About
// box and the help file, and ends the program.
//
// Menu bar, in order (objectName: caption):
//   mnuFile "&File"        drop-down: mnuSaveTrace "Save &trace..."
//                                               -> saveTraceRequested()
//                                     mnuSavePicture "Save &picture..."
//                                               -> savePictureRequested()
//                                     mnuQuit "&Quit"
//   mnuEdit "&Edit"        command on the bar  -> editRequested()
//   mnuSetting "&Setting"  command on the bar  -> settingRequested()
//   mnuUtility "&Utility"  drop-down: mnuConverter "&SPF Converter"
//                                               -> converterRequested()
//                                     mnuWaterfall "&Waterfall"
//                                               -> waterfallRequested()
//                                     mnuMeasure "&Measure"
//                                               -> measureRequested()
//   mnuAboutMe "&About"    command on the bar  -> aboutRequested()
//   mnuHelp "&Help"        command on the bar  -> showHelp()
//
// The six windows behind Edit, Setting, SPF Converter, Waterfall, Measure and
// About, and the two saves, are supplied by the program: each of these menu
// items stays disabled until a receiver is connected to its signal, and is
// disabled again when the last receiver is disconnected; the item follows
// from the next turn of the event loop (updateCommandActions() does it at
// once). The receiver opens its window, typically with showChildWindow(),
// which brings an open window forward instead of opening it twice.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;

namespace rva::panel {

class HelpWindow;
class Presenter;

// The help file's name; it lives in the program's folder.
inline constexpr char kHelpFileName[] = "rva236.hlp";

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Messages of the shell (a missing help file) go through `presenter`,
    // which must outlive the window. The window is created in the maximised
    // state, so that show() opens it maximised.
    explicit MainWindow(Presenter& presenter, QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return mdiArea_; }

    // Puts `child` into a new MDI sub-window whose frame covers `geometry`
    // (in the coordinates of the MDI area: the program places the display
    // window at the top-left corner and the control panel to its right) and
    // shows it. The sub-window takes ownership of `child` and is deleted
    // when closed unless the child says otherwise (Qt::WA_DeleteOnClose on
    // the sub-window, see QMdiArea::addSubWindow). Returns the sub-window.
    QMdiSubWindow* addChildWindow(QWidget* child, const QRect& geometry);

    // Shows `child` and brings it to the front of the other windows. A child
    // that already sits in a sub-window of this area is shown again there
    // (restored if minimised); any other widget gets a new sub-window at the
    // area's default place. Returns the sub-window.
    QMdiSubWindow* showChildWindow(QWidget* child);

    // Lays `left` and `right` side by side over the whole area, now and at
    // every resize of the area (the layout follows the window to its final
    // size): `right` as wide as `rightWidth` asks, at most the area's width
    // less 320 pixels, as high as the area; `left` fills the rest. A
    // minimised sub-window is left where it is.
    void arrangeSideBySide(QMdiSubWindow* left, QMdiSubWindow* right, std::function<int()> rightWidth);
    // Lays the two windows out again.
    void arrange();

    // The status line (objectName lblLinkStatus): what the analyzer link is
    // doing. `trouble` shows it in red.
    void showLinkStatus(const QString& text, bool trouble);
    QLabel* linkStatus() const { return linkStatus_; }
    // The right-hand part of the status line (objectName lblRecordTally):
    // how the sweeps of the last recording fared against the limit.
    void showRecordTally(const QString& text);
    // Beside the tally (objectName lblRecordProgress): how far a Save of
    // records has got, with a Cancel button beside it (cmdCancelSave,
    // cancelSaveRequested()); both hidden when empty.
    void showRecordProgress(const QString& text);
    QLabel* recordTally() const { return recordTally_; }
    // Before the tally (objectName lblRecordStatus): the records the
    // recording under way has taken and its time, "Recording: 37 records,
    // 00:01:12", about once a second; hidden when empty.
    void showRecordStatus(const QString& text);
    // At the right of the status line (objectName lblRemote): "Remote: 2
    // client(s)" while the SCPI server runs; hidden when empty.
    void showRemoteStatus(const QString& text);
    QLabel* remoteStatus() const { return remoteStatus_; }

    // The folder that holds rva236.hlp. Defaults to the program's own
    // folder (that of QCoreApplication::applicationFilePath()).
    void setHelpFolder(const QString& folder);
    QString helpFolder() const { return helpFolder_; }
    QString helpFilePath() const;

    // "&Help": reads rva236.hlp and shows it in the one help window (an MDI
    // child, objectName HelpWindow), created on first use and brought
    // forward afterwards; its Close button hides it until the next "&Help".
    // A file that cannot be read is reported through the presenter
    // ("<path>: file not found. ..."), and the help window, if any, keeps
    // what it showed.
    void showHelp();
    // The help window, or nullptr before the first successful "&Help".
    HelpWindow* helpWindow() const;

    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* utilityMenu() const { return utilityMenu_; }
    QAction* saveTraceAction() const { return saveTraceAction_; }
    QAction* savePictureAction() const { return savePictureAction_; }
    QAction* quitAction() const { return quitAction_; }
    QAction* editAction() const { return editAction_; }
    QAction* settingAction() const { return settingAction_; }
    QAction* converterAction() const { return converterAction_; }
    QAction* waterfallAction() const { return waterfallAction_; }
    QAction* measureAction() const { return measureAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* helpAction() const { return helpAction_; }

    // Enables each of "Save &trace...", "Save &picture...", "&Edit",
    // "&Setting", "&SPF Converter", "&Waterfall", "&Measure" and "&About"
    // exactly when its signal has a receiver. Runs by itself after every
    // connect and disconnect, from the event loop.
    void updateCommandActions();

signals:
    // "&Quit": end the program at once. The receiver must end it without
    // the windows' own closing steps: the control panel does not save the
    // operation state on this path (unlike closing the main window, its
    // Quit button or the panel itself). The program connects this to
    // telling the panel to skip saving, then QCoreApplication::exit(0).
    void quitWithoutSaving();
    // "Save &trace...": save the trace on the display as a CSV file.
    void saveTraceRequested();
    // "Save &picture...": save the display as a PNG or SVG file.
    void savePictureRequested();
    void editRequested();
    void settingRequested();
    void converterRequested();
    void waterfallRequested();
    void measureRequested();
    void aboutRequested();
    // "Save set&up..." and "&Load setup..." (File): a setup as a file of
    // commands; "&Remote control..." (Utility): the SCPI server.
    void saveSetupRequested();
    void loadSetupRequested();
    void remoteRequested();
    // The Cancel beside a Save's progress: stop the Saves under way.
    void cancelSaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the main window closes every open child window with its own
    // closing steps (the control panel saves there). If a child refuses to
    // close, the main window stays open.
    void closeEvent(QCloseEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void buildMenus();
    QAction* actionForSignal(const QMetaMethod& signal) const;
    void scheduleCommandUpdate();

    Presenter& presenter_;
    QMdiArea* mdiArea_;
    QMenu* fileMenu_ = nullptr;
    QMenu* utilityMenu_ = nullptr;
    QAction* saveTraceAction_ = nullptr;
    QAction* savePictureAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* editAction_ = nullptr;
    QAction* settingAction_ = nullptr;
    QAction* converterAction_ = nullptr;
    QAction* waterfallAction_ = nullptr;
    QAction* measureAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* saveSetupAction_ = nullptr;
    QAction* loadSetupAction_ = nullptr;
    QAction* remoteAction_ = nullptr;
    QString helpFolder_;
    QPointer<QMdiSubWindow> helpSubWindow_;
    QPointer<QMdiSubWindow> left_;
    QPointer<QMdiSubWindow> right_;
    std::function<int()> rightWidth_;
    QLabel* linkStatus_ = nullptr;
    QLabel* recordTally_ = nullptr;
    QLabel* recordStatus_ = nullptr;
    QLabel* recordProgress_ = nullptr;
    QLabel* remoteStatus_ = nullptr;
    QPushButton* cancelSave_ = nullptr;
    QPointer<HelpWindow> helpWindow_;
};

}  // namespace rva::panel
