/*
 * Builds the control panel's widgets and turns their signals into calls on the analyzer facade,
 * the shared measurement state and the display window. The constructor creates controls and timer,
 * load() restores the saved settings and resets the state, and activate(), which needs those
 * settings, fills the lists and selects the port. While acquiring, each tick fetches a sweep into
 * TraceData, turns it into DisplayTrace and redraws; the display then calls back for the current
 * texts. Arrow steps first change a text and set EditPending, then an Apply method stops the
 * timer, sends the value, fetches sweeps until the report agrees and restarts the timer. Closing
 * stops the timer and saves the panel's texts once.
 */
#include "control_panel.h"

#include "display_window.h"
#include "instrument_facade.h"
#include "measurement_screen.h"
#include "screen_conversions.h"
#include "spin_arrows.h"
#include "state_file.h"
#include "text_rules.h"
#include "value_tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstring>

namespace rva::panel {

namespace {

constexpr Color kPanelGrey = 15658734;  // R = G = B = 238
// A Color keeps red in its lowest byte, green in the next and blue in the third, so 255 is pure
// red and 65280 (255 * 256) pure green.
constexpr Color kStartRed = 255;
constexpr Color kStopGreen = 65280;
// Serves both as the timer interval and as the limit above which Timer1_Timer counts a tick as
// late.
constexpr int kTickMs = 100;

// Passes the length explicitly, because a string_view need not end in a null character.
QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
std::string utf8(const QString& text) { return text.toStdString(); }

// Takes the colour apart from the low byte up: 65280 gives rgb(0,255,0).
QString cssColor(Color c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

QColor qcolor(Color c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// The Start button shows the state in its colour: red while stopped, green
// while acquiring.
void setButtonColor(QPushButton* button, Color c) {
    const QColor color = qcolor(c);
    // The border is the same colour with its brightness divided by 1.6, so it follows the state
    // colour without a constant of its own.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px solid %2;"
                                         " border-radius: 3px; padding: 4px; font-weight: bold; }"
                                         " QPushButton:focus { border: 2px solid #202020; }")
                              .arg(color.name(), color.darker(160).name()));
}

// Sets two palette roles because plain widgets paint their background with Window while text
// fields use Base; a plain child widget paints no background at all until auto-fill is on.
void setBackColor(QWidget* w, Color c) {
    QPalette p = w->palette();
    const QColor color = qcolor(c);
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The busy pointer for the duration of a handler, restored on every exit
// path.
class BusyPointer {
public:
    // Qt stacks override cursors, so handlers that call each other may each hold one:
    // cmdFreeze_Click calls cmdAVG_Click and cmdStart_Click, and the pointer returns to normal
    // when the outermost object goes.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// These three turn a reported setting into an arrow position. A value that is not in the table
// becomes 0, which lies inside the range of each of the three arrows, so the result can go
// straight to setPosition.
int SpanToIndex(std::string_view text) { return spanCode(text).value_or(0); }
int RBWToIndex(std::string_view text) { return rbwCode(text).value_or(0); }
int RefLevelToIndex(int dBm) { return refLevelCode(dBm).value_or(0); }

// A control with the name the rest of the program knows it by and an
// accessible name that says what it is.
template <typename W>
W* named(W* widget, const QString& objectName, const QString& accessibleName) {
    // Returns the widget it was given, so that a control can be created, named and stored or added
    // to a layout in one expression.
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Gives array members names such as chkMKR(0); the index starts at 0 although the captions on
// screen start at 1.
QString indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

}  // namespace

ControlPanel::ControlPanel(Services services, QWidget* parent) : QWidget(parent), s_(std::move(services)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Control Panel"));
    setAccessibleName(QStringLiteral("Control Panel"));
    // Runs before Timer1 exists, so nothing called from buildControls() may touch the timer.
    buildControls();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Qt's default coarse timer may be off by about five percent of the interval; the precise type
    // aims at millisecond accuracy.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &ControlPanel::Timer1_Timer);

    // The inputs are collected anew at every drawing, so a redraw picks up whatever the controls
    // show at that moment. The grid is drawn before the trace, which otherwise would be covered by
    // it. The function holds this, so the display may call it only while the panel exists.
    s_.display.setDrawScreen([this](DrawSurface& surface) {
        const DrawInputs inputs = drawInputs();
        DrawGrid(surface, inputs, s_.state);
        return DrawTrace(surface, inputs, s_.state);
    });
    connect(&s_.display, &DisplayWindow::markerDropped, this, &ControlPanel::markerDropped);
}

ControlPanel::~ControlPanel() = default;

// Creates the controls from top to bottom and connects them. Texts set here are start values that
// load() replaces where the saved settings hold something.
void ControlPanel::buildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    // Start / Stop, averaging, Freeze.
    auto* runRow = new QHBoxLayout;
    cmdStart = named(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("cmdStart"), QStringLiteral("Start"));
    cmdStart->setMinimumHeight(34);
    cmdAVG = named(new QPushButton(QStringLiteral(" AVG  ON"), this), QStringLiteral("cmdAVG"), QStringLiteral("Averaging on"));
    cmdFreeze = named(new QPushButton(QStringLiteral("Freeze"), this), QStringLiteral("cmdFreeze"), QStringLiteral("Freeze"));
    runRow->addWidget(cmdStart, 2);
    runRow->addWidget(cmdAVG, 1);
    runRow->addWidget(cmdFreeze, 1);
    outer->addLayout(runRow);
    connect(cmdStart, &QPushButton::clicked, this, &ControlPanel::cmdStart_Click);
    connect(cmdAVG, &QPushButton::clicked, this, &ControlPanel::cmdAVG_Click);
    connect(cmdFreeze, &QPushButton::clicked, this, &ControlPanel::cmdFreeze_Click);

    // The four basic settings.
    Frame1 = named(new QGroupBox(QStringLiteral("Basic Funtion"), this), QStringLiteral("Frame1"), QStringLiteral("Basic Funtion"));
    auto* basic = new QGridLayout(Frame1);
    basic->setHorizontalSpacing(6);
    auto addRow = [&](int row, const char* labelName, const QString& caption, QWidget* field, SpinArrows* arrows,
                      const char* unitName, const QString& unit) {
        auto* label = named(new QLabel(caption, Frame1), QLatin1String(labelName), caption);
        // The buddy ties the label to its field for keyboard shortcuts and accessibility tools.
        label->setBuddy(field);
        basic->addWidget(label, row, 0);
        basic->addWidget(field, row, 1);
        basic->addWidget(arrows, row, 2);
        // Span and RBW pass a null unit name, because their texts carry the unit themselves; their
        // fourth column stays empty.
        if (unitName != nullptr) basic->addWidget(named(new QLabel(unit, Frame1), QLatin1String(unitName), unit), row, 3);
    };
    txtCenterFreq = named(new QLineEdit(QStringLiteral("80.000"), Frame1), QStringLiteral("txtCenterFreq"), QStringLiteral("CENTER"));
    txtCenterFreq->setToolTip(QStringLiteral("Center Frequency"));
    txtCenterFreq->setAccessibleDescription(QStringLiteral("Centre frequency in MHz; press Enter to send"));
    updCenterFreq = named(new SpinArrows(Frame1), QStringLiteral("updCenterFreq"), QStringLiteral("CENTER step"));
    // The position of these arrows is no frequency. onCenterFreqPosition looks at its sign alone
    // and ApplyCenterFreq sets it back to 0 after each step, so the range only has to leave room
    // on both sides of 0.
    updCenterFreq->setRange(-1000000, 1000000);
    updCenterFreq->setIncrement(1000);
    addRow(0, "Label1", QStringLiteral("CENTER"), txtCenterFreq, updCenterFreq, "Label5", QStringLiteral("MHz"));

    auto makeSelector = [&](const char* name, const QString& accessible) {
        auto* combo = named(new QComboBox(Frame1), QLatin1String(name), accessible);
        combo->setEditable(true);
        // The analyzer is the master of its settings: the text changes only
        // through the arrows, a choice from the list, and what the analyzer
        // reports, never by typing.
        combo->lineEdit()->setReadOnly(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(120);
        return combo;
    };
    cboSpan = makeSelector("cboSpan", QStringLiteral("SPAN"));
    cboSpan->setEditText(QStringLiteral("Combo1"));
    updSpan = named(new SpinArrows(Frame1), QStringLiteral("updSpan"), QStringLiteral("SPAN step"));
    // The position is used as an index into kSpanNames without a further check, so this range must
    // stay within the table. The same holds for updRefLevel with kRefLevelsDbm and updRBW with
    // kRbwNames.
    updSpan->setRange(0, 15);
    addRow(1, "Label2", QStringLiteral("SPAN"), cboSpan, updSpan, nullptr, {});

    cboRefLevel = makeSelector("cboRefLevel", QStringLiteral("REF LVL"));
    cboRefLevel->setEditText(QStringLiteral("cboRefLevel"));
    updRefLevel = named(new SpinArrows(Frame1), QStringLiteral("updRefLevel"), QStringLiteral("REF LVL step"));
    updRefLevel->setRange(0, 5);
    addRow(2, "Label3", QStringLiteral("REF LVL"), cboRefLevel, updRefLevel, "Label6", QStringLiteral("dBm"));

    cboRBW = makeSelector("cboRBW", QStringLiteral("RBW"));
    cboRBW->setEditText(QStringLiteral("Combo1"));
    updRBW = named(new SpinArrows(Frame1), QStringLiteral("updRBW"), QStringLiteral("RBW step"));
    updRBW->setRange(0, 3);
    addRow(3, "Label4", QStringLiteral("RBW"), cboRBW, updRBW, nullptr, {});
    basic->setColumnStretch(1, 1);
    outer->addWidget(Frame1);

    // Set as soon as an arrow goes down, so that a tick arriving before the value is sent does not
    // put the analyzer's old setting back over the new one. The Apply methods clear it at their
    // end.
    for (SpinArrows* arrows : {updCenterFreq, updSpan, updRefLevel, updRBW})
        connect(arrows, &SpinArrows::pressed, this, [this] { s_.state.EditPending = true; });
    // Position changes rewrite the text and the click signals send it. Keeping the two apart lets
    // ShowMeasureSetting move the arrows to a reported setting without sending that setting back
    // to the analyzer.
    connect(updCenterFreq, &SpinArrows::positionChanged, this, &ControlPanel::onCenterFreqPosition);
    connect(updCenterFreq, &SpinArrows::upClicked, this, &ControlPanel::ApplyCenterFreq);
    connect(updCenterFreq, &SpinArrows::downClicked, this, &ControlPanel::ApplyCenterFreq);
    connect(updSpan, &SpinArrows::positionChanged, this, &ControlPanel::onSpanPosition);
    connect(updSpan, &SpinArrows::upClicked, this, &ControlPanel::ApplySpan);
    connect(updSpan, &SpinArrows::downClicked, this, &ControlPanel::ApplySpan);
    connect(updRefLevel, &SpinArrows::positionChanged, this,
            [this](int p) { cboRefLevel->setEditText(QString::number(kRefLevelsDbm[static_cast<std::size_t>(p)])); });
    connect(updRefLevel, &SpinArrows::upClicked, this, &ControlPanel::ApplyRefLevel);
    connect(updRefLevel, &SpinArrows::downClicked, this, &ControlPanel::ApplyRefLevel);
    connect(updRBW, &SpinArrows::positionChanged, this,
            [this](int p) { cboRBW->setEditText(qs(kRbwNames[static_cast<std::size_t>(p)])); });
    connect(updRBW, &SpinArrows::upClicked, this, &ControlPanel::ApplyRBW);
    connect(updRBW, &SpinArrows::downClicked, this, &ControlPanel::ApplyRBW);
    // eventFilter() handles Enter in this field; typing alone sends nothing.
    txtCenterFreq->installEventFilter(this);

    // Choosing from a selector's list works like stepping to that entry.
    auto chooseFrom = [this](QComboBox* combo, SpinArrows* arrows, void (ControlPanel::*apply)()) {
        // The activated signal comes only from a choice by the user, so filling the lists or
        // setting their text in code does not run an Apply method.
        connect(combo, &QComboBox::activated, this, [this, arrows, apply](int index) {
            // Disabled arrows block the list as well: updRBW is disabled outside the 0HZ/DIV span,
            // and a choice of RBW is then not sent.
            if (!arrows->isEnabled()) return;
            s_.state.EditPending = true;
            // The list index is taken as the arrow position, so each list must keep the order of
            // its value table, as activate() fills it.
            arrows->setPosition(index);
            (this->*apply)();
        });
    };
    chooseFrom(cboSpan, updSpan, &ControlPanel::ApplySpan);
    chooseFrom(cboRefLevel, updRefLevel, &ControlPanel::ApplyRefLevel);
    chooseFrom(cboRBW, updRBW, &ControlPanel::ApplyRBW);

    // Markers.
    fraMaker = named(new QGroupBox(QStringLiteral("Marker"), this), QStringLiteral("fraMaker"), QStringLiteral("Marker"));
    auto* markers = new QGridLayout(fraMaker);
    markers->addWidget(named(new QLabel(QStringLiteral("Freq.(MHz)"), fraMaker), QStringLiteral("Label14"), QStringLiteral("Freq.(MHz)")), 0, 1);
    markers->addWidget(named(new QLabel(QStringLiteral("Delta MKR"), fraMaker), QStringLiteral("Label15"), QStringLiteral("Delta MKR")), 0, 3);
    for (int i = 0; i < 5; ++i) {
        const QString number = QString::number(i + 1);
        const QString marker = QStringLiteral("Marker ") + number;
        chkMKR[i] = named(new QCheckBox(number, fraMaker), indexed("chkMKR", i), marker);
        txtMKR[i] = named(new QLineEdit(fraMaker), indexed("txtMKR", i), marker + QStringLiteral(" frequency (MHz)"));
        updMKR[i] = named(new SpinArrows(fraMaker), indexed("updMKR", i), marker + QStringLiteral(" step"));
        updMKR[i]->setRange(-1000000, 1000000);
        updMKR[i]->setIncrement(1000);
        cboMKR[i] = named(new QComboBox(fraMaker), indexed("cboMKR", i), marker + QStringLiteral(" delta reference"));
        markers->setRowMinimumHeight(i + 1, 28);
        markers->addWidget(chkMKR[i], i + 1, 0);
        markers->addWidget(txtMKR[i], i + 1, 1);
        markers->addWidget(updMKR[i], i + 1, 2);
        markers->addWidget(cboMKR[i], i + 1, 3);
        // Uses toggled rather than clicked, so a box that is checked in code, as cmdPeak_Click
        // does, redraws too.
        connect(chkMKR[i], &QCheckBox::toggled, this, [this] { redrawDisplay(false); });
        connect(cboMKR[i], &QComboBox::activated, this, [this] { redrawDisplay(false); });
        // Markers exist on the screen alone: a step changes the text and redraws but sends
        // nothing, so there is no Apply method behind it.
        connect(updMKR[i], &SpinArrows::upClicked, this, [this, i] { stepMarker(i, +1); });
        connect(updMKR[i], &SpinArrows::downClicked, this, [this, i] { stepMarker(i, -1); });
        // Lets eventFilter() redraw when Enter is pressed in the box or the focus leaves it,
        // rather than at every typed character.
        txtMKR[i]->installEventFilter(this);
    }
    markers->setColumnStretch(1, 1);
    outer->addWidget(fraMaker);

    cmdPeak = named(new QPushButton(QStringLiteral("Peak"), this), QStringLiteral("cmdPeak"), QStringLiteral("Peak"));
    cmdPeak->setToolTip(QStringLiteral("Put marker 1 on the highest point of the trace"));
    connect(cmdPeak, &QPushButton::clicked, this, &ControlPanel::cmdPeak_Click);

    // Trace records.
    Frame2 = named(new QGroupBox(QStringLiteral("Trace Record"), this), QStringLiteral("Frame2"), QStringLiteral("Trace Record"));
    auto* records = new QHBoxLayout(Frame2);
    cmdRecord = named(new QPushButton(QStringLiteral("Record"), Frame2), QStringLiteral("cmdRecord"), QStringLiteral("Record"));
    cmdPlayRecord = named(new QPushButton(QStringLiteral("Play"), Frame2), QStringLiteral("cmdPlayRecord"), QStringLiteral("Play"));
    cmdSaveRecord = named(new QPushButton(QStringLiteral("Save"), Frame2), QStringLiteral("cmdSaveRecord"), QStringLiteral("Save"));
    cmdLoadRecord = named(new QPushButton(QStringLiteral("Load"), Frame2), QStringLiteral("cmdLoadRecord"), QStringLiteral("Load"));
    for (QPushButton* b : {cmdRecord, cmdPlayRecord, cmdSaveRecord, cmdLoadRecord}) records->addWidget(b);
    auto* peakAndRecords = new QHBoxLayout;
    peakAndRecords->addWidget(cmdPeak);
    peakAndRecords->addWidget(Frame2, 1);
    outer->addLayout(peakAndRecords);

    // Tracking generator.
    cmdTGMode = named(new QPushButton(QStringLiteral("TG Mode"), this), QStringLiteral("cmdTGMode"), QStringLiteral("TG Mode"));
    fraTG = named(new QGroupBox(QStringLiteral("TG Function"), this), QStringLiteral("fraTG"), QStringLiteral("TG Function"));
    auto* tg = new QGridLayout(fraTG);
    txtTGLevel = named(new QLineEdit(QStringLiteral("-50"), fraTG), QStringLiteral("txtTGLevel"), QStringLiteral("Level (dBm)"));
    updTGLevel = named(new SpinArrows(fraTG), QStringLiteral("updTGLevel"), QStringLiteral("Level step"));
    updTGLevel->setRange(-59, 0);
    txtTGOffset = named(new QLineEdit(QStringLiteral("0"), fraTG), QStringLiteral("txtTGOffset"), QStringLiteral("Offset (KHz)"));
    updTGOffset = named(new SpinArrows(fraTG), QStringLiteral("updTGOffset"), QStringLiteral("Offset step"));
    updTGOffset->setRange(-99, 99);
    cmdTGON = named(new QPushButton(QStringLiteral("ON"), fraTG), QStringLiteral("cmdTGON"), QStringLiteral("Output ON"));
    cmdNormal = named(new QPushButton(QStringLiteral("Normalize"), fraTG), QStringLiteral("cmdNormal"), QStringLiteral("Normalize"));
    tg->addWidget(named(new QLabel(QStringLiteral("Level"), fraTG), QStringLiteral("Label7"), QStringLiteral("Level")), 0, 0);
    tg->addWidget(txtTGLevel, 0, 1);
    tg->addWidget(updTGLevel, 0, 2);
    tg->addWidget(named(new QLabel(QStringLiteral("(dBm)"), fraTG), QStringLiteral("Label9"), QStringLiteral("(dBm)")), 0, 3);
    tg->addWidget(cmdTGON, 0, 4);
    tg->addWidget(named(new QLabel(QStringLiteral("Offset"), fraTG), QStringLiteral("Label8"), QStringLiteral("Offset")), 1, 0);
    tg->addWidget(txtTGOffset, 1, 1);
    tg->addWidget(updTGOffset, 1, 2);
    tg->addWidget(named(new QLabel(QStringLiteral("(KHz)"), fraTG), QStringLiteral("Label10"), QStringLiteral("(KHz)")), 1, 3);
    tg->addWidget(cmdNormal, 1, 4);
    auto* tgRow = new QHBoxLayout;
    tgRow->addWidget(cmdTGMode);
    tgRow->addWidget(fraTG, 1);
    outer->addLayout(tgRow);

    // Limit lines.
    fraLim = named(new QGroupBox(QStringLiteral("Limit"), this), QStringLiteral("fraLim"), QStringLiteral("Limit"));
    auto* lim = new QGridLayout(fraLim);
    const Color limitColors[2] = {kLimit1Color, kLimit2Color};
    for (int i = 0; i < 2; ++i) {
        const QString caption = QStringLiteral("Limit %1").arg(i + 1);
        chkLim[i] = named(new QCheckBox(caption, fraLim), indexed("chkLim", i), caption);
        chkLim[i]->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(cssColor(limitColors[i])));
        cboLim[i] = named(new QComboBox(fraLim), indexed("cboLim", i), caption + QStringLiteral(" file"));
        lim->addWidget(chkLim[i], i, 0);
        lim->addWidget(cboLim[i], i, 1);
        connect(chkLim[i], &QCheckBox::clicked, this, [this] { redrawDisplay(false); });
        // Choosing a file reads it at once, whether or not the slot's box is checked.
        connect(cboLim[i], &QComboBox::activated, this, [this, i] { loadLimitSlot(i); });
    }
    lim->setColumnStretch(1, 1);
    outer->addWidget(fraLim);

    outer->addStretch(1);
    cmdQuit = named(new QPushButton(QStringLiteral("Quit"), this), QStringLiteral("cmdQuit"), QStringLiteral("Quit"));
    cmdQuit->setToolTip(QStringLiteral("Quit And Close This System"));
    connect(cmdQuit, &QPushButton::clicked, this, &ControlPanel::cmdQuit_Click);
    outer->addWidget(cmdQuit);

    // Gives the button its stopped caption and colour before the first show.
    showStartButton(false);
}

// --- Start-up and shutdown ----------------------------------------------------

void ControlPanel::load() {
    MeasurementState& st = s_.state;
    st.DisplayTrace.fill(0);
    st.PlayTrace.fill(0);
    // Each slot begins with one default point, and loadLimitSlot refuses a file that yields none,
    // so the drawing does not get an empty list of points.
    limitLines_ = {std::vector<LimitPoint>(1), std::vector<LimitPoint>(1)};

    // A first run starts from usable defaults rather than an all-zero
    // record (black on black, no averaging history, no port).
    const LoadResult loaded = LoadOperation(s_.programFolder);
    // The settings are taken over in every case; an unreadable file adds a message but does not
    // end the start-up.
    st.Settings = loaded.settings;
    if (loaded.status == LoadStatus::Unreadable)
        s_.presenter.message(loaded.error + "\nThe program starts with its default settings.", "rvapanel");
    SettingsRecord& set = st.Settings;

    // An empty stored text leaves the text from buildControls() in place, for example 80.000 for
    // the centre frequency.
    if (const std::string t = set.LastCenterFreq.trimmedUtf8(); !t.empty()) txtCenterFreq->setText(qs(t));
    if (const std::string t = set.LastRefLevel.trimmedUtf8(); !t.empty()) cboRefLevel->setEditText(qs(t));
    if (const std::string t = set.LastSpan.trimmedUtf8(); !t.empty()) {
        cboSpan->setEditText(qs(t));
        // setEditText does not pass through the arrows, so onSpanPosition is not called and the
        // RBW arrows have to be enabled or disabled here.
        updRBW->setEnabled(trimmed(spanText()) == "0HZ/DIV");
    }
    if (const std::string t = set.LastRBW.trimmedUtf8(); !t.empty()) cboRBW->setEditText(qs(t));
    if (set.ShutterDir.trimmed().empty()) set.ShutterDir.assignUtf8(s_.programFolder);
    // Unlike the texts above, an empty marker text is taken over as it is: a marker without a
    // frequency is a valid saved state.
    for (int i = 0; i < 5; ++i) txtMKR[i]->setText(qs(set.LastMarker[static_cast<std::size_t>(i)].trimmedUtf8()));

    st.CurrentTraceColor = set.TraceColor;
    // Gives 49.8 points and, on the next line, 127.875 counts per division. The float operands
    // matter: integer division would cut these to 49 and 127 and shift everything scaled by them.
    st.PointsPerDiv = 498.0f / 10.0f;
    st.CountsPerDiv = 1023.0f / 8.0f;

    for (QWidget* w : std::initializer_list<QWidget*> {this, txtCenterFreq, cboSpan, cboRefLevel, cboRBW, txtTGLevel, txtTGOffset})
        setBackColor(w, kPanelGrey);

    // A session starts with acquisition stopped, whatever the state held before; this agrees with
    // the timer, which has not been started, and the red Start button.
    st.RecordOn = false;
    st.TraceRunning = false;
    st.TGOutputOn = false;
    st.EditPending = false;
    cmdSaveRecord->setEnabled(false);
    cmdPlayRecord->setEnabled(false);

    // The colours go to the display before the redraw, so that the first picture already uses the
    // restored ones. This drawing happens before activate() has filled the limit lists, a case
    // drawInputs() allows for.
    s_.display.setBaseColor(set.BaseColor);
    s_.display.MakeMarker(set.BackgroundColor, set.MarkerColor);
    s_.display.redraw(true);

    // The tracking-generator controls start disabled.
    for (QWidget* w : std::initializer_list<QWidget*> {cmdNormal, cmdTGON, updTGLevel, updTGOffset, txtTGLevel, txtTGOffset})
        w->setEnabled(false);
    // Lets the next activate() do its work again.
    st.Activated = false;
}

// Completes the start-up once after each load(); further calls return at the first test, so list
// selections and the chosen port are not reset when the window is activated again.
void ControlPanel::activate() {
    MeasurementState& st = s_.state;
    if (st.Activated) return;

    // Filling a list must not replace the text a selector shows.
    auto fill = [](QComboBox* combo, const QStringList& items) {
        const QString shown = combo->currentText();
        // Clearing and adding items would otherwise emit change signals for selections nobody
        // made.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
        combo->setEditText(shown);
    };
    QStringList refs, spans, rbws;
    for (auto dBm : kRefLevelsDbm) refs << QString::number(dBm);
    for (auto name : kSpanNames) spans << qs(name);
    for (auto name : kRbwNames) rbws << qs(name);
    fill(cboRefLevel, refs);
    fill(cboSpan, spans);
    fill(cboRBW, rbws);
    for (QComboBox* combo : cboMKR) {
        const QSignalBlocker block(combo);
        combo->clear();
        // The entry's index equals the marker number it refers to, with 0 for NONE.
        combo->addItems({QStringLiteral("NONE"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5")});
        combo->setCurrentIndex(0);
    }
    RefreshLimitSelector();

    const int port = st.Settings.ComPort;
    // The check is optional: when no portInUse function was supplied, the port is selected without
    // asking. When the port is taken, the user gets a message and SelectComPort is not called, but
    // the start-up still completes.
    if (s_.portInUse && s_.portInUse(port)) {
        s_.presenter.message("Communication port " + std::to_string(port) + " is used for another application.",
                             "rvapanel");
    } else {
        s_.facade.SelectComPort(static_cast<std::int16_t>(port));
    }
    cmdStart->setFocus();
    st.Activated = true;
}

// Both Quit and the window's close event come here, and one may follow the other. The flag is set
// before the work starts, so a second call neither writes the file again nor repeats the error
// message.
void ControlPanel::saveOperationOnce() {
    if (saved_ || skipSave_) return;
    saved_ = true;
    PanelTexts texts;
    texts.centerFreq = utf8(txtCenterFreq->text());
    texts.refLevel = utf8(cboRefLevel->currentText());
    texts.span = spanText();
    texts.rbw = utf8(cboRBW->currentText());
    for (int i = 0; i < 5; ++i) texts.markers[static_cast<std::size_t>(i)] = utf8(txtMKR[i]->text());
    // Copies the texts on show into the settings record, since the record is what gets written;
    // skipping this would save the texts of the previous session.
    storePanelTexts(s_.state.Settings, texts);
    // A failed save is reported but does not keep the program open.
    const SaveResult saved = SaveOperation(s_.programFolder, s_.state.Settings);
    if (!saved.ok)
        s_.presenter.message(saved.error + "\nThe settings of this session could not be saved.", "rvapanel");
}

void ControlPanel::closeEvent(QCloseEvent* event) {
    // Stops the ticks before saving, so that none starts while the program is on its way out.
    setTimer1Interval(0);
    saveOperationOnce();
    event->accept();
    emit quitRequested();
}

void ControlPanel::cmdQuit_Click() {
    setTimer1Interval(0);
    saveOperationOnce();
    skipSave_ = true;
    emit quitRequested();
}

// --- Acquisition ---------------------------------------------------------------

void ControlPanel::setTimer1Interval(int ms) {
    // An interval of 0 stops the timer (a zero-interval QTimer would fire
    // whenever the event loop is idle).
    if (ms <= 0) {
        Timer1->stop();
    } else {
        // Starting a timer that already runs begins its interval again from now.
        Timer1->start(ms);
    }
}

// QTimer keeps its interval after a stop, so the activity is asked first; a stopped timer reads as
// 0, the same value that setTimer1Interval takes for stopping.
int ControlPanel::timer1Interval() const { return Timer1->isActive() ? Timer1->interval() : 0; }

// One button both starts and stops. Each press first fetches a sweep and reads the serial number
// to see whether the analyzer answers, and only then changes the running state.
void ControlPanel::cmdStart_Click() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    s_.facade.AcquireTrace(1);
    // A serial number of up to five digits other than 99999 sorts before
    // "99999"; the library's no-answer value "999999" does not.
    const std::string serial = s_.facade.SerialNumberText();
    if (serial < std::string("99999")) {
        st.LinkOK = true;
        // When the link is good, the controls are brought in line with the settings of a new frame
        // before the acquisition state changes.
        s_.facade.AcquireTrace(1);
        ShowMeasureSetting();
        redrawDisplay(true);
    } else {
        st.LinkOK = false;
        s_.presenter.message("Communication Error!", "Warring");
    }
    // Stop always stops: a dead link must never keep the acquisition
    // running with no way out.
    if (st.LinkOK || st.TraceRunning) {
        // With a good link the press toggles the state. Without one, a running acquisition is
        // stopped and a stopped one stays stopped, leaving just the message.
        if (st.TraceRunning) {
            st.TraceRunning = false;
            setTimer1Interval(0);
            showStartButton(false);
        } else {
            // Set before the timer starts, since the Apply methods and restartTimerIfRunning() go
            // by this flag and not by the timer.
            st.TraceRunning = true;
            st.CurrentTraceColor = st.Settings.TraceColor;
            setTimer1Interval(kTickMs);
            showStartButton(true);
        }
    }
}

// Changes only the look of the button. TraceRunning and the timer are set by the caller, which
// must keep all three in step.
void ControlPanel::showStartButton(bool running) {
    const QString caption = running ? QStringLiteral("Stop") : QStringLiteral("Start");
    cmdStart->setText(caption);
    cmdStart->setAccessibleName(caption);
    cmdStart->setToolTip(caption + QStringLiteral(" To Show Trace"));
    setButtonColor(cmdStart, running ? kStopGreen : kStartRed);
}

// Does one complete sweep: fetch, average or copy, show the settings, redraw. The timer calls it,
// but so do its own follow-up shot and cmdFreeze_Click, so it must also work while the timer is
// stopped.
void ControlPanel::Timer1_Timer() {
    // A tick lets events run while it fetches; a timer event delivered then
    // must not start a second tick inside the first.
    if (tickRunning_) return;
    tickRunning_ = true;
    // Clears the flag on every way out, an exception included; a flag left set would make all
    // later ticks return at once.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done {tickRunning_};

    MeasurementState& st = s_.state;
    const auto tickStart = std::chrono::steady_clock::now();
    s_.facade.AcquireTrace(1);
    if (st.AverageOn) {
        // Both branches leave their result in DisplayTrace, which is also where cmdPeak_Click
        // looks for the highest point, so with averaging on the peak is that of the averaged
        // trace.
        st.Average.add(st.TraceData, st.DisplayTrace);
    } else {
        st.DisplayTrace = st.TraceData;
    }
    // While a step waits to be sent, the frame still reports the old setting, and showing it would
    // undo what the operator just chose.
    if (!st.EditPending) ShowMeasureSetting();
    redrawDisplay(true);
    // Lets painting and waiting clicks run between back-to-back sweeps. A Stop handled here stops
    // the timer, which the test below then sees.
    QCoreApplication::processEvents();

    // A sweep takes longer on the line than the tick interval. A timer that
    // fell behind would wait for its next whole interval; instead the next
    // tick follows as soon as the events that are waiting have run, so that
    // sweeps come as fast as the line allows.
    if (Timer1->isActive() && std::chrono::steady_clock::now() - tickStart >= std::chrono::milliseconds(kTickMs)) {
        // Moves the regular timeout a full interval ahead, so that it does not fall together with
        // the follow-up tick. A tick that took 250 ms is followed at once, while one of 40 ms
        // simply waits for the timer.
        Timer1->start(kTickMs);
        // Going through the event loop instead of calling directly lets this tick return first:
        // its guard flag is cleared and the call stack does not grow from sweep to sweep. The
        // timer is tested again because Stop may be handled before the shot fires.
        QTimer::singleShot(0, this, [this] {
            if (Timer1->isActive()) Timer1_Timer();
        });
    }
}

void ControlPanel::cmdAVG_Click() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    st.AverageOn = !st.AverageOn;
    // The caption names what the next press will do, not the present state, so it reads ON while
    // averaging is off.
    if (!st.AverageOn) {
        cmdAVG->setText(QStringLiteral("AVG  ON"));
        cmdAVG->setAccessibleName(QStringLiteral("Averaging on"));
    } else {
        cmdAVG->setText(QStringLiteral("AVG OFF"));
        cmdAVG->setAccessibleName(QStringLiteral("Averaging off"));
        // Starts with an empty history, so that sweeps from an earlier averaging run do not mix
        // into the new average.
        st.Average.restart(st.Settings.AverageCount);
    }
}

// Stops everything that repeats and then runs a single tick by hand. Averaging goes off first, so
// that this tick shows the plain sweep instead of an average.
void ControlPanel::cmdFreeze_Click() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    setTimer1Interval(0);
    if (st.AverageOn) cmdAVG_Click();
    // Called only while running, when cmdStart_Click stops the acquisition whether or not the
    // analyzer answers; called while stopped it could start it.
    if (st.TraceRunning) cmdStart_Click();
    st.CurrentTraceColor = st.Settings.TraceColor;
    // The timer is inactive now, so this tick schedules no follow-up and its sweep stays on the
    // screen.
    Timer1_Timer();
}

// --- Measurement settings ----------------------------------------------------------

std::string ControlPanel::centerText() const { return utf8(txtCenterFreq->text()); }
std::string ControlPanel::spanText() const { return utf8(cboSpan->currentText()); }

// Runs for steps by the operator, for reported settings and for the narrowing in ApplyCenterFreq,
// so the rule for RBW is kept in each case: it can be stepped only at 0HZ/DIV and with TG mode
// off.
void ControlPanel::onSpanPosition(int position) {
    cboSpan->setEditText(qs(kSpanNames[static_cast<std::size_t>(position)]));
    updRBW->setEnabled(trimmed(spanText()) == "0HZ/DIV" && !s_.state.TGModeOn);
}

void ControlPanel::onCenterFreqPosition(int position) {
    // Position 0 is the reset at the end of ApplyCenterFreq and not a step.
    if (position == 0) return;
    const double step = s_.state.Settings.FreqStep;
    const double candidate = leadingNumber(centerText()) + (position > 0 ? step : -step);
    // Both limits are exclusive, and a step beyond them leaves the text alone: with a step of 0.5,
    // 80.000 becomes 80.500, but 1099.800 stays because 1100.3 is too high.
    if (candidate > 0 && candidate < 1100) txtCenterFreq->setText(qs(formatFixed(candidate, 3)));
}

// Gives the analyzer 200 ms, then fetches up to six sweeps until the reported setting matches. It
// returns no result: if the report never agrees, the caller goes on, and a later tick shows what
// the analyzer reports. Callers stop the timer first, so that regular ticks do not mix with these
// fetches.
void ControlPanel::settleCheck(const std::function<bool()>& agrees) {
    s_.facade.WaitMs(200);
    s_.facade.AcquireTrace(1);
    for (int fetched = 1; !agrees() && fetched < 6; ++fetched) s_.facade.AcquireTrace(1);
}

void ControlPanel::restartTimerIfRunning() {
    // Stop may have been pressed while the setting was being confirmed:
    // then the acquisition stays stopped.
    if (s_.state.TraceRunning) setTimer1Interval(kTickMs);
}

// Sends the centre frequency on show and, where the screen would reach outside 0 to 1150 MHz,
// narrows the span to fit around it. ApplySpan solves the same conflict the other way, by moving
// the centre.
void ControlPanel::ApplyCenterFreq() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    // A centre outside the analyzer's range cannot be fitted by narrowing
    // the span: it is clamped first.
    double centre = leadingNumber(centerText());
    if (centre > 1150 || centre < 0) {
        centre = std::clamp(centre, 0.0, 1150.0);
        txtCenterFreq->setText(qs(formatFixed(centre, 3)));
        // Read back from the text, so that the calculation uses exactly the rounded value that is
        // shown and later sent.
        centre = leadingNumber(centerText());
    }
    float spd = SpanPerDiv(spanText());
    // The screen is ten divisions wide, five on each side of the centre. A centre of 80 with 20
    // MHz per division would start at -20, so the span is narrowed; with 10 MHz per division it
    // runs from 30 to 130 and fits.
    float start = static_cast<float>(centre) - 5 * spd;
    float stop = static_cast<float>(centre) + 5 * spd;
    if (stop > 1150 || start < 0) {
        setTimer1Interval(0);
        // Before the first report the arrows may not yet stand where a
        // restored span text does: narrowing starts from the span on show.
        if (const auto code = spanCode(spanText())) {
            // The text is already right, so the arrows move to it silently.
            const QSignalBlocker block(updSpan);
            updSpan->setPosition(*code);
        }
        // Each step down goes through onSpanPosition, which rewrites the span text that the next
        // line reads; with signals blocked here the loop would compute the same span each time. It
        // ends at the lowest position even if the span still does not fit.
        while ((stop > 1150 || start < 0) && updSpan->position() > updSpan->minimum()) {
            updSpan->setPosition(updSpan->position() - 1);
            spd = SpanPerDiv(spanText());
            start = static_cast<float>(centre) - 5 * spd;
            stop = static_cast<float>(centre) + 5 * spd;
        }
        // The narrowed span goes out first, with time to take effect, before the centre frequency
        // it was narrowed for.
        s_.facade.SetSpanByName(trimmed(spanText()));
        s_.facade.WaitMs(200);
    }
    if (st.TraceRunning) {
        setTimer1Interval(0);
        s_.facade.SetCenterFreq(leadingNumber(centerText()));
        // Reads the text again at each comparison, so the target is whatever the field shows at
        // that moment.
        settleCheck([this] { return s_.facade.FrameCenterFreq() == leadingNumber(centerText()); });
        restartTimerIfRunning();
    }
    // Cleared only after the confirmation, so that reports cannot replace the new value while it
    // is still settling.
    st.EditPending = false;
    // Makes the next press count from 0 again, so that its sign gives the direction of that press
    // alone.
    updCenterFreq->setPosition(0);
}

// Sends the span on show. If it would reach past either end of the range, the centre is moved
// inwards first, and the span itself is kept.
void ControlPanel::ApplySpan() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    const float spd = SpanPerDiv(spanText());
    const double centre = leadingNumber(centerText());
    // Both edges are computed once, from the centre before any move, and the two tests below use
    // these values.
    const float start = static_cast<float>(centre) - 5 * spd;
    const float stop = static_cast<float>(centre) + 5 * spd;
    if (stop > 1150) {
        // Puts the right edge exactly on 1150: with 20 MHz per division, a centre of 1100 would
        // end at 1200 and becomes 1050.000.
        txtCenterFreq->setText(qs(formatFixed(1150 - 5 * static_cast<double>(spd), 3)));
        setTimer1Interval(0);
        s_.facade.SetCenterFreq(leadingNumber(centerText()));
        s_.facade.WaitMs(200);
    }
    if (start < 0) {
        // Puts the left edge on 0: with 20 MHz per division, a centre of 80 becomes 100.000.
        txtCenterFreq->setText(qs(formatFixed(5 * static_cast<double>(spd), 3)));
        setTimer1Interval(0);
        s_.facade.SetCenterFreq(leadingNumber(centerText()));
        s_.facade.WaitMs(200);
    }
    if (st.TraceRunning) {
        setTimer1Interval(0);
        s_.facade.SetSpanByName(trimmed(spanText()));
        // Trimmed on both sides, because padding blanks in the reported name must not count as a
        // difference.
        settleCheck([this] { return trimmed(s_.facade.FrameSpan()) == trimmed(spanText()); });
        restartTimerIfRunning();
    }
    st.EditPending = false;
}

void ControlPanel::ApplyRefLevel() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    if (st.TraceRunning) {
        setTimer1Interval(0);
        // Read once and captured by value, so that the value sent and the value waited for stay
        // the same even if the selector's text changes during the fetches.
        const double wanted = leadingNumber(utf8(cboRefLevel->currentText()));
        s_.facade.SetRefLevel(roundToInt16(wanted));
        settleCheck([this, wanted] { return s_.facade.FrameRefLevel() == wanted; });
        restartTimerIfRunning();
    }
    st.EditPending = false;
}

