// Moving the tone EQ between its pre and post positions while audio runs: the processor
// crossfades from the old order to the new one and then carries on with the new order alone.

#include "ChainTestSupport.h"
#include "StageTestSupport.h"

#include <dsp/TonePositionCrossfade.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vyn::test;

constexpr double rate = 48000.0;
constexpr size_t fadeLength = 720; // floor (0.015 x 48000)
constexpr int programmeLength = 72000;
constexpr int flipSample = 12000;      // flips land on the first block boundary after this
constexpr size_t settleLength = 24000; // by half a second after a fade the tape has settled

/** A strongly tilted setting: +24 dB below 100 Hz, with tube and tape. Where the tone EQ sits
    makes a large difference, and its filters hold a lot of state. The limiter is off, so that
    nothing but the pass decides the output. */
void setTiltedSettings (VantorraVynAudioProcessor& processor, bool post)
{
    setParameters (processor, { { ParameterIds::toneTilt, 0.0f },
                                { ParameterIds::tubeMix, 100.0f },
                                { ParameterIds::tapeMix, 60.0f },
                                { ParameterIds::clipMode, 0.0f },
                                { ParameterIds::tonePost, post ? 1.0f : 0.0f } });
}

/** Bass under a mid tone: the low shelf works on the first, the tube and tape on both. */
Signal programme (int numSamples)
{
    auto signal = sine (2, numSamples, 55.0, 0.02f, rate);
    const auto mid = sine (2, numSamples, 1700.0, 0.01f, rate);

    for (size_t ch = 0; ch < signal.size(); ++ch)
        for (size_t i = 0; i < signal[ch].size(); ++i)
            signal[ch][i] += mid[ch][i];

    return signal;
}

/** A processor with the tilted settings in one position, prepared, with a fixed tape drift. */
struct TiltedProcessor
{
    explicit TiltedProcessor (bool post, int blockSize)
    {
        setTiltedSettings (processor, post);
        processor.prepareToPlay (rate, blockSize);
        processor.getTapeDriftRandom().setSeed (17);
    }

    VantorraVynAudioProcessor processor;
};

/** Output of a processor that starts in one position and has tonePost set, before the given
    blocks, to the given values. */
Signal runWithFlips (bool startPost, int blockSize, const Signal& input, const std::vector<std::pair<int, bool>>& flips)
{
    TiltedProcessor p (startPost, blockSize);
    return processInBlocks (p.processor, input, blockSize, [&] (int block)
    {
        for (const auto& flip : flips)
            if (flip.first == block)
                setParameter (p.processor, ParameterIds::tonePost, flip.second ? 1.0f : 0.0f);
    });
}
} // namespace

