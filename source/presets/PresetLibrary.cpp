#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <platform/Platform.h>
#include <state/ParameterDocument.h>

#include <algorithm>
#include <atomic>

namespace
{
// Another instance or host may be writing right now; only what it has clearly left behind goes.
const juce::RelativeTime staleTemporaryAge = juce::RelativeTime::minutes (1.0);

// Migration walks, reads and parses every legacy file; doing it for each instance would keep a
// session with many instances waiting, and what it copies does not change within a session.
std::atomic<bool> legacyPresetsMigrated { false };

/** What the preset reader would accept: a regular file (not through a link) within the reader's
    size limit that parses as a loadable preset document. A link could lead to any file of the
    user's, which does not belong in the presets folder. */
bool readLegacyPreset (const juce::File& file, const juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& content)
{
    if (file.isSymbolicLink() || ! Lumbrex::files::readRegularFile (file, Lumbrex::xml::presetFileLimits.maxBytes, content))
        return false;

    const auto document = Lumbrex::xml::parseXml (content.getData(), content.getSize(), Lumbrex::xml::presetFileLimits);
    return document != nullptr && isLoadablePresetDocument (*document, state);
}

bool existsAsFileAt (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

// A base folder for the product's folders: a real absolute folder, never the file system's root
// itself, and not a file.
bool isUsableBaseFolder (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.getParentDirectory() != folder
           && ! folder.existsAsFile();
}

bool isPlainFolderName (const juce::String& name)
{
    return name.trim().isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\:");
}

// A child below a folder, or no file when it would not lie inside it. getChildFile takes a path
// that starts with '~' (a home folder; on Windows, one with a drive) as absolute, so such paths
// are refused and every other candidate is checked.
juce::File childInside (const juce::File& folder, const juce::String& relativePath)
{
    if (folder.getFullPathName().isEmpty() || juce::File::isAbsolutePath (relativePath))
        return {};

    const auto child = folder.getChildFile (relativePath);
    return child.isAChildOf (folder) ? child : juce::File();
}

juce::String cutTrailingExtension (const juce::String& text)
{
    if (! text.endsWithIgnoreCase (PresetLibrary::presetExtension))
        return text;

    return text.substring (0, text.lastIndexOfIgnoreCase (PresetLibrary::presetExtension));
}

juce::String dropLeadingSlashes (juce::String text)
{
    while (text.startsWithChar ('/'))
        text = text.substring (1);

    return text;
}
} // namespace

void resetLegacyPresetsMigratedForTests() noexcept
{
    legacyPresetsMigrated.store (false);
}

//==============================================================================
juce::File PresetLibrary::presetsRootFor (const juce::File& appDataFolder, const juce::String& product)
{
    if (! isUsableBaseFolder (appDataFolder) || ! isPlainFolderName (product))
        return {};

    return appDataFolder.getChildFile (makerFolderName).getChildFile (product).getChildFile (presetsFolderName);
}

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& state, const juce::String& product)
    : parameterState (state),
      productFolderName (product),
      rootFolder (presetsRootFor (Lumbrex::platform::userAppDataFolder(), product))
{
    if (hasRootFolder())
    {
        Lumbrex::files::createFolderWithParents (rootFolder);
        Lumbrex::files::createFolderWithParents (getFactoryFolder());
        Lumbrex::files::createFolderWithParents (getUserFolder());

        // Both walk whole folders, the user's included, which may hold thousands of presets:
        // the first instance of a session does them for all.
        if (! legacyPresetsMigrated.exchange (true))
        {
            for (const auto& legacyRoot : findLegacyPresetRoots())
                migrateLegacyUserPresets (legacyRoot.getChildFile (userFolderName), getUserFolder(), parameterState);

            for (const auto& folder : { rootFolder, getFactoryFolder(), getUserFolder() })
                Lumbrex::files::sweepStaleTemporaryFiles (folder, staleTemporaryAge);
        }
    }

    ensureFactoryPresetFiles();
    installFactoryPresets (rootFolder, buildEmbeddedPresetList());
}

PresetLibrary::~PresetLibrary() = default;

juce::File PresetLibrary::getFactoryFolder() const
{
    return hasRootFolder() ? rootFolder.getChildFile (factoryFolderName) : juce::File();
}

juce::File PresetLibrary::getUserFolder() const
{
    return hasRootFolder() ? rootFolder.getChildFile (userFolderName) : juce::File();
}

