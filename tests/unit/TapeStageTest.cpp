/*
 * Tests for TapeStage: the compressor's side chain, the static curves, the controls, the drift
 * walk and the whole model. ReferenceCompressor restates the side chain one sample at a time. The
 * fixture prepares a stage at 48 kHz, attaches its filter set, and gives tests a TapeDynamics
 * state to drive through either the stage or the reference. The last test runs the stage in
 * stretches next to a per-sample model that pairs the reference with the stage's own static
 * functions and filters, and requires bit-identical output and compressor state. Other tests check
 * steady-state gain reduction, release timing, monotonic and sign-keeping curves, identity at zero
 * fade and independence from stretch length.
 */
#include "StageTestSupport.h"
#include <dsp/DriveCurves.h>
#include <dsp/Saturator.h>
#include <dsp/TapeStage.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** The tape compressor's side chain taken one sample at a time, as plainly as it can be
    written: the reference for the stage, which computes it over stretches with shortcuts. Its
    arithmetic is the stage's, term for term: StageMatchesTheModelSampleBySample holds the stage
    to it bit for bit, so what the compressor tests show of the reference holds for the stage. */
class ReferenceCompressor
{
public:
    // Coefficients come from the rate at construction; at 48 kHz the high-pass coefficient is
    // exp(-2π·90/48000) ≈ 0.9883 and the 4 ms attack gives exp(-1/192) ≈ 0.9948.
    explicit ReferenceCompressor (double rate)
        : hpCoef ((float) std::exp (-juce::MathConstants<double>::twoPi * 90.0 / rate)),
          attackCoef (timeConstant (0.004, rate)),
          releaseFastCoef (timeConstant (0.05, rate)),
          releaseSlowCoef (timeConstant (0.2, rate))
    {
    }

    struct Gain
    {
        // Unity gain is what driveCompressor returns if it runs for no samples.
        float gain = 1.0f, cubic = 0.0f;
    };

    /** One sample of the side chain (xL, xR after the tube stage): the gain and the cubic of the
        compressor's shape. */
    Gain update (TapeDynamics& state, float xL, float xR, bool stereo, float amount, float drive) const
    {
        // In stereo the side chain hears the mean of both channels; in mono only the left. All
        // filter and envelope state lives in the TapeDynamics passed in, so the stage and this
        // reference can run on copies of one starting state.
        const auto side = stereo ? (xL + xR) * 0.5f : xL;

        // A one-pole high-pass at 90 Hz.
        const auto hp = hpCoef * (state.compHpOut + side - state.compHpIn);
        // The one-pole high-pass y = c·(y₋₁ + x − x₋₁) keeps its last input and output in the
        // state.
        state.compHpIn = side;
        state.compHpOut = hp;

        // The release slows from 50 ms to 200 ms as the gain reduction grows from 1 dB to 6 dB.
        const auto p = juce::jlimit (0.0f, 1.0f, (state.compGainReductionDb - 1.0f) / 5.0f);
        const auto magnitude = std::abs (hp);
        // The attack coefficient applies only while the high-pass magnitude exceeds the envelope.
        const auto k = magnitude > state.compEnvelope
                           ? attackCoef
                           : releaseFastCoef + (3.0f - 2.0f * p) * p * p * (releaseSlowCoef - releaseFastCoef);
        state.compEnvelope = (1.0f - k) * magnitude + k * state.compEnvelope;

        // 4:1 above a threshold of -12 - 28 a dB.
        const auto envelope = state.compEnvelope;
        // A zero envelope is floored at -160 dB, so log10 never sees zero.
        const auto level = envelope > 0.0f ? juce::jmax (20.0f * std::log10 (envelope), -160.0f) : -160.0f;
        const auto threshold = -12.0f - 28.0f * amount;
        // At 4:1 the output rises 1 dB per 4 dB over threshold, so the reduction is 0.75 of the
        // excess. With amount 0.5 the threshold is -26 dB, and a -20 dB level gives 4.5 dB of
        // reduction.
        const auto reduction = level > threshold ? 0.75f * (level - threshold) : 0.0f;
        state.compGainReductionDb = reduction;

        // A make-up of half the reduction, at most 2 d dB.
        Gain result;
        // The make-up is the smaller of 2·drive and half the reduction, net of the reduction
        // itself. With 4.5 dB of reduction and drive 1 that is min(2, 2.25) − 4.5 = −2.5 dB.
        result.gain = reduction > 0.0f ? dbGain (juce::jmin (2.0f * drive, reduction * 0.5f) - reduction) : 1.0f;
        result.cubic = 0.07f * drive;
        return result;
    }

private:
    // The one-pole coefficient that decays by 1/e over the given number of seconds.
    static float timeConstant (double seconds, double rate) { return (float) std::exp (-1.0 / (seconds * rate)); }
    // 0.11512925 is ln(10)/20, so this is 10^(dB/20).
    static float dbGain (float dB) { return std::exp (dB * 0.11512925f); }

