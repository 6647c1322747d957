/*
 * Builds the control panel window and stands between the user and the logic behind it. Control
 * signals go out through the connections to the logic's parts, the recorder and the player; their
 * decisions come back through the view methods, which set controls with signals blocked, or by
 * calls that raise no user signal, so that a value shown is not taken for one entered. The display
 * pulls what it draws through a callback to drawInputs, and the captions for running, averaging
 * and playback follow subscriptions to the measurement state. Construction order matters: controls
 * and timers, then the logic, then the recorder and player, then the connections; the destructor
 * takes them down from the users to the used.
 */
#include "control_panel.h"

#include "control_names.h"
#include "display_window.h"
#include "measurement_screen.h"
#include "qpainter_surface.h"
#include "screen_inputs.h"
#include "snapshot.h"
#include "spin_arrows.h"
#include "text_rules.h"
#include "trace_export.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace rva::panel {

namespace {

// A Color holds red in its lowest byte and green in the next one: 65280 is 255 * 256, full green
// with no red.
constexpr Color kStartRed = 255;
constexpr Color kStopGreen = 65280;

// The Start button shows the state in its colour: red while stopped, green
// while acquiring.
void setButtonColor(QPushButton* button, Color c) {
    // darker(160) divides the brightness by 1.6 for the border, so the full red of 255 gets an
    // edge of about 159 and both states keep a visible outline.
    const QColor color = toQColor(c);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px solid %2;"
                                         " border-radius: 3px; padding: 4px; font-weight: bold; }"
                                         " QPushButton:focus { border: 2px solid #202020; }")
                              .arg(color.name(), color.darker(160).name()));
}

}  // namespace

