// The editor's buttons, menus and flows with the real processor, the controls driven by direct
// calls (the window tests drive the same flows with the mouse).

#include "EditorControlsFixture.h"

#include <editor/StateClipboard.h>
#include <ui/ShortcutPreference.h>

using namespace vyn::test;

namespace
{
/** Counts the host gestures and changes of one parameter. */
struct GestureRecorder : juce::AudioProcessorListener
{
    GestureRecorder (juce::AudioProcessor& p, const char* id) : processor (p)
    {
        // Finds the parameter's host index from its id; if the id is unknown, index stays -1 and
        // nothing is recorded.
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (
                static_cast<VantorraVynAudioProcessor&> (p).parameters.getParameter (id)))
            index = parameter->getParameterIndex();

        // The recorder listens from construction until destruction and holds a reference, so it
        // must not outlive the processor.
        processor.addListener (this);
    }
    ~GestureRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
    {
        // "v" marks a change inside an open gesture and "!" one outside it, so a click sending one
        // value in one gesture records "(v)".
        if (i == index)
            events += open ? "v" : "!";
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        // The comma operator keeps both the mark and the flag under the if.
        if (i == index)
            events += "(", open = true;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events += ")", open = false;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int index = -1;
    bool open = false;
    juce::String events;
};

float valueOf (VantorraVynAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    // Converts the normalised value to the parameter's own range, so clipMode reads back as 0, 1
    // or 2.
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setValue (VantorraVynAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    // This sets the value with no gesture around it, so a recorder already listening would log
    // "!".
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Colours are compared as raw ARGB numbers so that failures print the values.
juce::uint32 argb (juce::Colour c) { return c.getARGB(); }
} // namespace

//==============================================================================
class EditorButtons : public EditorControlsFixture
{
};

TEST_F (EditorButtons, ClipModeCyclesWithOneGesturePerClick)
{
    struct Case
    {
        int from, to;
        const char* caption;
        juce::uint32 fill, text, hover;
    };

    // Each case starts at from and expects one click to reach to: 0 to 1 to 2 and back to 0, with
    // the caption and colours of the new mode.
    const Case cases[] {
        { 0, 1, "SAFE", 0xffec5a37, 0xffffffff, 0xfff07b5f },
        { 1, 2, "AGGRO", 0xffffffff, 0xffec5a37, 0xfff49c87 },
        { 2, 0, "OFF", 0xff2d2d2d, 0xffffffff, 0xff4c4c4c },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        // The start value is set before the recorder exists, so this setup change is not recorded.
        setValue (processor, ParameterIds::clipMode, (float) c.from);

        GestureRecorder recorder (processor, ParameterIds::clipMode);
        click (ed.clipButton());

        EXPECT_EQ (recorder.events, "(v)");
        EXPECT_EQ (juce::roundToInt (valueOf (processor, ParameterIds::clipMode)), c.to);
        EXPECT_EQ (ed.clipButton().getButtonText(), c.caption);
        EXPECT_EQ (argb (ed.clipButton().getFillColour()), c.fill);
        EXPECT_EQ (argb (ed.clipButton().getCaptionColour()), c.text);
        // The hover colour is kept as an int in the component's properties and cast back through
        // int to compare as ARGB.
        EXPECT_EQ ((juce::uint32) (int) ed.clipButton().getProperties()["hoverARGB"], c.hover);
        EXPECT_TRUE (ed.feedbackOverlay().isVisible()) << "the click flashes";
    }
}

TEST_F (EditorButtons, OptionCaptionsAndColoursFollowTheirSources)
{
    const juce::uint32 offFill = 0xff2d2d2d, accentFill = 0xffec5a37, toggleFill = 0xffd368ac;

    struct Case
    {
        const char* name;
        std::function<void (bool)> set;
        BarButton& button;
        const char* onCaption;
        const char* offCaption;
        juce::uint32 onFill;
        juce::uint32 onHover;
    };

    // Parameter-backed options are set directly; the other options are set by a click, and only
    // when the state differs, since a click toggles them.
    const Case cases[] {
        { "trafo", [this] (bool on) { setValue (processor, ParameterIds::trafoOn, on ? 1.0f : 0.0f); }, ed.trafoButton(),
          "TRAFO", "TRAFO", accentFill, 0xfff07b5f },
        { "tone", [this] (bool on) { setValue (processor, ParameterIds::tonePost, on ? 1.0f : 0.0f); }, ed.toneButton(),
          "TONE: POST", "TONE: PRE", accentFill, 0xfff07b5f },
        { "v3", [this] (bool on) { if (processor.isV3Enabled() != on) click (ed.v3Button()); }, ed.v3Button(),
          "V3 ON", "V3 OFF", accentFill, 0xfff07b5f },
        { "tanh27", [this] (bool on) { if (processor.isTanh27Enabled() != on) click (ed.tanh27Button()); }, ed.tanh27Button(),
          "TANH27 ON", "TANH27", accentFill, 0xfff07b5f },
        { "shortcuts", [this] (bool on) { if (((processor.shortcutFlagState.load() & 1u) != 0) != on) click (ed.shortcutsButton()); },
          ed.shortcutsButton(), "SHORTCUTS", "SHORTCUTS", toggleFill, 0xffdc91c2 },
    };

    for (const auto& c : cases)
    {
        // On, off, on covers both transitions and a return to the first state.
        for (auto on : { true, false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? " on" : " off"));
            c.set (on);
            ed.tick();   // parameter changes reach the buttons on the poller's tick

            EXPECT_EQ (c.button.getButtonText(), on ? c.onCaption : c.offCaption);
            EXPECT_EQ (argb (c.button.getFillColour()), on ? c.onFill : offFill);
            // The caption stays white in every state.
            EXPECT_EQ (argb (c.button.getCaptionColour()), 0xffffffffu);
            EXPECT_EQ ((juce::uint32) (int) c.button.getProperties()["hoverARGB"], on ? c.onHover : 0xff4c4c4cu);
        }
    }
}

TEST_F (EditorButtons, SlotButtonsSwitchAndShowTheSlotsPreset)
{
    processor.setSlotPresetId (1, "Factory/Bass Presence");
    // setSlotPresetId alone does not update the editor, so the change callback is delivered by
    // hand.
    editor->changeListenerCallback (&processor);

    click (ed.slotBButton());
    EXPECT_EQ (processor.getActiveSlot(), 1);
    EXPECT_TRUE (ed.slotBButton().isSelected());
    EXPECT_FALSE (ed.slotAButton().isSelected());
    // A slot switch opens a suppress window in the refresh; advancing 100 ms lets it lapse, as the
    // later assertion checks.
    EXPECT_TRUE (ed.refresh().isInSuppressWindow());
    // The display pads the preset name with a space on each side.
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Bass Presence ");

    clock.advance (100.0);
    click (ed.slotAButton());
    EXPECT_EQ (processor.getActiveSlot(), 0);
    EXPECT_TRUE (ed.slotAButton().isSelected());
    EXPECT_FALSE (ed.slotBButton().isSelected());
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Default ");

    // A click on the active slot still goes through the processor and opens the window again.
    clock.advance (100.0);
    ASSERT_FALSE (ed.refresh().isInSuppressWindow());
    click (ed.slotAButton());
    EXPECT_TRUE (ed.refresh().isInSuppressWindow());
    EXPECT_EQ (processor.getActiveSlot(), 0);
}

TEST_F (EditorButtons, ShortcutSwitchWritesTheFileAndAnotherEditorFollows)
{
    // A second processor and editor in the same process share the shortcut preference file with
    // the first.
    VantorraVynAudioProcessor otherProcessor;
    VantorraVynAudioProcessorEditor otherEditor (otherProcessor);
    VynEditorTestAccess other (otherEditor);

    const auto file = qelUiShortcuts::getPreferenceFile (qelUiShortcuts::productName);
    // Bit 1 set means shortcuts start enabled.
    ASSERT_TRUE ((otherProcessor.shortcutFlagState.load() & 1u) != 0);

    click (ed.shortcutsButton());
    // Disabling writes "0\n" to the file, and both processors' flags change without the other
    // editor being touched.
    EXPECT_EQ (file.loadFileAsString(), "0\n");
    EXPECT_EQ (processor.shortcutFlagState.load(), qelUiShortcuts::knownDisabled);
    EXPECT_EQ (otherProcessor.shortcutFlagState.load(), qelUiShortcuts::knownDisabled);
    EXPECT_FALSE (other.shortcutsButton().getToggleState());
    EXPECT_EQ (argb (other.shortcutsButton().getFillColour()), 0xff2d2d2du);

    // buttonClicked is called directly, the same path a click takes, and the change spreads back
    // to the first editor.
    otherEditor.buttonClicked (&other.shortcutsButton());
    EXPECT_EQ (file.loadFileAsString(), "1\n");
    EXPECT_EQ (processor.shortcutFlagState.load(), qelUiShortcuts::knownEnabled);
    EXPECT_TRUE (ed.shortcutsButton().getToggleState());
    EXPECT_EQ (argb (ed.shortcutsButton().getFillColour()), 0xffd368acu);
}

TEST_F (EditorButtons, LogoOpensAndClosesTheInformationPanel)
{
    ASSERT_FALSE (ed.informationPanel().isVisible());
    EXPECT_TRUE (ctl.informationButton().isVisible());
    // The rectangle is the logo's area; the information button must overlap it.
    EXPECT_TRUE (ctl.informationButton().getBounds().intersects (juce::Rectangle<int> (16, 15, 140, 34))) << "over the logo";

    click (ctl.informationButton());
    EXPECT_TRUE (ed.informationPanel().isVisible());
    // The information button gets no feedback flash.
    EXPECT_NE (ed.feedbackOverlay().getBounds(), ctl.informationButton().getBounds()) << "no flash over the logo";

    click (ctl.informationButton());
    EXPECT_FALSE (ed.informationPanel().isVisible());
}

TEST_F (EditorButtons, FeedbackFlashCopiesTheButtonsCornersAndSlotFeedbackFlashesTwice)
{
    click (ed.advancedButton());
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.advancedButton().getBounds());
    // For a button on the editor itself, the overlay is a child of the editor.
    EXPECT_EQ (ed.feedbackOverlay().getParentComponent(), editor.get());
    EXPECT_EQ (ed.feedbackOverlay().getCornerSize(), ed.advancedButton().getCornerSize());