void ControlPanel::ApplyRBW() {
    BusyPointer busy;
    MeasurementState& st = s_.state;
    // RBW is sent only at the 0HZ/DIV span and while acquiring; otherwise the call just clears
    // EditPending, which lets the reports through again.
    if (trimmed(spanText()) == "0HZ/DIV" && st.TraceRunning) {
        setTimer1Interval(0);
        const std::string wanted = trimmed(utf8(cboRBW->currentText()));
        s_.facade.SetRBWByName(wanted);
        settleCheck([this, wanted] { return trimmed(s_.facade.FrameRBW()) == wanted; });
        restartTimerIfRunning();
    }
    st.EditPending = false;
}

// Takes over the settings reported with the last frame. Moving the arrows makes their position
// handlers rewrite the texts, while nothing is sent, because sending hangs on the click signals.
void ControlPanel::ShowMeasureSetting() {
    // Never overwrite a centre frequency the operator is typing.
    if (focusWidget() != txtCenterFreq) {
        const double reported = s_.facade.FrameCenterFreq();
        // A report of 0 or below is not taken as a frequency, and an equal value leaves the text
        // as it stands.
        if (reported > 0 && reported != leadingNumber(centerText())) txtCenterFreq->setText(qs(formatFixed(reported, 3)));
    }
    updRefLevel->setPosition(RefLevelToIndex(s_.facade.FrameRefLevel()));
    // Goes through onSpanPosition, so a span changed on the analyzer itself also updates whether
    // RBW can be stepped.
    updSpan->setPosition(SpanToIndex(s_.facade.FrameSpan()));
    updRBW->setPosition(RBWToIndex(s_.facade.FrameRBW()));
}

