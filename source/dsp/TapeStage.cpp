#include "TapeStage.h"

#include "DriveCurves.h"
#include "Saturator.h"

#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float shelfQ = 0.707f;
constexpr float emphasisHz = 9500.0f;
constexpr float ln10Over20 = 0.11512925f;          // ln (10) / 20
constexpr float levelCompensationDb = -8.5f;
constexpr float initialPreEmphasisGain = 1.2589254f;  // 10^0.1: +2 dB
constexpr float initialDeEmphasisGain = 0.79432823f;  // 10^-0.1: -2 dB
constexpr float bump80Gain = 1.9952623f;              // 10^0.3: +6 dB

constexpr float kneeStart = 0.25f;
constexpr float kneeCubic = 0.006f;
constexpr float kneeTurningPoint = 7.4535599f;        // 1 / sqrt (3 x 0.006)
constexpr float negativeDriveRatio = 0.8f;
constexpr float driftBias = 0.0005f;
constexpr float maxDriftStep = 0.0025f;

constexpr float trebleLossThreshold = 0.3f;
constexpr float maxTrebleLoss = 0.08f;
constexpr float restingTrebleHz = 18000.0f;
constexpr float trebleLossSpanHz = 6000.0f;

float dbGain (float dB) noexcept
{
    return std::exp (dB * ln10Over20);
}

float timeConstant (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}
} // namespace

//==============================================================================
TapeStage::CoefficientSets TapeStage::amountSets (double fs, float amount, float drive) noexcept
{
    const auto a = juce::jlimit (0.0f, 1.0f, 2.0f * amount);
    const auto i = juce::jlimit (0.0f, 1.0f, amount);
    const auto emphasis = limitBelowNyquist (emphasisHz, fs);

    CoefficientSets sets;
    sets.bump50 = Design::makePeakFilter (fs, limitBelowNyquist (50.0f, fs), 1.0f, dbGain (4.0f * a));
    sets.preEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, dbGain (2.0f * drive + 1.5f));
    sets.deEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, dbGain (-(2.0f * drive + 1.0f)));
    sets.shelf4k = Design::makeHighShelf (fs, limitBelowNyquist (4000.0f, fs), shelfQ, dbGain (4.0f * a));
    sets.shelf10k = Design::makeHighShelf (fs, limitBelowNyquist (10000.0f, fs), shelfQ, dbGain (-4.0f * i));
    sets.peak752 = Design::makePeakFilter (fs, limitBelowNyquist (752.0f, fs), 0.5f, dbGain (2.0f * a));
    sets.peak5k5 = Design::makePeakFilter (fs, limitBelowNyquist (5500.0f, fs), 3.0f, dbGain (-2.0f * i));
    return sets;
}

BiquadArray TapeStage::highPass700 (double fs) noexcept
{
    return Design::makeHighPass (fs, limitBelowNyquist (700.0f, fs), shelfQ);
}

BiquadArray TapeStage::peak80 (double fs) noexcept
{
    return Design::makePeakFilter (fs, limitBelowNyquist (80.0f, fs), 0.3f, bump80Gain);
}

TapeStage::SampleControls TapeStage::controlsFor (float amount, float fade, bool rational) noexcept
{
    SampleControls controls;
    controls.amount = amount;
    controls.drive = tapeDriveCurve (amount);
    controls.drive15 = controls.drive * std::sqrt (controls.drive);
    controls.gain = dbGain (levelCompensationDb * amount);
    controls.fade = fade;
    controls.rational = rational;
    return controls;
}

//==============================================================================
void TapeStage::prepare (double fs)
{
    auto sets = amountSets (fs, 0.0f, 0.0f);
    const auto emphasis = limitBelowNyquist (emphasisHz, fs);
    sets.preEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, initialPreEmphasisGain);
    sets.deEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, initialDeEmphasisGain);

    bump50Coefficients = makeBiquad (sets.bump50);
    preEmphasisCoefficients = makeBiquad (sets.preEmphasis);
    deEmphasisCoefficients = makeBiquad (sets.deEmphasis);
    highPass700Coefficients = makeBiquad (highPass700 (fs));
    shelf4kCoefficients = makeBiquad (sets.shelf4k);
    shelf10kCoefficients = makeBiquad (sets.shelf10k);
    peak752Coefficients = makeBiquad (sets.peak752);
    peak5k5Coefficients = makeBiquad (sets.peak5k5);
    peak80Coefficients = makeBiquad (peak80 (fs));

    sampleRate = (float) fs;
    envAttackCoef = timeConstant (0.0005, fs);
    envReleaseCoef = timeConstant (0.01, fs);
    driftSmoothCoef = timeConstant (1.0, fs);
    compAttackCoef = timeConstant (0.004, fs);
    compReleaseFastCoef = timeConstant (0.05, fs);
    compReleaseSlowCoef = timeConstant (0.2, fs);
    compHpCoef = (float) std::exp (-juce::MathConstants<double>::twoPi * 90.0 / fs);
    restingTrebleCoefficient = trebleLossCoefficient (restingTrebleHz, sampleRate);
}