    click (ed.clipButton());
    // For a button inside the advanced panel, the overlay is moved into that panel, so its bounds
    // share the button's coordinates.
    EXPECT_EQ (ed.feedbackOverlay().getParentComponent(), &ed.advancedPanel()) << "moves to the button's parent";
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.clipButton().getBounds());

    click (ed.presetDisplay());
    EXPECT_NE (ed.feedbackOverlay().getBounds(), ed.presetDisplay().getBounds()) << "the display does not flash";
    // Closes the menu the display click opened, so it does not affect the slot feedback.
    editor->closePresetMenu();

    // Slot index 1 flashes the slot B button.
    editor->showSlotFeedback (1);
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.slotBButton().getBounds());

    // Two pulses: the overlay is still up after one pulse's time, gone after two.
    runTimer (ed.feedbackOverlay(), clock, 60 + 260 + 40);
    EXPECT_TRUE (ed.feedbackOverlay().isVisible());
    // After 360 ms and then 400 more, 760 in all, the second pulse has ended and the overlay is
    // hidden.
    runTimer (ed.feedbackOverlay(), clock, 400);
    EXPECT_FALSE (ed.feedbackOverlay().isVisible());
}

//==============================================================================
class EditorPresetMenu : public EditorControlsFixture
{
};

TEST_F (EditorPresetMenu, SectionsHeightsAndCollapsedStateKept)
{
    click (ed.presetDisplay());
    // Returns the open menu's content, or null if none is open.
    auto* content = openPresetMenu (ed);
    ASSERT_NE (content, nullptr);

    const auto& rows = content->getRows();
    ASSERT_FALSE (rows.empty());
    // The first row is the section header, followed by its presets, with the loaded one marked
    // current.
    EXPECT_EQ (rows.front().label, "FACTORY");
    EXPECT_EQ (rows[1].id, "Factory/Default");
    EXPECT_TRUE (rows[1].isCurrent);
    EXPECT_EQ (ed.presetMenuBox()->getHeight(), 288) << "19 factory presets scroll";
    // The box starts 6 px below the display row's bottom edge (15 + 34) and is 516 - 172 = 344
    // wide.
    EXPECT_EQ (ed.presetMenuBox()->getBounds().getTopLeft(), juce::Point<int> (172, 15 + 34 + 6));
    EXPECT_EQ (ed.presetMenuBox()->getWidth(), 516 - 172);
    // The display keeps a hover lock while the menu is open, cleared once the close has run.
    EXPECT_TRUE ((bool) ed.presetDisplay().getProperties()["menuHoverLock"]);

    content->toggleSection (rows.front());   // the user collapses "FACTORY"
    editor->closePresetMenu();
    // Pumping messages lets the asynchronous close finish before the lock is checked.
    pumpMessagesFor (20);
    EXPECT_FALSE ((bool) ed.presetDisplay().getProperties()["menuHoverLock"]);

    click (ed.presetDisplay());
    ASSERT_NE (openPresetMenu (ed), nullptr);
    // Four 28 px rows plus 8 px: the collapsed section is kept across closing and reopening.
    EXPECT_EQ (ed.presetMenuBox()->getHeight(), 4 * 28 + 8) << "still collapsed";
    editor->closePresetMenu();
}