    float hpCoef, attackCoef, releaseFastCoef, releaseSlowCoef;
};

class TapeStageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with a prepared stage whose filters are attached to this fixture's
        // filter set.
        stage.prepare (vyn::test::specAt (sampleRate));
        stage.attach (filters);
    }

    /** Feeds the compressor's side chain an alternating +-level signal (a steady |high-pass|)
        for the given time; returns the last gain. */
    ReferenceCompressor::Gain driveCompressor (float level, float amount, double seconds)
    {
        // The signal alternates every sample, at Nyquist, so the high-pass passes it at a steady
        // magnitude. Both channels are equal, so the stereo mean equals x. drive comes from the
        // amount through tapeDriveCurve, as in the stage.
        ReferenceCompressor::Gain result;
        const auto drive = tapeDriveCurve (amount);

        for (int i = 0; i < (int) (seconds * sampleRate); ++i)
        {
            const auto x = (i % 2 == 0) ? level : -level;
            result = compressor.update (state, x, x, true, amount, drive);
        }

        return result;
    }

    TapeStage stage;
    ReferenceCompressor compressor { sampleRate };
    TapeFilters filters;
    TapeDynamics state;
};

float sideChainLevel (float level)
{
    // The 90 Hz side-chain high-pass passes an alternating signal with gain 2c / (1 + c).
    const auto c = std::exp (-juce::MathConstants<double>::twoPi * 90.0 / sampleRate);
    // At Nyquist the high-pass c(1 − z⁻¹)/(1 − cz⁻¹) has gain 2c/(1 + c); at 48 kHz c ≈ 0.9883,
    // which gives about 0.9941.
    return (float) (level * 2.0 * c / (1.0 + c));
}
} // namespace

// After half a second the envelope has settled on the high-pass magnitude, so the reduction
// matches the static curve. At amount 0 and level 0.01 (-40 dB against a -12 dB threshold) there
// is none. At amount 1 and level 1 it is about 0.75·40 = 30 dB.
TEST_F (TapeStageFixture, CompressorGainReduction)
{
    const struct
    {
        float amount, level;
    } cases[] = { { 0.0f, 0.01f }, { 0.0f, 0.5f }, { 0.5f, 0.05f }, { 0.5f, 0.5f }, { 1.0f, 0.005f },
                  { 1.0f, 0.1f }, { 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("amount " + juce::String (c.amount) + ", level " + juce::String (c.level));
        // A fresh state each case, so one case's envelope cannot carry into the next.
        state = {};
        const auto result = driveCompressor (c.level, c.amount, 0.5);

        const auto threshold = -12.0 - 28.0 * c.amount;
        const auto levelDb = 20.0 * std::log10 (sideChainLevel (c.level));
        const auto expectedReduction = juce::jmax (0.0, 0.75 * (levelDb - threshold));
        const auto drive = (double) tapeDriveCurve (c.amount);
        // Make-up as in the side chain: at most 2·drive, otherwise half the reduction.
        const auto makeUp = juce::jmin (2.0 * drive, expectedReduction / 2.0);

        EXPECT_NEAR (state.compGainReductionDb, expectedReduction, 0.01);
        EXPECT_NEAR (20.0 * std::log10 (result.gain), makeUp - expectedReduction, 0.01);
        EXPECT_FLOAT_EQ (result.cubic, 0.07f * (float) drive);
    }
}

// With the input silenced, the envelope decays at the release coefficient, so after t seconds its
// ratio to the settled value is exp(−t/τ) for the τ in force.
TEST_F (TapeStageFixture, CompressorReleaseSlowsWithDeepGainReduction)
{
    const struct
    {
        float amount, level;
        double seconds, expectedFactor;
    } cases[] = {
        // About 25 dB of reduction: the release runs at 200 ms.
        { 1.0f, 0.5f, 0.1, std::exp (-0.1 / 0.2) },
        // Below 1 dB of reduction: 50 ms.
        { 0.0f, 0.27f, 0.02, std::exp (-0.02 / 0.05) },
    };

    // The first case settles near 25 dB of reduction (level 0.5 against a -40 dB threshold) and
    // stays above 6 dB over 0.1 s, so p stays 1. The second settles near 0.4 dB, below 1 dB, so p
    // stays 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        state = {};
        driveCompressor (c.level, c.amount, 0.5);
        const auto settled = state.compEnvelope;

        for (int i = 0; i < (int) (c.seconds * sampleRate); ++i)
            compressor.update (state, 0.0f, 0.0f, true, c.amount, tapeDriveCurve (c.amount));

        // A 2% tolerance allows for the high-pass transient when the input stops.
        EXPECT_NEAR (state.compEnvelope / settled, c.expectedFactor, 0.02 * c.expectedFactor);
    }
}

