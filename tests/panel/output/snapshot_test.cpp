// The snapshot: its file names, the picture with the marker pictures burnt
// in, the JPEG file in the snapshot folder, and every way it can fail.
#include "snapshot.h"

#include "file_size_limit.h"
#include "image_pixels.h"
#include "manual_disk_writer.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "screen_fixture.h"
#include "temp_folder.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace rva::panel;
using namespace rvatest;
namespace fs = std::filesystem;

namespace {

// 5 December 2001 15:37:09 as a date value: 37230 days after 30 December
// 1899, and 56229 of the day's 86400 seconds.
const double kDec5th2001 = 37230 + 56229.0 / 86400;
const std::string kDec5th2001Name = "20011205_153709.jpg";

// --- File names ------------------------------------------------------------

TEST(SnapshotFileName, FolderStampSuffixAndExtension) {
    // 12 March 1998 08:05:03, the time stamp of a played record: 35866 days
    // and 29103 seconds.
    const double record = 35866 + 29103.0 / 86400;
    struct Case {
        const char* folder;
        double time;
        std::set<std::string> taken;
        const char* expected;
    } cases[] = {
        {"/data/shots", kDec5th2001, {}, "/data/shots/20011205_153709.jpg"},
        {"/data/shots/", kDec5th2001, {}, "/data/shots/20011205_153709.jpg"},
        {"D:\\shots\\", kDec5th2001, {}, "D:\\shots\\20011205_153709.jpg"},
        {"/", kDec5th2001, {}, "/20011205_153709.jpg"},
        {"", kDec5th2001, {}, "20011205_153709.jpg"},
        {"/data/shots", record, {}, "/data/shots/19980312_080503.jpg"},
        // A name in use moves on to the next free one.
        {"/data/shots", kDec5th2001, {"/data/shots/20011205_153709.jpg"}, "/data/shots/20011205_153709_2.jpg"},
        {"/data/shots/",
         kDec5th2001,
         {"/data/shots/20011205_153709.jpg", "/data/shots/20011205_153709_2.jpg"},
         "/data/shots/20011205_153709_3.jpg"},
        {"/data/shots",
         kDec5th2001,
         {"/data/shots/20011205_153709.jpg", "/data/shots/20011205_153709_2.jpg", "/data/shots/20011205_153709_3.jpg",
          "/data/shots/20011205_153709_4.jpg", "/data/shots/20011205_153709_5.jpg", "/data/shots/20011205_153709_6.jpg",
          "/data/shots/20011205_153709_7.jpg", "/data/shots/20011205_153709_8.jpg",
          "/data/shots/20011205_153709_9.jpg"},
         "/data/shots/20011205_153709_10.jpg"},
        // Only the name itself counts: a free first name is taken even when
        // a later one is in use, and other times do not matter.
        {"/data/shots", kDec5th2001, {"/data/shots/20011205_153709_2.jpg"}, "/data/shots/20011205_153709.jpg"},
        {"/data/shots", record, {"/data/shots/20011205_153709.jpg"}, "/data/shots/19980312_080503.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.expected);
        std::vector<std::string> asked;
        const std::string name = snapshotFileName(c.folder, c.time, [&](const std::string& candidate) {
            asked.push_back(candidate);
            return c.taken.count(candidate) > 0;
        });
        EXPECT_EQ(name, c.expected);
        // Every name tried was asked about, the chosen one last.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.expected);
    }
}

// --- The display window and its picture ------------------------------------

// The colours of the fixture's screen and marker pictures.
constexpr Color kLeft = rgb(200, 40, 30);
constexpr QRgb kLeftPixel = qRgb(200, 40, 30);
constexpr Color kRight = rgb(30, 90, 200);
constexpr QRgb kRightPixel = qRgb(30, 90, 200);
constexpr Color kMarkBack = rgb(250, 250, 120);
constexpr QRgb kMarkBackPixel = qRgb(250, 250, 120);
constexpr Color kMarkLine = rgb(0, 0, 160);
constexpr QRgb kMarkLinePixel = qRgb(0, 0, 160);

// Mean difference per colour channel between two images over an area.
double meanDifference(const QImage& a, const QImage& b, QRect area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * area.width() * area.height());
}

// The mean colour of an area, each channel rounded.
QRgb meanColor(const QImage& image, QRect area) {
    double r = 0, g = 0, b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            r += qRed(image.pixel(x, y));
            g += qGreen(image.pixel(x, y));
            b += qBlue(image.pixel(x, y));
        }
    }
    const double n = double(area.width()) * area.height();
    return qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
}