TEST_F (EditorPresetMenu, ToggleClosesAndTheGuardHoldsOffAReopen)
{
    editor->togglePresetMenu();
    ASSERT_NE (ed.presetMenuBox().getComponent(), nullptr);

    editor->togglePresetMenu();   // closes and starts the guard
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);

    // At 219 ms the guard still holds; 2 ms later, at 221 ms, the toggle opens the menu.
    clock.advance (219.0);
    editor->togglePresetMenu();
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr) << "within 220 ms";

    clock.advance (2.0);
    editor->togglePresetMenu();
    EXPECT_NE (ed.presetMenuBox().getComponent(), nullptr) << "after 220 ms";

    // Closed any other way, it opens again at once.
    editor->closePresetMenu();
    editor->togglePresetMenu();
    EXPECT_NE (ed.presetMenuBox().getComponent(), nullptr);
    editor->closePresetMenu();
}

//==============================================================================
class EditorStateMenu : public EditorControlsFixture
{
protected:
    void SetUp() override
    {
        // The clipboard is shared between editors, as the copy-and-paste test shows, so each test
        // empties it under its lock.
        const juce::ScopedLock guard (getStateClipboard().lock);
        getStateClipboard().state.reset();
    }
};

TEST_F (EditorStateMenu, CopyInOneInstancePasteInAnother)
{
    VantorraVynAudioProcessor otherProcessor;
    VantorraVynAudioProcessorEditor otherEditor (otherProcessor);
    VynEditorTestAccess other (otherEditor);

    // Opened first on the other editor to show that paste is disabled while the clipboard is
    // empty.
    otherEditor.showStateMenu (0, other.slotAButton());
    ASSERT_NE (openStateMenu (other), nullptr);
    EXPECT_FALSE (openStateMenu (other)->pasteButton.isEnabled()) << "empty clipboard";
    otherEditor.dismissCallouts();

    // A distinct tubeMix value lets the pasted state be recognised after the switch to slot B.
    setValue (processor, ParameterIds::tubeMix, 0.85f);
    processor.setSlotPresetId (0, "Factory/Bass Presence");
    editor->showStateMenu (0, ed.slotAButton());
    auto* menu = openStateMenu (ed);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->firstItemButton.getButtonText(), "Copy A to B");
    // Calling onClick runs the item's action without going through the mouse; copying flashes the
    // source slot A.
    menu->copyButton.onClick();
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.slotAButton().getBounds());

    otherEditor.showStateMenu (1, other.slotBButton());
    auto* otherMenu = openStateMenu (other);
    ASSERT_NE (otherMenu, nullptr);
    EXPECT_EQ (otherMenu->firstItemButton.getButtonText(), "Copy B to A");
    ASSERT_TRUE (otherMenu->pasteButton.isEnabled());
    // Pastes into slot B of the other instance, which sets that slot's preset id and its stored
    // state.
    otherMenu->pasteButton.onClick();

    EXPECT_EQ (otherProcessor.getSlotPresetId (1), "Factory/Bass Presence");
    // The other editor's refresh cache takes the pasted id as well.
    EXPECT_EQ (other.refresh().getPresetId (1), "Factory/Bass Presence") << "the cache follows";
    EXPECT_EQ (other.feedbackOverlay().getBounds(), other.slotBButton().getBounds());
    // Switching to slot B makes its stored state live, so the pasted tubeMix can be read from the
    // parameter.
    otherProcessor.switchToSlotB();
    EXPECT_NEAR (valueOf (otherProcessor, ParameterIds::tubeMix), 0.85f, 1.0e-4f);
    // Pumping lets pending messages finish before the test tears down.
    pumpMessagesFor (20);
}

