#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The memoryless curve behind every non-linear stage of the chain. The rational curve is
// u (u^2 + 27) / (9 u^2 + 27) on u = x clamped to -3..3: it meets +-1 exactly at +-3 with zero
// slope, so it never overshoots however hard it is driven. The other choice is a plain tanh.
inline float saturate (float x, bool rational) noexcept
{
    if (rational)
    {
        const auto u = juce::jlimit (-3.0f, 3.0f, x);
        const auto u2 = u * u;

        // Near the flat top rounding can land a hair beyond full scale.
        return juce::jlimit (-1.0f, 1.0f, u * (u2 + 27.0f) / (9.0f * u2 + 27.0f));
    }

    return std::tanh (x);
}

/** The saturator driven by 1 + 10 x amount; the tube stage's drive. */
inline float saturateCurve (float x, float amount, bool rational) noexcept
{
    return saturate (x * (10.0f * amount + 1.0f), rational);
}
