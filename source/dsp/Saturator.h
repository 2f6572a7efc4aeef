#pragma once

#include "SaturationCurve.h"
#include "SimdFloat.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** tanh in single precision, within a few ulps of std::tanh and several times faster: JUCE's
    (7, 6) Pade approximant, far below float resolution up to |x| = 2, and the exponential form
    above, where the approximant drifts away. */
inline float fastTanh (float x) noexcept
{
    const auto magnitude = std::abs (x);

    if (magnitude <= 2.0f)
        return juce::dsp::FastMathApproximations::tanh (x);

    const auto e = std::exp (-2.0f * magnitude);
    return std::copysign ((1.0f - e) / (1.0f + e), x);
}

// The memoryless curve behind every non-linear stage of the chain. The rational curve is
// u (u^2 + 27) / (9 u^2 + 27) on u = x clamped to -3..3: it meets +-1 exactly at +-3 with zero
// slope, so it never overshoots however hard it is driven. The other choice is a plain tanh.
inline float saturate (float x, SaturationCurve curve) noexcept
{
    if (curve == SaturationCurve::rational)
    {
        const auto u = juce::jlimit (-3.0f, 3.0f, x);
        const auto u2 = u * u;

        // Near the flat top rounding can land a hair beyond full scale.
        return juce::jlimit (-1.0f, 1.0f, u * (u2 + 27.0f) / (9.0f * u2 + 27.0f));
    }

    return fastTanh (x);
}

/** The saturator driven by 1 + 10 x amount; the tube stage's drive. */
inline float saturateCurve (float x, float amount, SaturationCurve curve) noexcept
{
    return saturate (x * (10.0f * amount + 1.0f), curve);
}

/** saturate on four values at once, lane for lane the same as the scalar one: the rational
    curve and the tanh's Pade form in the lanes, the tanh's exponential form (|x| > 2) one lane
    at a time. */
inline simd::Float4 saturate (simd::Float4 x, SaturationCurve curve) noexcept
{
    using simd::Float4;

    if (curve == SaturationCurve::rational)
    {
        const auto u = simd::limit (Float4::broadcast (-3.0f), Float4::broadcast (3.0f), x);
        const auto u2 = u * u;
        const auto shaped = u * (u2 + Float4::broadcast (27.0f)) / (Float4::broadcast (9.0f) * u2 + Float4::broadcast (27.0f));
        return simd::limit (Float4::broadcast (-1.0f), Float4::broadcast (1.0f), shaped);
    }

    const auto x2 = x * x;
    const auto numerator = x * (Float4::broadcast (135135.0f)
                                + x2 * (Float4::broadcast (17325.0f) + x2 * (Float4::broadcast (378.0f) + x2)));
    const auto denominator = Float4::broadcast (135135.0f)
                             + x2 * (Float4::broadcast (62370.0f) + x2 * (Float4::broadcast (3150.0f) + x2 * Float4::broadcast (28.0f)));
    const auto pade = numerator / denominator;

    // NaN lanes fail the comparison too and take the scalar way, as they would there.
    if (simd::lessOrEqual (simd::abs (x), Float4::broadcast (2.0f)).all())
        return pade;

    std::array<float, 4> in, out;
    x.store (in.data());
    pade.store (out.data());

    for (size_t lane = 0; lane < 4; ++lane)
        if (! (std::abs (in[lane]) <= 2.0f))
            out[lane] = fastTanh (in[lane]);

    return Float4::load (out.data());
}