TEST_F (EditorStateMenu, CopySlotAndResetFlashTheSlotWritten)
{
    setValue (processor, ParameterIds::tapeMix, 0.9f);
    processor.setSlotPresetId (0, "Factory/Bass Presence");

    editor->showStateMenu (0, ed.slotAButton());
    openStateMenu (ed)->firstItemButton.onClick();   // Copy A to B
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Bass Presence");
    EXPECT_EQ (ed.refresh().getPresetId (1), "Factory/Bass Presence");
    // Copying A to B flashes the destination, slot B.
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.slotBButton().getBounds());

    pumpMessagesFor (20);
    editor->showStateMenu (0, ed.slotAButton());
    openStateMenu (ed)->resetButton.onClick();
    // Reset returns the parameter to its default, compared in the parameter's own range.
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::tapeMix),
                     processor.parameters.getParameter (ParameterIds::tapeMix)->convertFrom0to1 (
                         processor.parameters.getParameter (ParameterIds::tapeMix)->getDefaultValue()));
    // Reset on A flashes slot A, the slot written.
    EXPECT_EQ (ed.feedbackOverlay().getBounds(), ed.slotAButton().getBounds());
    pumpMessagesFor (20);
}

TEST_F (EditorStateMenu, OpeningOneMenuClosesTheOthers)
{
    editor->showPresetMenu();
    ASSERT_NE (ed.presetMenuBox().getComponent(), nullptr);

    editor->showStateMenu (0, ed.slotAButton());
    // Showing a state menu closes the open preset menu.
    EXPECT_EQ (ed.presetMenuBox().getComponent(), nullptr);
    auto* first = ed.stateMenuBox().getComponent();
    ASSERT_NE (first, nullptr);

    editor->showStateMenu (1, ed.slotBButton());
    // A second state menu replaces the first with a new box, now labelled for slot B.
    EXPECT_NE (ed.stateMenuBox().getComponent(), first);
    EXPECT_EQ (openStateMenu (ed)->firstItemButton.getButtonText(), "Copy B to A");
    // Pumping lets the dismissed boxes be deleted before teardown.
    pumpMessagesFor (300);
}

