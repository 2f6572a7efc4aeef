// What the host receives when it asks for an editor: the scaling host around the product editor.

#include "PluginEditor.h"

#include <processor/PluginProcessor.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/InterfaceScaling.h>

juce::AudioProcessorEditor* VantorraVynAudioProcessor::createEditor()
{
    return new qelRescale::Editor (*this, std::make_unique<VantorraVynAudioProcessorEditor> (*this), "VYN",
                                   makeMontserratMediumFont (18.0f));
}