// The initialisers read s_, not services, which has been moved from by then. They run in the order
// the members are declared: ownWriter_ has to stand before writer_ binds to it, so moving these
// members in the class would break the reference. Exactly one writer is used: the one passed in,
// or a thread created here when none was.
ControlPanel::ControlPanel(Services services, QWidget* parent)
    : QWidget(parent),
      s_(std::move(services)),
      ownWriter_(s_.writer ? nullptr : std::make_unique<DiskWriterThread>(s_.gui)),
      writer_(s_.writer ? *s_.writer : *ownWriter_),
      display_(&s_.display) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Control Panel"));
    setAccessibleName(QStringLiteral("Control Panel"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("panelScroll"));
    scroll_->setAccessibleName(QStringLiteral("Control Panel controls"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content widget grows with the viewport, and scroll bars appear only when it cannot
    // shrink any further.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("panelContent"));
    content->setAccessibleName(QStringLiteral("Control Panel controls"));
    buildControls(content);
    scroll_->setWidget(content);
    outer->addWidget(scroll_);
    // The viewport's own Resize events tell the height really left for the rows; eventFilter
    // answers them with fitRowsToHeight.
    scroll_->viewport()->installEventFilter(this);

    // Both timers exist before the logic does, because the logic sets them through
    // setTimer1Interval and its companions on this object. Precise timers keep to the millisecond,
    // where Qt's default coarse type may drift by 5 percent.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    TimerPlay = new QTimer(this);
    TimerPlay->setObjectName(QStringLiteral("TimerPlay"));
    TimerPlay->setTimerType(Qt::PreciseTimer);

    // The logic receives this panel as its view, so every control and timer it may touch has been
    // created above. The recorder and the player are built on its context and therefore follow it.
    logic_ = std::make_unique<ControlPanelLogic>(
        *this, PanelContext {s_.state, s_.facade, s_.presenter, s_.gui, s_.programFolder, s_.portInUse, dateValueNow,
                             s_.ports});
    // The verdict is worked out anew at each call, from the limits and the trace as they stand at
    // that moment.
    recorder_ = std::make_unique<Recorder>(*this, *this, logic_->context(), records_, writer_,
                                           [this] { return limitVerdict(drawInputs(), s_.state); });
    player_ = std::make_unique<Player>(*this, *this, *this, logic_->context(), records_, writer_);
    connectControls();
    MeasurementState& st = s_.state;
    // The subscriptions call into this panel, so they are kept in states_ and dropped first thing
    // in the destructor.
    states_.push_back(st.TraceRunning.subscribe([this](bool running) { showRunning(running); }));
    states_.push_back(st.AverageOn.subscribe([this](bool on) { showAveraging(on); }));
    states_.push_back(st.Playback.subscribe([this](PlayState state) { showPlayback(state); }));

    // The display keeps a callback that captures this panel; the destructor has to replace it
    // before the panel goes.
    s_.display.setScreenInputs([this] { return drawInputs(); });
}

ControlPanel::~ControlPanel() {
    // The logic's waiting handlers go first, while every control they may
    // touch on the way out still stands.
    states_.clear();
    // Both are told to abandon their work while logic, recorder and player are all still whole,
    // since a handler winding up may use any of them.
    logic_->abandon();
    recorder_->abandon();
    // The display may outlive the panel and would otherwise call drawInputs on a destroyed object.
    // display_ is null when the display window went first.
    if (display_) display_->setScreenInputs({});
    // The report printer reads through drawInputs, which needs logic_, and the player and recorder
    // hold the logic's context, so logic_ is the last of the four to go.
    report_.reset();
    player_.reset();
    recorder_.reset();
    logic_.reset();
    // A hold still standing here has no handler left to release it.
    busy_.releaseAll();
}

// The lambdas capture local references by reference, which binds them to the logic's own objects
// and not to the locals, so they stay good after this returns for as long as logic_, recorder_ and
// player_ live. Loop variables are captured by value, because each connection needs its own.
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
        connect(arrows, &SpinArrows::positionChanged, this,
                [&settings, which](int p) { settings.positionChanged(which, p); });
        // Up and down share one handler with no direction; the position itself arrives through
        // positionChanged.
        connect(arrows, &SpinArrows::upClicked, this, [&settings, which] { settings.spinClicked(which); });
        connect(arrows, &SpinArrows::downClicked, this, [&settings, which] { settings.spinClicked(which); });
    }
    // activated comes only from a choice by the user, not from setCurrentIndex, so a text shown by
    // setSelectorText does not return as a choice.
    for (const Selector which : {Selector::Span, Selector::RefLevel, Selector::Rbw})
        connect(selector(which), &QComboBox::activated, this,
                [&settings, which](int index) { settings.entryChosen(which, index); });
    txtCenterFreq->installEventFilter(this);
    // textEdited is silent for setText, so setCenterText cannot loop back into centerTyped.
    connect(txtCenterFreq, &QLineEdit::textEdited, this,
            [&settings](const QString& text) { settings.centerTyped(text.toStdString()); });

    for (int i = 0; i < 5; ++i) {
        // toggled, unlike activated, also fires when the program sets the box, which is why
        // setMarkerOn blocks the signals. The switch is recorded before changed() acts on it.
        connect(chkMKR[i], &QCheckBox::toggled, this, [&markers, i](bool on) {
            markers.switched(i, on);
            markers.changed();
        });
        connect(cboMKR[i], &QComboBox::activated, this, [this, &markers, i](int index) {
            // The reference goes over as the entry's text, one of those filled in by
            // resetReferences, and not as its index.
            markers.referenceChosen(i, utf8(cboMKR[i]->itemText(index)));
            markers.changed();
        });
        connect(txtMKR[i], &QLineEdit::textEdited, this,
                [&markers, i](const QString& text) { markers.typed(i, text.toStdString()); });
        connect(updMKR[i], &SpinArrows::upClicked, this, [&markers, i] { markers.stepClicked(i, +1); });
        connect(updMKR[i], &SpinArrows::downClicked, this, [&markers, i] { markers.stepClicked(i, -1); });
        // The filter brings Enter and the loss of focus to markerEntered.
        txtMKR[i]->installEventFilter(this);
    }
    connect(cmdPeak, &QPushButton::clicked, this, [&markers] { markers.cmdPeak_Click(); });
    connect(&s_.display, &DisplayWindow::markerDropped, this, [&markers](int i, double x) { markers.dropped(i, x); });
    connectDisplay();

    for (int i = 0; i < 2; ++i) {
        connect(chkLim[i], &QCheckBox::toggled, this, [&limits, i](bool on) { limits.checked(i, on); });
        // The entry chosen: its name.
        connect(cboLim[i], &QComboBox::activated, this,
                [this, &limits, i](int index) { limits.selected(i, utf8(cboLim[i]->itemText(index))); });
        // An index of -1, no entry, becomes 0 before the cast, so a negative value never reaches
        // LimitRole.
        connect(cboLimRole[i], &QComboBox::activated, this,
                [&limits, i](int role) { limits.roleChosen(i, static_cast<LimitRole>(std::max(0, role))); });
    }

    TrackingGenerator& tg = logic_->trackingGenerator();
    connect(cmdTGMode, &QPushButton::clicked, this, [&tg] { tg.cmdTGMode_Click(); });
    connect(cmdTGON, &QPushButton::clicked, this, [&tg] { tg.cmdTGON_Click(); });
    connect(cmdNormal, &QPushButton::clicked, this, [&tg] { tg.cmdNormal_Click(); });
    // One loop wires both pairs of arrows; the box each pair belongs to travels with the call. The
    // release is passed on as well as the clicks, so the logic can tell single steps from the end
    // of a press.
    for (auto [arrows, box] : {std::pair {updTGLevel, TGBox::Level}, std::pair {updTGOffset, TGBox::Offset}}) {
        connect(arrows, &SpinArrows::upClicked, this, [&tg, box] { tg.spinClicked(box, +1); });
        connect(arrows, &SpinArrows::downClicked, this, [&tg, box] { tg.spinClicked(box, -1); });
        connect(arrows, &SpinArrows::released, this, [&tg, box] { tg.spinReleased(box); });
    }
    txtTGLevel->installEventFilter(this);
    txtTGOffset->installEventFilter(this);
    connect(txtTGLevel, &QLineEdit::textEdited, this,
            [&tg](const QString& text) { tg.boxTyped(TGBox::Level, text.toStdString()); });
    connect(txtTGOffset, &QLineEdit::textEdited, this,
            [&tg](const QString& text) { tg.boxTyped(TGBox::Offset, text.toStdString()); });

    Recorder& recorder = *recorder_;
    Player& player = *player_;
    connect(cmdRecord, &QPushButton::clicked, this, [&recorder] { recorder.cmdRecord_Click(); });
    connect(cmdPlayRecord, &QPushButton::clicked, this, [&player] { player.cmdPlayRecord_Click(); });
    connect(cmdSaveRecord, &QPushButton::clicked, this, [&recorder] { recorder.cmdSaveRecord_Click(); });
    connect(cmdLoadRecord, &QPushButton::clicked, this, [&recorder] { recorder.cmdLoadRecord_Click(); });
    // One timer serves both recording and playback; TimerPlay_Timer decides whose tick it is.
    connect(TimerPlay, &QTimer::timeout, this, &ControlPanel::TimerPlay_Timer);
    // The user's moves only: the position shown is set with the signals
    // blocked.
    connect(sldPlayPosition, &QSlider::valueChanged, this, [&player](int index) { player.seek(index); });

    connect(cboHold, &QComboBox::activated, this, [this](int index) { logic_->holdChosen(index); });

    // What the measurements around markers 1 and 2 and against a limit line
    // read.
    for (int i = 0; i < 2; ++i) {
        // Slots run in the order they were connected, so the marker and limit handlers wired to
        // toggled above have done their work before measureInputsChanged goes out.
        connect(chkMKR[i], &QCheckBox::toggled, this, &ControlPanel::measureInputsChanged);
        // textChanged, not textEdited: a frequency the logic writes into the box changes the
        // measurements as much as a typed one.
        connect(txtMKR[i], &QLineEdit::textChanged, this, &ControlPanel::measureInputsChanged);
        connect(chkLim[i], &QCheckBox::toggled, this, &ControlPanel::measureInputsChanged);
        connect(cboLim[i], &QComboBox::currentIndexChanged, this, &ControlPanel::measureInputsChanged);
        connect(cboLimRole[i], &QComboBox::currentIndexChanged, this, &ControlPanel::measureInputsChanged);
    }
    connect(cmdShutter, &QPushButton::clicked, this, [this] {
        if (display_) takeSnapshot(*display_, s_.state, s_.presenter, writer_);
    });
    report_ = std::make_unique<ReportPrinter>([this] { return drawInputs(); }, s_.state, s_.display, this);
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (display_) report_->print();
    });

    connect(cmdQuit, &QPushButton::clicked, this, [this] {
        // The logic finishes first, because whoever receives quitRequested may end the program.
        logic_->cmdQuit_Click();
        emit quitRequested();
    });
}

