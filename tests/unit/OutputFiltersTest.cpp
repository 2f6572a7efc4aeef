/*
 * Tests the output filter stage. Its user high-pass and low-pass glide their cut-offs and fade
 * their enables when new targets are set, and process also applies fixed filters: a DC blocker and
 * a low-pass near the top of the band. Each test prepares a fresh OutputFilters from the two
 * cut-off parameter values through cutoffs(), and may then set new targets. It feeds seeded noise
 * or sines through run() in blocks and judges the result with gainDb, peak or exact comparison.
 * Further tests hold DcBlocker to a double-precision reference and the user filters to
 * juce::dsp::StateVariableTPTFilter.
 */
#include "StageTestSupport.h"
#include <dsp/OutputFilters.h>
#include <parameters/CutoffMapping.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Parameter values used here for "off": 0 Hz for the low cut, and 20001 Hz, one above the 20000 Hz
// top, for the high cut.
constexpr float hpOff = 0.0f;
constexpr float lpOff = 20001.0f;

using ProcessFn = void (OutputFilters::*) (float* const*, int, int) noexcept;

/** The filters' settings for the two cut-off parameters' values, as the processor hands them on. */
OutputFilters::Cutoffs cutoffs (float lowCutParameter, float highCutParameter)
{
    // Goes through the cutoff:: mapping, in Cutoffs order: high-pass on and its Hz, then low-pass
    // on and its Hz.
    return { cutoff::isHpfOn (lowCutParameter), cutoff::hpfSettingHz (lowCutParameter),
             cutoff::isLpfOn (highCutParameter), cutoff::lpfSettingHz (highCutParameter) };
}

/** Runs a mono signal through one of the stage's process functions in host-sized blocks. */
void run (OutputFilters& f, std::vector<float>& signal, ProcessFn fn = &OutputFilters::process, int blockSize = 512)
{
    // When the length is not a multiple of blockSize, the last block is shorter. For example,
    // 20000 samples in 512-sample blocks end with a 32-sample block.
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* channel = signal.data() + start;
        const auto n = (int) std::min ((size_t) blockSize, signal.size() - start);
        (f.*fn) (&channel, 1, n);
    }
}

// Starts at phase zero, which gainDb relies on when it rebuilds the same phase for its sample
// indices.
std::vector<float> sine (double sampleRate, double hz, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> s ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);

    return s;
}

// Noise scaled to [-amplitude, amplitude) with a fixed seed, so a case can be rerun with the same
// input.
std::vector<float> noise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> s ((size_t) numSamples);

    for (auto& v : s)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return s;
}

/** Level of a sine after the given processing, in dB relative to its input, measured over a
    whole number of cycles in the second half of one second. */
double gainDb (OutputFilters& f, double sampleRate, double hz, ProcessFn fn)
{
    // One second of a unit sine. The transient of the filter's start-up falls in the first half,
    // which is not measured.
    const auto total = (int) sampleRate;
    auto signal = sine (sampleRate, hz, total);
    run (f, signal, fn);

    // Whole cycles in the second half. At 48 kHz and 100 Hz, cycles = floor(0.5 * 48000 * 100 /
    // 48000) = 50 and n = 24000, the last half second.
    const auto cycles = std::floor (0.5 * total * hz / sampleRate);
    const auto n = (int) std::round (cycles * sampleRate / hz);
    double inPhase = 0.0, quadrature = 0.0;

    for (int i = total - n; i < total; ++i)
    {
        const auto w = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
        inPhase += signal[(size_t) i] * std::sin (w);
        quadrature += signal[(size_t) i] * std::cos (w);
    }

    // Correlating with sine and cosine over whole cycles picks out the amplitude at the probe
    // frequency whatever phase shift the filter adds. Because the input amplitude is 1, this
    // amplitude in dB is the gain.
    const auto amplitude = 2.0 * std::sqrt (inPhase * inPhase + quadrature * quadrature) / n;
    return 20.0 * std::log10 (amplitude);
}

bool allFinite (const std::vector<float>& s)
{
    return std::all_of (s.begin(), s.end(), [] (float v) { return std::isfinite (v); });
}

// Largest magnitude from index from onwards, so callers can skip a settling start.
float peak (const std::vector<float>& s, size_t from = 0)
{
    float p = 0.0f;

    for (auto i = from; i < s.size(); ++i)
        p = std::max (p, std::abs (s[i]));

    return p;
}
} // namespace

