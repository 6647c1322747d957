/*
 * Shows channel power, occupied bandwidth, N dB bandwidth with Q and a peak table for the latest
 * sweep. addSweep converts the counts to dBm in levels_, which sweep_ only views, and measure()
 * recomputes all figures from sweep_, params_ and the callbacks in services_. params_ is the one
 * source of the parameters: edited() reads the boxes into it, and showParameters() writes it back
 * to them with showing_ set, so that this does not count as an edit. Signals tell the owner of
 * changed parameters, a changed channel and a peak the user picked.
 */
#include "measure_window.h"

#include "control_names.h"
#include "levels.h"
#include "sweep.h"
#include "text_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace rva::panel {
namespace {

constexpr const char* kNoSweepReason = "no sweep yet";
// The marker reasons are carried in NotMeasured like those of the measurement functions, so
// measure() shows both kinds the same way.
constexpr const char* kMarker1OffReason = "marker 1 off";
constexpr const char* kMarker2OffReason = "marker 2 off";

// `value` with `decimals` decimals in the C locale's digits; never "-0.00".
QString fixed(double value, int decimals) {
    QString text = QLocale::c().toString(value, 'f', decimals);
    // True when every character but the minus and the point is a zero: "-0.00" has 5 characters
    // and 3 zeros and loses its sign, "-0.10" has only 2 and keeps it. The count relies on a
    // decimal point, so on at least one decimal.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2) text.remove(0, 1);
    return text;
}
// A parameter as the user would type it: "3", "99.5", "-200".
QString plain(double value) { return QLocale::c().toString(value, 'g', 12); }
// A single-precision value (the span per division) as the decimal it was
// read from: the shortest text that reads back the same float, "0.1" for
// 0.10000000149.
QString plainSingle(float value) {
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error != std::errc {}) return plain(value);
    return QString::fromLatin1(digits, static_cast<qsizetype>(end - digits));
}
// Six decimals of a megahertz resolve 1 Hz.
QString mhz(double value) { return fixed(value, 6); }

std::optional<double> numberIn(const QLineEdit* box) {
    bool ok = false;
    const double value = QLocale::c().toDouble(box->text().trimmed(), &ok);
    // Texts such as "inf" or "nan" can convert successfully, so finiteness is tested separately.
    // No value here makes edited() keep the parameter in use.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QLabel* figure(const char* objectName, QWidget* parent) {
    auto* label = named(new QLabel(parent), QString::fromLatin1(objectName));
    // Shown as plain text; every change is announced by QLabel::setText.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit* numberBox(const char* objectName, const QString& name, QWidget* parent) {
    auto* box = named(new QLineEdit(parent), QString::fromLatin1(objectName), name);
    box->setMaximumWidth(120);
    return box;
}

// A figure's caveat after it: " — below one point (10 kHz): not resolved".
QString withCaveat(const QString& figure, const std::string& caveat) {
    if (caveat.empty()) return figure;
    return figure + QStringLiteral(" — ") + QString::fromStdString(caveat);
}

// Gives null when the result holds a figure. The pointer leads into `result`, so the variant must
// be a named one that outlives its use.
template <class T>
const NotMeasured* whyNot(const Measured<T>& result) {
    return std::get_if<NotMeasured>(&result);
}

}  // namespace

