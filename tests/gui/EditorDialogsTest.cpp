// The editor's bookkeeping of in-window dialogs and call-outs: the load-failure notice, stacked
// dialogs, the bypass overlay around a dialog, a fading call-out, and closing the window with
// all of it still on screen.

#include "EditorTestAccess.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <platform/Platform.h>

#include <thread>

using namespace vyn::test;

namespace
{
class EditorDialogs : public ::testing::Test
{
protected:
    EditorDialogs()
    {
        appData.createDirectory();
        allUsers.createDirectory();
        editor = std::make_unique<VantorraVynAudioProcessorEditor> (*processor);
        ed = std::make_unique<VynEditorTestAccess> (*editor);
    }

    ~EditorDialogs() override
    {
        ed.reset();
        editor.reset();
    }

    void setValue (const char* id, float valueInUnits)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueInUnits));
    }

    /** The dialog hosts over the editor, oldest first. */
    std::vector<QelDialog::EmbeddedDialogHost*> dialogHosts()
    {
        std::vector<QelDialog::EmbeddedDialogHost*> hosts;

        for (auto* child : editor->getChildren())
            if (auto* host = dynamic_cast<QelDialog::EmbeddedDialogHost*> (child))
                hosts.push_back (host);

        return hosts;
    }

    /** Lets a dialog finish its 250 ms fade on the interface clock. A dialog that has closed
        deletes itself on its last tick, so it is looked at only while it still exists. */
    void finishTransition (QelDialog::EmbeddedDialogHost* host)
    {
        const juce::Component::SafePointer<juce::Component> alive (host);

        for (int tick = 0; tick < 40 && alive != nullptr && host->isTimerRunning(); ++tick)
        {
            clock.advance (16.0);
            fireTimer (*host);
        }
    }

    TemporaryFolder folder;
    juce::File appData { folder["AppData"] }, allUsers { folder["AllUsers"] };
    Lumbrex::platform::ScopedAppDataOverride appDataOverride { appData, allUsers };
    ScopedManualClock clock;
    std::unique_ptr<VantorraVynAudioProcessor> processor = std::make_unique<VantorraVynAudioProcessor>();
    std::unique_ptr<VantorraVynAudioProcessorEditor> editor;
    std::unique_ptr<VynEditorTestAccess> ed;
};
} // namespace

TEST_F (EditorDialogs, FailedLoadShowsANoticeAndChangesNothing)
{
    setValue (ParameterIds::tubeMix, 0.4f);
    processor->getPoller().timerCallback();
    processor->dispatchPendingMessages();
    ed->tick();
    ASSERT_EQ (ed->presetDisplay().getButtonText(), " Default * ");
    const auto tubeBefore = processor->parameters.getParameter (ParameterIds::tubeMix)->getValue();

    editor->loadPreset ("User/Does Not Exist");

    const auto hosts = dialogHosts();
    ASSERT_EQ (hosts.size(), 1u);
    EXPECT_EQ (ed->openModalCount(), 1);
    EXPECT_EQ (ed->topModal(), hosts.front());
    EXPECT_EQ (hosts.front()->getBounds(), editor->getLocalBounds());

    auto* notice = findChild<QelDialog::ConfirmContent> (*hosts.front());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->titleLabel.getText(), "Preset not loaded");
    EXPECT_EQ (notice->messageLabel.getText(), "We couldn't load this preset. Please try again.");
    EXPECT_FALSE (notice->cancelButton.isVisible()) << "a notice with one button";

    EXPECT_EQ (ed->presetDisplay().getButtonText(), " Default * ");
    EXPECT_EQ (processor->getSlotPresetId (0), "Factory/Default");
    EXPECT_EQ (processor->parameters.getParameter (ParameterIds::tubeMix)->getValue(), tubeBefore);
    EXPECT_FALSE (ed->presetLoadFlash().isVisible());

    // Its button closes it, and the editor forgets it once it has faded.
    notice->confirmButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return notice->isEnabled() == false; }, 3000));
    finishTransition (hosts.front());
    EXPECT_EQ (ed->openModalCount(), 0);
    EXPECT_EQ (ed->topModal(), nullptr);
    EXPECT_TRUE (dialogHosts().empty());
}

