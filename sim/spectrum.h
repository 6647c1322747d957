// Synthetic but plausible sweeps for the simulated analyzer.
#pragma once

#include "trace_frame.h"

#include <cstdint>
#include <random>

namespace rvasim {

// Everything that shapes one sweep.
struct SweepSettings {
    std::int64_t centerKHz = 80000;
    int spanCode = 9;
    int refCode = 3;
    int rbwCode = 2;  // the RBW in use
    bool tgMode = false;
    bool tgOutputOn = false;
    bool tgNormalized = false;
    int tgLevelDbm = -10;
    int tgOffsetKHz = 0;
};

// The analyzer samples 50 points per division with the centre frequency at
// point 251, so point n lies at centre + (n - 251) * spanPerDiv / 50.
inline constexpr int kPointsPerDiv = 50;
inline constexpr int kCenterPoint = 251;

// Frequency of point n in kHz (below zero at the low end of a wide sweep
// around a low centre; nothing is received there).
double pointFrequencyKHz(const SweepSettings& settings, int point);

// Level in dBm to a screen count: the reference level is the top (1023), the
// bottom lies 80 dB below it; clamped to 0..1023.
int levelToCount(double levelDbm, int refCode);
// Screen count back to dBm.
double countToLevel(int count, int refCode);

// Produces sweeps: a noise floor near -95 dBm that rises with the RBW and with
// the input attenuation the reference level implies, a handful of fixed
// carriers drawn through a Gaussian RBW filter, and in tracking-generator mode
// the response of a band-pass filter around 100 MHz. Noise comes from a
// seeded generator, so equal seeds and equal request sequences give equal
// sweeps.
class SpectrumModel {
public:
    explicit SpectrumModel(std::uint64_t seed);

    TracePoints sweep(const SweepSettings& settings);

private:
    double levelAt(const SweepSettings& settings, double frequencyKHz);

    std::mt19937_64 rng_;
    std::normal_distribution<double> noiseDb_;
};

}  // namespace rvasim
