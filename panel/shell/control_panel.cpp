#include "control_panel.h"

#include "display_window.h"
#include "measurement_screen.h"
#include "spin_arrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace rva::panel {

namespace {

constexpr Color kPanelGrey = 15658734;  // R = G = B = 238
constexpr Color kStartRed = 255;
constexpr Color kStopGreen = 65280;

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string utf8(const QString& text) { return text.toStdString(); }

QColor qcolor(Color c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QString cssColor(Color c) { return qcolor(c).name(); }

// The Start button shows the state in its colour: red while stopped, green
// while acquiring.
void setButtonColor(QPushButton* button, Color c) {
    const QColor color = qcolor(c);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px solid %2;"
                                         " border-radius: 3px; padding: 4px; font-weight: bold; }"
                                         " QPushButton:focus { border: 2px solid #202020; }")
                              .arg(color.name(), color.darker(160).name()));
}

void setBackColor(QWidget* w, Color c) {
    QPalette p = w->palette();
    const QColor color = qcolor(c);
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
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// A control with the name the rest of the program knows it by and an
// accessible name that says what it is.
template <typename W>
W* named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

QString indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

}  // namespace

ControlPanel::ControlPanel(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)), display_(&s_.display) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Control Panel"));
    setAccessibleName(QStringLiteral("Control Panel"));
    setBackColor(this, kPanelGrey);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("panelScroll"));
    scroll_->setAccessibleName(QStringLiteral("Control Panel controls"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("panelContent"));
    content->setAccessibleName(QStringLiteral("Control Panel controls"));
    setBackColor(content, kPanelGrey);
    buildControls(content);
    scroll_->setWidget(content);
    outer->addWidget(scroll_);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);

    logic_ = std::make_unique<ControlPanelLogic>(
        *this, PanelContext {s_.state, s_.facade, s_.presenter, s_.gui, s_.programFolder, s_.portInUse, dateValueNow});
    connectControls();

    s_.display.setDrawScreen([this](DrawSurface& surface) {
        const DrawInputs inputs = drawInputs();
        DrawGrid(surface, inputs, s_.state);
        return DrawTrace(surface, inputs, s_.state);
    });
}

ControlPanel::~ControlPanel() {
    // The logic's waiting handlers go first, while every control they may
    // touch on the way out still stands.
    logic_->abandon();
    if (display_) display_->setDrawScreen({});
    logic_.reset();
    while (busyHolds_ > 0) releaseBusy();
}