TEST (OutputFilters, BothOffPassTheSignalUnchanged)
{
    // Noise at 1.5, beyond full scale, must come back bit for bit at every rate. So with both
    // filters off, processUserFilters changes no sample.
    for (const auto rate : { 44100.0, 48000.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        OutputFilters f;
        f.prepare (vyn::test::specAt (rate), cutoffs (hpOff, lpOff));
        const auto input = noise (20000, 1.5f, 7);
        auto output = input;
        run (f, output, &OutputFilters::processUserFilters);
        EXPECT_EQ (output, input);
    }

    // Also once filters that were on have faded out: their states keep running underneath.
    OutputFilters f;
    // Both filters are on while warming up, so their states hold signal. They are then turned off,
    // and 0.1 s at 48 kHz is run; the asserts confirm both fades reached 0 before the exact
    // comparison.
    f.prepare (vyn::test::specAt (48000.0), cutoffs (120.0f, 3000.0f));
    auto warmUp = noise (4800, 1.0f, 8);
    run (f, warmUp, &OutputFilters::processUserFilters);
    f.setTargets (cutoffs (hpOff, lpOff));
    auto fade = noise (4800, 1.0f, 9);
    run (f, fade, &OutputFilters::processUserFilters);
    ASSERT_EQ (f.getLowCutEnable(), 0.0f);
    ASSERT_EQ (f.getHighCutEnable(), 0.0f);
    const auto input = noise (4800, 1.0f, 10);
    auto output = input;
    run (f, output, &OutputFilters::processUserFilters);
    EXPECT_EQ (output, input);
}

TEST (OutputFilters, FixedFiltersActWithBothUserFiltersOff)
{
    OutputFilters f;
    f.prepare (vyn::test::specAt (48000.0), cutoffs (hpOff, lpOff));
    // One second of DC at 0.5 through process; only the last 0.1 s, from sample 43200, is checked.
    std::vector<float> dc (48000, 0.5f);
    run (f, dc);
    EXPECT_LT (peak (dc, 43200), 1e-3f) << "the DC blocker removes a constant offset";
}

TEST (OutputFilters, CutoffResponse)
{
    struct Case
    {
        double rate;
        float lowCut, highCut;
        double probeHz, expectedDb, toleranceDb;
    };

    // Each filter is probed at -3.01 dB at its cut-off and at about -24 dB two octaves beyond it.
    // That is 25 Hz under a 100 Hz high-pass and 4000 Hz over a 1000 Hz low-pass, 12 dB per
    // octave. The 0 dB probes check that the pass band stays flat.
    const Case cases[] = {
        { 48000.0, 100.0f, lpOff, 100.0, -3.01, 0.05 },
        { 48000.0, 100.0f, lpOff, 25.0, -24.1, 0.3 },
        { 44100.0, 100.0f, lpOff, 100.0, -3.01, 0.05 },
        { 48000.0, 100.0f, lpOff, 5000.0, 0.0, 0.05 },
        { 48000.0, hpOff, 1000.0f, 1000.0, -3.01, 0.05 },
        { 44100.0, hpOff, 1000.0f, 1000.0, -3.01, 0.05 },
        { 48000.0, hpOff, 1000.0f, 100.0, 0.0, 0.05 },
        { 48000.0, hpOff, 1000.0f, 4000.0, -24.1, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz rate, HP " + juce::String (c.lowCut) + ", LP "
                      + juce::String (c.highCut) + ", probe " + juce::String (c.probeHz));
        OutputFilters f;
        f.prepare (vyn::test::specAt (c.rate), cutoffs (c.lowCut, c.highCut));
        // processUserFilters leaves a signal unchanged with both filters off, so it adds no DC
        // blocker and this measures the user filters alone.
        EXPECT_NEAR (gainDb (f, c.rate, c.probeHz, &OutputFilters::processUserFilters), c.expectedDb, c.toleranceDb);
    }
}

TEST (OutputFilters, CutoffGlidesOverItsRampTime)
{
    struct Case
    {
        const char* name;
        float fromLow, fromHigh, toLow, toHigh;
        double seconds;
        bool lowPass;
    };

    // The high-pass glides over 0.04 s and the low-pass over 0.025 s. At 48 kHz that is 1920 and
    // 1200 samples; at 44100 Hz, floor gives 1764 and 1102.
    const Case cases[] = {
        { "high-pass 100 to 200 Hz", 100.0f, lpOff, 200.0f, lpOff, 0.04, false },
        { "low-pass 1000 to 4000 Hz", hpOff, 1000.0f, hpOff, 4000.0f, 0.025, true },
    };

    for (const auto rate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            OutputFilters f;
            f.prepare (vyn::test::specAt (rate), cutoffs (c.fromLow, c.fromHigh));
            f.setTargets (cutoffs (c.toLow, c.toHigh));

            const auto length = (int) std::floor (c.seconds * rate);
            const auto from = c.lowPass ? c.fromHigh : c.fromLow;
            const auto to = c.lowPass ? c.toHigh : c.toLow;
            // length - 1 samples leave the glide one sample short of its end; the single extra
            // sample below finishes it.
            auto signal = noise (length - 1, 0.5f, 11);
            const int block = 64;
            int done = 0;

            // At every block's end the filters run at the glide's current, whole-Hz value.
            while (done < length - 1)
            {
                const auto n = std::min (block, length - 1 - done);
                float* p = signal.data() + done;
                f.process (&p, 1, n);
                done += n;

                // Linear from start to target by the share of length done, rounded to whole Hz.
                // For 100 to 200 Hz over 1920 samples, after the first 64 samples this is
                // round(100 + 100 * 64 / 1920) = round(103.33) = 103.
                const auto expected = std::round (from + (to - from) * (float) done / (float) length);
                const auto applied = c.lowPass ? f.getAppliedHighCut() : f.getAppliedLowCut();
                ASSERT_NEAR (applied, expected, 1.0f) << "after " << done << " samples";
            }

            // Still gliding one sample before the end. The extra sample ends the glide, and the
            // applied cut-off lands exactly on the target.
            EXPECT_TRUE (f.isGliding());

            float last = 0.0f;
            float* p = &last;
            f.process (&p, 1, 1);
            EXPECT_FALSE (f.isGliding());
            EXPECT_EQ (c.lowPass ? f.getAppliedHighCut() : f.getAppliedLowCut(), to);
        }
    }
}

