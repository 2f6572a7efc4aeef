// The processor's audio callbacks, driven as a host drives them.

#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace vyn::test;

// Returns the level change in dB as 20·log10 of output RMS over input RMS, both taken from `from`
// to the end so that settling at the start is skipped. For example, an output RMS twice the
// input's gives about +6.02 dB. The input must have a non-zero RMS over that range.
double levelChangeDb (const std::vector<float>& input, const std::vector<float>& output, size_t from)
{
    return 20.0 * std::log10 (rmsOf (output, from, output.size()) / rmsOf (input, from, input.size()));
}

/** Settings under which the wet signal differs a lot from the dry one. */
void setColourfulSettings (VantorraVynAudioProcessor& processor)
{
    // Each of these settings moves the wet path far from the input: +12 dB in, full tube, 60 %
    // tape, strong tilt and −3 dB out. Tests start from these settings and override single
    // parameters.
    setParameters (processor, { { ParameterIds::inputGain, 12.0f },
                                { ParameterIds::tubeMix, 100.0f },
                                { ParameterIds::tapeMix, 60.0f },
                                { ParameterIds::toneTilt, 90.0f },
                                { ParameterIds::outputGain, -3.0f } });
}
} // namespace

// Two cases must do nothing and must not advance the meter counter: a processor that was never
// prepared, and a prepared processor given a zero-length buffer.
TEST (SignalChain, UnpreparedOrEmptyBuffersPassUntouched)
{
    VantorraVynAudioProcessor processor;
    auto input = noise (2, 256, 0.5f, 1);
    // The whole signal is compared with ==, so even a rounding change counts as a failure.
    EXPECT_EQ (processInBlocks (processor, input, 256), input);
    EXPECT_EQ (processor.getMeterBlockCounter(), 0);

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.getMeterBlockCounter(), 0);
}

TEST (SignalChain, DryPathIsBitExact)
{
    // The counts cover mono, stereo and channels beyond the stereo pair.
    const int channelCounts[] = { 1, 2, 4 };
    // Block size 1 and the odd size 17 test chunking. 512 equals the prepared size, and 40000 is
    // larger than it and covers the whole signal in one call.
    const int blockSizes[] = { 1, 17, 512, 40000 };

    for (auto bypass : { false, true })
    {
        for (auto numChannels : channelCounts)
        {
            for (auto blockSize : blockSizes)
            {
                SCOPED_TRACE (juce::String (bypass ? "bypass, " : "mix 0, ") + juce::String (numChannels) + " channels, blocks of "
                              + juce::String (blockSize));
                VantorraVynAudioProcessor processor;
                setColourfulSettings (processor);
                setParameter (processor, ParameterIds::inputGain, 24.0f);
                setParameter (processor, ParameterIds::outputGain, 24.0f);
                setParameter (processor, bypass ? ParameterIds::bypassOn : ParameterIds::globalMix, bypass ? 1.0f : 0.0f);
                processor.prepareToPlay (48000.0, 512);

                const auto input = noise (numChannels, 40000, 0.9f, 2);
                const auto output = processInBlocks (processor, input, blockSize);

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    // Only the first two channels carry audio. Every channel after them is
                    // expected to come out as exact zeros, whatever it held on input.
                    if (ch < 2)
                        EXPECT_EQ (output[(size_t) ch], input[(size_t) ch]) << "channel " << ch;
                    else
                        EXPECT_EQ (output[(size_t) ch], std::vector<float> (40000, 0.0f)) << "channel " << ch;
                }
            }
        }
    }
}

TEST (SignalChain, ExtraChannelsAreSilentOnTheWetPathToo)
{
    VantorraVynAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    const auto input = noise (4, 1024, 0.5f, 3);
    const auto output = processInBlocks (processor, input, 256);

    // The default settings change channel 0, which proves the wet chain ran. Channels 2 and 3 must
    // still be silenced.
    EXPECT_NE (output[0], input[0]) << "the transformer is on by default";
    EXPECT_EQ (output[2], std::vector<float> (1024, 0.0f));
    EXPECT_EQ (output[3], std::vector<float> (1024, 0.0f));
}

