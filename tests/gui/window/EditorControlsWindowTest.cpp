// Every flow of the editor's controls that a user reaches with the mouse, driven once through
// mouse events on the editor in a real window, and the keys through the window's key handling.

#include "EditorControlsFixture.h"

#include <editor/StateClipboard.h>
#include <ui/ShortcutPreference.h>

using namespace vyn::test;

namespace
{
// Sends a move with no button, a press with the given button, and a release, all at one point. The
// point is turned from the target's local coordinates into the peer's by way of screen
// coordinates. An ASSERT failure here returns from this helper only.
void sendMouse (juce::Component& target, juce::Point<int> localPosition, juce::ModifierKeys button)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto inPeer = peer->globalToLocal (target.localPointToGlobal (localPosition).toFloat());
    // Far apart in time, so that two clicks in a row never make a double-click.
    static juce::int64 time = juce::Time::currentTimeMillis();
    // Every event moves the shared static time on by 1000 ms. Each click therefore follows the
    // last one by at least a second, across all calls and all tests in the process.
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 1000);
    };

    // The button-less event comes first so the pointer is over the target before the press.
    send ({});
    send (button);
    send ({});
}

void mouseClick (juce::Component& target) { sendMouse (target, target.getLocalBounds().getCentre(), juce::ModifierKeys::leftButtonModifier); }
void mouseRightClick (juce::Component& target) { sendMouse (target, target.getLocalBounds().getCentre(), juce::ModifierKeys::rightButtonModifier); }

// Sends move, press, release, press, release 40 ms apart at the target's centre. The two presses,
// at +80 and +160 ms, fall 80 ms apart so that they form one double-click.
void mouseDoubleClick (juce::Component& target)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto inPeer = peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre()).toFloat());
    auto time = juce::Time::currentTimeMillis() + 100000;   // after every single click sent so far

    for (auto mods : { 0, (int) juce::ModifierKeys::leftButtonModifier, 0, (int) juce::ModifierKeys::leftButtonModifier, 0 })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys (mods),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 40);
}

// Delivers the key through the window's peer, so it follows the window's focus and key handling
// rather than going straight to one component.
void press (juce::Component& anyInWindow, const juce::KeyPress& key)
{
    auto* peer = anyInWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (key);
}

// Uses the character as both the key code and the text character, as typed text would.
juce::KeyPress letter (char c) { return juce::KeyPress (c, {}, (juce::juce_wchar) c); }

void typeText (juce::Component& anyInWindow, const juce::String& text)
{
    for (auto c : text)
        press (anyInWindow, juce::KeyPress ((int) c, {}, c));
}

/** Clicks the row of the preset menu that shows the given id (or kind), scrolling it into view. */
void clickMenuRow (QelDialog::PresetCalloutContent& content, const std::function<bool (const PresetMenuItem&)>& match)
{
    const auto& rows = content.getRows();
    // row is the index of the first match, or rows.size() when nothing matches, which the ASSERT
    // then stops.
    const auto row = (int) std::distance (rows.begin(), std::find_if (rows.begin(), rows.end(), match));
    ASSERT_LT (row, (int) rows.size());

    auto& list = content.getList();
    // The row is scrolled into view first, because only an on-screen row has an area to click; an
    // empty area stops the test.
    list.scrollToEnsureRowIsOnscreen (row);
    const auto area = list.getRowPosition (row, true);
    ASSERT_FALSE (area.isEmpty());
    sendMouse (list, area.getCentre(), juce::ModifierKeys::leftButtonModifier);

    // The call-out leaves its modal state when its dismiss message is handled.
    pumpMessagesFor (30);
}

// Puts the editor in a real desktop window and routes its web-page opener into a list, so that
// tests can count opened pages without launching anything.
class EditorControlsWindow : public EditorControlsFixture
{
protected:
    void SetUp() override
    {
        {
            // The clipboard is shared and guarded by its lock. Clearing it keeps a copy from an
            // earlier test from enabling Paste, which StateMenuByRightClick expects to start
            // disabled.
            const juce::ScopedLock guard (getStateClipboard().lock);
            getStateClipboard().state.reset();
        }

        webPages.clear();
        // webPageOpener is a static member, so it outlives the fixture and is reset in TearDown.
        VantorraVynAudioProcessorEditor::webPageOpener = [this] (const juce::URL& url) { webPages.add (url.toString (false)); };

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Waits up to 3000 ms for the window to show, then gives the editor focus so that key
        // presses have somewhere to go.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing(); }, 3000));
        ASSERT_TRUE (giveKeyboardFocus (*editor));
    }