// --- Markers and limits ------------------------------------------------------------

void ControlPanel::stepMarker(int index, int direction) {
    // The direction is +1 or -1: a marker at 98.500 with a step of 0.1 goes to 98.600 or 98.400.
    const double value = leadingNumber(utf8(txtMKR[index]->text())) + direction * static_cast<double>(s_.state.Settings.FreqStep);
    if (value > 0 && value < 1100) txtMKR[index]->setText(qs(formatFixed(value, 3)));
    {
        // Puts the arrows back to the middle without a signal. The position carries no meaning
        // here, and if it kept growing it would in time reach the end of its range.
        const QSignalBlocker block(updMKR[index]);
        updMKR[index]->setPosition(0);
    }
    redrawDisplay(false);
}

void ControlPanel::markerDropped(int index, double x) {
    // The horizontal drop position becomes a whole trace point, halves going to the even
    // neighbour: 12.5 gives point 12 and 13.5 gives point 14. The frequency then follows from the
    // centre and span on show.
    const int n = static_cast<int>(roundHalfEven(x));
    txtMKR[index]->setText(qs(formatFixedUpTo5(ConvertNthPointToMHz(n, screenTexts()))));
    redrawDisplay(true);
}

void ControlPanel::cmdPeak_Click() {
    const ScreenTexts texts = screenTexts();
    const int n = PeakPoint(s_.state.DisplayTrace);
    txtMKR[0]->setText(qs(formatFixed(ConvertNthPointToMHz(n, texts), 4)));
    chkMKR[0]->setChecked(true);
    // Needed although checking the box redraws too: a marker 1 that was already checked emits no
    // signal, and the new frequency would not appear.
    redrawDisplay(true);
}