void ControlPanel::buildControls(QWidget* content) {
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    // Start / Stop, averaging, Freeze.
    auto* runRow = new QHBoxLayout;
    cmdStart = named(new QPushButton(QStringLiteral("Start"), content), QStringLiteral("cmdStart"), QStringLiteral("Start"));
    cmdStart->setMinimumHeight(34);
    cmdAVG = named(new QPushButton(QStringLiteral(" AVG  ON"), content), QStringLiteral("cmdAVG"),
                   QStringLiteral("Averaging on"));
    cmdFreeze = named(new QPushButton(QStringLiteral("Freeze"), content), QStringLiteral("cmdFreeze"), QStringLiteral("Freeze"));
    runRow->addWidget(cmdStart, 2);
    runRow->addWidget(cmdAVG, 1);
    runRow->addWidget(cmdFreeze, 1);
    outer->addLayout(runRow);

    // The four basic settings.
    Frame1 = named(new QGroupBox(QStringLiteral("Basic Funtion"), content), QStringLiteral("Frame1"),
                   QStringLiteral("Basic Funtion"));
    auto* basic = new QGridLayout(Frame1);
    basic->setHorizontalSpacing(6);
    auto addRow = [&](int row, const char* labelName, const QString& caption, QWidget* field, SpinArrows* arrows,
                      const char* unitName, const QString& unit) {
        auto* label = named(new QLabel(caption, Frame1), QLatin1String(labelName), caption);
        label->setBuddy(field);
        basic->addWidget(label, row, 0);
        basic->addWidget(field, row, 1);
        basic->addWidget(arrows, row, 2);
        if (unitName != nullptr) basic->addWidget(named(new QLabel(unit, Frame1), QLatin1String(unitName), unit), row, 3);
    };
    txtCenterFreq = named(new QLineEdit(QStringLiteral("80.000"), Frame1), QStringLiteral("txtCenterFreq"),
                          QStringLiteral("CENTER"));
    txtCenterFreq->setToolTip(QStringLiteral("Center Frequency"));
    txtCenterFreq->setAccessibleDescription(QStringLiteral("Centre frequency in MHz; press Enter to send"));
    updCenterFreq = named(new SpinArrows(Frame1), QStringLiteral("updCenterFreq"), QStringLiteral("CENTER step"));
    updCenterFreq->setRange(-1000000, 1000000);
    updCenterFreq->setIncrement(1000);
    addRow(0, "Label1", QStringLiteral("CENTER"), txtCenterFreq, updCenterFreq, "Label5", QStringLiteral("MHz"));

    auto makeSelector = [&](const char* name, const QString& accessible, const QString& firstText) {
        auto* combo = named(new SelectorBox(Frame1), QLatin1String(name), accessible);
        combo->setEditable(true);
        // The analyzer is the master of its settings: the text changes only
        // through the arrows, a choice from the list, and what the analyzer
        // reports, never by typing.
        combo->lineEdit()->setReadOnly(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(120);
        combo->setCurrentIndex(-1);
        combo->setEditText(firstText);
        return combo;
    };
    cboSpan = makeSelector("cboSpan", QStringLiteral("SPAN"), QStringLiteral("Combo1"));
    updSpan = named(new SpinArrows(Frame1), QStringLiteral("updSpan"), QStringLiteral("SPAN step"));
    updSpan->setRange(0, 15);
    addRow(1, "Label2", QStringLiteral("SPAN"), cboSpan, updSpan, nullptr, {});

    cboRefLevel = makeSelector("cboRefLevel", QStringLiteral("REF LVL"), QStringLiteral("cboRefLevel"));
    updRefLevel = named(new SpinArrows(Frame1), QStringLiteral("updRefLevel"), QStringLiteral("REF LVL step"));
    updRefLevel->setRange(0, 5);
    addRow(2, "Label3", QStringLiteral("REF LVL"), cboRefLevel, updRefLevel, "Label6", QStringLiteral("dBm"));

    cboRBW = makeSelector("cboRBW", QStringLiteral("RBW"), QStringLiteral("Combo1"));
    updRBW = named(new SpinArrows(Frame1), QStringLiteral("updRBW"), QStringLiteral("RBW step"));
    updRBW->setRange(0, 3);
    addRow(3, "Label4", QStringLiteral("RBW"), cboRBW, updRBW, nullptr, {});
    basic->setColumnStretch(1, 1);
    outer->addWidget(Frame1);

    // Markers.
    fraMaker = named(new QGroupBox(QStringLiteral("Marker"), content), QStringLiteral("fraMaker"), QStringLiteral("Marker"));
    auto* markers = new QGridLayout(fraMaker);
    markers->addWidget(named(new QLabel(QStringLiteral("Freq.(MHz)"), fraMaker), QStringLiteral("Label14"),
                             QStringLiteral("Freq.(MHz)")),
                       0, 1);
    markers->addWidget(named(new QLabel(QStringLiteral("Delta MKR"), fraMaker), QStringLiteral("Label15"),
                             QStringLiteral("Delta MKR")),
                       0, 3);
    for (int i = 0; i < 5; ++i) {
        const QString number = QString::number(i + 1);
        const QString marker = QStringLiteral("Marker ") + number;
        chkMKR[i] = named(new QCheckBox(number, fraMaker), indexed("chkMKR", i), marker);
        txtMKR[i] = named(new QLineEdit(fraMaker), indexed("txtMKR", i), marker + QStringLiteral(" frequency (MHz)"));
        updMKR[i] = named(new SpinArrows(fraMaker), indexed("updMKR", i), marker + QStringLiteral(" step"));
        updMKR[i]->setRange(-1000000, 1000000);
        updMKR[i]->setIncrement(1000);
        cboMKR[i] = named(new SelectorBox(fraMaker), indexed("cboMKR", i), marker + QStringLiteral(" delta reference"));
        markers->setRowMinimumHeight(i + 1, 28);
        markers->addWidget(chkMKR[i], i + 1, 0);
        markers->addWidget(txtMKR[i], i + 1, 1);
        markers->addWidget(updMKR[i], i + 1, 2);
        markers->addWidget(cboMKR[i], i + 1, 3);
    }
    markers->setColumnStretch(1, 1);
    outer->addWidget(fraMaker);

    cmdPeak = named(new QPushButton(QStringLiteral("Peak"), content), QStringLiteral("cmdPeak"), QStringLiteral("Peak"));
    cmdPeak->setToolTip(QStringLiteral("Put marker 1 on the highest point of the trace"));

    // Trace records.
    Frame2 = named(new QGroupBox(QStringLiteral("Trace Record"), content), QStringLiteral("Frame2"),
                   QStringLiteral("Trace Record"));
    auto* records = new QHBoxLayout(Frame2);
    cmdRecord = named(new QPushButton(QStringLiteral("Record"), Frame2), QStringLiteral("cmdRecord"), QStringLiteral("Record"));
    cmdPlayRecord = named(new QPushButton(QStringLiteral("Play"), Frame2), QStringLiteral("cmdPlayRecord"), QStringLiteral("Play"));
    cmdSaveRecord = named(new QPushButton(QStringLiteral("Save"), Frame2), QStringLiteral("cmdSaveRecord"), QStringLiteral("Save"));
    cmdLoadRecord = named(new QPushButton(QStringLiteral("Load"), Frame2), QStringLiteral("cmdLoadRecord"), QStringLiteral("Load"));
    for (QPushButton* b : {cmdRecord, cmdPlayRecord, cmdSaveRecord, cmdLoadRecord}) records->addWidget(b);
    cmdSaveRecord->setEnabled(false);
    cmdPlayRecord->setEnabled(false);
    auto* peakAndRecords = new QHBoxLayout;
    peakAndRecords->addWidget(cmdPeak);
    peakAndRecords->addWidget(Frame2, 1);
    outer->addLayout(peakAndRecords);

    // Tracking generator.
    cmdTGMode = named(new QPushButton(QStringLiteral("TG Mode"), content), QStringLiteral("cmdTGMode"), QStringLiteral("TG Mode"));
    fraTG = named(new QGroupBox(QStringLiteral("TG Function"), content), QStringLiteral("fraTG"), QStringLiteral("TG Function"));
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
    // The tracking-generator controls start disabled.
    for (QWidget* w : std::initializer_list<QWidget*> {cmdNormal, cmdTGON, updTGLevel, updTGOffset, txtTGLevel, txtTGOffset})
        w->setEnabled(false);

    // Limit lines.
    fraLim = named(new QGroupBox(QStringLiteral("Limit"), content), QStringLiteral("fraLim"), QStringLiteral("Limit"));
    auto* lim = new QGridLayout(fraLim);
    const Color limitColors[2] = {kLimit1Color, kLimit2Color};
    for (int i = 0; i < 2; ++i) {
        const QString caption = QStringLiteral("Limit %1").arg(i + 1);
        chkLim[i] = named(new QCheckBox(caption, fraLim), indexed("chkLim", i), caption);
        chkLim[i]->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(cssColor(limitColors[i])));
        cboLim[i] = named(new SelectorBox(fraLim), indexed("cboLim", i), caption + QStringLiteral(" file"));
        lim->addWidget(chkLim[i], i, 0);
        lim->addWidget(cboLim[i], i, 1);
    }
    lim->setColumnStretch(1, 1);
    outer->addWidget(fraLim);

    outer->addStretch(1);
    cmdQuit = named(new QPushButton(QStringLiteral("Quit"), content), QStringLiteral("cmdQuit"), QStringLiteral("Quit"));
    cmdQuit->setToolTip(QStringLiteral("Quit And Close This System"));
    outer->addWidget(cmdQuit);

    for (QWidget* w : std::initializer_list<QWidget*> {txtCenterFreq, cboSpan, cboRefLevel, cboRBW, txtTGLevel, txtTGOffset})
        setBackColor(w, kPanelGrey);
    showRunning(false);
}