    void TearDown() override
    {
        VantorraVynAudioProcessorEditor::webPageOpener = nullptr;
        editor->removeFromDesktop();
    }

    juce::StringArray webPages;
};
} // namespace

TEST_F (EditorControlsWindow, ButtonsByMouse)
{
    // Clip mode, the option toggles, bypass and the panels.
    mouseClick (ed.advancedButton());
    EXPECT_TRUE (ed.advancedPanel().isVisible());
    EXPECT_EQ (ed.advancedButton().getButtonText(), "-");

    // The clip mode's 0..1 value is turned back into its index. Each click steps it by one modulo
    // 3, so 2 becomes 0.
    const auto clipBefore = juce::roundToInt (processor.parameters.getParameter (ParameterIds::clipMode)->convertFrom0to1 (
        processor.parameters.getParameter (ParameterIds::clipMode)->getValue()));
    mouseClick (ed.clipButton());
    EXPECT_EQ (juce::roundToInt (processor.parameters.getParameter (ParameterIds::clipMode)->convertFrom0to1 (
                   processor.parameters.getParameter (ParameterIds::clipMode)->getValue())),
               (clipBefore + 1) % 3);

    // The trafo button only has to flip the switch, whichever way it started.
    const auto trafoBefore = processor.parameters.getParameter (ParameterIds::trafoOn)->getValue() > 0.5f;
    mouseClick (ed.trafoButton());
    EXPECT_NE (processor.parameters.getParameter (ParameterIds::trafoOn)->getValue() > 0.5f, trafoBefore);

    mouseClick (ed.toneButton());
    // The tone label is read only after a tick of the editor.
    ed.tick();
    EXPECT_EQ (ed.toneButton().getButtonText(), "TONE: POST");

    mouseClick (ed.bypassButton());
    EXPECT_GT (processor.parameters.getParameter (ParameterIds::bypassOn)->getValue(), 0.5f);
    // A second click turns bypass off again, so the later steps run with it off.
    mouseClick (ed.bypassButton());

    mouseClick (ed.advancedButton());
    EXPECT_EQ (ed.advancedButton().getButtonText(), "+");

    // The extra settings panel comes with the g key; its buttons by mouse.
    press (*editor, letter ('g'));
    ASSERT_TRUE (ed.extraSettingsPanel().isVisible());
    const auto v3Before = processor.isV3Enabled();
    mouseClick (ed.v3Button());
    EXPECT_NE (processor.isV3Enabled(), v3Before);
    const auto tanhBefore = processor.isTanh27Enabled();
    mouseClick (ed.tanh27Button());
    EXPECT_NE (processor.isTanh27Enabled(), tanhBefore);
    press (*editor, letter ('g'));
    EXPECT_FALSE (ed.extraSettingsPanel().isVisible());

    // The logo opens the information panel with the web pages and the shortcut switch.
    mouseClick (ctl.informationButton());
    ASSERT_TRUE (ed.informationPanel().isShowing());
    mouseClick (ed.manualButton());
    mouseClick (ed.websiteButton());
    // Each of the two buttons goes through the recording opener, and each must give its own URL.
    EXPECT_EQ (webPages.size(), 2);
    EXPECT_NE (webPages[0], webPages[1]);

    // The first click turns shortcuts off. It clears bit 0 of the processor's flags and writes "0"
    // to the shared preference file, and the second click turns them back on.
    mouseClick (ed.shortcutsButton());
    EXPECT_EQ (processor.shortcutFlagState.load() & 1u, 0u);
    EXPECT_EQ (qelUiShortcuts::getPreferenceFile (qelUiShortcuts::productName).loadFileAsString(), "0\n");
    mouseClick (ed.shortcutsButton());
    EXPECT_EQ (processor.shortcutFlagState.load() & 1u, 1u);
    mouseClick (ctl.informationButton());
    EXPECT_FALSE (ed.informationPanel().isVisible());

    // A and B.
    mouseClick (ed.slotBButton());
    EXPECT_EQ (processor.getActiveSlot(), 1);
    mouseClick (ed.slotAButton());
    EXPECT_EQ (processor.getActiveSlot(), 0);
}

