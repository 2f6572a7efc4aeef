#include "PresetFlowRules.h"

#include "PresetList.h"

#include <platform/Platform.h>
#include <presets/PresetLibrary.h>

namespace presetFlows
{
namespace
{
constexpr const char* tryAgainMessage = "We couldn't save your preset. Please try again.";

juce::String nameOrWhole (const juce::String& id)
{
    juce::String folder, name;
    return splitPresetId (id, folder, name) ? name : id;
}
} // namespace

juce::String suggestedSaveName (const juce::String& activePresetId)
{
    const auto id = activePresetId.trim();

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
        decision.question = "Are you sure you want to permanently delete\n\"" + nameOrWhole (activePresetId) + "\"?";
    }

    return decision;
}

Notice deleteFailedNotice()
{
    return { deleteTitle, "We couldn't delete this preset. Please try again." };
}

juce::Array<juce::File> removeLegacyCopies (const PresetLibrary& library, const juce::File& deletedFile)
{
    juce::Array<juce::File> remaining;
    const auto userFolder = library.getUserFolder();

    if (userFolder == juce::File() || ! deletedFile.isAChildOf (userFolder))
        return remaining;

    const auto relativePath = deletedFile.getRelativePathFrom (userFolder);
    const auto ownFolders = Lumbrex::platform::userAppDataFolder();

    for (const auto& legacyRoot : library.findLegacyPresetRoots())
    {
        const auto legacyUserFolder = legacyRoot.getChildFile (PresetLibrary::userFolderName);
        const auto copy = legacyUserFolder.getChildFile (relativePath);

        if (! copy.isAChildOf (legacyUserFolder) || ! copy.existsAsFile())
            continue;

        // The all-users folders belong to every account on the machine: a copy there is left
        // alone and named to the user instead.
        if (! legacyRoot.isAChildOf (ownFolders) || ! copy.deleteFile())
            remaining.add (copy);
    }

    return remaining;
}

Notice copyRemainsNotice (const juce::Array<juce::File>& remaining)
{
    juce::StringArray folders;

    for (const auto& file : remaining)
        folders.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());

    return { deleteTitle, "The preset was deleted, but a copy remains in an older preset folder and is still listed:\n"
                              + folders.joinIntoString ("\n") };
}
} // namespace presetFlows
