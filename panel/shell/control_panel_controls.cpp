// The control panel's controls: built once, named as the rest of the
// program knows them, in their frames; and which widget is which control.
#include "control_names.h"
#include "control_panel.h"
#include "qpainter_surface.h"
#include "spin_arrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace rva::panel {

namespace {

// The three colour bytes are equal (238 * 65536 + 238 * 256 + 238 = 15658734), so this value reads
// the same whichever end red stands at.
constexpr Color kPanelGrey = 15658734;  // R = G = B = 238

// QColor::name() gives the "#rrggbb" form, which a style sheet takes as it is.
QString cssColor(Color c) { return toQColor(c).name(); }

// Starts from the widget's own palette, so its text and other roles stay as they were. Both roles
// are needed: plain widgets paint their background from Window, while entry fields paint theirs
// from Base. Without the auto-fill, a plain child widget would not paint the Window colour at all.
void setBackColor(QWidget* w, Color c) {
    QPalette p = w->palette();
    const QColor color = toQColor(c);
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A drop-down list that a stray turn of the mouse wheel leaves alone: the
// wheel goes on to the panel, which scrolls. A choice is made with a click
// or the keys.
class SelectorBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Qt offers an ignored wheel event to the parent widget, which is how the scroll area gets it.
    // The handler of QComboBox would step the current item instead.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace

// Builds from top to bottom, each widget with the panel's content or its frame as parent. Qt's
// parent deletes it, and the members are plain pointers for finding it again. The lookups further
// down (selector, spin, tgWidget, recordButton) and spaceRows give meaningful results only after
// this has run. Qt's default Tab order follows the order of creation, so moving a block can also
// move its controls in the keyboard order.
void ControlPanel::buildControls(QWidget* content) {
    setBackColor(this, kPanelGrey);
    setBackColor(content, kPanelGrey);
    // The room between the rows follows the height there is (spaceRows).
    auto* outer = new QVBoxLayout(content);
    // The panel's own column has to be the first entry: spaceRows gives the front layout the
    // column spacing and all later ones the frame spacing. Each frame below appends its layout,
    // and one left out would keep the style's default spacing whatever the height.
    rowLayouts_ = {outer};

    // Start / Stop, averaging, Freeze.
    auto* runRow = new QHBoxLayout;
    cmdStart = named(new QPushButton(QStringLiteral("Start"), content), QStringLiteral("cmdStart"));
    cmdStart->setMinimumHeight(30);
    cmdAVG = named(new QPushButton(QStringLiteral(" AVG  ON"), content), QStringLiteral("cmdAVG"));
    cmdAVG->setAccessibleDescription(QStringLiteral("Switches the averaging of sweeps"));
    cmdFreeze = named(new QPushButton(QStringLiteral("Freeze"), content), QStringLiteral("cmdFreeze"));
    runRow->addWidget(cmdStart, 2);
    runRow->addWidget(cmdAVG, 1);
    runRow->addWidget(cmdFreeze, 1);
    outer->addLayout(runRow);

    // The four basic settings.
    Frame1 = named(new QGroupBox(QStringLiteral("Basic Funtion"), content), QStringLiteral("Frame1"));
    auto* basic = new QGridLayout(Frame1);
    rowLayouts_.push_back(basic);
    // Lays one setting across the grid: label in column 0, field in 1, arrows in 2, unit in 3. A
    // null unitName means no unit label is made and column 3 stays empty in that row, as for SPAN
    // and RBW.
    auto addRow = [&](int row, const char* labelName, const QString& caption, QWidget* field, SpinArrows* arrows,
                      const char* unitName, const QString& unit) {
        auto* label = named(new QLabel(caption, Frame1), QLatin1String(labelName));
        // The buddy ties the caption to its field, so assistive tools can tell which label belongs
        // to which entry.
        label->setBuddy(field);
        basic->addWidget(label, row, 0);
        basic->addWidget(field, row, 1);
        basic->addWidget(arrows, row, 2);
        if (unitName != nullptr) basic->addWidget(named(new QLabel(unit, Frame1), QLatin1String(unitName)), row, 3);
    };
    txtCenterFreq = named(new QLineEdit(QStringLiteral("80.000"), Frame1), QStringLiteral("txtCenterFreq"),
                          QStringLiteral("CENTER (MHz)"));
    txtCenterFreq->setToolTip(QStringLiteral("Center Frequency"));
    txtCenterFreq->setAccessibleDescription(QStringLiteral("Centre frequency in MHz; press Enter to send"));
    updCenterFreq = named(new SpinArrows(Frame1), QStringLiteral("updCenterFreq"), QStringLiteral("CENTER step"));
    updCenterFreq->setRange(-1000000, 1000000);
    updCenterFreq->setIncrement(1000);
    addRow(0, "Label1", QStringLiteral("CENTER"), txtCenterFreq, updCenterFreq, "Label5", QStringLiteral("MHz"));

    // Makes one of the three selectors whose shown text need not be an entry of its list. The
    // caller places it with addRow and fills its list elsewhere; here it holds only the first
    // text.
    auto makeSelector = [&](const char* name, const QString& accessible, const QString& firstText) {
        auto* combo = new SelectorBox(Frame1);
        // Must come before the lineEdit() call below: a combo box that is not editable has no line
        // edit and returns null. Being editable is also what lets the box show a text that its
        // list does not hold.
        combo->setEditable(true);
        named(combo, QLatin1String(name), accessible);
        // The analyzer is the master of its settings: the text changes only
        // through the arrows, a choice from the list, and what the analyzer
        // reports, never by typing.
        combo->lineEdit()->setReadOnly(true);
        // By default an editable combo box adds entered text to its list; this keeps the list to
        // what the program puts there.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(120);
        // No entry counts as chosen at first. Setting the index also rewrites the text of the line
        // edit, so the free text has to be set after it.
        combo->setCurrentIndex(-1);
        combo->setEditText(firstText);
        return combo;
    };
    cboSpan = makeSelector("cboSpan", QStringLiteral("SPAN (per division)"), QStringLiteral("Combo1"));
    updSpan = named(new SpinArrows(Frame1), QStringLiteral("updSpan"), QStringLiteral("SPAN step"));
    updSpan->setRange(0, 15);
    addRow(1, "Label2", QStringLiteral("SPAN"), cboSpan, updSpan, nullptr, {});

    cboRefLevel = makeSelector("cboRefLevel", QStringLiteral("REF LVL (dBm)"), QStringLiteral("cboRefLevel"));
    updRefLevel = named(new SpinArrows(Frame1), QStringLiteral("updRefLevel"), QStringLiteral("REF LVL step"));
    updRefLevel->setRange(0, 5);
    addRow(2, "Label3", QStringLiteral("REF LVL"), cboRefLevel, updRefLevel, "Label6", QStringLiteral("dBm"));

    cboRBW = makeSelector("cboRBW", QStringLiteral("RBW (resolution bandwidth)"), QStringLiteral("Combo1"));
    updRBW = named(new SpinArrows(Frame1), QStringLiteral("updRBW"), QStringLiteral("RBW step"));
    updRBW->setRange(0, 3);
    addRow(3, "Label4", QStringLiteral("RBW"), cboRBW, updRBW, nullptr, {});
    // Only the field column takes up extra width; labels, arrows and units keep their natural
    // size.
    basic->setColumnStretch(1, 1);
    outer->addWidget(Frame1);

    // Markers.
    fraMaker = named(new QGroupBox(QStringLiteral("Marker"), content), QStringLiteral("fraMaker"));
    auto* markers = new QGridLayout(fraMaker);
    rowLayouts_.push_back(markers);
    markers->addWidget(named(new QLabel(QStringLiteral("Freq.(MHz)"), fraMaker), QStringLiteral("Label14")), 0, 1);
    markers->addWidget(named(new QLabel(QStringLiteral("Delta MKR"), fraMaker), QStringLiteral("Label15")), 0, 3);
    // Arrays count from 0, captions and grid rows from 1, because row 0 holds the headings. For i
    // = 0 the box reads "1", is announced as "Marker 1", and its controls stand in row 1; for i =
    // 4 they are marker 5 in row 5. The delta reference lists are left empty here.
    for (int i = 0; i < 5; ++i) {
        const QString number = QString::number(i + 1);
        const QString marker = QStringLiteral("Marker ") + number;
        // The check box reads only its number: it is named "Marker 1", which
        // holds that number, so that the number alone is not all one hears.
        chkMKR[i] = named(new QCheckBox(number, fraMaker), indexed("chkMKR", i), marker);
        txtMKR[i] = named(new QLineEdit(fraMaker), indexed("txtMKR", i), marker + QStringLiteral(" frequency (MHz)"));
        updMKR[i] = named(new SpinArrows(fraMaker), indexed("updMKR", i), marker + QStringLiteral(" step"));
        updMKR[i]->setRange(-1000000, 1000000);
        updMKR[i]->setIncrement(1000);
        cboMKR[i] = named(new SelectorBox(fraMaker), indexed("cboMKR", i), marker + QStringLiteral(" delta reference"));
        markers->addWidget(chkMKR[i], i + 1, 0);
        markers->addWidget(txtMKR[i], i + 1, 1);
        markers->addWidget(updMKR[i], i + 1, 2);
        markers->addWidget(cboMKR[i], i + 1, 3);
    }
    markers->setColumnStretch(1, 1);
    outer->addWidget(fraMaker);

    // A child of the content, not of the Trace Record frame, although it shares a row with it: the
    // row is put together further down, once the frame exists.
    cmdPeak = named(new QPushButton(QStringLiteral("Peak"), content), QStringLiteral("cmdPeak"));
    cmdPeak->setToolTip(QStringLiteral("Put marker 1 on the highest point of the trace"));

    // Trace records.
    Frame2 = named(new QGroupBox(QStringLiteral("Trace Record"), content), QStringLiteral("Frame2"));
    auto* recordRows = new QVBoxLayout(Frame2);
    rowLayouts_.push_back(recordRows);
    auto* records = new QHBoxLayout;
    // This row and the position row below are not in rowLayouts_, so spaceRows never touches them.
    // Their gap is fixed at 6, the same as kSideways, and has to be changed here by hand if that
    // one changes.
    records->setSpacing(6);
    recordRows->addLayout(records);
    cmdRecord = named(new QPushButton(QStringLiteral("Record"), Frame2), QStringLiteral("cmdRecord"));
    cmdPlayRecord = named(new QPushButton(QStringLiteral("Play"), Frame2), QStringLiteral("cmdPlayRecord"));
    cmdSaveRecord = named(new QPushButton(QStringLiteral("Save"), Frame2), QStringLiteral("cmdSaveRecord"));
    cmdLoadRecord = named(new QPushButton(QStringLiteral("Load"), Frame2), QStringLiteral("cmdLoadRecord"));
    for (QPushButton* b : {cmdRecord, cmdPlayRecord, cmdSaveRecord, cmdLoadRecord}) records->addWidget(b);
    // Play and Save start greyed, while Record and Load can be used from the start.
    cmdSaveRecord->setEnabled(false);
    cmdPlayRecord->setEnabled(false);
    // Where playback stands, and a seek: the arrows step one record, Page
    // Up and Down ten. Enabled only while playback plays.
    sldPlayPosition = named(new QSlider(Qt::Horizontal, Frame2), QStringLiteral("sldPlayPosition"),
                            QStringLiteral("Playback position"));
    sldPlayPosition->setAccessibleDescription(QStringLiteral("The record playback shows; the arrows step one record"));
    // With both ends at 0 the slider has a single position, so it cannot be moved to a record
    // before a real range is set.
    sldPlayPosition->setRange(0, 0);
    sldPlayPosition->setSingleStep(1);
    sldPlayPosition->setPageStep(10);
    sldPlayPosition->setMinimumWidth(60);
    sldPlayPosition->setEnabled(false);
    lblPlayPosition = named(new QLabel(Frame2), QStringLiteral("lblPlayPosition"));
    // A label left to itself guesses whether its text is rich text; this shows any text literally,
    // even one that looks like markup.
    lblPlayPosition->setTextFormat(Qt::PlainText);
    lblPlayPosition->setAccessibleDescription(QStringLiteral("Playback position"));
    lblPlayPosition->setEnabled(false);
    auto* position = new QHBoxLayout;
    position->setSpacing(6);
    // The stretch gives the slider the spare width, and the label takes only what its text needs.
    position->addWidget(sldPlayPosition, 1);
    position->addWidget(lblPlayPosition);
    recordRows->addLayout(position);
    auto* peakAndRecords = new QHBoxLayout;
    peakAndRecords->addWidget(cmdPeak);
    peakAndRecords->addWidget(Frame2, 1);
    outer->addLayout(peakAndRecords);

    // Tracking generator.
    cmdTGMode = named(new QPushButton(QStringLiteral("TG Mode"), content), QStringLiteral("cmdTGMode"));
    cmdTGMode->setAccessibleDescription(
        QStringLiteral("Switches between tracking-generator and spectrum-analyzer mode"));
    fraTG = named(new QGroupBox(QStringLiteral("TG Function"), content), QStringLiteral("fraTG"));
    auto* tg = new QGridLayout(fraTG);
    rowLayouts_.push_back(tg);
    txtTGLevel = named(new QLineEdit(QStringLiteral("-50"), fraTG), QStringLiteral("txtTGLevel"),
                       QStringLiteral("TG Level (dBm)"));
    updTGLevel = named(new SpinArrows(fraTG), QStringLiteral("updTGLevel"), QStringLiteral("TG Level step"));
    // Both ends count as levels in dBm, and the "-50" the field starts with lies between them.
    updTGLevel->setRange(-59, 0);
    txtTGOffset = named(new QLineEdit(QStringLiteral("0"), fraTG), QStringLiteral("txtTGOffset"),
                        QStringLiteral("TG Offset (KHz)"));
    updTGOffset = named(new SpinArrows(fraTG), QStringLiteral("updTGOffset"), QStringLiteral("TG Offset step"));
    updTGOffset->setRange(-99, 99);
    cmdTGON = named(new QPushButton(QStringLiteral("ON"), fraTG), QStringLiteral("cmdTGON"));
    cmdTGON->setAccessibleDescription(QStringLiteral("Switches the tracking generator's output"));
    cmdNormal = named(new QPushButton(QStringLiteral("Normalize"), fraTG), QStringLiteral("cmdNormal"));
    tg->addWidget(named(new QLabel(QStringLiteral("Level"), fraTG), QStringLiteral("Label7")), 0, 0);
    tg->addWidget(txtTGLevel, 0, 1);
    tg->addWidget(updTGLevel, 0, 2);
    tg->addWidget(named(new QLabel(QStringLiteral("(dBm)"), fraTG), QStringLiteral("Label9")), 0, 3);
    tg->addWidget(cmdTGON, 0, 4);
    tg->addWidget(named(new QLabel(QStringLiteral("Offset"), fraTG), QStringLiteral("Label8")), 1, 0);
    tg->addWidget(txtTGOffset, 1, 1);
    tg->addWidget(updTGOffset, 1, 2);
    tg->addWidget(named(new QLabel(QStringLiteral("(KHz)"), fraTG), QStringLiteral("Label10")), 1, 3);
    tg->addWidget(cmdNormal, 1, 4);
    auto* tgRow = new QHBoxLayout;
    tgRow->addWidget(cmdTGMode);
    tgRow->addWidget(fraTG, 1);
    outer->addLayout(tgRow);
    // The tracking-generator controls start disabled.
    for (QWidget* w :
         std::initializer_list<QWidget*> {cmdNormal, cmdTGON, updTGLevel, updTGOffset, txtTGLevel, txtTGOffset})
        w->setEnabled(false);

    // Limit lines.
    fraLim = named(new QGroupBox(QStringLiteral("Limit"), content), QStringLiteral("fraLim"));
    auto* lim = new QGridLayout(fraLim);
    rowLayouts_.push_back(lim);
    // Indexed like the limit arrays: entry 0 colours Limit 1 and entry 1 colours Limit 2.
    const Color limitColors[2] = {kLimit1Color, kLimit2Color};
    // For i = 0 this makes "Limit 1" with "Limit 1 file" and "Limit 1 role" as the spoken names of
    // its two lists, all in row 0; this grid has no heading row. The file list stays empty here.
    for (int i = 0; i < 2; ++i) {
        const QString caption = QStringLiteral("Limit %1").arg(i + 1);
        chkLim[i] = named(new QCheckBox(caption, fraLim), indexed("chkLim", i));
        // The rule names QCheckBox, so the colour applies to the check box's caption in place of
        // the palette's text colour.
        chkLim[i]->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(cssColor(limitColors[i])));
        cboLim[i] = named(new SelectorBox(fraLim), indexed("cboLim", i), caption + QStringLiteral(" file"));
        cboLimRole[i] = named(new SelectorBox(fraLim), indexed("cboLimRole", i), caption + QStringLiteral(" role"));
        // Entries go in the order of kLimitRoleNames, so an entry's index is its position in that
        // table and reordering the names changes what an index means. The first name becomes the
        // current one, as Qt selects the first item added to an empty list that is not editable.
        // The length is passed along because a string_view need not end in a null character.
        for (std::string_view role : kLimitRoleNames)
            cboLimRole[i]->addItem(QString::fromUtf8(role.data(), qsizetype(role.size())));
        cboLimRole[i]->setToolTip(
            QStringLiteral("Line: a reference only; Upper or Lower: the trace is judged against it"));
        lim->addWidget(chkLim[i], i, 0);
        lim->addWidget(cboLim[i], i, 1);
        lim->addWidget(cboLimRole[i], i, 2);
    }
    lim->setColumnStretch(1, 1);
    outer->addWidget(fraLim);

    // Hold, the picture of the screen (a JPEG snapshot and the printed
    // report) and Quit share the last row, at the panel's foot.
    cmdShutter = named(new QPushButton(QStringLiteral("Shutter"), content), QStringLiteral("cmdShutter"));
    cmdShutter->setToolTip(QStringLiteral("Save Trace as JPEG File"));
    cmdPrint = named(new QPushButton(QStringLiteral("Print"), content), QStringLiteral("cmdPrint"));
    auto* output = new QHBoxLayout;
    // Kept only in a local variable, since nothing but the layout and the buddy link needs it; the
    // content widget owns it.
    auto* lblHold = named(new QLabel(QStringLiteral("Hold"), content), QStringLiteral("lblHold"));
    output->addWidget(lblHold);
    cboHold = named(new SelectorBox(content), QStringLiteral("cboHold"), QStringLiteral("Hold traces"));
    lblHold->setBuddy(cboHold);
    // As with the limit roles, index and table position agree, and the first mode is the current
    // one at the start.
    for (std::string_view mode : kHoldModeNames)
        cboHold->addItem(QString::fromUtf8(mode.data(), qsizetype(mode.size())));
    cboHold->setToolTip(QStringLiteral("Keep the highest and/or lowest level of every point since chosen"));
    output->addWidget(cboHold, 1);
    output->addWidget(cmdShutter);
    output->addWidget(cmdPrint);
    cmdQuit = named(new QPushButton(QStringLiteral("Quit"), content), QStringLiteral("cmdQuit"));
    cmdQuit->setToolTip(QStringLiteral("Quit And Close This System"));
    // Added on top of the normal gap, so Quit stands apart from the buttons that produce output.
    output->addSpacing(12);
    output->addWidget(cmdQuit);
    // Takes all the spare height of a tall panel. Without it the height would be shared out among
    // the rows above, and the last row would not be held at the foot.
    outer->addStretch(1);
    outer->addLayout(output);

    // These six fields show the panel's grey rather than the usual entry-field colour;
    // setBackColor reaches them through the Base role. The marker and limit fields keep their own.
    for (QWidget* w :
         std::initializer_list<QWidget*> {txtCenterFreq, cboSpan, cboRefLevel, cboRBW, txtTGLevel, txtTGOffset})
        setBackColor(w, kPanelGrey);
    showRunning(false);
    // Has to follow the last push to rowLayouts_, or the layouts added later would miss the close
    // spacing. Close is only the starting point: fitRowsToHeight chooses again from the real
    // height.
    spaceRows(false);
}

// Applies one of two fixed spacings to every layout in rowLayouts_, and can be called again at any
// time since it sets values rather than adding to them. The marker frame, with six grid rows and
// so five gaps, shows the difference: roomy takes 6 + 8 + 5 * 6 = 44 pixels of spacing, close
// takes 2 + 4 + 5 * 2 = 16.
void ControlPanel::spaceRows(bool roomy) {
    // Margins above and below, and the room between rows, for the panel's
    // own column of frames and rows and for the rows inside a frame.
    struct Spacing {
        int top, bottom, between;
    };
    const Spacing column = roomy ? Spacing {8, 8, 10} : Spacing {4, 4, 4};
    const Spacing frame = roomy ? Spacing {6, 8, 6} : Spacing {2, 4, 2};
    // Sideways the room stays the same, so the panel's width does not
    // change with its height.
    constexpr int kSideways = 6;
    for (QLayout* layout : rowLayouts_) {
        // Recognises the panel's column by its place at the front of the list, not by its type,
        // since the Trace Record frame has a vertical box layout too.
        const Spacing& v = layout == rowLayouts_.front() ? column : frame;
        layout->setContentsMargins(kSideways, v.top, kSideways, v.bottom);
        // A grid has separate spacings across and down, so only the one between rows follows the
        // height.
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->setHorizontalSpacing(kSideways);
            grid->setVerticalSpacing(v.between);
        } else {
            // What buildControls registers is either a grid or a box layout, so this cast
            // succeeds. A layout of another kind would give null here and needs a branch of its
            // own before it is added to the list.
            auto* box = qobject_cast<QBoxLayout*>(layout);
            // A box has one spacing, along its direction: between rows when it runs downwards,
            // sideways otherwise. Both boxes registered now run downwards.
            box->setSpacing(box->direction() == QBoxLayout::TopToBottom ? v.between : kSideways);
        }
        // The frame's size as its parent's layout knows it changes now, not
        // only when the frame is next laid out.
        layout->parentWidget()->updateGeometry();
    }
}

