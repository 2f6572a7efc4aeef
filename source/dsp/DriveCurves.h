#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** A level in decibels as a linear gain: exp rather than pow, since the tape compressor asks for
    it every sample. */
inline float gainFromDecibels (float dB) noexcept
{
    constexpr float ln10Over20 = 0.11512925f; // ln (10) / 20
    return std::exp (dB * ln10Over20);
}

// How the tube and tape amounts (0..1) turn into drive: gentle over the first half of the knob,
// three times steeper over the second, scaled and clamped to 0..1.
namespace drive_curves
{
inline float shapedAmount (float amount, float scale) noexcept
{
    const auto c = amount < 0.5f ? 0.5f * amount : 1.5f * (amount - 0.5f) + 0.25f;
    return juce::jlimit (0.0f, 1.0f, scale * c);
}
} // namespace drive_curves

/** Tape drive for a tape amount: full drive from an amount of about 0.76 on. */
inline float tapeDriveCurve (float amount) noexcept
{
    return drive_curves::shapedAmount (amount, 1.92f);
}

/** Tube drive for a tube amount: reaches 1 only at the top of the range. */
inline float tubeDriveCurve (float amount) noexcept
{
    return drive_curves::shapedAmount (amount, 1.3f);
}