// The first block size, 64, produces the reference run. Every later size must match it within 1e-5
// on every sample. The sizes include 4096, the prepared maximum, and 17, which is smaller and odd.
TEST (SignalChain, SteadyOutputDoesNotDependOnTheBlockSize)
{
    const int blockSizes[] = { 64, 1000, 4096, 17 };
    Signal reference;

    for (auto blockSize : blockSizes)
    {
        SCOPED_TRACE (blockSize);
        VantorraVynAudioProcessor processor;
        setParameter (processor, ParameterIds::toneTilt, 80.0f);
        setParameter (processor, ParameterIds::tubeMix, 70.0f);
        setParameter (processor, ParameterIds::globalMix, 70.0f);
        setParameter (processor, ParameterIds::inputGain, 3.0f);
        setParameter (processor, ParameterIds::tonePost, 1.0f);
        processor.prepareToPlay (48000.0, 4096);

        auto input = noise (2, 48000, 0.2f, 4);

        // A sine of amplitude 0.4 at 0.05 rad per sample (about 382 Hz at 48 kHz) is added to the
        // noise, so the nonlinear stages see a steady tone as well as broadband input.
        for (auto& channel : input)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] += 0.4f * (float) std::sin (0.05 * (double) i);

        const auto output = processInBlocks (processor, input, blockSize);

        // The first iteration only stores its output and compares nothing.
        if (reference.empty())
        {
            reference = output;
            continue;
        }

        float largestDifference = 0.0f;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < output[ch].size(); ++i)
                largestDifference = juce::jmax (largestDifference, std::abs (output[ch][i] - reference[ch][i]));

        EXPECT_LT (largestDifference, 1.0e-5f);
    }
}

// With the transformer off and every other setting at its default, a 1 kHz sine must keep its
// level within 0.01 dB. Measuring starts at sample 9600, which is 0.2 s at 48 kHz.
TEST (SignalChain, NeutralWetPathPassesASineUnchanged)
{
    VantorraVynAudioProcessor processor;
    setParameter (processor, ParameterIds::trafoOn, 0.0f);
    processor.prepareToPlay (48000.0, 512);

    const auto input = sine (2, 48000, 1000.0, 0.5f, 48000.0);
    const auto output = processInBlocks (processor, input, 512);

    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (levelChangeDb (input[ch], output[ch], 9600), 0.0, 0.01);
}

// With default settings and a quiet 0.01 amplitude sine, the level is expected to rise by 0.36 dB
// ±0.02.
TEST (SignalChain, DefaultPathLiftsASineByTheTransformersGain)
{
    VantorraVynAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    const auto input = sine (2, 48000, 1000.0, 0.01f, 48000.0);
    const auto output = processInBlocks (processor, input, 512);

    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (levelChangeDb (input[ch], output[ch], 9600), 0.36, 0.02);
}

// Counts how many values the tape stage takes from its drift generator. At 0 % tape, 20 blocks
// must take none. At 50 % tape, they must take exactly one per block.
TEST (SignalChain, TapeOffDrawsNoRandomNumber)
{
    constexpr juce::int64 seed = 1234;

    const struct
    {
        float tapePercent;
        int blocks, expectedDraws;
    } cases[] = { { 0.0f, 20, 0 }, { 50.0f, 20, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tapePercent);
        VantorraVynAudioProcessor processor;
        setParameter (processor, ParameterIds::tapeMix, c.tapePercent);
        setParameter (processor, ParameterIds::tubeMix, 40.0f);
        processor.prepareToPlay (48000.0, 256);
        // The generator is seeded after prepareToPlay, so counting starts from a known state in
        // both cases.
        processor.getTapeDriftRandom().setSeed (seed);

        processInBlocks (processor, noise (2, 256 * c.blocks, 0.3f, 5), 256);

        // The reference generator is advanced by expectedDraws calls to nextFloat. The next
        // nextInt then matches the processor's only if the processor advanced its generator by
        // exactly that amount.
        juce::Random reference (seed);

        for (int i = 0; i < c.expectedDraws; ++i)
            reference.nextFloat();

        EXPECT_EQ (processor.getTapeDriftRandom().nextInt(), reference.nextInt());
    }
}

