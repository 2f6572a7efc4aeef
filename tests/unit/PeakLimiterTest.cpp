/*
 * Tests the peak limiter. The checks cover its two fixed levels, catching a peak on the same
 * sample, an exponential release set by the mode, bit-exact pass-through below the threshold,
 * fades when the mode turns it on or off, and separate gains per channel. Stereo holds two sample
 * vectors and runs them through process as one block. Between calls the limiter keeps a gain per
 * channel, an enable amount and a release coefficient, which the tests read through getGain,
 * getEnable and getReleaseCoefficient. Each case prepares a new limiter at a sample rate and mode,
 * and several then call setMode so the blocks that follow run through the ramp.
 */
#include "StageTestSupport.h"
#include <dsp/PeakLimiter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Stereo
{
    // Both channels start filled with value, and the left vector's length sets the block length in
    // run.
    explicit Stereo (size_t n, float value = 0.0f) : left (n, value), right (n, value) {}

    // With numChannels 1 only the left channel is processed, and right keeps its samples.
    void run (PeakLimiter& limiter, int numChannels = 2)
    {
        float* channels[] = { left.data(), right.data() };
        limiter.process (channels, numChannels, (int) left.size());
    }

    std::vector<float> left, right;
};

// The mode-change ramp in whole samples, rounded down; the tests treat a fade as finished after
// exactly this many samples.
int rampLength() { return (int) std::floor (PeakLimiter::rampTime * rate); }

// Uniform noise in [-amplitude, amplitude), repeatable for a given seed.
std::vector<float> noise (size_t n, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> s (n);

    for (auto& v : s)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return s;
}
} // namespace

TEST (PeakLimiter, LevelsAreMinusPointZeroOneAndMinusPointZeroZeroThreeDb)
{
    // Limiting starts at 0.998849 (-0.01 dB), below the 0.999655 (-0.003 dB) ceiling.
    EXPECT_NEAR (PeakLimiter::threshold, 0.998849f, 1.0e-6f);
    EXPECT_NEAR (PeakLimiter::ceiling, 0.999655f, 1.0e-6f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (PeakLimiter::threshold), -0.01f, 1.0e-5f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (PeakLimiter::ceiling), -0.003f, 1.0e-5f);
}

TEST (PeakLimiter, LimitingStartsAtTheThresholdNotTheCeiling)
{
    // Between the two levels: above where limiting starts, below the hard clip.
    for (const auto mode : { PeakLimiter::safe, PeakLimiter::aggro })
    {
        SCOPED_TRACE (mode);
        PeakLimiter limiter;
        limiter.prepare (vyn::test::specAt (rate), mode);
        Stereo s (4);
        // 0.9995 lies between the threshold and the ceiling, so a clip at the ceiling alone would
        // let it through; the expected output is the threshold, so gain reduction acts here.
        s.left[1] = 0.9995f;
        s.right[1] = -0.9995f;
        s.run (limiter);
        EXPECT_NEAR (s.left[1], 0.998849f, 1.0e-6f);
        EXPECT_NEAR (s.right[1], -0.998849f, 1.0e-6f);
        // The gain that brings the sample down is 0.998849 / 0.9995; the 1e-4 tolerance leaves
        // room for the two silent samples of release that follow.
        EXPECT_NEAR (limiter.getGain (0), 0.998849 / 0.9995, 1.0e-4);
    }
}

TEST (PeakLimiter, SinglePeakInSilenceIsCaughtAtOnce)
{
    for (const auto mode : { PeakLimiter::safe, PeakLimiter::aggro })
    {
        SCOPED_TRACE (mode);
        PeakLimiter limiter;
        limiter.prepare (vyn::test::specAt (rate), mode);
        Stereo s (32);
        // A lone 2.0 needs a gain of 0.998849 / 2 ≈ 0.49942 on that sample, and its silent
        // neighbours must stay exactly 0.
        s.left[10] = 2.0f;
        s.run (limiter);
        EXPECT_NEAR (s.left[10], 0.998849f, 1e-6f);
        EXPECT_EQ (s.left[9], 0.0f);
        EXPECT_EQ (s.left[11], 0.0f);
        // Over the 21 silent samples after the peak, the release lifts the gain above 0.49942 but
        // not back to 1.
        EXPECT_GT (limiter.getGain (0), 0.49942f - 0.001f);
        EXPECT_LT (limiter.getGain (0), 1.0f);
    }
}