void ControlPanel::fitRowsToHeight() {
    // Roomy rows where they all still fit; close rows otherwise, so that the
    // whole panel stands on a laptop's screen (1366 x 768) without
    // scrolling. Only a smaller screen leaves the panel to scroll.
    QWidget* content = scroll_->widget();
    // The viewport is the visible part of the scroll area, without its border and any horizontal
    // scroll bar, so this is the height the rows really have.
    const int height = scroll_->viewport()->height();
    // The roomy spacing has to be in place before measuring, because the size hint reflects the
    // spacing currently set. Measuring the close rows would not tell whether the roomy ones fit.
    spaceRows(true);
    // An exact fit stays roomy: with 700 pixels to fill, a hint of 700 keeps the wide rows and 701
    // falls back to the close ones.
    if (content->sizeHint().height() > height) spaceRows(false);
}

// --- Which widget is which control ------------------------------------------------

QComboBox* ControlPanel::selector(Selector which) const {
    // There is no default label, so a compiler that checks switches over enums can point out an
    // enumerator added later. Rbw leaves the switch and is answered by the last line, which also
    // serves any value outside the enum; the result is always one of the three boxes.
    switch (which) {
    case Selector::Span:
        return cboSpan;
    case Selector::RefLevel:
        return cboRefLevel;
    case Selector::Rbw:
        break;
    }
    return cboRBW;
}