// Builds the four groups from top to bottom, connects them, then fills the boxes and measures
// once, so that each figure reads "no sweep yet" before the first sweep arrives.
MeasureWindow::MeasureWindow(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("frmMeasure"));
    setWindowTitle(QStringLiteral("Measure"));
    auto* layout = new QVBoxLayout(this);
    // Parameters side by side and the figures wrapped: the window stays
    // narrow enough to leave most of the display in sight on a laptop.
    auto caption = [](const QString& text, const char* objectName, QWidget* box, QWidget* parent) {
        auto* label = named(new QLabel(text, parent), QString::fromLatin1(objectName));
        label->setBuddy(box);
        return label;
    };

    auto* channelBox = named(new QGroupBox(QStringLiteral("Channel power"), this), QStringLiteral("fraMeasChannel"));
    auto* channelGrid = new QGridLayout(channelBox);
    center_ = numberBox("txtMeasCenter", QStringLiteral("Channel centre (MHz)"), channelBox);
    width_ = numberBox("txtMeasWidth", QStringLiteral("Channel width (MHz)"), channelBox);
    channelGrid->addWidget(caption(QStringLiteral("Centre (MHz)"), "lblMeasCenter", center_, channelBox), 0, 0);
    channelGrid->addWidget(center_, 0, 1);
    channelGrid->addWidget(caption(QStringLiteral("Width (MHz)"), "lblMeasWidth", width_, channelBox), 1, 0);
    channelGrid->addWidget(width_, 1, 1);
    betweenMarkers_ =
        named(new QCheckBox(QStringLiteral("Between markers &1 and 2"), channelBox), QStringLiteral("chkMeasMarkers"));
    auto* follow =
        named(new QPushButton(QStringLiteral("&Display channel"), channelBox), QStringLiteral("cmdMeasDisplayChannel"));
    channelGrid->addWidget(betweenMarkers_, 2, 0, 1, 2);
    channelGrid->addWidget(follow, 3, 0, 1, 2, Qt::AlignLeft);
    power_ = figure("lblMeasPower", channelBox);
    density_ = figure("lblMeasDensity", channelBox);
    channelGrid->addWidget(power_, 4, 0, 1, 2);
    channelGrid->addWidget(density_, 5, 0, 1, 2);
    auto* note = named(new QLabel(QStringLiteral("Gaussian RBW filter, noise bandwidth 1.065 × RBW"), channelBox),
                       QStringLiteral("lblMeasFilterNote"));
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    note->setWordWrap(true);
    channelGrid->addWidget(note, 6, 0, 1, 2);
    // One parameter a line: narrow enough for a dock beside the control
    // panel.
    channelGrid->setColumnStretch(1, 1);
    layout->addWidget(channelBox);

    auto* obwBox = named(new QGroupBox(QStringLiteral("Occupied bandwidth"), this), QStringLiteral("fraMeasObw"));
    auto* obwGrid = new QGridLayout(obwBox);
    percent_ = numberBox("txtMeasPercent", QStringLiteral("Occupied power (%)"), obwBox);
    obwGrid->addWidget(caption(QStringLiteral("Power (%)"), "lblMeasPercent", percent_, obwBox), 0, 0);
    obwGrid->addWidget(percent_, 0, 1);
    obwGrid->setColumnStretch(2, 1);
    obw_ = figure("lblMeasObw", obwBox);
    obwGrid->addWidget(obw_, 1, 0, 1, 3);
    layout->addWidget(obwBox);

    auto* ndbBox = named(new QGroupBox(QStringLiteral("N dB bandwidth"), this), QStringLiteral("fraMeasNdb"));
    auto* ndbGrid = new QGridLayout(ndbBox);
    drop_ = numberBox("txtMeasDrop", QStringLiteral("N (dB)"), ndbBox);
    ndbGrid->addWidget(caption(QStringLiteral("N (dB)"), "lblMeasDrop", drop_, ndbBox), 0, 0);
    ndbGrid->addWidget(drop_, 0, 1);
    atMarker_ = named(new QCheckBox(QStringLiteral("Around &marker 1 (else the peak)"), ndbBox),
                      QStringLiteral("chkMeasAtMarker"));
    ndbGrid->addWidget(atMarker_, 1, 0, 1, 2);
    ndbGrid->setColumnStretch(1, 1);
    ndb_ = figure("lblMeasNdb", ndbBox);
    q_ = figure("lblMeasQ", ndbBox);
    ndbGrid->addWidget(ndb_, 2, 0, 1, 2);
    ndbGrid->addWidget(q_, 3, 0, 1, 2);
    layout->addWidget(ndbBox);

    auto* peakBox = named(new QGroupBox(QStringLiteral("Peaks"), this), QStringLiteral("fraMeasPeaks"));
    auto* peakLayout = new QVBoxLayout(peakBox);
    auto* peakGrid = new QGridLayout;
    threshold_ = numberBox("txtMeasThreshold", QStringLiteral("Threshold (dBm)"), peakBox);
    excursion_ = numberBox("txtMeasExcursion", QStringLiteral("Minimum excursion (dB)"), peakBox);
    order_ = named(new QComboBox(peakBox), QStringLiteral("cboMeasOrder"), QStringLiteral("Sort peaks by"));
    // The positions are relied on elsewhere: showParameters() and edited() take index 0 for level
    // and 1 for frequency.
    order_->addItems({QStringLiteral("Level"), QStringLiteral("Frequency")});
    peakGrid->addWidget(caption(QStringLiteral("Threshold (dBm)"), "lblMeasThreshold", threshold_, peakBox), 0, 0);
    peakGrid->addWidget(threshold_, 0, 1);
    peakGrid->addWidget(caption(QStringLiteral("Minimum excursion (dB)"), "lblMeasExcursion", excursion_, peakBox), 1,
                        0);
    peakGrid->addWidget(excursion_, 1, 1);
    peakGrid->addWidget(caption(QStringLiteral("Sort by"), "lblMeasOrder", order_, peakBox), 2, 0);
    peakGrid->addWidget(order_, 2, 1);
    peakStatus_ = figure("lblMeasPeakStatus", peakBox);
    peakGrid->addWidget(peakStatus_, 3, 0, 1, 2);
    peakGrid->setColumnStretch(1, 1);
    peakLayout->addLayout(peakGrid);
    table_ = named(new QTableWidget(0, 3, peakBox), QStringLiteral("tblMeasPeaks"), QStringLiteral("Peaks"));
    // The column order must match the cells that measure() fills in.
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Frequency (MHz)"), QStringLiteral("Level (dBm)"), QStringLiteral("Upper limit margin (dB)")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    peakLayout->addWidget(table_, 1);
    // The only group with a stretch factor, so the peak table gets the height the other groups
    // leave over.
    layout->addWidget(peakBox, 1);

    // The wrapped figures: as wide as the parameters above them, and as
    // many lines as their text needs.
    for (QLabel* label : {power_, density_, obw_, ndb_, q_, peakStatus_}) label->setWordWrap(true);

    // editingFinished comes with Return or the loss of focus, not with each key, so a half-typed
    // number is not measured.
    for (QLineEdit* box : {center_, width_, percent_, drop_, threshold_, excursion_})
        connect(box, &QLineEdit::editingFinished, this, &MeasureWindow::edited);
    // toggled also fires when the program changes the box, which is why showParameters() blocks
    // the signals of both check boxes.
    connect(betweenMarkers_, &QCheckBox::toggled, this, &MeasureWindow::edited);
    connect(atMarker_, &QCheckBox::toggled, this, &MeasureWindow::edited);
    // activated comes only from the user's choice, not from setCurrentIndex, so the list needs no
    // blocking in showParameters().
    connect(order_, &QComboBox::activated, this, &MeasureWindow::edited);
    connect(follow, &QPushButton::clicked, this, [this] {
        // Only the flag is cleared; the typed centre and width stay in params_ but are not used
        // while it is false. showParameters() then puts the display's centre and division into the
        // boxes.
        params_.channelSet = false;
        showParameters();
        measure();
        emit parametersChanged();
    });
    auto choose = [this](int row) {
        // Table row and index into peaks_ are the same, since measure() fills both together. The
        // range test covers a row that has no peak behind it.
        if (row >= 0 && static_cast<std::size_t>(row) < peaks_.size())
            emit peakChosen(peaks_[static_cast<std::size_t>(row)].freqMHz);
    };
    connect(table_, &QTableWidget::cellClicked, this, choose);
    connect(table_, &QTableWidget::cellActivated, this, choose);

    // The boxes come first, as after every change of parameters; measure() itself reads params_
    // and not the boxes.
    showParameters();
    measure();
}

