/*
 * Tests for V3DriftStage, its drift tables and StereoCrossfeed. The stage keeps a 32-bit phase per
 * channel that advances by a fixed step each sample and reads an interpolated value from that
 * channel's table; the value sets the drive and bias passed to driftSample, whose result is
 * blended in by a weight that glides for rampSeconds whenever the settings change. The tests
 * rebuild the expected output sample by sample from the stage's public static helpers. They check
 * table shape, phase continuity across blocks, the off and zero-amount paths, amount clamping, the
 * level of quiet signals, fading out and skip. The crossfeed tests check the fixed leak between
 * two channels.
 */
#include "StageTestSupport.h"
#include <dsp/V3DriftStage.h>
#include <dsp/DriftTables.h>
#include <dsp/StereoCrossfeed.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Stereo
{
    // Two buffers of equal length; run passes both pointers, but numChannels decides how many the
    // stage touches, so with 1 the right buffer is left alone.
    explicit Stereo (size_t n, float value = 0.0f) : left (n, value), right (n, value) {}

    void run (V3DriftStage& stage, const V3DriftStage::Settings& settings, int numChannels = 2)
    {
        float* channels[] = { left.data(), right.data() };
        stage.process (channels, numChannels, (int) left.size(), settings);
    }

    std::vector<float> left, right;
};

// The left channel gets 1 kHz and the right 440 Hz, both at 48 kHz and the same amplitude, so the
// two channels can be told apart.
Stereo sines (size_t n, float amplitude)
{
    Stereo s (n);

    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / 48000.0);
        s.right[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / 48000.0);
    }

    return s;
}

// Mean power in dB (10·log10 of the mean square); a sine with a 0.01 peak gives about −43 dB.
double rmsDb (const std::vector<float>& s)
{
    double sum = 0.0;

    for (const auto v : s)
        sum += (double) v * v;

    return 10.0 * std::log10 (sum / (double) s.size());
}

// Builds Settings in the order enabled flag, amount, curve, with the flag set.
V3DriftStage::Settings on (float amount, SaturationCurve curve = SaturationCurve::rational) { return { true, amount, curve }; }

// The expected phase after some number of samples: the initial phase plus step·samples, wrapping
// modulo 2^32 as uint32 arithmetic does.
std::uint32_t advanced (int channel, size_t samples)
{
    return V3DriftStage::initialPhases[(size_t) channel] + V3DriftStage::stepForChannel (channel) * (std::uint32_t) samples;
}
} // namespace

TEST (DriftTables, ShapeOfEveryTable)
{
    // The expected minimum of each table, in table order.
    const float stated[drift::numTables] = { -0.8783f, -0.7938f, -0.8320f, -0.8327f };

    for (int t = 0; t < drift::numTables; ++t)
    {
        SCOPED_TRACE ("table " + juce::String (t));
        const auto* table = drift::tables[t];
        const auto* end = table + drift::tableSize;

        EXPECT_EQ (*std::max_element (table, end), 1.0f);

        const auto trough = *std::min_element (table, end);
        EXPECT_GE (trough, -0.88f);
        EXPECT_LE (trough, -0.79f);
        EXPECT_NEAR (trough, stated[t], 5e-4f);

        // largestStep covers only steps inside the table; the step that wraps from the end back to
        // the start is checked against it separately below.
        double sum = 0.0, sumSquares = 0.0, largestStep = 0.0;

        for (int i = 0; i < drift::tableSize; ++i)
        {
            sum += table[i];
            sumSquares += (double) table[i] * table[i];

            if (i > 0)
                largestStep = std::max (largestStep, (double) std::abs (table[i] - table[i - 1]));
        }

        EXPECT_NEAR (sum / drift::tableSize, 0.0, 1e-6);

        // One period: going round from the last entry to the first is no bigger a step than any
        // inside the table, and no step is large, so the read-out never jumps.
        EXPECT_LE (std::abs (table[0] - table[drift::tableSize - 1]), largestStep);
        EXPECT_LT (largestStep, 0.02);

        // Slow and smooth: over nine tenths of the energy sits in harmonics 1 to 16.
        double lowEnergy = 0.0;

        // Direct DFT of bins 1 to 16 over one table period.
        for (int k = 1; k <= 16; ++k)
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < drift::tableSize; ++i)
            {
                const auto w = juce::MathConstants<double>::twoPi * k * i / drift::tableSize;
                re += table[i] * std::cos (w);
                im -= table[i] * std::sin (w);
            }

            lowEnergy += 2.0 * (re * re + im * im); // the bin and its mirror image
        }

        const auto totalEnergy = drift::tableSize * sumSquares - sum * sum; // Parseval, without DC
        EXPECT_GT (lowEnergy / totalEnergy, 0.9);
    }
}