TEST_F (EditorDialogs, StackedDialogsHandTheFrontBackInOrder)
{
    QelDialog::showConfirmDialog (editor.get(), "First", "one", "OK", "Cancel", {});
    QelDialog::showConfirmDialog (editor.get(), "Second", "two", "OK", "Cancel", {});
    const auto hosts = dialogHosts();
    ASSERT_EQ (hosts.size(), 2u);
    EXPECT_EQ (ed->openModalCount(), 2);
    EXPECT_EQ (ed->topModal(), hosts[1]);

    // A preset load while a dialog is open leaves the dialog in front of the flash.
    editor->loadPreset ("Factory/Vox Presence");
    EXPECT_TRUE (ed->presetLoadFlash().isVisible());
    EXPECT_GT (editor->getIndexOfChildComponent (hosts[1]), editor->getIndexOfChildComponent (&ed->presetLoadFlash()));

    // A resize lays the open dialog over the whole editor again.
    editor->setSize (700, 300);
    EXPECT_EQ (hosts[1]->getBounds(), juce::Rectangle<int> (0, 0, 700, 300));
    editor->setSize (752, 384);

    hosts[1]->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    finishTransition (hosts[1]);
    EXPECT_EQ (ed->openModalCount(), 1);
    EXPECT_EQ (ed->topModal(), hosts[0]);

    hosts[0]->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    finishTransition (hosts[0]);
    EXPECT_EQ (ed->openModalCount(), 0);
    EXPECT_EQ (ed->topModal(), nullptr);
}

TEST_F (EditorDialogs, BypassOverlayStepsAsideForADialogAndComesBack)
{
    setValue (ParameterIds::bypassOn, 1.0f);
    ed->tick();
    runTimer (ed->bypassOverlay(), clock, 300);
    ASSERT_TRUE (ed->bypassOverlay().isVisible());

    QelDialog::showConfirmDialog (editor.get(), "Question", "text", "OK", "Cancel", {});
    auto* host = dialogHosts().front();

    // Any bypass change restacks (here off and on again within one tick, which changes nothing
    // shown); while a dialog is open the overlay stays hidden.
    setValue (ParameterIds::bypassOn, 0.0f);
    setValue (ParameterIds::bypassOn, 1.0f);
    ed->tick();
    EXPECT_FALSE (ed->bypassOverlay().isVisible());
    EXPECT_EQ (ed->bypassOverlay().getAlpha(), 0.0f);

    host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    finishTransition (host);
    ASSERT_EQ (ed->openModalCount(), 0);

    // Bypass is still on, so the window is dimmed again.
    EXPECT_TRUE (ed->bypassOverlay().isVisible());
    runTimer (ed->bypassOverlay(), clock, 300);
    EXPECT_NEAR (ed->bypassOverlay().getAlpha(), 0.8f, 0.01f);

    // With bypass off it does not come back.
    setValue (ParameterIds::bypassOn, 0.0f);
    ed->tick();
    runTimer (ed->bypassOverlay(), clock, 300);
    QelDialog::showConfirmDialog (editor.get(), "Question", "text", "OK", "Cancel", {});
    host = dialogHosts().front();
    host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    finishTransition (host);
    EXPECT_FALSE (ed->bypassOverlay().isVisible());
}

namespace
{
juce::CallOutBox& openCallOut (VantorraVynAudioProcessorEditor& editor)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (120, 60);
    return juce::CallOutBox::launchAsynchronously (std::move (content), { 300, 40, 10, 10 }, &editor);
}

bool hoverLocked (BarButton& button)
{
    return (bool) button.getProperties()["menuHoverLock"];
}
} // namespace

TEST_F (EditorDialogs, PresetMenuClosedFromAnotherThreadClosesOnTheMessageThread)
{
    auto& box = openCallOut (*editor);
    box.addComponentListener (editor.get());
    ed->presetMenuBox() = &box;
    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);

    for (auto* button : { &ed->prevButton(), &ed->presetDisplay(), &ed->nextButton() })
        button->getProperties().set ("menuHoverLock", true);

    std::thread other ([this] { editor->closePresetMenu(); });
    other.join();
    EXPECT_NE (ed->presetMenuBox(), nullptr) << "nothing is touched off the message thread";
    EXPECT_TRUE (hoverLocked (ed->presetDisplay()));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr; }, 3000));
    EXPECT_EQ (ed->presetMenuBox(), nullptr);

    for (auto* button : { &ed->prevButton(), &ed->presetDisplay(), &ed->nextButton() })
        EXPECT_FALSE (hoverLocked (*button));
}