TEST (PeakLimiter, GainRecoversWithTheModesReleaseTime)
{
    struct Case
    {
        PeakLimiter::Mode mode;
        double seconds;
    };

    for (const auto& c : { Case { PeakLimiter::safe, 0.15 }, Case { PeakLimiter::aggro, 0.01 } })
    {
        SCOPED_TRACE (c.mode);
        PeakLimiter limiter;
        limiter.prepare (vyn::test::specAt (rate), c.mode);
        Stereo peak (1, 2.0f);
        peak.run (limiter);
        // One sample of 2.0 sets the gain to about 0.49942, so the deficit is about 0.50058.
        const auto deficit = 1.0f - limiter.getGain (0);
        ASSERT_NEAR (deficit, 1.0f - 0.49942f, 1e-4f);

        // After one release time of silence, the deficit must have shrunk to e^-1 of its size, as
        // a one-pole release with that time constant does.
        Stereo silence ((size_t) std::round (c.seconds * rate));
        silence.run (limiter);
        EXPECT_NEAR ((1.0f - limiter.getGain (0)) / deficit, std::exp (-1.0f), 0.002f);

        // Four more release times make five in all, so e^-5 of the deficit remains.
        Stereo more ((size_t) std::round (4.0 * c.seconds * rate));
        more.run (limiter);
        EXPECT_NEAR ((1.0f - limiter.getGain (0)) / deficit, std::exp (-5.0f), 0.001f);
    }
}

TEST (PeakLimiter, GainReturnsExactlyToOneAfterAPeak)
{
    // Once the release is over, quiet material passes bit-exactly again: the gain must reach 1
    // itself, not stall a rounding step below it.
    for (const auto sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        for (const auto mode : { PeakLimiter::safe, PeakLimiter::aggro })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, mode " + juce::String (mode));
            PeakLimiter limiter;
            limiter.prepare (vyn::test::specAt (sampleRate), mode);
            Stereo peak (1, 2.0f);
            peak.run (limiter);

            // Three seconds is 20 time constants of the slower 0.15 s release.
            Stereo silence ((size_t) (3.0 * sampleRate));
            silence.run (limiter);
            EXPECT_EQ (limiter.getGain (0), 1.0f);

            Stereo quiet (4800);

            for (size_t i = 0; i < quiet.left.size(); ++i)
                quiet.left[i] = quiet.right[i] = 0.5f * (float) std::sin (0.05 * (double) i);

            // A copy of the input, so the output can be compared sample for sample; EXPECT_EQ on
            // vectors is exact.
            const auto input = quiet;
            quiet.run (limiter);
            EXPECT_EQ (quiet.left, input.left);
        }
    }
}

TEST (PeakLimiter, LoudRandomInputStaysBelowTheCeiling)
{
    for (const auto mode : { PeakLimiter::safe, PeakLimiter::aggro })
    {
        for (const auto amplitude : { 1.5f, 100.0f, 1.0e6f })
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (amplitude));
            PeakLimiter limiter;
            limiter.prepare (vyn::test::specAt (rate), mode);
            // One second of noise on each channel, with a different seed for each.
            Stereo s (48000);
            s.left = noise (s.left.size(), amplitude, 21);
            s.right = noise (s.right.size(), amplitude, 22);
            s.run (limiter);

            // The gain never lets a sample above -0.01 dBFS (the hard clip above that only
            // catches rounding), and the loud peaks do reach it.
            for (const auto* channel : { &s.left, &s.right })
            {
                float peak = 0.0f;

                for (const auto v : *channel)
                    peak = std::max (peak, std::abs (v));

                // The two bounds bracket the 0.998849 threshold from both sides.
                EXPECT_LE (peak, 0.99885f);
                EXPECT_GE (peak, 0.99884f);
            }
        }
    }
}

