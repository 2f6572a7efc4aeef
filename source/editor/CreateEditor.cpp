// What the host receives when it asks for an editor: the scaling host around the product editor.

#include <processor/PluginProcessor.h>
#include <ui/AaxAutomation.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/InterfaceScaling.h>
#include <ui/ShortcutPreference.h>

namespace
{
/** Stands in for the product editor at its design size until that editor exists. It already
    reads the shortcut preference as every opening editor does. */
class PlaceholderEditor : public qelAaxAutomation::Editor
{
public:
    explicit PlaceholderEditor (VantorraVynAudioProcessor& p)
        : qelAaxAutomation::Editor (p)
    {
        setOpaque (true);
        setSize (752, 384);
        qelUiShortcuts::loadAndSubscribe (p, p.shortcutFlagState, shortcutSubscription, [this] { repaint(); });
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }

private:
    qelUiShortcuts::Subscription shortcutSubscription;
};
} // namespace

juce::AudioProcessorEditor* VantorraVynAudioProcessor::createEditor()
{
    return new qelRescale::Editor (*this, std::make_unique<PlaceholderEditor> (*this), "VYN",
                                   makeMontserratMediumFont (18.0f));
}
