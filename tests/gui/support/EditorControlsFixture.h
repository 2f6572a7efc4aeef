#pragma once

// A real processor and its editor in a temporary application-data folder, with the interface
// clock stood still, and helpers that answer the editor's in-window dialogs and step their fades.

#include "EditorTestAccess.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <platform/Platform.h>
#include <ui/EmbeddedDialogs.h>
#include <ui/PresetCalloutContent.h>
#include <ui/QelStateMenu.h>

#include <gtest/gtest.h>

/** The editor's controls that its own test access does not reach. */
struct VynControlsTestAccess
{
    explicit VynControlsTestAccess (VantorraVynAudioProcessorEditor& e) : editor (e) {}

    HotspotButton& informationButton() { return editor.informationButton; }
    PresetLibrary*& presetLibrary() { return editor.presetLibrary; }
    std::map<juce::String, bool>& presetSectionExpanded() { return editor.presetSectionExpanded; }

    VantorraVynAudioProcessorEditor& editor;
};

namespace vyn::test
{
/** The content of the newest dialog that is still open (not fading out), or null. */
template <typename Content>
Content* openDialog (VantorraVynAudioProcessorEditor& editor)
{
    for (int i = editor.getNumChildComponents(); --i >= 0;)
        if (auto* host = dynamic_cast<QelDialog::EmbeddedDialogHost*> (editor.getChildComponent (i)))
            if (! host->isClosing())
                return dynamic_cast<Content*> (host->getDialogContent());

    return nullptr;
}

/** Steps every dialog's transition to its end, so that closed dialogs are gone. */
inline void settleDialogs (VantorraVynAudioProcessorEditor& editor, ManualClock& clock)
{
    std::vector<juce::Component::SafePointer<juce::Component>> hosts;

    for (auto* child : editor.getChildren())
        if (dynamic_cast<QelDialog::EmbeddedDialogHost*> (child) != nullptr)
            hosts.emplace_back (child);

    clock.advance (400.0);

    for (auto& host : hosts)
        if (auto* h = dynamic_cast<QelDialog::EmbeddedDialogHost*> (host.getComponent()))
            h->tick();
}

/** The state menu inside the open state call-out, or null. */
inline QelDialog::QelStateMenu* openStateMenu (VynEditorTestAccess& ed)
{
    if (auto* box = ed.stateMenuBox().getComponent())
        for (auto* child : box->getChildren())
            if (auto* menu = dynamic_cast<QelDialog::QelStateMenu*> (child))
                return menu;

    return nullptr;
}

/** The preset menu inside the open preset call-out, or null. */
inline QelDialog::PresetCalloutContent* openPresetMenu (VynEditorTestAccess& ed)
{
    if (auto* box = ed.presetMenuBox().getComponent())
        for (auto* child : box->getChildren())
            if (auto* content = dynamic_cast<QelDialog::PresetCalloutContent*> (child))
                return content;

    return nullptr;
}

/** Every place the click-feedback overlay was moved to, in order: one action may flash more
    than one button (a preset load also toggles the buttons bound to the parameters it changes). */
struct FlashRecorder : juce::ComponentListener
{
    explicit FlashRecorder (juce::Component& overlay) : watched (overlay) { watched.addComponentListener (this); }
    ~FlashRecorder() override { watched.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component& c, bool, bool) override { places.push_back (c.getBounds()); }
    bool flashed (const juce::Component& target) const
    {
        return std::find (places.begin(), places.end(), target.getBounds()) != places.end();
    }

    juce::Component& watched;
    std::vector<juce::Rectangle<int>> places;
};

class EditorControlsFixture : public ::testing::Test
{
protected:
    EditorControlsFixture()
    {
        appData.createDirectory();
        allUsers.createDirectory();
    }

    ~EditorControlsFixture() override
    {
        editor.reset();
        pumpMessagesFor (20);   // call-outs dismissed by the editor delete themselves
    }

    juce::File userFolder() { return processor.getPresetLibrary().getUserFolder(); }

    static juce::String presetDocument()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\">\n"
               "  <PARAM id=\"tubeMix\" value=\"0.5\"/>\n</VYNParamsV3_RESET>\n";
    }

    void writeUserPreset (const juce::String& name)
    {
        ASSERT_TRUE (userFolder().getChildFile (name + ".qel").replaceWithText (presetDocument()));
    }

    void click (juce::Button& button) { editor->buttonClicked (&button); }

    TemporaryFolder folder;
    juce::File appData { folder["AppData"] }, allUsers { folder["AllUsers"] };
    Lumbrex::platform::ScopedAppDataOverride appDataOverride { appData, allUsers };
    ScopedManualClock clock;
    VantorraVynAudioProcessor processor;
    std::unique_ptr<VantorraVynAudioProcessorEditor> editor { std::make_unique<VantorraVynAudioProcessorEditor> (processor) };
    VynEditorTestAccess ed { *editor };
    VynControlsTestAccess ctl { *editor };
};
} // namespace vyn::test
