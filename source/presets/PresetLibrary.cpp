#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <platform/Platform.h>
#include <state/ParameterDocument.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>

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

/** A legacy preset written to a temporary file beside its target, waiting for its record entry. */
struct PendingLegacyCopy
{
    juce::String entry;
    std::unique_ptr<Lumbrex::files::TemporarySibling> temporary;
};

// A recorded copy whose temporary is still there never appeared: the process that recorded it
// ended before the move. Moved in now; without this, the entry would hide the legacy file for
// good. Where the target has become a folder the copy cannot go, so the entry goes instead.
void finishInterruptedCopy (const juce::String& relative, const juce::File& target, LegacyPresetRecord& record)
{
    const auto temporary = Lumbrex::files::recoverableTemporaryFor (target);

    if (! temporary.existsAsFile() || temporary.isSymbolicLink())
        return;

    Lumbrex::files::TemporarySibling copy (target, temporary);

    if (target.exists())
    {
        if (! target.existsAsFile())
            record.remove (relative);

        return; // the temporary goes with `copy`
    }

    if (! copy.replaceTarget())
        copy.keep(); // tried again at the next start
}

// Looks through one legacy User folder: records targets that already exist as files, and writes
// each preset still to be copied to a temporary beside its target, recorded, in `pending`. A
// preset whose entry the record cannot hold is not copied; it stays listed where it is.
void prepareLegacyCopies (const juce::File& source, const juce::File& destination,
                          const juce::AudioProcessorValueTreeState& parameterState, LegacyPresetRecord& record,
                          std::vector<PendingLegacyCopy>& pending)
{
    if (! source.isDirectory())
        return;

    for (const auto& file : Lumbrex::files::findFilesBelow (source, "*.qel", Lumbrex::files::presetScanLimits))
    {
        const auto relative = file.getRelativePathFrom (source).replaceCharacter ('\\', '/');

        if (relative.isEmpty() || relative.contains ("..") || relative.containsChar (':'))
            continue;

        const auto target = childInside (destination, relative);

        if (target.getFullPathName().isEmpty())
            continue;

        if (record.contains (relative))
        {
            finishInterruptedCopy (relative, target, record);
            continue;
        }

        // Copied by an earlier version, which kept no record, or saved by the user under the
        // same name: either way the user's folder already has this preset.
        if (target.existsAsFile())
        {
            record.add (relative);
            continue;
        }

        juce::MemoryBlock content;

        if (target.exists() || ! LegacyPresetRecord::isValidEntry (relative)
            || ! readLegacyPreset (file, parameterState, content))
            continue;

        const auto parent = target.getParentDirectory();

        if (! Lumbrex::files::createFolderWithParents (parent) || ! Lumbrex::files::canWriteTo (parent))
            continue;

        // Left over from a start that ended before its record was written: not recorded, so not
        // to be finished; written anew (never through a link that may stand there).
        const auto temporaryFile = Lumbrex::files::recoverableTemporaryFor (target);

        if ((temporaryFile.exists() || temporaryFile.isSymbolicLink()) && ! temporaryFile.deleteFile())
            continue;

        auto temporary = std::make_unique<Lumbrex::files::TemporarySibling> (target, temporaryFile);
        const auto filled = Lumbrex::files::fillTemporary (*temporary, 32 * 1024, [&content] (juce::OutputStream& out)
                                                           { return out.write (content.getData(), content.getSize()); });

        if (filled == Lumbrex::files::WriteOutcome::written && record.add (relative))
            pending.push_back ({ relative, std::move (temporary) });
    }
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

juce::String idFromRelativePath (const juce::String& relativePath)
{
    const auto path = relativePath.replaceCharacter ('\\', '/');
    const auto extensionAt = path.lastIndexOf (PresetLibrary::presetExtension);
    return extensionAt < 0 ? path : path.substring (0, extensionAt);
}

// The preset list's walk. It follows folder links, because users keep presets in linked folders
// (a synced folder linked into User), but a link may also lead into a huge tree or back into
// itself, and the walk runs on the message thread: so each real folder is walked once, folders
// reached without a link go before those reached through one, and depth and entries are bounded.
class PresetFolderWalk
{
public:
    explicit PresetFolderWalk (const Lumbrex::files::ScanLimits& limitsToUse)
        : limits (limitsToUse), linked ((std::size_t) juce::jmax (0, limitsToUse.maxDepth) + 1)
    {
    }

    /** Walks the folder after those added before it, with ids relative to base. */
    void addRoot (const juce::File& folder, const juce::File& base)
    {
        if (folder.getFullPathName().isEmpty())
            return;

        std::error_code error;
        auto real = std::filesystem::canonical (Lumbrex::files::toFileSystemPath (folder), error);

        if (error || ! std::filesystem::is_directory (real, error) || error)
            return;

        roots.push_back ({ base, {} });
        direct.items.push_back ({ folder, std::move (real), 0, roots.size() - 1 });
    }

    void run (std::vector<ScannedPresetFile>& found)
    {
        while (auto* queue = nextQueue())
        {
            // Moved out: walking the folder may grow the queue it came from.
            const auto pending = std::move (queue->items[queue->next++]);

            if (! roots[pending.root].walked.insert (pending.real).second)
                continue;

            if (! walkFolder (pending, queue != &direct, found))
                return;
        }
    }

private:
    struct PendingFolder
    {
        juce::File folder;              // as the ids will spell it
        std::filesystem::path real;     // every link on the way resolved
        int depth;
        std::size_t root;
    };

    struct Queue
    {
        std::vector<PendingFolder> items;
        std::size_t next = 0;

        bool isEmpty() const noexcept { return next >= items.size(); }
    };

    struct Root
    {
        juce::File base;
        std::set<std::filesystem::path> walked;
    };

    // Folders reached without a link, breadth first; then those reached through one, shallowest
    // first, so that a folder two links lead to is walked where it leaves the most room below.
    Queue* nextQueue()
    {
        if (! direct.isEmpty())
            return &direct;

        for (auto& queue : linked)
            if (! queue.isEmpty())
                return &queue;

        return nullptr;
    }

    // False once the entry bound is reached.
    bool walkFolder (const PendingFolder& pending, bool reachedThroughLink, std::vector<ScannedPresetFile>& found)
    {
        std::error_code error;
        std::filesystem::directory_iterator it (pending.real, std::filesystem::directory_options::skip_permission_denied, error);

        for (const std::filesystem::directory_iterator end; ! error && it != end; it.increment (error))
        {
            if (++entriesExamined > limits.maxEntries)
                return false;

            const auto& entry = *it;
            const auto name = entry.path().filename();
            std::error_code typeError;

            // The type comes with the folder listing; only a link costs a look at its target.
            if (entry.is_directory (typeError))
            {
                if (pending.depth >= limits.maxDepth)
                    continue;

                // Anything but a plain folder leads elsewhere: a symbolic link, or on Windows a
                // junction. A plain folder's real path is its real parent's and its own name.
                const auto isLink = entry.symlink_status (typeError).type() != std::filesystem::file_type::directory;
                auto real = isLink ? std::filesystem::canonical (entry.path(), typeError) : pending.real / name;

                if (typeError || roots[pending.root].walked.count (real) != 0)
                    continue;

                auto& queue = isLink || reachedThroughLink ? linked[(std::size_t) pending.depth + 1] : direct;
                queue.items.push_back ({ pending.folder.getChildFile (toJuceString (name.c_str())), std::move (real),
                                         pending.depth + 1, pending.root });
            }
            else if (isPresetFileName (name))
            {
                const auto file = pending.folder.getChildFile (toJuceString (name.c_str()));
                found.push_back ({ idFromRelativePath (file.getRelativePathFrom (roots[pending.root].base)), file });
            }
        }

        return true;
    }

    // Names as the system gives them: UTF-8 bytes here, UTF-16 on Windows (where a conversion to
    // UTF-8 would throw on a lone surrogate).
    static juce::String toJuceString (const char* utf8) { return juce::String::fromUTF8 (utf8); }
    static juce::String toJuceString (const wchar_t* wide) { return juce::String (wide); }

    // "*.qel" with the file system's letter-case rule, without making a string of every name.
    static bool isPresetFileName (const std::filesystem::path& name)
    {
        const auto& native = name.native();
        const auto* extension = PresetLibrary::presetExtension;
        const auto length = std::char_traits<char>::length (extension);

        if (native.size() < length)
            return false;

        const auto caseSensitive = juce::File::areFileNamesCaseSensitive();

        using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;

        for (std::size_t i = 0; i < length; ++i)
        {
            const auto c = (Unit) native[native.size() - length + i];
            const auto wanted = (Unit) extension[i];

            if (c == wanted)
                continue;

            if (caseSensitive || c >= 128 || std::tolower ((int) c) != std::tolower ((int) wanted))
                return false;
        }

        return true;
    }

    const Lumbrex::files::ScanLimits limits;
    std::vector<Root> roots;
    Queue direct;
    std::vector<Queue> linked; // by depth
    int entriesExamined = 0;
};
} // namespace

