#include "DcBlocker.h"

#include <algorithm>

void DcBlocker::prepare (double sampleRate)
{
    jassert (sampleRate > 0.0);

    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeHighPass (sampleRate, cutoffHz, q);

    for (auto& f : filters)
        f.coefficients = coefficients;

    prepared = true;
    reset();
}

void DcBlocker::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void DcBlocker::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    const auto chainChannels = std::min (numChannels, 2);

    for (int ch = 0; ch < chainChannels; ++ch)
    {
        auto& f = filters[(size_t) ch];
        auto* samples = channels[ch];

        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) f.processSample ((double) samples[i]);

        f.snapToZero();
    }
}