// A presenter that also notes the pointer shown while each message is up.
class CursorPresenter : public RecordingPresenter {
public:
    Answer message(const std::string& text, const std::string& title, Buttons buttons = Buttons::Ok) override {
        const QCursor* cursor = QApplication::overrideCursor();
        cursors.push_back(cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt);
        return RecordingPresenter::message(text, title, buttons);
    }
    std::vector<std::optional<Qt::CursorShape>> cursors;
};

// A display window of 570 x 765 pixels on the offscreen platform (96 dots
// per inch, device pixel ratio 1): display x X is pixel column X + 50 and
// display y Y pixel row (1100 - Y) / 2. The screen is kLeft left of x = 235
// (columns 0..284) and kRight from there. A marker picture is 13 x 20 pixels
// (200 x 300 twips), painted kMarkLine on kMarkBack: picture 0 stands at
// (100, 600), pixel (150, 250); picture 2 at (400, 200), pixel (450, 450);
// picture 1 was shown at (300, 800), pixel (350, 150), and hidden again.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        display_.setBaseColor(kBase);
        display_.setDrawScreen([this](DrawSurface& surface) {
            surface.fillRect({-50, 1100}, {235, -430}, kLeft);
            surface.fillRect({235, 1100}, {520, -430}, kRight);
            return places_;
        });
        display_.resize(570, 765);
        display_.show();
        ASSERT_EQ(display_.devicePixelRatioF(), 1.0);
        ASSERT_EQ(display_.size(), QSize(570, 765));
        display_.MakeMarker(kMarkBack, kMarkLine);

        places_[1] = {true, {300, 800}};
        display_.redraw();
        ASSERT_EQ(display_.markerPicture(1)->pos(), QPoint(350, 150));
        places_[0] = {true, {100, 600}};
        places_[1].visible = false;
        places_[2] = {true, {400, 200}};
        display_.redraw();
        ASSERT_EQ(display_.markerPicture(0)->pos(), QPoint(150, 250));
        ASSERT_EQ(display_.markerPicture(1)->pos(), QPoint(350, 150));
        ASSERT_EQ(display_.markerPicture(2)->pos(), QPoint(450, 450));
        ASSERT_EQ(display_.markerPicture(0)->size(), QSize(13, 20));

        state_.TraceTime = kDec5th2001;
        state_.Settings.ShutterDir = temp_.path();
    }
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "busy pointer left on"; }

    std::string folder() const { return temp_.path(); }
    std::string path(const std::string& name) const { return temp_.path() + "/" + name; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(temp_.path())) names.insert(e.path().filename().string());
        return names;
    }
    static std::string readBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static QImage markerImage(const DisplayWindow& display, int index) {
        return static_cast<QLabel*>(display.markerPicture(index))->pixmap().toImage();
    }

    // Shutter, and the writer's work to its end.
    SnapshotOutcome shoot() {
        SnapshotOutcome outcome;
        takeSnapshot(display_, state_, presenter_, writer_, [&outcome](const SnapshotOutcome& o) { outcome = o; });
        writer_.runAll();
        gui_.runPending();
        return outcome;
    }

    rvatest::TempFolder temp_;
    ManualDispatcher gui_;
    rvatest::ManualDiskWriter writer_ {gui_};
    MeasurementState state_ = screenState();
    DisplayWindow display_ {state_};
    std::array<MarkerPicture, 5> places_ {};
    CursorPresenter presenter_;
};