void TapeStage::updateSampleRateSets (double fs) noexcept
{
    assignBiquad (*highPass700Coefficients, highPass700 (fs));
}

void TapeStage::updateAmountSets (double fs, float amount, float drive) noexcept
{
    const auto sets = amountSets (fs, amount, drive);
    assignBiquad (*bump50Coefficients, sets.bump50);
    assignBiquad (*preEmphasisCoefficients, sets.preEmphasis);
    assignBiquad (*deEmphasisCoefficients, sets.deEmphasis);
    assignBiquad (*shelf4kCoefficients, sets.shelf4k);
    assignBiquad (*shelf10kCoefficients, sets.shelf10k);
    assignBiquad (*peak752Coefficients, sets.peak752);
    assignBiquad (*peak5k5Coefficients, sets.peak5k5);
}

void TapeStage::attach (TapeFilters& filters) const
{
    attachFilterPair (filters.preEmphasis, preEmphasisCoefficients);
    attachFilterPair (filters.highPass700, highPass700Coefficients);
    attachFilterPair (filters.deEmphasis, deEmphasisCoefficients);
    attachFilterPair (filters.shelf4k, shelf4kCoefficients);
    attachFilterPair (filters.peak752, peak752Coefficients);
    attachFilterPair (filters.shelf10k, shelf10kCoefficients);
    attachFilterPair (filters.peak5k5, peak5k5Coefficients);
    attachFilterPair (filters.bump50, bump50Coefficients);
    attachFilterPair (filters.peak80, peak80Coefficients);
}

void TapeStage::reset (TapeFilters& filters) noexcept
{
    for (auto* pair : { &filters.preEmphasis, &filters.highPass700, &filters.deEmphasis, &filters.shelf4k,
                        &filters.peak752, &filters.shelf10k, &filters.peak5k5, &filters.bump50, &filters.peak80 })
        resetFilterPair (*pair);
}

//==============================================================================
float TapeStage::drawDriftOffset (juce::Random& random) noexcept
{
    return (2.0f * random.nextFloat() - 1.0f) * maxDriftStep;
}

void TapeStage::updateDrift (TapeDynamics& state, bool tapeActive, float offset) const noexcept
{
    if (! tapeActive)
    {
        state = {};
        return;
    }

    // Smoothed once per block with a per-sample coefficient: the bias wanders over many seconds.
    state.driftWalk = juce::jlimit (-1.0f, 1.0f, state.driftWalk + offset);
    state.driftSmoothed = (1.0f - driftSmoothCoef) * state.driftWalk + driftSmoothCoef * state.driftSmoothed;
}

TapeStage::CompressorGain TapeStage::updateCompressor (TapeDynamics& state, float xL, float xR, bool stereo,
                                                       float amount, float drive) const noexcept
{
    const auto side = stereo ? (xL + xR) * 0.5f : xL;

    // The side chain ignores the lows below about 90 Hz.
    const auto hp = compHpCoef * (state.compHpOut + side - state.compHpIn);
    state.compHpIn = side;
    state.compHpOut = hp;

    // The release slows from 50 ms to 200 ms as the gain reduction grows from 1 dB to 6 dB.
    const auto p = juce::jlimit (0.0f, 1.0f, (state.compGainReductionDb - 1.0f) / 5.0f);
    const auto magnitude = std::abs (hp);
    const auto k = magnitude > state.compEnvelope
                       ? compAttackCoef
                       : compReleaseFastCoef + (3.0f - 2.0f * p) * p * p * (compReleaseSlowCoef - compReleaseFastCoef);
    state.compEnvelope = (1.0f - k) * magnitude + k * state.compEnvelope;

    const auto level = state.compEnvelope > 0.0f ? juce::jmax (20.0f * std::log10 (state.compEnvelope), -160.0f)
                                                 : -160.0f;
    const auto threshold = -12.0f - 28.0f * amount;
    const auto reduction = level > threshold ? 0.75f * (level - threshold) : 0.0f;
    state.compGainReductionDb = reduction;

    // A 4:1 reduction with a make-up of half of it, at most 2 d dB.
    CompressorGain result;
    result.gain = reduction > 0.0f ? dbGain (juce::jmin (2.0f * drive, reduction * 0.5f) - reduction) : 1.0f;
    result.cubic = 0.07f * drive;
    return result;
}