TEST_F (EditorDialogs, CallOutDismissedByJuceIsForgotten)
{
    // JUCE dismisses a call-out by itself after a click outside it.
    auto& box = openCallOut (*editor);
    box.addComponentListener (editor.get());
    ed->presetMenuBox() = &box;
    ed->presetDisplay().getProperties().set ("menuHoverLock", true);
    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);

    box.dismiss();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr; }, 3000));
    EXPECT_EQ (ed->presetMenuBox(), nullptr);
    EXPECT_FALSE (hoverLocked (ed->presetDisplay()));

    // Closing a menu that is not open only drops the hover lock.
    ed->nextButton().getProperties().set ("menuHoverLock", true);
    editor->closePresetMenu();
    EXPECT_FALSE (hoverLocked (ed->nextButton()));
    editor->dismissCallouts();
    EXPECT_EQ (ed->stateMenuBox(), nullptr);
}

TEST_F (EditorDialogs, LoadingWhileThePresetMenuIsOpenClosesItFirst)
{
    auto& box = openCallOut (*editor);
    box.addComponentListener (editor.get());
    ed->presetMenuBox() = &box;
    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);

    editor->loadPreset ("Factory/Loops Warm It Up");
    EXPECT_EQ (ed->presetMenuBox(), nullptr);
    EXPECT_EQ (ed->presetDisplay().getButtonText(), " Loops Warm It Up ");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr; }, 3000));
}

TEST_F (EditorDialogs, FadingStateMenuLetsGoOfTheEditorsLookAndFeelAtOnce)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (120, 60);
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { 560, 40, 10, 10 }, editor.get());
    box.setLookAndFeel (ed->calloutLookAndFeel());
    box.addComponentListener (editor.get());
    ed->stateMenuBox() = &box;
    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);

    editor->dismissCallouts();
    EXPECT_EQ (ed->stateMenuBox(), nullptr);
    ASSERT_NE (safeBox, nullptr) << "still fading";
    EXPECT_NE (&safeBox->getLookAndFeel(), static_cast<juce::LookAndFeel*> (ed->calloutLookAndFeel()));

    // The window closes during the fade; the box finishes on its own without the editor.
    ed.reset();
    editor.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr; }, 3000));
}

TEST_F (EditorDialogs, ClosingTheWindowWithEverythingOpenIsClean)
{
    int resultsDelivered = 0;
    QelDialog::showConfirmDialog (editor.get(), "First", "one", "OK", "Cancel", [&] (int) { ++resultsDelivered; });
    QelDialog::showPresetNameDialog (editor.get(), "Save Preset", "Enter a name for the new preset", "Name",
                                     [&] (int, const juce::String&) { ++resultsDelivered; });
    ASSERT_EQ (ed->openModalCount(), 2);

    // A dialog fading out, a load flash, the bypass fade, the advanced panel fading in, and the
    // state menu open.
    auto* fading = dialogHosts().front();
    fading->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (resultsDelivered, 1);
    editor->loadPreset ("Factory/Drums Big Rooms");
    setValue (ParameterIds::bypassOn, 1.0f);
    ed->tick();
    ed->advancedButton().setToggleState (true, juce::dontSendNotification);
    editor->toggleAdvancedPanel();

    auto content = std::make_unique<juce::Component>();
    content->setSize (120, 60);
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { 560, 40, 10, 10 }, editor.get());
    box.setLookAndFeel (ed->calloutLookAndFeel());
    ed->stateMenuBox() = &box;
    const juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);

    std::vector<juce::Component::SafePointer<juce::Component>> hosts;

    for (auto* host : dialogHosts())
        hosts.emplace_back (host);

    ed.reset();
    editor.reset();

    for (auto& host : hosts)
        EXPECT_EQ (host, nullptr) << "dialogs go with the editor";

    // Whatever was still scheduled runs into nothing.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr; }, 3000)) << "the menu is dismissed without a fade";
    pumpMessagesFor (400);
    EXPECT_EQ (resultsDelivered, 1) << "no dialog callback after the window closed";
}