TEST (TonePositionCrossfade, BlendArrivesWithTheSmoothstepsEnd720SamplesAfterTheFlip)
{
    // The crossfade itself, driven directly: a flip on the first block of a tilted pass with the
    // tube on, where the two orders sound far apart. Both passes start from silence, so the
    // old-order and new-order outputs are exactly those of a pass run alone in each order, and
    // the blend between them can be read back sample by sample.
    constexpr int blockSize = 1024;
    ToneTubeTapePass pass;
    pass.prepare (specAt (rate, blockSize));
    pass.updateCoefficients ((float) rate, 0.0f, 0.0f, 0.0f, 1.0f);

    PassContext context;
    context.toneActive = true;
    context.tubeActive = true;

    PassControls controls;
    controls.tubeSmoother.reset (rate, PassControls::rampSeconds);
    controls.tubeSmoother.setCurrentAndTargetValue (1.0f);

    const auto input = programme (2 * blockSize);

    const auto runAlone = [&] (bool post)
    {
        PassState state;
        pass.attach (state);
        auto controlsCopy = controls;
        auto output = input;

        for (int start = 0; start < 2 * blockSize; start += blockSize)
        {
            float* channels[2] = { output[0].data() + start, output[1].data() + start };
            pass.process (state, channels, 2, blockSize, post, context, controlsCopy);
        }

        return output;
    };

    const auto pre = runAlone (false);
    const auto post = runAlone (true);

    TonePositionCrossfade crossfade;
    crossfade.prepare (specAt (rate, blockSize), false, pass);
    auto out = input;

    for (int start = 0; start < 2 * blockSize; start += blockSize)
    {
        crossfade.update (true);
        float* channels[2] = { out[0].data() + start, out[1].data() + start };
        crossfade.process (pass, channels, 2, blockSize, context, controls);
    }

    EXPECT_FALSE (crossfade.isActive()) << "the crossfade ends with the block it arrives in";

    const auto smoothstep = [] (double x) { return (3.0 - 2.0 * x) * x * x; };

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto orders = largestDifference (pre[ch], post[ch], 0, fadeLength);
        ASSERT_GT (orders, 0.1f) << "the orders must differ for the blend to show";

        size_t lastRead = 0;

        for (size_t i = 0; i + 1 < fadeLength; ++i)
        {
            // The blend's value for sample i, read back where the orders differ enough for it to
            // be read precisely; the first sample of the fade already moves by one step.
            const auto difference = (double) post[ch][i] - (double) pre[ch][i];

            if (std::abs (difference) < 0.1 * orders)
                continue;

            const auto blend = ((double) out[ch][i] - (double) pre[ch][i]) / difference;
            const auto expected = smoothstep ((double) (i + 1) / (double) fadeLength);
            ASSERT_NEAR (blend, expected, 1.0e-4) << "sample " << i;

            // Still short of the end, even where the smoothstep is within a few millionths of it.
            ASSERT_LT (blend, 1.0 - 0.5 * (1.0 - expected)) << "sample " << i;
            lastRead = i;
        }

        ASSERT_GE (lastRead, fadeLength - 8) << "the blend could not be read near its end";

        // At the 720th sample the blend is at the smoothstep's end, exactly, and stays there: the
        // new order alone, in the block of the flip as the blend computes it and, once the new
        // order has taken over, sample for sample that of a pass that always ran in it.
        for (auto i = fadeLength - 1; i < (size_t) blockSize; ++i)
            ASSERT_EQ (out[ch][i], pre[ch][i] + (post[ch][i] - pre[ch][i])) << "sample " << i;

        EXPECT_EQ (largestDifference (out[ch], post[ch], (size_t) blockSize, out[ch].size()), 0.0f);
    }
}

TEST (TonePositionCrossfade, NeutralSettingsFlipBitIdentically)
{
    // Tilt 50, tube and tape off: both orders return their input, so flipping (also back mid-way
    // and again) changes nothing at all, with the transformer colouring the signal before them.
    const auto input = noise (2, 48000, 0.5f, 31);
    VantorraVynAudioProcessor steady, flipped;
    steady.prepareToPlay (rate, 256);
    flipped.prepareToPlay (rate, 256);

    const auto expected = processInBlocks (steady, input, 256);
    const auto output = processInBlocks (flipped, input, 256, [&flipped] (int block)
    {
        // post, back mid-fade, post again mid-fade, and back to pre once settled
        const std::pair<int, float> flips[] = { { 20, 1.0f }, { 21, 0.0f }, { 22, 1.0f }, { 100, 0.0f } };

        for (const auto& flip : flips)
            if (flip.first == block)
                setParameter (flipped, ParameterIds::tonePost, flip.second);
    });

    EXPECT_EQ (output, expected);
}

TEST (TonePositionCrossfade, TiltedFlipIsContinuousAndConvergesToTheNewOrder)
{
    // Fades that span several blocks and one that completes inside a single block.
    for (const auto blockSize : { 256, 997 })
    {
        SCOPED_TRACE (blockSize);
        const auto flipBlock = flipSample / blockSize + 1;
        const auto flipAt = (size_t) (flipBlock * blockSize);
        const auto input = programme (programmeLength);

        const auto pre = runWithFlips (false, blockSize, input, {});
        const auto post = runWithFlips (true, blockSize, input, {});
        const auto flipped = runWithFlips (false, blockSize, input, { { flipBlock, true } });

        for (size_t ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& out = flipped[ch];
            const auto orders = largestDifference (pre[ch], post[ch], flipAt, out.size());

            // The orders differ a lot here, or the test would show nothing.
            ASSERT_GT (orders, 0.5f);

            // Up to the flip the output is the old order's; it then leaves it along the
            // smoothstep, which starts flat.
            EXPECT_EQ (largestDifference (out, pre[ch], 0, flipAt), 0.0f);
            EXPECT_LT (largestDifference (out, pre[ch], flipAt, flipAt + 16), 2.0e-3f * orders);

            // No sample-to-sample step larger than the two steady orders make themselves, plus
            // what the blend itself adds while it moves between them.
            const auto ownStep = juce::jmax (largestStep (pre[ch], flipAt, out.size()), largestStep (post[ch], flipAt, out.size()));
            const auto blendStep = 1.5f / (float) fadeLength * largestDifference (pre[ch], post[ch], flipAt, flipAt + fadeLength);
            EXPECT_LT (largestStep (out, flipAt - 1, out.size()), 1.05f * (ownStep + blendStep));

            // Afterwards it converges to a processor that was always in the new order: the
            // alternate pass's filters started from silence and its tape compressor from the old
            // order's level, and both settle.
            EXPECT_LT (largestDifference (out, post[ch], flipAt + settleLength, out.size()), 0.005f * orders);
        }
    }
}

