#include "TubeStage.h"

#include "DriveCurves.h"
#include "Saturator.h"

#include <algorithm>
#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float preHz = 1500.0f;
constexpr float preQ = 0.707f;
constexpr float preMaxDb = 4.0f;
constexpr float postHz = 5500.0f;
constexpr float postQ = 3.0f;
constexpr float postMaxDb = -2.0f;
constexpr float levelCompensationDb = -10.0f;
constexpr float ln10Over20 = 0.11512925f; // ln (10) / 20

float clampedAmount (float amount) noexcept
{
    return juce::jlimit (0.0f, 1.0f, amount);
}
} // namespace

BiquadArray TubeStage::preEmphasis (double sampleRate, float amount) noexcept
{
    const auto gain = std::pow (10.0f, preMaxDb * clampedAmount (amount) / 20.0f);
    return Design::makePeakFilter (sampleRate, limitBelowNyquist (preHz, sampleRate), preQ, gain);
}

BiquadArray TubeStage::postEmphasis (double sampleRate, float amount) noexcept
{
    const auto gain = std::pow (10.0f, postMaxDb * clampedAmount (amount) / 20.0f);
    return Design::makePeakFilter (sampleRate, limitBelowNyquist (postHz, sampleRate), postQ, gain);
}

TubeStage::Drive TubeStage::driveFor (float amount) noexcept
{
    return { tubeDriveCurve (amount), std::exp (levelCompensationDb * amount * ln10Over20) };
}

void TubeStage::prepare (double sampleRate)
{
    preCoefficients = makeBiquad (preEmphasis (sampleRate, 0.0f));
    postCoefficients = makeBiquad (postEmphasis (sampleRate, 0.0f));
}

void TubeStage::update (double sampleRate, float amount) noexcept
{
    assignBiquad (*preCoefficients, preEmphasis (sampleRate, amount));
    assignBiquad (*postCoefficients, postEmphasis (sampleRate, amount));
}

void TubeStage::attach (TubeFilters& filters) const
{
    filters.pre.attach (preCoefficients);
    filters.post.attach (postCoefficients);
}

void TubeStage::reset (TubeFilters& filters) noexcept
{
    filters.pre.reset();
    filters.post.reset();
}

void TubeStage::process (TubeFilters& filters, float* const* channels, int numChannels, int numSamples,
                         Block& block, bool rational) noexcept
{
    jassert (numSamples <= maxSubBlock);
    const auto chainChannels = juce::jmin (numChannels, 2);
    const auto stereo = chainChannels > 1;

    // Sample by sample: the pre-emphasis, the drive into the saturator and the blend, the
    // de-emphasis and the level compensation, so that the two filters' recursions overlap with
    // the saturator's work.
    FilterPair::Runner pre (filters.pre, chainChannels), post (filters.post, chainChannels);
    auto* left = channels[0];
    auto* right = stereo ? channels[1] : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto drive = block.drive[(size_t) i];
        const auto xL = left[i];
        const auto xR = stereo ? right[i] : 0.0f;
        const auto emphasised = pre.step (simd::Float4::pair (xL, xR));

        const auto yL = (1.0f - drive) * xL + drive * saturateCurve (emphasised.lane0(), drive, rational);
        const auto yR = stereo ? (1.0f - drive) * xR + drive * saturateCurve (emphasised.lane1(), drive, rational) : 0.0f;
        const auto out = post.step (simd::Float4::pair (yL, yR));

        left[i] = out.lane0() * block.gain[(size_t) i];

        if (stereo)
            right[i] = out.lane1() * block.gain[(size_t) i];
    }
}
