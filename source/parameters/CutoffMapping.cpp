/*
 * Converts the two output-filter cut-off parameters between their normalised 0..1 position, their
 * stored value in Hz and the frequency the filter runs at. The forward and inverse mappings and
 * the snap functions are bundled into the ranges that makeHpfRange and makeLpfRange return. The
 * setting and effective functions read the off sentinels back as resting frequencies, and the
 * effective ones also cap them by the sample rate.
 */
#include "CutoffMapping.h"

#include <cmath>

namespace cutoff
{
namespace
{
    // Rounding stays in floating point throughout: a huge or non-finite value must never reach
    // an integer cast. std::round rounds halves away from zero.
    float roundHz (float hz) noexcept { return std::round (hz); }

    float limit01 (float v) noexcept
    {
        // NaN compares false everywhere; treat it as the bottom of the scale.
        if (! (v > 0.0f))
            return 0.0f;
        return v < 1.0f ? v : 1.0f;
    }

    // Maps u from 0.5 to 1 exponentially onto pivot to maxHz. For example, with the high-pass
    // pivot of 200, u = 0.75 gives 200 * 100^0.5 = 2000 Hz.
    float logSegment (float u, float pivot)
    {
        return (float) ((double) pivot * std::pow ((double) maxHz / (double) pivot, 2.0 * ((double) u - 0.5)));
    }

    // This inverts logSegment's exponent: r at the pivot gives 0 and r at maxHz gives 1, so q
    // equals 2(u - 0.5).
    float logPosition (float r, float pivot)
    {
        return (float) (std::log ((double) r / (double) pivot) / std::log ((double) maxHz / (double) pivot));
    }

    double capForRate (double sampleRate) noexcept
    {
        // A rate that is not finite or not positive leaves maxHz, which adds no cap. At 44100 the
        // cap is 21609 Hz, above 20 kHz, while at 32000 it is 15680 Hz.
        return (std::isfinite (sampleRate) && sampleRate > 0.0) ? nyquistFraction * sampleRate
                                                                 : (double) maxHz;
    }
} // namespace

float hpfFrom0To1 (float normalised)
{
    const auto v = limit01 (normalised);

    // Positions below 0.02 are off. Exactly 0.02 gives u = 0, which is 10 Hz.
    if (v < offZone)
        return hpfOff;

    // For example, v = 0.51 gives u = 0.49 / 0.98 = 0.5, which lands on the 200 Hz pivot.
    const auto u = (v - offZone) / (1.0f - offZone);

    if (u <= 0.5f)
        return minHz + 2.0f * u * (hpfPivot - minHz);

    return logSegment (u, hpfPivot);
}

float hpfTo0To1 (float hz)
{
    auto r = roundHz (hz);

    // Anything that rounds below 10 Hz, including the off value 0, sits at position 0.
    if (! (r >= minHz)) // also catches NaN
        return 0.0f;

    r = std::min (r, maxHz);

    // For example, 105 Hz gives 0.02 + 0.98 * 0.5 * 95 / 190 = 0.265.
    if (r <= hpfPivot)
        return offZone + (1.0f - offZone) * 0.5f * (r - minHz) / std::max (hpfPivot - minHz, 0.0001f);

    const auto q = logPosition (r, hpfPivot);
    // The clamp absorbs float error from the logarithm at the ends.
    return juce::jlimit (offZone, 1.0f, offZone + (1.0f - offZone) * (0.5f + 0.5f * q));
}

float lpfFrom0To1 (float normalised)
{
    const auto v = limit01 (normalised);
    const auto c = 1.0f - offZone;

    // The low-pass has its off zone at the top, so positions above 0.98 return the off sentinel.
    if (v > c)
        return lpfOff;

    // At v = 0.49, w is 0.5, which lands on the 2000 Hz pivot.
    const auto w = v / c;

    if (w <= 0.5f)
        return minHz + 2.0f * w * (lpfPivot - minHz);

    return logSegment (w, lpfPivot);
}

float lpfTo0To1 (float hz)
{
    auto r = roundHz (hz);

    // Anything that rounds above 20000, including the off value 20001, sits at position 1.
    if (! (r <= maxHz)) // also catches NaN: off
        return 1.0f;

    r = std::max (r, minHz);

    const auto d = 1.0f - offZone;

    // For example, 1005 Hz gives 0.98 * 0.5 * 995 / 1990 = 0.245.
    if (r <= lpfPivot)
        return d * 0.5f * (r - minHz) / std::max (lpfPivot - minHz, 0.0001f);

    const auto q = logPosition (r, lpfPivot);
    return juce::jlimit (0.0f, d, d * (0.5f + 0.5f * q));
}

float hpfSnap (float hz)
{
    const auto r = roundHz (hz);

    // Values that round below 10 Hz snap to off, negative values and NaN included. So 9.4 becomes
    // off, but 9.6 becomes 10.
    if (! (r >= minHz))
        return hpfOff;

    return std::min (r, maxHz);
}

float lpfSnap (float hz)
{
    const auto r = roundHz (hz);

    // 20000.4 rounds to 20000 and stays on, while 20000.6 rounds to 20001 and becomes off.
    if (std::isnan (r) || r > maxHz)
        return lpfOff;

    // The low-pass has no off state at the bottom, so values under 10 Hz are lifted to 10.
    return juce::jlimit (minHz, maxHz, r);
}

float hpfSettingHz (float hz)
{
    const auto r = roundHz (hz);
    // NaN fails the comparison and gives minHz, like the off value does.
    return (r >= minHz) ? std::min (r, maxHz) : minHz;
}

float lpfSettingHz (float hz)
{
    const auto snapped = lpfSnap (hz);
    // The off value 20001 is above maxHz and reads back as 20 kHz.
    return snapped <= maxHz ? snapped : maxHz;
}

float hpfEffectiveCutoff (float hz, double sampleRate)
{
    // For example, an 18000 Hz setting at a 32 kHz rate runs at 15680 Hz.
    return (float) std::min ((double) hpfSettingHz (hz), capForRate (sampleRate));
}

float lpfEffectiveCutoff (float hz, double sampleRate)
{
    return (float) std::min ((double) lpfSettingHz (hz), capForRate (sampleRate));
}

bool isHpfOn (float hz)
{
    // NaN compares false, so it counts as off.
    return roundHz (hz) >= minHz;
}

bool isLpfOn (float hz)
{
    return roundHz (hz) <= maxHz;
}

juce::NormalisableRange<float> makeHpfRange()
{
    // The range runs from the off sentinel to maxHz. The lambdas ignore the start and end they are
    // passed and apply the fixed mapping instead.
    return { hpfOff, maxHz,
             [] (float, float, float v) { return hpfFrom0To1 (v); },
             [] (float, float, float hz) { return hpfTo0To1 (hz); },
             [] (float, float, float hz) { return hpfSnap (hz); } };
}

juce::NormalisableRange<float> makeLpfRange()
{
    return { minHz, lpfOff,
             [] (float, float, float v) { return lpfFrom0To1 (v); },
             [] (float, float, float hz) { return lpfTo0To1 (hz); },
             [] (float, float, float hz) { return lpfSnap (hz); } };
}
} // namespace cutoff
