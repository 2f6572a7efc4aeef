#pragma once

#include "SaturationCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

/** A very gentle saturator whose drive and operating point wander slowly and independently per
    channel, steered by the drift tables at about one cycle per two minutes. Its weight is the
    V3 amount (0..5); at 5 the saturated path is blended in by 0.07.

    Its weight (0.014 x amount) ramps over 20 ms whenever the stage is switched or its amount
    changes, so that neither clicks. The stage runs while it is switched on, at any amount, and
    while its weight is still on its way to 0 after it was switched off; then it stops.

    The phases are deliberately not reset by prepare: they run on across blocks and restarts of
    playback, and move only while the stage runs. */
class V3DriftStage
{
public:
    V3DriftStage() = default;

    struct Settings
    {
        bool enabled = false; ///< once off and faded out, the stage leaves samples and phases alone
        float amount = 1.0f;  ///< 0..5; negative counts as 0, larger values as 5
        SaturationCurve curve = SaturationCurve::rational;
    };

    static constexpr float maxAmount = 5.0f;
    static constexpr double rampSeconds = 0.02;
    static constexpr float weightPerAmount = 0.014f;
    static constexpr std::uint32_t baseStep = 709;
    static constexpr std::uint32_t stepPerChannel = 149;
    static constexpr std::array<std::uint32_t, 2> initialPhases { 0x10203040u, 0x55667788u };

    /** Linear interpolation in one table; the top 11 bits of the phase pick the entry. */
    static float readTable (std::uint32_t phase, int table) noexcept;

    /** One sample: x blended by weight with the saturated path, whose drive S and bias b are
        removed again by dividing by the curve's slope at the bias point. */
    static float driftSample (float x, float drive, float bias, float weight, SaturationCurve curve) noexcept;

    /** Phase increment per sample and table read by a chain channel (0 or 1). */
    static std::uint32_t stepForChannel (int channel) noexcept { return baseStep + stepPerChannel * (std::uint32_t) channel; }
    static int tableForChannel (int channel) noexcept { return (channel + 1) % 4; }

    /** The weight a setting asks for: 0.014 x the amount (0..5) while on, 0 while off. */
    static float weightFor (const Settings& settings) noexcept;

    /** Sets the weight ramp's time for the rate and the weight at rest for the settings; the
        phases carry on. Until the first prepare the weight follows the settings at once. */
    void prepare (const juce::dsp::ProcessSpec& spec, const Settings& settings) noexcept;

    /** Audio thread, once per block: the weight ramps towards the settings' and the stage, while
        it runs, processes up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept;

    /** Audio thread, for blocks that bypass the wet chain: the weight ramp moves on by
        numSamples towards the settings' weight; the phases stand still. */
    void skip (int numSamples, const Settings& settings) noexcept;

    std::uint32_t getPhase (int channel) const noexcept { return phases[(size_t) channel]; }
    float getWeight() const noexcept { return weight.getCurrentValue(); }

private:
    // The weights of one stretch of samples, shared by both channels.
    static constexpr int stretchLength = 256;

    std::array<std::uint32_t, 2> phases = initialPhases;
    juce::LinearSmoothedValue<float> weight;
    std::array<float, stretchLength> weights {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V3DriftStage)
};