// Lists the .lim files in the Working folder by name, without the four characters of the
// extension. When there are none, or no such folder, NONE remains as the single entry. Both slots
// go back to NONE.
void ControlPanel::RefreshLimitSelector() {
    const QDir working(QString::fromStdString(s_.programFolder) + QStringLiteral("/Working"));
    QStringList names;
    for (const QString& file : working.entryList({QStringLiteral("*.lim")}, QDir::Files, QDir::Name))
        names << file.left(file.size() - 4);
    for (QComboBox* combo : cboLim) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QStringLiteral("NONE"));
        combo->addItems(names);
        combo->setCurrentIndex(0);
    }
}

// Reads the chosen file into the slot's points. NONE leaves the points in memory and just redraws;
// drawInputs() passes the selection on with them.
void ControlPanel::loadLimitSlot(int slot) {
    const QString name = cboLim[slot]->currentText();
    if (name != QStringLiteral("NONE")) {
        QFile file(QString::fromStdString(s_.programFolder) + QStringLiteral("/Working/") + name + QStringLiteral(".lim"));
        // A file that cannot be opened leaves the slot's earlier points in place and causes no
        // redraw.
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = file.readAll();
        // Sixteen bytes a point: frequency (MHz) and level (dBm), two
        // little-endian doubles.
        const auto count = static_cast<std::size_t>(roundHalfEven(static_cast<double>(bytes.size()) / 16.0));
        // Halves round to even: 8 bytes give 0 points and end here, 40 bytes give 2 and drop the
        // last 8, and 56 bytes give 4, the last of them incomplete.
        if (count == 0) return;
        std::vector<LimitPoint> points(count);
        for (std::size_t k = 0; k < count; ++k) {
            double pair[2] = {0, 0};
            const std::size_t at = k * 16;
            // The last point may have only part of its sixteen bytes; what is missing stays 0 from
            // the initialisation. Rounding adds a point only when at least 8 bytes are left for
            // it, so the subtraction cannot go below zero. Copying avoids any demand on alignment
            // and takes the bytes in the machine's own order, which must be little-endian.
            std::memcpy(pair, bytes.constData() + at, std::min<std::size_t>(16, static_cast<std::size_t>(bytes.size()) - at));
            points[k] = {pair[0], pair[1]};
        }
        limitLines_[static_cast<std::size_t>(slot)] = std::move(points);
    }
    redrawDisplay(false);
}