MeasureWindow::~MeasureWindow() {
    // A box that has the focus finishes its editing as the children go,
    // after this object's members: nothing is measured any more.
    for (QLineEdit* box : {center_, width_, percent_, drop_, threshold_, excursion_}) box->disconnect(this);
}

// Replaces the stored sweep and measures it at once. `counts` must hold at least kLastShownPoint +
// 1 points.
void MeasureWindow::addSweep(const Trace& counts, const SweepSettings& settings) {
    settings_ = settings;
    // Sized before sweep_ is formed: the span there points into this vector, and a later change of
    // its size could leave it pointing at freed memory.
    levels_.resize(kLastShownPoint + 1);
    for (std::size_t n = 0; n < levels_.size(); ++n) levels_[n] = countToDbm(counts[n], settings.refLevelDbm);
    // Each point at the frequency the display and rva236-sweep give it.
    const PointAxis axis = pointAxisOf(settings.centerMHz, settings.span);
    // An RBW without a value in hertz becomes 0, which channelPower answers with "no resolution
    // bandwidth" instead of a figure.
    sweep_ = MeasuredSweep {levels_, axis.firstMHz, axis.stepMHz, settings.rbw.hz.value_or(0)};
    haveSweep_ = true;
    // While no channel was typed the boxes show the sweep's own centre and division, and these may
    // have changed with the new settings.
    if (!params_.channelSet) showParameters();
    measure();
}

