// Saving the current sound as a user preset and deleting the current preset, each a short
// chain of in-window dialogs.

#include "PluginEditor.h"

#include "PresetFlowRules.h"

#include <presets/UserPresets.h>

void VantorraVynAudioProcessorEditor::showNotice (const presetFlows::Notice& notice)
{
    QelDialog::showConfirmDialog (this, notice.title, notice.message, "OK", {}, [] (int) {});
}

bool VantorraVynAudioProcessorEditor::canSavePresets() const noexcept
{
    // A library without a root folder has nowhere to write: every save would fail as if the
    // name were wrong.
    return presetLibrary != nullptr && presetLibrary->hasRootFolder();
}

void VantorraVynAudioProcessorEditor::showSavePresetDialog()
{
    if (closing)
        return;

    dismissCallouts();

    if (! presetListBuilt)
        refreshPresetList();

    const auto suggestion = presetFlows::suggestedSaveName (refresh.getPresetId (refresh.getActiveSlot()));
    const juce::Component::SafePointer<VantorraVynAudioProcessorEditor> self (this);

    QelDialog::showPresetNameDialog (this, presetFlows::saveDialogTitle, presetFlows::saveDialogMessage, suggestion,
                                     [self] (int result, const juce::String& text)
                                     {
                                         if (auto* editor = self.getComponent())
                                             editor->saveOrConfirmOverwrite (result, text);
                                     });
}

void VantorraVynAudioProcessorEditor::saveOrConfirmOverwrite (int result, const juce::String& enteredText)
{
    if (closing)
        return;

    if (result != 1)
    {
        repaint();
        return;
    }

    if (! canSavePresets())
    {
        showNotice (presetFlows::saveUnavailableNotice());
        repaint();
        return;
    }

    const auto name = sanitisePresetName (enteredText);

    if (name.isEmpty())
    {
        showNotice (presetFlows::invalidNameNotice());
        repaint();
        return;
    }

    if (getUserPresetFile (*presetLibrary, name).existsAsFile())
    {
        const juce::Component::SafePointer<VantorraVynAudioProcessorEditor> self (this);

        QelDialog::showConfirmDialog (this, presetFlows::overwriteTitle, presetFlows::overwriteQuestion (name),
                                      presetFlows::overwriteConfirmCaption, presetFlows::overwriteCancelCaption,
                                      [self, name] (int answer)
                                      {
                                          if (auto* editor = self.getComponent())
                                          {
                                              if (answer == 1)
                                                  editor->writeUserPreset (name);

                                              editor->repaint();
                                          }
                                      });
        return;
    }

    writeUserPreset (name);
    repaint();
}

void VantorraVynAudioProcessorEditor::writeUserPreset (const juce::String& name)
{
    if (closing)
        return;

    // Held across save, list rebuild and load, so that no host state call lands in between.
    const juce::ScopedLock slotGuard (vynProcessor.getSlotLock());

    if (! canSavePresets())
    {
        showNotice (presetFlows::saveUnavailableNotice());
        return;
    }

    juce::String newId, newPath;
    const auto result = savePreset (*presetLibrary, name, newId, newPath);

    if (result.code == 0)
    {
        refreshPresetList();
        loadPreset (newId);
        return;
    }

    showNotice (presetFlows::noticeForSaveResult (result.code));
}

void VantorraVynAudioProcessorEditor::deleteCurrentPreset()
{
    if (closing)
        return;

    dismissCallouts();

    if (! presetListBuilt)
        refreshPresetList();

    const auto decision = presetFlows::decidePresetDelete (refresh.getPresetId (refresh.getActiveSlot()));

    if (decision.kind != presetFlows::DeleteDecision::Kind::ask)
    {
        showNotice (decision.refusal);
        return;
    }

    // The answer deletes the preset the question named, whatever the slots hold by then.
    const juce::Component::SafePointer<VantorraVynAudioProcessorEditor> self (this);

    QelDialog::showConfirmDialog (this, presetFlows::deleteTitle, decision.question, presetFlows::deleteConfirmCaption,
                                  presetFlows::deleteCancelCaption,
                                  [self, id = decision.id] (int answer)
                                  {
                                      if (auto* editor = self.getComponent())
                                          editor->performPresetDelete (answer, id);
                                  });
}

void VantorraVynAudioProcessorEditor::performPresetDelete (int result, const juce::String& presetId)
{
    if (closing)
        return;

    if (result != 1)
    {
        repaint();
        return;
    }

    if (presetLibrary != nullptr)
    {
        // Only the user's own file goes: a legacy copy it was made from belongs to the earlier
        // product, and the legacy record keeps it from being copied or listed again.
        if (deleteUserPreset (*presetLibrary, presetId))
        {
            refreshPresetList();

            // Only a slot that held the deleted preset falls back to the default; a slot the user
            // switched to meanwhile keeps its sound.
            if (refresh.getPresetId (refresh.getActiveSlot()) == presetId)
                loadPreset (VantorraVynAudioProcessor::defaultPresetId);

            repaint();
            return;
        }
    }

    showNotice (presetFlows::deleteFailedNotice());
}