float TapeStage::processSample (TapeFilters& filters, TapeDynamics& state, int channel, float x,
                                const SampleControls& controls, CompressorGain compressor) const noexcept
{
    const auto ch = (size_t) channel;
    const auto fade = controls.fade;
    const auto d = controls.drive;

    if (fade > 0.0001f)
    {
        const auto m = compressor.gain * x;
        x = x + (compressorShape (m, compressor.cubic) - x) * 0.5f * fade;
    }

    const auto t = filters.preEmphasis[ch].processSample (x);
    const auto u = driveInput (softKnee (t), d, state.driftSmoothed);
    const auto v = saturate (u, controls.rational);

    // Extra cubic distortion of the band above 700 Hz.
    const auto h = filters.highPass700[ch].processSample (v);
    const auto b = juce::jlimit (0.0f, 0.15f, (0.002f * state.driftSmoothed + 1.0f) * 0.1f * d);
    const auto w = v - 0.04f * b * h * h * h;

    auto e = state.envelope[ch];
    const auto magnitude = std::abs (w);
    e = magnitude > e ? e + (magnitude - e) * (1.0f - envAttackCoef)
                      : e + (magnitude - e) * (1.0f - envReleaseCoef);
    state.envelope[ch] = e;

    const auto loss = trebleLossAmount (e, controls.drive15);

    auto s = ((1.0f - d) * t + d * w) * controls.gain;
    s = filters.deEmphasis[ch].processSample (s);
    s = filters.shelf4k[ch].processSample (s);
    s = filters.peak752[ch].processSample (s);
    s = filters.shelf10k[ch].processSample (s);
    s = filters.peak5k5[ch].processSample (s);
    const auto q1 = filters.bump50[ch].processSample (s);
    const auto q2 = filters.peak80[ch].processSample (q1);
    const auto z = q1 + controls.amount * (q2 - q1);

    const auto alpha = loss > 0.0f ? trebleLossCoefficient (restingTrebleHz - trebleLossSpanHz * loss / maxTrebleLoss, sampleRate)
                                   : restingTrebleCoefficient;
    const auto lp = state.lowPass[ch] + alpha * (z - state.lowPass[ch]);
    state.lowPass[ch] = lp;

    const auto y = (1.0f - loss) * z + loss * lp;
    return x + fade * (y - x);
}

//==============================================================================
float TapeStage::softKnee (float t) noexcept
{
    if (std::abs (t) <= kneeStart)
        return t;

    const auto held = juce::jlimit (-kneeTurningPoint, kneeTurningPoint, t);
    return held - kneeCubic * held * held * held;
}

float TapeStage::compressorShape (float m, float cubic) noexcept
{
    if (cubic > 0.0f && 3.0f * cubic * m * m > 1.0f)
        m = std::copysign (1.0f / std::sqrt (3.0f * cubic), m);

    return m - cubic * m * m * m;
}

float TapeStage::driveInput (float knee, float drive, float driftSmoothed) noexcept
{
    const auto u = (4.0f * drive + 1.0f) * knee + driftBias * driftSmoothed;
    return u > 0.0f ? u : negativeDriveRatio * u;
}

float TapeStage::trebleLossAmount (float envelope, float drive15) noexcept
{
    if (! (envelope > trebleLossThreshold))
        return 0.0f;

    return juce::jlimit (0.0f, maxTrebleLoss, (envelope - trebleLossThreshold) * 0.3f * drive15);
}

float TapeStage::trebleLossCoefficient (float cutoffHz, float fs) noexcept
{
    const auto x = -juce::MathConstants<float>::twoPi * cutoffHz / fs;
    const auto x2 = x * x;
    const auto x3 = x2 * x;
    const auto x4 = x2 * x2;
    const auto p = x4 + 20.0f * x3 + 180.0f * x2 + 840.0f * x + 1680.0f;
    const auto q = x4 - 20.0f * x3 + 180.0f * x2 - 840.0f * x + 1680.0f;
    return 1.0f - p / q;
}
