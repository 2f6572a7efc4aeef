// Where the plug-in is created and where it creates its editor: the top of the layers, so that
// the processor never needs to know the interface.

#include <processor/PluginProcessor.h>

juce::AudioProcessorEditor* VantorraVynAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorraVynAudioProcessor();
}
