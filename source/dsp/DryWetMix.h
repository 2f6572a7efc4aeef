#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The global dry/wet blend. The dry signal is copied at the start of the wet path; the wet
// signal is blended with it by the frame's mix smoother and nothing else: the proportion follows
// the smoother sample for sample (linear within each 64-sample chunk, between the smoother's
// values at the chunk's ends), so that reaching 0 meets the untouched dry path without a step,
// and leaving it starts from the dry signal.
//
// Not juce::dsp::DryWetMixer: it ramps the proportion with a smoother of its own, per sample,
// and has no way to follow the chain's mix smoother, which the dry path advances while the wet
// path is skipped; the proportions would part from that smoother's (the tests
// ProportionFollowsTheSmootherSampleForSample and HundredSamplesMixInChunksOf64And36 show the
// law it must keep).
class DryWetMix
{
public:
    static constexpr int chunkSize = 64;

    /** Sizes the dry copy for two channels of up to maxBlockSize samples. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Copies the chain channels as the dry signal of this block. */
    void pushDry (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Blends the wet chain channels in place with the pushed dry signal:
        dry x (1 - w) + wet x w, advancing the smoother by the block's length. */
    void mixWet (float* const* channels, int numChannels, int numSamples,
                 juce::LinearSmoothedValue<float>& mixSmoother) noexcept;

private:
    juce::AudioBuffer<float> dry;
};
