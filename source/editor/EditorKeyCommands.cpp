// Single-key commands. The keys reach the editor only when nothing inside it used them first
// (a text field, a knob's value editor), and none acts while a dialog is open: a dialog's answer
// must apply to what the dialog asked about.

#include "PluginEditor.h"

#include "EditorCommands.h"

InfoKeyListener::InfoKeyListener (juce::Component& editorToServe) : editor (&editorToServe)
{
}

bool InfoKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* target = dynamic_cast<VantorraVynAudioProcessorEditor*> (editor.get());

    if (target == nullptr || isTextInputActive())
        return false;

    const auto command = commandForKey (key, target->areShortcutsEnabled());

    if (command == 0 || ! target->acceptsCommands())
        return false;

    target->handleCommandMessage (command);
    return true;
}

bool VantorraVynAudioProcessorEditor::areShortcutsEnabled() const noexcept
{
    return (vynProcessor.shortcutFlagState.load() & 1u) != 0;
}

bool VantorraVynAudioProcessorEditor::acceptsCommands() const noexcept
{
    return ! closing && openModalCount == 0;
}

bool VantorraVynAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (isTextInputActive() || ! isExtraSettingsKey (key) || ! acceptsCommands())
        return false;

    toggleExtraSettingsPanel();
    return true;
}

void VantorraVynAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    // While the editor is taken down its members go one by one; the router is among them.
    if (! closing)
        focusRouter.rootFocusChanged (cause);
}

void VantorraVynAudioProcessorEditor::handleCommandMessage (int commandId)
{
    if (! acceptsCommands())
        return;

    switch (commandId)
    {
        case EditorCommand::toggleAdvancedPanel:
            // As a click: the flash and the panel's own toggle run, then the new state is applied
            // once more.
            advancedButton.setToggleState (! advancedButton.getToggleState(), juce::sendNotificationSync);
            toggleAdvancedPanel();
            break;

        case EditorCommand::switchSlot:
            switchSlotFromEditor (refresh.getActiveSlot() == 0 ? 1 : 0);
            break;

        case EditorCommand::toggleBypass:
            toggleBoolParameter (ParameterIds::bypassOn);
            break;

        case EditorCommand::toggleTrafo:
            toggleBoolParameter (ParameterIds::trafoOn);
            break;

        case EditorCommand::copySlotToOther:
        {
            const auto from = refresh.getActiveSlot();
            const auto to = 1 - from;

            if (vynProcessor.copySlot (from, to))
            {
                syncSlotFromProcessor (to);
                showSlotFeedback (to);
            }

            break;
        }

        case EditorCommand::togglePresetMenu:
            togglePresetMenu();
            break;

        case EditorCommand::nextPreset:
            handleButtonClick (&nextButton);
            break;

        case EditorCommand::previousPreset:
            handleButtonClick (&prevButton);
            break;

        default:
            break;
    }
}

void VantorraVynAudioProcessorEditor::toggleBoolParameter (const char* parameterId)
{
    if (auto* parameter = vynProcessor.parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}
