#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The clip mode's choice index (0 "OFF", 1 "SAFE", 2 "AGGRO"), limited to 0..2; 0 when the
    tree has no such parameter. */
int getClipModeIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

/** Moves the clip mode on to the next of its three modes (after "AGGRO" comes "OFF") as one
    host gesture, and returns the new index. Without the parameter nothing changes and the index
    that would have been next is returned. */
int cycleClipMode (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

/** The caption the clip button shows for an index, which is limited to 0..2 first. */
juce::String clipModeCaption (int index);