TEST (DriftTables, TablesDiffer)
{
    for (int a = 0; a < drift::numTables; ++a)
        for (int b = a + 1; b < drift::numTables; ++b)
            EXPECT_FALSE (std::equal (drift::tables[a], drift::tables[a] + drift::tableSize, drift::tables[b]))
                << a << " and " << b;
}

TEST (V3DriftStage, ReadTableInterpolatesAndWraps)
{
    const auto& t = drift::tables[1];
    // The top 11 bits of the phase index the 2048 entries and the low 21 bits are the fraction:
    // 5<<21 is exactly entry 5, and adding 1<<20 lands halfway to entry 6. For 0xFFFFFFFF, the
    // index is 2047 with a fraction of 0x1FFFFF/2^21, interpolating toward entry 0.
    EXPECT_EQ (V3DriftStage::readTable (0u, 1), t[0]);
    EXPECT_EQ (V3DriftStage::readTable (5u << 21, 1), t[5]);
    EXPECT_FLOAT_EQ (V3DriftStage::readTable ((5u << 21) + (1u << 20), 1), 0.5f * (t[5] + t[6]));
    EXPECT_FLOAT_EQ (V3DriftStage::readTable (0xFFFFFFFFu, 1), t[2047] + (t[0] - t[2047]) * (float) (0x1FFFFF / 2097152.0));
}

TEST (V3DriftStage, SampleFormula)
{
    // No drive or bias and full weight: the plain curve.
    EXPECT_FLOAT_EQ (V3DriftStage::driftSample (0.5f, 1.0f, 0.0f, 1.0f, SaturationCurve::tanh), std::tanh (0.5f));
    // At −0.5 the rational curve gives −0.5·27.25/29.25 ≈ −0.4658, and at 5 it is clipped to
    // exactly 1.
    EXPECT_FLOAT_EQ (V3DriftStage::driftSample (-0.5f, 1.0f, 0.0f, 1.0f, SaturationCurve::rational), -0.5f * 27.25f / 29.25f);
    EXPECT_FLOAT_EQ (V3DriftStage::driftSample (5.0f, 1.0f, 0.0f, 1.0f, SaturationCurve::rational), 1.0f);

    // Zero input stays zero whatever the operating point; zero weight changes nothing.
    for (const auto curve : { SaturationCurve::tanh, SaturationCurve::rational })
    {
        // 1.018 and 0.0016 are the drive and bias the stage uses when the table value is 1 (1.012
        // + 0.006, 0.0016·1).
        EXPECT_EQ (V3DriftStage::driftSample (0.0f, 1.018f, 0.0016f, 0.07f, curve), 0.0f);
        EXPECT_EQ (V3DriftStage::driftSample (0.3f, 1.018f, -0.0016f, 0.0f, curve), 0.3f);
    }

    // Dividing by the slope at the bias point keeps small signals at their level.
    EXPECT_NEAR (V3DriftStage::driftSample (1e-4f, 1.018f, 0.0016f, 1.0f, SaturationCurve::tanh), 1e-4f, 1e-7f);
}

TEST (V3DriftStage, OffLeavesSamplesAndPhasesAlone)
{
    V3DriftStage stage;
    auto s = sines (4096, 0.9f);
    const auto input = s;
    // Switched off, neither the samples change nor the phases leave initialPhases.
    s.run (stage, { false, 5.0f, SaturationCurve::rational });
    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
    EXPECT_EQ (stage.getPhase (0), V3DriftStage::initialPhases[0]);
    EXPECT_EQ (stage.getPhase (1), V3DriftStage::initialPhases[1]);
}

