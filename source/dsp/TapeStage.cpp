#include "TapeStage.h"

#include "DriveCurves.h"
#include "Saturator.h"

#include <algorithm>
#include <cmath>

static_assert (TapeStage::maxSubBlock % 4 == 0, "stretches are rounded up to whole fours inside the working memory");

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<double>;

constexpr float shelfQ = 0.707f;
constexpr float emphasisHz = 9500.0f;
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

/** The compressor's threshold in dB for a tape amount. */
float compressorThreshold (float amount) noexcept
{
    return -12.0f - 28.0f * amount;
}

/** The gain reduction in dB for an envelope: 4:1 above the threshold. */
float gainReduction (float envelope, float threshold) noexcept
{
    const auto level = envelope > 0.0f ? juce::jmax (20.0f * std::log10 (envelope), -160.0f) : -160.0f;
    return level > threshold ? 0.75f * (level - threshold) : 0.0f;
}

/** Where the release lies between fast and slow for the last gain reduction: 0 up to 1 dB,
    1 from 6 dB. */
float releaseShape (float reductionDb) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (reductionDb - 1.0f) / 5.0f);
}

/** saturate (driveInput (softKnee (t), drive, bias)) for four samples, lane for lane as the
    scalar functions compute it. */
void driveFour (const float* emphasised, const float* drive, float bias, SaturationCurve curve, float* saturated) noexcept
{
    using simd::Float4;

    const auto t = Float4::load (emphasised);
    const auto held = simd::limit (Float4::broadcast (-kneeTurningPoint), Float4::broadcast (kneeTurningPoint), t);
    const auto bent = held - Float4::broadcast (kneeCubic) * held * held * held;
    const auto knee = simd::select (simd::lessOrEqual (simd::abs (t), Float4::broadcast (kneeStart)), t, bent);

    const auto u = (Float4::broadcast (4.0f) * Float4::load (drive) + Float4::broadcast (1.0f)) * knee
                   + Float4::broadcast (driftBias * bias);
    const auto driven = simd::select (simd::greater (u, Float4::broadcast (0.0f)), u, Float4::broadcast (negativeDriveRatio) * u);
    saturate (driven, curve).store (saturated);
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
    sets.bump50 = Design::makePeakFilter (fs, limitBelowNyquist (50.0f, fs), 1.0f, gainFromDecibels (4.0f * a));
    sets.preEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, gainFromDecibels (2.0f * drive + 1.5f));
    sets.deEmphasis = Design::makeHighShelf (fs, emphasis, shelfQ, gainFromDecibels (-(2.0f * drive + 1.0f)));
    sets.shelf4k = Design::makeHighShelf (fs, limitBelowNyquist (4000.0f, fs), shelfQ, gainFromDecibels (4.0f * a));
    sets.shelf10k = Design::makeHighShelf (fs, limitBelowNyquist (10000.0f, fs), shelfQ, gainFromDecibels (-4.0f * i));
    sets.peak752 = Design::makePeakFilter (fs, limitBelowNyquist (752.0f, fs), 0.5f, gainFromDecibels (2.0f * a));
    sets.peak5k5 = Design::makePeakFilter (fs, limitBelowNyquist (5500.0f, fs), 3.0f, gainFromDecibels (-2.0f * i));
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

TapeStage::SampleControls TapeStage::controlsFor (float amount) noexcept
{
    SampleControls controls;
    controls.amount = amount;
    controls.drive = tapeDriveCurve (amount);
    controls.drive15 = controls.drive * std::sqrt (controls.drive);
    controls.gain = gainFromDecibels (levelCompensationDb * amount);
    return controls;
}

//==============================================================================
void TapeStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto fs = spec.sampleRate;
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
    filters.preEmphasis.attach (preEmphasisCoefficients);
    filters.highPass700.attach (highPass700Coefficients);
    filters.deEmphasis.attach (deEmphasisCoefficients);
    filters.shelf4k.attach (shelf4kCoefficients);
    filters.peak752.attach (peak752Coefficients);
    filters.shelf10k.attach (shelf10kCoefficients);
    filters.peak5k5.attach (peak5k5Coefficients);
    filters.bump50.attach (bump50Coefficients);
    filters.peak80.attach (peak80Coefficients);
}

