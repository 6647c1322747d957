/*
 * Builds the Qt controls of the settings window, passes their events to the SettingsDialog it owns
 * and carries out that dialog's requests to read or fill them. The constructor makes the dialog,
 * then the controls and their connections, and ends with load(), which needs the controls in
 * place. Clicks arrive through signals, leaving a field or pressing Enter through eventFilter(),
 * and the mouse over swatches and palette through the two nested widget classes. The answers come
 * back through the SettingsView methods, where texts change between std::string in UTF-8 and
 * QString.
 */
#include "settings_window.h"

#include "control_names.h"
#include "qpainter_surface.h"
#include "regular_qfile.h"
#include "spin_arrows.h"
#include "text_rules.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace rva::panel {

namespace {

// Pixels of a palette cell; the palette keeps its size.
constexpr int kCellPixels = 16;
// The largest picture imgLOGO shows; a larger logo is shrunk to fit.
constexpr QSize kLogoArea(160, 80);

// Extra buttons, such as back and forward, become Other, which the palette ignores like the right
// and middle ones.
MouseButton buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::Other;
    }
}

// Chooses the item that reads `text`; a text that is no item shows greyed
// with no item chosen.
void showInList(QComboBox* box, const std::string& text) {
    // The result is -1 for a text that is no item. Setting that index leaves the box without a
    // choice, so currentText() is empty and OK keeps the record's value: a stored port of 0 shows
    // as a greyed "0" and survives OK.
    const int index = box->findText(qs(text), Qt::MatchExactly);
    box->setPlaceholderText(index < 0 ? qs(text) : QString());
    box->setCurrentIndex(index);
}

QComboBox* editableList(QWidget* parent, const std::vector<std::string>& items) {
    auto* box = new QComboBox(parent);
    // Makes any text possible besides the items, so the lists are suggestions; the range is kept
    // by fieldLeft().
    box->setEditable(true);
    // Enter corrects the text; it does not add it to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : items) box->addItem(qs(item));
    return box;
}

}  // namespace

// txtColor(i): shows its colour as its background and reports a mouse
// button let go over it.
class SettingsWindow::Swatch : public QFrame {
public:
    Swatch(SettingsWindow& window, int index, QWidget* parent) : QFrame(parent), window_(window), index_(index) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
        // Without this a child frame does not paint its own background, and the colour put into
        // its palette by setColor() would not show.
        setAutoFillBackground(true);
        setFixedSize(56, 20);
    }
    void setColor(Color color) {
        // palette() gives read-only access, so a copy is changed and set again; setPalette() also
        // brings about the repaint.
        QPalette p = palette();
        p.setColor(QPalette::Window, toQColor(color));
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, wherever the pointer is by then.
        // A press here that is let go elsewhere arrives with a position outside rect() and selects
        // nothing. The button is not tested, so the right one selects as well.
        if (rect().contains(event->position().toPoint())) window_.dialog().swatchMouseUp(index_);
    }

private:
    SettingsWindow& window_;
    int index_;
};

