#include "TubeStage.h"

#include "DriveCurves.h"
#include "Saturator.h"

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
    attachFilterPair (filters.pre, preCoefficients);
    attachFilterPair (filters.post, postCoefficients);
}

void TubeStage::reset (TubeFilters& filters) noexcept
{
    resetFilterPair (filters.pre);
    resetFilterPair (filters.post);
}

float TubeStage::processSample (TubeFilters& filters, int channel, float x, Drive drive, bool rational) noexcept
{
    const auto ch = (size_t) channel;
    const auto s = saturateCurve (filters.pre[ch].processSample (x), drive.drive, rational);
    return filters.post[ch].processSample ((1.0f - drive.drive) * x + drive.drive * s) * drive.gain;
}