void TapeStage::reset (TapeFilters& filters) noexcept
{
    for (auto* pair : { &filters.preEmphasis, &filters.highPass700, &filters.deEmphasis, &filters.shelf4k,
                        &filters.peak752, &filters.shelf10k, &filters.peak5k5, &filters.bump50, &filters.peak80 })
        pair->reset();
}

//==============================================================================
float TapeStage::drawDriftOffset (juce::Random& random) noexcept
{
    return (2.0f * random.nextFloat() - 1.0f) * maxDriftStep;
}

void TapeStage::updateTapeDrift (TapeDynamics& state, bool tapeActive, float offset) const noexcept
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

void TapeStage::compress (TapeDynamics& state, StereoBiquad& preEmphasis, const float* const* channels, bool stereo,
                          size_t n, Block& block) const noexcept
{
    // A linked compressor on the mid signal, blended in at most half way, and the tape's
    // pre-emphasis on its output. Its side chain ignores the lows below about 90 Hz; its
    // envelope attacks in 4 ms and releases in 50 ms, slowing to 200 ms as the gain reduction
    // grows from 1 dB to 6 dB; above a threshold that falls with the amount it reduces 4:1 with
    // a make-up of half the reduction, at most 2 d dB, and rounds peaks with a cubic of 0.07 d.
    // Only where the envelope lies clearly below or above the levels that decide the next
    // sample's release speed (or whether there is any reduction at all) do comparisons decide
    // it, so that a sample need not wait for the previous one's logarithm.
    auto lowestAmount = block.amount[0], highestAmount = block.amount[0];

    for (size_t i = 1; i < n; ++i)
    {
        lowestAmount = juce::jmin (lowestAmount, block.amount[i]);
        highestAmount = juce::jmax (highestAmount, block.amount[i]);
    }

    // The margins (0.3 dB and more) lie far beyond any rounding of the level.
    const auto lowestThreshold = compressorThreshold (highestAmount);
    const auto highestThreshold = compressorThreshold (lowestAmount);
    const auto quiet = gainFromDecibels (lowestThreshold - 0.5f);      // below every threshold: no reduction
    const auto gentle = gainFromDecibels (lowestThreshold + 1.0f);     // reduction under 1 dB: fastest release
    const auto heavy = gainFromDecibels (highestThreshold + 8.5f);     // reduction over 6 dB: slowest release

    StereoBiquad::Runner pre (preEmphasis, stereo ? 2 : 1);
    auto envelope = state.compEnvelope;
    auto hpIn = state.compHpIn, hpOut = state.compHpOut;
    auto reduction = state.compGainReductionDb;
    auto p = releaseShape (reduction);

    for (size_t i = 0; i < n; ++i)
    {
        auto xL = channels[0][i];
        auto xR = stereo ? channels[1][i] : 0.0f;
        const auto fade = block.fade[i];

        if (fade > 0.0001f)
        {
            const auto side = stereo ? (xL + xR) * 0.5f : xL;
            const auto hp = compHpCoef * (hpOut + side - hpIn);
            hpIn = side;
            hpOut = hp;

            const auto magnitude = std::abs (hp);
            const auto k = magnitude > envelope
                               ? compAttackCoef
                               : compReleaseFastCoef + (3.0f - 2.0f * p) * p * p * (compReleaseSlowCoef - compReleaseFastCoef);
            envelope = (1.0f - k) * magnitude + k * envelope;

            if (envelope <= quiet)
            {
                reduction = 0.0f;
                p = 0.0f;
            }
            else
            {
                reduction = gainReduction (envelope, compressorThreshold (block.amount[i]));

                if (envelope <= gentle)
                    p = 0.0f;
                else if (envelope >= heavy)
                    p = 1.0f;
                else
                    p = releaseShape (reduction);
            }

            const auto drive = block.drive[i];
            const auto gain = reduction > 0.0f ? gainFromDecibels (juce::jmin (2.0f * drive, reduction * 0.5f) - reduction) : 1.0f;
            const auto cubic = 0.07f * drive;
            xL = xL + (compressorShape (gain * xL, cubic) - xL) * 0.5f * fade;
            xR = xR + (compressorShape (gain * xR, cubic) - xR) * 0.5f * fade;
        }

        block.compressed[0][i] = xL;
        block.compressed[1][i] = xR;

        const auto emphasised = pre.step (simd::Float4::pair (xL, xR));
        block.emphasised[0][i] = emphasised.lane0();

        if (stereo)
            block.emphasised[1][i] = emphasised.lane1();
    }

    state.compEnvelope = envelope;
    state.compHpIn = hpIn;
    state.compHpOut = hpOut;
    state.compGainReductionDb = reduction;
}

