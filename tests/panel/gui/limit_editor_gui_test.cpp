// The limit editor through the real program: opened from "&Edit", a line
// drawn by clicking into the preview and typing, saved, and then chosen and
// switched on in the control panel's limit slot.
#include "limit_editor_window.h"
#include "main_window.h"
#include "panel_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace rvatest;
using rva::panel::LimitEditorWindow;
namespace fs = std::filesystem;

class LimitEditorGui : public PanelTest {
protected:
    LimitEditorWindow* openEditor() {
        rig_->program->mainWindow().editAction()->trigger();
        QCoreApplication::processEvents();
        return rig_->program->limitEditor();
    }
    template <typename W>
    W* child(LimitEditorWindow* editor, const char* name) {
        W* w = editor->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    int editorSubWindows() {
        int n = 0;
        for (QMdiSubWindow* sub : rig_->program->mainWindow().mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QStringLiteral("frmLimEdit")) ++n;
        return n;
    }
    std::string workingFile(const char* name) { return dir_.path().toStdString() + "/Working/" + name; }
};

TEST_F(LimitEditorGui, EditOpensOneEditorAndBringsItForward) {
    start();
    LimitEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Limit Editor"));
    EXPECT_TRUE(editor->isVisible());

    // The panel is used meanwhile; a second "&Edit" brings the same editor back.
    rig_->program->mainWindow().mdiArea()->setActiveSubWindow(rig_->program->panelWindow());
    EXPECT_EQ(openEditor(), editor);
    EXPECT_EQ(editorSubWindows(), 1);
    EXPECT_EQ(rig_->program->mainWindow().mdiArea()->activeSubWindow()->widget(), editor);

    // Exit discards it: the next "&Edit" starts empty.
    child<QLineEdit>(editor, "txtStandard")->setText(QStringLiteral("kept?"));
    QTest::mouseClick(child<QPushButton>(editor, "cmdLimExit"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rig_->program->limitEditor() == nullptr; }));
    LimitEditorWindow* again = openEditor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(child<QLineEdit>(again, "txtStandard")->text(), QString());
    EXPECT_EQ(child<QListWidget>(again, "lstLim")->count(), 0);
    EXPECT_EQ(editorSubWindows(), 1);
}

TEST_F(LimitEditorGui, ALineDrawnAndSavedIsChosenInTheLimitSlot) {
    start();
    LimitEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    auto* freq = child<QLineEdit>(editor, "txtLimFreq");
    auto* level = child<QLineEdit>(editor, "txtLimValue");
    auto* list = child<QListWidget>(editor, "lstLim");

    // A click into the preview at 500 MHz, -40 dBm (y is tenths of a dB).
    const QPointF at = editor->toPixel(500, -400);
    QTest::mouseClick(editor->preview(), Qt::LeftButton, {}, at.toPoint());
    ASSERT_EQ(list->count(), 1);
    const QString clicked = list->item(0)->text();
    EXPECT_TRUE(clicked.endsWith(QStringLiteral(" dBm"))) << clicked.toStdString();
    // The pixel grid allows a few MHz and tenths of a dB either way.
    const double clickedMHz = clicked.left(10).trimmed().toDouble();
    const double clickedDbm = clicked.mid(17, 10).trimmed().toDouble();
    EXPECT_NEAR(clickedMHz, 500, 3);
    EXPECT_NEAR(clickedDbm, -40, 1);

    // A typed point: out of range values are corrected when the box is left.
    freq->setFocus();
    freq->setText(QStringLiteral("2000"));
    level->setFocus();
    EXPECT_EQ(freq->text(), QStringLiteral("1150.000"));
    level->setText(QStringLiteral("-200"));
    freq->setFocus();
    EXPECT_EQ(level->text(), QStringLiteral("-110.0"));
    QTest::mouseClick(child<QPushButton>(editor, "cmdInsert"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("  1150.000 MHz ,     -110.0 dBm"));

    child<QLineEdit>(editor, "txtStandard")->setText(QStringLiteral(" EN test "));
    QTest::mouseClick(child<QPushButton>(editor, "cmdLimSave"), Qt::LeftButton);
    ASSERT_TRUE(waitForDisk());
    EXPECT_TRUE(rig_->presenter.messages.empty());
    const std::string path = workingFile("EN test.lim");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 32u);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second record: 1150.0 and -110.0 as little-endian doubles.
    const std::vector<unsigned char> second {0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x91, 0x40,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x5B, 0xC0};
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 16, bytes.end()), second);

    // Both selectors list the new file and show NONE.
    auto* limit1 = rig_->find<QComboBox>("cboLim(0)");
    auto* limit2 = rig_->find<QComboBox>("cboLim(1)");
    for (QComboBox* box : {limit1, limit2}) {
        EXPECT_EQ(box->currentText(), QStringLiteral("NONE"));
        EXPECT_NE(box->findText(QStringLiteral("EN test")), -1);
    }

    // Chosen and switched on: the slot holds the file's two points.
    limit1->setCurrentIndex(limit1->findText(QStringLiteral("EN test")));
    emit limit1->activated(limit1->currentIndex());
    rig_->find<QCheckBox>("chkLim(0)")->setChecked(true);
    const auto& points = rig_->logic().limits().points(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[1].Freq, 1150.0);
    EXPECT_DOUBLE_EQ(points[1].Level, -110.0);
    EXPECT_EQ(rig_->panel().drawInputs().limits[0].points.size(), 2u);
    EXPECT_TRUE(rig_->panel().drawInputs().limits[0].checked);
}

}  // namespace
