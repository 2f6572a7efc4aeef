/*
 * Tests for the tone EQ, tube and tape designs and the ToneTubeTapePass that runs them. They cover
 * magnitudes at chosen frequencies, filter stability at low sample rates, and the pass's
 * coefficient cache, whose return value is a bit mask of the sets it recomputed. They also check
 * that coefficient objects are shared by every attached PassState and rewritten in place, that a
 * neutral pass returns its input unchanged, and that the tone position changes the result. The
 * helpers give a magnitude in dB, a stability check on a raw design array, and seeded mono noise.
 */
#include "StageTestSupport.h"
#include <dsp/DriveCurves.h>
#include <dsp/Saturator.h>
#include <dsp/ToneTubeTapePass.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Converts the linear magnitude at hz to dB; for example, a magnitude of 2 reads as about 6.02 dB
// and a magnitude of 1 reads as 0.
double magnitudeDb (const BiquadCoefficients& coefficients, double hz, double sampleRate)
{
    return 20.0 * std::log10 (coefficients.getMagnitudeForFrequency (hz, sampleRate));
}

// Treats entries 3 to 5 as a0, a1 and a2, normalises by a0, and applies the second-order stability
// triangle: |a2| < 1 and |a1| < 1 + a2. A zero a0 makes the ratios infinite or NaN, which isfinite
// rejects, so such a design counts as unstable.
bool isStable (const BiquadArray& values)
{
    const auto a1 = (double) values[4] / values[3];
    const auto a2 = (double) values[5] / values[3];
    return std::isfinite (a1) && std::isfinite (a2) && std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

// Uniform samples in [-0.5, 0.5) from a seeded juce::Random, so the same seed always gives the
// same signal. The tests pick different seeds so the two channels are not identical.
std::vector<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = random.nextFloat() - 0.5f;

    return samples;
}
} // namespace

// Reads one filter of the three at one frequency per case. In the table, tilt 0 puts +24 dB on the
// low shelf, tilt 50 leaves all three flat, and tilt 100 lifts the high shelf by 12 dB and the
// peak by 7.5 dB. At tilt 25 and 75 those values halve: 12 dB, 6 dB and 3.75 dB.
TEST (ToneEq, MagnitudeResponses)
{
    constexpr double fs = 48000.0;

    enum Role
    {
        low,
        high,
        peak
    };

    const struct
    {
        float tilt;
        Role role;
        // The tolerance is tight where the response should be exactly flat, and looser near the
        // shelves' asymptotes, such as 10 Hz or 20 kHz.
        double hz, expectedDb, tolerance;
    } cases[] = {
        { 0.0f, low, 10.0, 24.0, 0.3 },
        { 0.0f, low, 100.0, 12.0, 0.05 },
        { 0.0f, low, 5000.0, 0.0, 0.01 },
        { 0.0f, high, 20000.0, 0.0, 1.0e-4 },
        { 0.0f, peak, 1500.0, 0.0, 1.0e-4 },
        { 25.0f, low, 10.0, 12.0, 0.2 },
        { 50.0f, low, 10.0, 0.0, 1.0e-4 },
        { 50.0f, high, 20000.0, 0.0, 1.0e-4 },
        { 50.0f, peak, 1500.0, 0.0, 1.0e-4 },
        { 75.0f, high, 20000.0, 6.0, 0.2 },
        { 75.0f, peak, 1500.0, 3.75, 0.01 },
        { 100.0f, high, 3000.0, 6.0, 0.05 },
        { 100.0f, high, 23000.0, 12.0, 0.1 },
        { 100.0f, peak, 1500.0, 7.5, 0.01 },
        { 100.0f, low, 10.0, 0.0, 1.0e-4 },
    };

    ToneEq eq;
    eq.prepare (vyn::test::specAt (fs));

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tilt " + juce::String (c.tilt) + ", role " + juce::String ((int) c.role) + ", " + juce::String (c.hz) + " Hz");
        eq.update (fs, c.tilt);
        const auto& coefficients = c.role == low ? eq.getLowShelf() : c.role == high ? eq.getHighShelf() : eq.getPeak();
        EXPECT_NEAR (magnitudeDb (coefficients, c.hz, fs), c.expectedDb, c.tolerance);
    }
}

