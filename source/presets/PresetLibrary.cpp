#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <platform/Platform.h>
#include <state/ParameterDocument.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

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

// The record names at most a few thousand legacy files (the scans are bounded); anything much
// larger is not ours.
constexpr std::size_t maxLegacyRecordBytes = 1024 * 1024;
constexpr int maxLegacyRecordEntryLength = 4096; // the longest path the systems take

// Where the file system ignores letter case, so does the record: "warm.qel" there is the file
// that "Warm.qel" names.
juce::String recordKey (const juce::String& relativePath)
{
    return juce::File::areFileNamesCaseSensitive() ? relativePath : relativePath.toLowerCase();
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

// The folder as the file system sees it once every link on the way is resolved; empty when it
// cannot be resolved (then the folder is not entered).
std::filesystem::path realFolderOf (const juce::File& folder)
{
    std::error_code error;
    auto real = std::filesystem::canonical (Lumbrex::files::toFileSystemPath (folder), error);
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

void resetLegacyPresetsMigratedForTests() noexcept
{
    legacyPresetsMigrated.store (false);
}

//==============================================================================
LegacyPresetRecord LegacyPresetRecord::read (const juce::File& rootFolder)
{
    LegacyPresetRecord record;

    if (rootFolder.getFullPathName().isEmpty())
        return record;

    juce::MemoryBlock bytes;
    const auto file = rootFolder.getChildFile (legacyPresetsRecordName);

    // Through a link it could be any file of the user's, and its lines would keep presets from
    // being copied.
    if (file.isSymbolicLink() || ! Lumbrex::files::readRegularFile (file, maxLegacyRecordBytes, bytes)
        || ! Lumbrex::xml::isValidUtf8 (bytes.getData(), bytes.getSize()))
        return record;

    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));

    for (const auto& line : lines)
        record.add (line);

    return record;
}

bool LegacyPresetRecord::write (const juce::File& rootFolder) const
{
    if (rootFolder.getFullPathName().isEmpty())
        return false;

    juce::String text;

    for (const auto& entry : entries)
        text << entry << "\n";

    const auto outcome = Lumbrex::files::writeThroughTemporary (rootFolder.getChildFile (legacyPresetsRecordName), 8 * 1024,
                                                                [&text] (juce::OutputStream& out)
                                                                { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });

    return outcome == Lumbrex::files::WriteOutcome::written;
}

bool LegacyPresetRecord::isValidEntry (const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.length() > maxLegacyRecordEntryLength
        || ! relativePath.endsWithIgnoreCase (PresetLibrary::presetExtension)
        || relativePath.contains ("..") || relativePath.containsAnyOf ("\\:"))
        return false;

    for (auto p = relativePath.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 32 || c == 127)
            return false;
    }

    // Names separated by single slashes: no leading or trailing slash, no empty or "." step.
    for (const auto& name : juce::StringArray::fromTokens (relativePath, "/", ""))
        if (name.isEmpty() || name == ".")
            return false;

    return true;
}

bool LegacyPresetRecord::contains (const juce::String& relativePath) const
{
    return keys.count (recordKey (relativePath)) != 0;
}

bool LegacyPresetRecord::add (const juce::String& relativePath)
{
    if (! isValidEntry (relativePath) || ! keys.insert (recordKey (relativePath)).second)
        return false;

    entries.add (relativePath);
    return true;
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
    const auto legacyRoots = findLegacyPresetRoots();

    if (legacyRoots.isEmpty())
        return;

    auto record = LegacyPresetRecord::read (rootFolder);
    const auto before = record.getEntries();

    for (const auto& legacyRoot : legacyRoots)
        migrateLegacyUserPresets (legacyRoot.getChildFile (userFolderName), getUserFolder(), parameterState, record);

    if (record.getEntries() == before)
        return;

    // Another process may have recorded copies of its own since the record was read: its entries
    // stay. Should the write fail, the next start records the copies it finds in User instead.
    auto latest = LegacyPresetRecord::read (rootFolder);

    for (const auto& entry : record.getEntries())
        latest.add (entry);

    latest.write (rootFolder);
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
                if (existsAsFileAt (candidate) && ! isCopiedFromLegacy (legacyRoot, candidate))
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
        if (const auto legacy = childInside (legacyRoot, fileName);
            existsAsFileAt (legacy) && ! isCopiedFromLegacy (legacyRoot, legacy))
            return legacy;

    return candidate;
}

std::vector<ScannedPresetFile> PresetLibrary::listPresetFiles() const
{
    std::vector<ScannedPresetFile> found;
    const auto scanRoot = getPresetScanRoot (this);
    scanPresetFolder (scanRoot, scanRoot, found);

    for (const auto& legacyRoot : findLegacyPresetRoots())
        scanPresetFolder (legacyRoot, legacyRoot, found);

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
                               const juce::AudioProcessorValueTreeState& parameterState,
                               LegacyPresetRecord& record)
{
    if (! source.isDirectory() || destination.getFullPathName().isEmpty())
        return;

    for (const auto& file : Lumbrex::files::findFilesBelow (source, "*.qel", Lumbrex::files::presetScanLimits))
    {
        const auto relative = file.getRelativePathFrom (source).replaceCharacter ('\\', '/');

        if (relative.isEmpty() || relative.contains ("..") || relative.containsChar (':') || record.contains (relative))
            continue;

        const auto target = childInside (destination, relative);

        if (target.getFullPathName().isEmpty())
            continue;

        // Copied by an earlier version, which kept no record, or saved by the user under the
        // same name: either way the user's folder already has this preset.
        if (target.existsAsFile())
        {
            record.add (relative);
            continue;
        }

        if (target.exists())
            continue;

        const auto parent = target.getParentDirectory();

        if (! Lumbrex::files::createFolderWithParents (parent) || ! Lumbrex::files::canWriteTo (parent))
            continue;

        juce::MemoryBlock content;

        if (! readLegacyPreset (file, parameterState, content))
            continue;

        // Through a temporary file: a crash mid-copy must not leave a truncated preset that
        // later runs would never repair, since they skip existing targets.
        const auto outcome = Lumbrex::files::writeThroughTemporary (target, 32 * 1024, [&content] (juce::OutputStream& out)
                                                                    { return out.write (content.getData(), content.getSize()); });

        if (outcome == Lumbrex::files::WriteOutcome::written)
            record.add (relative);
    }
}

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

    const auto defaultFile = library->resolvePresetFile ("Factory/Default");
    return defaultFile.getFullPathName().isEmpty() ? juce::File() : defaultFile.getParentDirectory();
}
