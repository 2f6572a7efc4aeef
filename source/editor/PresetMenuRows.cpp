/*
 * Flattens the grouped preset list into the rows of the preset menu and works out the menu's
 * height from how many rows show. buildRows works on copies of the groups and re-sorts them. It
 * puts the factory section first and drops loose presets whose name repeats a factory preset. Then
 * it appends the fixed action rows. countVisibleRows walks those rows against the expansion map,
 * and heightForVisibleRows turns the count into pixels.
 */
#include "PresetMenuRows.h"

#include <algorithm>

namespace presetMenu
{
namespace
{
const juce::String factoryFolder ("Factory");
const juce::String userFolder ("User");

// Returns the text after the last '/'. For example, "Factory/Warm" gives "Warm", while "Warm/" and
// "Warm" come back whole.
juce::String nameOfId (const juce::String& id)
{
    const auto lastSlash = id.lastIndexOfChar ('/');
    return lastSlash >= 0 && lastSlash < id.length() - 1 ? id.substring (lastSlash + 1) : id;
}

PresetMenuItem header (const juce::String& folder)
{
    // The header's id is the folder as spelled, which is the key the expansion map uses. The label
    // is uppercased, and any spelling of the user folder reads "USER".
    const auto label = folder.equalsIgnoreCase (userFolder) ? juce::String ("USER") : folder.toUpperCase();
    return { PresetMenuItemKind::sectionHeader, folder, label, false };
}

PresetMenuItem presetRow (const PresetListEntry& entry, const juce::String& activeId)
{
    // Marking compares exactly and is case-sensitive, so "user/warm" is not marked current when
    // the active id is "User/Warm".
    return { PresetMenuItemKind::preset, entry.id, entry.displayName, entry.id == activeId };
}
} // namespace

std::vector<PresetMenuItem> buildRows (const PresetCalloutState& grouped, const juce::String& activeId)
{
    // The input is const, so copies are taken; the menu needs its own ordering and pruning.
    auto groups = grouped.groups;
    auto ungrouped = grouped.ungrouped;

    for (auto& [folder, entries] : groups)
    {
        const auto defaultFirst = folder.equalsIgnoreCase (factoryFolder);
        std::sort (entries.begin(), entries.end(),
                   [defaultFirst] (const PresetListEntry& a, const PresetListEntry& b) { return presetEntryLess (a, b, defaultFirst); });
    }

    std::vector<juce::String> sections;

    for (const auto& group : groups)
        sections.push_back (group.first);

    // Sections are first sorted by name, ignoring case, before the factory folder is moved to the
    // front.
    std::sort (sections.begin(), sections.end(), presetNameLess);

    const auto factoryPosition = std::find_if (sections.begin(), sections.end(),
                                               [] (const juce::String& s) { return s.equalsIgnoreCase (factoryFolder); });

    // std::rotate moves only the factory section to the front and keeps the rest in name order.
    // For example, "Bass, Factory, Pads" becomes "Factory, Bass, Pads".
    if (factoryPosition != sections.end())
        std::rotate (sections.begin(), factoryPosition, factoryPosition + 1);

    // A loose preset file named like a factory preset would show the same name twice.
    if (const auto factory = groups.find (factoryFolder); factory != groups.end())
    {
        juce::StringArray factoryNames;

        // Only a map key spelled exactly "Factory" is found by the find above. The names compare
        // ignoring case, so a loose "warm" is dropped when "Factory/Warm" exists.
        for (const auto& entry : factory->second)
            factoryNames.addIfNotAlreadyThere (nameOfId (entry.id), true);

        ungrouped.erase (std::remove_if (ungrouped.begin(), ungrouped.end(),
                                         [&] (const PresetListEntry& e) { return factoryNames.contains (nameOfId (e.id), true); }),
                         ungrouped.end());
    }

    // Loose entries have no folder, so sorting by whole id sorts them by their name.
    std::sort (ungrouped.begin(), ungrouped.end(),
               [] (const PresetListEntry& a, const PresetListEntry& b) { return presetNameLess (a.id, b.id); });

    std::vector<PresetMenuItem> rows;
    rows.reserve (256);

    for (const auto& folder : sections)
    {
        rows.push_back (header (folder));

        // Every section came from a map key, so this lookup never inserts a new group.
        for (const auto& entry : groups[folder])
            rows.push_back (presetRow (entry, activeId));
    }

    if (! ungrouped.empty())
    {
        // The loose section's header id is "User". If the map also holds a "User" folder, both
        // headers share one expansion entry.
        rows.push_back (header (userFolder));

        for (const auto& entry : ungrouped)
            rows.push_back (presetRow (entry, activeId));
    }

    // The separator and the two actions close every menu, even one without presets.
    rows.push_back ({ PresetMenuItemKind::separator, {}, {}, false });
    rows.push_back ({ PresetMenuItemKind::saveAction, {}, {}, false });
    rows.push_back ({ PresetMenuItemKind::deleteAction, {}, {}, false });
    return rows;
}

int countVisibleRows (const std::vector<PresetMenuItem>& rows, const PresetSectionExpansion& expanded)
{
    int visible = 0;
    // This starts as true, so preset rows before any header count as visible.
    bool sectionExpanded = true;

    for (const auto& row : rows)
    {
        if (row.kind == PresetMenuItemKind::sectionHeader)
        {
            const auto found = expanded.find (row.id);
            // A stored false hides the section's presets; a missing entry leaves them shown.
            sectionExpanded = found == expanded.end() || found->second;
        }

        if (row.kind != PresetMenuItemKind::preset || sectionExpanded)
            ++visible;
    }

    return visible;
}

int heightForVisibleRows (int visibleRows)
{
    // The height is capped at ten rows. For example, 4 rows give 4*28+8 = 120, while 15 rows give
    // 10*28+8 = 288 and the menu scrolls.
    return std::min (visibleRows * rowHeight, rowsBeforeScrolling * rowHeight) + extraHeight;
}
} // namespace presetMenu