TEST (OutputFilters, GlideFollowsWithinLongBlocks)
{
    // The coefficients must follow a glide inside a block, not only at its end: one block that
    // spans the whole glide sounds like the same glide cut into 32-sample blocks.
    const double rate = 48000.0;
    const auto input = sine (rate, 150.0, 2048, 0.8f);

    auto glideIn = [&] (int blockSize)
    {
        OutputFilters f;
        f.prepare (vyn::test::specAt (rate), cutoffs (100.0f, lpOff));
        f.setTargets (cutoffs (2000.0f, lpOff));
        auto s = input;
        run (f, s, &OutputFilters::processUserFilters, blockSize);
        return s;
    };

    // The same sine and the same glide, differing only in block size: one 2048-sample block
    // against 64 blocks of 32.
    const auto longBlock = glideIn (2048);
    const auto shortBlocks = glideIn (32);
    float worst = 0.0f;

    for (size_t i = 0; i < input.size(); ++i)
        worst = std::max (worst, std::abs (longBlock[i] - shortBlocks[i]));

    // The bound holds for the single worst sample of the whole run.
    EXPECT_LT (worst, 0.01f);

    // Against no glide at all the difference is plain, so the long block did glide.
    OutputFilters frozen;
    frozen.prepare (vyn::test::specAt (rate), cutoffs (100.0f, lpOff));
    auto held = input;
    run (frozen, held, &OutputFilters::processUserFilters, 2048);
    float apart = 0.0f;

    for (size_t i = 0; i < input.size(); ++i)
        apart = std::max (apart, std::abs (longBlock[i] - held[i]));

    EXPECT_GT (apart, 0.2f) << apart;
}

