#include "spectrum.h"

#include <algorithm>
#include <cmath>

namespace rvasim {
namespace {

struct Carrier {
    double frequencyKHz;
    double levelDbm;
};

// What the antenna input sees: broadcast FM, a pair of close carriers that a
// narrow RBW separates, and the ISM bands.
constexpr Carrier kCarriers[] = {
    {50'000.0, -20.0},  {80'000.0, -30.0},  {80'300.0, -55.0},    {100'700.0, -45.0},
    {433'920.0, -40.0}, {915'000.0, -35.0}, {1'090'000.0, -50.0},
};

constexpr double kNoiseFloorDbm = -95.0;  // at 30 kHz RBW, no input attenuation
constexpr double kNoiseSigmaDb = 2.5;
constexpr double kScreenRangeDb = 80.0;
// Gaussian filter: 3.01 dB down at half the RBW from its centre.
constexpr double kFilterDbAtHalfRbw = 3.0103;
// Beyond this a filter's contribution is far below any noise floor.
constexpr double kNegligibleDb = 150.0;

// Device under test of tracking-generator mode: third-order band-pass.
constexpr double kDutCenterKHz = 100'000.0;
constexpr double kDutBandwidthKHz = 20'000.0;
constexpr double kDutInsertionLossDb = 1.5;
constexpr double kDutStopbandDb = -70.0;

double dbmToMilliwatt(double dbm) { return std::pow(10.0, dbm / 10.0); }

// Input attenuation the analyzer switches in for higher reference levels:
// none up to -20 dBm, then 10 dB per 10 dB of reference level. It lifts the
// noise floor along with the screen, as on a real instrument.
double inputAttenuationDb(int refCode) { return std::max(0, refLevelDbm(refCode) + 20); }

double dutGainDb(double frequencyKHz) {
    double x = (frequencyKHz - kDutCenterKHz) / (kDutBandwidthKHz / 2.0);
    double gain = -kDutInsertionLossDb - 10.0 * std::log10(1.0 + std::pow(x, 6.0));
    return std::max(gain, kDutStopbandDb);
}

}  // namespace

double pointFrequencyKHz(const SweepSettings& settings, int point) {
    double perPointKHz = static_cast<double>(spanPerDivKHz(settings.spanCode)) / kPointsPerDiv;
    return static_cast<double>(settings.centerKHz) + (point - kCenterPoint) * perPointKHz;
}

int levelToCount(double levelDbm, int refCode) {
    double bottomDbm = refLevelDbm(refCode) - kScreenRangeDb;
    double count = std::round((levelDbm - bottomDbm) * kMaxCount / kScreenRangeDb);
    return static_cast<int>(std::clamp(count, 0.0, static_cast<double>(kMaxCount)));
}

double countToLevel(int count, int refCode) {
    return refLevelDbm(refCode) - kScreenRangeDb + kScreenRangeDb * count / kMaxCount;
}

SpectrumModel::SpectrumModel(std::uint64_t seed) : rng_(seed), noiseDb_(0.0, kNoiseSigmaDb) {}

double SpectrumModel::levelAt(const SweepSettings& settings, double frequencyKHz) {
    double rbw = rbwKHz(settings.rbwCode);
    // In TG mode the receiver follows the generator through a narrow
    // tracking filter: the noise stays at the floor whatever the RBW and the
    // input attenuation, so that a device's stop band shows well below the
    // generator's level.
    double noiseDbm = settings.tgMode ? kNoiseFloorDbm + noiseDb_(rng_)
                                      : kNoiseFloorDbm + 10.0 * std::log10(rbw / 30.0) +
                                            inputAttenuationDb(settings.refCode) + noiseDb_(rng_);
    double totalMilliwatt = dbmToMilliwatt(noiseDbm);

    if (settings.tgMode) {
        // The generator follows the sweep, shifted by its offset, so the DUT is
        // seen at the generator's frequency.
        if (settings.tgOutputOn) {
            double gain = settings.tgNormalized ? 0.0 : dutGainDb(frequencyKHz + settings.tgOffsetKHz);
            totalMilliwatt += dbmToMilliwatt(settings.tgLevelDbm + gain);
        }
    } else {
        for (const Carrier& carrier : kCarriers) {
            double distance = (frequencyKHz - carrier.frequencyKHz) / (rbw / 2.0);
            double filterDb = kFilterDbAtHalfRbw * distance * distance;
            if (filterDb < kNegligibleDb) {
                totalMilliwatt += dbmToMilliwatt(carrier.levelDbm - filterDb);
            }
        }
    }
    return 10.0 * std::log10(totalMilliwatt);
}

TracePoints SpectrumModel::sweep(const SweepSettings& settings) {
    TracePoints points {};
    for (int n = 0; n < static_cast<int>(kTracePoints); ++n) {
        // In zero span every point looks at the centre frequency, one after
        // the other in time.
        double frequencyKHz = pointFrequencyKHz(settings, n);
        points[n] = static_cast<std::uint16_t>(levelToCount(levelAt(settings, frequencyKHz), settings.refCode));
    }
    return points;
}

}  // namespace rvasim
