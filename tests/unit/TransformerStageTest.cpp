/*
 * Tests for TransformerStage that run mono or stereo sine buffers through setDrive and then
 * process, in place, and compare the output either with a closed-form figure or with a second
 * stage fed the same input. Each test prepares a fresh stage with a sample rate, an on/off flag
 * and a starting drive before it processes anything, so the filter and ramp state start from known
 * values. The cases cover the small-signal gain for each drive and curve, exact bypass when the
 * stage is off, the linear 10 ms blend when it is switched on, separate filter state per channel,
 * and the 20 ms drive glide.
 */
#include "StageTestSupport.h"
#include <dsp/TransformerStage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Fills numSamples values of amplitude·sin(2π·hz·i/rate), starting at phase zero; at 1 kHz and 48
// kHz one period takes 48 samples.
std::vector<float> sine (double hz, float amplitude, int numSamples, double rate = sampleRate)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

    return samples;
}

// Root mean square taken from index from to the end, divided by the count of those samples, so
// callers can leave out the filter's start-up transient.
double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;

    for (auto i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (samples.size() - from));
}

// The drive is set right before the process call, so the value passed here is the one the stage
// stays at or glides to; the buffer is overwritten in place.
void runMono (TransformerStage& stage, std::vector<float>& samples, float drive, SaturationCurve curve)
{
    float* channels[] = { samples.data() };
    stage.setDrive (drive);
    stage.process (channels, 1, (int) samples.size(), curve);
}
} // namespace

TEST (TransformerStage, SmallSignalGainPerDrive)
{
    // A reference peak filter built from the stage's own resonance constants, used only to read
    // its magnitude at 1 kHz, the test tone's frequency.
    const auto resonance = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
        sampleRate, TransformerStage::resonanceHz, TransformerStage::resonanceQ, TransformerStage::resonanceGain);
    const auto filterAt1k = resonance->getMagnitudeForFrequency (1000.0, sampleRate);

    const struct
    {
        // effectivePercent is the drive the stage is expected to act on: inputs below 50 % are
        // raised to 50 and inputs above 150 % are cut to 150, for example 20 → 50 and 400 → 150.
        float drivePercent, effectivePercent;
    } cases[] = { { 50.0f, 50.0f }, { 90.0f, 90.0f }, { 100.0f, 100.0f }, { 150.0f, 150.0f },
                  { 20.0f, 50.0f }, { 400.0f, 150.0f } };

    for (const auto& c : cases)
    {
        for (auto curve : { SaturationCurve::rational, SaturationCurve::tanh })
        {
            SCOPED_TRACE (juce::String (c.drivePercent) + " % " + (curve == SaturationCurve::rational ? "rational" : "tanh"));
            TransformerStage stage;
            // Preparing with the same drive that process later receives means no glide runs, so
            // the whole output is at the case's drive.
            stage.prepare (vyn::test::specAt (sampleRate), true, c.drivePercent);

            // An amplitude of 1e-3 keeps the signal small enough for either curve to behave
            // linearly; 24000 samples is half a second at 48 kHz.
            auto samples = sine (1000.0, 1.0e-3f, 24000);
            const auto input = samples;
            runMono (stage, samples, c.drivePercent, curve);

            // Worked number: 90 % gives a drive of 0.9·1.85 = 1.665, and its square root, 1.2903,
            // scales the fixed factors and the filter magnitude; both curves must land on the same
            // figure within 0.005 dB.
            const auto drive = c.effectivePercent / 100.0 * 1.85;
            const auto expectedDb = 20.0 * std::log10 (0.966051 * std::sqrt (drive) * 0.831764 * filterAt1k);
            // The measurement starts at sample 4800 (100 ms) so that the resonance filter's
            // settling is not part of the ratio.
            const auto measuredDb = 20.0 * std::log10 (rms (samples, 4800) / rms (input, 4800));
            EXPECT_NEAR (measuredDb, expectedDb, 0.005);
        }
    }
}

TEST (TransformerStage, OffPassesTheSignalUntouched)
{
    TransformerStage stage;
    // Prepared off and never switched on, so the output must match the input bit for bit, even at
    // 0.9 amplitude where the curve would bend it.
    stage.prepare (vyn::test::specAt (sampleRate), false, 90.0f);

    auto samples = sine (100.0, 0.9f, 4096);
    const auto input = samples;
    runMono (stage, samples, 90.0f, SaturationCurve::rational);
    EXPECT_EQ (samples, input);
}

