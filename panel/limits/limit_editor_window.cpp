/*
 * Builds the limit editor's form from Qt widgets and connects it to a LimitEditor, which holds the
 * points and the rules. Events from buttons, arrows, list, boxes and preview are passed to the
 * editor, and the editor answers through the LimitEditorView methods implemented here, which read
 * and fill the widgets. The preview paints and reports mouse positions in one shared logical area,
 * so a click lands where the drawing shows it. The editor is created first but opened last,
 * because opening it writes to the widgets.
 */
#include "limit_editor_window.h"

#include "control_names.h"
#include "qpainter_surface.h"
#include "spin_arrows.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace rva::panel {

namespace {

// The height is negative: levels fall as pixel rows go down, and with the sign kept in the area
// both axes use the same formula.
constexpr LogicalArea kPreviewArea {PreviewArea::kLeft, PreviewArea::kTop, PreviewArea::kWidth, PreviewArea::kHeight};

}  // namespace

// picLim: draws the editor's preview and reports where the left mouse
// button is let go.
class LimitEditorWindow::Preview : public QWidget {
public:
    Preview(LimitEditorWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
        setMinimumSize(440, 260);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::CrossCursor);
        setToolTip(QStringLiteral("Click to add the point under the mouse"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Made afresh for each paint over the fixed logical area, so the drawing follows the
        // widget's current size. The surface draws through the painter and is declared after it so
        // that it is destroyed first.
        QPainterSurface surface(painter, false, kPreviewArea);
        window_.editor().drawPreview(surface);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget where the button was pressed, even if the mouse has
        // left it since. The rectangle test drops such a release, so dragging out of the preview
        // cancels the point.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        const QPointF at = window_.toPreview(event->position());
        window_.editor().previewReleased(at.x(), at.y());
    }

private:
    LimitEditorWindow& window_;
};

LimitEditorWindow::LimitEditorWindow(Presenter& presenter, LimitEditor::Options options, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmLimEdit"));
    setWindowTitle(QStringLiteral("Limit Editor"));
    // The widgets do not exist yet. That is fine only because the editor's constructor just stores
    // its references and calls nothing on the view.
    editor_ = std::make_unique<LimitEditor>(static_cast<LimitEditorView&>(*this), presenter, std::move(options));

    auto* outer = new QVBoxLayout(this);
    picLim_ = named(new Preview(*this, this), QStringLiteral("picLim"), QStringLiteral("Limit line preview"));
    // The stretch of 1 gives extra height to the preview before the row of controls below it.
    outer->addWidget(picLim_, 1);

    auto* below = new QHBoxLayout;
    outer->addLayout(below);

    // Frame1: the point being entered, the list and its buttons.
    // The three frames show no title: their names say what they hold. The
    // buttons and labels are read out by what they show.
    auto* frame1 = named(new QGroupBox(this), QStringLiteral("Frame1"), QStringLiteral("Points"));
    auto* f1 = new QGridLayout(frame1);
    auto* values = new QHBoxLayout;
    updLimFreq_ = named(new SpinArrows(frame1), QStringLiteral("updLimFreq"), QStringLiteral("Frequency step"));
    txtLimFreq_ = named(new QLineEdit(frame1), QStringLiteral("txtLimFreq"), QStringLiteral("Frequency (MHz)"));
    updLimValue_ = named(new SpinArrows(frame1), QStringLiteral("updLimValue"), QStringLiteral("Level step"));
    txtLimValue_ = named(new QLineEdit(frame1), QStringLiteral("txtLimValue"), QStringLiteral("Level (dBm)"));
    for (SpinArrows* s : {updLimFreq_, updLimValue_}) {
        // Holding an arrow down repeats the step, and the editor checks the range anew for each
        // one.
        s->setAutoRepeat(true);
        // The spinners step the text, not a position of their own.
        s->setRange(-1000000, 1000000);
    }
    values->addWidget(updLimFreq_);
    values->addWidget(txtLimFreq_);
    values->addWidget(new QLabel(QStringLiteral("MHz"), frame1));
    values->addSpacing(12);
    values->addWidget(updLimValue_);
    values->addWidget(txtLimValue_);
    values->addWidget(new QLabel(QStringLiteral("dBm"), frame1));
    f1->addLayout(values, 0, 0);
    lstLim_ = named(new QListWidget(frame1), QStringLiteral("lstLim"), QStringLiteral("Points of the limit line"));
    // The entries are columns of right-aligned numbers.
    lstLim_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lstLim_->setMinimumHeight(120);
    f1->addWidget(lstLim_, 1, 0);
    auto* listButtons = new QVBoxLayout;
    auto* cmdInsert = named(new QPushButton(QStringLiteral("Insert"), frame1), QStringLiteral("cmdInsert"));
    auto* cmdUpdate = named(new QPushButton(QStringLiteral("Update"), frame1), QStringLiteral("cmdUpdate"));
    auto* cmdDelete = named(new QPushButton(QStringLiteral("Delete"), frame1), QStringLiteral("cmdDelete"));
    for (QPushButton* b : {cmdInsert, cmdUpdate, cmdDelete}) listButtons->addWidget(b);
    // Takes up the spare height so that the three buttons stay together at the top.
    listButtons->addStretch(1);
    // Spans both rows, beside the value boxes and the list.
    f1->addLayout(listButtons, 0, 1, 2, 1);
    below->addWidget(frame1, 1);

    auto* right = new QVBoxLayout;
    below->addLayout(right);
    // Frame3: the standard name.
    auto* frame3 = named(new QGroupBox(this), QStringLiteral("Frame3"), QStringLiteral("Standard"));
    auto* f3 = new QHBoxLayout(frame3);
    auto* standardLabel = new QLabel(QStringLiteral("Standard"), frame3);
    f3->addWidget(standardLabel);
    txtStandard_ = named(new QLineEdit(frame3), QStringLiteral("txtStandard"), QStringLiteral("Standard name"));
    standardLabel->setBuddy(txtStandard_);
    f3->addWidget(txtStandard_);
    right->addWidget(frame3);
    // Frame2: the file.
    auto* frame2 = named(new QGroupBox(this), QStringLiteral("Frame2"), QStringLiteral("File"));
    auto* f2 = new QHBoxLayout(frame2);
    auto* cmdLimSave = named(new QPushButton(QStringLiteral("Save"), frame2), QStringLiteral("cmdLimSave"));
    auto* cmdLimLoad = named(new QPushButton(QStringLiteral("Load"), frame2), QStringLiteral("cmdLimLoad"));
    auto* cmdNew = named(new QPushButton(QStringLiteral("New"), frame2), QStringLiteral("cmdNew"));
    auto* cmdLimExit = named(new QPushButton(QStringLiteral("Exit"), frame2), QStringLiteral("cmdLimExit"));
    for (QPushButton* b : {cmdLimSave, cmdLimLoad, cmdNew, cmdLimExit}) f2->addWidget(b);
    right->addWidget(frame2);
    right->addStretch(1);

    // The lambdas below capture the editor object through this reference, not the local name, so
    // they stay valid after the constructor ends. They would dangle if editor_ were later given
    // another object.
    LimitEditor& e = *editor_;
    // itemClicked comes from the user's mouse and not from setCurrentRow(), so showEntries() can
    // select a row without overwriting the boxes.
    connect(lstLim_, &QListWidget::itemClicked, this,
            [this, &e](QListWidgetItem* item) { e.entryClicked(lstLim_->row(item)); });
    connect(cmdInsert, &QPushButton::clicked, this, [&e] { e.cmdInsert_Click(); });
    connect(cmdUpdate, &QPushButton::clicked, this, [&e] { e.cmdUpdate_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [&e] { e.cmdDelete_Click(); });
    connect(cmdNew, &QPushButton::clicked, this, [&e] { e.cmdNew_Click(); });
    connect(cmdLimLoad, &QPushButton::clicked, this, [&e] { e.cmdLimLoad_Click(); });
    connect(cmdLimSave, &QPushButton::clicked, this, [&e] { e.cmdLimSave_Click(); });
    connect(cmdLimExit, &QPushButton::clicked, this, [this] {
        // The editor keeps nothing: the next "&Edit" opens an empty one.
        closeWithFrame(this);
    });
    connect(updLimFreq_, &SpinArrows::upClicked, this, [&e] { e.freqSpin(+1); });
    connect(updLimFreq_, &SpinArrows::downClicked, this, [&e] { e.freqSpin(-1); });
    connect(updLimValue_, &SpinArrows::upClicked, this, [&e] { e.levelSpin(+1); });
    connect(updLimValue_, &SpinArrows::downClicked, this, [&e] { e.levelSpin(-1); });
    // The filter lets this window see the boxes' focus and key events without a line edit class of
    // its own; eventFilter() below tells the two apart.
    txtLimFreq_->installEventFilter(this);
    txtLimValue_->installEventFilter(this);

    // Must stay after the widgets are built: it clears the three text boxes, the list and the
    // preview through this window.
    editor_->open();
}

LimitEditorWindow::~LimitEditorWindow() = default;

QWidget* LimitEditorWindow::preview() const { return picLim_; }

// Turns a position inside the preview widget into MHz and tenths of a dB. In a widget of 440 by
// 260 pixels, (88, 130) gives -70 + 88 * 1100 / 440 = 150 MHz and 250 - 130 * 1450 / 260 = -475,
// which is -47.5 dBm.
QPointF LimitEditorWindow::toPreview(QPointF pixel) const {
    return {kPreviewArea.left + pixel.x() * kPreviewArea.width / picLim_->width(),
            kPreviewArea.top + pixel.y() * kPreviewArea.height / picLim_->height()};
}

// The inverse of toPreview(): 150 MHz and -475 tenths come back as (88, 130) in a 440 by 260
// preview. The result is relative to the preview widget, not to this window.
QPointF LimitEditorWindow::toPixel(double freqMHz, double levelTenths) const {
    return {(freqMHz - kPreviewArea.left) * picLim_->width() / kPreviewArea.width,
            (levelTenths - kPreviewArea.top) * picLim_->height() / kPreviewArea.height};
}

bool LimitEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // A value is checked when the cursor leaves its box, and on Enter.
    const bool enter = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    // When pressing a button takes the focus, the box loses it on the press while clicked follows
    // on the release, so Insert and Update then read a value already clamped and formatted.
    if (event->type() == QEvent::FocusOut || enter) {
        if (watched == txtLimFreq_) editor_->freqLeft();
        if (watched == txtLimValue_) editor_->levelLeft();
    }
    // The event is passed on, not swallowed, so the box still does its own handling of Enter and
    // of losing the focus.
    return QWidget::eventFilter(watched, event);
}

// --- LimitEditorView ---------------------------------------------------------------

std::string LimitEditorWindow::freqText() const { return utf8(txtLimFreq_->text()); }
void LimitEditorWindow::setFreqText(const std::string& text) { txtLimFreq_->setText(qs(text)); }
std::string LimitEditorWindow::levelText() const { return utf8(txtLimValue_->text()); }
void LimitEditorWindow::setLevelText(const std::string& text) { txtLimValue_->setText(qs(text)); }
std::string LimitEditorWindow::standardText() const { return utf8(txtStandard_->text()); }
void LimitEditorWindow::setStandardText(const std::string& text) { txtStandard_->setText(qs(text)); }

void LimitEditorWindow::showEntries(const std::vector<std::string>& entries, int selected) {
    // The list is rebuilt in full, keeping row numbers equal to the editor's entry indexes.
    // Update, Delete and clicks on an entry rely on that.
    lstLim_->clear();
    for (const std::string& e : entries) lstLim_->addItem(qs(e));
    // A row of -1 leaves no current entry, and the check below is needed because item(-1) is null.
    lstLim_->setCurrentRow(selected);
    if (selected >= 0) lstLim_->scrollToItem(lstLim_->item(selected));
}

int LimitEditorWindow::selectedEntry() const {
    // Asks for the selection rather than the current row, since Qt can have a current row that is
    // not selected. Update and Delete must act only on an entry the user sees highlighted.
    const QList<QListWidgetItem*> chosen = lstLim_->selectedItems();
    return chosen.isEmpty() ? -1 : lstLim_->row(chosen.front());
}

// Only schedules a paint event. Several requests may be merged into one, and the paint reads the
// points the editor holds by then.
void LimitEditorWindow::redrawPreview() { picLim_->update(); }

void LimitEditorWindow::holdBusy() { busy_.hold(); }
void LimitEditorWindow::releaseBusy() { busy_.release(); }

}  // namespace rva::panel
