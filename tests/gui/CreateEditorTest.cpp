// What the host receives from createEditor: the scaling host around the product's content, which
// reads the shortcut preference when it opens.

#include "GuiTestSupport.h"

#include <processor/PluginProcessor.h>
#include <ui/AaxAutomation.h>
#include <ui/InterfaceScaling.h>
#include <ui/ShortcutPreference.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

std::unique_ptr<VantorraVynAudioProcessor> makeProcessor (Wrapper wrapper)
{
    // The next processor built reports this wrapper type; resetting it afterwards keeps processors
    // built later from inheriting it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<VantorraVynAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
    return processor;
}

std::unique_ptr<qelRescale::Editor> createEditor (VantorraVynAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // The raw editor stays owned by the base pointer until the cast has been checked, then passes
    // to the returned pointer.
    auto* scaling = dynamic_cast<qelRescale::Editor*> (editor.get());
    EXPECT_NE (scaling, nullptr);
    editor.release();
    return std::unique_ptr<qelRescale::Editor> (scaling);
}

// Removes the "Vyn" preference file before and after each test, so each test starts with no
// preference and leaves none behind.
struct PreferenceFile
{
    PreferenceFile() { file.deleteFile(); }
    ~PreferenceFile() { file.deleteFile(); }
    const juce::File file = qelUiShortcuts::getPreferenceFile ("Vyn");
};
} // namespace

TEST (CreateEditor, ReturnsANewScalingHostAroundTheDesignSizedContent)
{
    for (const auto wrapper : { Wrapper::wrapperType_VST3, Wrapper::wrapperType_AAX })
    {
        SCOPED_TRACE ((int) wrapper);
        auto processor = makeProcessor (wrapper);
        auto first = createEditor (*processor);
        auto second = createEditor (*processor);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        // Each createEditor call builds new content, even for the same processor.
        EXPECT_NE (first->getSurface().getContent(), second->getSurface().getContent());

        auto& surface = first->getSurface();
        EXPECT_EQ (surface.getApplicationName(), "Rescale-VYN");
        EXPECT_EQ (surface.getDesignSize(), juce::Point<int> (752, 384));
        EXPECT_EQ (first->getWidth(), 752);
        EXPECT_EQ (&surface.getContent()->processor, processor.get());

        auto* content = dynamic_cast<qelAaxAutomation::Editor*> (surface.getContent());
        ASSERT_NE (content, nullptr);
        // Only an AAX editor carries a gesture shield.
        EXPECT_EQ (content->getGestureShield() != nullptr, wrapper == Wrapper::wrapperType_AAX);
    }
}

TEST (CreateEditor, OpeningReadsTheShortcutPreference)
{
    PreferenceFile preference;
    ASSERT_TRUE (preference.file.getParentDirectory().createDirectory());
    // Exactly "0\n", one of the two contents readFlag accepts.
    ASSERT_TRUE (preference.file.replaceWithData ("0\n", 2));

    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    // 1 means enabled but not known: the processor does not read the file on its own.
    EXPECT_EQ (processor->shortcutFlagState.load(), 1u) << "not read before an editor opens";
    auto editor = createEditor (*processor);
    // 2 is knownDisabled, read from the file when the editor opens.
    EXPECT_EQ (processor->shortcutFlagState.load(), 2u);
}

TEST (CreateEditor, WithoutAPreferenceTheRestoredChunkDecides)
{
    PreferenceFile preference;
    auto source = makeProcessor (Wrapper::wrapperType_VST3);
    // 0, neither enabled nor known, travels in the state chunk, as the next assertion confirms.
    source->shortcutFlagState.store (0);
    juce::MemoryBlock chunk;
    source->getStateInformation (chunk);

    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_EQ (processor->shortcutFlagState.load(), 0u);

    auto editor = createEditor (*processor);
    // With no file, readFlag leaves the word alone, so the restored value stands.
    EXPECT_EQ (processor->shortcutFlagState.load(), 0u) << "no file: opening changes nothing";
}

TEST (CreateEditor, OpenEditorsOfOneFormatFollowEachOthersToggle)
{
    PreferenceFile preference;
    auto first = makeProcessor (Wrapper::wrapperType_VST3);
    auto second = makeProcessor (Wrapper::wrapperType_VST3);
    auto aax = makeProcessor (Wrapper::wrapperType_AAX);
    auto firstEditor = createEditor (*first);
    auto secondEditor = createEditor (*second);
    auto aaxEditor = createEditor (*aax);

    // The toggle as an editor performs it.
    qelUiShortcuts::writeFlag (first->shortcutFlagState, preference.file, false);
    // In this order, writeFlag sets the caller's own word and the file, and notification then
    // reaches only the other subscriptions.
    qelUiShortcuts::notifySubscribers (&first->shortcutFlagState, "Vyn", (int) first->wrapperType, false);

    EXPECT_EQ (first->shortcutFlagState.load(), 2u);
    EXPECT_EQ (second->shortcutFlagState.load(), 2u);
    // The AAX editor registered under a different wrapper type, so it keeps its word.
    EXPECT_EQ (aax->shortcutFlagState.load(), 1u) << "another format is not notified";

    aaxEditor.reset();
    aaxEditor = createEditor (*aax);
    // Reopening subscribes again, and the file written above is read into the word.
    EXPECT_EQ (aax->shortcutFlagState.load(), 2u) << "but reads the file when its editor opens again";

    secondEditor.reset();
    // The destroyed editor's subscription has left the registry, so notifying must not touch it.
    EXPECT_NO_THROW (qelUiShortcuts::notifySubscribers (&first->shortcutFlagState, "Vyn", (int) first->wrapperType, true));
    EXPECT_EQ (second->shortcutFlagState.load(), 2u) << "a closed editor is no longer subscribed";
}