// Works on the stored sweep. The marker positions and the upper limit are asked for afresh on each
// measurement, so this brings in a change of theirs without waiting for the next sweep.
void MeasureWindow::remeasure() { measure(); }

// Sets the parameters from the program's side, without emitting parametersChanged; that signal is
// kept for what the user does in the window.
void MeasureWindow::setParameters(const MeasureParameters& parameters) {
    params_ = parameters;
    showParameters();
    measure();
}

void MeasureWindow::showParameters() {
    // Makes edited() return at once while the boxes are filled; otherwise it could read a mixture
    // of old and new values back into params_. The guard puts the previous value back on leaving.
    const QScopedValueRollback<bool> showing(showing_, true);
    if (params_.channelSet) {
        center_->setText(plain(params_.centerMHz));
        width_->setText(plain(params_.widthMHz));
    } else if (haveSweep_) {
        // The display's centre and one division.
        center_->setText(plain(settings_.centerMHz));
        width_->setText(plainSingle(settings_.span.perDivMHz));
    } else {
        center_->clear();
        width_->clear();
    }
    // setChecked emits toggled when the state changes, so both boxes are silenced until this
    // method ends.
    const QSignalBlocker b1(betweenMarkers_), b2(atMarker_);
    betweenMarkers_->setChecked(params_.betweenMarkers);
    percent_->setText(plain(params_.obwPercent));
    drop_->setText(plain(params_.ndbDropDb));
    atMarker_->setChecked(params_.ndbAtMarker);
    threshold_->setText(plain(params_.thresholdDbm));
    excursion_->setText(plain(params_.excursionDb));
    order_->setCurrentIndex(params_.peaksByFrequency ? 1 : 0);
    // Last: a box that loses the focus here finishes its editing, and
    // every box must show what is in use by then.
    center_->setEnabled(!params_.betweenMarkers);
    width_->setEnabled(!params_.betweenMarkers);
}

void MeasureWindow::edited() {
    if (showing_) return;
    MeasureParameters p = params_;
    // setText clears the modified mark, so only typing sets it. Without this test, merely leaving
    // a box would turn the display's channel shown there into a typed one that no longer follows
    // the sweep.
    if (center_->isModified() || width_->isModified()) {
        const auto centre = numberIn(center_);
        const auto width = numberIn(width_);
        // Centre and width are taken together. Typing 80 as the centre beside a displayed width of
        // 0.2 fixes both as the channel; if either text is no number, the channel stays as it was.
        if (centre && width) {
            p.channelSet = true;
            p.centerMHz = *centre;
            p.widthMHz = *width;
        }
    }
    p.betweenMarkers = betweenMarkers_->isChecked();
    // Only the form of the number is checked here. A percentage of 150 is accepted, and
    // occupiedBandwidth then gives the reason why there is no figure.
    if (const auto v = numberIn(percent_)) p.obwPercent = *v;
    if (const auto v = numberIn(drop_)) p.ndbDropDb = *v;
    p.ndbAtMarker = atMarker_->isChecked();
    if (const auto v = numberIn(threshold_)) p.thresholdDbm = *v;
    if (const auto v = numberIn(excursion_)) p.excursionDb = *v;
    p.peaksByFrequency = order_->currentIndex() == 1;
    // Compared before params_ is overwritten. editingFinished also comes when nothing was altered,
    // and parametersChanged must not be emitted then.
    const bool changed = !(p == params_);
    params_ = p;
    // A text that was no number shows the value in use again.
    showParameters();
    measure();
    if (changed) emit parametersChanged();
}

