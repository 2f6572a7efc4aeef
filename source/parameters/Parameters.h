#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The twelve host parameters: ids, layout and the conversions between values and the texts that
// hosts show and accept.
namespace ParameterIds
{
inline constexpr const char* bypassOn = "bypassOn";
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* trafoOn = "trafoOn";
inline constexpr const char* outLowCutFreq = "outLowCutFreq";
inline constexpr const char* outHighCutFreq = "outHighCutFreq";
inline constexpr const char* globalMix = "globalMix";
inline constexpr const char* clipMode = "clipMode";
inline constexpr const char* tonePost = "tonePost";
inline constexpr const char* toneTilt = "toneTilt";
inline constexpr const char* tubeMix = "tubeMix";
inline constexpr const char* tapeMix = "tapeMix";

/** Every parameter in the host's order (the layout order). */
inline constexpr std::array<const char*, 12> all { bypassOn, inputGain, outputGain, trafoOn,
                                                   outLowCutFreq, outHighCutFreq, globalMix,
                                                   clipMode, tonePost, toneTilt, tubeMix, tapeMix };

/** The parameters a snapshot slot tracks; a position is its bit in the dirty mask and its index
    in the baseline. bypassOn is deliberately not one of them. */
inline constexpr std::array<const char*, 11> listened { inputGain, toneTilt, outputGain, tubeMix,
                                                        tapeMix, clipMode, trafoOn, globalMix,
                                                        outLowCutFreq, outHighCutFreq, tonePost };
} // namespace ParameterIds

/** The limiter's modes, in the order of the clipMode choice. */
inline const juce::StringArray clipModeNames { "OFF", "SAFE", "AGGRO" };
constexpr int defaultClipMode = 1;

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

/** The shared number reader of the text-to-value functions: an optional unit suffix, then a
    plain decimal number; anything it cannot read gives 0. */
float parseValueWithUnit (const juce::String& text);

juce::String boolValueToText (bool value, int maximumLength = 0);
bool boolTextToValue (const juce::String& text);
juce::String gainValueToText (float value, int maximumLength = 0);
float gainTextToValue (const juce::String& text);
juce::String hpfValueToText (float value, int maximumLength = 0);
float hpfTextToValue (const juce::String& text);
juce::String lpfValueToText (float value, int maximumLength = 0);
float lpfTextToValue (const juce::String& text);
juce::String mixValueToText (float value, int maximumLength = 0);
float mixTextToValue (const juce::String& text);
juce::String percentValueToText (float value, int maximumLength = 0);
float percentTextToValue (const juce::String& text);

/** Reads a clipMode text: a choice name in any case; text that names no choice selects the
    default, so a typo can never switch the limiter off. */
int clipModeTextToIndex (const juce::String& text);