// The vertical bar's width is counted even while it is hidden, so its appearance does not force
// sideways scrolling. With a content hint of 300 and a bar of 15 the result is 317.
int ControlPanel::preferredWidth() const {
    return scroll_->widget()->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width() + 2;
}

// --- Shutdown -------------------------------------------------------------------

void ControlPanel::closeEvent(QCloseEvent* event) {
    // A recording under way ends with the program: a continuous one has
    // every record on disk already.
    TimerPlay->stop();
    // Comes before quitRequested for the same reason as in the Quit button's handler; closing the
    // window does not pass through that handler.
    logic_->close();
    event->accept();
    emit quitRequested();
}

// --- ControlPanelView: the basic settings ----------------------------------------

void ControlPanel::setCenterText(const std::string& text) { txtCenterFreq->setText(qs(text)); }

// Asks for the panel's own focus child and not the application's, so the answer stays true while
// another window is active.
bool ControlPanel::centerHasFocus() const { return focusWidget() == txtCenterFreq; }

void ControlPanel::setSelectorText(Selector which, const std::string& text) {
    QComboBox* combo = selector(which);
    const QSignalBlocker block(combo);
    // A text with blanks around it (a played record's blank-padded span)
    // still shows its entry.
    const int entry = combo->findText(qs(trimmed(text)), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Without a matching entry findText gives -1, which deselects; the text is then shown as it
    // came, blanks included.
    combo->setCurrentIndex(entry);
    if (entry < 0) combo->setEditText(qs(text));
}

void ControlPanel::setSelectorItems(Selector which, const std::vector<std::string>& items) {
    QComboBox* combo = selector(which);
    // Clearing the list also loses the text shown, so it is saved first. Afterwards it selects its
    // entry in the new list, or stays as plain text if the new list lacks it.
    const std::string shown = utf8(combo->currentText());
    {
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& item : items) combo->addItem(qs(item));
    }
    setSelectorText(which, shown);
}