TEST (SignalChain, RePrepareAtAnotherRateEqualsAFreshInstance)
{
    // Tape off and the tilt settled at neutral: prepare keeps the tone hold count and the drift
    // generator on purpose, and everything else must start afresh.
    constexpr juce::int64 seed = 77;

    // The first run uses tape, tilt 20 and tube 80 at 44.1 kHz, so the chain holds a lot of state.
    // The second run below sets tilt to neutral and turns tape off for 0.5 s. This leaves the
    // state that prepareToPlay keeps equal to a fresh instance's.
    VantorraVynAudioProcessor used;
    setParameter (used, ParameterIds::tubeMix, 80.0f);
    setParameter (used, ParameterIds::tapeMix, 70.0f);
    setParameter (used, ParameterIds::toneTilt, 20.0f);
    setParameter (used, ParameterIds::globalMix, 60.0f);
    used.prepareToPlay (44100.0, 256);
    processInBlocks (used, noise (2, 22050, 0.5f, 6), 256);

    setParameter (used, ParameterIds::toneTilt, 50.0f);
    setParameter (used, ParameterIds::tapeMix, 0.0f);
    setParameter (used, ParameterIds::tubeMix, 30.0f);
    setParameter (used, ParameterIds::trafoOn, 0.0f);
    processInBlocks (used, noise (2, 22050, 0.5f, 7), 256);

    // The processor is re-prepared at a new rate and block size, and the generator is reseeded.
    // The fresh instance gets the same final settings, and the compared outputs must match bit for
    // bit.
    used.prepareToPlay (96000.0, 1024);
    used.getTapeDriftRandom().setSeed (seed);

    VantorraVynAudioProcessor fresh;
    setParameter (fresh, ParameterIds::tubeMix, 30.0f);
    setParameter (fresh, ParameterIds::trafoOn, 0.0f);
    setParameter (fresh, ParameterIds::globalMix, 60.0f);
    fresh.prepareToPlay (96000.0, 1024);
    fresh.getTapeDriftRandom().setSeed (seed);

    // The tape comes in during the compared run: both start it from the same state.
    const auto input = noise (2, 9600, 0.5f, 8);
    const auto first = processInBlocks (used, input, 1024);
    const auto second = processInBlocks (fresh, input, 1024);
    EXPECT_EQ (first, second);

    // Tape is switched on in both processors at the same sample. Equal output then also shows that
    // the drift generators and the tape state start out alike.
    setParameter (used, ParameterIds::tapeMix, 40.0f);
    setParameter (fresh, ParameterIds::tapeMix, 40.0f);
    const auto more = noise (2, 9600, 0.5f, 9);
    EXPECT_EQ (processInBlocks (used, more, 1024), processInBlocks (fresh, more, 1024));
}

TEST (SignalChain, FirstBlockAfterPrepareIsFullyWet)
{
    // The mix starts at its setting: a processor re-prepared after a bypassed run gives the same
    // first block as a fresh one, not a ramp from the earlier proportion.
    const auto setUp = [] (VantorraVynAudioProcessor& processor)
    {
        setParameter (processor, ParameterIds::trafoOn, 0.0f);
        setParameter (processor, ParameterIds::inputGain, 6.0f);
    };

    VantorraVynAudioProcessor reused, fresh;
    setUp (reused);
    setUp (fresh);

    setParameter (reused, ParameterIds::bypassOn, 1.0f);
    reused.prepareToPlay (48000.0, 512);
    // This run lasts 0.1 s at 48 kHz with bypass on, so the bypass blend rests at fully dry before
    // the re-prepare.
    processInBlocks (reused, noise (2, 4800, 0.5f, 10), 512);
    setParameter (reused, ParameterIds::bypassOn, 0.0f);
    reused.prepareToPlay (48000.0, 512);
    fresh.prepareToPlay (48000.0, 512);

    // A tone well inside the audio band and below the limiter's threshold after the gain, so
    // that the output section leaves its level alone.
    auto input = sine (2, 512, 1000.0, 0.25f, 48000.0);
    const auto hiss = noise (2, 512, 0.02f, 11);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            input[ch][i] += hiss[ch][i];

    const auto output = processInBlocks (reused, input, 512);
    // The reused processor's first block must equal the fresh processor's bit for bit.
    EXPECT_EQ (output, processInBlocks (fresh, input, 512));

    // And that block is the wet signal: the input with its 6 dB of gain.
    EXPECT_NEAR (levelChangeDb (input[0], output[0], 0), 6.0, 0.05);
}