TEST (PeakLimiter, SignalBelowThresholdPassesBitExactly)
{
    struct Case
    {
        const char* name;
        int preparedMode, modeAfter;
    };

    // Modes are passed as ints. The later cases change mode after prepare, so a fade or the
    // coefficient ramp runs during the block.
    const Case cases[] = {
        { "OFF", PeakLimiter::off, PeakLimiter::off },
        { "SAFE", PeakLimiter::safe, PeakLimiter::safe },
        { "AGGRO", PeakLimiter::aggro, PeakLimiter::aggro },
        { "fading in", PeakLimiter::off, PeakLimiter::safe },
        { "fading out", PeakLimiter::aggro, PeakLimiter::off },
        { "SAFE to AGGRO", PeakLimiter::safe, PeakLimiter::aggro },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PeakLimiter limiter;
        limiter.prepare (vyn::test::specAt (rate), c.preparedMode);
        limiter.setMode (c.modeAfter);

        Stereo s (4800);

        for (size_t i = 0; i < s.left.size(); ++i)
        {
            s.left[i] = PeakLimiter::threshold * (float) std::sin (0.05 * (double) i);
            s.right[i] = -PeakLimiter::threshold * (float) std::cos (0.031 * (double) i);
        }

        // Samples exactly at ±threshold, the loudest level that must still pass untouched.
        s.left[100] = PeakLimiter::threshold;
        s.right[200] = -PeakLimiter::threshold;
        const auto input = s;
        s.run (limiter);
        EXPECT_EQ (s.left, input.left);
        EXPECT_EQ (s.right, input.right);
    }
}

TEST (PeakLimiter, OffPassesAnythingOnceFadedOut)
{
    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::safe);
    limiter.setMode (PeakLimiter::off);

    // A block exactly one ramp long at 3.0: the first sample is still almost fully limited, and by
    // the end the limiter is fully off.
    Stereo fade ((size_t) rampLength(), 3.0f);
    fade.run (limiter);
    EXPECT_LT (fade.left.front(), 1.1f) << "barely faded at first";
    EXPECT_GT (fade.left[fade.left.size() - 2], 2.9f) << "almost gone by the end";
    EXPECT_EQ (limiter.getEnable(), 0.0f);

    Stereo loud (256, 3.0f);
    // Once it is fully off, even a -40 spike passes unchanged and both gains stay at 1.
    loud.left[7] = -40.0f;
    const auto input = loud;
    loud.run (limiter);
    EXPECT_EQ (loud.left, input.left);
    EXPECT_EQ (loud.right, input.right);
    EXPECT_EQ (limiter.getGain (0), 1.0f);
    EXPECT_EQ (limiter.getGain (1), 1.0f);
}

TEST (PeakLimiter, SwitchingOnFadesInWithTheGainsAtOne)
{
    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::off);
    limiter.setMode (PeakLimiter::safe);

    // Ten samples past the ramp show the settled, limited level.
    Stereo s ((size_t) rampLength() + 10, 2.0f);
    s.run (limiter);
    // At first the enable is near 0, so 2.0 passes almost untouched. The second-to-last ramp
    // sample is still above the threshold, and the last one reaches it.
    EXPECT_GT (s.left.front(), 1.9f);
    EXPECT_GT (s.left[(size_t) rampLength() - 2], 0.998849f);
    EXPECT_NEAR (s.left[(size_t) rampLength() - 1], 0.998849f, 1e-6f);
    EXPECT_NEAR (s.left.back(), 0.998849f, 1e-6f);
}