void ControlPanel::setPosition(Spin which, int position) {
    SpinArrows* arrows = spin(which);
    // Without the block positionChanged would hand the logic its own position back as a setting
    // made by the user.
    const QSignalBlocker block(arrows);
    arrows->setPosition(position);
}

void ControlPanel::setRbwArrowsEnabled(bool enabled) {
    updRBW->setEnabled(enabled);
    // The RBW can be chosen from its list only where its arrows work.
    cboRBW->setEnabled(enabled);
}

// --- Running: drawn from the states ----------------------------------------------------

void ControlPanel::showRunning(bool running) {
    const QString caption = running ? QStringLiteral("Stop") : QStringLiteral("Start");
    cmdStart->setText(caption);
    cmdStart->setToolTip(caption + QStringLiteral(" To Show Trace"));
    setButtonColor(cmdStart, running ? kStopGreen : kStartRed);
}

void ControlPanel::showAveraging(bool on) {
    cmdAVG->setText(on ? QStringLiteral("AVG OFF") : QStringLiteral("AVG  ON"));
}

void ControlPanel::showPlayback(PlayState state) {
    cmdPlayRecord->setText(state == PlayState::Playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// --- ControlPanelView: running -----------------------------------------------------

void ControlPanel::focusStart() { cmdStart->setFocus(); }

void ControlPanel::setTimer1Interval(int ms) {
    // An interval of 0 stops the timer (a zero-interval QTimer would fire
    // whenever the event loop is idle).
    if (ms <= 0) {
        Timer1->stop();
    } else {
        // start() on a running timer begins the interval again, so the next tick comes a full ms
        // from now even when the value is unchanged.
        Timer1->start(ms);
    }
}

// A stopped QTimer still remembers its last interval, so isActive has to be asked first.
int ControlPanel::timer1Interval() const { return Timer1->isActive() ? Timer1->interval() : 0; }

void ControlPanel::showLink(LinkState state, const std::string& text) {
    // Every state other than Idle and Live counts as trouble.
    emit linkStatusChanged(qs(text), state != LinkState::Idle && state != LinkState::Live);
}

void ControlPanel::holdBusy() { busy_.hold(); }
void ControlPanel::releaseBusy() { busy_.release(); }

// --- ControlPanelView: markers -------------------------------------------------------

void ControlPanel::setMarkerOn(int i, bool on) {
    // at() throws for an index outside 0 to 4; a negative one turns into a huge size_t and is
    // caught the same way.
    QCheckBox* box = chkMKR.at(static_cast<std::size_t>(i));
    // Nothing changed means no signal, which spares the measurements needless work.
    if (box->isChecked() == on) return;
    {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    // The block also silenced the connection from toggled to measureInputsChanged, so it is sent
    // by hand for the two markers the measurements read, after the box shows its new state.
    if (i < 2) emit measureInputsChanged();
}

void ControlPanel::setMarkerText(int i, const std::string& text) {
    // Sends textChanged but not textEdited: the measurements hear of it for markers 1 and 2, while
    // Markers::typed does not.
    txtMKR.at(static_cast<std::size_t>(i))->setText(qs(text));
}

void ControlPanel::resetReferences() {
    for (QComboBox* combo : cboMKR) {
        const QSignalBlocker block(combo);
        combo->clear();
        // NONE stands first, so index 0 means no reference and the other indexes equal the marker
        // numbers.
        combo->addItems({QStringLiteral("NONE"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5")});
        combo->setCurrentIndex(0);
    }
}

void ControlPanel::resetStep(int i) {
    SpinArrows* arrows = updMKR.at(static_cast<std::size_t>(i));
    // The logic is given the direction of each click, so putting the arrows back to 0 must not
    // look like a move.
    const QSignalBlocker block(arrows);
    arrows->setPosition(0);
}

// --- ControlPanelView: display and limits ------------------------------------------

void ControlPanel::redraw(bool clearFirst) {
    if (display_) display_->redraw(clearFirst);
}

void ControlPanel::setBaseColor(Color color) { s_.display.setBaseColor(color); }

void ControlPanel::makeMarkers(Color background, Color markerColor) { s_.display.MakeMarker(background, markerColor); }

void ControlPanel::setChoices(int slot, const std::vector<std::string>& choices) {
    QComboBox* combo = cboLim.at(static_cast<std::size_t>(slot));
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& choice : choices) combo->addItem(qs(choice));
    // With an empty list this selects nothing, and the index stays at -1.
    combo->setCurrentIndex(0);
}

void ControlPanel::showSlot(int slot, bool on, const std::string& selection) {
    QCheckBox* box = chkLim.at(static_cast<std::size_t>(slot));
    QComboBox* combo = cboLim.at(static_cast<std::size_t>(slot));
    {
        // Both controls are blocked so that the slot changes as a whole: listeners get one signal
        // below, with box and choice already matching, instead of one for each half.
        const QSignalBlocker blockBox(box);
        const QSignalBlocker blockCombo(combo);
        box->setChecked(on);
        // A selection that is not in the list gives -1 and falls back to the first entry.
        combo->setCurrentIndex(std::max(0, combo->findText(qs(selection))));
    }
    emit measureInputsChanged();
}

// --- RecordPanel ----------------------------------------------------------------------

void ControlPanel::setButtonEnabled(Button button, bool enabled) { recordButton(button)->setEnabled(enabled); }

void ControlPanel::setRecordCaption(const std::string& caption) { cmdRecord->setText(qs(caption)); }

void ControlPanel::setTimerPlayInterval(int ms) {
    // Follows the rule of setTimer1Interval: 0 or less stops the timer.
    if (ms <= 0) {
        TimerPlay->stop();
    } else {
        TimerPlay->start(ms);
    }
}

int ControlPanel::timerPlayInterval() const { return TimerPlay->isActive() ? TimerPlay->interval() : 0; }

void ControlPanel::beep() { QApplication::beep(); }
void ControlPanel::showTally(const std::string& text) { emit recordTallyChanged(qs(text)); }
void ControlPanel::showRecordStatus(const std::string& text) { emit recordStatusChanged(qs(text)); }
void ControlPanel::showPlayPosition(std::optional<PlayPosition> position) {
    // setRange may move the value into the new range and setValue moves it too; unblocked, either
    // would reach the player as a seek.
    const QSignalBlocker block(sldPlayPosition);
    sldPlayPosition->setEnabled(position.has_value());
    lblPlayPosition->setEnabled(position.has_value());
    // With no position the slider is greyed out and keeps its old place; only the label is
    // emptied.
    if (!position) {
        lblPlayPosition->clear();
        return;
    }
    // The range goes first because setValue clamps to the range in force: with an old range of 0
    // to 9, record 30 would end up at 9. Positions count from 0 and the label from 1, so count 12
    // and shown 4 give a range of 0 to 11 and "Record 5 of 12".
    sldPlayPosition->setRange(0, position->count - 1);
    sldPlayPosition->setValue(position->shown);
    lblPlayPosition->setText(QStringLiteral("Record %1 of %2").arg(position->shown + 1).arg(position->count));
}
void ControlPanel::showProgress(const std::string& text) { emit recordProgressChanged(qs(text)); }

void ControlPanel::TimerPlay_Timer() {
    // Asked at every tick, so the timer goes to the right side even when recording starts or ends
    // between two ticks.
    if (s_.state.RecordOn) {
        recorder_->tick();
    } else {
        player_->step();
    }
}

// --- Drawing --------------------------------------------------------------------------

DrawInputs ControlPanel::drawInputs() const {
    // Gathered afresh at each call. The measure channel is held by the panel and not by the state,
    // so it is added afterwards.
    DrawInputs inputs = screenInputs(s_.state, records_, logic_->limits(), logic_->traceLive());
    inputs.measureChannel = measureChannel_;
    return inputs;
}

void ControlPanel::showMeasureChannel(std::optional<ChannelEdges> edges) {
    // Two empty channels compare equal, so closing a window that had no channel draws nothing.
    // Going from a channel to none does differ, and the redraw takes the edges away.
    if (edges == measureChannel_) return;
    // Stored before the redraw, which reads it back through drawInputs.
    measureChannel_ = edges;
    if (display_) display_->redraw(true);
}

SweepAxis ControlPanel::displayAxis() const { return s_.state.Measure.axis(); }

std::optional<double> ControlPanel::markerMHz(int i) const { return markerFrequency(s_.state, i); }

std::vector<LimitPoint> ControlPanel::upperLimitPoints() const { return logic_->limits().upperPoints(); }

// The qualified name is needed: inside the class, shownTrace alone finds this member and hides the
// free function.
TraceRecord ControlPanel::shownTrace() const { return panel::shownTrace(s_.state, records_); }

void ControlPanel::cancelSaves() { recorder_->cancelSaves(); }

// --- ControlPanelView: tracking generator ---------------------------------------------

void ControlPanel::setTGModeCaption(const std::string& caption) { cmdTGMode->setText(qs(caption)); }
void ControlPanel::setTGOutputCaption(const std::string& caption) { cmdTGON->setText(qs(caption)); }
// setText sends no textEdited, so a level or offset written by the logic does not come back
// through boxTyped.
void ControlPanel::setTGLevelText(const std::string& text) { txtTGLevel->setText(qs(text)); }
void ControlPanel::setTGOffsetText(const std::string& text) { txtTGOffset->setText(qs(text)); }

void ControlPanel::setTGControlEnabled(TGControl control, bool enabled) { tgWidget(control)->setEnabled(enabled); }

// --- Keys and focus ---------------------------------------------------------------------

void ControlPanel::markerEntered(int i) {
    Markers& markers = logic_->markers();
    // Holds the text to show when the entry was refused, and is empty when it was accepted. After
    // Enter the box still has the focus, so the message brings a FocusOut and this method runs
    // once more, by then on the restored text.
    const std::optional<std::string> refused = markers.entered(i);
    markers.changed();
    // Told after the box went back, so that the focus the message takes
    // and gives back finds a frequency there.
    if (refused) s_.presenter.message(*refused, "rvapanel");
}

bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport()) {
        if (event->type() == QEvent::Resize) fitRowsToHeight();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both count.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == txtCenterFreq && enter) {
            logic_->settings().centerEnter();
            // Returning true consumes the key, so the line edit does not process it as well.
            return true;
        }
        if ((watched == txtTGLevel || watched == txtTGOffset) && enter) {
            logic_->trackingGenerator().boxEnter(watched == txtTGLevel ? TGBox::Level : TGBox::Offset);
            return true;
        }
        for (int i = 0; i < 5; ++i) {
            if (watched == txtMKR[i] && enter) {
                markerEntered(i);
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Only the marker boxes act when they are left; the centre frequency and generator boxes
        // wait for Enter. The event is not consumed, because the line edit needs it to end its own
        // editing.
        for (int i = 0; i < 5; ++i)
            if (watched == txtMKR[i]) markerEntered(i);
    }
    // The base class returns false, so whatever was not consumed above goes on to its widget, the
    // viewport's Resize included.
    return QWidget::eventFilter(watched, event);
}

}  // namespace rva::panel
