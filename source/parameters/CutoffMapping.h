#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The two output-filter cut-off parameters fold an off state into their value: the high-pass is
// off at 0 and the low-pass at 20001; otherwise both cover 10 to 20000 Hz. The normalised scale
// has a 2 % off zone at one end, then a linear segment up to a pivot frequency and a logarithmic
// one from the pivot to 20 kHz.
namespace cutoff
{
constexpr float minHz = 10.0f;
constexpr float maxHz = 20000.0f;
constexpr float hpfOff = 0.0f;
constexpr float lpfOff = 20001.0f;
constexpr float hpfPivot = 200.0f;
constexpr float lpfPivot = 2000.0f;
constexpr float offZone = 0.02f;
/** Both filters are capped below Nyquist; above it the state-variable filter is unstable. */
constexpr double nyquistFraction = 0.49;

float hpfFrom0To1 (float normalised);
float hpfTo0To1 (float hz);
float lpfFrom0To1 (float normalised);
float lpfTo0To1 (float hz);

/** Rounds to a legal parameter value: whole Hz or the off sentinel. */
float hpfSnap (float hz);
float lpfSnap (float hz);

/** The frequency a setting asks the high-pass for: 10 Hz while off (a resting value only),
    otherwise the rounded setting. */
float hpfSettingHz (float hz);

/** The frequency a setting asks the low-pass for: 20 kHz while off, otherwise the snapped
    setting. */
float lpfSettingHz (float hz);

/** The frequency the high-pass runs at: 10 Hz while off (a resting value only), otherwise the
    rounded setting; never above 0.49 x the sample rate. */
float hpfEffectiveCutoff (float hz, double sampleRate);

/** The frequency the low-pass runs at: 20 kHz while off, otherwise the snapped setting; never
    above 0.49 x the sample rate. */
float lpfEffectiveCutoff (float hz, double sampleRate);

bool isHpfOn (float hz);
bool isLpfOn (float hz);

juce::NormalisableRange<float> makeHpfRange();
juce::NormalisableRange<float> makeLpfRange();
} // namespace cutoff

using cutoff::hpfEffectiveCutoff;
using cutoff::hpfSnap;
using cutoff::isHpfOn;
using cutoff::isLpfOn;
using cutoff::lpfEffectiveCutoff;
using cutoff::lpfSnap;
using cutoff::makeHpfRange;
using cutoff::makeLpfRange;
