#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** A very gentle saturator whose drive and operating point wander slowly and independently per
    channel, steered by the drift tables at about one cycle per two minutes. Its weight is the
    V3 amount (0..5); at 5 the saturated path is blended in by 0.07.

    The phases are the stage's only state. They are deliberately not reset by prepare: they run on
    across blocks and restarts of playback, and move only while the stage runs. */
class DriftStage
{
public:
    DriftStage() = default;

    struct Settings
    {
        bool enabled = false; ///< when off the stage leaves samples and phases alone
        float amount = 1.0f;  ///< 0..5; negative counts as 0, larger values as 5
        bool rational = true; ///< which saturation curve: the clamped rational one or tanh
    };

    static constexpr float maxAmount = 5.0f;
    static constexpr float weightPerAmount = 0.014f;
    static constexpr std::uint32_t baseStep = 709;
    static constexpr std::uint32_t stepPerChannel = 149;
    static constexpr std::array<std::uint32_t, 2> initialPhases { 0x10203040u, 0x55667788u };

    /** Linear interpolation in one table; the top 11 bits of the phase pick the entry. */
    static float readTable (std::uint32_t phase, int table) noexcept;

    /** One sample: x blended by weight with the saturated path, whose drive S and bias b are
        removed again by dividing by the curve's slope at the bias point. */
    static float driftSample (float x, float drive, float bias, float weight, bool rational) noexcept;

    /** Phase increment per sample and table read by a chain channel (0 or 1). */
    static std::uint32_t stepForChannel (int channel) noexcept { return baseStep + stepPerChannel * (std::uint32_t) channel; }
    static int tableForChannel (int channel) noexcept { return (channel + 1) % 4; }

    /** Audio thread: processes up to two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept;

    std::uint32_t getPhase (int channel) const noexcept { return phases[(size_t) channel]; }

private:
    std::array<std::uint32_t, 2> phases = initialPhases;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriftStage)
};