// The markers take precedence over a typed channel, and that over the display's centre and one
// division. The last case reads settings_, which has content only after addSweep; measure() asks
// for the channel only once there is a sweep.
Measured<Channel> MeasureWindow::channel() const {
    if (params_.betweenMarkers) {
        // Markers are counted from 0 in the callback: 0 is marker 1. A missing callback counts as
        // a marker that is off.
        const std::optional<double> m1 = services_.markerMHz ? services_.markerMHz(0) : std::nullopt;
        const std::optional<double> m2 = services_.markerMHz ? services_.markerMHz(1) : std::nullopt;
        if (!m1) return NotMeasured {kMarker1OffReason};
        if (!m2) return NotMeasured {kMarker2OffReason};
        // The order of the markers does not matter: 100.2 and 100.0 MHz give the centre 100.1 and
        // the width 0.2. Two markers at one frequency give width 0, which cannot be measured.
        return Channel {(*m1 + *m2) / 2, std::abs(*m2 - *m1)};
    }
    if (params_.channelSet) return Channel {params_.centerMHz, params_.widthMHz};
    return Channel {settings_.centerMHz, settings_.span.perDivMHz};
}

// Remembers the channel last announced and emits channelChanged only when it differs, so repeated
// sweeps with unchanged settings stay silent.
void MeasureWindow::showChannel(std::optional<Channel> channel) {
    const auto same = [](const std::optional<Channel>& a, const std::optional<Channel>& b) {
        // Two absent channels are equal; one absent and one present are not. This also keeps the
        // dereferences below from touching an empty optional.
        if (!a || !b) return !a && !b;
        return a->centerMHz == b->centerMHz && a->widthMHz == b->widthMHz;
    };
    if (same(channel, shownChannel_)) return;
    // Stored before the signal, so that a slot which leads back here with the same channel ends at
    // the comparison.
    shownChannel_ = channel;
    emit channelChanged();
}