TEST (TapeStage, PolynomialsDoNotFoldBack)
{
    // Loud signals must saturate, never turn over and come back down (or change sign).
    float previousKnee = TapeStage::softKnee (-200.0f);

    // Steps of 0.01 across [-200, 200]. Each output must be at least the last, and nonzero inputs
    // must keep their sign.
    for (int i = -20000; i <= 20000; ++i)
    {
        const auto t = (float) i * 0.01f;
        const auto k = TapeStage::softKnee (t);
        ASSERT_GE (k, previousKnee) << t;
        ASSERT_TRUE (t == 0.0f || (k > 0.0f) == (t > 0.0f)) << t;
        previousKnee = k;
    }

    // A finite ceiling at large inputs, reached from below without turning back.
    EXPECT_NEAR (TapeStage::softKnee (1000.0f), 7.4535599f * 2.0f / 3.0f, 1.0e-4f);
    // Small inputs pass exactly unchanged.
    EXPECT_EQ (TapeStage::softKnee (0.2f), 0.2f);
    EXPECT_FLOAT_EQ (TapeStage::softKnee (1.0f), 0.994f);

    // The three cubic amounts span no shaping up to the 0.07 the compressor uses at drive 1.
    for (auto cubic : { 0.0f, 0.0175f, 0.07f })
    {
        SCOPED_TRACE (cubic);
        float previous = TapeStage::compressorShape (-100.0f, cubic);

        for (int i = -10000; i <= 10000; ++i)
        {
            const auto m = (float) i * 0.01f;
            const auto y = TapeStage::compressorShape (m, cubic);
            ASSERT_GE (y, previous) << m;
            // The shape must be exactly odd, so both halves of a wave are treated alike.
            ASSERT_EQ (TapeStage::compressorShape (-m, cubic), -y) << m;
            previous = y;
        }
    }

    EXPECT_NEAR (TapeStage::compressorShape (50.0f, 0.07f), 2.0f / 3.0f / std::sqrt (0.21f), 1.0e-5f);
    EXPECT_FLOAT_EQ (TapeStage::compressorShape (1.0f, 0.07f), 0.93f);
}

TEST (TapeStage, NegativeHalfIsDrivenLess)
{
    for (auto drive : { 0.0f, 0.4f, 1.0f })
    {
        for (auto knee : { 0.01f, 0.3f, 2.0f })
        {
            SCOPED_TRACE (juce::String (drive) + ", " + juce::String (knee));
            // The positive half is scaled by 4·drive + 1: at drive 0.4 and 0.3 in, that is 2.6·0.3
            // = 0.78, and -0.3 gives -0.624.
            const auto positive = TapeStage::driveInput (knee, drive, 0.0f);
            EXPECT_FLOAT_EQ (positive, (4.0f * drive + 1.0f) * knee);
            EXPECT_FLOAT_EQ (TapeStage::driveInput (-knee, drive, 0.0f), -0.8f * positive);
        }
    }

    // The third argument, which the model feeds with the smoothed drift, adds a small offset even
    // at zero input.
    EXPECT_FLOAT_EQ (TapeStage::driveInput (0.0f, 1.0f, 1.0f), 0.0005f) << "the bias adds a small offset";
}