TEST_F(SnapshotTest, CaptureBurnsInTheVisibleMarkerPicturesOnly) {
    const QImage before = display_.picture().copy();
    ASSERT_EQ(before.pixel(100, 400), kLeftPixel);
    ASSERT_EQ(before.pixel(500, 100), kRightPixel);

    const QImage shot = captureDisplay(display_);
    ASSERT_EQ(shot.size(), QSize(570, 765));

    // Picture 0 covers columns 150..162 and rows 250..269 with its own
    // pixels, picture 2 columns 450..462 and rows 450..469.
    const QRect picture0(150, 250, 13, 20);
    const QRect picture2(450, 450, 13, 20);
    const QImage marker0 = markerImage(display_, 0);
    const QImage marker2 = markerImage(display_, 2);
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            QRgb expected = before.pixel(x, y);
            if (picture0.contains(x, y)) expected = marker0.pixel(x - 150, y - 250);
            if (picture2.contains(x, y)) expected = marker2.pixel(x - 450, y - 450);
            if (shot.pixel(x, y) != expected) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << shot.pixel(x, y) << ", not "
                              << expected;
                return;
            }
        }
    }
    // And those are the marker pictures: their corners on kMarkBack where
    // the screen is kLeft or kRight, the triangle's upper edge (150 twips
    // down, row 10) in kMarkLine.
    EXPECT_EQ(shot.pixel(150, 250), kMarkBackPixel);
    EXPECT_EQ(shot.pixel(150, 269), kMarkBackPixel);
    EXPECT_EQ(shot.pixel(162, 269), kMarkBackPixel);
    EXPECT_EQ(shot.pixel(149, 250), kLeftPixel);
    EXPECT_EQ(shot.pixel(163, 269), kLeftPixel);
    EXPECT_EQ(shot.pixel(150, 270), kLeftPixel);
    EXPECT_GE(countColor(shot, QRect(150, 260, 13, 1), kMarkLinePixel), 12);
    EXPECT_EQ(shot.pixel(450, 469), kMarkBackPixel);
    EXPECT_GE(countColor(shot, QRect(450, 460, 13, 1), kMarkLinePixel), 12);
    // Hidden picture 1 is not in it.
    EXPECT_EQ(countColor(shot, QRect(350, 150, 13, 20), kRightPixel), 13 * 20);

    // The window's own picture is as it was.
    EXPECT_EQ(display_.picture(), before);
}

TEST_F(SnapshotTest, SavesTheCaptureAsJpegNamedAfterTheTraceTime) {
    // The folder text with blanks around it.
    state_.Settings.ShutterDir = "   " + folder() + "   ";
    const QImage expected = captureDisplay(display_);

    const SnapshotOutcome outcome = shoot();

    EXPECT_EQ(outcome.status, SnapshotOutcome::Status::Saved);
    EXPECT_EQ(outcome.path, path(kDec5th2001Name));
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(presenter_.messages.empty());
    // Nothing else in the folder: no temporary file, no bitmap.
    EXPECT_EQ(entries(), std::set<std::string> {kDec5th2001Name});

    QImageReader reader(QString::fromStdString(outcome.path));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(570, 765));
    // A JPEG file keeps the picture nearly, not exactly: at high quality a
    // channel is off by much less than one step in a hundred on average.
    EXPECT_LT(meanDifference(saved, expected, saved.rect()), 1.5);
    // Fine lines of another colour smear over a few pixels, but the colour
    // of a small area stays. Where picture 0 stands the file shows it (on
    // average near kMarkBack), not the screen under it (kLeft); where hidden
    // picture 1 would stand, the screen (kRight).
    const QRgb marker0 = meanColor(saved, QRect(150, 250, 13, 20));
    const QRgb expected0 = meanColor(expected, QRect(150, 250, 13, 20));
    EXPECT_NEAR(qRed(marker0), qRed(expected0), 6);
    EXPECT_NEAR(qGreen(marker0), qGreen(expected0), 6);
    EXPECT_NEAR(qBlue(marker0), qBlue(expected0), 6);
    EXPECT_GT(qGreen(marker0), 180);  // kLeft has 40
    const QRgb hidden1 = meanColor(saved, QRect(350, 150, 13, 20));
    EXPECT_NEAR(qRed(hidden1), qRed(kRightPixel), 3);
    EXPECT_NEAR(qGreen(hidden1), qGreen(kRightPixel), 3);
    EXPECT_NEAR(qBlue(hidden1), qBlue(kRightPixel), 3);
}