juce::Array<juce::File> PresetLibrary::findLegacyPresetRoots() const
{
    juce::Array<juce::File> roots;

    juce::StringArray candidates;

    if (! productFolderName.equalsIgnoreCase ("VYN"))
        candidates.add ("VYN");

    candidates.add (legacyProductFolderName);

    for (const auto& base : { Lumbrex::platform::userAppDataFolder(), Lumbrex::platform::allUsersAppDataFolder() })
    {
        if (! isUsableBaseFolder (base))
            continue;

        const auto maker = base.getChildFile (makerFolderName);

        for (const auto& candidate : candidates)
        {
            const auto root = maker.getChildFile (candidate).getChildFile (presetsFolderName);

            if (! root.isDirectory() || root.getFullPathName().equalsIgnoreCase (rootFolder.getFullPathName()))
                continue;

            const auto alreadyListed = std::any_of (roots.begin(), roots.end(), [&root] (const juce::File& listed)
                                                    { return listed.getFullPathName().equalsIgnoreCase (root.getFullPathName()); });

            if (! alreadyListed)
                roots.add (root);
        }
    }

    return roots;
}

juce::File PresetLibrary::resolvePresetFile (const juce::String& idOrName) const
{
    if (! hasRootFolder())
        return {};

    auto text = idOrName.trim().replaceCharacter ('\\', '/');

    if (text.isEmpty())
        return {};

    text = dropLeadingSlashes (cutTrailingExtension (text).trim());

    // Nothing left after cleaning names no preset, not a file called ".qel" in the root.
    if (text.isEmpty() || text.contains ("..") || text.containsChar (':'))
        return {};

    const auto fileName = text + presetExtension;

    if (! text.containsChar ('/'))
    {
        if (const auto user = childInside (getUserFolder(), fileName); existsAsFileAt (user))
            return user;

        const auto inRoot = childInside (rootFolder, fileName);

        if (existsAsFileAt (inRoot))
            return inRoot;

        for (const auto& legacyRoot : findLegacyPresetRoots())
        {
            for (const auto& candidate : { childInside (legacyRoot.getChildFile (userFolderName), fileName),
                                           childInside (legacyRoot, fileName) })
            {
                if (existsAsFileAt (candidate))
                    return candidate;
            }
        }

        return inRoot;
    }

    const auto candidate = childInside (rootFolder, fileName);

    if (candidate.getFullPathName().isEmpty())
        return {};

    if (existsAsFileAt (candidate))
        return candidate;

    for (const auto& legacyRoot : findLegacyPresetRoots())
        if (const auto legacy = childInside (legacyRoot, fileName); existsAsFileAt (legacy))
            return legacy;

    return candidate;
}

bool PresetLibrary::loadPresetFile (const juce::File& file)
{
    if (! existsAsFileAt (file))
        return false;

    const auto document = readPresetXml (file);
    return document != nullptr && applyPresetDocument (parameterState, *document);
}

//==============================================================================
juce::File resolvePresetIdToFile (const PresetLibrary& library, const juce::String& idToResolve)
{
    if (! library.hasRootFolder())
        return {};

    auto id = idToResolve.trim();

    if (id.isEmpty())
        return {};

    id = dropLeadingSlashes (cutTrailingExtension (id).replaceCharacter ('\\', '/'));

    if (id.contains ("..") || id.containsChar (':'))
        return {};

    if (! id.startsWithIgnoreCase (juce::String (PresetLibrary::factoryFolderName) + "/")
        && ! id.startsWithIgnoreCase (juce::String (PresetLibrary::userFolderName) + "/"))
        return {};

    return childInside (library.getRootFolder(), id + PresetLibrary::presetExtension);
}

juce::String normalisePresetRelativePath (const juce::String& relativePath)
{
    auto path = dropLeadingSlashes (relativePath.trim().replaceCharacter ('\\', '/'));

    while (path.contains ("//"))
        path = path.replace ("//", "/");

    return path;
}

void migrateLegacyUserPresets (const juce::File& source, const juce::File& destination,
                               const juce::AudioProcessorValueTreeState& parameterState)
{
    if (! source.isDirectory() || destination.getFullPathName().isEmpty())
        return;

    for (const auto& file : Lumbrex::files::findFilesBelow (source, "*.qel", Lumbrex::files::presetScanLimits))
    {
        const auto relative = file.getRelativePathFrom (source).replaceCharacter ('\\', '/');

        if (relative.isEmpty() || relative.contains ("..") || relative.containsChar (':'))
            continue;

        const auto target = childInside (destination, relative);

        if (target.getFullPathName().isEmpty() || target.exists())
            continue;

        const auto parent = target.getParentDirectory();

        if (! Lumbrex::files::createFolderWithParents (parent) || ! Lumbrex::files::canWriteTo (parent))
            continue;

        juce::MemoryBlock content;

        if (! readLegacyPreset (file, parameterState, content))
            continue;

        // Through a temporary file: a crash mid-copy must not leave a truncated preset that
        // later runs would never repair, since they skip existing targets.
        Lumbrex::files::writeThroughTemporary (target, 32 * 1024, [&content] (juce::OutputStream& out)
                                               { return out.write (content.getData(), content.getSize()); });
    }
}