TEST (V3DriftStage, AmountZeroAdvancesThePhasesOnly)
{
    // Zero, negative and NaN amounts all behave like zero: the samples are unchanged, but the
    // phases move exactly as they would while running.
    for (const auto amount : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (amount);
        V3DriftStage stage;
        auto s = sines (3000, 0.9f);
        const auto input = s;
        s.run (stage, on (amount));
        EXPECT_EQ (s.left, input.left);
        EXPECT_EQ (s.right, input.right);
        EXPECT_EQ (stage.getPhase (0), advanced (0, 3000));
        EXPECT_EQ (stage.getPhase (1), advanced (1, 3000));
    }
}

TEST (V3DriftStage, SilenceStaysSilent)
{
    for (const auto curve : { SaturationCurve::tanh, SaturationCurve::rational })
    {
        V3DriftStage stage;
        Stereo s (48000);
        // Even at full amount, one second of zeros stays exactly zero, since driftSample maps 0 to
        // 0 for any operating point.
        s.run (stage, on (5.0f, curve));
        EXPECT_TRUE (std::all_of (s.left.begin(), s.left.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_TRUE (std::all_of (s.right.begin(), s.right.end(), [] (float v) { return v == 0.0f; }));
    }
}

TEST (V3DriftStage, MonoRunsChannelZeroOnTableOneWithStep709)
{
    EXPECT_EQ (V3DriftStage::stepForChannel (0), 709u);
    EXPECT_EQ (V3DriftStage::stepForChannel (1), 858u);
    EXPECT_EQ (V3DriftStage::tableForChannel (0), 1);
    EXPECT_EQ (V3DriftStage::tableForChannel (1), 2);

    const auto input = sines (2000, 0.8f);

    V3DriftStage mono;
    auto m = input;
    m.run (mono, on (5.0f), 1);
    EXPECT_EQ (m.right, input.right) << "no second channel in mono";
    EXPECT_EQ (mono.getPhase (0), advanced (0, 2000));
    EXPECT_EQ (mono.getPhase (1), V3DriftStage::initialPhases[1]);

    // Sample by sample: the phase moves first, then table 1 sets drive and bias.
    auto phase = V3DriftStage::initialPhases[0];

    for (size_t i = 0; i < input.left.size(); ++i)
    {
        // The phase is advanced before the table is read, so sample 0 already uses
        // initialPhases[0] + 709.
        phase += 709u;
        const auto r = V3DriftStage::readTable (phase, 1);
        // Drive is 1.012 + 0.006·r, bias is 0.0016·r and weight is 0.07 at amount 5; exact
        // equality is required, not just closeness.
        const auto expected = V3DriftStage::driftSample (input.left[i], 1.012f + 0.006f * r, 0.0016f * r, 0.07f, SaturationCurve::rational);
        ASSERT_EQ (m.left[i], expected) << "sample " << i;
    }

    // The left channel of a stereo run is the same.
    V3DriftStage stereo;
    auto s = input;
    s.run (stereo, on (5.0f));
    // The left channel's result does not depend on whether a second channel is processed.
    EXPECT_EQ (s.left, m.left);
    EXPECT_NE (s.right, input.right);
}

TEST (V3DriftStage, PhasesRunOnAcrossBlocks)
{
    auto input = sines (4000, 0.7f);

    V3DriftStage whole;
    auto a = input;
    a.run (whole, on (3.0f, SaturationCurve::tanh));

    V3DriftStage pieces;
    Stereo first (1500), second (2500);
    std::copy_n (input.left.begin(), 1500, first.left.begin());
    std::copy_n (input.right.begin(), 1500, first.right.begin());
    std::copy (input.left.begin() + 1500, input.left.end(), second.left.begin());
    std::copy (input.right.begin() + 1500, input.right.end(), second.right.begin());
    first.run (pieces, on (3.0f, SaturationCurve::tanh));
    // Splitting 4000 samples into 1500 and 2500 must give bit-identical output and the same final
    // phases, so no state is reset between blocks.
    second.run (pieces, on (3.0f, SaturationCurve::tanh));

    EXPECT_TRUE (std::equal (first.left.begin(), first.left.end(), a.left.begin()));
    EXPECT_TRUE (std::equal (second.left.begin(), second.left.end(), a.left.begin() + 1500));
    EXPECT_TRUE (std::equal (second.right.begin(), second.right.end(), a.right.begin() + 1500));
    EXPECT_EQ (whole.getPhase (0), pieces.getPhase (0));
    EXPECT_EQ (whole.getPhase (1), pieces.getPhase (1));
}

TEST (V3DriftStage, AmountAboveFiveCountsAsFive)
{
    const auto input = sines (1000, 0.9f);
    V3DriftStage five, ten;
    auto a = input, b = input;
    a.run (five, on (5.0f));
    // An amount of 10 gives output identical to 5, so amounts are clamped at 5.
    b.run (ten, on (10.0f));
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (V3DriftStage, FullAmountKeepsTheLevelOfQuietSignals)
{
    for (const auto curve : { SaturationCurve::tanh, SaturationCurve::rational })
    {
        SCOPED_TRACE (curve == SaturationCurve::rational ? "rational" : "tanh");
        V3DriftStage stage;
        auto s = sines (96000, 0.01f); // -40 dBFS peak
        const auto input = s;
        s.run (stage, on (5.0f, curve));
        // Both channels must stay within 0.1 dB of their input level.
        EXPECT_NEAR (rmsDb (s.left), rmsDb (input.left), 0.1);
        EXPECT_NEAR (rmsDb (s.right), rmsDb (input.right), 0.1);
    }
}

TEST (V3DriftStage, FullAmountBendsLoudPeaks)
{
    // At full scale the saturated path shows: weight 0.07 of a curve that gives about 0.75 for 1.
    V3DriftStage stage;
    auto s = sines (48000, 1.0f);
    s.run (stage, on (5.0f, SaturationCurve::tanh));
    const auto top = *std::max_element (s.left.begin(), s.left.end());
    // The peak must land between 0.97 and 0.99.
    EXPECT_GT (top, 0.97f);
    EXPECT_LT (top, 0.99f);
}

TEST (StereoCrossfeed, LeaksOneThousandthEachWay)
{
    std::vector<float> left { 1.0f, 0.0f, 1.0f, 0.25f }, right { 0.0f, 1.0f, -1.0f, 0.25f };
    float* channels[] = { left.data(), right.data() };
    // Each channel gains 0.001 of the other's value from before the call: in the third pair, left
    // becomes 1 + 0.001·(−1) and right becomes −1 + 0.001·1, so neither update sees the other's
    // result.
    StereoCrossfeed::process (channels, 2, 4);

    EXPECT_EQ (left, (std::vector<float> { 1.0f, 0.001f, 1.0f - 0.001f, 0.25f + 0.00025f }));
    EXPECT_EQ (right, (std::vector<float> { 0.001f, 1.0f, -1.0f + 0.001f, 0.25f + 0.00025f }));
}

TEST (StereoCrossfeed, MonoIsUntouched)
{
    std::vector<float> left { 1.0f, -0.5f }, right { 3.0f, 4.0f };
    float* channels[] = { left.data(), right.data() };
    // With one channel, neither buffer changes, not even the second one whose pointer is passed.
    StereoCrossfeed::process (channels, 1, 2);
    EXPECT_EQ (left, (std::vector<float> { 1.0f, -0.5f }));
    EXPECT_EQ (right, (std::vector<float> { 3.0f, 4.0f }));
}

TEST (V3DriftStage, WeightRampsOverTwentyMilliseconds)
{
    // Switched on, or its amount changed, the weight glides to its new value over 20 ms; each
    // sample uses the weight the glide has reached.
    constexpr double rate = 48000.0;
    const auto rampLength = (int) std::floor (V3DriftStage::rampSeconds * rate);

    const struct
    {
        V3DriftStage::Settings from, to;
    } cases[] = { { { false, 5.0f, SaturationCurve::rational }, on (5.0f) }, { on (5.0f), on (1.0f) }, { on (0.0f), on (4.0f, SaturationCurve::tanh) } };

    for (const auto& c : cases)
    {
        const auto fromWeight = V3DriftStage::weightFor (c.from), toWeight = V3DriftStage::weightFor (c.to);
        SCOPED_TRACE (juce::String (fromWeight) + " to " + juce::String (toWeight));
        V3DriftStage stage;
        // prepare takes the starting settings, so the glide begins at weightFor(c.from).
        stage.prepare (vyn::test::specAt (rate), c.from);

        const auto input = sines (2000, 0.8f);
        auto s = input;
        s.run (stage, c.to, 1);
        EXPECT_EQ (stage.getWeight(), toWeight);

        auto phase = V3DriftStage::initialPhases[0];

        for (int i = 0; i < 2000; ++i)
        {
            phase += V3DriftStage::stepForChannel (0);
            const auto r = V3DriftStage::readTable (phase, 1);
            // The weight at sample i is from + (to − from)·min(1, (i+1)/960); for off to amount 5
            // it goes from 0 to 0.07 and reaches 0.035 at i = 479.
            const auto w = fromWeight + (toWeight - fromWeight) * juce::jmin (1.0f, (float) (i + 1) / (float) rampLength);
            const auto expected = V3DriftStage::driftSample (input.left[(size_t) i], 1.012f + 0.006f * r, 0.0016f * r, w, c.to.curve);
            ASSERT_NEAR (s.left[(size_t) i], expected, 1.0e-6f) << "sample " << i;
        }
    }
}

TEST (V3DriftStage, SwitchedOffRunsUntilItsWeightIsDownThenStops)
{
    // Turned off, the stage fades its weight out over 20 ms, running (and its phases moving) in
    // every block that the fade reaches; after that it leaves samples and phases alone.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto rampLength = (size_t) std::floor (V3DriftStage::rampSeconds * rate); // 960: ends in the second block

    V3DriftStage stage;
    stage.prepare (vyn::test::specAt (rate), on (5.0f));

    const auto input = sines (5 * blockSize, 0.8f);
    auto s = input;

    for (int block = 0; block < 5; ++block)
    {
        // Each block's pointers are offsets into the long buffers, so the five calls process
        // consecutive 512-sample stretches.
        float* channels[] = { s.left.data() + block * blockSize, s.right.data() + block * blockSize };
        stage.process (channels, 2, blockSize, { false, 5.0f, SaturationCurve::rational });
    }

    EXPECT_EQ (stage.getWeight(), 0.0f);
    // The phases advance for two blocks only (1024 samples): the fade ends at 960, inside block
    // two, and blocks three to five do not run.
    EXPECT_EQ (stage.getPhase (0), advanced (0, 2 * blockSize));
    EXPECT_EQ (stage.getPhase (1), advanced (1, 2 * blockSize));

    EXPECT_NE (s.left[12], input.left[12]) << "the fade starts at the full weight";
    // From sample 960 on, the output equals the input, including the rest of block two, where the
    // stage still ran but its weight had reached 0.
    EXPECT_TRUE (std::equal (s.left.begin() + (long) rampLength, s.left.end(), input.left.begin() + (long) rampLength));
    EXPECT_TRUE (std::equal (s.right.begin() + (long) rampLength, s.right.end(), input.right.begin() + (long) rampLength));
}

TEST (V3DriftStage, SkippedBlocksMoveTheWeightButNotThePhases)
{
    V3DriftStage stage;
    stage.prepare (vyn::test::specAt (48000.0), on (5.0f));
    // 2048 skipped samples are past the 960-sample fade, so the weight reaches 0 while the phases
    // stay put and no audio is touched.
    stage.skip (2048, { false, 5.0f, SaturationCurve::rational });
    EXPECT_EQ (stage.getWeight(), 0.0f);
    EXPECT_EQ (stage.getPhase (0), V3DriftStage::initialPhases[0]);

    // Off and faded out: the stage no longer runs.
    auto s = sines (512, 0.8f);
    const auto input = s;
    s.run (stage, { false, 5.0f, SaturationCurve::rational });
    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (stage.getPhase (0), V3DriftStage::initialPhases[0]);

    // Switched on while skipped, it fades in from 0.
    stage.skip (480, on (5.0f));
    // 480 skipped samples are half of the 960-sample ramp from 0 to 0.07, which gives 0.035.
    EXPECT_NEAR (stage.getWeight(), 0.035f, 1.0e-6f);
}