TEST_F (EditorStateMenu, AnItemThatFiresAfterTheEditorIsGoneDoesNothing)
{
    editor->showStateMenu (0, ed.slotAButton());
    // The SafePointer turns null when the box is deleted, so the test can tell whether it outlived
    // the editor.
    const juce::Component::SafePointer<QelDialog::QelStateMenu> menu (openStateMenu (ed));
    ASSERT_NE (menu.getComponent(), nullptr);

    editor.reset();   // the box is dismissed, and deleted only by a later message

    // If the box is still there after the editor is gone, its copy item must leave the clipboard
    // empty.
    if (auto* stillThere = menu.getComponent())
    {
        stillThere->copyButton.onClick();
        const juce::ScopedLock guard (getStateClipboard().lock);
        EXPECT_TRUE (getStateClipboard().state.isEmpty());
    }

    pumpMessagesFor (50);
    // After pumping, the box has been deleted.
    EXPECT_EQ (menu.getComponent(), nullptr);
}

//==============================================================================
class EditorSaveFlow : public EditorControlsFixture
{
protected:
    // An ASSERT in this void helper returns only from the helper, so callers carry on with no
    // dialog open.
    void saveAs (const juce::String& typed)
    {
        editor->showSavePresetDialog();
        auto* dialog = openDialog<QelDialog::PresetNameContent> (*editor);
        ASSERT_NE (dialog, nullptr);
        dialog->textEditor.setText (typed);
        dialog->confirmButton.onClick();
    }

    juce::String openNoticeTitle()
    {
        auto* notice = openDialog<QelDialog::ConfirmContent> (*editor);
        // "(none)" gives a readable mismatch instead of a null dereference when no notice is open.
        return notice != nullptr ? notice->titleLabel.getText() : juce::String ("(none)");
    }
};

