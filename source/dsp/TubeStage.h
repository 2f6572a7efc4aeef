#pragma once

#include "SaturationCurve.h"
#include "StereoBiquad.h"

/** The tube stage's filters of one pass. */
struct TubeFilters
{
    StereoBiquad pre, post;
};

// The tube: a presence lift around 1.5 kHz, a drive of 1 + 10 F into the saturator, a blend of
// the dry input and the saturated signal by F, a dip around 5.5 kHz and a level compensation of
// -10 dB at full amount. The filter shapes follow the amount per block; the drive per sample.
class TubeStage
{
public:
    static BiquadArray preEmphasis (double sampleRate, float amount) noexcept;
    static BiquadArray postEmphasis (double sampleRate, float amount) noexcept;

    /** Drive F and output gain G for an amount. */
    struct Drive
    {
        float drive = 0.0f, gain = 1.0f;
    };

    static Drive driveFor (float amount) noexcept;

    /** Makes the coefficient objects, flat. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Rewrites the shared coefficients for an amount, in place. */
    void update (double sampleRate, float amount) noexcept;

    void attach (TubeFilters& filters) const;
    static void reset (TubeFilters& filters) noexcept;

    /** The longest stretch process() takes at once. */
    static constexpr int maxSubBlock = 256;

    /** Per-sample drive and gain of one stretch, and working memory. */
    struct Block
    {
        std::array<float, maxSubBlock> drive {}, gain {};
        std::array<std::array<float, maxSubBlock>, 2> emphasised {};
    };

    /** Up to maxSubBlock samples of the chain channels, in place, with block.drive and
        block.gain set for every sample. */
    static void process (TubeFilters& filters, float* const* channels, int numChannels, int numSamples,
                         Block& block, SaturationCurve curve) noexcept;

    const BiquadCoefficients& getPre() const noexcept { return *preCoefficients; }
    const BiquadCoefficients& getPost() const noexcept { return *postCoefficients; }

private:
    BiquadCoefficients::Ptr preCoefficients, postCoefficients;
};