TEST (TapeStage, TrebleLoss)
{
    const struct
    {
        float envelope, drive15, expected;
    } amounts[] = { { 0.0f, 1.0f, 0.0f }, { 0.3f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.06f },
                    { 0.5f, 0.5f, 0.03f }, { 1.0f, 1.0f, 0.08f }, { 5.0f, 1.0f, 0.08f } };

    // No loss up to an envelope of 0.3, a rise beyond it, a cap of 0.08, and scaling by drive15
    // (0.5 halves it).
    for (const auto& c : amounts)
        EXPECT_NEAR (TapeStage::trebleLossAmount (c.envelope, c.drive15), c.expected, 1.0e-6f) << c.envelope;

    // The coefficient must come within 2e-4 of the exact one-pole value 1 − exp(−2π·fc/fs) for
    // every rate and cutoff here.
    for (auto fs : { 44100.0f, 48000.0f, 96000.0f })
        for (auto cutoff : { 12000.0f, 15000.0f, 18000.0f })
            EXPECT_NEAR (TapeStage::trebleLossCoefficient (cutoff, fs),
                         1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoff / fs), 2.0e-4)
                << fs << " Hz, " << cutoff << " Hz";
}

TEST (TapeStage, FullAmountControls)
{
    // At full amount both drive values reach 1 and the gain is -8.5 dB.
    const auto controls = TapeStage::controlsFor (1.0f);
    EXPECT_FLOAT_EQ (controls.drive, 1.0f);
    EXPECT_FLOAT_EQ (controls.drive15, 1.0f);
    EXPECT_NEAR (20.0 * std::log10 (controls.gain), -8.5, 1.0e-4);

    const auto none = TapeStage::controlsFor (0.0f);
    // At zero amount there is no drive and exactly unity gain.
    EXPECT_EQ (none.drive, 0.0f);
    EXPECT_EQ (none.gain, 1.0f);
}

TEST_F (TapeStageFixture, DriftWalkStaysWithinItsRange)
{
    juce::Random random (7);

    for (int i = 0; i < 5000; ++i)
    {
        // Each draw lies within ±0.0025, and the walk must stay within ±1 after every step.
        const auto offset = TapeStage::drawDriftOffset (random);
        ASSERT_LE (std::abs (offset), 0.0025f);
        stage.updateTapeDrift (state, true, offset);
        ASSERT_LE (std::abs (state.driftWalk), 1.0f);
    }

    // From anywhere in [-1, 1], 800 maximal steps reach the top, so 1000 must leave the walk held
    // at exactly 1.
    for (int i = 0; i < 1000; ++i)
        stage.updateTapeDrift (state, true, 0.0025f);

    // The smoothed drift trails the walk from below and stays in (0, 1].
    EXPECT_EQ (state.driftWalk, 1.0f);
    EXPECT_LE (state.driftSmoothed, 1.0f);
    EXPECT_GT (state.driftSmoothed, 0.0f);

    // With the first argument false, walk, smoothed drift and both envelopes return to zero.
    state.envelope = { 0.5f, 0.5f };
    state.compEnvelope = 0.2f;
    stage.updateTapeDrift (state, false, 0.0025f);
    EXPECT_EQ (state.driftWalk, 0.0f);
    EXPECT_EQ (state.driftSmoothed, 0.0f);
    EXPECT_EQ (state.envelope[0], 0.0f);
    EXPECT_EQ (state.compEnvelope, 0.0f);
}

TEST (TapeStage, DriftOffsetUsesOneDrawPerBlock)
{
    juce::Random random (99), reference (99);
    // Exactly one nextFloat is drawn per offset: both generators must be back in step for the next
    // draw.
    const auto offset = TapeStage::drawDriftOffset (random);
    EXPECT_FLOAT_EQ (offset, (2.0f * reference.nextFloat() - 1.0f) * 0.0025f);
    EXPECT_EQ (random.nextInt(), reference.nextInt());
}