// A separate run at 100 % gives the wet reference. For each mix fraction w, every sample must
// equal input·(1−w) + wet·w within 1e-6. For example, at 25 % an input of 0.4 and a wet sample of
// 0.8 give 0.3 + 0.2 = 0.5.
TEST (SignalChain, GlobalMixBlendsTheRawInputWithTheWetSignal)
{
    // The wet signal of a fully wet run, blended with the input as the host delivered it.
    const auto setUp = [] (VantorraVynAudioProcessor& processor, float mixPercent)
    {
        setParameter (processor, ParameterIds::inputGain, 6.0f);
        setParameter (processor, ParameterIds::tubeMix, 50.0f);
        setParameter (processor, ParameterIds::globalMix, mixPercent);
        processor.prepareToPlay (44100.0, 512);
    };

    const auto input = noise (2, 4096, 0.5f, 13);
    VantorraVynAudioProcessor wetProcessor;
    setUp (wetProcessor, 100.0f);
    const auto wet = processInBlocks (wetProcessor, input, 512);

    for (auto mixPercent : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (mixPercent);
        VantorraVynAudioProcessor processor;
        setUp (processor, mixPercent);
        const auto output = processInBlocks (processor, input, 512);
        const auto w = mixPercent / 100.0f;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_NEAR (output[ch][i], input[ch][i] * (1.0f - w) + wet[ch][i] * w, 1.0e-6f) << i;
    }
}

// A rate of zero, a negative rate or NaN must leave the processor in its unprepared pass-through
// state. Each input is then returned unchanged.
TEST (SignalChain, UnusableSampleRateLeavesTheProcessorUnprepared)
{
    for (auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        VantorraVynAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        const auto input = noise (2, 512, 0.5f, 14);
        EXPECT_EQ (processInBlocks (processor, input, 512), input);
    }
}

TEST (SignalChain, BypassAndMixTransitionsAreContinuous)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // 20 blocks of 512 samples make 10240 samples per phase.
    constexpr int blocksPerPhase = 20; // about 0.2 s

    const struct
    {
        const char* name;
        const char* id;
        float wetValue, dryValue;
    } cases[] = { { "bypass", ParameterIds::bypassOn, 0.0f, 1.0f }, { "mix", ParameterIds::globalMix, 100.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VantorraVynAudioProcessor processor;
        setColourfulSettings (processor);
        processor.prepareToPlay (rate, blockSize);
        processor.getTapeDriftRandom().setSeed (3);

        // The 110 Hz sine spans four phases. It is processed in place in `output`, which starts as
        // a copy of the input.
        const auto input = sine (2, blockSize * blocksPerPhase * 4, 110.0, 0.25f, rate);
        auto output = input;
        std::vector<float*> pointers { output[0].data(), output[1].data() };
        juce::MidiBuffer midi;

        for (int block = 0; block < blocksPerPhase * 4; ++block)
        {
            // wet, dry, wet again, and a switch back while the fade to dry is under way
            if (block == blocksPerPhase)
                setParameter (processor, c.id, c.dryValue);
            else if (block == 2 * blocksPerPhase)
                setParameter (processor, c.id, c.wetValue);
            else if (block == 3 * blocksPerPhase)
                setParameter (processor, c.id, c.dryValue);
            else if (block == 3 * blocksPerPhase + 1)
                setParameter (processor, c.id, c.wetValue);

            // This AudioBuffer refers to the vectors' memory starting at this block's offset. Each
            // call therefore processes one slice of `output` in place, with no copy.
            juce::AudioBuffer<float> buffer (pointers.data(), 2, block * blockSize, blockSize);
            processor.processBlock (buffer, midi);
        }

        // From here, `phase` is 10240 samples.
        const auto phase = (size_t) (blockSize * blocksPerPhase);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The steady wet output's own largest step, and the input's.
            const auto ownStep = juce::jmax (largestStep (output[ch], phase / 2, phase),
                                             largestStep (input[ch], 0, input[ch].size()));
            EXPECT_LT (largestStep (output[ch], phase / 2, output[ch].size()), 1.1f * ownStep + 1.0e-3f);

            // While dry, the output is the input.
            for (auto i = phase + 2 * (size_t) blockSize; i < 2 * phase; ++i)
                ASSERT_EQ (output[ch][i], input[ch][i]) << i;
        }
    }
}

