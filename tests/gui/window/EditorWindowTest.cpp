// The editor in a real window, as the host shows it (inside the scaling host), driven by mouse
// events: stepping through presets with "<" and ">", what an idle editor repaints, and how open
// dialogs keep the keyboard focus.

#include "EditorTestAccess.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <platform/Platform.h>

#include <thread>

using namespace vyn::test;

namespace
{
/** Sends a left click to the component through its window's peer, as the window system would. */
void click (juce::Component& target, juce::Point<int> localPosition)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto inPeer = peer->globalToLocal (target.localPointToGlobal (localPosition).toFloat());
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++time);
    };

    send ({});
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send ({});
}

void clickCentre (juce::Component& target)
{
    click (target, target.getLocalBounds().getCentre());
}

void type (juce::ComponentPeer& peer, const juce::String& text)
{
    for (auto character : text)
        peer.handleKeyPress (juce::KeyPress ((int) character, {}, character));
}

VantorraVynAudioProcessorEditor* findEditor (juce::Component& root)
{
    if (auto* editor = dynamic_cast<VantorraVynAudioProcessorEditor*> (&root))
        return editor;

    for (auto* child : root.getChildren())
        if (auto* editor = findEditor (*child))
            return editor;

    return nullptr;
}

class EditorWindow : public ::testing::Test
{
protected:
    EditorWindow()
    {
        appData.createDirectory();
        allUsers.createDirectory();
    }

    TemporaryFolder folder;
    juce::File appData { folder["AppData"] }, allUsers { folder["AllUsers"] };
    Lumbrex::platform::ScopedAppDataOverride appDataOverride { appData, allUsers };
    VantorraVynAudioProcessor processor;

    /** Puts the editor into a window of its own at the screen's corner and waits until it shows. */
    static bool showOnDesktop (juce::Component& editor)
    {
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        return pumpMessagesUntil ([&] { return editor.isShowing(); }, 3000);
    }
};
} // namespace

TEST_F (EditorWindow, ArrowButtonsStepThroughPresetsWhenClicked)
{
    std::unique_ptr<juce::AudioProcessorEditor> host (processor.createEditor());
    ASSERT_NE (host, nullptr);
    auto* editor = findEditor (*host);
    ASSERT_NE (editor, nullptr) << "the scaling host wraps the product editor";

    host->setTopLeftPosition (40, 40);
    host->addToDesktop (0);
    host->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host->isShowing(); }, 3000));

    VynEditorTestAccess ed (*editor);
    ASSERT_EQ (ed.presetDisplay().getButtonText(), " Default ");

    clickCentre (ed.nextButton());
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Drums Big Rooms");
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Drums Big Rooms ");

    clickCentre (ed.prevButton());
    clickCentre (ed.prevButton());
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Bass Presence");
    EXPECT_EQ (ed.presetDisplay().getButtonText(), " Bass Presence ");

    host->removeFromDesktop();
}

TEST_F (EditorWindow, IdleEditorWithSilentAudioRepaintsNothing)
{
    struct CountingEditor : VantorraVynAudioProcessorEditor
    {
        using VantorraVynAudioProcessorEditor::VantorraVynAudioProcessorEditor;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            VantorraVynAudioProcessorEditor::paint (g);
        }

        int paints = 0;
    };

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;

    // Away from the pointer, so that no hover animation starts.
    CountingEditor editor (processor);
    ASSERT_TRUE (showOnDesktop (editor));
    ASSERT_FALSE (editor.getScreenBounds().contains (juce::Desktop::getMousePosition()));

    auto* peer = editor.getPeer();
    VynEditorTestAccess ed (editor);

    // Settle: the first paints, the meter's first ticks.
    for (int i = 0; i < 10; ++i)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        ed.meter().timerCallback();
        ed.tick();
    }

    // The window manager maps and exposes a new window in its own time (later on a busy
    // machine): settle until a quarter of a second passes without a paint.
    for (int lastPaints = -1, round = 0; editor.paints != lastPaints && round < 20; ++round)
    {
        lastPaints = editor.paints;
        pumpMessagesFor (250);
        peer->performAnyPendingRepaintsNow();
    }

    ASSERT_GT (editor.paints, 0);
    const auto paintsWhenSettled = editor.paints;

    // Two seconds of 16 ms ticks with audio running silent.
    for (int tick = 0; tick < 125; ++tick)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        ed.meter().timerCallback();
        ed.tick();
        processor.getPoller().timerCallback();
        processor.dispatchPendingMessages();
    }

    pumpMessagesFor (50);
    peer->performAnyPendingRepaintsNow();
    EXPECT_EQ (editor.paints, paintsWhenSettled);

    // The count does see a repaint when something changes.
    auto* tube = processor.parameters.getParameter (ParameterIds::tubeMix);
    tube->setValueNotifyingHost (tube->getValue() > 0.5f ? 0.2f : 0.8f);
    pumpMessagesFor (20);
    peer->performAnyPendingRepaintsNow();
    EXPECT_GT (editor.paints, paintsWhenSettled);

    editor.removeFromDesktop();
    processor.releaseResources();
}

