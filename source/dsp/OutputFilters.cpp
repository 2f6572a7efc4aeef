/*
 * Runs the output section per block. setTargets moves the smoothers for cut-off and on/off blend.
 * processUserFilters reads them to run a high-pass and then a low-pass state-variable filter on up
 * to two channels. processFixedFilters then passes the ultrasonic biquad and the channels to the
 * DC blocker's processAfter. Coefficients are recomputed only when a cut-off moves by more than
 * 0.0001 Hz, and while gliding at most every 32 samples plus each block's last. Until prepare sets
 * a positive sample rate, setTargets and both processing halves do nothing.
 */
#include "OutputFilters.h"

#include "StereoBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cutoffTolerance = 0.0001f;

void resetSmoother (juce::LinearSmoothedValue<float>& s, double sampleRate, double seconds, float value)
{
    s.reset (sampleRate, seconds);
    s.setCurrentAndTargetValue (value);
}
} // namespace

float OutputFilters::runningCutoff (float hz) const noexcept
{
    // Rounds to whole Hz, then caps at 0.49 × the rate. At 44.1 kHz a 22000 Hz request becomes
    // 21609 Hz.
    return (float) std::min ((double) std::round (hz), nyquistFraction * sampleRate);
}

void OutputFilters::prepare (const juce::dsp::ProcessSpec& spec, const Cutoffs& cutoffs)
{
    const auto sampleRate_ = spec.sampleRate;
    jassert (sampleRate_ > 0.0);
    sampleRate = sampleRate_;

    const auto lowCut = runningCutoff (cutoffs.lowCutHz);
    const auto highCut = runningCutoff (cutoffs.highCutHz);

    // The filters are designed on the mapped values before the smoothers start there, so the first
    // block at rest finds nothing to redesign.
    applyCutoffs (lowCut, highCut);
    cutoffUpdateCounter = 0;

    resetSmoother (lowCutFreq, sampleRate, lowCutFreqTime, lowCut);
    resetSmoother (highCutFreq, sampleRate, highCutFreqTime, highCut);
    resetSmoother (lowCutEnable, sampleRate, lowCutEnableTime, cutoffs.lowCutOn ? 1.0f : 0.0f);
    resetSmoother (highCutEnable, sampleRate, highCutEnableTime, cutoffs.highCutOn ? 1.0f : 0.0f);

    // One coefficient object for both channels, afterwards only rewritten in place.
    ultrasonic.attach (makeBiquad (BiquadArray {}));
    // updateUltrasonic returns early on a null coefficient pointer, so the attach above must come
    // first.
    updateUltrasonic (sampleRate);

    dcBlocker.prepare (spec);

    reset();
}

void OutputFilters::reset() noexcept
{
    lowCutFilter.reset();
    highCutFilter.reset();

    ultrasonic.reset();
    dcBlocker.reset();
}

void OutputFilters::updateUltrasonic (double rate) noexcept
{
    // The negated test also turns away a NaN rate.
    if (! (rate > 0.0) || ultrasonic.getCoefficients() == nullptr)
        return;

    // At 44.1 kHz, 0.49 × rate is 21609, so the 20000 Hz cap applies. At 32 kHz, 0.49 × rate is
    // 15680, and that value is used.
    ultrasonicCutoff = (float) std::min (nyquistFraction * rate, (double) ultrasonicMaxHz);
    assignBiquad (*ultrasonic.getCoefficients(),
                  juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (rate, ultrasonicCutoff, ultrasonicQ));
}

void OutputFilters::setTargets (const Cutoffs& cutoffs) noexcept
{
    if (sampleRate <= 0.0)
        return;

    // A frequency target changes only while its filter is on. An off filter therefore holds its
    // last target while its enable fades to 0, and switching it back on glides from there to the
    // new value.
    if (cutoffs.lowCutOn)
        lowCutFreq.setTargetValue (runningCutoff (cutoffs.lowCutHz));

    if (cutoffs.highCutOn)
        highCutFreq.setTargetValue (runningCutoff (cutoffs.highCutHz));

    lowCutEnable.setTargetValue (cutoffs.lowCutOn ? 1.0f : 0.0f);
    highCutEnable.setTargetValue (cutoffs.highCutOn ? 1.0f : 0.0f);
}

void OutputFilters::StateVariablePair::setCutoff (float cutoffHz, double rate, float filterResonance) noexcept
{
    // Term for term as juce::dsp::StateVariableTPTFilter::update, so that the results match it.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / rate));
    // R2 is 1 / resonance, about 1.414 at 0.707. h is the loop's normalising factor, 1 / (1 + R2·g
    // + g²).
    const auto R2 = static_cast<float> (1.0 / filterResonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    gPlusR2 = g + R2;
}

void OutputFilters::StateVariablePair::reset() noexcept
{
    s1 = {};
    s2 = {};
}

void OutputFilters::applyCutoffs (float lowCut, float highCut) noexcept
{
    lowCutFilter.setCutoff (lowCut, sampleRate, resonance);
    highCutFilter.setCutoff (highCut, sampleRate, resonance);
    lastLowCut = lowCut;
    lastHighCut = highCut;
}

void OutputFilters::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processUserFilters (channels, numChannels, numSamples);
    processFixedFilters (channels, numChannels, numSamples);
}