TEST (SignalChain, FurtherSettingsChangeWithoutAClick)
{
    // The V3 stage's switch and amount and the transformer drive are read once per block. Taken
    // over at a block boundary as they are, each puts a kink into a low sine, 12 to 250 times its
    // own curvature; ramped over 20 ms, the output bends no more than the steady sine does.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int changeBlock = 20;   // 2/3 of the way into a cycle: the sine is high

    // The four settings that one case changes. The drive cases give only two initialisers, so V3
    // stays off and its amount stays at 1.
    struct Further
    {
        bool trafo = false;
        float drive = 90.0f;
        bool v3 = false;
        float amount = 1.0f;
    };

    const struct
    {
        const char* name;
        Further before, after;
    } cases[] = {
        { "V3 on", { false, 90.0f, false, 5.0f }, { false, 90.0f, true, 5.0f } },
        { "V3 off", { false, 90.0f, true, 5.0f }, { false, 90.0f, false, 5.0f } },
        { "V3 amount 5 to 1", { false, 90.0f, true, 5.0f }, { false, 90.0f, true, 1.0f } },
        { "V3 amount 0 to 5", { false, 90.0f, true, 0.0f }, { false, 90.0f, true, 5.0f } },
        { "drive 50 to 150 %", { true, 50.0f }, { true, 150.0f } },
        { "drive 150 to 50 %", { true, 150.0f }, { true, 50.0f } },
    };

    // The transformer switch is set through its parameter. Drive, V3 switch and V3 amount are set
    // through the processor's setters.
    const auto apply = [] (VantorraVynAudioProcessor& processor, const Further& f)
    {
        setParameter (processor, ParameterIds::trafoOn, f.trafo ? 1.0f : 0.0f);
        processor.setTrafoDrive (f.drive);
        processor.setV3Enabled (f.v3);
        processor.setV3Amount (f.amount);
    };

    /** The largest second difference in from..to. */
    const auto largestCurvature = [] (const std::vector<float>& s, size_t from, size_t to)
    {
        // The loop reads s[i−1] and s[i+1], so from must be at least 1 and to at most size−1. For
        // example, samples 1, 3, 2 give |2 − 6 + 1| = 3.
        float largest = 0.0f;

        for (auto i = from; i < to; ++i)
            largest = juce::jmax (largest, std::abs (s[i + 1] - 2.0f * s[i] + s[i - 1]));

        return largest;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VantorraVynAudioProcessor processor;
        apply (processor, c.before);
        processor.prepareToPlay (rate, blockSize);

        // The callback receives each block's index, and the "after" settings are applied when it
        // reports changeBlock, which is sample 10240.
        const auto output = processInBlocks (processor, sine (2, 48000, 100.0, 0.7f, rate), blockSize, [&] (int block)
        {
            if (block == changeBlock)
                apply (processor, c.after);
        });

        const auto change = (size_t) (changeBlock * blockSize);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& out = output[ch];
            // The reference curvature comes from two steady stretches. One runs from 0.1 s to 16
            // samples before the change, the other from 0.1 s after the change to the end. The
            // window that covers the change, including the 20 ms ramp, may reach at most 1.2 times
            // that value.
            const auto own = juce::jmax (largestCurvature (out, 4800, change - 16), largestCurvature (out, change + 4800, out.size() - 1));
            EXPECT_LT (largestCurvature (out, change - 16, change + 4800), 1.2f * own) << "channel " << ch;
        }
    }
}