// The tube's pre filter lifts 1.5 kHz by 4 dB and its post filter cuts by 2 dB. Both scale with
// the amount, so amount 0.5 gives +2 dB and -1 dB, and amount 0 is flat.
TEST (TubeStage, MagnitudeResponses)
{
    const struct
    {
        double fs;
        float amount;
        bool pre;
        double hz, expectedDb;
    } cases[] = {
        { 48000.0, 1.0f, true, 1500.0, 4.0 },
        { 48000.0, 1.0f, false, 5500.0, -2.0 },
        { 48000.0, 0.5f, true, 1500.0, 2.0 },
        { 48000.0, 0.5f, false, 5500.0, -1.0 },
        { 48000.0, 0.0f, true, 1500.0, 0.0 },
        { 48000.0, 0.0f, false, 5500.0, 0.0 },
        { 48000.0, 2.0f, true, 1500.0, 4.0 },     // the amount is clamped to 1
        { 8000.0, 1.0f, true, 1500.0, 4.0 },      // stays at 1.5 kHz
        { 8000.0, 1.0f, false, 3600.0, -2.0 },    // moves to 0.45 x 8000
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fs) + " Hz, amount " + juce::String (c.amount) + (c.pre ? " pre" : " post"));
        TubeStage tube;
        tube.prepare (vyn::test::specAt (c.fs));
        tube.update (c.fs, c.amount);
        EXPECT_NEAR (magnitudeDb (c.pre ? tube.getPre() : tube.getPost(), c.hz, c.fs), c.expectedDb, 0.01);
    }
}

// At full amount, driveFor gives drive 1 and a gain of -10 dB, and the expected output is the
// curve applied to the input times 11, then scaled by that gain. For example, 0.01 becomes
// saturate(0.11) * gain. Amount 0 gives drive 0 and unity gain.
TEST (TubeStage, DriveAndLevelCompensation)
{
    const auto full = TubeStage::driveFor (1.0f);
    EXPECT_FLOAT_EQ (full.drive, 1.0f);
    EXPECT_NEAR (20.0 * std::log10 (full.gain), -10.0, 1.0e-4);

    const auto off = TubeStage::driveFor (0.0f);
    EXPECT_EQ (off.drive, 0.0f);
    EXPECT_EQ (off.gain, 1.0f);

    // At full drive the dry part of the blend is gone: the output is the saturated signal only
    // (the filters are flat at amount 0).
    TubeFilters filters;
    TubeStage tube;
    tube.prepare (vyn::test::specAt (48000.0));
    tube.attach (filters);

    // The block carries per-sample drive and gain values; filling them with constants keeps any
    // ramp out of the check.
    TubeStage::Block block;
    block.drive.fill (full.drive);
    block.gain.fill (full.gain);
    float samples[] = { 0.01f, -0.2f, 0.5f };
    float* channels[] = { samples };
    TubeStage::process (filters, channels, 1, 3, block, SaturationCurve::rational);

    for (auto [out, in] : { std::pair { samples[0], 0.01f }, std::pair { samples[1], -0.2f }, std::pair { samples[2], 0.5f } })
        EXPECT_NEAR (out, saturate (in * 11.0f, SaturationCurve::rational) * full.gain, 1.0e-6f);
}

// Every design must stay stable at rates as low as 8 kHz, where Nyquist is only 4 kHz. This covers
// both tilt extremes, three tape settings and the fixed tape filters.
TEST (ToneTubeTapePass, ShelvesStayBelowNyquistAtLowRates)
{
    for (auto fs : { 8000.0, 11025.0, 16000.0, 18000.0, 22050.0 })
    {
        SCOPED_TRACE (fs);

        for (auto tilt : { 0.0f, 100.0f })
        {
            EXPECT_TRUE (isStable (ToneEq::lowShelf (fs, tilt)));
            EXPECT_TRUE (isStable (ToneEq::highShelf (fs, tilt)));
            EXPECT_TRUE (isStable (ToneEq::peak (fs, tilt)));
        }

        for (auto amount : { 0.0f, 0.5f, 1.0f })
        {
            // The amount is passed in both the amount and drive positions here, so each tape
            // setting is tested with equal amount and drive.
            const auto sets = TapeStage::amountSets (fs, amount, amount);

            for (const auto* set : { &sets.bump50, &sets.preEmphasis, &sets.deEmphasis, &sets.shelf4k,
                                     &sets.shelf10k, &sets.peak752, &sets.peak5k5 })
                EXPECT_TRUE (isStable (*set));
        }

        EXPECT_TRUE (isStable (TapeStage::highPass700 (fs)));
        EXPECT_TRUE (isStable (TapeStage::peak80 (fs)));

        // The full tone EQ lifts the top by its 12 dB, not more, however low the rate.
        ToneEq eq;
        eq.prepare (vyn::test::specAt (fs));
        eq.update (fs, 100.0f);
        // At 0.49 x fs, just under Nyquist, the high shelf must read its nominal 12 dB within 0.5
        // dB.
        EXPECT_NEAR (magnitudeDb (eq.getHighShelf(), 0.49 * fs, fs), 12.0, 0.5);
    }
}