TEST (OutputFilters, EnableFadesOverItsRampTime)
{
    struct Case
    {
        const char* name;
        bool lowPass;
        float onValue;
        double seconds;
    };

    // The enable fades over 0.04 s for the high-pass and 0.03 s for the low-pass.
    const Case cases[] = {
        { "high-pass at 80 Hz", false, 80.0f, 0.04 },
        { "low-pass at 5000 Hz", true, 5000.0f, 0.03 },
    };

    for (const auto rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            // At 44100 Hz the high-pass fade is floor(1764) = 1764 samples. After 882 samples,
            // enable should therefore be 1 - 882 / 1764 = 0.5.
            const auto length = (int) std::floor (c.seconds * rate);
            OutputFilters f;
            f.prepare (vyn::test::specAt (rate), cutoffs (c.lowPass ? hpOff : c.onValue, c.lowPass ? c.onValue : lpOff));
            auto enable = [&] { return c.lowPass ? f.getHighCutEnable() : f.getLowCutEnable(); };
            auto cut = [&] { return c.lowPass ? f.getAppliedHighCut() : f.getAppliedLowCut(); };
            ASSERT_EQ (enable(), 1.0f);

            // Off: fades out linearly with the cut-off frozen.
            f.setTargets (cutoffs (hpOff, lpOff));
            auto signal = noise (length, 0.5f, 12);
            float* p = signal.data();
            f.process (&p, 1, length / 2);
            EXPECT_NEAR (enable(), 1.0f - (float) (length / 2) / (float) length, 1e-4f);
            // Stops one sample short so enable is still above 0; the last sample brings it exactly
            // to 0. The cut-off keeps its on value throughout the fade.
            f.process (&p, 1, length - length / 2 - 1);
            EXPECT_GT (enable(), 0.0f);
            f.process (&p, 1, 1);
            EXPECT_EQ (enable(), 0.0f);
            EXPECT_EQ (cut(), c.onValue);

            // On again: fades in over the same time.
            f.setTargets (cutoffs (c.lowPass ? hpOff : c.onValue, c.lowPass ? c.onValue : lpOff));
            // Fading back in takes the same length: still below 1 one sample before the end, then
            // exactly 1.
            f.process (&p, 1, length - 1);
            EXPECT_LT (enable(), 1.0f);
            f.process (&p, 1, 1);
            EXPECT_EQ (enable(), 1.0f);
            EXPECT_EQ (cut(), c.onValue);
        }
    }
}

TEST (OutputFilters, SkipMovesTheGlideButHoldsTheFade)
{
    OutputFilters f;
    // A full second skipped after the high-pass is switched off leaves enable at 1, so skip does
    // not advance the fade.
    f.prepare (vyn::test::specAt (48000.0), cutoffs (100.0f, lpOff));
    f.setTargets (cutoffs (hpOff, lpOff));
    f.skip (48000);
    EXPECT_EQ (f.getLowCutEnable(), 1.0f) << "the fade resumes when the wet path does";

    // Preparing again starts over at 100 Hz. The glide to 300 Hz takes 1920 samples at 48 kHz, so
    // after 1919 skipped samples it is still gliding and one more ends it.
    f.prepare (vyn::test::specAt (48000.0), cutoffs (100.0f, lpOff));
    f.setTargets (cutoffs (300.0f, lpOff));
    f.skip (1919);
    EXPECT_TRUE (f.isGliding());
    f.skip (1);
    EXPECT_FALSE (f.isGliding());

    std::vector<float> s (1, 0.0f);
    // After the skips, the applied cut-off is read once a sample has been processed.
    run (f, s);
    EXPECT_EQ (f.getAppliedLowCut(), 300.0f);
}

