// The menus and the output buttons through the real program on the
// simulator: "&Setting" and "&About" open one window each, the settings'
// OK reaches the program, "Shutter" writes pictures that never replace
// each other, "Save trace" and "Save picture" write the files chosen, and
// "Print" composes the report.
#include "about_box.h"
#include "main_window.h"
#include "panel_fixture.h"
#include "settings_window.h"
#include "temp_folder.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace rvatest;
namespace fs = std::filesystem;

// The tests act on a running program and check what comes out of it: sub-windows, settings in the
// shared state, recorded messages and files on disk. Each one calls start() first, because rig_ is
// empty until then. It then triggers an action or presses a button by object name, and where the
// work finishes later it polls with waitFor() or waitForDisk() before looking. File dialogs are
// answered from paths queued in the presenter, and output goes to a temporary folder, so a folder
// listing shows exactly what was written.
class MenusGui : public PanelTest {
protected:
    int subWindowsNamed(const char* name) {
        int n = 0;
        // A sub-window can be without an inner widget, and the name belongs to that widget, not to
        // the frame around it.
        for (QMdiSubWindow* sub : rig_->program->mainWindow().mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QLatin1String(name)) ++n;
        return n;
    }
    std::set<std::string> filesIn(const std::string& folder) {
        std::set<std::string> names;
        // Directory iteration has no fixed order. The sorted set gives one, and the shutter test
        // relies on it to tell the first picture from the second.
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(MenusGui, SettingAndAboutOpenOneWindowEach) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    for (QAction* action : {main.settingAction(), main.aboutAction()}) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
        // The second trigger must reuse the open window; a second copy would make the counts below
        // 2.
        action->trigger();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(subWindowsNamed("frmSetting"), 1);
    EXPECT_EQ(subWindowsNamed("frmAbout"), 1);
    // About was triggered last, so it has to be the window in front.
    EXPECT_EQ(main.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("frmAbout"));
}

TEST_F(MenusGui, SettingsOkTakesEffectInTheProgram) {
    start();
    rig_->program->mainWindow().settingAction()->trigger();
    QCoreApplication::processEvents();
    rva::panel::SettingsWindow* window = rig_->program->settingsWindow();
    ASSERT_NE(window, nullptr);
    auto* fstep = window->findChild<QLineEdit*>(QStringLiteral("txtFStep"));
    ASSERT_NE(fstep, nullptr);
    // Only the text is set here. The value must not be expected in the state before OK is clicked.
    fstep->setText(QStringLiteral("0.5"));
    // Default colours, then OK: the display is drawn on the default base colour.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdDefault")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    // Closing may take a few turns of the event loop, so it is polled. The pointers window and
    // fstep are not used after this.
    ASSERT_TRUE(waitFor([&] { return rig_->program->settingsWindow() == nullptr; })) << "OK closes the window";
    EXPECT_FLOAT_EQ(rig_->state().Settings.FreqStep, 0.5f);
    // 65280 is 0x00FF00, which is pure green: 255 in the middle byte, 0 in the other two.
    EXPECT_EQ(rig_->state().Settings.TraceColor, 65280u);
    // The rig passes dir_ as the program folder, so the default picture folder lies directly below
    // it.
    EXPECT_EQ(rig_->state().Settings.ShutterDir.trimmedUtf8(), dir_.path().toStdString() + "/Working");
    // The corner of the display is base colour (black by default).
    EXPECT_EQ(rig_->display().picture().pixelColor(1, 1), QColor(0, 0, 0));
    // The port stays on 1 (stopped, not held by another program): the
    // analyzer still answers.
    ASSERT_TRUE(waitFor([&] { return rig_->program->linkIdle(std::chrono::milliseconds(0)); }));
    startAcquiring();
}

TEST_F(MenusGui, ShutterWritesAPictureThatNeverReplacesTheLastOne) {
    start();
    TempFolder shots;
    // The folder goes straight into the state, bypassing the settings window.
    rig_->state().Settings.ShutterDir.assignUtf8(shots.path() + "/");
    startAcquiring();
    press("cmdStart");  // stopped: the trace on screen stays the same
    // The handlers are waited for only once TraceRunning is false. After that no sweep under way
    // can still change the display, whose size is compared later.
    ASSERT_TRUE(waitFor([&] { return !rig_->state().TraceRunning && waitForHandlers(); }));

    press("cmdShutter");
    // There is no wait between the presses: the check of the names below expects both pictures to
    // carry the same second.
    press("cmdShutter");
    // The files are written after the press returns. Without this wait the folder could still be
    // short of a picture, and an empty message list would prove nothing.
    ASSERT_TRUE(waitForDisk());
    EXPECT_TRUE(rig_->presenter.messages.empty());
    const std::set<std::string> names = filesIn(shots.path());
    // Fatal on purpose, since the lines below dereference the first and second entries. The plain
    // name comes first because '.' sorts before '_'.
    ASSERT_EQ(names.size(), 2u);
    const std::string first = *names.begin();
    // YYYYMMDD_HHMMSS.jpg and the same with _2.
    ASSERT_EQ(first.size(), 19u) << first;
    EXPECT_EQ(first.substr(15), ".jpg");
    EXPECT_EQ(*std::next(names.begin()), first.substr(0, 15) + "_2.jpg");
    const QImage picture(QString::fromStdString(shots.path() + "/" + first));
    // A file that cannot be decoded gives a null image of size 0 x 0, so this also proves that the
    // JPEG is readable.
    EXPECT_EQ(picture.size(), rig_->display().picture().size());

    // A folder that is not there.
    rig_->state().Settings.ShutterDir.assignUtf8(shots.path() + "/missing");
    press("cmdShutter");
    // No wait here: the warning must be recorded by the time the press returns, and it is the
    // first message of the test.
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text, "Directory Error!");
    EXPECT_EQ(rig_->presenter.messages[0].title, "Warning");
}

