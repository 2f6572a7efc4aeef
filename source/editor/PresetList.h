#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class PresetLibrary;

// The editor's list of the preset files that the preset library finds, and the small helpers
// that order, group and take preset ids apart. Everything here works without a window, on the
// message thread; the list is a snapshot that its owner rebuilds only when it changed the disk
// itself.

/** One preset of a list. */
struct PresetListEntry
{
    juce::String id;          // e.g. "Factory/Default": the path below the scanned root, without ".qel"
    juce::String displayName; // the whole id in the flat list, the name alone inside a folder group
    bool isFactory = false;   // isFactoryPresetId (id): the user may not delete it
};

/** The flat list grouped by folder, made for building the preset menu. */
struct PresetCalloutState
{
    /** Keyed by the folder as the ids spell it; keys compare by code point, so folders that differ
        only in letter case stay apart. */
    std::map<juce::String, std::vector<PresetListEntry>> groups;

    /** Entries whose id has no folder part. */
    std::vector<PresetListEntry> ungrouped;
};

/** Natural order of the whole ids, ignoring case. */
bool presetIdLess (const PresetListEntry& a, const PresetListEntry& b);

/** Natural order of the display names, ignoring case; with defaultFirst, an entry whose id is
    "Factory/Default" (in any letter case) comes before every other. */
bool presetEntryLess (const PresetListEntry& a, const PresetListEntry& b, bool defaultFirst);

/** Natural order of two texts, ignoring case. */
bool presetNameLess (const juce::String& a, const juce::String& b);

/** The library's presets (PresetLibrary::listPresetFiles) as entries, sorted with presetIdLess. */
std::vector<PresetListEntry> buildPresetList (const PresetLibrary& library);

/** Groups the flat list by the folder part of each id; each group is sorted with presetEntryLess
    ("Factory/Default" first in the "Factory" folder), the entries without folder with
    presetIdLess. With nothing to group, a single "Default" placeholder stands in "ungrouped". */
PresetCalloutState groupPresetEntries (const std::vector<PresetListEntry>& list);

/** The id to use when a slot has none: "Factory/Default", else "Default", else the first entry's
    id (each as the list spells it), else "Default". Never empty. */
juce::String pickFallbackPresetId (const std::vector<PresetListEntry>& list);

/** The folder (before the first '/') and the name (after the last '/'). False, leaving the
    outputs untouched, when either would be empty. */
bool splitPresetId (const juce::String& id, juce::String& folder, juce::String& name);

/** True for ids the user may not delete: trimmed and with backslashes read as '/', the id has a
    folder and that folder is not "User" in any letter case. */
bool isFactoryPresetId (const juce::String& id);
