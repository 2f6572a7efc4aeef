#pragma once

#include "PresetList.h"

#include <ui/PresetCalloutContent.h>

#include <vector>

// The rows of the preset menu, built from the grouped preset list without a window.
namespace presetMenu
{
inline constexpr int rowHeight = 28;
inline constexpr int rowsBeforeScrolling = 10;
inline constexpr int extraHeight = 8;
inline constexpr int gapBelowDisplay = 6;
inline constexpr int reopenGuardMs = 220;
inline constexpr int fadeInMs = 250;

/** One section per folder ("Factory" first, the rest in name order), each with its presets; the
    presets without folder (except those named like a factory preset) under "USER" after them;
    then a separator, "Save Preset" and "Delete Current Preset". The row whose id is exactly the
    active id is marked current. */
std::vector<PresetMenuItem> buildRows (const PresetCalloutState& grouped, const juce::String& activeId);

/** Headers, the separator and the actions always show; a preset row shows only while its
    section is expanded (a section missing from the map counts as expanded). */
int countVisibleRows (const std::vector<PresetMenuItem>& rows, const PresetSectionExpansion& expanded);

/** The menu's height for that many visible rows: up to ten rows, then it scrolls. */
int heightForVisibleRows (int visibleRows);
} // namespace presetMenu