TEST_F(SnapshotTest, SnapshotsOfOneTraceTimeKeepEveryPicture) {
    const SnapshotOutcome first = shoot();
    ASSERT_EQ(first.status, SnapshotOutcome::Status::Saved);
    const std::string firstBytes = readBytes(path(kDec5th2001Name));
    ASSERT_FALSE(firstBytes.empty());

    // Another picture at the same trace time.
    display_.setDrawScreen([](DrawSurface& surface) {
        surface.fillRect({-50, 1100}, {520, -430}, kRight);
        return std::array<MarkerPicture, 5> {};
    });
    display_.redraw();
    const SnapshotOutcome second = shoot();
    const SnapshotOutcome third = shoot();

    EXPECT_EQ(second.status, SnapshotOutcome::Status::Saved);
    EXPECT_EQ(second.path, path("20011205_153709_2.jpg"));
    EXPECT_EQ(third.status, SnapshotOutcome::Status::Saved);
    EXPECT_EQ(third.path, path("20011205_153709_3.jpg"));
    EXPECT_TRUE(presenter_.messages.empty());
    EXPECT_EQ(entries(), (std::set<std::string> {kDec5th2001Name, "20011205_153709_2.jpg", "20011205_153709_3.jpg"}));
    // The first file is untouched; the second holds the new picture.
    EXPECT_EQ(readBytes(path(kDec5th2001Name)), firstBytes);
    const QImage secondImage = QImage(QString::fromStdString(second.path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(secondImage.isNull());
    EXPECT_LT(meanDifference(secondImage, display_.picture(), secondImage.rect()), 1.5);
}

// Shutter takes the picture the screen shows at the press; the writer
// encodes and writes it later, while the window goes on drawing.
TEST_F(SnapshotTest, TheWriterSavesThePictureOfThePress) {
    const QImage pressed = captureDisplay(display_);
    std::optional<SnapshotOutcome> outcome;
    takeSnapshot(display_, state_, presenter_, writer_, [&outcome](const SnapshotOutcome& o) { outcome = o; });
    EXPECT_TRUE(entries().empty()) << "nothing is written on the GUI thread";
    EXPECT_EQ(writer_.queued(), 1u);
    EXPECT_FALSE(outcome.has_value());

    display_.setDrawScreen([](DrawSurface& surface) {
        surface.fillRect({-50, 1100}, {520, -430}, kMarkLine);
        return std::array<MarkerPicture, 5> {};
    });
    display_.redraw();
    writer_.runAll();
    gui_.runPending();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, SnapshotOutcome::Status::Saved);
    const QImage saved = QImage(QString::fromStdString(outcome->path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    EXPECT_LT(meanDifference(saved, pressed, saved.rect()), 1.5);
}

TEST_F(SnapshotTest, AnythingHoldingTheNameIsLeftAlone) {
    // A folder and a dangling link hold the first two names.
    fs::create_directory(path(kDec5th2001Name));
    fs::create_symlink(path("gone"), path("20011205_153709_2.jpg"));

    const SnapshotOutcome outcome = shoot();

    EXPECT_EQ(outcome.status, SnapshotOutcome::Status::Saved);
    EXPECT_EQ(outcome.path, path("20011205_153709_3.jpg"));
    EXPECT_TRUE(fs::is_directory(path(kDec5th2001Name)));
    EXPECT_TRUE(fs::is_symlink(path("20011205_153709_2.jpg")));
    EXPECT_FALSE(fs::exists(path("gone")));
    EXPECT_TRUE(fs::is_regular_file(path("20011205_153709_3.jpg")));
}

TEST_F(SnapshotTest, AFolderThatIsNoFolderIsADirectoryError) {
    std::ofstream(path("plain.txt")) << "not a folder";
    struct Case {
        const char* what;
        std::string shutterDir;
    } cases[] = {
        {"missing", folder() + "/missing"},
        {"missing with a closing separator", folder() + "/missing/"},
        {"a file", folder() + "/plain.txt"},
        {"empty", ""},
        {"blanks", "      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter_.messages.clear();
        presenter_.cursors.clear();
        state_.Settings.ShutterDir = c.shutterDir;

        const SnapshotOutcome outcome = shoot();

        EXPECT_EQ(outcome.status, SnapshotOutcome::Status::NoFolder);
        EXPECT_EQ(outcome.path, "");
        ASSERT_EQ(presenter_.messages.size(), 1u);
        EXPECT_EQ(presenter_.messages[0].text, "Directory Error!");
        EXPECT_EQ(presenter_.messages[0].title, "Warning");
        EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::Ok);
        EXPECT_EQ(entries(), std::set<std::string> {"plain.txt"});
        // Busy while working (the presenter shows the normal pointer over
        // its box), and no longer afterwards.
        ASSERT_EQ(presenter_.cursors.size(), 1u);
        EXPECT_EQ(presenter_.cursors[0], Qt::BusyCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(SnapshotTest, AReadOnlyFolderIsReportedWithPathAndReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const SnapshotOutcome outcome = shoot();
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);

    EXPECT_EQ(outcome.status, SnapshotOutcome::Status::Failed);
    EXPECT_EQ(outcome.path, path(kDec5th2001Name));
    EXPECT_EQ(outcome.error, path(kDec5th2001Name) + ": Permission denied");
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, path(kDec5th2001Name) + ": Permission denied\nThe snapshot was not saved.");
    EXPECT_EQ(presenter_.messages[0].title, "Warning");
    EXPECT_TRUE(entries().empty());
}

// A full disk as the file size limit shows it, for any user.
TEST_F(SnapshotTest, AWriteCutShortIsReportedAndLeavesNothing) {
    rvatest::FileSizeLimit fileSizeLimit(1000);  // the picture takes several thousand bytes
    if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit below 1000";
    const SnapshotOutcome outcome = shoot();
    fileSizeLimit.lift();

    EXPECT_EQ(outcome.status, SnapshotOutcome::Status::Failed);
    EXPECT_EQ(outcome.error, path(kDec5th2001Name) + ": File too large");
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, path(kDec5th2001Name) + ": File too large\nThe snapshot was not saved.");
    EXPECT_EQ(presenter_.messages[0].title, "Warning");
    EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::Ok);
    ASSERT_EQ(presenter_.cursors.size(), 1u);
    EXPECT_EQ(presenter_.cursors[0], Qt::BusyCursor);
    EXPECT_TRUE(entries().empty());
}

TEST_F(SnapshotTest, SavingUnderAFileNamesPathAndReason) {
    std::ofstream(path("plain.txt")) << "not a folder";
    const SnapshotOutcome outcome = saveSnapshot(captureDisplay(display_), path("plain.txt"), kDec5th2001);
    EXPECT_EQ(outcome.status, SnapshotOutcome::Status::Failed);
    EXPECT_EQ(outcome.path, path("plain.txt/") + kDec5th2001Name);
    EXPECT_EQ(outcome.error, path("plain.txt/") + kDec5th2001Name + ": Not a directory");
    EXPECT_EQ(entries(), std::set<std::string> {"plain.txt"});
}

}  // namespace