TEST_F (EditorControlsWindow, PresetMenuByMouse)
{
    mouseClick (ed.presetDisplay());
    auto* content = openPresetMenu (ed);
    ASSERT_NE (content, nullptr);

    // Choosing a preset row loads it into slot 0 and closes the menu; the pumping lets the close
    // finish before the next open.
    clickMenuRow (*content, [] (const PresetMenuItem& r) { return r.id == "Factory/Bass Presence"; });
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Bass Presence");
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr) << "a choice closes the menu";
    pumpMessagesFor (50);

    // A click on a section header collapses the section, and it stays collapsed.
    mouseClick (ed.presetDisplay());
    content = openPresetMenu (ed);
    ASSERT_NE (content, nullptr);
    // Clicking the Factory header collapses that section. The state is kept across a close and
    // reopen.
    clickMenuRow (*content, [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::sectionHeader && r.id == "Factory"; });
    EXPECT_FALSE (ctl.presetSectionExpanded()["Factory"]);
    editor->closePresetMenu();
    pumpMessagesFor (50);
    mouseClick (ed.presetDisplay());
    ASSERT_NE (openPresetMenu (ed), nullptr);
    // 4 * 28 + 8 = 120 pixels is the height expected while Factory is collapsed.
    EXPECT_EQ (ed.presetMenuBox()->getHeight(), 4 * 28 + 8);
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::sectionHeader && r.id == "Factory"; });
    EXPECT_TRUE (ctl.presetSectionExpanded()["Factory"]);
    editor->closePresetMenu();
    pumpMessagesFor (50);
    // Moves the clock on 250 ms so the reopen guard from the last close has lapsed before the next
    // open.
    clock.advance (250.0);

    // A click on the display while the menu is open closes it; the guard keeps a quick second
    // click from opening it again.
    mouseClick (ed.presetDisplay());
    ASSERT_NE (openPresetMenu (ed), nullptr);
    mouseClick (ed.presetDisplay());
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);
    // The third click comes inside the guard and must not reopen the menu. Only after another 250
    // ms does a click open it again.
    mouseClick (ed.presetDisplay());
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);
    clock.advance (250.0);
    mouseClick (ed.presetDisplay());
    EXPECT_NE (ed.presetMenuBox().getComponent(), nullptr);
    editor->closePresetMenu();
    pumpMessagesFor (50);
}

