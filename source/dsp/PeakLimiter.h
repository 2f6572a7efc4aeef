#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

/** Per-channel peak limiter with instant attack and exponential release, followed by a hard
    clip that only catches rounding. The clip mode picks the behaviour: "OFF" fades the stage
    out, "SAFE" releases over 150 ms, "AGGRO" over 10 ms. Channels are not linked. */
class PeakLimiter
{
public:
    PeakLimiter() = default;

    enum Mode
    {
        off = 0,
        safe = 1,
        aggro = 2
    };

    /** -0.01 dBFS: where limiting starts. */
    static constexpr float threshold = 0.998849392f;
    /** -0.003 dBFS: the hard clip. */
    static constexpr float ceiling = 0.999654651f;
    static constexpr double rampTime = 0.023;
    static constexpr float safeReleaseTime = 0.15f;
    static constexpr float aggroReleaseTime = 0.01f;

    /** Per-sample release coefficient of a mode; any mode but "AGGRO" releases like "SAFE". */
    static float releaseCoefficient (int mode, float sampleRate) noexcept;

    /** Sets the stage at rest in the given mode (faded fully in or out, release coefficient
        settled) with both gains at 1. */
    void prepare (const juce::dsp::ProcessSpec& spec, int mode);

    /** Both gains back to 1; no allocation. */
    void reset() noexcept;

    /** Once per block, before process or skip: the clip mode (clipMode truncated to an int).
        A change fades the stage in or out and ramps the release coefficient. */
    void setMode (int mode) noexcept;

    /** Audio thread: limits up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread, for blocks that bypass the wet chain: the fade moves on by numSamples; once
        the stage has faded out the gains return to 1. */
    void skip (int numSamples) noexcept;

    float getGain (int channel) const noexcept { return (float) gains[(size_t) channel]; }
    float getEnable() const noexcept { return clipEnable.getCurrentValue(); }
    float getReleaseCoefficient() const noexcept { return releaseCoefSmoother.getCurrentValue(); }

private:
    bool isFadedOut() const noexcept
    {
        return clipEnable.getCurrentValue() <= 0.0f && clipEnable.getTargetValue() <= 0.0f;
    }

    float sampleRate = 0.0f;
    int lastMode = -1;
    std::array<double, 2> gains { 1.0, 1.0 };
    juce::LinearSmoothedValue<float> clipEnable, releaseCoefSmoother;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakLimiter)
};