TEST (OutputFilters, UltrasonicCutoff)
{
    struct Case
    {
        double rate;
        float expectedHz;
    };

    // Each expected limit is the smaller of 20000 Hz and 0.49 times the rate: 0.49 * 32000 = 15680
    // and 0.49 * 22050 = 10804.5, while 0.49 * 44100 = 21609 is above 20000.
    const Case cases[] = { { 44100.0, 20000.0f }, { 48000.0, 20000.0f }, { 32000.0, 15680.0f }, { 22050.0, 10804.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OutputFilters f;
        f.prepare (vyn::test::specAt (c.rate), cutoffs (hpOff, lpOff));
        EXPECT_FLOAT_EQ (f.getUltrasonicCutoff(), c.expectedHz);
        // The fixed filters alone give -3 dB at the limit and stay flat at a quarter of it.
        EXPECT_NEAR (gainDb (f, c.rate, c.expectedHz, &OutputFilters::processFixedFilters), -3.01, 0.1);
        EXPECT_NEAR (gainDb (f, c.rate, 0.25 * c.expectedHz, &OutputFilters::processFixedFilters), 0.0, 0.1);

        // The user low-pass, on at its top or off, is held to the same limit.
        EXPECT_FLOAT_EQ (f.getAppliedHighCut(), c.expectedHz);
        // With the user low-pass turned on at 20000 Hz, 4096 samples of process let any glide
        // settle. The applied value must still equal the limit.
        f.setTargets (cutoffs (hpOff, 20000.0f));
        std::vector<float> s (4096, 0.0f);
        run (f, s);
        EXPECT_FLOAT_EQ (f.getAppliedHighCut(), c.expectedHz);
    }
}

TEST (OutputFilters, HighPassNearNyquistStaysFinite)
{
    // The filters run while disabled, so a cut-off above Nyquist would poison the output for
    // good even with the high-pass off.
    for (const auto rate : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        {
            OutputFilters f;
            f.prepare (vyn::test::specAt (rate), cutoffs (20000.0f, lpOff));
            // At 22050 Hz, a 20000 Hz setting lies above the 11025 Hz Nyquist frequency, so the
            // applied cut-off must come down to at most nyquistFraction times the rate.
            EXPECT_LE (f.getAppliedLowCut(), (float) (cutoff::nyquistFraction * rate));
            auto s = noise ((int) rate, 1.0f, 13);
            run (f, s);
            EXPECT_TRUE (allFinite (s));
            // A peak bound of 4 for noise at amplitude 1 catches growth that stays finite.
            EXPECT_LT (peak (s), 4.0f);
        }
        {
            OutputFilters f;
            f.prepare (vyn::test::specAt (rate), cutoffs (hpOff, lpOff));
            // This time the high-pass starts off, glides up to 17000 Hz and is then switched off
            // again. The output while off must stay finite and bounded.
            f.setTargets (cutoffs (17000.0f, lpOff));
            auto on = noise ((int) rate, 1.0f, 14);
            run (f, on);
            f.setTargets (cutoffs (hpOff, lpOff));
            auto off = noise ((int) rate, 1.0f, 15);
            run (f, off);
            EXPECT_TRUE (allFinite (on));
            EXPECT_TRUE (allFinite (off));
            EXPECT_LT (peak (off), 4.0f);
        }
    }
}

TEST (OutputFilters, BoundedForLongDcAndLowFrequency)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);

        OutputFilters f;
        f.prepare (vyn::test::specAt (rate), cutoffs (hpOff, lpOff));

        // 20 s of DC at 0.5 plus 3 Hz and 40 Hz tones, at most 0.9 before filtering. From 44.1 kHz
        // up to 384 kHz the output must stay finite and below 1.5.
        const auto total = (int) (20.0 * rate);
        std::vector<float> s ((size_t) total);

        for (int i = 0; i < total; ++i)
        {
            const auto t = i / rate;
            s[(size_t) i] = 0.5f + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)
                            + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 40.0 * t);
        }

        run (f, s, &OutputFilters::process, 4096);
        EXPECT_TRUE (allFinite (s));
        EXPECT_LT (peak (s), 1.5f);

        // The offset is gone by the end: what is left averages to about zero over a second.
        const auto lastSecond = (size_t) (total - (int) rate);
        double mean = 0.0;

        for (auto i = lastSecond; i < s.size(); ++i)
            mean += s[i];

        EXPECT_LT (std::abs (mean / rate), 0.01);
    }
}