TEST_F (EditorControlsWindow, SaveOverwriteAndDeleteByMouseAndKeys)
{
    // Save a new preset: menu row, type a name, click SAVE.
    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::saveAction; });
    auto* nameDialog = openDialog<QelDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    settleDialogs (*editor, clock);   // opened: its field can take the focus
    ASSERT_TRUE (giveKeyboardFocus (nameDialog->textEditor));
    // Everything is selected so that the typed name replaces whatever the field suggested.
    nameDialog->textEditor.selectAll();
    typeText (*editor, "Mouse Made");
    mouseClick (nameDialog->confirmButton);
    // A saved preset becomes a .qel file in the user folder, and the slot holds its id with the
    // User/ prefix.
    EXPECT_TRUE (userFolder().getChildFile ("Mouse Made.qel").existsAsFile());
    EXPECT_EQ (processor.getSlotPresetId (0), "User/Mouse Made");
    settleDialogs (*editor, clock);
    pumpMessagesFor (50);

    // A name that cannot be used: the notice, closed with its OK button; then CANCEL writes nothing.
    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::saveAction; });
    nameDialog = openDialog<QelDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    settleDialogs (*editor, clock);
    ASSERT_TRUE (giveKeyboardFocus (nameDialog->textEditor));
    nameDialog->textEditor.selectAll();
    // "..." is refused with the Invalid Name notice, and nothing is written.
    typeText (*editor, "...");
    mouseClick (nameDialog->confirmButton);
    auto* notice = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->titleLabel.getText(), "Invalid Name");
    settleDialogs (*editor, clock);
    mouseClick (notice->confirmButton);
    settleDialogs (*editor, clock);
    EXPECT_EQ (ed.openModalCount(), 0);

    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::saveAction; });
    nameDialog = openDialog<QelDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    settleDialogs (*editor, clock);
    mouseClick (nameDialog->cancelButton);
    settleDialogs (*editor, clock);
    EXPECT_EQ (ed.openModalCount(), 0);
    // Neither the refused name nor CANCEL wrote a file, so only Mouse Made is there.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    // Save over it: the question, answered with the mouse.
    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::saveAction; });
    nameDialog = openDialog<QelDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    // The field starts with the current preset's name, so confirming it leads to the overwrite
    // question.
    EXPECT_EQ (nameDialog->textEditor.getText(), "Mouse Made");
    mouseClick (nameDialog->confirmButton);
    auto* question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->titleLabel.getText(), "Overwrite Preset");
    mouseClick (question->confirmButton);
    // Answering closes the question, and no further dialog follows.
    EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (*editor), nullptr);
    settleDialogs (*editor, clock);
    pumpMessagesFor (50);

    // Delete it. While the question is up, the slot key is pressed: it must neither switch the
    // slot nor change what the answer deletes.
    writeUserPreset ("In Slot B");
    editor->refreshPresetList();
    mouseClick (ed.slotBButton());
    editor->loadPreset ("User/In Slot B");
    mouseClick (ed.slotAButton());
    ASSERT_EQ (processor.getSlotPresetId (0), "User/Mouse Made");

    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::deleteAction; });
    question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->messageLabel.getText(), "Are you sure you want to permanently delete\n\"Mouse Made\"?");

    // The dialog keeps the keys while it has the focus. The focus can be elsewhere, though: when
    // the window gets it back after the component that had it has gone, JUCE gives it to the
    // first control that takes it, a button behind the dialog. Keys then reach the editor.
    ASSERT_TRUE (giveKeyboardFocus (ed.slotAButton()));
    // 'a' would switch the slot and 'p' would open the preset menu; under the open question
    // neither may act.
    press (*editor, letter ('a'));
    press (*editor, letter ('p'));
    EXPECT_EQ (processor.getActiveSlot(), 0) << "no slot switch under an open dialog";
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);

    mouseClick (question->confirmButton);
    EXPECT_FALSE (userFolder().getChildFile ("Mouse Made.qel").exists());
    EXPECT_TRUE (userFolder().getChildFile ("In Slot B.qel").existsAsFile());
    // After the delete, slot 0 falls back to Factory/Default, and slot 1 keeps its preset.
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");
    EXPECT_EQ (processor.getSlotPresetId (1), "User/In Slot B");
    settleDialogs (*editor, clock);
    pumpMessagesFor (50);

    // Delete with a factory preset active: refused with a notice, closed with the mouse.
    mouseClick (ed.presetDisplay());
    clickMenuRow (*openPresetMenu (ed), [] (const PresetMenuItem& r) { return r.kind == PresetMenuItemKind::deleteAction; });
    EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (*editor), nullptr) << "the row only closes the menu";
    pumpMessagesFor (50);
}

