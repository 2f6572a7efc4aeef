#include "DcBlocker.h"

#include <algorithm>
#include <cmath>

bool DcBlocker::isStable (double a1, double a2) noexcept
{
    return a1 + 1.0 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0 && std::abs (a2) < 1.0;
}

void DcBlocker::prepare (double sampleRate)
{
    jassert (sampleRate > 0.0);

    auto single = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, cutoffHz, q);
    auto precise = juce::dsp::IIR::Coefficients<double>::makeHighPass (sampleRate, (double) cutoffHz, (double) q);

    singleFilter.attach (single);

    for (auto& f : doubleFilters)
        f.coefficients = precise;

    // Normalised layout: b0, b1, b2, a1, a2.
    const auto* c = single->getRawCoefficients();
    useDouble = ! isStable ((double) c[3], (double) c[4]);
    prepared = true;

    reset();
}

void DcBlocker::reset() noexcept
{
    singleFilter.reset();

    for (auto& f : doubleFilters)
        f.reset();
}

void DcBlocker::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);

    if (! useDouble)
    {
        singleFilter.process (channels, chainChannels, numSamples);
        return;
    }

    for (int ch = 0; ch < chainChannels; ++ch)
    {
        auto& f = doubleFilters[(size_t) ch];
        auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) f.processSample ((double) samples[i]);

        f.snapToZero();
    }
}
