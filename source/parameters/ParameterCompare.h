#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How a snapshot slot decides that a parameter differs from its baseline. Values are put on a
// coarse grid per parameter first, so that a knob left a hair away from where it started, or a
// value that went through text and back, does not mark the slot modified. Everything here is
// allocation-free and lock-free: the quick path runs it on the audio thread.

namespace dirtyTracking
{
/** The comparison a parameter gets, chosen by its id. */
enum class CompareRule
{
    hundredths,    // inputGain, outputGain, tonePost and any unknown id: two decimals
    mixPercent,    // tubeMix, tapeMix: hundredths of a percent
    wholeNumber,   // toneTilt, globalMix: whole units
    choice,        // clipMode, trafoOn: whole units, no grid before comparing
    lowCut,        // outLowCutFreq: whole hertz, everything below 10 Hz is off (0)
    highCut        // outHighCutFreq: whole hertz, 20001 and above is off
};

CompareRule compareRuleFor (juce::StringRef id) noexcept;

/** v / step rounded to an integer (halves away from zero), times step; v itself when v or step
    is not finite or step is not above 0. */
double roundToStep (double v, double step) noexcept;

/** The key two values in the parameter's own units are compared by; a NaN key equals nothing. */
double compareKey (CompareRule rule, double v) noexcept;
double compareKey (const juce::String& id, double v) noexcept;

/** A normalised value put on the comparison grid of its parameter, still normalised. */
float quantiseForCompare (const juce::RangedAudioParameter& parameter, CompareRule rule, float x) noexcept;
float quantiseForCompare (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float x) noexcept;

/** Whether two normalised values of the parameter count as the same setting. */
bool valuesMatch (const juce::RangedAudioParameter& parameter, CompareRule rule, float a, float b) noexcept;
bool valuesMatch (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float a, float b) noexcept;
} // namespace dirtyTracking

using dirtyTracking::compareKey;
using dirtyTracking::quantiseForCompare;
using dirtyTracking::roundToStep;
using dirtyTracking::valuesMatch;
