#pragma once

#include "ToneTubeTapePass.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Moving the tone EQ between its two positions (before or after the tube and the tape). While
    the change is under way the pass runs a second time, in the new order, on its own state and
    buffer, and the two results are crossfaded over 15 ms with a smoothstep; a change taken back
    turns the blend round from where it is. At the end the pass that won becomes the primary one,
    whole. Owns both passes' state. */
class TonePositionCrossfade
{
public:
    TonePositionCrossfade() = default;

    static constexpr double crossfadeSeconds = 0.015;
    static constexpr float arrived = 0.9999f;    // the blend has reached the new order
    static constexpr float returned = 0.0001f;   // the blend is back at the old order

    /** Points both passes at the pass's coefficients and clears them, sizes the second buffer for
        two channels of maxBlockSize samples and starts at rest in the given position. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec, bool post, const ToneTubeTapePass& pass);

    /** Clears both passes' filters and tape dynamics; no allocation. */
    void reset() noexcept;

    /** Once per block, before process: the position the parameter asks for. */
    void update (bool post) noexcept;

    /** Runs the pass over the chain channels in place, in the current order, and while a change
        is under way a second time in the new order, blending the two. */
    void process (ToneTubeTapePass& pass, float* const* channels, int numChannels, int numSamples,
                  const PassContext& context, PassControls& controls) noexcept;

    /** For blocks that bypass the wet chain: the position asked for is adopted at once. */
    void settle (int numSamples, bool post) noexcept;

    bool isActive() const noexcept { return active; }

private:
    void startAlternatePass() noexcept;

    PassState primaryPass, alternatePass;
    juce::AudioBuffer<float> alternateBuffer;
    juce::LinearSmoothedValue<float> blend;   // 0: all primary, 1: all alternate
    bool active = false;
    bool currentPost = false;   // the order primaryPass runs in
    bool pendingPost = false;   // the order alternatePass runs in while crossfading

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonePositionCrossfade)
};
