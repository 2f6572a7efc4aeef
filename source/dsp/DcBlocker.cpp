/*
 * Wraps one StereoBiquad high-pass whose coefficients prepare sets. Until prepare has run, process
 * does nothing and processAfter runs only the other pair.
 */
#include "DcBlocker.h"

#include <algorithm>

void DcBlocker::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto sampleRate = spec.sampleRate;
    jassert (sampleRate > 0.0);

    // The coefficients depend on the sample rate, so prepare must run again whenever the rate
    // changes.
    filters.attach (makeBiquad (juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (sampleRate, cutoffHz, q)));
    prepared = true;
}

void DcBlocker::reset() noexcept
{
    filters.reset();
}

void DcBlocker::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (prepared && numSamples > 0)
        filters.process (channels, std::min (numChannels, 2), numSamples);
}

void DcBlocker::processAfter (StereoBiquad& before, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared)
        before.process (channels, std::min (numChannels, 2), numSamples);
    else if (numSamples > 0)
        StereoBiquad::processCascade<2> ({ &before, &filters }, channels, std::min (numChannels, 2), numSamples);
}
