#pragma once

#include "SaturationCurve.h"
#include "StereoBiquad.h"

// The transformer: the signal driven into the saturator, coloured by a broad +1.5 dB resonance
// at 90 Hz and blended in by the on/off switch over a 10 ms ramp. The drive setting glides to a
// new value over 20 ms, so that moving it does not zipper. While the switch is off and its ramp
// has ended the stage costs nothing and its filters keep their state.
class TransformerStage
{
public:
    static constexpr double rampSeconds = 0.01;
    static constexpr double driveRampSeconds = 0.02;

    TransformerStage() = default;

    /** Makes the coefficients (allocates), clears the filters and sets the blend and the drive
        to their resting values for the switch and the drive setting (in percent), without a
        ramp. */
    void prepare (const juce::dsp::ProcessSpec& spec, bool enabled, float drivePercent);

    /** Clears the filter state; the blend is left alone. */
    void reset() noexcept;

    /** The switch position, read once per block: the blend ramps towards it. */
    void setEnabled (bool enabled) noexcept;

    /** The drive setting in percent, read once per block: the drive glides towards it. */
    void setDrive (float drivePercent) noexcept;

    /** Advances the blend and drive ramps without processing, as the fully dry path does. */
    void skip (int numSamples) noexcept;

    void process (float* const* channels, int numChannels, int numSamples, SaturationCurve curve) noexcept;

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
    juce::LinearSmoothedValue<float> drive;   // driveFactor of the setting
    BiquadCoefficients::Ptr coefficients;
    StereoBiquad filters;
    std::array<float, subBlockSize> blendValues {}, saturatorGains {}, filterGains {};
    std::array<std::array<float, subBlockSize>, 2> shaped {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformerStage)
};
