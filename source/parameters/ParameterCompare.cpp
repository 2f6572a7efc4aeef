/*
 * Decides whether two parameter values count as the same setting, for tracking whether a slot was
 * modified. compareRuleFor picks a rule from the parameter id. compareKey reduces a plain value to
 * a key on that rule's grid, and valuesMatch compares the keys of two normalised values through
 * the parameter's range. quantiseForCompare instead snaps a normalised value onto the rule's step
 * and returns it still normalised.
 */
#include "ParameterCompare.h"

#include "CutoffMapping.h"
#include "Parameters.h"

#include <cmath>

namespace dirtyTracking
{
namespace
{
    constexpr double wholeStep = 1.0;
    constexpr double mixStep = 0.0001;
    constexpr float sameValueTolerance = 1.0e-6f;

    double roundHalfAwayFromZero (double v) noexcept { return std::round (v); }

    /** The grid a value is put on before comparing; 0 means none. */
    double quantiseStep (CompareRule rule) noexcept
    {
        switch (rule)
        {
            case CompareRule::wholeNumber:
            case CompareRule::lowCut:
            case CompareRule::highCut:
                return wholeStep;
            case CompareRule::mixPercent:
                return mixStep;
            case CompareRule::hundredths:
            case CompareRule::choice:
                break;
        }

        return 0.0;
    }
} // namespace

CompareRule compareRuleFor (juce::StringRef id) noexcept
{
    // StringRef compares by content, so any id spelled the same matches, whatever its storage.
    const auto is = [&id] (const char* candidate) { return id == juce::StringRef (candidate); };

    if (is (ParameterIds::tubeMix) || is (ParameterIds::tapeMix))
        return CompareRule::mixPercent;

    if (is (ParameterIds::toneTilt) || is (ParameterIds::globalMix))
        return CompareRule::wholeNumber;

    if (is (ParameterIds::clipMode) || is (ParameterIds::trafoOn))
        return CompareRule::choice;

    if (is (ParameterIds::outLowCutFreq))
        return CompareRule::lowCut;

    if (is (ParameterIds::outHighCutFreq))
        return CompareRule::highCut;

    // Any id not listed above, including an unknown one, uses hundredths.
    return CompareRule::hundredths;
}

double roundToStep (double v, double step) noexcept
{
    // NaN, infinities and steps that are not positive pass through unchanged, so the division
    // below never divides by zero.
    if (! std::isfinite (v) || ! std::isfinite (step) || step <= 0.0)
        return v;

    // For example, v = 0.00015 with step 0.0001 gives 1.5, which rounds to 2, so the result is
    // 0.0002.
    return roundHalfAwayFromZero (v / step) * step;
}

double compareKey (CompareRule rule, double v) noexcept
{
    // nearbyint follows the rounding mode, which is to nearest with ties to even.
    switch (rule)
    {
        case CompareRule::mixPercent:
            // The key is in percent with two decimals. For example, 0.123456 becomes 1234.56,
            // which rounds to 1235, giving 12.35.
            return std::nearbyint (v * 100.0 * 100.0) / 100.0;

        case CompareRule::wholeNumber:
        case CompareRule::choice:
            return std::nearbyint (v);

        case CompareRule::lowCut:
            // Below 10 Hz the high-pass snaps to off, so all of it is one setting.
            return roundHalfAwayFromZero (v) < cutoff::minHz ? (double) cutoff::hpfOff : std::nearbyint (v);

        case CompareRule::highCut:
            // Half-away rounding decides off here. So 20000.5 rounds to 20001 and keys as off,
            // while nearbyint alone would give 20000.
            return roundHalfAwayFromZero (v) >= cutoff::lpfOff ? (double) cutoff::lpfOff : std::nearbyint (v);

        case CompareRule::hundredths:
            break;
    }

    // For example, 0.125 becomes 12.5, which ties to even 12, so the key is 0.12.
    return std::nearbyint (v * 100.0) / 100.0;
}

double compareKey (const juce::String& id, double v) noexcept
{
    return compareKey (compareRuleFor (id), v);
}

float quantiseForCompare (const juce::RangedAudioParameter& parameter, CompareRule rule, float x) noexcept
{
    // The value is clamped first, so an out-of-range position is snapped as if it were at the
    // nearer end.
    x = juce::jlimit (0.0f, 1.0f, x);

    const auto step = quantiseStep (rule);

    if (step <= 0.0)
        return x;

    const auto& range = parameter.getNormalisableRange();
    auto v = roundToStep ((double) range.convertFrom0to1 (x), step);
    // The snapped plain value is kept inside the parameter's range before it is converted back to
    // 0..1.
    v = juce::jlimit ((double) range.start, (double) range.end, v);
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) v));
}

float quantiseForCompare (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float x) noexcept
{
    if (auto* parameter = state.getParameter (id))
        return quantiseForCompare (*parameter, compareRuleFor (id), x);

    // For an id the state does not know, the value is only clamped.
    return juce::jlimit (0.0f, 1.0f, x);
}

bool valuesMatch (const juce::RangedAudioParameter& parameter, CompareRule rule, float a, float b) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    const auto keyA = compareKey (rule, (double) range.convertFrom0to1 (a));
    const auto keyB = compareKey (rule, (double) range.convertFrom0to1 (b));
    // The keys are compared exactly, so two NaN keys never match.
    return keyA == keyB;
}

bool valuesMatch (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float a, float b) noexcept
{
    if (auto* parameter = state.getParameter (id))
        return valuesMatch (*parameter, compareRuleFor (id), a, b);

    // Without a parameter, the raw normalised values may differ by at most 1e-6.
    return std::abs (a - b) <= sameValueTolerance;
}
} // namespace dirtyTracking