TEST_F (EditorControlsWindow, StateMenuByRightClick)
{
    // 0.9 moves tubeMix off its default, so the reset at the end shows up.
    processor.parameters.getParameter (ParameterIds::tubeMix)->setValueNotifyingHost (0.9f);

    mouseRightClick (ed.slotAButton());
    auto* menu = openStateMenu (ed);
    ASSERT_NE (menu, nullptr);
    // Paste starts disabled because SetUp emptied the clipboard.
    EXPECT_FALSE (menu->pasteButton.isEnabled());
    mouseClick (menu->copyButton);
    pumpMessagesFor (300);

    mouseRightClick (ed.slotBButton());
    menu = openStateMenu (ed);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->pasteButton.isEnabled());
    mouseClick (menu->pasteButton);
    pumpMessagesFor (300);
    // Pasting into B gives it the preset id copied from A.
    EXPECT_EQ (processor.getSlotPresetId (1), processor.getSlotPresetId (0));

    mouseRightClick (ed.slotAButton());
    mouseClick (openStateMenu (ed)->firstItemButton);   // Copy A to B
    pumpMessagesFor (300);

    mouseRightClick (ed.slotAButton());
    mouseClick (openStateMenu (ed)->resetButton);
    pumpMessagesFor (300);
    auto* tube = processor.parameters.getParameter (ParameterIds::tubeMix);
    EXPECT_FLOAT_EQ (tube->getValue(), tube->getDefaultValue());
}

TEST_F (EditorControlsWindow, KeysFollowThePreference)
{
    ASSERT_TRUE (giveKeyboardFocus (*editor));

    // 'i' toggles the advanced panel; the second press closes it.
    press (*editor, letter ('i'));
    EXPECT_TRUE (ed.advancedPanel().isVisible());
    press (*editor, letter ('i'));
    EXPECT_FALSE (ed.advancedButton().getToggleState());

    // The lower-case and upper-case b both toggle bypass.
    press (*editor, letter ('b'));
    EXPECT_GT (processor.parameters.getParameter (ParameterIds::bypassOn)->getValue(), 0.5f);
    press (*editor, letter ('B'));
    EXPECT_LT (processor.parameters.getParameter (ParameterIds::bypassOn)->getValue(), 0.5f);

    {
        // Shift+Right loads the next preset, and the recorder checks that the next button flashes
        // as if it had been clicked. Shift+Left then goes back to the default.
        FlashRecorder flashes (ed.feedbackOverlay());
        press (*editor, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
        EXPECT_NE (processor.getSlotPresetId (0), "Factory/Default");
        EXPECT_TRUE (flashes.flashed (ed.nextButton())) << "as a click on it";
    }

    press (*editor, juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");

    // The c key with B active copies B into A and flashes A.
    press (*editor, letter ('a'));
    ASSERT_EQ (processor.getActiveSlot(), 1);
    press (*editor, letter ('c'));
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.slotAButton().getBounds());
    press (*editor, letter ('a'));
    EXPECT_EQ (processor.getActiveSlot(), 0);

    // Shortcuts off: only g still works.
    mouseClick (ctl.informationButton());
    mouseClick (ed.shortcutsButton());
    mouseClick (ctl.informationButton());
    ASSERT_TRUE (giveKeyboardFocus (*editor));

    // i, a, b, m and p all do nothing now, while g still opens the extra settings panel.
    for (auto key : { letter ('i'), letter ('a'), letter ('b'), letter ('m'), letter ('p') })
        press (*editor, key);

    EXPECT_FALSE (ed.advancedPanel().isVisible());
    EXPECT_EQ (processor.getActiveSlot(), 0);
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);
    press (*editor, letter ('g'));
    EXPECT_TRUE (ed.extraSettingsPanel().isVisible());
}

TEST_F (EditorControlsWindow, KeysTypedIntoAKnobsValueFieldAreNotCommands)
{
    // A double-click opens the knob's inline value editor. The wait lasts until a text editor
    // holds the focus, since only then do keys go into it.
    mouseDoubleClick (ed.inputKnob());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ed.inputKnob().getInlineEditor() != nullptr
                                                     && juce::Component::getCurrentlyFocusedComponent() != nullptr
                                                     && dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; },
                                    3000));

    press (*editor, letter ('a'));
    press (*editor, letter ('g'));
    press (*editor, letter ('p'));

    EXPECT_EQ (processor.getActiveSlot(), 0);
    EXPECT_FALSE (ed.extraSettingsPanel().isVisible());
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);

    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);
    // The typed letters end up in the field's text instead of acting as commands.
    EXPECT_TRUE (field->getText().endsWith ("agp")) << "the keys went into the field: " << field->getText();

    // Escape closes the inline editor, and the pumping lets it go before TearDown.
    press (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessagesFor (50);
}
