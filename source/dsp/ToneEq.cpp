/*
 * Builds the tilt EQ's three biquad coefficient sets from a tilt value and runs a pass's filters
 * through them as one cascade. prepare allocates the shared coefficient objects at neutral
 * settings, update rewrites them in place for a new tilt, and attach points a pass's filters at
 * them, so prepare must run before either.
 */
#include "ToneEq.h"

#include "DriveCurves.h"

#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<double>;

constexpr float lowShelfHz = 100.0f;
constexpr float highShelfHz = 3000.0f;
constexpr float peakHz = 1500.0f;
constexpr float shelfQ = 0.707f;
constexpr float lowShelfMaxDb = 24.0f;
constexpr float highShelfMaxDb = 12.0f;
constexpr float peakMaxDb = 7.5f;
} // namespace

BiquadArray ToneEq::lowShelf (double sampleRate, float tilt) noexcept
{
    // Below neutral the boost grows linearly as tilt falls: tilt 25 gives 24 x 25 / 50 = 12 dB,
    // tilt 0 gives 24 dB; at or above neutral the shelf stays flat at 0 dB.
    const auto dB = tilt < neutralTilt ? lowShelfMaxDb * (neutralTilt - tilt) / neutralTilt : 0.0f;
    return Design::makeLowShelf (sampleRate, limitBelowNyquist (lowShelfHz, sampleRate), shelfQ, gainFromDecibels (dB));
}

BiquadArray ToneEq::highShelf (double sampleRate, float tilt) noexcept
{
    // Tilt 75 gives 12 x 25 / 50 = 6 dB and tilt 100 gives 12 dB; at or below neutral this gives 0
    // dB.
    const auto dB = tilt > neutralTilt ? highShelfMaxDb * (tilt - neutralTilt) / neutralTilt : 0.0f;
    return Design::makeHighShelf (sampleRate, limitBelowNyquist (highShelfHz, sampleRate), shelfQ, gainFromDecibels (dB));
}

BiquadArray ToneEq::peak (double sampleRate, float tilt) noexcept
{
    // The clamp gives 0 dB for any tilt below neutral and at most 7.5 dB; tilt 75 gives 3.75 dB.
    const auto dB = peakMaxDb * juce::jlimit (0.0f, 1.0f, (tilt - neutralTilt) / neutralTilt);
    return Design::makePeakFilter (sampleRate, limitBelowNyquist (peakHz, sampleRate), shelfQ, gainFromDecibels (dB));
}

void ToneEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto sampleRate = spec.sampleRate;
    lowShelfCoefficients = makeBiquad (lowShelf (sampleRate, neutralTilt));
    highShelfCoefficients = makeBiquad (highShelf (sampleRate, neutralTilt));
    peakCoefficients = makeBiquad (peak (sampleRate, neutralTilt));
}

void ToneEq::update (double sampleRate, float tilt) noexcept
{
    // Writing into the existing objects lets every attached filter pick up the new tilt without
    // allocating.
    assignBiquad (*lowShelfCoefficients, lowShelf (sampleRate, tilt));
    assignBiquad (*highShelfCoefficients, highShelf (sampleRate, tilt));
    assignBiquad (*peakCoefficients, peak (sampleRate, tilt));
}

void ToneEq::attach (ToneFilters& filters) const
{
    filters.lowShelf.attach (lowShelfCoefficients);
    filters.highShelf.attach (highShelfCoefficients);
    filters.peak.attach (peakCoefficients);
}

void ToneEq::reset (ToneFilters& filters) noexcept
{
    filters.lowShelf.reset();
    filters.highShelf.reset();
    filters.peak.reset();
}

void ToneEq::process (ToneFilters& filters, float* const* channels, int numChannels, int numSamples) noexcept
{
    // Low shelf, then high shelf, then peak; channels beyond the second pass through untouched.
    StereoBiquad::processCascade<3> ({ &filters.lowShelf, &filters.highShelf, &filters.peak }, channels,
                                   juce::jmin (numChannels, 2), numSamples);
}
