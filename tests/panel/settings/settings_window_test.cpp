// The settings window frmSetting on the offscreen platform: its controls by
// name and caption, the mouse over the swatches and the palette, the spin
// control of txtAVG, the corrections on leaving a field, the logo picture
// read from a real image, and OK closing the frame it sits in.
#include "settings_window.h"

#include "comma_locale.h"
#include "recording_presenter.h"
#include "spin_arrows.h"
#include "temp_folder.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rva::panel;

namespace {

// Stands in for the effects of a running panel. Averaging and acquiring are off and no port is
// ever in use, so a port change meets no obstacle, and the calls a test asks about are recorded.
class CountingEffects : public SettingsEffects {
public:
    bool averagingOn() const override { return false; }
    void toggleAveraging() override {}
    bool acquiring() const override { return false; }
    // A coroutine that finishes with false, so a caller that awaits it goes on as if the port were
    // free.
    Task<bool> portInUse(int) override { co_return false; }
    void selectPort(int port) override { selected.push_back(port); }
    void refreshDisplay() override { ++refreshes; }

    // Ports in the order they were selected. An empty list shows that OK left the port alone.
    std::vector<int> selected;
    int refreshes = 0;
};

// The record the tests start from. Its values differ from one another where a mix-up of fields
// should show, and a test that needs another value changes the fixture's copy before it opens the
// window.
SettingsRecord storedSettings() {
    SettingsRecord s;
    s.ComPort = 2;
    s.LevelUnit = "dBu";
    s.AverageCount = 4;
    s.FreqStep = 0.1f;
    s.LevelStep = 1.0f;
    s.RecordSetting.RecordInterval = "1";
    s.RecordSetting.RecordTime = "Continuous";
    // Colours are packed as red + green * 256 + blue * 65536. 65280 is 255 * 256, pure green;
    // 16776960 is 65280 + 255 * 65536, green and blue together.
    s.TraceColor = 65280;
    s.PlayColor = 11010216;
    s.MarkerColor = 255;
    s.BackgroundColor = 0;
    s.GridColor = 5811368;
    s.TextColor = 16776960;
    s.BaseColor = 0;
    s.ShutterDir = "/home/op/shots";
    return s;
}

// Holds what the window works on. The window gets the record, effects and presenter of this
// fixture, so a test reads the outcome from these members. GoogleTest builds a new fixture for
// each test, so nothing stored by one reaches the next.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Builds and shows a window that the test owns. As a local of the test body it is destroyed
    // before the fixture members it was given. The folder chooser passed in opens nothing: it
    // keeps the callback in chosen, and a test answers later by calling it with a path.
    std::unique_ptr<SettingsWindow> open() {
        auto w = std::make_unique<SettingsWindow>(
            settings, effects, presenter, "/opt/rvapanel",
            [this](std::function<void(const std::string&)> f) { chosen.push_back(std::move(f)); });
        w->show();
        return w;
    }
    // Finds a descendant by object name and by type, so a control of the wrong class counts as
    // absent. A function that returns a value cannot use ASSERT, so a miss is recorded as a
    // failure and null is returned for the caller to check.
    template <typename W>
    static W* child(QWidget* window, const QString& name) {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Reads the colour from the palette role that the swatch paints its background with. A missing
    // swatch gives an invalid QColor, which equals none of the expected colours.
    static QColor swatchColor(QWidget* window, int i) {
        QWidget* swatch = child<QWidget>(window, QStringLiteral("txtColor(%1)").arg(i));
        return swatch ? swatch->palette().color(swatch->backgroundRole()) : QColor();
    }

    SettingsRecord settings = storedSettings();
    CountingEffects effects;
    RecordingPresenter presenter;
    std::vector<std::function<void(const std::string&)>> chosen;
};

TEST_F(SettingsWindowTest, ControlsCarryTheirNamesAndCaptions) {
    auto w = open();
    EXPECT_EQ(w->objectName(), QStringLiteral("frmSetting"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Setting"));

    const std::pair<const char*, const char*> frames[] = {{"fraComm", "Common"},
                                                          {"fraRecSet", "Recording"},
                                                          {"fraRptMesg", "Report Message"},
                                                          {"Frame1", "Display Color"},
                                                          {"Frame2", "Shutter Directory"}};
    for (const auto& [name, title] : frames)
        if (auto* f = child<QGroupBox>(w.get(), QString::fromLatin1(name))) {
            EXPECT_EQ(f->title(), QString::fromLatin1(title)) << name;
        }

    const std::pair<const char*, const char*> labels[] = {{"Label1", "COM Port :"},
                                                          {"Label6", "Unit:"},
                                                          {"Label9", "Average :"},
                                                          {"Label10", "Freq. Step :"},
                                                          {"Label5", "MHz"},
                                                          {"Label11", "Level Step :"},
                                                          {"Label7", "Interval : "},
                                                          {"Label12", "Second"},
                                                          {"Label8", "Time(s) : "},
                                                          {"Label13", "Minute"},
                                                          {"Label2", "Report Header"},
                                                          {"Label3", "LOGO"},
                                                          {"Label4", "File Name"},
                                                          {"Label14(0)", "Trace :"},
                                                          {"Label14(1)", "Play :"},
                                                          {"Label14(2)", "Marker :"},
                                                          {"Label14(3)", "Background :"},
                                                          {"Label14(4)", "Grid :"},
                                                          {"Label14(5)", "Text :"},
                                                          {"Label14(6)", "Base:"}};
    for (const auto& [name, text] : labels)
        if (auto* l = child<QLabel>(w.get(), QString::fromLatin1(name))) {
            EXPECT_EQ(l->text(), QString::fromLatin1(text)) << name;
        }

    const std::pair<const char*, const char*> buttons[] = {
        {"cmdLoadLogo", "Load"}, {"cmdDefault", "Default"}, {"Command1", "Change"}, {"OKButton", "OK"}};
    for (const auto& [name, text] : buttons)
        if (auto* b = child<QPushButton>(w.get(), QString::fromLatin1(name))) {
            EXPECT_EQ(b->text(), QString::fromLatin1(text)) << name;
        }

    // Items are compared as whole lists, so the order counts as well as the texts. Other tests
    // depend on it: index 3 of cboComPort has to be port 4.
    const std::pair<const char*, QStringList> lists[] = {
        {"cboComPort", {"1", "2", "3", "4"}},
        {"cboUnit", {"dBm", "dBu"}},
        {"cboInterval", {"0.2", "0.5", "1", "2", "5", "10", "30", "60"}},
        {"cboTime", {"0.5", "1", "2", "5", "10", "20", "30", "Continuous"}}};
    for (const auto& [name, items] : lists) {
        auto* box = child<QComboBox>(w.get(), QString::fromLatin1(name));
        if (!box) continue;
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        EXPECT_EQ(shown, items) << name;
    }
    // Port and unit can only be picked from their lists, while interval and time also take typed
    // text and therefore need the correction on leaving.
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboComPort")->isEditable());
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboUnit")->isEditable());
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboInterval")->isEditable());
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboTime")->isEditable());

    // The lookup itself records a failure for a missing control, so these loops need no check of
    // their own.
    for (const char* name : {"txtAVG", "txtFStep", "txtLStep", "txtHeader", "txtFName", "txtShutterDir"})
        child<QLineEdit>(w.get(), QString::fromLatin1(name));
    for (const char* name : {"imgLOGO", "Picture1"}) child<QWidget>(w.get(), QString::fromLatin1(name));
    if (auto* updown = child<SpinArrows>(w.get(), "UpDown1")) {
        EXPECT_EQ(updown->minimum(), 2);
        EXPECT_EQ(updown->maximum(), 255);
    }

    // The record as it was stored.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboComPort")->currentText(), QStringLiteral("2"));
    EXPECT_EQ(child<QComboBox>(w.get(), "cboUnit")->currentText(), QStringLiteral("dBu"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtFStep")->text(), QStringLiteral("0.1"));
    EXPECT_EQ(child<QComboBox>(w.get(), "cboTime")->currentText(), QStringLiteral("Continuous"));
    EXPECT_EQ(swatchColor(w.get(), 0), QColor(0, 255, 0));
    EXPECT_EQ(swatchColor(w.get(), 1), QColor(168, 0, 168));   // 11010216
    // 5811368 is 168 + 172 * 256 + 88 * 65536. Its three parts differ, so red and blue swapped
    // would show as (88, 172, 168); the two swatches above read the same either way round.
    EXPECT_EQ(swatchColor(w.get(), 4), QColor(168, 172, 88));  // 5811368
}

TEST_F(SettingsWindowTest, ASwatchClickThenThePaletteColoursThatSwatch) {
    auto w = open();
    QWidget* palette = child<QWidget>(w.get(), "Picture1");
    ASSERT_NE(palette, nullptr);
    // 256 by 80 pixels make 16 columns and 5 rows. The click positions below aim at the middle of
    // a cell, 8 pixels in, and would hit other colours if the size changed.
    ASSERT_EQ(palette->size(), QSize(256, 80));  // cells of 16 pixels

    // The click on the swatch has to come first: it selects which swatch the next palette click
    // colours.
    QTest::mouseClick(child<QWidget>(w.get(), "txtColor(2)"), Qt::LeftButton);
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(12 * 16 + 8, 8));  // column 12, row 0
    EXPECT_EQ(swatchColor(w.get(), 2), QColor(255, 0, 255));
    // A right click over the palette does nothing.
    QTest::mouseClick(palette, Qt::RightButton, {}, QPoint(8, 4 * 16 + 8));
    EXPECT_EQ(swatchColor(w.get(), 2), QColor(255, 0, 255));

    // A right button let go over swatch 5 chooses it; a drag with the left
    // button held colours it.
    QTest::mouseClick(child<QWidget>(w.get(), "txtColor(5)"), Qt::RightButton);
    // The point (88, 24), the middle of its cell.
    const QPointF at(5 * 16 + 8, 16 + 8);  // column 5, row 1
    // Built by hand because QTest::mouseMove takes no button. A move has no button that caused it,
    // hence NoButton, while the held left button goes into the second argument.
    QMouseEvent move(QEvent::MouseMove, at, palette->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(palette, &move);
    EXPECT_EQ(swatchColor(w.get(), 5), QColor(170, 170, 170));
    // Swatch 0 was never chosen, so neither the click nor the drag may have touched it.
    EXPECT_EQ(swatchColor(w.get(), 0), QColor(0, 255, 0));

    // Only OK stores the colours.
    EXPECT_EQ(settings.MarkerColor, 255u);
    QTest::mouseClick(child<QPushButton>(w.get(), "OKButton"), Qt::LeftButton);
    // Swatch 2 is stored as the marker colour and swatch 5 as the text colour. 255 + 255 * 65536
    // gives 16711935.
    EXPECT_EQ(settings.MarkerColor, 16711935u);  // (255, 0, 255)
    EXPECT_EQ(settings.TextColor, 11184810u);    // (170, 170, 170)
    EXPECT_EQ(settings.TraceColor, 65280u);
}

TEST_F(SettingsWindowTest, UpDown1AndLeavingAFieldKeepTheNumbersInRange) {
    auto w = open();
    auto* avg = child<QLineEdit>(w.get(), "txtAVG");
    auto* updown = child<SpinArrows>(w.get(), "UpDown1");
    ASSERT_TRUE(avg && updown);
    EXPECT_EQ(avg->text(), QStringLiteral("4"));
    updown->clickUp();
    EXPECT_EQ(avg->text(), QStringLiteral("5"));
    // Typed text moves the starting point of the arrows. From 255 a step up stays at the maximum
    // and a step down gives 254; a count kept apart from the field would go on from 5.
    avg->setText(QStringLiteral("255"));
    updown->clickUp();
    EXPECT_EQ(avg->text(), QStringLiteral("255"));
    updown->clickDown();
    EXPECT_EQ(avg->text(), QStringLiteral("254"));

    auto* fstep = child<QLineEdit>(w.get(), "txtFStep");
    fstep->setText(QStringLiteral("250"));
    // The event is sent directly, so the test does not depend on which window is active. sendEvent
    // returns after it is handled and does not take ownership, so the same object serves again
    // below.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(fstep, &leave);
    // 250 is above the limit, so the field falls back to 100 and is rewritten with three decimals.
    EXPECT_EQ(fstep->text(), QStringLiteral("100.000"));

    // Enter in an editable list corrects it and adds nothing to the list.
    auto* time = child<QComboBox>(w.get(), "cboTime");
    time->setEditText(QStringLiteral("45"));
    // By default an editable QComboBox appends the typed text as a new item on Enter. The count of
    // 8 shows that this does not happen, and 45 is cut to the largest number in the list, 30.
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(time->currentText(), QStringLiteral("30.0"));
    EXPECT_EQ(time->count(), 8);
    // Opening its drop-down is not leaving it.
    time->setEditText(QStringLiteral("0"));
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(time, &popup);
    EXPECT_EQ(time->currentText(), QStringLiteral("0"));
    // With a real loss of focus the 0 that the drop-down left alone is corrected, and it turns
    // into Continuous.
    QApplication::sendEvent(time, &leave);
    EXPECT_EQ(time->currentText(), QStringLiteral("Continuous"));
}

// QApplication has set the C library's locale from the desktop; on a German
// one its decimal comma must not reach the fields: Freq. Step 0.5 shows as
// "0.5" and stays 0.5 when the field is left and OK pressed.
TEST_F(SettingsWindowTest, StepsKeepTheirPointsUnderADecimalCommaLocale) {
    // Declared before the window, so it is still alive while the window is built, used and
    // destroyed.
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    // 0.5 and 2.5 are exact in binary, so the comparisons after OK can ask for equality without a
    // tolerance.
    settings.FreqStep = 0.5f;
    settings.LevelStep = 2.5f;
    auto w = open();
    auto* fstep = child<QLineEdit>(w.get(), "txtFStep");
    auto* lstep = child<QLineEdit>(w.get(), "txtLStep");
    ASSERT_TRUE(fstep && lstep);
    EXPECT_EQ(fstep->text().toStdString(), "0.5");
    EXPECT_EQ(lstep->text().toStdString(), "2.5");

    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    // Leaving the field reads its text back as a number. Under a decimal comma, strtod would stop
    // at the point and make 0 of "0.5", so both the reading and the writing are tried here.
    QApplication::sendEvent(fstep, &leave);
    EXPECT_EQ(fstep->text().toStdString(), "0.500");
    auto* interval = child<QComboBox>(w.get(), "cboInterval");
    ASSERT_TRUE(interval);
    interval->setEditText(QStringLiteral("0.5"));
    QApplication::sendEvent(interval, &leave);
    EXPECT_EQ(interval->currentText().toStdString(), "0.5");

    // OK has to store the values from the rewritten texts, "0.500" included, and still arrive at
    // the numbers the test began with.
    QTest::mouseClick(child<QPushButton>(w.get(), "OKButton"), Qt::LeftButton);
    EXPECT_EQ(settings.FreqStep, 0.5f);
    EXPECT_EQ(settings.LevelStep, 2.5f);
    EXPECT_EQ(settings.RecordSetting.RecordInterval.trimmed(), "0.5");
}

// A picture of one colour as a file.
bool savePicture(const std::string& path, QSize size, Qt::GlobalColor color, const char* format) {
    // A new QImage has undefined pixels until it is filled. The format is named by the caller, not
    // taken from the suffix, and save returns false if the file could not be written.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    return picture.save(QString::fromStdString(path), format);
}

TEST_F(SettingsWindowTest, ALogoIsShownOnlyWhenItIsAReadablePicture) {
    rvatest::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string small = dir.path() + "/logo.png";
    ASSERT_TRUE(savePicture(small, QSize(40, 20), Qt::blue, "PNG"));
    const std::string large = dir.path() + "/wide.bmp";
    ASSERT_TRUE(savePicture(large, QSize(800, 200), Qt::red, "BMP"));
    const std::string fake = dir.path() + "/fake.jpg";
    // The suffix says JPEG but the content is text, so a check of the name alone would let it
    // pass. The temporary stream closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(fake) << "#!/bin/sh\necho not a picture\n";

    settings.RecordSetting.LogoFile = small;
    auto w = open();
    auto* img = child<QLabel>(w.get(), "imgLOGO");
    auto* name = child<QLineEdit>(w.get(), "txtFName");
    ASSERT_TRUE(img && name);
    // A picture that already fits keeps its own size and is not enlarged.
    EXPECT_EQ(img->pixmap().size(), QSize(40, 20));
    EXPECT_EQ(name->text(), QString::fromStdString(small));

    // A larger picture is shrunk to fit; a file that is no picture shows
    // none but keeps its name.
    presenter.paths.push_back(large);
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdLoadLogo"), Qt::LeftButton);
    // 800 by 200 becomes 160 by 40: both sides are divided by 5, so the proportions stay.
    EXPECT_EQ(img->pixmap().size(), QSize(160, 40));
    presenter.paths.push_back(fake);
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdLoadLogo"), Qt::LeftButton);
    EXPECT_TRUE(img->pixmap().isNull());
    EXPECT_EQ(name->text(), QString::fromStdString(fake));
    // Unlike the colours, the logo's name reaches the record as soon as it is loaded; OK has not
    // been pressed here.
    EXPECT_EQ(settings.RecordSetting.LogoFile.trimmed(), fake);
}

// A FIFO named as the logo would hold the window in open() until somebody
// wrote to it (the settings dialog looks before it asks, but the file can
// change in between). Should that happen, a writer comes after 10 s and
// closes at once, and the test fails instead of hanging.
TEST_F(SettingsWindowTest, ALogoThatIsNoRegularFileShowsNothingAtOnce) {
    rvatest::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string small = dir.path() + "/logo.png";
    ASSERT_TRUE(savePicture(small, QSize(40, 20), Qt::blue, "PNG"));
    const std::string link = dir.path() + "/link.png";
    // A link to a regular file counts as that file, so this case expects the picture, while the
    // pipe and the folder expect none.
    std::filesystem::create_symlink(small, link);
    const std::string fifo = dir.path() + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string folder = dir.path() + "/folder.png";
    std::filesystem::create_directory(folder);

    auto w = open();
    auto* img = child<QLabel>(w.get(), "imgLOGO");
    ASSERT_TRUE(img);
    // The window as the settings dialog sees it: SettingsView is a private
    // base, which only an explicit (C-style) conversion reaches.
    SettingsView& view = *(SettingsView*)w.get();
    struct Case {
        std::string logo;
        QSize shown;  // empty: no picture
    } cases[] = {{fifo, QSize()}, {link, QSize(40, 20)}, {folder, QSize()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        // Each case starts with a picture on show, so an empty label afterwards is the work of
        // this call and not left over from the case before. The ASSERT stands before the thread
        // starts, because returning with a thread not yet joined would end the program.
        view.showLogo(small);
        ASSERT_EQ(img->pixmap().size(), QSize(40, 20)) << "a picture before";
        std::promise<void> shown;
        // Waits for the promise on a second thread, since the test's own thread may be stuck in
        // showLogo. It refers to locals of this loop pass, so it must be joined before the pass
        // ends.
        std::thread watchdog([&, done = shown.get_future()] {
            if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
            ADD_FAILURE() << "showLogo blocked on " << c.logo;
            // Opening the pipe for writing releases a reader blocked in open, and closing it gives
            // that reader end of file. With O_NONBLOCK the open fails at once if there is no
            // reader, so the watchdog cannot hang itself.
            const int writer = ::open(c.logo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        });
        view.showLogo(c.logo);
        // Must come before join, or the watchdog would wait out its 10 seconds and report a block
        // that never happened.
        shown.set_value();
        watchdog.join();
        // A default QSize is (-1, -1) but a null pixmap reports (0, 0), so the expected empty size
        // is taken from a null pixmap.
        EXPECT_EQ(img->pixmap().size(), c.shown.isEmpty() ? QPixmap().size() : c.shown);
        EXPECT_EQ(img->pixmap().isNull(), c.shown.isEmpty());
        // The pipe must still be a pipe: showing a logo may not replace or remove the file.
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    }
}

TEST_F(SettingsWindowTest, AStoredValueThatIsNoItemShowsWithoutChoosingOne) {
    settings.ComPort = 0;
    settings.LevelUnit = "dBW";
    auto w = open();
    auto* port = child<QComboBox>(w.get(), "cboComPort");
    auto* unit = child<QComboBox>(w.get(), "cboUnit");
    ASSERT_TRUE(port && unit);
    // No item is chosen, and the stored value appears as placeholder text. Choosing the nearest
    // item instead would let a mere OK change the record.
    EXPECT_EQ(port->currentIndex(), -1);
    EXPECT_EQ(port->placeholderText(), QStringLiteral("0"));
    EXPECT_EQ(unit->currentIndex(), -1);
    EXPECT_EQ(unit->placeholderText(), QStringLiteral("dBW"));
    QTest::mouseClick(child<QPushButton>(w.get(), "OKButton"), Qt::LeftButton);
    // OK with nothing chosen leaves port 0 and unit dBW as stored, and no port is selected.
    EXPECT_EQ(settings.ComPort, 0);
    EXPECT_EQ(settings.LevelUnit.trimmed(), "dBW");
    EXPECT_TRUE(effects.selected.empty());
}

TEST_F(SettingsWindowTest, OkStoresAppliesAndClosesTheFrame) {
    QMdiArea area;
    area.resize(1000, 700);
    // Created with plain new because the subwindow becomes its parent and owner; a unique_ptr as
    // in open() would delete it a second time.
    auto* window =
        new SettingsWindow(settings, effects, presenter, "/opt/rvapanel",
                           [this](std::function<void(const std::string&)> f) { chosen.push_back(std::move(f)); });
    QMdiSubWindow* frame = area.addSubWindow(window);
    // Makes closing the frame also delete it, and the settings window inside with it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    frame->show();
    // Becomes null when the window is deleted, so the end of the test can ask about it without
    // touching freed memory.
    QPointer<SettingsWindow> alive(window);

    // "Change": the chosen folder goes into txtShutterDir.
    QTest::mouseClick(child<QPushButton>(window, "Command1"), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1u);
    // Plays the user's choice of a folder by calling the callback that the button handed over.
    chosen[0]("/media/usb");
    EXPECT_EQ(child<QLineEdit>(window, "txtShutterDir")->text(), QStringLiteral("/media/usb"));

    child<QComboBox>(window, "cboComPort")->setCurrentIndex(3);
    // Still in txtAVG when OK is pressed: OK takes the corrected number.
    auto* avg = child<QLineEdit>(window, "txtAVG");
    avg->setFocus();
    avg->setText(QStringLiteral("300"));
    // click() sends no mouse events and does not move the focus, so txtAVG gets no FocusOut first.
    // OK has to correct the field itself, and 300 becomes 255.
    child<QPushButton>(window, "OKButton")->click();

    EXPECT_EQ(settings.AverageCount, 255);
    EXPECT_EQ(settings.ComPort, 4);
    EXPECT_EQ(settings.ShutterDir.trimmed(), "/media/usb");
    // The port went from 2 to 4, so it is selected exactly once, and the display is refreshed
    // once.
    EXPECT_EQ(effects.selected, std::vector<int> {4});
    EXPECT_EQ(effects.refreshes, 1);
    EXPECT_FALSE(frame->isVisible());
    // Deletion on close is posted as an event, and no event loop runs here to deliver it. Without
    // this call the window would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

}  // namespace