void TapeStage::process (TapeFilters& filters, TapeDynamics& state, float* const* channels, int numChannels,
                         int numSamples, Block& block, SaturationCurve curve) const noexcept
{
    // Every filter of the model feeds forward only, so each runs over the whole stretch, inside
    // or between the per-sample steps; the result is the same as running the model sample by
    // sample.
    jassert (numSamples <= maxSubBlock);
    const auto chainChannels = juce::jmin (numChannels, 2);
    const auto stereo = chainChannels == 2;
    const auto n = (size_t) numSamples;

    compress (state, filters.preEmphasis, channels, stereo, n, block);

    const auto biasSpread = 0.002f * state.driftSmoothed + 1.0f;
    const auto bias = state.driftSmoothed;

    float* emphasised[2] = { block.emphasised[0].data(), block.emphasised[1].data() };
    float* highBand[2] = { block.highBand[0].data(), block.highBand[1].data() };
    float* shaped[2] = { block.shaped[0].data(), block.shaped[1].data() };
    float* bumped[2] = { block.bumped[0].data(), block.bumped[1].data() };

    // The memoryless steps run four samples at a time over the stretch rounded up to whole
    // fours: the working memory is that long, and what they compute past the stretch's end is
    // never read.
    const auto padded = (n + 3) & ~(size_t) 3;

    // Soft knee, asymmetric drive with the wandering bias, saturation; then the saturated
    // signal's band above 700 Hz.
    for (size_t ch = 0; ch < (size_t) chainChannels; ++ch)
    {
        auto& saturated = block.saturated[ch];

        for (size_t i = 0; i < padded; i += 4)
            driveFour (emphasised[ch] + i, block.drive.data() + i, bias, curve, saturated.data() + i);

        std::copy_n (saturated.begin(), n, highBand[ch]);
    }

    filters.highPass700.process (highBand, chainChannels, numSamples);

    // The extra distortion of the band above 700 Hz (into highBand, in place) and the blend of the
    // clean and the saturated signal; then the envelope, the one recursion here, with the
    // channels sharing the loop; then the treble-loss amount and the coefficient of its low-pass
    // from the envelope (which waits in block.loss).
    for (size_t ch = 0; ch < (size_t) chainChannels; ++ch)
        for (size_t i = 0; i < padded; i += 4)
            shapeFour (block, ch, i, biasSpread);

    auto envelope = state.envelope;

    for (size_t i = 0; i < n; ++i)
    {
        for (size_t ch = 0; ch < (size_t) chainChannels; ++ch)
        {
            const auto magnitude = std::abs (highBand[ch][i]);
            auto& e = envelope[ch];
            e = magnitude > e ? e + (magnitude - e) * (1.0f - envAttackCoef) : e + (magnitude - e) * (1.0f - envReleaseCoef);
            block.loss[ch][i] = e;
        }
    }

    state.envelope = envelope;

    for (size_t ch = 0; ch < (size_t) chainChannels; ++ch)
        for (size_t i = 0; i < padded; i += 4)
            trebleLossFour (block, ch, i);

    // The EQ chain, then the 80 Hz bump on its output; the chain's output is kept as well.
    for (int ch = 0; ch < chainChannels; ++ch)
        std::copy_n (shaped[ch], n, bumped[ch]);

    StereoBiquad::processCascade<7> ({ &filters.deEmphasis, &filters.shelf4k, &filters.peak752, &filters.shelf10k,
                                     &filters.peak5k5, &filters.bump50, &filters.peak80 },
                                   bumped, chainChannels, numSamples, shaped);

    auto lowPass = state.lowPass;

    for (size_t i = 0; i < n; ++i)
    {
        for (size_t ch = 0; ch < (size_t) chainChannels; ++ch)
        {
            // The 80 Hz bump blended in by the amount, then treble loss growing with level.
            const auto q1 = shaped[ch][i];
            const auto z = q1 + block.amount[i] * (bumped[ch][i] - q1);
            const auto l = block.loss[ch][i];
            const auto alpha = block.lossCoefficient[ch][i];
            auto& lp = lowPass[ch];
            lp = lp + alpha * (z - lp);
            const auto y = (1.0f - l) * z + l * lp;
            const auto x = block.compressed[ch][i];
            channels[ch][i] = x + block.fade[i] * (y - x);
        }
    }

    state.lowPass = lowPass;
}

