// The output section as part of the processor's chain: V3 drift, cross-feed, output filters and
// limiter behind the output gain, driven through the parameters and further settings.

#include "ChainTestSupport.h"

#include <dsp/PeakLimiter.h>
#include <parameters/CutoffMapping.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vyn::test;

/** Amplitude of the component at hz in samples from..end, fitted over whole cycles. */
double amplitudeAt (const std::vector<float>& samples, size_t from, double hz, double sampleRate)
{
    const auto available = (double) (samples.size() - from);
    const auto cycles = std::floor (available * hz / sampleRate);
    const auto n = (size_t) std::round (cycles * sampleRate / hz);
    double inPhase = 0.0, quadrature = 0.0;

    for (size_t i = from; i < from + n; ++i)
    {
        const auto w = juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate;
        inPhase += samples[i] * std::sin (w);
        quadrature += samples[i] * std::cos (w);
    }

    return 2.0 * std::sqrt (inPhase * inPhase + quadrature * quadrature) / (double) n;
}

double rmsDb (const std::vector<float>& samples, size_t from, size_t to)
{
    return 20.0 * std::log10 (rmsOf (samples, from, to));
}
} // namespace

TEST (OutputSectionInChain, CutoffParametersReachTheFilters)
{
    // Set before prepareToPlay, or changed while running (the cut-off glides there and the
    // filter fades in): either way the filter sits where the parameter says.
    constexpr double rate = 48000.0;

    const struct
    {
        const char* id;
        float hz;
        double probeHz, expectedDb, toleranceDb;
    } cases[] = {
        { ParameterIds::outLowCutFreq, 100.0f, 100.0, -3.0, 0.2 },
        { ParameterIds::outLowCutFreq, 100.0f, 25.0, -24.0, 1.0 },
        { ParameterIds::outHighCutFreq, 1000.0f, 1000.0, -3.0, 0.2 },
        { ParameterIds::outHighCutFreq, 1000.0f, 4000.0, -24.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        for (const auto beforePrepare : { true, false })
        {
            SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.hz) + " Hz, probed at " + juce::String (c.probeHz)
                          + (beforePrepare ? ", set before prepare" : ", set while running"));
            VantorraVynAudioProcessor processor;
            setParameter (processor, ParameterIds::trafoOn, 0.0f);

            if (beforePrepare)
                setParameter (processor, c.id, c.hz);

            processor.prepareToPlay (rate, 512);
            const auto input = sine (1, 48000, c.probeHz, 0.25f, rate);
            const auto output = processInBlocks (processor, input, 512, [&] (int block)
            {
                if (block == 2 && ! beforePrepare)
                    setParameter (processor, c.id, c.hz);
            });

            const auto gain = amplitudeAt (output[0], 24000, c.probeHz, rate) / 0.25;
            EXPECT_NEAR (20.0 * std::log10 (gain), c.expectedDb, c.toleranceDb);
        }
    }
}