TEST (TransformerStage, SwitchingOnBlendsLinearlyOverTenMilliseconds)
{
    constexpr double rate = 44100.0;
    // At 44.1 kHz this is floor(441.0) = 441 samples.
    const auto rampLength = (int) std::floor (0.01 * rate);

    TransformerStage alwaysOn, switched;
    alwaysOn.prepare (vyn::test::specAt (rate), true, 90.0f);
    // switched starts off and is enabled before its first block, so that block begins on the
    // switch-on ramp, while alwaysOn provides the fully processed reference.
    switched.prepare (vyn::test::specAt (rate), false, 90.0f);
    switched.setEnabled (true);

    auto input = sine (220.0, 0.5f, 2048, rate);
    auto on = input, blended = input;
    runMono (alwaysOn, on, 90.0f, SaturationCurve::rational);
    runMono (switched, blended, 90.0f, SaturationCurve::rational);

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The blend weight after sample i is (i+1)/441: sample 0 already carries 1/441 of the
        // processed signal, sample 440 reaches full weight, and every later sample must equal the
        // alwaysOn output.
        const auto t = juce::jmin (1.0f, (float) (i + 1) / (float) rampLength);
        ASSERT_NEAR (blended[i], input[i] + t * (on[i] - input[i]), 1.0e-6f) << i;
    }
}

TEST (TransformerStage, StereoChannelsAreFilteredIndependently)
{
    TransformerStage stereo, mono;
    stereo.prepare (vyn::test::specAt (sampleRate), true, 120.0f);
    mono.prepare (vyn::test::specAt (sampleRate), true, 120.0f);

    auto left = sine (1000.0, 0.3f, 1024);
    auto right = sine (50.0, 0.7f, 1024);
    auto monoRight = right;
    // Left and right carry different frequencies and levels; if the channels shared filter state,
    // the left channel's 1 kHz signal would change the right channel's result.
    float* channels[] = { left.data(), right.data() };
    stereo.setDrive (120.0f);
    stereo.process (channels, 2, 1024, SaturationCurve::tanh);
    runMono (mono, monoRight, 120.0f, SaturationCurve::tanh);

    EXPECT_EQ (right, monoRight) << "the right channel must not share the left one's filter";
}

TEST (TransformerStage, DriveGlidesToANewSettingOverTwentyMilliseconds)
{
    // A new drive setting is taken over along a 20 ms glide: the output leaves the old drive's
    // output without a step and has become the new drive's once the glide is over (and the
    // resonance has settled on the new level).
    const auto rampLength = (size_t) std::floor (0.02 * sampleRate);
    const auto whole = sine (100.0, 0.25f, 14400);
    constexpr size_t changeAt = 4920; // at a crest of the sine
    // leadIn is the first 4920 samples and input the remaining 9480, so the drive change falls on
    // the first sample of the second block.
    const std::vector<float> leadIn (whole.begin(), whole.begin() + (long) changeAt);
    const std::vector<float> input (whole.begin() + (long) changeAt, whole.end());

    for (const auto [from, to] : { std::pair { 50.0f, 150.0f }, std::pair { 150.0f, 60.0f } })
    {
        SCOPED_TRACE (juce::String (from) + " to " + juce::String (to) + " %");
        // Only moved changes drive; before stays on from and after stays on to, giving the outputs
        // the glide starts from and ends on.
        TransformerStage moved, before, after;
        moved.prepare (vyn::test::specAt (sampleRate), true, from);
        before.prepare (vyn::test::specAt (sampleRate), true, from);
        after.prepare (vyn::test::specAt (sampleRate), true, to);

        // Settled on the old drive first, all three on the same input.
        auto lead = leadIn, leadBefore = leadIn, leadAfter = leadIn;
        runMono (moved, lead, from, SaturationCurve::rational);
        runMono (before, leadBefore, from, SaturationCurve::rational);
        runMono (after, leadAfter, to, SaturationCurve::rational);

        auto out = input, old = input, target = input;
        // moved receives the new drive here, at the first sample of this block, while the other
        // two keep their own drives.
        runMono (moved, out, to, SaturationCurve::rational);
        runMono (before, old, from, SaturationCurve::rational);
        runMono (after, target, to, SaturationCurve::rational);

        // The step checks only mean something if the two drives give clearly different outputs at
        // the change point, hence the 0.05 floor on jump.
        const auto jump = std::abs (target[0] - old[0]);
        ASSERT_GT (jump, 0.05f);
        EXPECT_LT (std::abs (out[0] - old[0]), 0.01f * jump) << "no step at the change";

        // Halfway through the glide (sample 480), the output must already differ from the old
        // drive's output by more than 0.2·jump.
        EXPECT_GT (std::abs (out[rampLength / 2] - old[rampLength / 2]), 0.2f * jump) << "half way it has moved on";

        // Exact agreement is required from 960 + 2400 = 3360 samples after the change, the extra
        // 50 ms letting the resonance settle on the new level.
        for (auto i = rampLength + 2400; i < out.size(); ++i)
            ASSERT_NEAR (out[i], target[i], 1.0e-4f) << i;
    }
}
