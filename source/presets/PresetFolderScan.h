#pragma once

#include <core/SafeFiles.h>

#include <juce_core/juce_core.h>

#include <vector>

// The walk that finds the preset files below the preset roots for the list, bounded whatever the
// folders hold.

/** A preset file found on disk, with the id its path gives. */
struct ScannedPresetFile
{
    juce::String id;
    juce::File file;
};

/** Bounds of the preset list's walk: directory entries examined in one listing (files and folders
    of all roots together) and folder levels below each root. Presets past either are not listed.
    A library of tens of thousands of presets fits; a link into a system's whole tree costs at
    most this many entries. */
inline constexpr Lumbrex::files::ScanLimits presetListLimits { 65536, 16 };

/** Appends the "*.qel" files below the folder, breadth first within the limits, each with
    its id relative to base: '/' as separator, cut at the last ".qel". Symbolic links to folders
    are followed, but each real folder is walked once (a link cycle, or two links to one folder,
    add nothing more), and folders reached without a link come before those reached through one.
    A missing folder adds nothing. */
void scanPresetFolder (const juce::File& folder, const juce::File& base, std::vector<ScannedPresetFile>& found,
                       const Lumbrex::files::ScanLimits& limits = presetListLimits);

/** scanPresetFolder over several roots in one walk, each root its own base: the bounds hold for
    them together, and every root's folders reached without a link come before any folder
    reached through one. */
std::vector<ScannedPresetFile> scanPresetRoots (const juce::Array<juce::File>& roots,
                                                const Lumbrex::files::ScanLimits& limits = presetListLimits);