void ControlPanel::connectControls() {
    Acquisition& acquisition = logic_->acquisition();
    SettingApply& settings = logic_->settings();
    Markers& markers = logic_->markers();
    LimitSlots& limits = logic_->limits();

    connect(cmdStart, &QPushButton::clicked, this, [&acquisition] { acquisition.cmdStart_Click(); });
    connect(cmdAVG, &QPushButton::clicked, this, [&acquisition] { acquisition.cmdAVG_Click(); });
    connect(cmdFreeze, &QPushButton::clicked, this, [&acquisition] { acquisition.cmdFreeze_Click(); });
    connect(Timer1, &QTimer::timeout, this, [&acquisition] { acquisition.Timer1_Timer(); });

    for (const Spin which : {Spin::CenterFreq, Spin::Span, Spin::RefLevel, Spin::Rbw}) {
        SpinArrows* arrows = spin(which);
        connect(arrows, &SpinArrows::pressed, this, [&settings] { settings.spinPressed(); });
        connect(arrows, &SpinArrows::positionChanged, this, [&settings, which](int p) { settings.positionChanged(which, p); });
        connect(arrows, &SpinArrows::upClicked, this, [&settings, which] { settings.spinClicked(which); });
        connect(arrows, &SpinArrows::downClicked, this, [&settings, which] { settings.spinClicked(which); });
    }
    for (const Selector which : {Selector::Span, Selector::RefLevel, Selector::Rbw})
        connect(selector(which), &QComboBox::activated, this, [&settings, which](int index) { settings.entryChosen(which, index); });
    txtCenterFreq->installEventFilter(this);

    for (int i = 0; i < 5; ++i) {
        connect(chkMKR[i], &QCheckBox::toggled, this, [&markers] { markers.changed(); });
        connect(cboMKR[i], &QComboBox::activated, this, [&markers] { markers.changed(); });
        connect(updMKR[i], &SpinArrows::upClicked, this, [&markers, i] { markers.stepClicked(i, +1); });
        connect(updMKR[i], &SpinArrows::downClicked, this, [&markers, i] { markers.stepClicked(i, -1); });
        txtMKR[i]->installEventFilter(this);
    }
    connect(cmdPeak, &QPushButton::clicked, this, [&markers] { markers.cmdPeak_Click(); });
    connect(&s_.display, &DisplayWindow::markerDropped, this, [&markers](int i, double x) { markers.dropped(i, x); });

    for (int i = 0; i < 2; ++i) {
        connect(chkLim[i], &QCheckBox::toggled, this, [&limits, i] { limits.checked(i); });
        connect(cboLim[i], &QComboBox::activated, this, [&limits, i] { limits.selected(i); });
    }

    connect(cmdQuit, &QPushButton::clicked, this, [this] {
        logic_->cmdQuit_Click();
        emit quitRequested();
    });
}