TEST (TonePositionCrossfade, FirstBlockAfterTheFadeContinuesIt)
{
    // When the blend arrives, the order the output came from takes over whole, filters included:
    // the output keeps following the new order from where the fade left it. A pass that merely
    // switched its order, with its tone filters cleared and its tube and tape filters still
    // holding state from the other order, would thump here.
    for (const auto blockSize : { 256, 997 })
    {
        SCOPED_TRACE (blockSize);
        const auto flipBlock = flipSample / blockSize + 1;
        const auto flipAt = (size_t) (flipBlock * blockSize);

        // The fade arrives within this many blocks; the next block is the first without it.
        const auto fadeBlocks = ((int) fadeLength + blockSize - 1) / blockSize;
        const auto firstAfter = flipAt + (size_t) (fadeBlocks * blockSize);

        const auto input = programme (programmeLength);
        const auto post = runWithFlips (true, blockSize, input, {});
        const auto flipped = runWithFlips (false, blockSize, input, { { flipBlock, true } });

        for (size_t ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& out = flipped[ch];

            // Right after the fade the output still differs from the new order's steady output
            // (the alternate pass started from silence 15 ms ago), but that difference is a slow
            // curve: it may not start moving faster where the pass hands over.
            std::vector<float> deviation (out.size(), 0.0f);

            for (auto i = firstAfter - 64; i < firstAfter + 64; ++i)
                deviation[i] = out[i] - post[ch][i];

            const auto before = largestStep (deviation, firstAfter - 63, firstAfter);
            const auto after = largestStep (deviation, firstAfter, firstAfter + 64);
            EXPECT_LT (after, 2.0f * before + 1.0e-5f) << "before " << before;

            const auto ownStep = largestStep (post[ch], firstAfter - 64, firstAfter + 64);
            EXPECT_LT (largestStep (out, firstAfter - 64, firstAfter + 64), 1.1f * ownStep + 1.0e-4f);
        }
    }
}

TEST (TonePositionCrossfade, FlipTakenBackMidFadeReturnsToTheOldOrder)
{
    // Flipped, then flipped back one block later: the blend turns round from where it is, and
    // takes a full fade time to get back; the old order remains. The primary pass never stopped
    // running in it, so once back the output settles onto the old order's (only the output
    // section still remembers the detour).
    constexpr int blockSize = 256;
    const auto flipBlock = flipSample / blockSize + 1;
    const auto input = programme (programmeLength);
    const auto pre = runWithFlips (false, blockSize, input, {});
    const auto post = runWithFlips (true, blockSize, input, {});
    const auto out = runWithFlips (false, blockSize, input, { { flipBlock, true }, { flipBlock + 1, false } });

    const auto flipAt = (size_t) (flipBlock * blockSize);
    const auto back = flipAt + (size_t) blockSize + fadeLength; // the blend is at 0 from here on

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto orders = largestDifference (pre[ch], post[ch], flipAt, out[ch].size());
        EXPECT_GT (largestDifference (out[ch], pre[ch], flipAt, back), 0.02f * orders) << "the new order was blended in";
        EXPECT_LT (largestDifference (out[ch], pre[ch], back + settleLength, out[ch].size()), 0.005f * orders);

        const auto ownStep = juce::jmax (largestStep (pre[ch], flipAt, back), largestStep (post[ch], flipAt, back));
        const auto blendStep = 1.5f / (float) fadeLength * largestDifference (pre[ch], post[ch], flipAt, back);
        EXPECT_LT (largestStep (out[ch], flipAt - 1, out[ch].size()), 1.05f * (ownStep + blendStep));
    }
}

