#pragma once

#include "FilterPair.h"

// The transformer: the signal driven into the saturator, coloured by a broad +1.5 dB resonance
// at 90 Hz and blended in by the on/off switch over a 10 ms ramp. While the switch is off and its
// ramp has ended the stage costs nothing and its filters keep their state.
class TransformerStage
{
public:
    static constexpr double rampSeconds = 0.01;

    TransformerStage() = default;

    /** Makes the coefficients (allocates), clears the filters and sets the blend to its
        resting value for the switch, without a ramp. */
    void prepare (double sampleRate, bool enabled);

    /** Clears the filter state; the blend is left alone. */
    void reset() noexcept;

    /** The switch position, read once per block: the blend ramps towards it. */
    void setEnabled (bool enabled) noexcept;

    /** Advances the blend ramp without processing, as the fully dry path does. */
    void skip (int numSamples) noexcept;

    void process (float* const* channels, int numChannels, int numSamples,
                  float drivePercent, bool rational) noexcept;

    const juce::LinearSmoothedValue<float>& getBlend() const noexcept { return blend; }

    /** The saturator's drive for a drive setting in percent, clamped to 50..150 %. */
    static float driveFactor (float drivePercent) noexcept;

    static constexpr float resonanceHz = 90.0f;
    static constexpr float resonanceQ = 0.5f;
    static constexpr float resonanceGain = 1.1885022f; // 10^0.075: +1.5 dB

private:
    static constexpr float inputTrim = 0.966051f;      // -0.3 dB before the saturator
    static constexpr float outputTrim = 0.831764f;     // -1.6 dB after the filter
    static constexpr float driveScale = 1.85f;
    static constexpr float defaultDrivePercent = 90.0f;

    // The filter runs over short stretches of the saturated signal at a time, which keeps the
    // coefficients in registers instead of reloading them for every sample.
    static constexpr int subBlockSize = 256;

    juce::LinearSmoothedValue<float> blend;
    BiquadCoefficients::Ptr coefficients;
    FilterPair filters;
    std::array<float, subBlockSize> blendValues {};
    std::array<std::array<float, subBlockSize>, 2> shaped {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformerStage)
};