// A fresh pass per case, so the first update always reports every set. The cases bracket each
// threshold: tilt lies between 0.01 and 0.03, tube amount between 0.0004 and 0.0006, tape amount
// between 0.00009 and 0.00012, tape drive between 0.00015 and 0.00025, and rate between 0.4 and
// 0.6 Hz. A rate change recomputes all sets plus the rate flag.
TEST (ToneTubeTapePass, CoefficientCacheThresholds)
{
    enum
    {
        none = ToneTubeTapePass::noSets,
        tone = ToneTubeTapePass::toneSets,
        tube = ToneTubeTapePass::tubeSets,
        tape = ToneTubeTapePass::tapeSets,
        rate = ToneTubeTapePass::sampleRateSets,
    };

    struct Inputs
    {
        // Fields left out of a case keep these defaults; for example, { 48000.0f, 50.03f } keeps
        // drive 0.3, amount 0.2 and tube amount 0.4.
        float fs = 48000.0f, tilt = 50.0f, drive = 0.3f, amount = 0.2f, tubeAmount = 0.4f;
    };

    // A NaN tilt counts as a tone change both when it arrives and when a finite tilt replaces it.
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        const char* name;
        Inputs first, second;
        int expected;
    } cases[] = {
        { "unchanged", {}, {}, none },
        { "tilt +0.01", {}, { 48000.0f, 50.01f }, none },
        { "tilt +0.03", {}, { 48000.0f, 50.03f }, tone },
        { "tube +0.0004", {}, { 48000.0f, 50.0f, 0.3f, 0.2f, 0.4004f }, none },
        { "tube +0.0006", {}, { 48000.0f, 50.0f, 0.3f, 0.2f, 0.4006f }, tube },
        { "tape amount +0.00009", {}, { 48000.0f, 50.0f, 0.3f, 0.20009f }, none },
        { "tape amount +0.00012", {}, { 48000.0f, 50.0f, 0.3f, 0.20012f }, tape },
        { "tape drive +0.00015", {}, { 48000.0f, 50.0f, 0.30015f }, none },
        { "tape drive +0.00025", {}, { 48000.0f, 50.0f, 0.30025f }, tape },
        { "rate +0.4", {}, { 48000.4f }, none },
        { "rate +0.6", {}, { 48000.6f }, tone | tube | tape | rate },
        { "tilt not finite", {}, { 48000.0f, nan }, tone },
        { "tilt finite again", { 48000.0f, nan }, {}, tone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneTubeTapePass pass;
        pass.prepare (vyn::test::specAt (48000.0));

        EXPECT_EQ (pass.updateCoefficients (c.first.fs, c.first.tilt, c.first.drive, c.first.amount, c.first.tubeAmount),
                   tone | tube | tape | rate)
            << "the first update after prepare recomputes everything";
        EXPECT_EQ (pass.updateCoefficients (c.second.fs, c.second.tilt, c.second.drive, c.second.amount, c.second.tubeAmount),
                   c.expected);
    }
}