TEST (DcBlocker, RemovesDcAtEveryRate)
{
    for (const auto rate : { 22050.0, 44100.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        DcBlocker d;
        d.prepare (vyn::test::specAt (rate));

        // Five seconds of constant 0.25 on the left and -0.5 on the right. The output must settle
        // below 1e-3 by the last sample and never peak past 0.3 and 0.6.
        std::vector<float> left ((size_t) (5.0 * rate), 0.25f), right ((size_t) (5.0 * rate), -0.5f);
        float* channels[] = { left.data(), right.data() };
        d.process (channels, 2, (int) left.size());
        EXPECT_TRUE (allFinite (left));
        EXPECT_TRUE (allFinite (right));
        EXPECT_LT (std::abs (left.back()), 1e-3f);
        EXPECT_LT (std::abs (right.back()), 1e-3f);
        EXPECT_LT (peak (left), 0.3f);
        EXPECT_LT (peak (right), 0.6f);
    }
}

TEST (DcBlocker, AddsNoRoundingNoise)
{
    // Far above 10 Hz the blocker is a pure gain and phase shift. What it adds beyond that
    // (its rounding noise, which follows the signal) must stay far below audibility; a
    // single-precision version of the same filter is at -71 dB at 48 kHz and -44 dB at 192 kHz.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        DcBlocker d;
        d.prepare (vyn::test::specAt (rate));

        const auto frequency = 1000.0;
        const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
        // A double-precision high-pass with the blocker's own cut-off and Q gives the expected
        // complex gain at 1 kHz.
        const auto c = juce::dsp::IIR::Coefficients<double>::makeHighPass (rate, DcBlocker::cutoffHz, DcBlocker::q);
        const auto response = std::complex<double> (c->getMagnitudeForFrequency (frequency, rate), 0.0)
                              * std::polar (1.0, c->getPhaseForFrequency (frequency, rate));

        const auto total = (int) (3.0 * rate);
        std::vector<float> samples ((size_t) total);

        for (int i = 0; i < total; ++i)
            samples[(size_t) i] = 0.25f * (float) std::sin (w * i);

        float* channels[] = { samples.data() };
        d.process (channels, 1, total);

        double error = 0.0, signal = 0.0;

        // The first second is skipped so the start-up transient does not count. The rest is
        // compared with the steady-state sine that the reference predicts.
        for (auto i = (int) rate; i < total; ++i)
        {
            const auto expected = 0.25 * std::abs (response) * std::sin (w * i + std::arg (response));
            const auto difference = (double) samples[(size_t) i] - expected;
            error += difference * difference;
            signal += expected * expected;
        }

        // The ratio of error energy to signal energy must stay below -120 dB at every rate.
        EXPECT_LT (10.0 * std::log10 (error / signal), -120.0);
    }
}

TEST (OutputFilters, UserFiltersMatchJucesStateVariableFilter)
{
    // The high-pass and low-pass are computed in the stage's own loop; sample for sample they
    // must be juce::dsp::StateVariableTPTFilter, blended in by their (here settled) enables.
    const struct
    {
        double rate;
        float lowCut, highCut;
    } cases[] = { { 44100.0, 30.0f, 18000.0f }, { 48000.0, 250.0f, 2500.0f }, { 96000.0, 1200.0f, 9000.0f },
                  { 22050.0, 20000.0f, 9000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");
        OutputFilters f;
        f.prepare (vyn::test::specAt (c.rate), cutoffs (c.lowCut, c.highCut));

        // The ProcessSpec gives the rate, a maximum block of 1 sample and 2 channels, since the
        // reference runs one sample at a time on both channels.
        juce::dsp::StateVariableTPTFilter<float> hp, lp;

        for (auto* filter : { &hp, &lp })
        {
            filter->prepare ({ c.rate, 1, 2 });
            filter->setResonance (OutputFilters::resonance);
        }

        hp.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        lp.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        // The same cutoff:: limiting is applied, so the 22050 Hz case with a 20000 Hz high-pass is
        // compared at its limited cut-off.
        hp.setCutoffFrequency (cutoff::hpfEffectiveCutoff (c.lowCut, c.rate));
        lp.setCutoffFrequency (cutoff::lpfEffectiveCutoff (c.highCut, c.rate));

        auto left = noise (3000, 0.8f, 21), right = noise (3000, 0.8f, 22);
        auto expectedLeft = left, expectedRight = right;

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Each sample goes through the high-pass and then the low-pass, each blended with its
            // input at an enable of 1. Because EXPECT_EQ below demands identical floats, the blend
            // is written out as x + 1 * (y - x) rather than simplified.
            for (auto [channel, sample] : { std::pair<int, float*> { 0, &expectedLeft[i] }, { 1, &expectedRight[i] } })
            {
                auto x = *sample;
                x = x + 1.0f * (hp.processSample (channel, x) - x);
                *sample = x + 1.0f * (lp.processSample (channel, x) - x);
            }
        }

        // The stage runs in 512-sample blocks while the reference runs sample by sample, so equal
        // output also shows that block size does not change the result.
        for (size_t start = 0; start < left.size(); start += 512)
        {
            float* channels[] = { left.data() + start, right.data() + start };
            f.processUserFilters (channels, 2, (int) std::min ((size_t) 512, left.size() - start));
        }

        EXPECT_EQ (left, expectedLeft);
        EXPECT_EQ (right, expectedRight);
    }
}
