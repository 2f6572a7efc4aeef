/*
 * Reads and steps a three-way choice parameter in the value tree, and maps its index to a caption.
 * Reading uses the choice index when the parameter is a choice, and otherwise rounds its
 * denormalised value. Every path limits the index to 0..2, so the caption table is never read out
 * of range.
 */
#include "ClipMode.h"

namespace
{
constexpr int numClipModes = 3;
}

int getClipModeIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    auto* parameter = tree.getParameter (parameterId);

    if (parameter == nullptr)
        return 0;

    int index = 0;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        index = choice->getIndex();
    else
        index = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));

    return juce::jlimit (0, numClipModes - 1, index);
}

int cycleClipMode (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    const auto next = (getClipModeIndex (tree, parameterId) + 1) % numClipModes;

    if (auto* parameter = tree.getParameter (parameterId))
    {
        const auto normalised = parameter->convertTo0to1 ((float) juce::jlimit (0, numClipModes - 1, next));

        // The begin and end calls around the one change make the host record it as a single
        // gesture.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    return next;
}

juce::String clipModeCaption (int index)
{
    static const char* const captions[numClipModes] { "OFF", "SAFE", "AGGRO" };
    return captions[juce::jlimit (0, numClipModes - 1, index)];
}
