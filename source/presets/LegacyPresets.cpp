#include "LegacyPresets.h"

#include "PresetLibrary.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <platform/Platform.h>
#include <state/ParameterDocument.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace
{
constexpr int maxLegacyRecordEntryLength = 4096; // the longest path the systems take

// Where the file system ignores letter case, so does the record: "warm.qel" there is the file
// that "Warm.qel" names.
juce::String recordKey (const juce::String& relativePath)
{
    return juce::File::areFileNamesCaseSensitive() ? relativePath : relativePath.toLowerCase();
}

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

/** A legacy preset written to a temporary file beside its target, waiting to be moved in. */
struct PendingLegacyCopy
{
    juce::String entry;
    std::unique_ptr<Lumbrex::files::TemporarySibling> temporary;
};

/** The legacy User folders of one start, asked only when a copy cannot be moved in. */
struct LegacySources
{
    const juce::Array<juce::File>& folders;
    const juce::AudioProcessorValueTreeState& parameterState;

    /** Whether a later start would copy the entry again: one of the folders holds it as a preset
        that the reader loads. Looked at directly, not through the bounded walk, which may have
        stopped short of it. */
    bool wouldCopyAgain (const juce::String& entry) const
    {
        juce::MemoryBlock content;

        for (const auto& folder : folders)
            if (const auto file = presetPathInside (folder, entry);
                file.getFullPathName().isNotEmpty() && readLegacyPreset (file, parameterState, content))
                return true;

        return false;
    }
};

// Never over anything: another instance may have saved a preset of this name an instant ago. A
// file at the target is the user's and stands for the entry. A copy that cannot be moved in
// would, by its entry, hide its legacy file for good: while a later start would copy that file
// again, the entry leaves `record`, so the file stays listed, and the temporary waits in
// `dropOnceWritten` until the record no longer names it. Otherwise the temporary is the only good
// copy left: entry and temporary stay for the next start.
void moveRecordedCopyIn (PendingLegacyCopy copy, const LegacySources& sources, LegacyPresetRecord& record,
                         std::vector<PendingLegacyCopy>& dropOnceWritten)
{
    const auto outcome = copy.temporary->moveToFreeTarget();

    if (outcome == Lumbrex::platform::MoveOutcome::moved
        || (outcome == Lumbrex::platform::MoveOutcome::targetExists && copy.temporary->getTarget().existsAsFile()))
        return; // a temporary still there goes with `copy`

    if (! sources.wouldCopyAgain (copy.entry))
    {
        copy.temporary->keep();
        return;
    }

    record.remove (copy.entry);
    dropOnceWritten.push_back (std::move (copy));
}

// Looks through one legacy User folder: records targets that already exist as files, and writes
// each preset still to be copied to a temporary beside its target, recorded, in `pending`. A
// preset whose entry the record cannot hold is not copied; it stays listed where it is. What the
// record names already is skipped: an entry read from disk belongs to an earlier start's copy
// (so this runs before any entry is taken out), and one this start added for the same path in
// another legacy folder waits with its copy for the record's write.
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

        const auto target = presetPathInside (destination, relative);

        if (target.getFullPathName().isEmpty())
            continue;

        if (record.contains (relative))
            continue;

        // Left over from a start that ended before its record was written: not recorded, so never
        // to be moved in. It goes, whatever stands at the target, and a new copy is never written
        // through a link that may stand there. One that cannot go now would pass for a recorded
        // copy once an entry is written, so the preset waits for a later start.
        const auto temporaryFile = Lumbrex::files::recoverableTemporaryFor (target);

        if ((temporaryFile.exists() || temporaryFile.isSymbolicLink()) && ! temporaryFile.deleteFile())
            continue;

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

        auto temporary = std::make_unique<Lumbrex::files::TemporarySibling> (target, temporaryFile);
        const auto filled = Lumbrex::files::fillTemporary (*temporary, 32 * 1024, [&content] (juce::OutputStream& out)
                                                           { return out.write (content.getData(), content.getSize()); });

        if (filled == Lumbrex::files::WriteOutcome::written && record.add (relative))
            pending.push_back ({ relative, std::move (temporary) });
    }
}

// The copies that an earlier start recorded but never moved in (it ended first, or its move
// failed while the legacy file was gone): recorded, so moved in now, whether or not their legacy
// file is still there.
void finishInterruptedCopies (const LegacyPresetRecord& onDisk, const juce::File& destination, const LegacySources& sources,
                              LegacyPresetRecord& record, std::vector<PendingLegacyCopy>& dropOnceWritten)
{
    for (const auto& entry : onDisk.getEntries())
    {
        const auto target = presetPathInside (destination, entry);
        const auto temporary = Lumbrex::files::recoverableTemporaryFor (target);

        if (! temporary.existsAsFile() || temporary.isSymbolicLink())
            continue;

        moveRecordedCopyIn ({ entry, std::make_unique<Lumbrex::files::TemporarySibling> (target, temporary) },
                            sources, record, dropOnceWritten);
    }
}

/** Leaves the temporaries for the next start: the record that would let them go was not written. */
void keepForNextStart (std::vector<PendingLegacyCopy>& copies)
{
    for (auto& copy : copies)
        copy.temporary->keep();
}
} // namespace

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

    // Only what the record on disk names may have a copy from an earlier start to finish.
    const auto onDisk = *record;
    const LegacySources legacy { sources, parameterState };
    std::vector<PendingLegacyCopy> fresh, dropOnceWritten;

    for (const auto& source : sources)
        prepareLegacyCopies (source, destination, parameterState, *record, fresh);

    finishInterruptedCopies (onDisk, destination, legacy, *record, dropOnceWritten);

    if (record->getEntries() == onDisk.getEntries())
    {
        keepForNextStart (dropOnceWritten); // nothing to write: what they wait for is not on disk
        return;
    }

    if (! record->write (rootFolder))
    {
        // The fresh copies go with `fresh`, and every legacy file stays where it is; the entries
        // that were to go are still on disk, so their copies stay to be tried again.
        keepForNextStart (dropOnceWritten);
        return;
    }

    dropOnceWritten.clear();
    const auto written = record->getEntries();

    for (auto& copy : fresh)
        moveRecordedCopyIn (std::move (copy), legacy, *record, dropOnceWritten);

    // An entry without its copy would hide the legacy file for good. Should the record not take
    // the change, those copies are recorded still, and the next start finishes them.
    if (record->getEntries() != written && ! record->write (rootFolder))
        keepForNextStart (dropOnceWritten);
}
