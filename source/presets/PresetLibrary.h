#pragma once

#include "FactoryPresets.h"

#include <core/SafeFiles.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <set>
#include <vector>

/** A preset file found on disk, with the id its path gives. */
struct ScannedPresetFile
{
    juce::String id;
    juce::File file;
};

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

/** Bounds of the preset list's walk: directory entries examined in one listing (files and folders
    of all roots together) and folder levels below each root. Presets past either are not listed.
    A library of tens of thousands of presets fits; a link into a system's whole tree costs at
    most this many entries. */
inline constexpr Lumbrex::files::ScanLimits presetListLimits { 65536, 16 };

/** The processor's view of the preset folders on disk: "Lumbrex/<product>/Presets" below the
    per-user application-data folder, with "Factory" and "User" inside. A preset is a ".qel" file;
    its id is its path below the root with '/' separators and without the extension, such as
    "Factory/Default". The library keeps no list or cache: every call looks at the disk.

    When the application-data folder cannot be determined (or is unusable: a file, the root of the
    file system), the library has no root, and every operation finds nothing and writes nothing. */
class PresetLibrary
{
public:
    /** Creates the folders, copies legacy user presets over (each at most once, see
        LegacyPresetRecord) and clears stale temporary files (both once per process), and installs
        or refreshes the factory presets. Reports nothing. */
    PresetLibrary (juce::AudioProcessorValueTreeState& parameterState, const juce::String& productFolderName);
    ~PresetLibrary();

    static constexpr const char* makerFolderName = "Lumbrex";
    static constexpr const char* presetsFolderName = "Presets";
    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* userFolderName = "User";
    static constexpr const char* presetExtension = ".qel";
    static constexpr const char* legacyProductFolderName = "Lumbrex VYN";

    /** The presets root below a base folder (the per-user application-data folder), or no file
        when the base is unusable or the product name is not a plain folder name. */
    static juce::File presetsRootFor (const juce::File& appDataFolder, const juce::String& productFolderName);

    const juce::File& getRootFolder() const noexcept { return rootFolder; }
    bool hasRootFolder() const noexcept { return rootFolder.getFullPathName().isNotEmpty(); }
    juce::File getFactoryFolder() const;
    juce::File getUserFolder() const;
    const juce::String& getProductFolderName() const noexcept { return productFolderName; }
    juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return parameterState; }

    /** Preset roots of earlier products, in search order, that exist as folders. */
    juce::Array<juce::File> findLegacyPresetRoots() const;

    /** An id or a bare preset name to a file: an existing preset, the path where it would lie in
        the root, or no file when the text is unusable. Also searches the legacy roots, except for
        the user presets there that the legacy record names: those were copied into the root. */
    juce::File resolvePresetFile (const juce::String& idOrName) const;

    /** Every preset of the scan root (getPresetScanRoot) and of the legacy roots once, ids
        compared exactly, in the order found; one walk as scanPresetFolder's for all the roots,
        within the limits. A file is listed only when its id resolves back to
        that same file, so that loading an entry always loads what the entry names. */
    std::vector<ScannedPresetFile> listPresetFiles (const Lumbrex::files::ScanLimits& limits = presetListLimits) const;

    /** Reads the file safely and applies it to the parameters (the live bypass is kept). */
    bool loadPresetFile (const juce::File& file);

    /** Once per process: rewrites Factory/Default.qel and writes any missing factory preset.
        Returns whether Factory/Default.qel exists as a file afterwards. */
    bool ensureFactoryPresetFiles();

    /** Brings root/Factory in line with the shipped presets, removes files that an earlier run
        installed but that are no longer shipped, and rewrites the marker file. The outcome goes
        to factoryPresetsUpdateFailed only. */
    static void installFactoryPresets (const juce::File& rootFolder, const std::vector<EmbeddedPresetEntry>& presets);

private:
    // The record is read when first needed and kept for further calls.
    juce::File resolvePresetFile (const juce::String& idOrName, std::optional<LegacyPresetRecord>& record) const;
    void migrateLegacyPresetsOnce();

    juce::AudioProcessorValueTreeState& parameterState;
    const juce::String productFolderName;
    const juce::File rootFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};

/** A "Factory/..." or "User/..." id to its path in the root (existence not tested), or no file.
    Never looks at legacy roots. Save and delete use it. */
juce::File resolvePresetIdToFile (const PresetLibrary& library, const juce::String& id);

/** Trims, turns backslashes into '/', drops leading '/' and collapses "//". */
juce::String normalisePresetRelativePath (const juce::String& relativePath);

/** Copies the "*.qel" files below each source folder (the legacy roots' "User" folders) to the
    same relative paths below destination (root/"User"), each at most once, never over an existing
    file. The walks are bounded (Lumbrex::files::presetScanLimits). Only regular files that the
    preset reader would load against the parameter state are copied; links are never followed,
    and whatever is skipped stays where it is.

    The record in rootFolder decides: a file it names is skipped, and one whose target already
    exists as a file is added to it. A copy is made only when its entry is in the record on disk
    before the copy appears, so that no later start can find a copy that is not recorded: each
    copy is written to a temporary file first (Lumbrex::files::recoverableTemporaryFor), then the
    record is written, then the temporaries are moved into place. A recorded file whose temporary
    is still there was never moved in (the process ended first, or the move failed): the next
    start moves it. When the record cannot be written or read, or cannot hold an entry, no copy
    is made and the legacy file stays listed where it is. All of it happens under a lock on
    legacyPresetsLockName; a process that cannot have it within lockTimeoutMs copies nothing this
    time. Nothing below a source is ever written or deleted. The constructor runs it once per
    process. */
void migrateLegacyUserPresets (const juce::Array<juce::File>& sources, const juce::File& destination,
                               const juce::File& rootFolder, const juce::AudioProcessorValueTreeState& parameterState,
                               int lockTimeoutMs = 5000);

/** Appends the "*.qel" files below the folder, breadth first within the limits, each with
    its id relative to base: '/' as separator, cut at the last ".qel". Symbolic links to folders
    are followed, but each real folder is walked once (a link cycle, or two links to one folder,
    add nothing more), and folders reached without a link come before those reached through one.
    A missing folder adds nothing. */
void scanPresetFolder (const juce::File& folder, const juce::File& base, std::vector<ScannedPresetFile>& found,
                       const Lumbrex::files::ScanLimits& limits = presetListLimits);

/** The folder the list scans first: the library's root when it exists, otherwise the folder of
    the file that "Factory/Default" resolves to. No file without a library. */
juce::File getPresetScanRoot (const PresetLibrary* library);

/** Lets the next construction migrate legacy presets and sweep temporaries again, as the first one
    in a process does. Only for tests, which give each case a home of its own. */
void resetLegacyPresetsMigratedForTests() noexcept;