QComboBox* ControlPanel::selector(Selector which) const {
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

int ControlPanel::preferredWidth() const {
    return scroll_->widget()->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width() + 2;
}

// --- Shutdown -------------------------------------------------------------------

void ControlPanel::closeEvent(QCloseEvent* event) {
    logic_->close();
    event->accept();
    emit quitRequested();
}

// --- ControlPanelView: the basic settings ----------------------------------------

std::string ControlPanel::centerText() const { return utf8(txtCenterFreq->text()); }

void ControlPanel::setCenterText(const std::string& text) { txtCenterFreq->setText(qs(text)); }

bool ControlPanel::centerHasFocus() const { return focusWidget() == txtCenterFreq; }

std::string ControlPanel::selectorText(Selector which) const { return utf8(selector(which)->currentText()); }

void ControlPanel::setSelectorText(Selector which, const std::string& text) {
    QComboBox* combo = selector(which);
    const QSignalBlocker block(combo);
    const int entry = combo->findText(qs(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(entry);
    if (entry < 0) combo->setEditText(qs(text));
}

void ControlPanel::setSelectorItems(Selector which, const std::vector<std::string>& items) {
    QComboBox* combo = selector(which);
    const std::string shown = utf8(combo->currentText());
    {
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& item : items) combo->addItem(qs(item));
    }
    setSelectorText(which, shown);
}

int ControlPanel::position(Spin which) const { return spin(which)->position(); }

void ControlPanel::setPosition(Spin which, int position) {
    SpinArrows* arrows = spin(which);
    const QSignalBlocker block(arrows);
    arrows->setPosition(position);
}

bool ControlPanel::rbwArrowsEnabled() const { return updRBW->isEnabled(); }

void ControlPanel::setRbwArrowsEnabled(bool enabled) {
    updRBW->setEnabled(enabled);
    // The RBW can be chosen from its list only where its arrows work.
    cboRBW->setEnabled(enabled);
}

// --- ControlPanelView: running -----------------------------------------------------

void ControlPanel::showRunning(bool running) {
    const QString caption = running ? QStringLiteral("Stop") : QStringLiteral("Start");
    cmdStart->setText(caption);
    cmdStart->setAccessibleName(caption);
    cmdStart->setToolTip(caption + QStringLiteral(" To Show Trace"));
    setButtonColor(cmdStart, running ? kStopGreen : kStartRed);
}

void ControlPanel::showAveraging(bool on) {
    cmdAVG->setText(on ? QStringLiteral("AVG OFF") : QStringLiteral("AVG  ON"));
    cmdAVG->setAccessibleName(on ? QStringLiteral("Averaging off") : QStringLiteral("Averaging on"));
}

void ControlPanel::focusStart() { cmdStart->setFocus(); }

void ControlPanel::setTimer1Interval(int ms) {
    // An interval of 0 stops the timer (a zero-interval QTimer would fire
    // whenever the event loop is idle).
    if (ms <= 0) {
        Timer1->stop();
    } else {
        Timer1->start(ms);
    }
}

int ControlPanel::timer1Interval() const { return Timer1->isActive() ? Timer1->interval() : 0; }

void ControlPanel::showLink(LinkState state, const std::string& text) {
    emit linkStatusChanged(qs(text), state == LinkState::NotAnswering || state == LinkState::Waiting);
}

void ControlPanel::holdBusy() {
    // The window stays usable while the analyzer is busy: the pointer says
    // "working", not "wait".
    if (busyHolds_++ == 0) QApplication::setOverrideCursor(Qt::BusyCursor);
}

void ControlPanel::releaseBusy() {
    if (busyHolds_ > 0 && --busyHolds_ == 0) QApplication::restoreOverrideCursor();
}

// --- ControlPanelView: markers -------------------------------------------------------

bool ControlPanel::markerOn(int i) const { return chkMKR.at(static_cast<std::size_t>(i))->isChecked(); }

void ControlPanel::setMarkerOn(int i, bool on) {
    QCheckBox* box = chkMKR.at(static_cast<std::size_t>(i));
    const QSignalBlocker block(box);
    box->setChecked(on);
}

std::string ControlPanel::markerText(int i) const { return utf8(txtMKR.at(static_cast<std::size_t>(i))->text()); }

void ControlPanel::setMarkerText(int i, const std::string& text) { txtMKR.at(static_cast<std::size_t>(i))->setText(qs(text)); }

std::string ControlPanel::referenceText(int i) const {
    return utf8(cboMKR.at(static_cast<std::size_t>(i))->currentText());
}

void ControlPanel::resetReferences() {
    for (QComboBox* combo : cboMKR) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems({QStringLiteral("NONE"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5")});
        combo->setCurrentIndex(0);
    }
}

void ControlPanel::resetStep(int i) {
    SpinArrows* arrows = updMKR.at(static_cast<std::size_t>(i));
    const QSignalBlocker block(arrows);
    arrows->setPosition(0);
}

// --- ControlPanelView: display and limits ------------------------------------------

void ControlPanel::redraw(bool clearFirst) {
    if (display_) display_->redraw(clearFirst);
}

void ControlPanel::setBaseColor(Color color) { s_.display.setBaseColor(color); }

void ControlPanel::makeMarkers(Color background, Color markerColor) { s_.display.MakeMarker(background, markerColor); }

bool ControlPanel::limitOn(int slot) const { return chkLim.at(static_cast<std::size_t>(slot))->isChecked(); }

std::string ControlPanel::selection(int slot) const {
    const QComboBox* combo = cboLim.at(static_cast<std::size_t>(slot));
    return combo->count() > 0 ? utf8(combo->currentText()) : "NONE";
}

void ControlPanel::setChoices(int slot, const std::vector<std::string>& choices) {
    QComboBox* combo = cboLim.at(static_cast<std::size_t>(slot));
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& choice : choices) combo->addItem(qs(choice));
    combo->setCurrentIndex(0);
}

// --- Drawing --------------------------------------------------------------------------

DrawInputs ControlPanel::drawInputs() const {
    DrawInputs in;
    in.texts = screenTexts(*this);
    in.playback.playCaption = utf8(cmdPlayRecord->text());
    for (int i = 0; i < 5; ++i)
        in.markers[static_cast<std::size_t>(i)] = {chkMKR[i]->isChecked(), utf8(txtMKR[i]->text()),
                                                   utf8(cboMKR[i]->currentText())};
    for (int i = 0; i < 2; ++i) {
        LimitSlot& slot = in.limits[static_cast<std::size_t>(i)];
        slot.checked = chkLim[i]->isChecked();
        slot.selection = selection(i);
        slot.points = logic_->limits().points(i);
    }
    in.traceLive = logic_->traceLive();
    return in;
}

// --- Keys and focus ---------------------------------------------------------------------

bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == txtCenterFreq && enter) {
            logic_->settings().centerEnter();
            return true;
        }
        for (QLineEdit* box : txtMKR) {
            if (watched == box && enter) {
                logic_->markers().changed();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        for (QLineEdit* box : txtMKR)
            if (watched == box) logic_->markers().changed();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace rva::panel