TEST_F (TapeStageFixture, NoFadeMeansNoEffect)
{
    juce::Random random (5);
    TapeStage::Block block;

    // Amount 0.8 with zero fade in every slot.
    for (int i = 0; i < TapeStage::maxSubBlock; ++i)
        block.set (i, TapeStage::controlsFor (0.8f), 0.0f);

    std::vector<float> left (TapeStage::maxSubBlock), right (TapeStage::maxSubBlock);

    // State carries across four rounds, and each must still leave the input bit-identical.
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = random.nextFloat() * 2.0f - 1.0f;
            right[i] = random.nextFloat() * 2.0f - 1.0f;
        }

        const auto inLeft = left, inRight = right;
        float* channels[] = { left.data(), right.data() };
        stage.process (filters, state, channels, 2, TapeStage::maxSubBlock, block, SaturationCurve::rational);
        ASSERT_EQ (left, inLeft);
        ASSERT_EQ (right, inRight);
    }
}

TEST_F (TapeStageFixture, FullyFadedInAtFullAmountStaysBoundedAndKeepsPolarity)
{
    // A loud low-frequency tone through the whole model: no fold-back, no runaway.
    TapeStage::Block block;

    // Full amount and full fade for every sample.
    for (int i = 0; i < TapeStage::maxSubBlock; ++i)
        block.set (i, TapeStage::controlsFor (1.0f), 1.0f);

    double positive = 0.0, negative = 0.0;
    float peak = 0.0f;
    std::vector<float> samples (TapeStage::maxSubBlock);
    int t = 0;

    for (int round = 0; round < 200; ++round)
    {
        // t runs on across rounds, so the 100 Hz tone at 20 times full scale is continuous.
        for (auto& s : samples)
            s = 20.0f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * t++ / sampleRate);

        const auto input = samples;
        float* channels[] = { samples.data() };
        stage.process (filters, state, channels, 1, TapeStage::maxSubBlock, block, SaturationCurve::rational);

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto y = samples[i];
            ASSERT_TRUE (std::isfinite (y));
            peak = juce::jmax (peak, std::abs (y));

            // After the first hundred rounds the tone is past its settling. Outputs are summed
            // with the sign of the input, so each half's sum stays positive only if polarity
            // holds.
            if (round > 100)
                (input[i] > 0.0f ? positive : negative) += (double) y * (input[i] > 0.0f ? 1.0 : -1.0);
        }
    }

    // A peak under 4 from an input of 20 shows the saturation and compressor keep it bounded.
    EXPECT_LT (peak, 4.0f);
    EXPECT_GT (positive, 0.0) << "the positive half of a loud input must stay positive";
    EXPECT_GT (negative, 0.0) << "the negative half of a loud input must stay negative";
}

TEST_F (TapeStageFixture, StretchLengthDoesNotChangeTheResult)
{
    // The model runs its filters over stretches; how the signal is cut into them must not matter.
    TapeStage other;
    // A second stage with its own filters and state, so the two runs share nothing.
    other.prepare (vyn::test::specAt (sampleRate));
    TapeFilters otherFilters;
    other.attach (otherFilters);
    TapeDynamics otherState;

    TapeStage::Block block;

    // Constant controls, so where a stretch starts within the block makes no difference.
    for (int i = 0; i < TapeStage::maxSubBlock; ++i)
        block.set (i, TapeStage::controlsFor (0.9f), 0.7f);

    juce::Random random (17);
    std::vector<float> a (2048), b;

    for (auto& s : a)
        s = random.nextFloat() * 1.6f - 0.8f;

    b = a;

    // The first stage runs full stretches of maxSubBlock samples.
    for (int start = 0; start < 2048; start += TapeStage::maxSubBlock)
    {
        float* channels[] = { a.data() + start };
        stage.process (filters, state, channels, 1, TapeStage::maxSubBlock, block, SaturationCurve::tanh);
    }

    // The second stage's lengths cycle 1, 8, 57, 200, 1, …, since (57·7) % 200 + 1 = 200 and
    // (200·7) % 200 + 1 = 1. The clamp trims the last stretch to what is left.
    for (int start = 0, length = 1; start < 2048; start += length, length = (length * 7) % 200 + 1)
    {
        length = juce::jmin (length, 2048 - start);
        float* channels[] = { b.data() + start };
        other.process (otherFilters, otherState, channels, 1, length, block, SaturationCurve::tanh);
    }

    // Close to 1e-5 rather than bit-equal, since snapping at stretch ends differs between the two
    // cuts.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-5f) << i;
}