TEST_F (EditorSaveFlow, SuggestsTheActivePresetsName)
{
    struct Case
    {
        const char* activeId;
        const char* suggestion;
    };

    // A user preset must exist for its name to be suggested.
    writeUserPreset ("Warm Keys");

    // Factory/Default suggests "My Preset"; any other preset suggests its own name without the
    // folder.
    for (const auto& c : { Case { "Factory/Default", "My Preset" }, Case { "Factory/Bass Presence", "Bass Presence" },
                           Case { "User/Warm Keys", "Warm Keys" } })
    {
        SCOPED_TRACE (c.activeId);
        processor.setSlotPresetId (0, c.activeId);
        editor->changeListenerCallback (&processor);

        editor->showSavePresetDialog();
        auto* dialog = openDialog<QelDialog::PresetNameContent> (*editor);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->titleLabel.getText(), "Save Preset");
        EXPECT_EQ (dialog->textEditor.getText(), c.suggestion);
        dialog->cancelButton.onClick();
        // Lets the cancelled dialog close fully before the next case opens another.
        settleDialogs (*editor, clock);
        EXPECT_EQ (ed.openModalCount(), 0) << "cancel shows nothing";
    }
}

TEST_F (EditorSaveFlow, NewPresetIsWrittenListedAndLoaded)
{
    setValue (processor, ParameterIds::tubeMix, 0.66f);
    // Surrounding spaces are trimmed and "/" becomes a space, giving the file "Night Drive.qel".
    saveAs ("  Night/Drive  ");

    const auto file = userFolder().getChildFile ("Night Drive.qel");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.getSlotPresetId (0), "User/Night Drive");
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Night Drive ");
    EXPECT_TRUE (std::any_of (ed.presetList().begin(), ed.presetList().end(),
                              [] (const PresetListEntry& e) { return e.id == "User/Night Drive"; }));
    EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (*editor), nullptr) << "no notice on success";
}

TEST_F (EditorSaveFlow, OverwriteAsksFirstCancelKeepsConfirmReplaces)
{
    writeUserPreset ("Warm Keys");
    const auto file = userFolder().getChildFile ("Warm Keys.qel");
    const auto original = file.loadFileAsString();
    setValue (processor, ParameterIds::tubeMix, 0.12f);

    saveAs ("Warm:Keys");   // sanitises to the existing name
    auto* question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->titleLabel.getText(), "Overwrite Preset");
    // The message names the clean name in quotes, and the confirm caption reads OVERWRITE.
    EXPECT_TRUE (question->messageLabel.getText().startsWith ("\"Warm Keys\" already exists.")) << question->messageLabel.getText();
    EXPECT_EQ (question->confirmButton.getButtonText().toUpperCase(), "OVERWRITE");
    question->cancelButton.onClick();
    // Cancelling the question leaves the existing file untouched.
    EXPECT_EQ (file.loadFileAsString(), original);
    settleDialogs (*editor, clock);

    // Typing the exact name asks again; only confirming replaces the file and loads it.
    saveAs ("Warm Keys");
    question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    question->confirmButton.onClick();
    EXPECT_NE (file.loadFileAsString(), original);
    EXPECT_EQ (processor.getSlotPresetId (0), "User/Warm Keys");
}

TEST_F (EditorSaveFlow, FactoryNameSavesWithoutAsking)
{
    // A factory name is no clash with user files, so it is saved to the user folder without a
    // question.
    saveAs ("Bass Presence");
    EXPECT_TRUE (userFolder().getChildFile ("Bass Presence.qel").existsAsFile());
    EXPECT_EQ (processor.getSlotPresetId (0), "User/Bass Presence");
}

TEST_F (EditorSaveFlow, InvalidNamesAreRefusedBeforeTouchingTheDisk)
{
    // Blank names, dots only, reserved device names with or without an extension, and double dots
    // are each refused.
    for (auto* typed : { "   ", "...", " . . ", "CON", "lpt1.txt", "a..b" })
    {
        SCOPED_TRACE (typed);
        saveAs (typed);
        EXPECT_EQ (openNoticeTitle(), "Invalid Name");
        EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (*editor)->messageLabel.getText(),
                   "This preset name can't be used. Please choose another name.");
        // The notice is dismissed and settled before the next case, which then checks that nothing
        // reached the disk.
        openDialog<QelDialog::ConfirmContent> (*editor)->confirmButton.onClick();
        settleDialogs (*editor, clock);
        EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
        EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");
    }
}