// Picture1: the palette cells, and the mouse over them.
class SettingsWindow::Palette : public QWidget {
public:
    Palette(SettingsWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
        // 16 x 16 = 256 pixels wide and 5 x 16 = 80 high.
        setFixedSize(kPaletteColumns * kCellPixels, kPaletteRows * kCellPixels);
        setCursor(Qt::CrossCursor);
        setToolTip(QStringLiteral("Click or drag to colour the chosen swatch"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int row = 0; row < kPaletteRows; ++row) {
            // The edge functions are the counterpart of paletteCellAt(), so the colour painted
            // under the pointer is the one picked. A cell ends where the next begins, without gap
            // or overlap: at a height of 80, row 1 runs from 16 up to, not including, 32.
            const int top = paletteCellEdge(row, kPaletteRows, height());
            const int bottom = paletteCellEdge(row + 1, kPaletteRows, height());
            for (int column = 0; column < kPaletteColumns; ++column) {
                const int left = paletteCellEdge(column, kPaletteColumns, width());
                const int right = paletteCellEdge(column + 1, kPaletteColumns, width());
                // QRect takes a width and a height, hence the differences of the edges.
                painter.fillRect(QRect(left, top, right - left, bottom - top), toQColor(paletteColor({column, row})));
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event carries no single button, so the held ones are tested in buttons(). Mouse
        // tracking is off, so moves come just while a button is down; they go on when the pointer
        // leaves the widget, with coordinates that paletteCellAt() turns down.
        window_.dialog().paletteMouseMove((event->buttons() & Qt::LeftButton) != 0, event->position().x(),
                                          event->position().y(), width(), height());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // On a release buttons() no longer contains the button let go, so button() is the one to
        // ask. This event also makes a plain click work, as nothing here handles the press.
        window_.dialog().paletteMouseUp(buttonOf(event->button()), event->position().x(), event->position().y(),
                                        width(), height());
    }

private:
    SettingsWindow& window_;
};

SettingsWindow::SettingsWindow(SettingsRecord& settings, SettingsEffects& effects, Presenter& presenter,
                               std::string programFolder, ChooseDirectory chooseDirectory, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("Setting"));
    // The dialog can be given this window as its view before any control exists, because its
    // constructor just stores the references. No call that reaches the view may be made until the
    // controls below are created.
    dialog_ = std::make_unique<SettingsDialog>(
        static_cast<SettingsView&>(*this), settings, effects, presenter,
        SettingsDialog::Options {std::move(programFolder), std::move(chooseDirectory)});

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // Stretch 1 against 0: extra width goes to the left column with the text fields, while the
    // right one keeps the width it needs.
    outer->addLayout(left, 1);
    outer->addLayout(right);

    // A caption before a field is the field's label: a screen reader names
    // a drop-down list through that relation.
    auto label = [](const QString& text, const QString& name, QWidget* parent, QWidget* field = nullptr) {
        auto* l = named(new QLabel(text, parent), name);
        // Captions behind a field, such as "MHz", and those of the picture pass no field and get
        // no buddy.
        if (field != nullptr) l->setBuddy(field);
        return l;
    };

    // fraComm: port, unit, averaging and the two spin steps.
    auto* fraComm = named(new QGroupBox(QStringLiteral("Common"), this), QStringLiteral("fraComm"));
    auto* comm = new QGridLayout(fraComm);
    // The controls are created with a parent widget, and Qt deletes them together with it; nothing
    // here deletes them by hand.
    cboComPort_ = named(new QComboBox(fraComm), QStringLiteral("cboComPort"), QStringLiteral("COM port"));
    for (const std::string& item : kComPortItems) cboComPort_->addItem(qs(item));
    cboUnit_ = named(new QComboBox(fraComm), QStringLiteral("cboUnit"), QStringLiteral("Level unit"));
    for (const std::string& item : kUnitItems) cboUnit_->addItem(qs(item));
    txtAVG_ = named(new QLineEdit(fraComm), QStringLiteral("txtAVG"), QStringLiteral("Sweeps averaged"));
    UpDown1_ = named(new SpinArrows(fraComm), QStringLiteral("UpDown1"), QStringLiteral("Sweeps averaged, step"));
    // The same limits averageSpin() clamps to. The new number is worked out from the text in
    // txtAVG, not from the position of the arrows, so a typed value is the starting point of the
    // next step.
    UpDown1_->setRange(kAverageLowest, kAverageHighest);
    UpDown1_->setIncrement(1);
    UpDown1_->setAutoRepeat(true);
    txtFStep_ = named(new QLineEdit(fraComm), QStringLiteral("txtFStep"), QStringLiteral("Frequency step (MHz)"));
    txtLStep_ = named(new QLineEdit(fraComm), QStringLiteral("txtLStep"), QStringLiteral("Level step (dB)"));
    comm->addWidget(label(QStringLiteral("COM Port :"), QStringLiteral("Label1"), fraComm, cboComPort_), 0, 0);
    comm->addWidget(cboComPort_, 0, 1);
    comm->addWidget(label(QStringLiteral("Unit:"), QStringLiteral("Label6"), fraComm, cboUnit_), 1, 0);
    comm->addWidget(cboUnit_, 1, 1);
    comm->addWidget(label(QStringLiteral("Average :"), QStringLiteral("Label9"), fraComm, txtAVG_), 2, 0);
    // Field and arrows share one grid cell with no space between them, which leaves column 2 to
    // the unit captions.
    auto* avg = new QHBoxLayout;
    avg->setSpacing(0);
    avg->addWidget(txtAVG_);
    avg->addWidget(UpDown1_);
    comm->addLayout(avg, 2, 1);
    comm->addWidget(label(QStringLiteral("Freq. Step :"), QStringLiteral("Label10"), fraComm, txtFStep_), 3, 0);
    comm->addWidget(txtFStep_, 3, 1);
    comm->addWidget(label(QStringLiteral("MHz"), QStringLiteral("Label5"), fraComm), 3, 2);
    comm->addWidget(label(QStringLiteral("Level Step :"), QStringLiteral("Label11"), fraComm, txtLStep_), 4, 0);
    comm->addWidget(txtLStep_, 4, 1);
    left->addWidget(fraComm);

    // fraRecSet: recording interval and time.
    auto* fraRecSet = named(new QGroupBox(QStringLiteral("Recording"), this), QStringLiteral("fraRecSet"));
    auto* rec = new QGridLayout(fraRecSet);
    // A typed interval need not be one of the items: "3" is accepted and limited to 0.2..60 when
    // the field is left.
    cboInterval_ = named(editableList(fraRecSet, kIntervalItems), QStringLiteral("cboInterval"),
                         QStringLiteral("Recording interval (seconds)"));
    cboTime_ = named(editableList(fraRecSet, kRecordTimeItems), QStringLiteral("cboTime"),
                     QStringLiteral("Recording time (minutes)"));
    rec->addWidget(label(QStringLiteral("Interval : "), QStringLiteral("Label7"), fraRecSet, cboInterval_), 0, 0);
    rec->addWidget(cboInterval_, 0, 1);
    rec->addWidget(label(QStringLiteral("Second"), QStringLiteral("Label12"), fraRecSet), 0, 2);
    rec->addWidget(label(QStringLiteral("Time(s) : "), QStringLiteral("Label8"), fraRecSet, cboTime_), 1, 0);
    rec->addWidget(cboTime_, 1, 1);
    rec->addWidget(label(QStringLiteral("Minute"), QStringLiteral("Label13"), fraRecSet), 1, 2);
    left->addWidget(fraRecSet);

    // fraRptMesg: the report's header and logo.
    auto* fraRptMesg = named(new QGroupBox(QStringLiteral("Report Message"), this), QStringLiteral("fraRptMesg"));
    auto* rpt = new QGridLayout(fraRptMesg);
    txtHeader_ = named(new QLineEdit(fraRptMesg), QStringLiteral("txtHeader"), QStringLiteral("Report header"));
    imgLOGO_ = named(new QLabel(fraRptMesg), QStringLiteral("imgLOGO"), QStringLiteral("Logo"));
    // A fixed size keeps the layout still whatever the logo's size; showLogo() shrinks larger
    // pictures to the same area.
    imgLOGO_->setFixedSize(kLogoArea);
    imgLOGO_->setAlignment(Qt::AlignCenter);
    txtFName_ = named(new QLineEdit(fraRptMesg), QStringLiteral("txtFName"), QStringLiteral("Logo file name"));
    auto* cmdLoadLogo = named(new QPushButton(QStringLiteral("Load"), fraRptMesg), QStringLiteral("cmdLoadLogo"),
                              QStringLiteral("Load logo"));
    rpt->addWidget(label(QStringLiteral("Report Header"), QStringLiteral("Label2"), fraRptMesg, txtHeader_), 0, 0);
    rpt->addWidget(txtHeader_, 0, 1, 1, 2);
    rpt->addWidget(label(QStringLiteral("LOGO"), QStringLiteral("Label3"), fraRptMesg), 1, 0, Qt::AlignTop);
    rpt->addWidget(imgLOGO_, 1, 1, 1, 2, Qt::AlignLeft);
    rpt->addWidget(label(QStringLiteral("File Name"), QStringLiteral("Label4"), fraRptMesg, txtFName_), 2, 0);
    rpt->addWidget(txtFName_, 2, 1);
    rpt->addWidget(cmdLoadLogo, 2, 2);
    left->addWidget(fraRptMesg);
    // Takes up the spare height, so the groups stay together at the top.
    left->addStretch(1);

    // Frame1: the swatches.
    static const char* const kSwatchCaptions[kSwatchCount] {
        "Trace :", "Play :", "Marker :", "Background :", "Grid :", "Text :", "Base:"};
    auto* frame1 = named(new QGroupBox(QStringLiteral("Display Color"), this), QStringLiteral("Frame1"));
    auto* colors = new QGridLayout(frame1);
    // The index i ties together caption, swatch widget and the colour field it stands for, so the
    // captions have to keep the order of enum Swatch.
    for (int i = 0; i < kSwatchCount; ++i) {
        const QString caption = QString::fromLatin1(kSwatchCaptions[i]);
        colors->addWidget(named(new QLabel(caption, frame1), indexed("Label14", i)), i, 0);
        // The name is made from the caption without its colon and blanks: "Trace :" gives "Trace
        // colour" and "Base:" gives "Base colour".
        txtColor_[static_cast<std::size_t>(i)] = named(new Swatch(*this, i, frame1), indexed("txtColor", i),
                                                       caption.chopped(1).trimmed() + QStringLiteral(" colour"));
        colors->addWidget(txtColor_[static_cast<std::size_t>(i)], i, 1);
    }
    right->addWidget(frame1);
    // The first argument is the window whose dialog gets the mouse events, the second the Qt
    // parent; here both are this window.
    auto* picture1 = named(new Palette(*this, this), QStringLiteral("Picture1"), QStringLiteral("Colour palette"));
    right->addWidget(picture1, 0, Qt::AlignHCenter);
    auto* cmdDefault = named(new QPushButton(QStringLiteral("Default"), this), QStringLiteral("cmdDefault"));
    right->addWidget(cmdDefault);

    // Frame2: the snapshot folder.
    auto* frame2 = named(new QGroupBox(QStringLiteral("Shutter Directory"), this), QStringLiteral("Frame2"));
    auto* shutter = new QHBoxLayout(frame2);
    txtShutterDir_ = named(new QLineEdit(frame2), QStringLiteral("txtShutterDir"), QStringLiteral("Snapshot folder"));
    auto* command1 = named(new QPushButton(QStringLiteral("Change"), frame2), QStringLiteral("Command1"),
                           QStringLiteral("Change snapshot folder"));
    shutter->addWidget(txtShutterDir_, 1);
    shutter->addWidget(command1);
    right->addWidget(frame2);
    right->addStretch(1);
    auto* okButton = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKButton"));
    right->addWidget(okButton);

    // The lambdas below capture the dialog object itself through this reference, so they stay
    // valid after the constructor returns, for as long as dialog_ holds the same object.
    SettingsDialog& d = *dialog_;
    connect(UpDown1_, &SpinArrows::upClicked, this, [&d] { d.averageSpin(+1); });
    connect(UpDown1_, &SpinArrows::downClicked, this, [&d] { d.averageSpin(-1); });
    connect(cmdLoadLogo, &QPushButton::clicked, this, [&d] { d.cmdLoadLogo_Click(); });
    connect(cmdDefault, &QPushButton::clicked, this, [&d] { d.cmdDefault_Click(); });
    connect(command1, &QPushButton::clicked, this, [&d] { d.Command1_Click(); });
    connect(okButton, &QPushButton::clicked, this, [this, &d] {
        // A field still being edited is left now: OK takes its corrected text.
        if (const std::optional<Field> editing = fieldOf(focusWidget())) d.fieldLeft(*editing);
        // Comes after the correction, since confirm() takes the texts as they stand. If the button
        // took the focus, the field was already corrected by its FocusOut; on a platform where a
        // click leaves the focus in the field, the step above does it.
        d.OKButton_Click();
    });
    // An editable list holds the focus for its line edit and passes its
    // keys on to it: the list itself sees both.
    for (QWidget* w : std::initializer_list<QWidget*> {txtAVG_, txtFStep_, txtLStep_, cboInterval_, cboTime_})
        w->installEventFilter(this);

    dialog_->load();
}

SettingsWindow::~SettingsWindow() = default;

std::optional<Field> SettingsWindow::fieldOf(const QObject* widget) const {
    // focusWidget() is null while no child of the window has had the focus.
    if (widget == nullptr) return std::nullopt;
    if (widget == txtAVG_) return Field::Average;
    if (widget == txtFStep_) return Field::FreqStep;
    if (widget == txtLStep_) return Field::LevelStep;
    // The list and the line edit inside it count as one field, whichever of the two holds the
    // focus or gets the event.
    if (widget == cboInterval_ || widget == cboInterval_->lineEdit()) return Field::Interval;
    if (widget == cboTime_ || widget == cboTime_->lineEdit()) return Field::RecordTime;
    // Buttons, the port and unit lists, the header and the name fields end here: their texts are
    // not corrected.
    return std::nullopt;
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // A value is corrected when the cursor leaves its field, and on Enter.
    // Opening a list's drop-down does not leave it.
    const bool leaving =
        event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
    // Key_Return is the main key and Key_Enter the one on the keypad. The event type is tested
    // ahead of the cast, because just the key events are QKeyEvent objects.
    const bool enter = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    // Apart from the drop-down, any reason for losing the focus counts as leaving, a switch to
    // another window included.
    if (leaving || enter)
        if (const std::optional<Field> field = fieldOf(watched)) dialog_->fieldLeft(*field);
    // The base class returns false here, so the field still handles the event itself. Returning
    // true would withhold typed keys and focus changes from it.
    return QWidget::eventFilter(watched, event);
}

// --- SettingsView -------------------------------------------------------------------

std::string SettingsWindow::comPortText() const { return utf8(cboComPort_->currentText()); }
void SettingsWindow::setComPortText(const std::string& text) { showInList(cboComPort_, text); }
std::string SettingsWindow::unitText() const { return utf8(cboUnit_->currentText()); }
void SettingsWindow::setUnitText(const std::string& text) { showInList(cboUnit_, text); }

std::string SettingsWindow::fieldText(Field field) const {
    switch (field) {
    case Field::Average:
        return utf8(txtAVG_->text());
    case Field::FreqStep:
        return utf8(txtFStep_->text());
    case Field::LevelStep:
        return utf8(txtLStep_->text());
    case Field::Interval:
        // For an editable list currentText() is the text in its line edit, typed or chosen.
        return utf8(cboInterval_->currentText());
    case Field::RecordTime:
        return utf8(cboTime_->currentText());
    }
    return {};
}

void SettingsWindow::setFieldText(Field field, const std::string& text) {
    switch (field) {
    case Field::Average:
        // The position set next is limited separately, so that a text not yet corrected cannot
        // push the arrows out of range: an empty text puts them at 2 and "300" at 255, while the
        // field shows the text as given.
        txtAVG_->setText(qs(text));
        // UpDown1 follows the number it steps.
        UpDown1_->setPosition(static_cast<int>(
            std::clamp<std::int64_t>(roundHalfEven(leadingNumber(text)), kAverageLowest, kAverageHighest)));
        break;
    case Field::FreqStep:
        txtFStep_->setText(qs(text));
        break;
    case Field::LevelStep:
        txtLStep_->setText(qs(text));
        break;
    case Field::Interval:
        // Puts the text into the line edit without looking for an item, so a value that is not in
        // the list shows as well.
        cboInterval_->setEditText(qs(text));
        break;
    case Field::RecordTime:
        cboTime_->setEditText(qs(text));
        break;
    }
}

std::string SettingsWindow::headerText() const { return utf8(txtHeader_->text()); }
void SettingsWindow::setHeaderText(const std::string& text) { txtHeader_->setText(qs(text)); }
std::string SettingsWindow::logoNameText() const { return utf8(txtFName_->text()); }
void SettingsWindow::setLogoNameText(const std::string& text) { txtFName_->setText(qs(text)); }
std::string SettingsWindow::shutterDirText() const { return utf8(txtShutterDir_->text()); }
void SettingsWindow::setShutterDirText(const std::string& text) { txtShutterDir_->setText(qs(text)); }

void SettingsWindow::showLogo(const std::string& path) {
    // Done ahead of the early returns, so a path that is empty or cannot be read leaves the area
    // blank instead of showing the former logo.
    imgLOGO_->clear();
    if (path.empty()) return;
    // Read as a picture and nothing else; its contents decide the format,
    // whatever the file's name says. Only a regular file is opened: a FIFO
    // of that name would hold the window until somebody wrote to it.
    QFile file;
    if (!openRegularQFile(path, file)) return;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the picture, as cameras record it.
    reader.setAutoTransform(true);
    // Asked before the picture is read, because a scaled size has to be set before read(). A
    // format that cannot tell its size gives an invalid one, and the picture is then read
    // unscaled.
    const QSize size = reader.size();
    // A smaller logo is not enlarged. One of 640 x 480 is limited by the height: 80 x 640 / 480
    // gives 106, so it is read as 106 x 80.
    if (size.isValid() && (size.width() > kLogoArea.width() || size.height() > kLogoArea.height()))
        reader.setScaledSize(size.scaled(kLogoArea, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // read() reports a damaged or unknown picture as a null image.
    if (image.isNull()) return;
    imgLOGO_->setPixmap(QPixmap::fromImage(image));
}

void SettingsWindow::showSwatch(int index, Color color) {
    // The array is indexed without a check of its own, so any other index is dropped here.
    if (index >= 0 && index < kSwatchCount) txtColor_[static_cast<std::size_t>(index)]->setColor(color);
}

void SettingsWindow::holdBusy() { busy_.hold(); }
void SettingsWindow::releaseBusy() { busy_.release(); }
void SettingsWindow::closeWindow() { closeWithFrame(this); }

}  // namespace rva::panel