void TapeStage::shapeFour (Block& block, size_t ch, size_t i, float biasSpread) noexcept
{
    // The extra distortion of the band above 700 Hz, w = v - 0.04 b h^3 with b = 0.1 d x the
    // bias spread, at most 0.15; then the clean and the saturated signal blended by the drive,
    // with the level compensation.
    using simd::Float4;

    const auto d = Float4::load (block.drive.data() + i);
    const auto b = simd::limit (Float4::broadcast (0.0f), Float4::broadcast (0.15f), Float4::broadcast (biasSpread * 0.1f) * d);
    const auto h = Float4::load (block.highBand[ch].data() + i);
    const auto w = Float4::load (block.saturated[ch].data() + i) - Float4::broadcast (0.04f) * b * h * h * h;
    w.store (block.highBand[ch].data() + i);

    const auto emphasised = Float4::load (block.emphasised[ch].data() + i);
    const auto shaped = ((Float4::broadcast (1.0f) - d) * emphasised + d * w) * Float4::load (block.gain.data() + i);
    shaped.store (block.shaped[ch].data() + i);
}

void TapeStage::trebleLossFour (Block& block, size_t ch, size_t i) const noexcept
{
    // Lane for lane trebleLossAmount, and trebleLossCoefficient for the cut-off it sets (the
    // resting coefficient without loss).
    using simd::Float4;

    const auto envelope = Float4::load (block.loss[ch].data() + i);
    const auto amount = simd::limit (Float4::broadcast (0.0f), Float4::broadcast (maxTrebleLoss),
                                     (envelope - Float4::broadcast (trebleLossThreshold)) * Float4::broadcast (0.3f)
                                         * Float4::load (block.drive15.data() + i));
    const auto loss = simd::select (simd::greater (envelope, Float4::broadcast (trebleLossThreshold)), amount,
                                    Float4::broadcast (0.0f));
    loss.store (block.loss[ch].data() + i);

    const auto cutoff = Float4::broadcast (restingTrebleHz) - Float4::broadcast (trebleLossSpanHz) * loss / Float4::broadcast (maxTrebleLoss);
    const auto x = Float4::broadcast (-juce::MathConstants<float>::twoPi) * cutoff / Float4::broadcast (sampleRate);
    const auto x2 = x * x;
    const auto x3 = x2 * x;
    const auto x4 = x2 * x2;
    const auto p = x4 + Float4::broadcast (20.0f) * x3 + Float4::broadcast (180.0f) * x2 + Float4::broadcast (840.0f) * x
                   + Float4::broadcast (1680.0f);
    const auto q = x4 - Float4::broadcast (20.0f) * x3 + Float4::broadcast (180.0f) * x2 - Float4::broadcast (840.0f) * x
                   + Float4::broadcast (1680.0f);
    const auto coefficient = simd::select (simd::greater (loss, Float4::broadcast (0.0f)), Float4::broadcast (1.0f) - p / q,
                                           Float4::broadcast (restingTrebleCoefficient));
    coefficient.store (block.lossCoefficient[ch].data() + i);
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
