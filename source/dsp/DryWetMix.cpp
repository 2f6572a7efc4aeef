/*
 * Keeps a two-channel copy of each block's input and later crossfades the processed channels back
 * against it. prepare sizes the copy, and pushDry must run on a block before mixWet. mixWet walks
 * the block in 64-sample chunks, takes the smoother's value at each chunk's two ends and ramps
 * linearly between them.
 */
#include "DryWetMix.h"

void DryWetMix::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto maxBlockSize = (int) spec.maximumBlockSize;
    // jmax keeps the dry buffer at least one sample long even when the spec reports a maximum
    // block size of zero.
    dry.setSize (2, juce::jmax (1, maxBlockSize));
    dry.clear();
}

void DryWetMix::pushDry (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto chainChannels = juce::jmin (numChannels, dry.getNumChannels());
    const auto length = juce::jmin (numSamples, dry.getNumSamples());
    // A block longer than the prepared size is only partly copied; mixWet then blends just that
    // part too.
    jassert (length == numSamples);

    for (int ch = 0; ch < chainChannels; ++ch)
        dry.copyFrom (ch, 0, channels[ch], length);
}

void DryWetMix::mixWet (float* const* channels, int numChannels, int numSamples,
                        juce::LinearSmoothedValue<float>& mixSmoother) noexcept
{
    const auto chainChannels = juce::jmin (numChannels, dry.getNumChannels());
    const auto length = juce::jmin (numSamples, dry.getNumSamples());

    for (int start = 0; start < length; start += chunkSize)
    {
        const auto chunk = juce::jmin (chunkSize, length - start);
        // Worked example: a 100-sample block runs as chunks of 64 and 36. If w0 is 0 and skip
        // returns 0.64, step is 0.01 and sample i gets 0.01 × (i + 1). The chunk's last sample
        // then lands exactly on the smoother's value.
        const auto w0 = mixSmoother.getCurrentValue();
        const auto w1 = mixSmoother.skip (chunk);
        const auto step = (w1 - w0) / (float) chunk;

        for (int ch = 0; ch < chainChannels; ++ch)
        {
            auto* wet = channels[ch] + start;
            const auto* drySamples = dry.getReadPointer (ch, start);

            for (int i = 0; i < chunk; ++i)
            {
                const auto w = juce::jlimit (0.0f, 1.0f, w0 + step * (float) (i + 1));
                wet[i] = drySamples[i] * (1.0f - w) + wet[i] * w;
            }
        }
    }
}