void resetLegacyPresetsMigratedForTests() noexcept
{
    legacyPresetsMigrated.store (false);
}

//==============================================================================
LegacyPresetRecord LegacyPresetRecord::read (const juce::File& rootFolder)
{
    return readForUpdate (rootFolder).value_or (LegacyPresetRecord());
}

std::optional<LegacyPresetRecord> LegacyPresetRecord::readForUpdate (const juce::File& rootFolder)
{
    LegacyPresetRecord record;

    if (rootFolder.getFullPathName().isEmpty())
        return record;

    const auto file = rootFolder.getChildFile (legacyPresetsRecordName);

    // Through a link it could be any file of the user's, and its lines would keep presets from
    // being copied. The record never grows past maxBytes, so a larger file is not one we wrote;
    // nor is a folder or a pipe.
    if (file.isSymbolicLink())
        return record;

    std::error_code error;
    const auto status = std::filesystem::status (Lumbrex::files::toFileSystemPath (file), error);

    if (status.type() == std::filesystem::file_type::not_found)
        return record;

    if (error)
        return std::nullopt;

    if (! std::filesystem::is_regular_file (status) || file.getSize() > (juce::int64) maxBytes)
        return record;

    // Ours, but not readable right now (another program holds it, a disk error): taken as empty,
    // it would let every deleted copy come back and then be written over.
    juce::MemoryBlock content;

    if (! Lumbrex::files::readRegularFile (file, maxBytes, content))
        return std::nullopt;

    const auto* text = static_cast<const char*> (content.getData());
    const auto size = content.getSize();
    std::size_t start = 0;

    // A byte-order mark from an editor would otherwise stick to the first entry.
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        start = 3;

    // Line by line: each good line keeps its deleted copy deleted, whatever damage lies around it.
    while (start < size)
    {
        const auto* newline = static_cast<const char*> (std::memchr (text + start, '\n', size - start));
        const auto end = newline != nullptr ? (std::size_t) (newline - text) : size;
        auto length = end - start;

        if (length > 0 && text[start + length - 1] == '\r') // a record that went through a Windows editor
            --length;

        if (length > 0 && std::memchr (text + start, 0, length) == nullptr
            && Lumbrex::xml::isValidUtf8 (text + start, length))
            record.add (juce::String::fromUTF8 (text + start, (int) length));

        start = end + 1;
    }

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
        const auto c = (juce::uint32) p.getAndAdvance();

        // Nor what UTF-8 cannot carry: the line would not read back as the same entry.
        if (c < 32 || c == 127 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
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
    if (! isValidEntry (relativePath) || contains (relativePath))
        return false;

    // A record that read would refuse as too large would forget every entry at once.
    const auto lineBytes = relativePath.getNumBytesAsUTF8() + 1;

    if (bytes + lineBytes > maxBytes)
        return false;

    keys.insert (recordKey (relativePath));
    entries.add (relativePath);
    bytes += lineBytes;
    return true;
}

bool LegacyPresetRecord::remove (const juce::String& relativePath)
{
    const auto key = recordKey (relativePath);

    if (keys.erase (key) == 0)
        return false;

    for (int i = entries.size(); --i >= 0;)
    {
        if (recordKey (entries[i]) == key)
        {
            bytes -= entries[i].getNumBytesAsUTF8() + 1;
            entries.remove (i);
        }
    }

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

std::vector<ScannedPresetFile> PresetLibrary::listPresetFiles (const Lumbrex::files::ScanLimits& limits) const
{
    // One walk for all roots, so that the bounds hold for the whole listing and a linked tree
    // in one root cannot crowd out the real folders of another.
    PresetFolderWalk walk (limits);
    const auto scanRoot = getPresetScanRoot (this);
    walk.addRoot (scanRoot, scanRoot);

    for (const auto& legacyRoot : findLegacyPresetRoots())
        walk.addRoot (legacyRoot, legacyRoot);

    std::vector<ScannedPresetFile> found;
    walk.run (found);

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

void migrateLegacyUserPresets (const juce::Array<juce::File>& sources, const juce::File& destination,
                               const juce::File& rootFolder, const juce::AudioProcessorValueTreeState& parameterState,
                               int lockTimeoutMs)
{
    const auto recordFile = rootFolder.getChildFile (legacyPresetsRecordName);

    if (rootFolder.getFullPathName().isEmpty() || destination.getFullPathName().isEmpty()
        || ! Lumbrex::files::canWriteTo (rootFolder))
        return;

    // Nothing can replace a folder there: the record could never be written, so nothing may be
    // copied, and the writes' retries would only keep the start waiting.
    if (recordFile.isDirectory() && ! recordFile.isSymbolicLink())
        return;

    // Another process starting now (a host and its plug-in scanner) would otherwise read the same
    // record, and whichever wrote last would drop the other's entries.
    const Lumbrex::platform::ScopedFileLock lock (rootFolder.getChildFile (legacyPresetsLockName), lockTimeoutMs);

    if (! lock.isLocked())
        return;

    auto record = LegacyPresetRecord::readForUpdate (rootFolder);

    if (! record.has_value())
        return; // what it holds is unknown: any copy now might be one the user deleted

    const auto before = record->getEntries();
    std::vector<PendingLegacyCopy> pending;

    for (const auto& source : sources)
        prepareLegacyCopies (source, destination, parameterState, *record, pending);

    if (record->getEntries() == before || ! record->write (rootFolder))
        return; // the temporaries go with `pending`, and every legacy file stays where it is

    const auto recorded = record->getEntries();

    for (auto& copy : pending)
    {
        // Never over a file: the user may have saved a preset of this name meanwhile, which the
        // record's entry now stands for. A folder there can never take the copy.
        const auto& target = copy.temporary->getTarget();

        if (target.exists())
        {
            if (! target.existsAsFile())
                record->remove (copy.entry);
        }
        else if (! copy.temporary->replaceTarget())
        {
            copy.temporary->keep(); // finished by the next start
        }
    }

    // An entry without its copy would hide the legacy file for good.
    if (record->getEntries() != recorded)
        record->write (rootFolder);
}

void scanPresetFolder (const juce::File& folder, const juce::File& base, std::vector<ScannedPresetFile>& found,
                       const Lumbrex::files::ScanLimits& limits)
{
    PresetFolderWalk walk (limits);
    walk.addRoot (folder, base);
    walk.run (found);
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
