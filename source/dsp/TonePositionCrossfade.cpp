#include "TonePositionCrossfade.h"

#include <utility>

void TonePositionCrossfade::prepare (const juce::dsp::ProcessSpec& spec, bool post, const ToneTubeTapePass& pass)
{
    const auto sampleRate = spec.sampleRate;
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    pass.attach (primaryPass);
    pass.attach (alternatePass);
    alternateBuffer.setSize (2, maxBlockSize);

    currentPost = pendingPost = post;
    active = false;
    blend.reset (sampleRate, crossfadeSeconds);
    blend.setCurrentAndTargetValue (1.0f);
}

void TonePositionCrossfade::reset() noexcept
{
    ToneTubeTapePass::reset (primaryPass);
    ToneTubeTapePass::reset (alternatePass);
}

void TonePositionCrossfade::update (bool post) noexcept
{
    if (active)
    {
        if (post == currentPost)
        {
            // Taken back: the blend turns round from where it is.
            blend.setTargetValue (0.0f);
        }
        else
        {
            blend.setTargetValue (1.0f);

            if (post != pendingPost)
            {
                pendingPost = post;
                startAlternatePass();
            }
        }

        return;
    }

    if (post != currentPost)
    {
        pendingPost = post;
        startAlternatePass();
        active = true;
        blend.setCurrentAndTargetValue (0.0f);
        blend.setTargetValue (1.0f);
    }
    else if (pendingPost != currentPost)
    {
        pendingPost = currentPost;
        blend.setCurrentAndTargetValue (1.0f);
    }
}

void TonePositionCrossfade::startAlternatePass() noexcept
{
    // Every filter starts from silence; the tape's slow dynamics (tape drift, envelopes,
    // compressor) carry on from the primary pass, so both passes drift alike.
    ToneTubeTapePass::reset (alternatePass);
    alternatePass.tape = primaryPass.tape;
}

void TonePositionCrossfade::settle (int numSamples, bool post) noexcept
{
    // The position asked for, not the pending one: a crossfade on its way back is heading for
    // the position the primary pass already runs in.
    blend.skip (numSamples);
    currentPost = pendingPost = post;
    active = false;
    blend.setCurrentAndTargetValue (1.0f);
    startAlternatePass();
}

void TonePositionCrossfade::process (ToneTubeTapePass& pass, float* const* channels, int numChannels, int n,
                                     const PassContext& context, PassControls& controls) noexcept
{
    if (! active)
    {
        pass.process (primaryPass, channels, numChannels, n, currentPost, context, controls);
        blend.skip (n);
        return;
    }

    // The new order runs on a copy of the same input, with the same control trajectory: the
    // per-sample ramps and the tape fade are rewound for it and then left where the primary
    // pass took them.
    float* alternate[2] = { alternateBuffer.getWritePointer (0), alternateBuffer.getWritePointer (1) };

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::copy (alternate[ch], channels[ch], n);

    const auto controlsBefore = controls;
    pass.process (primaryPass, channels, numChannels, n, currentPost, context, controls);
    const auto controlsAfter = controls;

    controls = controlsBefore;
    pass.process (alternatePass, alternate, numChannels, n, pendingPost, context, controls);
    controls = controlsAfter;

    for (int i = 0; i < n; ++i)
    {
        const auto x = juce::jlimit (0.0f, 1.0f, blend.getNextValue());
        const auto s = (3.0f - 2.0f * x) * x * x;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto a = channels[ch][i];
            channels[ch][i] = a + s * (alternate[ch][i] - a);
        }
    }

    if (blend.isSmoothing())
        return;

    const auto position = blend.getCurrentValue();

    if (position >= arrived)
    {
        // The output is now the alternate pass. It becomes the primary one whole, every filter
        // and the tape's dynamics included, so that the next block continues it exactly; a
        // primary pass that merely changed its order would resume from filter states made in
        // the other order, and thump.
        std::swap (primaryPass, alternatePass);
        currentPost = pendingPost;
        active = false;
        blend.setCurrentAndTargetValue (1.0f);
    }
    else if (position <= returned)
    {
        pendingPost = currentPost;
        active = false;
        blend.setCurrentAndTargetValue (1.0f);
    }
}