TEST (OutputSectionInChain, HighPassNearNyquistKeepsTheOutputAlive)
{
    // At these rates a high-pass set to 17 or 20 kHz lies above Nyquist; the filter runs at
    // 0.49 x the rate instead. Uncapped it would blow up within a few hundred samples, every
    // block's wet signal would be thrown away by the chain's guard, and because the filter runs
    // while disabled too, that would go on after it was switched off.
    for (const auto rate : { 22050.0, 32000.0 })
    {
        for (const auto hz : { 17000.0f, 20000.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, high-pass at " + juce::String (hz));
            constexpr int blockSize = 256;
            const auto length = (int) rate;                 // half a second on, half a second off
            const auto offBlock = length / 2 / blockSize;

            const auto setUp = [rate] (VantorraVynAudioProcessor& processor)
            {
                processor.prepareToPlay (rate, blockSize);
                processor.getTapeDriftRandom().setSeed (5);
            };

            VantorraVynAudioProcessor filtered, reference;
            setUp (filtered);
            setUp (reference);

            const auto input = noise (2, length, 0.5f, 41);
            const auto output = processInBlocks (filtered, input, blockSize, [&] (int block)
            {
                setParameter (filtered, ParameterIds::outLowCutFreq, block < offBlock ? hz : cutoff::hpfOff);
            });
            const auto unfiltered = processInBlocks (reference, input, blockSize);

            ASSERT_TRUE (allFinite (output));

            for (size_t ch = 0; ch < 2; ++ch)
            {
                SCOPED_TRACE (ch);

                // Every block carries signal: none was silenced.
                for (size_t start = 0; start + blockSize <= output[ch].size(); start += blockSize)
                    ASSERT_GT (rmsOf (output[ch], start, start + blockSize), 1.0e-3) << "block at " << start;

                // While on, the filter takes away most of the band; once off, the output is that
                // of a processor that never had it on.
                const auto half = (size_t) offBlock * blockSize;
                EXPECT_LT (rmsDb (output[ch], half / 2, half), rmsDb (unfiltered[ch], half / 2, half) - 6.0);
                const auto lastQuarter = output[ch].size() * 3 / 4;
                EXPECT_LT (largestDifference (output[ch], unfiltered[ch], lastQuarter, output[ch].size()), 1.0e-3f);
            }
        }
    }
}

TEST (OutputSectionInChain, CrossfeedRunsWhetherV3IsOnOrOff)
{
    // A tone on the left, silence on the right: the right channel carries a thousandth of the
    // left. V3 at amount 0 runs the V3 drift stage without changing a sample, so its output is the
    // same as with V3 off; at amount 5 it colours the left channel and leaves the silent one
    // silent, so the leak is still all the right channel holds.
    constexpr double rate = 48000.0;

    const auto run = [] (bool v3, float amount)
    {
        VantorraVynAudioProcessor processor;
        setParameter (processor, ParameterIds::trafoOn, 0.0f);
        processor.setV3Enabled (v3);
        processor.setV3Amount (amount);
        processor.prepareToPlay (rate, 512);

        auto input = sine (2, 48000, 1000.0, 0.25f, rate);
        std::fill (input[1].begin(), input[1].end(), 0.0f);
        return processInBlocks (processor, input, 512);
    };

    const auto off = run (false, 5.0f);
    const auto atZero = run (true, 0.0f);
    const auto atFive = run (true, 5.0f);

    EXPECT_EQ (atZero, off);
    EXPECT_NE (atFive, off) << "the V3 drift stage is in the chain";

    for (const auto* output : { &off, &atFive })
    {
        const auto leakDb = rmsDb ((*output)[1], 4800, 48000) - rmsDb ((*output)[0], 4800, 48000);
        EXPECT_NEAR (leakDb, -60.0, 0.05);
    }

    // A mono bus has nothing to leak into: its one channel is that of a stereo bus without
    // cross-feed.
    VantorraVynAudioProcessor mono;
    setParameter (mono, ParameterIds::trafoOn, 0.0f);
    mono.prepareToPlay (rate, 512);
    const auto monoOut = processInBlocks (mono, sine (1, 48000, 1000.0, 0.25f, rate), 512);
    EXPECT_EQ (monoOut[0], off[0]);
}

TEST (OutputSectionInChain, LimiterHoldsTheFinalWetSignalBelowFullScale)
{
    // The limiter comes after every filter, so nothing after it can overshoot: a hot, heavily
    // coloured and filtered signal stays below the ceiling in "SAFE" and "AGGRO"; with "OFF" it
    // does not, which shows what the limiter holds back.
    constexpr double rate = 44100.0;

    const struct
    {
        int mode;
        bool limited;
    } cases[] = { { 1, true }, { 2, true }, { 0, false } };

    for (const auto& c : cases)
    {
        for (const auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.mode) + ", " + juce::String (numChannels) + " channels");
            VantorraVynAudioProcessor processor;
            setParameters (processor, { { ParameterIds::inputGain, 18.0f },
                                        { ParameterIds::outputGain, 12.0f },
                                        { ParameterIds::toneTilt, 100.0f },
                                        { ParameterIds::tubeMix, 100.0f },
                                        { ParameterIds::tapeMix, 100.0f },
                                        { ParameterIds::outLowCutFreq, 120.0f },
                                        { ParameterIds::outHighCutFreq, 6000.0f },
                                        { ParameterIds::clipMode, (float) c.mode } });
            processor.setV3Enabled (true);
            processor.setV3Amount (5.0f);
            processor.prepareToPlay (rate, 512);

            auto input = noise (numChannels, 44100, 0.8f, 43);
            const auto tone = sine (numChannels, 44100, 90.0, 0.5f, rate);

            for (size_t ch = 0; ch < input.size(); ++ch)
                for (size_t i = 0; i < input[ch].size(); ++i)
                    input[ch][i] += tone[ch][i];

            const auto output = processInBlocks (processor, input, 512);
            float peak = 0.0f;

            for (const auto& channel : output)
                for (const auto s : channel)
                    peak = juce::jmax (peak, std::abs (s));

            if (c.limited)
                EXPECT_LE (peak, PeakLimiter::ceiling);
            else
                EXPECT_GT (peak, 1.0f);
        }
    }
}