TEST (SignalChain, TubeSwitchOutIsSmooth)
{
    // With the tube set to 0 its filters flatten over 90 ms; the stage may only drop out once
    // they are flat, so the output meets that of a chain without tube without a step.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // 188 blocks of 256 samples make 48128 samples, about 1 s. The change at block 40 falls on
    // sample 10240.
    constexpr int numBlocks = 188;
    constexpr int changeBlock = 40;

    VantorraVynAudioProcessor processor, reference;

    for (auto* p : { &processor, &reference })
    {
        setParameter (*p, ParameterIds::trafoOn, 0.0f);
        // The reference has no tube at all from the start. The tested processor runs at 100 % tube
        // until changeBlock.
        setParameter (*p, ParameterIds::tubeMix, p == &processor ? 100.0f : 0.0f);
        p->prepareToPlay (rate, blockSize);
    }

    const auto input = sine (1, numBlocks * blockSize, 5000.0, 0.25f, rate);
    auto output = input;
    float* pointers[] = { output[0].data() };
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        if (block == changeBlock)
            setParameter (processor, ParameterIds::tubeMix, 0.0f);

        // A mono buffer refers to the one channel at this block's offset, so the data is processed
        // in place.
        juce::AudioBuffer<float> buffer (pointers, 1, block * blockSize, blockSize);
        processor.processBlock (buffer, midi);
    }

    const auto withoutTube = processInBlocks (reference, input, blockSize);

    // The difference the tube makes. Every filter of the chain computes in double precision, so
    // the two input histories leave no lasting wander between the runs: once the stage is out,
    // what remains of the difference is the rounding of the output (below 1e-7).
    std::vector<float> difference (input[0].size(), 0.0f);

    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = output[0][i] - withoutTube[0][i];

    // The last sample on which the tube stage still made a difference.
    size_t last = 0;

    // `last` ends as the final index where the runs differ by more than 2e-7, just above the
    // rounding floor described above.
    for (size_t i = 0; i < difference.size(); ++i)
        if (std::abs (difference[i]) > 2.0e-7f)
            last = i;

    const auto change = (size_t) (changeBlock * blockSize);
    // 90 ms at 48 kHz is 4320 samples. Integer division rounds this down to 16 blocks, or 4096
    // samples, so flatBlock is 14336. `last` must fall within the block that starts there.
    const auto flatBlock = change + (size_t) (0.09 * rate) / blockSize * blockSize;
    EXPECT_GE (last, flatBlock) << "the stage runs in the block in which its filter shapes become flat";
    EXPECT_LT (last, flatBlock + blockSize) << "and drops out at its end";

    // The difference died away before the stage dropped out; it was not cut off.
    float residual = 0.0f;

    // `last` is at least flatBlock, so last−8 cannot underflow. The nine samples ending at `last`
    // must all be below 1e-6.
    for (auto i = last - 8; i <= last; ++i)
        residual = juce::jmax (residual, std::abs (difference[i]));

    EXPECT_LT (residual, 1.0e-6f) << "the stage was still audible when it dropped out";
}

TEST (SignalChain, NonFiniteInputRecovers)
{
    const auto makeProcessor = [] (VantorraVynAudioProcessor& processor)
    {
        setColourfulSettings (processor);
        setParameter (processor, ParameterIds::globalMix, 80.0f);
        processor.prepareToPlay (48000.0, 512);
        // Both processors get the same seed, so their tape drift is the same and only the bad
        // samples differ.
        processor.getTapeDriftRandom().setSeed (21);
    };

    VantorraVynAudioProcessor poisoned, clean;
    makeProcessor (poisoned);
    makeProcessor (clean);

    auto input = noise (2, 512 * 40, 0.3f, 12);
    auto zeroed = input;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // All three bad samples fall in the third block, which covers samples 1024–1535. The expected
    // output is compared over every sample, so at 80 % mix the 20 % dry share of those samples
    // must come out as zero too.
    input[0][1100] = nan;
    input[1][1300] = inf;
    input[0][1301] = -inf;
    zeroed[0][1100] = zeroed[1][1300] = zeroed[0][1301] = 0.0f;

    const auto out = processInBlocks (poisoned, input, 512);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (out, processInBlocks (clean, zeroed, 512)) << "a bad sample counts as silence on the wet path";
}

