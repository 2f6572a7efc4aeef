#pragma once

#include "DcBlocker.h"
#include "StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The output section's filters, in signal order: the user's high-pass and low-pass
    (state-variable filters whose cut-offs glide and which fade in and out by their enable
    values), a fixed ultrasonic low-pass just below Nyquist and the 10 Hz DC blocker.

    The cut-offs come in as an on switch and a frequency in Hz per filter; the filters run at
    whole Hz and never above 0.49 x the sample rate (above it the state-variable filter is
    unstable). Both state-variable filters run on every sample, on or off, so switching one on
    never starts from stale state. */
class OutputFilters
{
public:
    OutputFilters() = default;

    /** The user's two filters: each one's switch and frequency. A filter that is off keeps the
        frequency it is given as its resting value. */
    struct Cutoffs
    {
        bool lowCutOn = false;
        float lowCutHz = 10.0f;
        bool highCutOn = false;
        float highCutHz = 20000.0f;
    };

    static constexpr double lowCutFreqTime = 0.04;
    static constexpr double highCutFreqTime = 0.025;
    static constexpr double lowCutEnableTime = 0.04;
    static constexpr double highCutEnableTime = 0.03;
    static constexpr float resonance = 0.707f;
    static constexpr float ultrasonicQ = 0.707f;
    static constexpr float ultrasonicMaxHz = 20000.0f;
    static constexpr double nyquistFraction = 0.49;
    /** While a cut-off glides, the filters follow it every this many samples (and at each
        block's last sample): tan() per sample would cost more than it is worth. */
    static constexpr int cutoffUpdateInterval = 32;

    /** Allocates and resets everything for a sample rate; the glides and fades start at rest on
        the given settings. */
    void prepare (const juce::dsp::ProcessSpec& spec, const Cutoffs& cutoffs);

    /** Clears the filter states; no allocation. */
    void reset() noexcept;

    /** Redesigns the ultrasonic low-pass for a sample rate, in place (no allocation); its state
        is kept. */
    void updateUltrasonic (double sampleRate) noexcept;

    /** Once per block, before process or skip. A filter that is off keeps its last cut-off and
        fades out. */
    void setTargets (const Cutoffs& cutoffs) noexcept;

    /** Audio thread: filters up to two channels in place, through all four filters. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The two halves of process, in its order: the user's high-pass and low-pass with their
        glides and fades, then the ultrasonic low-pass and the DC blocker. */
    void processUserFilters (float* const* channels, int numChannels, int numSamples) noexcept;
    void processFixedFilters (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread, for blocks that bypass the wet chain: the cut-off glides move on by
        numSamples; the enable fades hold and the filters do not run. */
    void skip (int numSamples) noexcept;

    float getAppliedLowCut() const noexcept { return lastLowCut; }
    float getAppliedHighCut() const noexcept { return lastHighCut; }
    float getLowCutEnable() const noexcept { return lowCutEnable.getCurrentValue(); }
    float getHighCutEnable() const noexcept { return highCutEnable.getCurrentValue(); }
    bool isGliding() const noexcept { return lowCutFreq.isSmoothing() || highCutFreq.isSmoothing(); }
    float getUltrasonicCutoff() const noexcept { return ultrasonicCutoff; }

    /** A topology-preserving-transform state-variable filter for the chain channels, with the
        arithmetic of juce::dsp::StateVariableTPTFilter sample for sample; kept here so that the
        high-pass and low-pass of both channels can run in one loop. */
    struct StateVariablePair
    {
        /** Sets the coefficients as juce::dsp::StateVariableTPTFilter does for a cut-off. */
        void setCutoff (float cutoffHz, double sampleRate, float resonance) noexcept;
        void reset() noexcept;

        float g = 0.0f, h = 0.0f, gPlusR2 = 0.0f;   // gPlusR2: g + 1 / resonance
        std::array<float, 2> s1 {}, s2 {};
    };

private:
    /** The frequency a filter runs at for a (gliding) cut-off: whole Hz, below the cap. */
    float runningCutoff (float hz) const noexcept;
    void applyCutoffs (float lowCut, float highCut) noexcept;
    void runUserFilters (float* const* channels, int numChannels, int start, int end, float eL, float eH) noexcept;

    double sampleRate = 0.0;

    StateVariablePair lowCutFilter, highCutFilter;   // high-pass and low-pass
    float lastLowCut = -1.0f, lastHighCut = -1.0f;
    int cutoffUpdateCounter = 0;

    juce::LinearSmoothedValue<float> lowCutFreq, highCutFreq, lowCutEnable, highCutEnable;

    StereoBiquad ultrasonic;
    float ultrasonicCutoff = 0.0f;

    DcBlocker dcBlocker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputFilters)
};