TEST_F (EditorWindow, RestackingLeavesTheKeyboardFocusInTheOpenDialog)
{
    VantorraVynAudioProcessorEditor editor (processor);
    VynEditorTestAccess ed (editor);
    ASSERT_TRUE (showOnDesktop (editor));

    int result = -1;
    juce::String savedName;
    QelDialog::showPresetNameDialog (&editor, "Save Preset", "Enter a name for the new preset", "Default",
                                     [&] (int r, const juce::String& text)
                                     {
                                         result = r;
                                         savedName = text;
                                     });

    auto* field = findChild<QelDialog::QelDialogTextEditor> (editor);
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (giveKeyboardFocus (*field));
    auto& peer = *editor.getPeer();
    type (peer, "Wa");

    // Automation toggles bypass from the host's thread; the editor restacks on its next tick.
    auto* bypass = processor.parameters.getParameter (ParameterIds::bypassOn);
    std::thread automation ([bypass] { bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f); });
    automation.join();
    ed.tick();

    // So do the panel toggles.
    editor.toggleExtraSettingsPanel();
    editor.toggleExtraSettingsPanel();

    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
    type (peer, "rm");
    EXPECT_EQ (result, -1) << "nothing was confirmed yet";
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (result, 1);
    EXPECT_EQ (savedName, "Warm");

    editor.removeFromDesktop();
}

TEST_F (EditorWindow, OccludedAreaFollowsBothRightHandPanelsWhileShownAndFading)
{
    // The fades run only on screen.
    VantorraVynAudioProcessorEditor editor (processor);
    VynEditorTestAccess ed (editor);
    ASSERT_TRUE (showOnDesktop (editor));

    const juce::Rectangle<int> panelArea { 504, 72, 240, 296 };
    EXPECT_TRUE (editor.getOccludedArea().isEmpty()) << "both panels hidden";

    clickCentre (ed.advancedButton());
    ASSERT_TRUE (ed.advancedPanel().isVisible());
    EXPECT_EQ (editor.getOccludedArea(), panelArea) << "shown";

    // Hiding starts a fade-out: the panel is hidden at once, its picture fades on the animator.
    clickCentre (ed.advancedButton());
    ASSERT_FALSE (ed.advancedPanel().isVisible());
    ASSERT_TRUE (ed.animator().isAnimating (&ed.advancedPanel()));
    EXPECT_EQ (editor.getOccludedArea(), panelArea) << "fading out";

    ed.animator().cancelAllAnimations (true);
    EXPECT_TRUE (editor.getOccludedArea().isEmpty()) << "faded out";

    // The extra settings panel lies over the same corner.
    editor.toggleExtraSettingsPanel();
    EXPECT_EQ (editor.getOccludedArea(), panelArea) << "extra settings shown";
    editor.toggleExtraSettingsPanel();
    EXPECT_TRUE (editor.getOccludedArea().isEmpty());

    editor.removeFromDesktop();
}

TEST_F (EditorWindow, ClosingThePresetMenuKeepsTheHighlightUnderTheMouse)
{
    ScopedManualClock clock;
    VantorraVynAudioProcessorEditor editor (processor);
    VynEditorTestAccess ed (editor);
    ASSERT_TRUE (showOnDesktop (editor));

    BarButton* row[] { &ed.prevButton(), &ed.presetDisplay(), &ed.nextButton() };

    // As while the menu is open: all three lit and locked.
    for (auto* button : row)
    {
        button->getProperties().set ("menuHoverLock", true);
        button->animateHighlightTo (1.0f);
        runTimer (*button, clock, 300);
        ASSERT_FLOAT_EQ (button->getHighlight(), 1.0f);
    }

    juce::Desktop::setMousePosition (ed.presetDisplay().getScreenBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ed.presetDisplay().getScreenBounds().contains (juce::Desktop::getMousePosition()); }, 3000));

    editor.closePresetMenu();

    for (auto* button : row)
    {
        EXPECT_FALSE ((bool) button->getProperties()["menuHoverLock"]);
        runTimer (*button, clock, 300);
    }

    EXPECT_FLOAT_EQ (ed.prevButton().getHighlight(), 0.0f);
    EXPECT_FLOAT_EQ (ed.presetDisplay().getHighlight(), 1.0f) << "the mouse rests on it";
    EXPECT_FLOAT_EQ (ed.nextButton().getHighlight(), 0.0f);

    juce::Desktop::setMousePosition ({ 1200, 1000 });
    editor.removeFromDesktop();
}