TEST_F (EditorSaveFlow, AFileWhereTheUserFolderShouldBeFailsTheSave)
{
    // A plain file in place of the user folder makes the write fail.
    ASSERT_TRUE (userFolder().deleteRecursively());
    ASSERT_TRUE (userFolder().replaceWithText ("not a folder"));

    saveAs ("Anything");
    EXPECT_EQ (openNoticeTitle(), "Preset not saved");
    EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (*editor)->messageLabel.getText(),
               "We couldn't save your preset. Please try again.");
    // After a failed save the active preset stays as it was.
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default") << "the active preset stays";
}

TEST_F (EditorSaveFlow, WithoutAPresetLibraryTheSaveSaysSo)
{
    // With no preset library the save reports the same failure notice.
    ctl.presetLibrary() = nullptr;
    saveAs ("Anything");
    EXPECT_EQ (openNoticeTitle(), "Preset not saved");
}

TEST (EditorSaveWithoutFolders, ALibraryWithNowhereToWriteSaysPresetNotSaved)
{
    // No per-user application-data folder: the library has no root.
    TemporaryFolder folder;
    // Empty files for both app-data locations leave the library without a root folder.
    Lumbrex::platform::ScopedAppDataOverride noFolders { juce::File(), juce::File() };
    ScopedManualClock clock;
    VantorraVynAudioProcessor processor;
    ASSERT_FALSE (processor.getPresetLibrary().hasRootFolder());
    VantorraVynAudioProcessorEditor editor (processor);

    editor.showSavePresetDialog();
    auto* dialog = openDialog<QelDialog::PresetNameContent> (editor);
    ASSERT_NE (dialog, nullptr);
    dialog->textEditor.setText ("Fine Name");
    // A valid name gets past name checking, so the notice that follows comes from having nowhere
    // to write.
    dialog->confirmButton.onClick();

    auto* notice = openDialog<QelDialog::ConfirmContent> (editor);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->titleLabel.getText(), "Preset not saved") << "not a complaint about the name";
}

//==============================================================================
class EditorDeleteFlow : public EditorControlsFixture
{
protected:
    // Writes the preset, refreshes the list, clicks to the wanted slot if it is not active, then
    // loads the preset there.
    void selectUserPreset (const juce::String& name, int slot = 0)
    {
        writeUserPreset (name);
        editor->refreshPresetList();

        if (processor.getActiveSlot() != slot)
            click (slot == 0 ? ed.slotAButton() : ed.slotBButton());

        editor->loadPreset ("User/" + name);
        ASSERT_EQ (processor.getSlotPresetId (slot), "User/" + name);
    }

    bool listed (const juce::String& id)
    {
        return std::any_of (ed.presetList().begin(), ed.presetList().end(), [&] (const PresetListEntry& e) { return e.id == id; });
    }
};

TEST_F (EditorDeleteFlow, ConfirmedDeleteRemovesTheFileAndLoadsTheDefault)
{
    selectUserPreset ("Old Idea");

    editor->deleteCurrentPreset();
    auto* question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->titleLabel.getText(), "Delete Preset");
    // The message quotes the preset's name on its own second line.
    EXPECT_EQ (question->messageLabel.getText(), "Are you sure you want to permanently delete\n\"Old Idea\"?");
    question->confirmButton.onClick();

    EXPECT_FALSE (userFolder().getChildFile ("Old Idea.qel").exists());
    EXPECT_FALSE (listed ("User/Old Idea"));
    // After the file is removed, the slot falls back to Factory/Default.
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Default ");
}

TEST_F (EditorDeleteFlow, CancelledDeleteKeepsEverything)
{
    selectUserPreset ("Keeper");
    editor->deleteCurrentPreset();
    // Cancelling the question leaves both the file and the slot's preset as they were.
    openDialog<QelDialog::ConfirmContent> (*editor)->cancelButton.onClick();
    EXPECT_TRUE (userFolder().getChildFile ("Keeper.qel").existsAsFile());
    EXPECT_EQ (processor.getSlotPresetId (0), "User/Keeper");
}