TEST (PeakLimiter, ModeChangeRampsTheReleaseCoefficient)
{
    // At 48 kHz: 150 ms is 7200 samples, 10 ms 480, and the coefficient is e^(-1/samples).
    const auto safeCoefficient = PeakLimiter::releaseCoefficient (PeakLimiter::safe, (float) rate);
    // e^(-1/7200) ≈ 0.9998611 and e^(-1/480) ≈ 0.9979188.
    const auto aggroCoefficient = PeakLimiter::releaseCoefficient (PeakLimiter::aggro, (float) rate);
    EXPECT_NEAR (safeCoefficient, 0.99986112f, 3.0e-7f);
    EXPECT_NEAR (aggroCoefficient, 0.99791884f, 3.0e-7f);
    // Mode 7, which names none of the modes shown, gets SAFE's coefficient.
    EXPECT_EQ (PeakLimiter::releaseCoefficient (7, (float) rate), safeCoefficient);

    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::safe);
    EXPECT_EQ (limiter.getReleaseCoefficient(), safeCoefficient);
    limiter.setMode (PeakLimiter::aggro);

    // Halfway through the ramp, the coefficient is halfway between the two, so it moves linearly
    // over the ramp.
    Stereo s ((size_t) rampLength() / 2);
    s.run (limiter);
    EXPECT_NEAR (limiter.getReleaseCoefficient(), 0.5f * (safeCoefficient + aggroCoefficient), 1e-4f);
    // The rest of the ramp, so the two blocks together make a whole ramp even when rampLength is
    // odd.
    Stereo rest ((size_t) (rampLength() - rampLength() / 2));
    rest.run (limiter);
    EXPECT_FLOAT_EQ (limiter.getReleaseCoefficient(), aggroCoefficient);
    // Going from one on mode to another leaves the enable at 1 after the ramp.
    EXPECT_EQ (limiter.getEnable(), 1.0f);
}

TEST (PeakLimiter, ChannelsAreNotLinked)
{
    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::safe);
    Stereo s (2000);

    for (size_t i = 0; i < s.right.size(); ++i)
        s.right[i] = 0.5f * (float) std::sin (0.01 * (double) i);

    // A 4.0 spike on the left only; the right stays below the threshold and must come out
    // unchanged.
    s.left[100] = 4.0f;
    const auto input = s;
    s.run (limiter);
    EXPECT_NEAR (s.left[100], PeakLimiter::threshold, 1e-6f);
    EXPECT_EQ (s.right, input.right);
    EXPECT_LT (limiter.getGain (0), 1.0f);
    EXPECT_EQ (limiter.getGain (1), 1.0f);
}

TEST (PeakLimiter, MonoUsesOnlyTheLeftGain)
{
    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::safe);
    Stereo s (16, 5.0f);
    // Only the left channel is processed: it is limited, and the right keeps its 5.0.
    s.run (limiter, 1);
    EXPECT_NEAR (s.left[0], PeakLimiter::threshold, 1e-6f);
    EXPECT_EQ (s.right[0], 5.0f) << "the second channel is not touched";
    EXPECT_EQ (limiter.getGain (1), 1.0f);
}

TEST (PeakLimiter, SkipFadesOutAndResetsTheGains)
{
    PeakLimiter limiter;
    limiter.prepare (vyn::test::specAt (rate), PeakLimiter::aggro);
    // A single 8.0 pulls channel 0's gain well below 1.
    Stereo peak (1, 8.0f);
    peak.run (limiter);
    ASSERT_LT (limiter.getGain (0), 1.0f);

    limiter.setMode (PeakLimiter::off);
    // skip moves the state ahead by a number of samples without audio. One sample short of the
    // ramp, the fade is unfinished and the gains hold.
    limiter.skip (rampLength() - 1);
    EXPECT_GT (limiter.getEnable(), 0.0f);
    EXPECT_LT (limiter.getGain (0), 1.0f) << "the gains hold while the stage is still fading";
    // The last sample finishes the fade, and reaching 0 resets the gains to 1.
    limiter.skip (1);
    EXPECT_EQ (limiter.getEnable(), 0.0f);
    EXPECT_EQ (limiter.getGain (0), 1.0f);
}
