/*
 * Turns the active preset id and save result codes into the texts and choices of the editor's save
 * and delete flows, without touching disk or windows. Ids with a folder are shown by their name
 * part alone. Several save failures share one message.
 */
#include "PresetFlowRules.h"

#include "PresetList.h"

#include <presets/PresetLibrary.h>

namespace presetFlows
{
namespace
{
constexpr const char* tryAgainMessage = "We couldn't save your preset. Please try again.";

// Gives the part after the last '/', or the whole id when splitPresetId refuses it. For example,
// "User/Warm" gives "Warm" and "Loose" stays "Loose".
juce::String nameOrWhole (const juce::String& id)
{
    juce::String folder, name;
    return splitPresetId (id, folder, name) ? name : id;
}
} // namespace

juce::String suggestedSaveName (const juce::String& activePresetId)
{
    const auto id = activePresetId.trim();

    // The id is trimmed first, so "  Factory/Default " also starts the dialog at "My Preset". The
    // comparison ignores letter case.
    if (id.isEmpty() || id.equalsIgnoreCase ("Factory/Default"))
        return "My Preset";

    return nameOrWhole (id);
}

juce::String overwriteQuestion (const juce::String& sanitisedName)
{
    return "\"" + sanitisedName + "\" already exists. Overwrite it?";
}

Notice noticeForSaveResult (int code)
{
    // Code 1 gives the same notice as invalidNameNotice, and code 7 differs only in its title.
    // Every other nonzero code, negatives included, falls to the default.
    switch (code)
    {
        case 0: return {};
        case 1: return invalidNameNotice();
        case 7: return { "Save Failed", tryAgainMessage };
        default: return { "Preset not saved", tryAgainMessage };
    }
}

Notice invalidNameNotice()
{
    return { "Invalid Name", "This preset name can't be used. Please choose another name." };
}

Notice saveUnavailableNotice()
{
    return { "Preset not saved", tryAgainMessage };
}

DeleteDecision decidePresetDelete (const juce::String& activePresetId)
{
    DeleteDecision decision;
    decision.id = activePresetId;

    // An empty id has no '/', so isFactoryPresetId would return false for it. Without this check
    // it would reach the question.
    if (activePresetId.isEmpty())
    {
        decision.kind = DeleteDecision::Kind::nothingSelected;
        decision.refusal = { deleteTitle, "No preset selected. Select a preset to delete." };
    }
    else if (isFactoryPresetId (activePresetId))
    {
        decision.kind = DeleteDecision::Kind::factoryPreset;
        decision.refusal = { deleteTitle, "Factory presets cannot be deleted." };
    }
    else
    {
        decision.kind = DeleteDecision::Kind::ask;
        // The question shows only the name part, while decision.id keeps the id exactly as given.
        // A confirmed delete therefore targets the full id.
        decision.question = "Are you sure you want to permanently delete\n\"" + nameOrWhole (activePresetId) + "\"?";
    }

    return decision;
}

Notice deleteFailedNotice()
{
    return { deleteTitle, "We couldn't delete this preset. Please try again." };
}
} // namespace presetFlows