TEST (TapeStage, StageMatchesTheModelSampleBySample)
{
    // The stage computes its model in stretches, several samples at a time and with shortcuts in
    // the compressor; its output must be that of the model taken one sample at a time with the
    // stage's own per-sample functions. The amount glides from nothing to full and back, the fade
    // comes in from silence, and the level sweeps evenly in dB from near silence to overload, so
    // that the compressor spends time in every regime of its release.
    constexpr double rate = 48000.0;
    // 48 full stretches and a partial one of 37, so the final short stretch is checked too.
    constexpr int length = 48 * TapeStage::maxSubBlock + 37;

    for (const auto curve : { SaturationCurve::rational, SaturationCurve::tanh })
    {
        for (const auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (curve == SaturationCurve::rational ? "rational, " : "tanh, ") + juce::String (numChannels) + " channels");
            TapeStage stage;
            stage.prepare (vyn::test::specAt (rate));
            // Amount sets for 0.8 are computed before attaching, so both filter sets below get the
            // same coefficients.
            stage.updateAmountSets (rate, 0.8f, tapeDriveCurve (0.8f));
            TapeFilters filters, model;
            stage.attach (filters);
            // filters belongs to the stage, model to the per-sample model; both are attached to
            // the one stage, so the pairs match except for their state.
            stage.attach (model);

            const ReferenceCompressor compressor (rate);
            TapeDynamics state;
            state.driftWalk = 0.4f;
            state.driftSmoothed = 0.3f;
            // Both runs start from the same nonzero drift, so the drift's bias path is exercised
            // from the first sample.
            auto modelState = state;

            juce::Random random (5);
            std::array<std::vector<float>, 2> signal { std::vector<float> (length), std::vector<float> (length) };
            std::vector<float> amounts (length), fades (length);

            for (int i = 0; i < length; ++i)
            {
                const auto t = (float) i / (float) length;
                // The level climbs from 0.001 to about 2.5, so the compressor goes from idle
                // through every release regime.
                const auto level = std::pow (10.0f, (-60.0f + 68.0f * t) / 20.0f); // -60 to +8 dB, evenly in dB
                signal[0][(size_t) i] = level * (float) std::sin (0.03 * i) + 0.2f * level * (random.nextFloat() - 0.5f);
                signal[1][(size_t) i] = level * (float) std::sin (0.017 * i + 1.0) + 0.2f * level * (random.nextFloat() - 0.5f);
                // 1.5 − |3t − 1.5| rises to 1.5 at mid-length. Clamped, the amount rises from 0
                // over the first third, holds at 1, and falls back over the last third.
                amounts[(size_t) i] = juce::jlimit (0.0f, 1.0f, 1.5f - std::abs (3.0f * t - 1.5f));
                // Silence for 100 samples, then a linear fade reaching 1 at sample 500.
                fades[(size_t) i] = i < 100 ? 0.0f : juce::jmin (1.0f, (float) (i - 100) / 400.0f);
            }

            auto expected = signal;

            // The stage, stretch by stretch.
            TapeStage::Block block;

            for (int start = 0; start < length; start += TapeStage::maxSubBlock)
            {
                const auto n = juce::jmin (TapeStage::maxSubBlock, length - start);

                // Controls and fade are set per sample, so the stage sees the same glide the model
                // computes.
                for (int i = 0; i < n; ++i)
                    block.set (i, TapeStage::controlsFor (amounts[(size_t) (start + i)]), fades[(size_t) (start + i)]);

                float* channels[] = { signal[0].data() + start, signal[1].data() + start };
                stage.process (filters, state, channels, numChannels, n, block, curve);
            }

            // The model, sample by sample.
            const auto envAttack = (float) std::exp (-1.0 / (0.0005 * rate));
            const auto envRelease = (float) std::exp (-1.0 / (0.01 * rate));
            const auto stereo = numChannels == 2;
            std::array<float, 2> envelope {}, lowPass {};

            for (int i = 0; i < length; ++i)
            {
                const auto controls = TapeStage::controlsFor (amounts[(size_t) i]);
                const auto fade = fades[(size_t) i];
                const auto a = controls.amount, d = controls.drive;
                auto xL = expected[0][(size_t) i];
                // In mono the right input is zero and the side chain reads only the left.
                auto xR = stereo ? expected[1][(size_t) i] : 0.0f;

                // Below this fade the compressor does not run, so its state holds still while the
                // stage is silent.
                if (fade > 0.0001f)
                {
                    const auto gain = compressor.update (modelState, xL, xR, stereo, a, d);
                    // The compressed signal is mixed in at half the fade.
                    xL = xL + (TapeStage::compressorShape (gain.gain * xL, gain.cubic) - xL) * 0.5f * fade;
                    xR = xR + (TapeStage::compressorShape (gain.gain * xR, gain.cubic) - xR) * 0.5f * fade;
                }

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    const auto c = (size_t) ch;
                    const auto x = ch == 0 ? xL : xR;
                    // Pre-emphasis, soft knee, drive with the drift offset, then the chosen
                    // saturation curve.
                    const auto t = model.preEmphasis.processSample (ch, x);
                    const auto v = saturate (TapeStage::driveInput (TapeStage::softKnee (t), d, modelState.driftSmoothed), curve);
                    const auto h = model.highPass700.processSample (ch, v);
                    // b grows with drive and slightly with drift, capped at 0.15; the cubic of the
                    // 700 Hz high-passed signal is taken away from v.
                    const auto b = juce::jlimit (0.0f, 0.15f, (0.002f * modelState.driftSmoothed + 1.0f) * 0.1f * d);
                    const auto w = v - 0.04f * b * h * h * h;
                    const auto magnitude = std::abs (w);
                    envelope[c] = magnitude > envelope[c] ? envelope[c] + (magnitude - envelope[c]) * (1.0f - envAttack)
                                                          : envelope[c] + (magnitude - envelope[c]) * (1.0f - envRelease);
                    // Treble loss follows this channel's envelope of the shaped signal, scaled by
                    // drive15.
                    const auto l = TapeStage::trebleLossAmount (envelope[c], controls.drive15);
                    // The EQ chain hands its signal on in double precision.
                    auto chain = (double) (((1.0f - d) * t + d * w) * controls.gain);

                    // The EQ pairs pass a double from one to the next, as a cascade does.
                    for (auto* pair : { &model.deEmphasis, &model.shelf4k, &model.peak752, &model.shelf10k, &model.peak5k5,
                                        &model.bump50 })
                        chain = pair->processSample (ch, chain);

                    const auto q1 = (float) chain;
                    // The 80 Hz peak is blended in by the amount, from the same double input as
                    // the last pair's output.
                    const auto z = q1 + a * ((float) model.peak80.processSample (ch, chain) - q1);
                    // The low-pass cutoff falls from 18 kHz to 12 kHz as the loss reaches 0.08; a
                    // loss of 0.04 gives 15 kHz.
                    const auto alpha = TapeStage::trebleLossCoefficient (l > 0.0f ? 18000.0f - 6000.0f * l / 0.08f : 18000.0f,
                                                                         (float) rate);
                    lowPass[c] = lowPass[c] + alpha * (z - lowPass[c]);
                    // The loss mixes the one-pole low-passed signal into the direct one.
                    const auto y = (1.0f - l) * z + l * lowPass[c];
                    // The fade crossfades from the input, after compression, to the full model.
                    expected[c][(size_t) i] = x + fade * (y - x);
                }

                // The stage snaps its filter states at the end of each stretch.
                if ((i + 1) % TapeStage::maxSubBlock == 0)
                    for (auto* pair : { &model.preEmphasis, &model.highPass700, &model.deEmphasis, &model.shelf4k,
                                        &model.peak752, &model.shelf10k, &model.peak5k5, &model.bump50, &model.peak80 })
                        pair->snapToZero();
            }

            // Bit-equality over every sample shows the stage's stretch-wise shortcuts change
            // nothing.
            for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
                for (size_t i = 0; i < (size_t) length; ++i)
                    ASSERT_EQ (signal[ch][i], expected[ch][i]) << "channel " << ch << ", sample " << i;

            // The compressor's state must also end up identical, not only the audio.
            EXPECT_EQ (state.compEnvelope, modelState.compEnvelope);
            EXPECT_EQ (state.compGainReductionDb, modelState.compGainReductionDb);
        }
    }
}