// Gives the arrows that go with a basic setting, in the same pattern as selector(): Rbw and any
// unnamed value end at updRBW.
SpinArrows* ControlPanel::spin(Spin which) const {
    switch (which) {
    case Spin::CenterFreq:
        return updCenterFreq;
    case Spin::Span:
        return updSpan;
    case Spin::RefLevel:
        return updRefLevel;
    case Spin::Rbw:
        break;
    }
    return updRBW;
}

// Covers the six controls inside the TG frame and six of the basic settings, so one call can reach
// either group. The return type is QWidget because buttons, fields, lists and arrows are mixed; a
// caller can enable or disable the result but must cast it for more.
QWidget* ControlPanel::tgWidget(TGControl control) const {
    switch (control) {
    case TGControl::Normal:
        return cmdNormal;
    case TGControl::OnOff:
        return cmdTGON;
    case TGControl::LevelSpin:
        return updTGLevel;
    case TGControl::OffsetSpin:
        return updTGOffset;
    case TGControl::LevelBox:
        return txtTGLevel;
    case TGControl::OffsetBox:
        return txtTGOffset;
    case TGControl::CenterFreq:
        return txtCenterFreq;
    case TGControl::Span:
        return cboSpan;
    case TGControl::RefLevel:
        return cboRefLevel;
    case TGControl::CenterFreqSpin:
        return updCenterFreq;
    case TGControl::SpanSpin:
        return updSpan;
    case TGControl::RefLevelSpin:
        return updRefLevel;
    }
    // Reached only by a value that no case names, since each case returns.
    return updRefLevel;
}

// The pointer stays owned by the Trace Record frame, so callers must not delete it. A value that
// no case names gets the Load button.
QPushButton* ControlPanel::recordButton(Button button) const {
    switch (button) {
    case Button::Record:
        return cmdRecord;
    case Button::Play:
        return cmdPlayRecord;
    case Button::Save:
        return cmdSaveRecord;
    case Button::Load:
        return cmdLoadRecord;
    }
    return cmdLoadRecord;
}

}  // namespace rva::panel