// The threshold is measured from the last recomputation, not from the previous call. Going from 60
// to 60.015 skips the recomputation, then 60.03 is 0.03 away from the stored 60 and recomputes,
// even though that step alone is only 0.015.
TEST (ToneTubeTapePass, SmallChangesAccumulateAgainstTheLastRecomputation)
{
    ToneTubeTapePass pass;
    pass.prepare (vyn::test::specAt (44100.0));
    pass.updateCoefficients (44100.0f, 60.0f, 0.0f, 0.0f, 0.0f);

    EXPECT_EQ (pass.updateCoefficients (44100.0f, 60.015f, 0.0f, 0.0f, 0.0f), ToneTubeTapePass::noSets);
    EXPECT_EQ (pass.updateCoefficients (44100.0f, 60.03f, 0.0f, 0.0f, 0.0f), ToneTubeTapePass::toneSets)
        << "a slow glide must not stay below the threshold for ever";
}

TEST (ToneTubeTapePass, SlowInputsCatchUpWhileOthersMoveEveryBlock)
{
    // At 192 kHz in blocks of 32 samples a 90 ms glide moves an input by less than its threshold
    // per block. While another input moves beyond its threshold every block, the slow one must
    // still be recomputed once its creep adds up, and end where a direct design puts it.
    constexpr double fs = 192000.0;
    constexpr int numBlocks = 540; // 0.09 s in blocks of 32

    struct Inputs
    {
        float tilt, tape, tube;
    };

    const struct
    {
        const char* name;
        Inputs from, to;
    } cases[] = {
        { "tilt creeps, tape moves", { 50.0f, 0.0f, 0.0f }, { 53.0f, 0.5f, 0.0f } },
        { "tube creeps, tilt moves", { 0.0f, 0.0f, 0.2f }, { 40.0f, 0.0f, 0.25f } },
        { "tape creeps, tube moves", { 50.0f, 0.3f, 0.0f }, { 50.0f, 0.33f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneTubeTapePass pass;
        pass.prepare (vyn::test::specAt (fs));

        // The loop runs from block 0 to numBlocks inclusive, so t runs exactly from 0 to 1 and the
        // last update uses the target values. A 3-unit tilt glide moves about 0.0056 per block,
        // below the tilt threshold.
        for (int block = 0; block <= numBlocks; ++block)
        {
            const auto t = (float) block / (float) numBlocks;
            const auto tilt = c.from.tilt + t * (c.to.tilt - c.from.tilt);
            const auto tape = c.from.tape + t * (c.to.tape - c.from.tape);
            const auto tube = c.from.tube + t * (c.to.tube - c.from.tube);
            pass.updateCoefficients ((float) fs, tilt, tapeDriveCurve (tape), tape, tube);
        }

        // Builds fresh coefficients from a design array and measures them, giving a reference for
        // the pass's cached filters. The check allows 0.01 dB of difference.
        const auto direct = [] (const BiquadArray& design, double hz)
        {
            return magnitudeDb (*makeBiquad (design), hz, fs);
        };

        // Uses the same drive curve as the updates above, so the reference matches the pass's
        // final inputs.
        const auto tapeSets = TapeStage::amountSets (fs, c.to.tape, tapeDriveCurve (c.to.tape));
        const auto& tone = pass.getToneEq();
        const auto& tube = pass.getTube();
        const auto& tape = pass.getTape();

        const struct
        {
            const char* role;
            const BiquadCoefficients& used;
            BiquadArray expected;
            double hz;
        } roles[] = {
            { "tone low shelf", tone.getLowShelf(), ToneEq::lowShelf (fs, c.to.tilt), 30.0 },
            { "tone high shelf", tone.getHighShelf(), ToneEq::highShelf (fs, c.to.tilt), 8000.0 },
            { "tone peak", tone.getPeak(), ToneEq::peak (fs, c.to.tilt), 1500.0 },
            { "tube pre", tube.getPre(), TubeStage::preEmphasis (fs, c.to.tube), 1500.0 },
            { "tube post", tube.getPost(), TubeStage::postEmphasis (fs, c.to.tube), 5500.0 },
            { "tape pre-emphasis", tape.getPreEmphasis(), tapeSets.preEmphasis, 15000.0 },
            { "tape de-emphasis", tape.getDeEmphasis(), tapeSets.deEmphasis, 15000.0 },
            { "tape 4 kHz shelf", tape.getShelf4k(), tapeSets.shelf4k, 10000.0 },
            { "tape 10 kHz shelf", tape.getShelf10k(), tapeSets.shelf10k, 15000.0 },
            { "tape 5.5 kHz peak", tape.getPeak5k5(), tapeSets.peak5k5, 5500.0 },
        };

        for (const auto& r : roles)
            EXPECT_NEAR (magnitudeDb (r.used, r.hz, fs), direct (r.expected, r.hz), 0.01) << r.role;
    }
}

// Both states' filters hold the pass's own coefficient object. An update overwrites its storage in
// place, so the raw pointer is unchanged and every attached filter sees the new shape without
// re-attaching.
TEST (ToneTubeTapePass, UpdatesRewriteTheSharedCoefficientsInPlace)
{
    ToneTubeTapePass pass;
    pass.prepare (vyn::test::specAt (48000.0));

    PassState first, second;
    pass.attach (first);
    pass.attach (second);

    const auto& lowShelf = pass.getToneEq().getLowShelf();
    const auto* storage = lowShelf.getRawCoefficients();
    EXPECT_EQ (first.tone.lowShelf.getCoefficients().get(), &lowShelf);
    EXPECT_EQ (second.tone.lowShelf.getCoefficients().get(), &lowShelf);

    const auto before = magnitudeDb (lowShelf, 20.0, 48000.0);
    pass.updateCoefficients (48000.0f, 0.0f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ (lowShelf.getRawCoefficients(), storage);
    // Before any update after prepare, the low shelf measures flat at 20 Hz. Tilt 0 then lifts it
    // by more than 20 dB.
    EXPECT_NEAR (before, 0.0, 1.0e-4);
    EXPECT_GT (magnitudeDb (*second.tone.lowShelf.getCoefficients(), 20.0, 48000.0), 20.0)
        << "every attached filter sees the new shape";
}

// Tilt 50 with zero drive and amounts, and a default context with every stage inactive. Both
// positions must return the noise bit for bit, and the same state is carried through both runs.
TEST (ToneTubeTapePass, NeutralPassLeavesTheSignalUnchanged)
{
    ToneTubeTapePass pass;
    pass.prepare (vyn::test::specAt (48000.0));
    PassState state;
    pass.attach (state);
    pass.updateCoefficients (48000.0f, 50.0f, 0.0f, 0.0f, 0.0f);

    PassControls controls;
    controls.tubeSmoother.reset (48000.0, PassControls::rampSeconds);
    controls.tapeSmoother.reset (48000.0, PassControls::rampSeconds);

    auto left = noise (512, 1);
    auto right = noise (512, 2);
    const auto inLeft = left, inRight = right;
    float* channels[] = { left.data(), right.data() };

    for (auto post : { false, true })
    {
        PassContext context; // tone, tube and tape inactive, no hold
        pass.process (state, channels, 2, 512, post, context, controls);
        EXPECT_EQ (left, inLeft);
        EXPECT_EQ (right, inRight);
    }
}

// Tilt 0 with the tube at full amount. Each position gets a freshly attached state, and the
// smoother starts at 1, so any difference comes from the order alone.
TEST (ToneTubeTapePass, ToneRunsBeforeOrAfterTheTube)
{
    // The tone EQ and the saturating tube do not commute: the position must change the result.
    ToneTubeTapePass pass;
    pass.prepare (vyn::test::specAt (48000.0));
    pass.updateCoefficients (48000.0f, 0.0f, 0.0f, 0.0f, 1.0f);

    // Index 0 holds the pre-position output, index 1 the post-position output.
    std::vector<float> outputs[2];

    for (auto post : { false, true })
    {
        PassState state;
        pass.attach (state);
        PassControls controls;
        controls.tubeSmoother.setCurrentAndTargetValue (1.0f);

        PassContext context;
        context.toneActive = true;
        context.tubeActive = true;

        auto samples = noise (2048, 3);
        float* channels[] = { samples.data() };
        pass.process (state, channels, 1, 2048, post, context, controls);
        outputs[post ? 1 : 0] = samples;
    }

    // Largest absolute sample difference between the two orders; it must exceed 0.05 on noise in
    // the range -0.5 to 0.5.
    double difference = 0.0;

    for (size_t i = 0; i < outputs[0].size(); ++i)
        difference = juce::jmax (difference, (double) std::abs (outputs[0][i] - outputs[1][i]));

    EXPECT_GT (difference, 0.05);
}