TEST (SignalChain, OverflowingWetSignalResetsTheChain)
{
    VantorraVynAudioProcessor processor;
    setColourfulSettings (processor);
    setParameter (processor, ParameterIds::inputGain, 24.0f);
    processor.prepareToPlay (48000.0, 512);

    auto input = sine (2, 512 * 60, 200.0, 0.3f, 48000.0);

    // Block 10 is filled with 3e38, close to the float maximum. After +24 dB of input gain (about
    // ×15.85), the wet signal overflows.
    for (size_t i = 512 * 10; i < 512 * 11; ++i)
        input[0][i] = input[1][i] = 3.0e38f;

    const auto output = processInBlocks (processor, input, 512);
    EXPECT_TRUE (allFinite (output));

    // Afterwards the chain works as before.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // The check compares the RMS of blocks 5–10, before the spike, with the RMS of blocks
        // 40–60, well after it. The two must agree within 0.5 dB.
        const auto before = rmsOf (output[ch], 512 * 5, 512 * 10);
        const auto after = rmsOf (output[ch], 512 * 40, 512 * 60);
        EXPECT_NEAR (20.0 * std::log10 (after / before), 0.0, 0.5);
    }
}

TEST (SignalChain, OutputMeters)
{
    VantorraVynAudioProcessor processor;
    // A mix of 0 makes the output equal the input, so the meters read the samples placed here.
    setParameter (processor, ParameterIds::globalMix, 0.0f);
    processor.prepareToPlay (48000.0, 512);

    processInBlocks (processor, Signal (2, std::vector<float> (512, 0.0f)), 512);
    // Silence reads as the −100 dB floor.
    EXPECT_FLOAT_EQ (processor.getOutputMeterLevel (0), -100.0f);
    EXPECT_FLOAT_EQ (processor.getOutputMeterLevel (1), -100.0f);
    EXPECT_EQ (processor.getMeterBlockCounter(), 1);

    auto signal = Signal (2, std::vector<float> (512, 0.0f));
    signal[0][100] = -1.0f;
    signal[1][200] = 0.5f;
    processInBlocks (processor, signal, 512);
    // The meters show the peak magnitude: |−1| gives 0 dB, and 0.5 gives 20·log10(0.5) ≈ −6.0206
    // dB.
    EXPECT_NEAR (processor.getOutputMeterLevel (0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (processor.getOutputMeterLevel (1), -6.0206f, 1.0e-3f);

    // Mono writes only the first meter.
    auto mono = Signal (1, std::vector<float> (512, 0.0f));
    mono[0][3] = 0.1f;
    processInBlocks (processor, mono, 512);
    // A peak of 0.1 gives −20 dB. Meter 1 keeps its earlier −6.0206, and the count of three blocks
    // includes the mono one.
    EXPECT_NEAR (processor.getOutputMeterLevel (0), -20.0f, 1.0e-4f);
    EXPECT_NEAR (processor.getOutputMeterLevel (1), -6.0206f, 1.0e-3f);
    EXPECT_EQ (processor.getMeterBlockCounter(), 3);

    // A block longer than prepared counts per chunk and shows the last chunk: 32768 + 7232.
    auto longBlock = Signal (2, std::vector<float> (40000, 0.0f));
    longBlock[0][100] = 1.0f;
    longBlock[0][39000] = 0.25f;
    processInBlocks (processor, longBlock, 40000);
    EXPECT_EQ (processor.getMeterBlockCounter(), 5);
    // The counter rises by two, one per chunk. The meter shows 0.25 from the second chunk
    // (−12.0412 dB), not the 1.0 that lies in the first chunk.
    EXPECT_NEAR (processor.getOutputMeterLevel (0), -12.0412f, 1.0e-3f);
}
