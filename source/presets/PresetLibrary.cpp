#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <platform/Platform.h>
#include <state/ParameterDocument.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>

namespace
{
// Another instance or host may be writing right now; only what it has clearly left behind goes.
const juce::RelativeTime staleTemporaryAge = juce::RelativeTime::minutes (1.0);

// Migration walks, reads and parses every legacy file; doing it for each instance would keep a
// session with many instances waiting, and what it copies does not change within a session.
std::atomic<bool> legacyPresetsMigrated { false };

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

// The path of a file below a legacy root's User folder as the record spells it, or an empty
// string when the file does not lie there.
juce::String legacyUserRelativePath (const juce::File& legacyRoot, const juce::File& file)
{
    const auto legacyUser = legacyRoot.getChildFile (PresetLibrary::userFolderName);

    if (legacyRoot.getFullPathName().isEmpty() || ! file.isAChildOf (legacyUser))
        return {};

    return file.getRelativePathFrom (legacyUser).replaceCharacter ('\\', '/');
}

// A legacy user preset that has been copied into the root: the root's copy (or its absence,
// once the user deleted it) speaks for it.
bool isCopiedLegacyUserPreset (const juce::File& legacyRoot, const juce::File& file, const LegacyPresetRecord& record)
{
    const auto relative = legacyUserRelativePath (legacyRoot, file);
    return relative.isNotEmpty() && record.contains (relative);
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
            migrateLegacyPresetsOnce();

            for (const auto& folder : { rootFolder, getFactoryFolder(), getUserFolder() })
                Lumbrex::files::sweepStaleTemporaryFiles (folder, staleTemporaryAge);
        }
    }

    ensureFactoryPresetFiles();
    installFactoryPresets (rootFolder, buildEmbeddedPresetList());
}

void PresetLibrary::migrateLegacyPresetsOnce()
{
    juce::Array<juce::File> sources;

    for (const auto& legacyRoot : findLegacyPresetRoots())
        sources.add (legacyRoot.getChildFile (userFolderName));

    if (! sources.isEmpty())
        migrateLegacyUserPresets (sources, getUserFolder(), rootFolder, parameterState);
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

    std::optional<LegacyPresetRecord> record;
    return resolvePresetFile (idOrName, record);
}

juce::File PresetLibrary::resolvePresetFile (const juce::String& idOrName, std::optional<LegacyPresetRecord>& record) const
{
    if (! hasRootFolder())
        return {};

    // Read only when a legacy user preset is about to be returned: most ids resolve in the root.
    const auto isCopiedFromLegacy = [this, &record] (const juce::File& legacyRoot, const juce::File& file)
    {
        if (legacyUserRelativePath (legacyRoot, file).isEmpty())
            return false;

        if (! record.has_value())
            record = LegacyPresetRecord::read (rootFolder);

        return isCopiedLegacyUserPreset (legacyRoot, file, *record);
    };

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
        if (const auto user = presetPathInside (getUserFolder(), fileName); existsAsFileAt (user))
            return user;

        const auto inRoot = presetPathInside (rootFolder, fileName);

        if (existsAsFileAt (inRoot))
            return inRoot;

        for (const auto& legacyRoot : findLegacyPresetRoots())
        {
            for (const auto& candidate : { presetPathInside (legacyRoot.getChildFile (userFolderName), fileName),
                                           presetPathInside (legacyRoot, fileName) })
            {
                if (existsAsFileAt (candidate) && ! isCopiedFromLegacy (legacyRoot, candidate))
                    return candidate;
            }
        }

        return inRoot;
    }

    const auto candidate = presetPathInside (rootFolder, fileName);

    if (candidate.getFullPathName().isEmpty())
        return {};

    if (existsAsFileAt (candidate))
        return candidate;

    for (const auto& legacyRoot : findLegacyPresetRoots())
        if (const auto legacy = presetPathInside (legacyRoot, fileName);
            existsAsFileAt (legacy) && ! isCopiedFromLegacy (legacyRoot, legacy))
            return legacy;

    return candidate;
}

std::vector<ScannedPresetFile> PresetLibrary::listPresetFiles (const Lumbrex::files::ScanLimits& limits) const
{
    // One walk for all roots, so that the bounds hold for the whole listing and a linked tree
    // in one root cannot crowd out the real folders of another.
    auto roots = findLegacyPresetRoots();
    roots.insert (0, getPresetScanRoot (this));
    auto found = scanPresetRoots (roots, limits);

    std::optional<LegacyPresetRecord> record;
    std::vector<ScannedPresetFile> listed;
    listed.reserve (found.size());
    std::set<juce::String> listedIds; // exact, letter case included

    for (auto& preset : found)
    {
        // Two files can yield one id ("Warm.qel" and "Warm.qel.qel"), a bare id prefers the User
        // folder to the root, and a copied legacy user preset is the root's; an entry that would
        // load some other file, or none (a dangling link), stays out.
        if (! preset.file.existsAsFile()
            || ! Lumbrex::files::isSameFile (resolvePresetFile (preset.id, record), preset.file))
            continue;

        if (listedIds.insert (preset.id).second)
            listed.push_back (std::move (preset));
    }

    return listed;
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

    return presetPathInside (library.getRootFolder(), id + PresetLibrary::presetExtension);
}

// Built name by name: JUCE's getChildFile would take a path that starts with '~' for the home
// folder, and a preset may well be called "~Mine". A path that is absolute here (a leading
// separator; on Windows any ':', a drive or a stream) is refused, and so is a ".." step, which
// could lead out.
juce::File presetPathInside (const juce::File& folder, const juce::String& relativePath)
{
   #if JUCE_WINDOWS
    const char* separators = "/\\";
    const auto isAbsolute = relativePath.containsChar (':');
   #else
    const char* separators = "/";
    const auto isAbsolute = false;
   #endif

    if (folder.getFullPathName().isEmpty() || isAbsolute || relativePath.startsWithChar ('/')
        || relativePath.startsWithChar (juce::File::getSeparatorChar()))
        return {};

    auto child = folder;

    for (const auto& name : juce::StringArray::fromTokens (relativePath, separators, ""))
    {
        if (name == "..")
            return {};

        if (name.isNotEmpty() && name != ".")
            child = Lumbrex::files::childFileNamed (child, name);
    }

    return child == folder ? juce::File() : child;
}

juce::String normalisePresetRelativePath (const juce::String& relativePath)
{
    auto path = dropLeadingSlashes (relativePath.trim().replaceCharacter ('\\', '/'));

    while (path.contains ("//"))
        path = path.replace ("//", "/");

    return path;
}

juce::File getPresetScanRoot (const PresetLibrary* library)
{
    if (library == nullptr)
        return {};

    if (library->getRootFolder().isDirectory())
        return library->getRootFolder();

    const auto defaultFile = library->resolvePresetFile ("Factory/Default");
    return defaultFile.getFullPathName().isEmpty() ? juce::File() : defaultFile.getParentDirectory();
}