// --- Drawing ------------------------------------------------------------------------

ScreenTexts ControlPanel::screenTexts() const {
    // Filled by position, so the order centre, span, RBW, reference level must match the members
    // of ScreenTexts.
    return {centerText(), spanText(), utf8(cboRBW->currentText()), utf8(cboRefLevel->currentText())};
}

// Gathers everything the drawing needs from the controls into one value, so that the drawing code
// does not touch the widgets.
DrawInputs ControlPanel::drawInputs() const {
    DrawInputs in;
    in.texts = screenTexts();
    // The button's caption is itself an input of the drawing, so changing that text changes more
    // than the button.
    in.playback.playCaption = utf8(cmdPlayRecord->text());
    for (int i = 0; i < 5; ++i)
        in.markers[static_cast<std::size_t>(i)] = {chkMKR[i]->isChecked(), utf8(txtMKR[i]->text()), utf8(cboMKR[i]->currentText())};
    for (int i = 0; i < 2; ++i) {
        LimitSlot& slot = in.limits[static_cast<std::size_t>(i)];
        slot.checked = chkLim[i]->isChecked();
        // The list is still empty when load() draws for the first time, before activate() has
        // filled it; that counts as no selection.
        slot.selection = cboLim[i]->count() > 0 ? utf8(cboLim[i]->currentText()) : "NONE";
        slot.points = limitLines_[static_cast<std::size_t>(i)];
    }
    return in;
}

void ControlPanel::redrawDisplay(bool clearFirst) { s_.display.redraw(clearFirst); }

// Watches the centre frequency field and the five marker fields. Enter completes an entry and is
// consumed here; everything else goes on to the field itself.
bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == txtCenterFreq && enter) {
            // Brings the entry to the usual three decimals before it is sent, so that 100 becomes
            // 100.000.
            txtCenterFreq->setText(qs(formatFixed(leadingNumber(centerText()), 3)));
            ApplyCenterFreq();
            // Takes the focus out of the field, because ShowMeasureSetting leaves the centre
            // frequency alone while the field has it; otherwise reports would stay hidden after
            // Enter.
            cmdStart->setFocus();
            return true;
        }
        for (QLineEdit* box : txtMKR) {
            if (watched == box && enter) {
                redrawDisplay(false);
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving a marker field counts as finishing the entry. The event is not consumed, since
        // the field needs it to end its own editing state.
        for (QLineEdit* box : txtMKR)
            if (watched == box) redrawDisplay(false);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace rva::panel