void OutputFilters::processUserFilters (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);
    // All three checks are made once per block. A smoother that settles mid-block keeps returning
    // its target from getNextValue for the remaining samples.
    const auto frequenciesMoving = lowCutFreq.isSmoothing() || highCutFreq.isSmoothing();
    const auto lowCutSwitching = lowCutEnable.isSmoothing();
    const auto highCutSwitching = highCutEnable.isSmoothing();

    // The smoothers hold effective cut-offs already; mapping them again rounds a gliding value
    // to whole Hz and keeps it below Nyquist, whatever it is.
    auto gL = runningCutoff (lowCutFreq.getCurrentValue());
    auto gH = runningCutoff (highCutFreq.getCurrentValue());

    if (! (frequenciesMoving || lowCutSwitching || highCutSwitching))
    {
        // At rest, as nearly always: the cut-offs and blends hold for the whole block.
        if (std::abs (gL - lastLowCut) > cutoffTolerance || std::abs (gH - lastHighCut) > cutoffTolerance)
            applyCutoffs (gL, gH);

        // Keeping the counter at 0 at rest makes the next glide redesign the filters on its very
        // first sample.
        cutoffUpdateCounter = 0;
        runUserFilters (channels, chainChannels, 0, numSamples, lowCutEnable.getCurrentValue(),
                        highCutEnable.getCurrentValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto update = true;

        if (frequenciesMoving)
        {
            gL = runningCutoff (lowCutFreq.getNextValue());
            gH = runningCutoff (highCutFreq.getNextValue());
            // The counter cycles 0..31. A glide across a 100-sample block starting at 0 redesigns
            // at samples 0, 32, 64, 96 and 99.
            update = cutoffUpdateCounter == 0 || i == numSamples - 1;
        }

        // When only an enable is fading, update stays true, but gL and gH hold still, so the
        // tolerance test skips the redesign.
        if (update && (std::abs (gL - lastLowCut) > cutoffTolerance || std::abs (gH - lastHighCut) > cutoffTolerance))
            applyCutoffs (gL, gH);

        // The counter advances only while gliding, so it measures samples since the last scheduled
        // redesign.
        cutoffUpdateCounter = frequenciesMoving ? (cutoffUpdateCounter + 1) % cutoffUpdateInterval : 0;

        const auto eL = lowCutSwitching ? lowCutEnable.getNextValue() : lowCutEnable.getCurrentValue();
        const auto eH = highCutSwitching ? highCutEnable.getNextValue() : highCutEnable.getCurrentValue();

        // A one-sample span lets every sample use its own blend values. The cost is copying the
        // states in and out on each call.
        runUserFilters (channels, chainChannels, i, i + 1, eL, eH);
    }
}

namespace
{
/** One sample through a state-variable filter: the high-pass output when wanted, else the
    low-pass one. */
template <bool highPass>
inline float stateVariableSample (float x, float& s1, float& s2, float g, float h, float gPlusR2) noexcept
{
    // The high-pass output is the input minus both integrators' feedback, scaled by h. Each
    // integrator state then advances by a trapezoidal step of twice its g-scaled input, e.g. s1
    // becomes s1 + 2·g·yHP.
    const auto yHP = h * (x - s1 * gPlusR2 - s2);
    const auto yBP = yHP * g + s1;
    s1 = yHP * g + yBP;
    const auto yLP = yBP * g + s2;
    s2 = yBP * g + yLP;
    return highPass ? yHP : yLP;
}
} // namespace

void OutputFilters::runUserFilters (float* const* channels, int numChannels, int start, int end, float eL,
                                    float eH) noexcept
{
    // Each sample: x through the high-pass, blended in by eL; that through the low-pass, blended
    // in by eH. Both filters run whatever their blend, so that their states stay current. The
    // channels share one loop, so that their recursions overlap.
    auto& hp = lowCutFilter;
    auto& lp = highCutFilter;
    // Coefficients and states are copied to locals for the loop and written back once after it.
    const auto hg = hp.g, hh = hp.h, hgr = hp.gPlusR2, lg = lp.g, lh = lp.h, lgr = lp.gPlusR2;
    const auto stereo = numChannels > 1;
    auto hpL1 = hp.s1[0], hpL2 = hp.s2[0], lpL1 = lp.s1[0], lpL2 = lp.s2[0];
    auto hpR1 = hp.s1[1], hpR2 = hp.s2[1], lpR1 = lp.s1[1], lpR2 = lp.s2[1];
    auto* left = channels[0];
    // In mono the right-channel states are loaded and stored back unchanged.
    auto* right = stereo ? channels[1] : nullptr;

    for (int i = start; i < end; ++i)
    {
        auto xL = left[i];
        // Worked example: with eL = 0.25, x = 1 and a high-pass output of 0.2, the result is 1 +
        // 0.25 × (0.2 − 1) = 0.8.
        xL = xL + eL * (stateVariableSample<true> (xL, hpL1, hpL2, hg, hh, hgr) - xL);
        left[i] = xL + eH * (stateVariableSample<false> (xL, lpL1, lpL2, lg, lh, lgr) - xL);

        if (stereo)
        {
            auto xR = right[i];
            xR = xR + eL * (stateVariableSample<true> (xR, hpR1, hpR2, hg, hh, hgr) - xR);
            right[i] = xR + eH * (stateVariableSample<false> (xR, lpR1, lpR2, lg, lh, lgr) - xR);
        }
    }

    hp.s1 = { hpL1, hpR1 };
    hp.s2 = { hpL2, hpR2 };
    lp.s1 = { lpL1, lpR1 };
    lp.s2 = { lpL2, lpR2 };
}

void OutputFilters::processFixedFilters (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);

    dcBlocker.processAfter (ultrasonic, channels, chainChannels, numSamples);
}

void OutputFilters::skip (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // No redesign happens here. The next processUserFilters picks up the moved values, through the
    // tolerance check at rest or within its gliding loop.
    lowCutFreq.skip (numSamples);
    highCutFreq.skip (numSamples);
}
