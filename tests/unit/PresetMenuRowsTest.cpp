// The preset menu's rows and height, built from a grouped list without a window.

#include <editor/PresetMenuRows.h>

#include <gtest/gtest.h>

namespace
{
// Each id fills both the first and second fields of PresetListEntry, and the factory flag comes
// from isFactoryPresetId, so a test only has to list ids.
std::vector<PresetListEntry> entries (std::initializer_list<const char*> ids)
{
    std::vector<PresetListEntry> list;

    for (auto* id : ids)
        list.push_back ({ id, id, isFactoryPresetId (id) });

    return list;
}

/** The rows as one line each: "#" for a header with its label, "-" for a preset with its label
    (and "*" when current), and the three fixed rows by name. */
std::vector<std::string> describe (const std::vector<PresetMenuItem>& rows)
{
    std::vector<std::string> lines;

    for (const auto& row : rows)
    {
        switch (row.kind)
        {
            // A header prints both its label and its id in brackets, so one expected line checks
            // the upper-case label and the id it belongs to.
            case PresetMenuItemKind::sectionHeader: lines.push_back ("# " + row.label.toStdString() + " [" + row.id.toStdString() + "]"); break;
            case PresetMenuItemKind::preset: lines.push_back ("- " + row.label.toStdString() + (row.isCurrent ? " *" : "")); break;
            case PresetMenuItemKind::separator: lines.push_back ("separator"); break;
            case PresetMenuItemKind::saveAction: lines.push_back ("save"); break;
            case PresetMenuItemKind::deleteAction: lines.push_back ("delete"); break;
        }
    }

    return lines;
}

// Nineteen ids, all under "Factory/", make the factory section long enough that the menu height
// reaches its ten-row cap below.
const char* const factoryIds[] {
    "Factory/Bass Huge Low End", "Factory/Bass Mr Crunchy", "Factory/Bass Presence", "Factory/Default",
    "Factory/Drums Big Rooms", "Factory/Drums Bigger Kick", "Factory/Drums Crunchy Rooms", "Factory/Drums Rounder Snare",
    "Factory/Drums Silky Overheads", "Factory/FX Old Radio", "Factory/Guitars Bright Push", "Factory/Guitars Warm Tone",
    "Factory/Loops Bigger Tone", "Factory/Loops Crunchy Presence", "Factory/Loops Warm It Up", "Factory/My Preset",
    "Factory/Vox Analog Crunch", "Factory/Vox Bright Air", "Factory/Vox Warm Body",
};
} // namespace

TEST (PresetMenuRows, SectionsFactoryFirstThenByNameThenLoosePresets)
{
    // "default" and "ZED" differ from factory names only in case, and they are absent from the
    // expected rows, while "Loose" keeps a section of its own.
    const auto grouped = groupPresetEntries (entries ({
        "Factory/Zed", "Factory/Default", "Factory/alpha 10", "Factory/Alpha 2",
        "Artist/One", "User/Mine 10", "User/Mine 2",
        "Loose", "default", "ZED",   // loose files; two share a name with factory presets
    }));

    // The expected order is the factory section first with Default leading. Within a section,
    // names compare without case and numbers compare by value ("Alpha 2" before "alpha 10", "Mine
    // 2" before "Mine 10"). Other folders follow by name, then loose presets under a second USER
    // header, then the three fixed rows.
    const std::vector<std::string> expected {
        "# FACTORY [Factory]", "- Default", "- Alpha 2", "- alpha 10", "- Zed",
        "# ARTIST [Artist]", "- One",
        "# USER [User]", "- Mine 2", "- Mine 10 *",
        "# USER [User]", "- Loose",
        "separator", "save", "delete",
    };

    EXPECT_EQ (describe (presetMenu::buildRows (grouped, "User/Mine 10")), expected);
}

TEST (PresetMenuRows, CurrentMarkNeedsTheExactId)
{
    const auto grouped = groupPresetEntries (entries ({ "User/Warm", "Factory/Default" }));

    // Only the exact id marks the row, so a change of case or a trailing space leaves it unmarked.
    for (auto [active, marked] : { std::pair { "User/Warm", true }, { "user/warm", false }, { "User/Warm ", false } })
    {
        SCOPED_TRACE (active);
        const auto rows = presetMenu::buildRows (grouped, active);
        const auto warm = std::find_if (rows.begin(), rows.end(), [] (const PresetMenuItem& r) { return r.id == "User/Warm"; });
        ASSERT_NE (warm, rows.end());
        EXPECT_EQ (warm->isCurrent, marked);
    }
}

TEST (PresetMenuRows, EmptyLibraryShowsThePlaceholder)
{
    // With no presets, the menu still shows one "Default" row under a USER header, and that row
    // carries no current mark even though the active id is "Factory/Default".
    const std::vector<std::string> expected { "# USER [User]", "- Default", "separator", "save", "delete" };
    EXPECT_EQ (describe (presetMenu::buildRows (groupPresetEntries ({}), "Factory/Default")), expected);
}

TEST (PresetMenuRows, VisibleRowsAndHeightsByExpansion)
{
    std::vector<PresetListEntry> list;

    for (auto* id : factoryIds)
        list.push_back ({ id, id, true });

    const auto factoryOnly = presetMenu::buildRows (groupPresetEntries (list), "Factory/Default");

    list.push_back ({ "User/Mine", "User/Mine", false });
    list.push_back ({ "User/Other", "User/Other", false });
    const auto withUser = presetMenu::buildRows (groupPresetEntries (list), "Factory/Default");

    struct Case
    {
        const char* name;
        const std::vector<PresetMenuItem>& rows;
        PresetSectionExpansion expansion;
        int visible;
        int height;
    };

    // factoryOnly has 1 header, 19 presets and 3 fixed rows, 23 in all, and withUser adds a header
    // and 2 presets for 26. A collapsed section keeps its header but hides its presets, so
    // collapsing Factory in withUser leaves 1 + 3 + 3 = 7. A missing key counts as expanded, and
    // keys match case exactly.
    const Case cases[] {
        { "all expanded (absent keys)", factoryOnly, {}, 23, 288 },
        { "all expanded (explicit)", factoryOnly, { { "Factory", true } }, 23, 288 },
        { "factory collapsed", factoryOnly, { { "Factory", false } }, 4, 120 },
        { "key is case-sensitive", factoryOnly, { { "factory", false } }, 23, 288 },
        { "user collapsed", withUser, { { "User", false } }, 24, 288 },
        { "both collapsed", withUser, { { "Factory", false }, { "User", false } }, 5, 148 },
        { "factory collapsed, user open", withUser, { { "Factory", false } }, 7, 204 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto visible = presetMenu::countVisibleRows (c.rows, c.expansion);
        EXPECT_EQ (visible, c.visible);
        // The expected heights fit 28 per row plus 8, for example 7 rows give 196 + 8 = 204.
        // Anything from ten rows up gives 288, so 23 and 24 rows both stay at 288.
        EXPECT_EQ (presetMenu::heightForVisibleRows (visible), c.height);
    }

    // Nine rows give 9 × 28 + 8 = 260, one row short of the cap.
    EXPECT_EQ (presetMenu::heightForVisibleRows (10), 288) << "ten rows fit";
    EXPECT_EQ (presetMenu::heightForVisibleRows (9), 260);
}