TEST_F(MenusGui, SaveTraceAndSavePictureFromTheFileMenuAndTheDisplay) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    QStringList names, captions;
    for (QAction* item : main.fileMenu()->actions()) {
        names << item->objectName();
        captions << item->text();
    }
    EXPECT_EQ(names, QStringList({"mnuSaveTrace", "mnuSavePicture", "mnuSaveSetup", "mnuLoadSetup", "mnuQuit"}));
    EXPECT_EQ(captions,
              QStringList({"Save &trace...", "Save &picture...", "Save set&up...", "&Load setup...", "&Quit"}));
    // The display's context menu holds the same two entries, after its
    // own five and a separator.
    rva::panel::DisplayWindow& display = rig_->display();
    EXPECT_EQ(display.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(display.actions().size(), 8);
    EXPECT_EQ(display.actions()[6], main.saveTraceAction());
    EXPECT_EQ(display.actions()[7], main.savePictureAction());

    TempFolder files;
    startAcquiring();
    press("cmdStart");  // stopped: the trace on screen stays the same
    ASSERT_TRUE(waitFor([&] { return !rig_->state().TraceRunning && waitForHandlers(); }));
    ASSERT_TRUE(main.saveTraceAction()->isEnabled());
    ASSERT_TRUE(main.savePictureAction()->isEnabled());

    rig_->presenter.paths = {files.path() + "/trace.csv", files.path() + "/display.png", files.path() + "/display.svg"};
    main.saveTraceAction()->trigger();
    display.actions()[7]->trigger();
    display.actions()[7]->trigger();
    ASSERT_TRUE(waitForDisk());
    EXPECT_TRUE(rig_->presenter.messages.empty());
    EXPECT_EQ(filesIn(files.path()), (std::set<std::string> {"display.png", "display.svg", "trace.csv"}));

    std::ifstream csvFile(files.path() + "/trace.csv", std::ios::binary);
    std::string header, line;
    std::getline(csvFile, header);
    std::getline(csvFile, line);
    EXPECT_EQ(header.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,", 0), 0u);
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 505);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 505);
    // The line carries the centre the panel shows ("80.000" is written 80).
    const auto* center = rig_->find<QLineEdit>("txtCenterFreq");
    const std::string centerField = line.substr(20, line.find(',', 20) - 20);
    EXPECT_DOUBLE_EQ(std::stod(centerField), center->text().toDouble());

    const QImage png(QString::fromStdString(files.path() + "/display.png"));
    EXPECT_EQ(png.size(), display.picture().size());
    std::ifstream svgFile(files.path() + "/display.svg", std::ios::binary);
    const std::string svg {std::istreambuf_iterator<char>(svgFile), std::istreambuf_iterator<char>()};
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
}

// The file dialogs start where the user last chose a file of their kind,
// also after the program was ended and started again; another kind keeps
// its own folder.
TEST_F(MenusGui, DialogsProposeTheLastFolderOfTheirKindAfterARestart) {
    start();
    TempFolder traces, records;
    rig_->presenter.paths = {traces.path() + "/picked.csv", records.path() + "/missing.spf"};
    rig_->program->mainWindow().saveTraceAction()->trigger();
    press("cmdLoadRecord");
    ASSERT_TRUE(waitForDisk());
    ASSERT_EQ(rig_->presenter.dialogs.size(), 2u);
    const std::string shutter = rig_->state().Settings.ShutterDir.trimmedUtf8();

    // Ended and started again on the same folder.
    rig_->panel().skipSaving();
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    ASSERT_TRUE(waitForDisk());
    EXPECT_TRUE(fs::is_regular_file(dir_.path().toStdString() + "/rvapanel-folders.ini"));

    rig_->presenter.paths.clear();  // every dialog cancelled
    rig_->program->mainWindow().saveTraceAction()->trigger();
    rig_->program->mainWindow().savePictureAction()->trigger();
    press("cmdLoadRecord");
    const auto& dialogs = rig_->presenter.dialogs;
    ASSERT_EQ(dialogs.size(), 3u);
    const auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of('/')); };
    // Save trace: the trace's time stamp in the folder of the last CSV.
    EXPECT_EQ(folderOf(dialogs[0].startPath), traces.path()) << dialogs[0].startPath;
    EXPECT_EQ(dialogs[0].startPath.substr(dialogs[0].startPath.size() - 4), ".csv");
    // Save picture: no picture was saved, so the snapshot folder as before.
    EXPECT_EQ(folderOf(dialogs[1].startPath), shutter) << dialogs[1].startPath;
    // Load: the folder of the last record file.
    EXPECT_EQ(dialogs[2].startPath, records.path() + "/") << dialogs[2].startPath;
}

TEST_F(MenusGui, PrintComposesTheReportIntoAPdf) {
    start();
    TempFolder out;
    const std::string pdf = out.path() + "/report.pdf";
    rig_->state().Settings.RecordSetting.ReportHeader.assignUtf8("Filter check 42");
    // This callback takes the place of the print dialog: it redirects the printer to a PDF file,
    // and returning true stands for the user's consent.
    rig_->panel().reportPrinter().setChoosePrinter([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    press("cmdPrint");
    // Printing runs to its end inside the press, so the file is checked without waiting.
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 1000u);
    std::ifstream in(pdf, std::ios::binary);
    // The string is sized beforehand because read() fills existing characters. A shorter file
    // would leave zero bytes in it and fail the comparison.
    std::string bytes(5, '\0');
    in.read(bytes.data(), 5);
    EXPECT_EQ(bytes, "%PDF-");
}

}  // namespace
