#pragma once

#include "FactoryPresets.h"
#include "LegacyPresets.h"
#include "PresetFolderScan.h"

#include <core/SafeFiles.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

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

/** The file at relativePath below folder, its steps taken as names ("~Mine" is no home folder;
    empty and "." steps add nothing), or no file when it would not lie inside the folder (an
    absolute path, a ".." step, the folder itself). Existence is not tested. */
juce::File presetPathInside (const juce::File& folder, const juce::String& relativePath);

/** Trims, turns backslashes into '/', drops leading '/' and collapses "//". */
juce::String normalisePresetRelativePath (const juce::String& relativePath);

/** The folder the list scans first: the library's root when it exists, otherwise the folder of
    the file that "Factory/Default" resolves to. No file without a library. */
juce::File getPresetScanRoot (const PresetLibrary* library);

/** Lets the next construction migrate legacy presets and sweep temporaries again, as the first one
    in a process does. Only for tests, which give each case a home of its own. */
void resetLegacyPresetsMigratedForTests() noexcept;
