#include "PresetList.h"

#include <presets/PresetLibrary.h>
#include <core/SafeFiles.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace
{
const juce::String factoryDefaultId { "Factory/Default" };
const juce::String placeholderId { "Default" };

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// The folder as the file system sees it once every link on the way is resolved; empty when it
// cannot be resolved (then the folder is not entered).
std::filesystem::path realFolderOf (const juce::File& folder)
{
    std::error_code error;
    auto real = std::filesystem::canonical (toPath (folder), error);
    return error ? std::filesystem::path() : real;
}

// Depth first. `walking` holds the real paths of the folders from the start down to this one: a
// link back into any of them is a cycle and is not entered. Any other link is followed, so a
// folder that two links lead to is walked once through each, as a plain recursive search would.
void collectPresetFiles (const juce::File& folder, std::vector<std::filesystem::path>& walking,
                         juce::Array<juce::File>& files)
{
    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    juce::Array<juce::File> subFolders;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (entry.isDirectory())
            subFolders.add (file);
        else if (file.getFileName().matchesWildcard ("*" + juce::String (PresetLibrary::presetExtension), ignoreCase))
            files.add (file);
    }

    for (const auto& subFolder : subFolders)
    {
        const auto real = realFolderOf (subFolder);

        if (real.empty() || std::find (walking.begin(), walking.end(), real) != walking.end())
            continue;

        walking.push_back (real);
        collectPresetFiles (subFolder, walking, files);
        walking.pop_back();
    }
}

juce::String idFromRelativePath (const juce::String& relativePath)
{
    const auto path = relativePath.replaceCharacter ('\\', '/');
    const auto extensionAt = path.lastIndexOf (PresetLibrary::presetExtension);
    return extensionAt < 0 ? path : path.substring (0, extensionAt);
}
} // namespace

//==============================================================================
bool presetIdLess (const PresetListEntry& a, const PresetListEntry& b)
{
    return a.id.compareNatural (b.id, false) < 0;
}

bool presetEntryLess (const PresetListEntry& a, const PresetListEntry& b, bool defaultFirst)
{
    if (defaultFirst)
    {
        const auto aIsDefault = a.id.equalsIgnoreCase (factoryDefaultId);
        const auto bIsDefault = b.id.equalsIgnoreCase (factoryDefaultId);

        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }

    return presetNameLess (a.displayName, b.displayName);
}

bool presetNameLess (const juce::String& a, const juce::String& b)
{
    return a.toLowerCase().compareNatural (b.toLowerCase(), false) < 0;
}

//==============================================================================
void scanPresetFolder (const juce::File& folder, const juce::File& base, std::vector<ScannedPresetFile>& found)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    const auto start = realFolderOf (folder);

    if (start.empty())
        return;

    std::vector<std::filesystem::path> walking { start };
    juce::Array<juce::File> files;
    collectPresetFiles (folder, walking, files);

    found.reserve (found.size() + (size_t) files.size());

    for (const auto& file : files)
        found.push_back ({ idFromRelativePath (file.getRelativePathFrom (base)), file });
}

juce::File getPresetScanRoot (const PresetLibrary* library)
{
    if (library == nullptr)
        return {};

    if (library->getRootFolder().isDirectory())
        return library->getRootFolder();

    const auto defaultFile = library->resolvePresetFile (factoryDefaultId);
    return defaultFile.getFullPathName().isEmpty() ? juce::File() : defaultFile.getParentDirectory();
}

std::vector<PresetListEntry> buildPresetList (const PresetLibrary& library)
{
    std::vector<ScannedPresetFile> found;
    const auto scanRoot = getPresetScanRoot (&library);
    scanPresetFolder (scanRoot, scanRoot, found);

    for (const auto& legacyRoot : library.findLegacyPresetRoots())
        scanPresetFolder (legacyRoot, legacyRoot, found);

    std::vector<PresetListEntry> list;
    list.reserve (found.size());
    std::set<juce::String> listedIds; // exact, letter case included

    for (const auto& preset : found)
    {
        // Two files can yield one id ("Warm.qel" and "Warm.qel.qel"), and a bare id prefers the
        // User folder to the root; an entry that would load some other file, or none (a dangling
        // link), stays out.
        if (! preset.file.existsAsFile()
            || ! Lumbrex::files::isSameFile (library.resolvePresetFile (preset.id), preset.file))
            continue;

        if (listedIds.insert (preset.id).second)
            list.push_back ({ preset.id, preset.id, isFactoryPresetId (preset.id) });
    }

    std::sort (list.begin(), list.end(), presetIdLess);
    return list;
}

PresetCalloutState groupPresetEntries (const std::vector<PresetListEntry>& list)
{
    PresetCalloutState state;

    for (const auto& entry : list)
    {
        juce::String folder, name;

        if (splitPresetId (entry.id, folder, name))
            state.groups[folder].push_back ({ entry.id, name, entry.isFactory });
        else
            state.ungrouped.push_back (entry);
    }

    for (auto& [folder, entries] : state.groups)
    {
        const auto defaultFirst = folder.equalsIgnoreCase (PresetLibrary::factoryFolderName);
        std::sort (entries.begin(), entries.end(), [defaultFirst] (const PresetListEntry& a, const PresetListEntry& b)
                   { return presetEntryLess (a, b, defaultFirst); });
    }

    std::sort (state.ungrouped.begin(), state.ungrouped.end(), presetIdLess);

    if (state.groups.empty() && state.ungrouped.empty())
        state.ungrouped.push_back ({ placeholderId, placeholderId, true });

    return state;
}

juce::String pickFallbackPresetId (const std::vector<PresetListEntry>& list)
{
    for (const auto& wanted : { factoryDefaultId, placeholderId })
    {
        const auto match = std::find_if (list.begin(), list.end(), [&wanted] (const PresetListEntry& entry)
                                         { return entry.id.equalsIgnoreCase (wanted); });

        if (match != list.end())
            return match->id;
    }

    if (! list.empty() && list.front().id.isNotEmpty())
        return list.front().id;

    return placeholderId;
}

bool splitPresetId (const juce::String& id, juce::String& folder, juce::String& name)
{
    const auto firstSlash = id.indexOfChar ('/');

    if (firstSlash <= 0 || firstSlash == id.length() - 1)
        return false;

    auto folderPart = id.substring (0, firstSlash);
    auto namePart = id.fromLastOccurrenceOf ("/", false, false);

    if (folderPart.isEmpty() || namePart.isEmpty())
        return false;

    folder = std::move (folderPart);
    name = std::move (namePart);
    return true;
}

bool isFactoryPresetId (const juce::String& id)
{
    const auto path = id.trim().replaceCharacter ('\\', '/');

    if (! path.containsChar ('/'))
        return false;

    return ! path.startsWithIgnoreCase (juce::String (PresetLibrary::userFolderName) + "/");
}