// Recomputes everything shown, in the order of the groups. Each measurement stands alone: with
// marker 2 off the channel figures give a reason, while the N dB bandwidth and the peaks are still
// measured.
void MeasureWindow::measure() {
    if (!haveSweep_) {
        const QString why = QString::fromLatin1(kNoSweepReason);
        power_->setText(QStringLiteral("Channel power: ") + why);
        density_->setText(QStringLiteral("Density: ") + why);
        obw_->setText(QStringLiteral("Occupied bandwidth: ") + why);
        ndb_->setText(plain(params_.ndbDropDb) + QStringLiteral(" dB bandwidth: ") + why);
        q_->setText(QStringLiteral("Q: ") + why);
        peakStatus_->setText(QStringLiteral("Peaks: ") + why);
        // Cleared along with the rows, so that no peak can be chosen without a sweep.
        peaks_.clear();
        table_->setRowCount(0);
        showChannel(std::nullopt);
        return;
    }

    // Channel power and density.
    const Measured<Channel> chan = channel();
    const Channel* measured = std::get_if<Channel>(&chan);
    // Announced even when there is no channel, so that whoever shows it learns that it is gone.
    showChannel(measured ? std::optional<Channel>(*measured) : std::nullopt);
    Measured<ChannelPower> power = NotMeasured {};
    Measured<OccupiedBandwidth> occupied = NotMeasured {};
    // The channel's reason is copied into both results, so the code below needs just one branch
    // for a missing figure, wherever the reason arose.
    if (const NotMeasured* why = whyNot(chan)) {
        power = *why;
        occupied = *why;
    } else {
        power = channelPower(sweep_, std::get<Channel>(chan));
        occupied = occupiedBandwidth(sweep_, std::get<Channel>(chan), params_.obwPercent);
    }
    if (const NotMeasured* why = whyNot(power)) {
        power_->setText(QStringLiteral("Channel power: ") + QString::fromStdString(why->reason));
        density_->setText(QStringLiteral("Density: ") + QString::fromStdString(why->reason));
    } else {
        const ChannelPower& p = std::get<ChannelPower>(power);
        power_->setText(QStringLiteral("Channel power: ") + fixed(p.dBm, 2) + QStringLiteral(" dBm"));
        density_->setText(QStringLiteral("Density: ") + fixed(p.dBmPerHz, 2) + QStringLiteral(" dBm/Hz"));
    }

    // Occupied bandwidth.
    const QString obwCaption =
        QStringLiteral("Occupied bandwidth (") + plain(params_.obwPercent) + QStringLiteral(" %): ");
    if (const NotMeasured* why = whyNot(occupied)) {
        obw_->setText(obwCaption + QString::fromStdString(why->reason));
    } else {
        const OccupiedBandwidth& o = std::get<OccupiedBandwidth>(occupied);
        obw_->setText(withCaveat(obwCaption + mhz(o.widthMHz) + QStringLiteral(" MHz, ") + mhz(o.lowerMHz) +
                                     QStringLiteral(" to ") + mhz(o.upperMHz) + QStringLiteral(" MHz"),
                                 o.caveat));
    }

    // N dB bandwidth and Q.
    Measured<NdbBandwidth> width = NotMeasured {};
    if (params_.ndbAtMarker) {
        const std::optional<double> m1 = services_.markerMHz ? services_.markerMHz(0) : std::nullopt;
        if (!m1) {
            width = NotMeasured {kMarker1OffReason};
        } else {
            // The point nearest the marker; a marker off the trace is no point.
            std::size_t point = std::numeric_limits<std::size_t>::max();
            // In zero span the step is 0 and no division is possible; the point then keeps its
            // out-of-range value.
            if (sweep_.stepMHz > 0) {
                // With the first point at 100 MHz and a step of 0.01, a marker at 100.026 lies 2.6
                // steps in and rounds to point 3.
                const double at = std::round((*m1 - sweep_.firstMHz) / sweep_.stepMHz);
                // Tested as a double before the cast, because converting a negative or too large
                // value to size_t is undefined.
                if (at >= 0 && at < static_cast<double>(levels_.size())) point = static_cast<std::size_t>(at);
            }
            width = ndbBandwidth(sweep_, point, params_.ndbDropDb);
        }
    } else {
        width = ndbBandwidthAtPeak(sweep_, params_.ndbDropDb);
    }
    const QString ndbCaption = plain(params_.ndbDropDb) + QStringLiteral(" dB bandwidth: ");
    if (const NotMeasured* why = whyNot(width)) {
        ndb_->setText(ndbCaption + QString::fromStdString(why->reason));
        q_->setText(QStringLiteral("Q: ") + QString::fromStdString(why->reason));
    } else {
        const NdbBandwidth& n = std::get<NdbBandwidth>(width);
        ndb_->setText(withCaveat(
            ndbCaption + mhz(n.widthMHz) + QStringLiteral(" MHz, centre ") + mhz(n.centerMHz) + QStringLiteral(" MHz"),
            n.caveat));
        // Q is derived from the width, so the width's caveat applies to it and is shown here too.
        q_->setText(withCaveat(QStringLiteral("Q: ") + fixed(n.q, 1), n.caveat));
    }

    // The peak table.
    const std::vector<LimitPoint> upper = services_.upperLimit ? services_.upperLimit() : std::vector<LimitPoint> {};
    PeakSearch search;
    search.thresholdDbm = params_.thresholdDbm;
    search.excursionDb = params_.excursionDb;
    search.order = params_.peaksByFrequency ? PeakOrder::ByFrequency : PeakOrder::ByLevel;
    // A view only: `upper` must stay alive until peakTable has returned.
    search.upperLimit = upper;
    PeakTable found = peakTable(sweep_, search);
    // Only the list is moved out; found.reason is still intact for the status text below.
    peaks_ = std::move(found.peaks);
    if (peaks_.empty())
        peakStatus_->setText(QStringLiteral("Peaks: ") + QString::fromStdString(found.reason));
    else
        peakStatus_->setText(QStringLiteral("Peaks: ") + QString::number(peaks_.size()));
    table_->setRowCount(static_cast<int>(peaks_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const TracePeak& peak = peaks_[static_cast<std::size_t>(row)];
        QString margin;
        // Three cases: no line at all, a margin, or a line that does not reach the peak's
        // frequency. A limit of -40 dBm over a peak of -45 gives 5.00; a peak of -38 gives -2.00.
        if (upper.empty())
            margin = QStringLiteral("no Upper limit");
        else if (peak.limitMarginDb)
            margin = fixed(*peak.limitMarginDb, 2);
        else
            margin = QStringLiteral("beyond the line");
        const QString cells[] = {mhz(peak.freqMHz), fixed(peak.levelDbm, 2), margin};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one that was in the cell
            // before, so refilling on every sweep does not leak.
            table_->setItem(row, column, item);
        }
    }
}

}  // namespace rva::panel