TEST_F (EditorDeleteFlow, RefusalsAndFailuresTable)
{
    struct Case
    {
        const char* activeId;
        bool asked;
        const char* message;
    };

    // Factory ids are refused without a question; an id without a folder prefix and a user preset
    // with no file are asked about and then fail.
    const Case cases[] {
        { "Factory/Bass Presence", false, "Factory presets cannot be deleted." },
        { "Factory/Default", false, "Factory presets cannot be deleted." },
        { "Loose Name", true, "We couldn't delete this preset. Please try again." },
        { "User/Gone Already", true, "We couldn't delete this preset. Please try again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.activeId);
        // Only the editor's cached id is set here, and the delete acts on that cache.
        ed.refresh().setPresetId (0, c.activeId);
        editor->deleteCurrentPreset();

        auto* first = openDialog<QelDialog::ConfirmContent> (*editor);
        ASSERT_NE (first, nullptr);

        if (c.asked)
        {
            // The question is answered yes, so the notice that follows reports the result.
            EXPECT_TRUE (first->messageLabel.getText().startsWith ("Are you sure")) << first->messageLabel.getText();
            first->confirmButton.onClick();
        }

        auto* notice = openDialog<QelDialog::ConfirmContent> (*editor);
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->titleLabel.getText(), "Delete Preset");
        EXPECT_EQ (notice->messageLabel.getText(), c.message);
        EXPECT_FALSE (notice->cancelButton.isVisible()) << "a one-button notice";
        notice->confirmButton.onClick();
        // Each notice is dismissed and settled before the next case.
        settleDialogs (*editor, clock);
    }
}

TEST_F (EditorDeleteFlow, TheAnswerDeletesThePresetTheQuestionNamed)
{
    selectUserPreset ("Asked About", 0);
    selectUserPreset ("Other Slot", 1);
    // Back on slot A, so the question names slot A's preset.
    click (ed.slotAButton());

    editor->deleteCurrentPreset();
    auto* question = openDialog<QelDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);

    // While the question is up, the active slot changes under it (here: the host restores a
    // state in which slot B is active).
    processor.switchToSlotB();
    editor->changeListenerCallback (&processor);
    ASSERT_EQ (ed.refresh().getPresetId (processor.getActiveSlot()), "User/Other Slot");

    // Confirming deletes the preset named when the question was asked, not the one now active.
    question->confirmButton.onClick();
    EXPECT_FALSE (userFolder().getChildFile ("Asked About.qel").exists());
    EXPECT_TRUE (userFolder().getChildFile ("Other Slot.qel").existsAsFile()) << "not the one on screen now";
    EXPECT_EQ (processor.getSlotPresetId (1), "User/Other Slot") << "the slot that held something else keeps it";
}

TEST_F (EditorDeleteFlow, APresetWithALegacyCopyDoesNotComeBack)
{
    // Made before a processor starts, so that the start copies it into the root.
    const auto legacy = appData.getChildFile ("Lumbrex/Lumbrex VYN/Presets/User/From Before.qel");
    ASSERT_TRUE (legacy.getParentDirectory().createDirectory());
    ASSERT_TRUE (legacy.replaceWithText (presetDocument()));
    const auto legacyContent = legacy.loadFileAsString();

    resetLegacyPresetsMigratedForTests();   // a new process, as far as the migration can tell
    VantorraVynAudioProcessor restarted;
    VantorraVynAudioProcessorEditor restartedEditor (restarted);
    VynEditorTestAccess r (restartedEditor);
    // Starting the processor copied the legacy file into the user folder.
    ASSERT_TRUE (restarted.getPresetLibrary().getUserFolder().getChildFile ("From Before.qel").existsAsFile());

    // The cached id points at the copied preset so the delete acts on it.
    r.refresh().setPresetId (0, "User/From Before");
    restartedEditor.deleteCurrentPreset();
    openDialog<QelDialog::ConfirmContent> (restartedEditor)->confirmButton.onClick();

    EXPECT_FALSE (std::any_of (r.presetList().begin(), r.presetList().end(),
                               [] (const PresetListEntry& e) { return e.id == "User/From Before"; }));
    EXPECT_FALSE (restarted.getPresetLibrary().resolvePresetFile ("User/From Before").existsAsFile());
    // The delete succeeds, so no notice follows.
    EXPECT_EQ (openDialog<QelDialog::ConfirmContent> (restartedEditor), nullptr) << "nothing left to report";
    EXPECT_EQ (legacy.loadFileAsString(), legacyContent) << "the earlier product's file is not the user's to lose";

    // Reset again, so the next processor runs the migration anew and must still not bring the
    // deleted preset back.
    resetLegacyPresetsMigratedForTests();
    VantorraVynAudioProcessor startedAgain;
    EXPECT_FALSE (startedAgain.getPresetLibrary().getUserFolder().getChildFile ("From Before.qel").exists())
        << "not copied back at the next start";
}
