// Where the plug-in is created: the top of the layers, so that the processor never needs to know
// the interface (its editor is made in CreateEditor.cpp).

#include <processor/PluginProcessor.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorraVynAudioProcessor();
}
