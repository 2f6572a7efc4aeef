#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <optional>
#include <set>

// The earlier product's user presets, copied into this product's User folder once each: the
// record of what was copied, and the copying itself.

/** The legacy user presets that have been copied into root/"User" (or were found there already),
    each as its path below a legacy root's "User" folder, such as "Sub/Warm.qel". Kept in the root
    as legacyPresetsRecordName, one entry a line, so that each is copied at most once: a copy the
    user deletes stays deleted, and the legacy file is neither copied again nor found in its
    place. Entries are only ever compared with the paths of files that a scan found, never turned
    into paths themselves; a line that is not a plain relative path of names is dropped. */
class LegacyPresetRecord
{
public:
    /** The record in the root, line by line: a damaged line (not UTF-8, a NUL, not a valid
        entry) is dropped and every other line kept. Empty when the file is missing, cannot be
        read, or is not ours: a link, a folder, larger than maxBytes. */
    static LegacyPresetRecord read (const juce::File& rootFolder);

    /** As read, but nothing when the record is there and is ours but cannot be read right now:
        a change then would write over entries it never saw. */
    static std::optional<LegacyPresetRecord> readForUpdate (const juce::File& rootFolder);

    /** Replaces the record in the root through a temporary file and a move. */
    bool write (const juce::File& rootFolder) const;

    /** True for "name", "folder/name" and so on: names separated by single '/', ending in ".qel"
        in any letter case, without "..", ':', '\\' or control characters, of bounded length, and
        that reads back as written. */
    static bool isValidEntry (const juce::String& relativePath);

    /** Compared with the file system's letter-case rule. */
    bool contains (const juce::String& relativePath) const;

    /** Adds a valid entry that is not there yet, while the record stays within maxBytes (what
        read takes); false when nothing was added. */
    bool add (const juce::String& relativePath);

    /** Takes an entry out again; false when it was not there. */
    bool remove (const juce::String& relativePath);

    const juce::StringArray& getEntries() const noexcept { return entries; }

    /** The largest record that is read; the record never grows past it. */
    static constexpr std::size_t maxBytes = 1024 * 1024;

private:
    juce::StringArray entries;
    std::set<juce::String> keys;
    std::size_t bytes = 0;
};

/** The record's file name in the presets root. */
inline constexpr const char* legacyPresetsRecordName = ".Lumbrex-legacy-presets-v1.txt";

/** Beside the record: every process holds a lock on it while it reads, changes and writes the
    record, so that starts at the same moment never lose each other's entries. */
inline constexpr const char* legacyPresetsLockName = ".Lumbrex-legacy-presets-v1.lock";

/** Copies the "*.qel" files below each source folder (the legacy roots' "User" folders) to the
    same relative paths below destination (root/"User"), each at most once, never over anything
    that stands at the target. The walks are bounded (Lumbrex::files::presetScanLimits). Only
    regular files that the preset reader would load against the parameter state are copied; links
    are never followed, and whatever is skipped stays where it is.

    The record in rootFolder decides: a file it names is skipped, and one whose target already
    exists as a file is added to it. A copy is made only when its entry is in the record on disk
    before the copy appears, so that no later start can find a copy that is not recorded: each
    copy is written to a temporary file first (Lumbrex::files::recoverableTemporaryFor), then the
    record is written, then the temporaries are moved into place without replacing anything
    (Lumbrex::platform::moveWithoutReplacing): a file that stands at the target by then is the
    user's, and stands for the entry. A temporary whose entry was in the record as read was never
    moved in by an earlier start (it ended first): this start moves it, whether or not its legacy
    file is still there. An entry whose copy can never be moved in is taken out of the record
    again while a later start would copy its legacy file again, which then stays listed. The
    temporary left for a legacy file whose entry is not recorded is deleted. Temporaries go only
    once the record no longer names them. When the record cannot be written or read, or
    cannot hold an entry, no copy is made and the legacy file stays listed where it is. All of it
    happens under a lock on legacyPresetsLockName; a process that cannot have it within
    lockTimeoutMs copies nothing this time. Nothing below a source is ever written or deleted.
    The constructor runs it once per process. */
void migrateLegacyUserPresets (const juce::Array<juce::File>& sources, const juce::File& destination,
                               const juce::File& rootFolder, const juce::AudioProcessorValueTreeState& parameterState,
                               int lockTimeoutMs = 5000);