TEST (TonePositionCrossfade, FlipAgainMidFadeHeadsForTheNewOrderWithoutRestarting)
{
    // Flipped, back, and forth again while the blend is still on its way: it heads for the new
    // order once more and continues the alternate pass it had, so the output stays as smooth as
    // a single flip and arrives at the new order.
    constexpr int blockSize = 256;
    const auto flipBlock = flipSample / blockSize + 1;
    const auto input = programme (programmeLength);
    const auto pre = runWithFlips (false, blockSize, input, {});
    const auto post = runWithFlips (true, blockSize, input, {});
    const auto out = runWithFlips (false, blockSize, input,
                                   { { flipBlock, true }, { flipBlock + 1, false }, { flipBlock + 2, true } });

    const auto flipAt = (size_t) (flipBlock * blockSize);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto orders = largestDifference (pre[ch], post[ch], flipAt, out[ch].size());
        const auto ownStep = juce::jmax (largestStep (pre[ch], flipAt, out[ch].size()), largestStep (post[ch], flipAt, out[ch].size()));
        const auto blendStep = 1.5f / (float) fadeLength * largestDifference (pre[ch], post[ch], flipAt, flipAt + 4 * fadeLength);
        EXPECT_LT (largestStep (out[ch], flipAt - 1, out[ch].size()), 1.05f * (ownStep + blendStep));
        EXPECT_LT (largestDifference (out[ch], post[ch], flipAt + settleLength, out[ch].size()), 0.005f * orders);
    }
}

TEST (TonePositionCrossfade, FlipWhileFullyDryIsAdoptedAtOnce)
{
    // With the global mix at 0 no pass runs; the new order is taken over in the same block, so
    // when the mix comes back the processor sounds as if it had always been in it.
    constexpr int blockSize = 512;
    const auto input = programme (48000);

    const auto run = [&] (bool startPost, bool flipWhileDry)
    {
        TiltedProcessor p (startPost, blockSize);
        setParameter (p.processor, ParameterIds::globalMix, 0.0f);
        p.processor.prepareToPlay (rate, blockSize);

        return processInBlocks (p.processor, input, blockSize, [&] (int block)
        {
            if (block == 10 && flipWhileDry)
                setParameter (p.processor, ParameterIds::tonePost, 1.0f);

            if (block == 11)
                setParameter (p.processor, ParameterIds::globalMix, 100.0f);
        });
    };

    const auto output = run (false, true);
    EXPECT_EQ (output, run (true, false));
    EXPECT_NE (output, run (false, false)) << "the two orders sound different";
}

TEST (TonePositionCrossfade, FlipTakenBackAsTheMixGoesDryKeepsTheOldOrder)
{
    // Flipped while the mix fades to dry, and flipped back before the blend has returned: the
    // blend is still on its way back when the mix reaches dry. The position settled then is the
    // one asked for, the old one, so when the mix comes back in the next block the processor
    // carries on in it as if nothing had happened (only the output section still remembers the
    // short detour). Had the pending position been adopted, the pass would run in the other order
    // and a fresh crossfade would have to bring it back.
    constexpr int blockSize = 512;
    constexpr int flipBlock = 10;                   // the mix reaches 0 by the end of the next block
    constexpr int wetAgainBlock = flipBlock + 3;    // after one block on the dry path
    const auto input = programme (48000);

    const auto run = [&] (bool flip)
    {
        TiltedProcessor p (false, blockSize);

        return processInBlocks (p.processor, input, blockSize, [&] (int block)
        {
            if (block == flipBlock)
            {
                setParameter (p.processor, ParameterIds::globalMix, 0.0f);

                if (flip)
                    setParameter (p.processor, ParameterIds::tonePost, 1.0f);
            }

            if (block == flipBlock + 1 && flip)
                setParameter (p.processor, ParameterIds::tonePost, 0.0f);

            if (block == wetAgainBlock)
                setParameter (p.processor, ParameterIds::globalMix, 100.0f);
        });
    };

    const auto pre = run (false);
    const auto out = run (true);
    const auto post = runWithFlips (true, blockSize, input, {});
    const auto wetAgain = (size_t) (wetAgainBlock * blockSize);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto orders = largestDifference (pre[ch], post[ch], wetAgain, out[ch].size());
        ASSERT_GT (orders, 0.5f);
        EXPECT_LT (largestDifference (out[ch], pre[ch], wetAgain, out[ch].size()), 0.015f * orders);
        EXPECT_LT (largestDifference (out[ch], pre[ch], wetAgain + 4800, out[ch].size()), 0.001f * orders);
    }
}
