/*
 * Unit tests for the preset list pipeline: the id helpers that split, classify and pick a fallback
 * id, the ordering comparators, grouping by first folder, building the list from a library's
 * preset roots, stepping through it, and the bounded folder walk that follows links. Helpers at
 * the top write a small preset document, build entries from bare ids and collect ids or names.
 * PresetDisk gives each test sandboxed preset roots and creates the library lazily, so legacy
 * folders can be laid out before construction. Table tests loop over rows under SCOPED_TRACE so a
 * failure names its input. Tests that need symbolic links skip themselves when the system refuses
 * to make them.
 */
#include "PresetTestSupport.h"

#include <editor/PresetList.h>
#include <editor/PresetStepping.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace
{
// Every file gets the same small preset document, since these tests care only about paths.
// ASSERT_TRUE inside this void helper ends only the helper, so the calling test records the
// failure and keeps running.
void write (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (vyn::test::presetDocument (vyn::test::param ("inputGain", "1.5"))));
}

// Goes through the UTF-8 std::string and u8path so names outside ASCII keep their characters when
// handed to std::filesystem.
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// False when this system does not let the test make links (then the test is skipped).
bool makeFolderLink (const juce::File& link, const std::filesystem::path& target)
{
    // The error_code overload reports a refused link in error instead of throwing. A relative
    // target such as ".." is stored as given and resolved from the link's own folder when
    // followed.
    std::error_code error;
    std::filesystem::create_directory_symlink (target, toPath (link), error);
    return ! error;
}

// Ids in list order, so a whole list can be compared or printed in one expression.
juce::StringArray idsOf (const std::vector<PresetListEntry>& list)
{
    juce::StringArray ids;

    for (const auto& entry : list)
        ids.add (entry.id);

    return ids;
}

// Display names in list order, the counterpart of idsOf for checking what a group shows.
juce::StringArray namesOf (const std::vector<PresetListEntry>& list)
{
    juce::StringArray names;

    for (const auto& entry : list)
        names.add (entry.displayName);

    return names;
}

// An entry as the flat list shows it: the display name is the whole id and the factory flag comes
// from isFactoryPresetId, so tables can give ids alone.
PresetListEntry entry (const juce::String& id)
{
    return { id, id, isFactoryPresetId (id) };
}

// Keeps the given order and sorts nothing, so each test controls the input its comparator or
// grouping has to reorder.
std::vector<PresetListEntry> entries (std::initializer_list<const char*> ids)
{
    std::vector<PresetListEntry> list;

    for (const auto* id : ids)
        list.push_back (entry (id));

    return list;
}

/** Preset folders on disk in a temporary application-data folder. The library is made on demand,
    so that a test can lay out legacy folders first (construction copies their user presets). */
class PresetDisk
{
public:
    juce::File root() const { return sandbox.presetsRoot(); }
    // Per-user and all-users legacy folders inside the sandbox's two application data folders;
    // files in either are listed beside those in root().
    juce::File userLegacyRoot() const { return sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }
    juce::File sharedLegacyRoot() const { return sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }

    // Built on the first call rather than with PresetDisk, so files written to the legacy roots
    // before that call are present when the constructor copies user presets into root(). Later
    // calls return the same library.
    PresetLibrary& library()
    {
        if (presetLibrary == nullptr)
            presetLibrary = std::make_unique<PresetLibrary> (host.state, "Vyn");

        return *presetLibrary;
    }

    // Public so tests can reach the sandboxed folders and the parameter state directly. Declared
    // before presetLibrary, so both are built before it and destroyed after it.
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

private:
    std::unique_ptr<PresetLibrary> presetLibrary;
};

// Factory ids in the order the built list gives them, with Default in its plain alphabetical place
// rather than first. Split in two so a test can put a legacy-only factory id, "Factory/Retired
// Lead", between "Factory/My Preset" and the Vox ids.
const char* const factoryIdsInOrder[] = {
    "Factory/Bass Huge Low End",   "Factory/Bass Mr Crunchy",   "Factory/Bass Presence",
    "Factory/Default",             "Factory/Drums Big Rooms",   "Factory/Drums Bigger Kick",
    "Factory/Drums Crunchy Rooms", "Factory/Drums Rounder Snare", "Factory/Drums Silky Overheads",
    "Factory/FX Old Radio",        "Factory/Guitars Bright Push", "Factory/Guitars Warm Tone",
    "Factory/Loops Bigger Tone",   "Factory/Loops Crunchy Presence", "Factory/Loops Warm It Up",
    "Factory/My Preset",
};

// The tail of the factory ids; these 3 and the 16 above make the 19 factory entries counted
// further down.
const char* const lastFactoryIdsInOrder[] = { "Factory/Vox Analog Crunch", "Factory/Vox Presence",
                                               "Factory/Vox Tube Saturation" };
} // namespace

//==============================================================================
TEST (PresetIdHelpers, SplitPresetIdTable)
{
    // Each row gives an id, whether splitPresetId accepts it, and the folder and name it should
    // yield. The folder is the first segment and the name the last, middle segments dropped
    // ("Factory/Sub/X" gives "Factory" and "X"). An empty first or last segment or a lone segment
    // is refused, a backslash is no separator here, and spaces in the name are kept.
    const struct
    {
        const char* id;
        bool splits;
        const char* folder;
        const char* name;
    } cases[] = {
        { "Factory/Default", true, "Factory", "Default" },
        { "User/Sub/Warm", true, "User", "Warm" },
        { "Factory/Sub/X", true, "Factory", "X" },
        { "a/b", true, "a", "b" },
        { "User/ Warm ", true, "User", " Warm " },
        { "/Warm", false, "", "" },
        { "//Warm", false, "", "" },
        { "Warm/", false, "", "" },
        { "Factory/Sub/", false, "", "" },
        { "Warm", false, "", "" },
        { "", false, "", "" },
        { "/", false, "", "" },
        { "User\\Warm", false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.id + "\"");
        // Both outputs start as "untouched" so the checks below prove a refused id leaves them as
        // they were.
        juce::String folder ("untouched"), name ("untouched");
        EXPECT_EQ (splitPresetId (c.id, folder, name), c.splits);
        EXPECT_EQ (folder, c.splits ? juce::String (c.folder) : juce::String ("untouched"));
        EXPECT_EQ (name, c.splits ? juce::String (c.name) : juce::String ("untouched"));
    }
}

TEST (PresetIdHelpers, IsFactoryPresetIdTable)
{
    // The rows give the rule: an id is factory when it has a folder, split by slash or backslash,
    // and that folder, after trimming whitespace, is not "User" in any letter case. So
    // "Users/Warm" and "Extras/Pad" count as factory, while an empty id or one without a folder
    // does not.
    const struct
    {
        const char* id;
        bool isFactory;
    } cases[] = {
        { "Factory/Default", true },
        { "factory/Default", true },
        { "Extras/Pad", true },
        { "Factory/Sub/X", true },
        { "Factory\\Default", true },
        { "User/Warm", false },
        { "user/Warm", false },
        { "USER/Warm", false },
        { "User\\Warm", false },
        { "user\\Sub\\Warm", false },
        { "  User/Warm", false }, // trimmed first, as the delete flow reads ids
        { "\tuser\\Warm ", false },
        { "Warm", false },
        { "  Warm  ", false },
        { "", false },
        { "Users/Warm", true },
        { "UserWarm", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.id + "\"");
        EXPECT_EQ (isFactoryPresetId (c.id), c.isFactory);
    }
}

TEST (PresetIdHelpers, PickFallbackPresetIdTable)
{
    // The rows give the order of preference: Default in the Factory folder in any letter case,
    // then a bare Default in any case, then the first entry's id. An empty list or an empty first
    // id gives "Default". "User/Default" and "Extras/Default" are not taken as the default;
    // "Factory/Defaults" wins only as the first entry.
    const struct
    {
        std::vector<PresetListEntry> list;
        const char* expected;
    } cases[] = {
        { {}, "Default" },
        { entries ({ "Factory/Bass Presence", "Factory/Default", "User/Warm" }), "Factory/Default" },
        { entries ({ "User/Warm", "FACTORY/default" }), "FACTORY/default" },
        { entries ({ "Default", "Factory/Default" }), "Factory/Default" },
        { entries ({ "User/Warm", "dEFAULT" }), "dEFAULT" },
        { entries ({ "User/Warm", "User/Default" }), "User/Warm" },
        { entries ({ "Factory/Defaults", "Extras/Default" }), "Factory/Defaults" },
        { entries ({ "" }), "Default" },
        { entries ({ "", "User/Warm" }), "Default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (idsOf (c.list).joinIntoString (" | "));
        EXPECT_EQ (pickFallbackPresetId (c.list), c.expected);
    }
}

//==============================================================================
TEST (PresetOrder, ComparisonTable)
{
    // Selects the comparator a row exercises: presetIdLess on flat entries, presetNameLess on bare
    // names, and presetEntryLess on grouped entries with its last argument off or on.
    enum Order
    {
        byId,
        byName,
        byEntry,
        byEntryDefaultFirst
    };

    const struct
    {
        Order order;
        const char* a;
        const char* b;
        // aFirst and bFirst are the expected results of less(a, b) and less(b, a); both false
        // marks a tie. The rows show numbers compared by value ("Preset 2" before "Preset 10"),
        // letter case ignored, '/' before '2', '_' before letters, a space before a letter ("Big
        // Rooms" before "Bigger Kick"), and Default put first only with the flag on and only in a
        // Factory folder in any case.
        bool aFirst, bFirst;
    } cases[] = {
        { byId, "User/Preset 2", "User/Preset 10", true, false },
        { byId, "User/preset 3", "User/Preset 10", true, false },
        { byId, "User/Warm", "user/warm", false, false }, // a tie: either order
        { byId, "Factory/Zed", "User/Alpha", true, false },
        { byId, "Factory/Zed", "Factory2/A", true, false },
        { byId, "Factory/Default", "Factory/Bass Presence", false, true },
        { byId, "Factory/Default", "Factory/Drums Big Rooms", true, false },
        { byName, "Preset 2", "Preset 10", true, false },
        { byName, "preset 2", "PRESET 10", true, false },
        { byName, "Lead", "lead", false, false },
        { byName, "_Lead", "Alpha", true, false },
        { byName, "Big Rooms", "Bigger Kick", true, false },
        { byEntry, "Factory/Default", "Factory/Bass Presence", false, true },
        { byEntryDefaultFirst, "Factory/Default", "Factory/Bass Presence", true, false },
        { byEntryDefaultFirst, "factory/DEFAULT", "Factory/Bass Presence", true, false },
        { byEntryDefaultFirst, "Factory/Default", "factory/default", false, false },
        { byEntryDefaultFirst, "Factory/Defaults", "Factory/Bass", false, true },
        { byEntryDefaultFirst, "User/Default", "User/Bass", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " < " + c.b + " (order " + juce::String ((int) c.order) + ")");

        // The flat list shows whole ids, a group shows the name part alone.
        const auto inGroup = [] (const char* id)
        {
            // An id that splits shows only its name part, as inside a group; one that does not
            // keeps the whole id through entry().
            juce::String folder, name;
            return splitPresetId (id, folder, name) ? PresetListEntry { id, name, isFactoryPresetId (id) }
                                                    : entry (id);
        };

        const auto less = [&c, &inGroup] (const char* x, const char* y)
        {
            switch (c.order)
            {
                case byId: return presetIdLess (entry (x), entry (y));
                case byName: return presetNameLess (x, y);
                case byEntry: return presetEntryLess (inGroup (x), inGroup (y), false);
                case byEntryDefaultFirst: return presetEntryLess (inGroup (x), inGroup (y), true);
            }

            // Reached only for a value outside the enum, which no row uses.
            return false;
        };

        // Both directions are checked, so a comparator that answers true both ways, or looks at
        // one side only, fails here.
        EXPECT_EQ (less (c.a, c.b), c.aFirst);
        EXPECT_EQ (less (c.b, c.a), c.bFirst);
    }
}

//==============================================================================
TEST (PresetGrouping, GroupsByFolderWithDefaultFirstInFactory)
{
    // The input mixes a folder in two spellings, nested paths, numbered names out of order, and
    // ids that splitPresetId refuses. Each must end in the right group or among the ungrouped.
    const auto state = groupPresetEntries (entries ({
        "Factory/Bass Presence", "Factory/Default", "Factory/Sub/Zed", "Factory/Drums Big Rooms",
        "User/Preset 10", "User/Preset 2", "User/Deep/Er/Lead", "factory/Alpha", "factory/default",
        "Extras/Pad 9", "Extras/pad 10", "Loose 10", "Loose 9", "/Odd", "Trailing/",
        "Factory/Sub/", "Solo" }));

    // Groups in the order the map holds them. "Extras", "Factory" and "User" come before
    // "factory", so folder keys compare letter case, unlike the entries inside. Nested ids go
    // under their first folder and show their last segment, as "Factory/Sub/Zed" shows "Zed".
    const struct
    {
        const char* folder;
        juce::StringArray ids, names;
    } expected[] = {
        { "Extras", { "Extras/Pad 9", "Extras/pad 10" }, { "Pad 9", "pad 10" } },
        { "Factory",
          { "Factory/Default", "Factory/Bass Presence", "Factory/Drums Big Rooms", "Factory/Sub/Zed" },
          { "Default", "Bass Presence", "Drums Big Rooms", "Zed" } },
        { "User", { "User/Deep/Er/Lead", "User/Preset 2", "User/Preset 10" }, { "Lead", "Preset 2", "Preset 10" } },
        // A folder spelled differently is a folder of its own, and Default leads it as well.
        { "factory", { "factory/default", "factory/Alpha" }, { "default", "Alpha" } },
    };

    // Asserted first so the iterator below, advanced in step with expected, cannot run past the
    // end of the map.
    ASSERT_EQ (state.groups.size(), std::size (expected));
    auto group = state.groups.begin();

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.folder);
        EXPECT_EQ (group->first, e.folder);
        EXPECT_EQ (idsOf (group->second), e.ids);
        EXPECT_EQ (namesOf (group->second), e.names);

        // Grouping must keep each entry's factory flag in line with its id.
        for (const auto& grouped : group->second)
            EXPECT_EQ (grouped.isFactory, isFactoryPresetId (grouped.id));

        ++group;
    }

    // Refused and folderless ids stay ungrouped with their whole id as name, in id order: "/Odd"
    // first, and "Loose 9" before "Loose 10".
    const juce::StringArray ungrouped { "/Odd", "Factory/Sub/", "Loose 9", "Loose 10", "Solo", "Trailing/" };
    EXPECT_EQ (idsOf (state.ungrouped), ungrouped);
    EXPECT_EQ (namesOf (state.ungrouped), ungrouped); // unchanged entries
}

TEST (PresetGrouping, NothingToGroupGivesTheDefaultPlaceholder)
{
    // With nothing to group the result still holds one entry, a "Default" placeholder marked
    // factory with its id as display name.
    const auto state = groupPresetEntries ({});

    EXPECT_TRUE (state.groups.empty());
    ASSERT_EQ (state.ungrouped.size(), 1u);
    EXPECT_EQ (state.ungrouped.front().id, "Default");
    EXPECT_EQ (state.ungrouped.front().displayName, "Default");
    EXPECT_TRUE (state.ungrouped.front().isFactory);

    // Entries without folder alone are no reason for the placeholder.
    const auto looseOnly = groupPresetEntries (entries ({ "Loose" }));
    EXPECT_EQ (idsOf (looseOnly.ungrouped), juce::StringArray { "Loose" });
}

//==============================================================================
TEST (PresetListBuild, FactoryUserAndLegacyRootsOnceInNaturalOrder)
{
    PresetDisk disk;

    // Present before the library starts, so the legacy user presets are copied into the root too.
    write (disk.userLegacyRoot().getChildFile ("User/Preset 2.qel"));
    write (disk.userLegacyRoot().getChildFile ("User/Old Favourite.qel"));
    write (disk.sharedLegacyRoot().getChildFile ("User/Shared 1.qel"));
    write (disk.userLegacyRoot().getChildFile ("Factory/Default.qel"));
    write (disk.userLegacyRoot().getChildFile ("Factory/Retired Lead.qel"));
    write (disk.sharedLegacyRoot().getChildFile ("Factory/Retired Lead.qel"));
    write (disk.userLegacyRoot().getChildFile ("Loose Legacy.qel"));
    write (disk.userLegacyRoot().getChildFile ("User/~Old.qel"));

    // The library starts here, so files written after this line can only be found by scanning, not
    // through the copy made at construction.
    auto& library = disk.library();

    // Names that start with '~' are names like any other, not the home folder.
    write (disk.root().getChildFile ("User/~Mine.qel"));
    write (disk.root().getChildFile ("User/~Folder/Deep.qel"));
    write (vyn::test::entryNamed (disk.root(), "~Loose.qel"));
    write (vyn::test::entryNamed (disk.userLegacyRoot(), "~Loose Legacy.qel"));
    write (disk.root().getChildFile ("User/Preset 10.qel"));
    write (disk.root().getChildFile ("User/preset 3.qel"));
    write (disk.root().getChildFile ("User/Bright.qel"));
    write (disk.root().getChildFile ("Extras/Pad 9.qel"));
    write (disk.sharedLegacyRoot().getChildFile ("User/Late Shared.qel")); // after start-up: legacy only

    // The expected list is one sorted run of ids. A leading '~' sorts before letters, and
    // folderless ids mix with foldered ones by their first letters, so "Loose Legacy" falls
    // between the factory and User ids. Each id appears once, although "Factory/Default" and
    // "Factory/Retired Lead" exist in more than one root.
    juce::StringArray expected { "~Loose", "~Loose Legacy", "Extras/Pad 9" };

    for (const auto* id : factoryIdsInOrder)
        expected.add (id);

    // Present only in the legacy roots, it still takes its sorted place among the factory ids.
    expected.add ("Factory/Retired Lead");

    for (const auto* id : lastFactoryIdsInOrder)
        expected.add (id);

    expected.addArray (juce::StringArray { "Loose Legacy", "User/~Folder/Deep", "User/~Mine", "User/~Old", "User/Bright",
                                           "User/Late Shared", "User/Old Favourite", "User/Preset 2", "User/preset 3",
                                           "User/Preset 10", "User/Shared 1" });

    const auto list = buildPresetList (library);
    EXPECT_EQ (idsOf (list).joinIntoString (" | "), expected.joinIntoString (" | "));

    for (const auto& listed : list)
    {
        SCOPED_TRACE (listed.id);
        EXPECT_EQ (listed.displayName, listed.id);
        // Every entry here shows its whole id, and only ids with a folder other than User are
        // marked factory.
        EXPECT_EQ (listed.isFactory, ! listed.id.startsWith ("User/") && listed.id.containsChar ('/'));
        // Each listed id must resolve to an existing file, whichever root it came from.
        EXPECT_TRUE (library.resolvePresetFile (listed.id).existsAsFile());
    }

    // The root's copy wins over a legacy one with the same id.
    EXPECT_EQ (library.resolvePresetFile ("Factory/Default"), disk.root().getChildFile ("Factory/Default.qel"));
    EXPECT_EQ (pickFallbackPresetId (list), "Factory/Default");

    // Grouping the built list moves Default to the head of Factory and leaves only the three
    // folderless ids ungrouped.
    const auto grouped = groupPresetEntries (list);
    ASSERT_EQ (grouped.groups.count ("Factory"), 1u);
    EXPECT_EQ (grouped.groups.at ("Factory").front().displayName, "Default");
    EXPECT_EQ (idsOf (grouped.ungrouped).joinIntoString (" | "), "~Loose | ~Loose Legacy | Loose Legacy");
    EXPECT_EQ (library.resolvePresetFile ("~Loose"), vyn::test::entryNamed (disk.root(), "~Loose.qel"));
    EXPECT_EQ (library.resolvePresetFile ("User/~Old"), disk.root().getChildFile ("User/~Old.qel")) << "copied";
}

TEST (PresetListBuild, SteppingReachesPresetsWhoseNamesDifferOnlyInLetterCase)
{
    // Where file names ignore letter case, the three spellings would be one file and there would
    // be nothing to step between.
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "this file system keeps one file for the three names";

    PresetDisk disk;
    auto& library = disk.library();

    for (const auto* name : { "Warm", "warm", "WARM", "Zest" })
        write (disk.root().getChildFile ("User").getChildFile (juce::String (name) + ".qel"));

    const auto list = buildPresetList (library);
    const auto ids = idsOf (list);

    for (const auto* id : { "User/Warm", "User/warm", "User/WARM", "User/Zest" })
        ASSERT_TRUE (ids.contains (id)) << id;

    // Around the whole list both ways, one entry per step, from each of the variants.
    for (const auto* start : { "User/Warm", "User/warm", "User/WARM" })
    {
        for (const auto step : { PresetStep::next, PresetStep::previous })
        {
            SCOPED_TRACE (juce::String (step == PresetStep::next ? "next from " : "previous from ") + start);
            const auto n = (int) list.size();
            const auto first = ids.indexOf (start);
            auto current = juce::String (start);

            for (int i = 1; i <= n; ++i)
            {
                const auto index = findSteppedPresetIndex (list, current, step);
                // Next wraps with a plain modulo. For previous, i % n turns i == n into 0, so n -
                // i % n stays between 1 and n: with n = 4 and first = 1, i = 1 gives (1 + 4 - 1) %
                // 4 = 0 and i = 4 gives (1 + 4 - 0) % 4 = 1, back at the start.
                const auto expected = step == PresetStep::next ? (first + i) % n : (first + n - i % n) % n;
                ASSERT_EQ (index, expected) << "stuck at " << current;
                // Each step starts from the id just reached, so findSteppedPresetIndex must find
                // that exact spelling, not another one that differs only in letter case.
                current = list[(size_t) index].id;
                EXPECT_TRUE (library.resolvePresetFile (current).existsAsFile()) << current;
            }

            EXPECT_EQ (current, start) << "back where it started";
        }
    }
}

TEST (PresetListBuild, NestedFoldersKeepTheirPathInTheIdAndShowTheNameInTheGroup)
{
    PresetDisk disk;
    auto& library = disk.library();

    write (disk.root().getChildFile ("Factory/Sub/Extra.qel"));
    write (disk.root().getChildFile ("User/Live/Set 2/Lead.qel"));
    write (disk.root().getChildFile ("Solo.qel"));

    const auto list = buildPresetList (library);
    const auto ids = idsOf (list);

    // Nested paths keep every folder in the id, and a file in the root itself gets a folderless
    // id.
    for (const auto* id : { "Factory/Sub/Extra", "User/Live/Set 2/Lead", "Solo" })
        EXPECT_TRUE (ids.contains (id)) << id << " in " << ids.joinIntoString (" | ");

    // Grouping uses the first folder only: Factory holds "Extra", User holds "Lead", and no group
    // is made for the inner "Sub".
    const auto grouped = groupPresetEntries (list);
    const auto& factory = grouped.groups.at ("Factory");
    const auto extra = std::find_if (factory.begin(), factory.end(), [] (const PresetListEntry& e) { return e.id == "Factory/Sub/Extra"; });
    ASSERT_NE (extra, factory.end());
    EXPECT_EQ (extra->displayName, "Extra");
    EXPECT_TRUE (extra->isFactory);

    ASSERT_EQ (grouped.groups.count ("User"), 1u);
    EXPECT_EQ (namesOf (grouped.groups.at ("User")), juce::StringArray { "Lead" });
    EXPECT_FALSE (grouped.groups.at ("User").front().isFactory);
    EXPECT_EQ (grouped.groups.count ("Sub"), 0u);
    EXPECT_EQ (idsOf (grouped.ungrouped), juce::StringArray { "Solo" });
}

TEST (PresetListBuild, EntriesThatWouldLoadAnotherFileAreLeftOut)
{
    // Each case lays out files after the library has started, then names the ids that must and
    // must not be listed.
    const auto caseSensitiveNames = juce::File::areFileNamesCaseSensitive();

    // rootFiles go under root() and legacyFiles under the per-user legacy root. Both are written
    // after start-up, so only scanning finds them. listed and notListed name ids that must and
    // must not appear.
    const struct
    {
        const char* description;
        std::vector<const char*> rootFiles, legacyFiles;
        std::vector<const char*> listed, notListed;
    } cases[] = {
        { "a doubled extension yields the id of the plain one",
          { "User/Warm.qel", "User/Warm.qel.qel" }, {}, { "User/Warm" }, { "User/Warm.qel" } },
        { "a doubled extension alone names a file that does not exist",
          { "User/Cold.qel.qel" }, {}, {}, { "User/Cold.qel", "User/Cold" } },
        { "a bare id prefers the user preset to the root's file",
          { "Lead.qel", "User/Lead.qel" }, {}, { "User/Lead" }, { "Lead" } },
        { "a file in the root alone loads from the root", { "Solo.qel" }, {}, { "Solo" }, {} },
        // In the root the id is empty and names nothing; in a folder the id "User/" still finds the file.
        { "a file named only by the extension", { ".qel", "User/.qel" }, {}, { "User/" }, { "" } },
        { "an upper-case extension inside the name",
          { "User/Mix.QEL.qel" }, {}, {}, { "User/Mix.QEL", "User/Mix" } },
        { "a legacy root's bare file loses to that root's user preset",
          {}, { "Breeze.qel", "User/Breeze.qel" }, { "User/Breeze" }, { "Breeze" } },
        { "a legacy root's bare file alone", {}, { "Drift.qel" }, { "Drift" }, {} },
    };

    // The rows drop an entry whose id would load another file. "User/Warm.qel.qel" would be listed
    // as "User/Warm.qel", which resolves to Warm.qel, and a bare "Lead" resolves to "User/Lead"
    // when that exists. The folder scan itself keeps such ids, as the last test shows, so the
    // dropping happens in buildPresetList.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh PresetDisk per row keeps one row's files out of the next.
        PresetDisk disk;
        auto& library = disk.library();

        for (const auto* path : c.rootFiles)
            write (disk.root().getChildFile (path));

        for (const auto* path : c.legacyFiles)
            write (disk.userLegacyRoot().getChildFile (path));

        const auto list = buildPresetList (library);
        const auto ids = idsOf (list);

        for (const auto* id : c.listed)
            EXPECT_TRUE (ids.contains (id)) << "\"" << id << "\" missing from " << ids.joinIntoString (" | ");

        for (const auto* id : c.notListed)
            EXPECT_FALSE (ids.contains (id)) << "\"" << id << "\" listed";

        // Every entry loads the very file it was found as: its id resolves to an existing file.
        for (const auto& listed : list)
            EXPECT_TRUE (library.resolvePresetFile (listed.id).existsAsFile()) << listed.id;
    }

    // Where file names ignore letter case the scan finds an upper-case extension, the id keeps it
    // and resolving strips it; elsewhere "*.qel" does not match it, so it is not listed.
    {
        PresetDisk disk;
        auto& library = disk.library();
        write (disk.root().getChildFile ("Factory/Loud.QEL"));
        EXPECT_EQ (idsOf (buildPresetList (library)).contains ("Factory/Loud.QEL"), ! caseSensitiveNames);
    }
}

TEST (PresetListBuild, DanglingLinkIsNotListed)
{
    PresetDisk disk;
    auto& library = disk.library();
    std::error_code error;
    // The target comes first, then the link: User/Gone.qel points at User/Nowhere.qel, which is
    // never written.
    std::filesystem::create_symlink (toPath (disk.root().getChildFile ("User/Nowhere.qel")),
                                     toPath (disk.root().getChildFile ("User/Gone.qel")), error);

    if (error)
        GTEST_SKIP() << "links cannot be made here";

    EXPECT_FALSE (idsOf (buildPresetList (library)).contains ("User/Gone"));
}

TEST (PresetListBuild, ScanRootFallsBackToTheFolderOfTheDefaultPreset)
{
    // Without a library there is no scan root, only an empty File.
    EXPECT_EQ (getPresetScanRoot (nullptr), juce::File());

    PresetDisk disk;
    auto& library = disk.library();
    EXPECT_EQ (getPresetScanRoot (&library), disk.root());

    write (disk.userLegacyRoot().getChildFile ("Factory/Default.qel"));
    write (disk.userLegacyRoot().getChildFile ("Factory/Old Lead.qel"));
    // With root() deleted, the legacy Factory folder is the only place left holding a Default
    // preset.
    ASSERT_TRUE (disk.root().deleteRecursively());

    EXPECT_EQ (getPresetScanRoot (&library), disk.userLegacyRoot().getChildFile ("Factory"));

    // Scanned as a base, the legacy Factory folder yields folderless ids that would not load;
    // the legacy root's own scan lists the same files under ids that do.
    EXPECT_EQ (idsOf (buildPresetList (library)), (juce::StringArray { "Factory/Default", "Factory/Old Lead" }));

    // With no Default preset anywhere, the scan root names root()'s Factory folder although it no
    // longer exists, and the list is empty.
    ASSERT_TRUE (disk.userLegacyRoot().deleteRecursively());
    EXPECT_EQ (getPresetScanRoot (&library), disk.root().getChildFile ("Factory"));
    EXPECT_TRUE (buildPresetList (library).empty());
}

TEST (PresetListBuild, WithoutAnyPresetFolderTheListIsEmpty)
{
    vyn::test::ParameterHost host;
    // Both application data folders are empty Files, so the library has neither a root nor legacy
    // roots to read.
    Lumbrex::platform::ScopedAppDataOverride noFolders { juce::File(), juce::File() };
    PresetLibrary library (host.state, "Vyn");

    const auto list = buildPresetList (library);
    EXPECT_TRUE (list.empty());
    // An empty list still yields a fallback id and a one-entry grouping, both "Default".
    EXPECT_EQ (pickFallbackPresetId (list), "Default");
    EXPECT_EQ (idsOf (groupPresetEntries (list).ungrouped), juce::StringArray { "Default" });
}

//==============================================================================
TEST (PresetFolderScan, EachRealFolderIsWalkedOnce)
{
    vyn::test::TemporaryFolder folder;
    const auto base = folder.get();

    write (base.getChildFile ("Top.qel"));
    write (base.getChildFile ("a/b/Deep.qel"));
    write (base.getChildFile ("a/Mid.qel"));
    write (base.getChildFile ("c/Side.qel"));
    write (base.getChildFile ("a/notes.txt"));

    const auto absolute = [] (const juce::File& f) { return toPath (f); };

    // Targets are both absolute and relative, and every one leads back into a real folder under
    // base: a/b back up to a, a to itself, a to base, and c and a to each other.
    if (! makeFolderLink (base.getChildFile ("a/b/toParent"), absolute (base.getChildFile ("a")))
        || ! makeFolderLink (base.getChildFile ("a/b/up"), "..")
        || ! makeFolderLink (base.getChildFile ("a/toBase"), absolute (base))
        || ! makeFolderLink (base.getChildFile ("a/self"), ".")
        || ! makeFolderLink (base.getChildFile ("c/toA"), "../a")
        || ! makeFolderLink (base.getChildFile ("a/toC"), absolute (base.getChildFile ("c"))))
        GTEST_SKIP() << "links cannot be made here";

    std::vector<ScannedPresetFile> found;
    // Base and start folder are the same, so ids are paths relative to base without the extension.
    // notes.txt is not a preset and is not picked up.
    scanPresetFolder (base, base, found);

    juce::StringArray ids;

    for (const auto& f : found)
    {
        ids.add (f.id);
        // Each reported file must be a real file inside base, whatever link the walk passed
        // through.
        EXPECT_TRUE (f.file.existsAsFile()) << f.file.getFullPathName();
        EXPECT_TRUE (f.file.isAChildOf (base)) << f.file.getFullPathName();
    }

    // sort(false) sorts with letter case on both sides, so the walk's own order does not matter.
    ids.sort (false);

    // Every link here leads to a folder that is walked anyway, under its own path: a cycle back
    // up, a link to itself, and two folders linked to each other add nothing.
    const juce::StringArray expected { "a/b/Deep", "a/Mid", "c/Side", "Top" };
    auto sortedExpected = expected;
    sortedExpected.sort (false);
    EXPECT_EQ (ids, sortedExpected);
}

TEST (PresetFolderScan, TwoLinksToEveryNextFolderCostOneWalk)
{
    // d0 holds two links to d1, d1 two to d2, and so on: a walk that follows every path visits
    // 2^levels folders and lists the last preset once per path.
    PresetDisk disk;
    // With 14 levels, following every link would mean 2^14 = 16384 paths to End.
    constexpr int levels = 14;
    const auto chain = disk.root().getChildFile ("User/Chain");

    // Creates d0 to d14, fifteen real folders, each also reachable under its own path inside
    // Chain.
    for (int level = 0; level <= levels; ++level)
        ASSERT_TRUE (chain.getChildFile ("d" + juce::String (level)).createDirectory());

    write (chain.getChildFile ("d" + juce::String (levels) + "/End.qel"));

    // A relative target "../dN" resolves from the link's folder, so both links in d(level) lead to
    // its sibling d(level + 1).
    for (int level = 0; level < levels; ++level)
        for (const auto* name : { "a", "b" })
            if (! makeFolderLink (chain.getChildFile ("d" + juce::String (level)).getChildFile (name),
                                  "../d" + std::to_string (level + 1)))
                GTEST_SKIP() << "links cannot be made here";

    juce::StringArray ends;

    for (const auto& preset : disk.library().listPresetFiles())
        if (preset.id.endsWith ("/End"))
            ends.add (preset.id);

    EXPECT_EQ (ends, juce::StringArray { "User/Chain/d" + juce::String (levels) + "/End" })
        << "once, under its real folder";
}

TEST (PresetFolderScan, RealFoldersComeFirstAndTheBoundsHold)
{
    vyn::test::TemporaryFolder folder, elsewhere;
    const auto base = folder.get();

    // A linked tree full of other files, and the user's own presets in real folders, one of them
    // deeper than the walk goes.
    for (int i = 0; i < 100; ++i)
        write (elsewhere[i % 10 == 0 ? "Linked " + juce::String (i) + ".qel" : "other " + juce::String (i) + ".txt"]);

    for (int i = 0; i < 5; ++i)
        write (base.getChildFile ("z/Real " + juce::String (i) + ".qel"));

    // d1 to d6 each hold one preset, one level deeper each time, so Levels 5 and 6 lie below a
    // depth bound of 4.
    auto deep = base;

    for (int level = 1; level <= 6; ++level)
    {
        deep = deep.getChildFile ("d" + juce::String (level));
        write (deep.getChildFile ("Level " + juce::String (level) + ".qel"));
    }

    if (! makeFolderLink (base.getChildFile ("A linked tree"), toPath (elsewhere.get())))
        GTEST_SKIP() << "links cannot be made here";

    const juce::StringArray real { "d1/Level 1", "d1/d2/Level 2", "d1/d2/d3/Level 3", "d1/d2/d3/d4/Level 4",
                                   "z/Real 0", "z/Real 1", "z/Real 2", "z/Real 3", "z/Real 4" };

    // The real folders within four levels hold 16 entries; the bound of 40 leaves room for only
    // part of the linked tree.
    std::vector<ScannedPresetFile> found;
    // 40 is the entry bound and 4 the depth. The 16 real entries are 3 in base (z, d1 and the
    // link), 5 in z and 2 in each of d1 to d4.
    scanPresetFolder (base, base, found, { 40, 4 });

    juce::StringArray ids, linked;

    // Ids under the link go to linked and the rest to ids, so each part is checked on its own.
    for (const auto& f : found)
        (f.id.startsWith ("A linked tree/") ? linked : ids).add (f.id);

    ids.sort (false);
    EXPECT_EQ (ids, real) << "every real preset within the depth, nothing below it";
    EXPECT_LT (linked.size(), 10) << "the bound cuts the linked tree";

    // Without the entry bound the linked tree is listed too.
    found.clear();
    scanPresetFolder (base, base, found, { 100000, 4 });
    // Nine real presets plus the ten linked ones.
    EXPECT_EQ ((int) found.size(), real.size() + 10);
}

TEST (PresetFolderScan, AFolderTwoLinksLeadToIsWalkedWhereItLeavesMostRoom)
{
    // X is reached through base/toY/toX at depth 2 and through base/d1/d2/d3/toX at depth 4; the
    // deeper way, met first, would leave no room for X/sub within four levels.
    vyn::test::TemporaryFolder folder, x, y;
    const auto base = folder.get();
    write (x["sub/Deep.qel"]);
    ASSERT_TRUE (base.getChildFile ("d1/d2/d3").createDirectory());

    if (! makeFolderLink (base.getChildFile ("d1/d2/d3/toX"), toPath (x.get()))
        || ! makeFolderLink (y["toX"], toPath (x.get()))
        || ! makeFolderLink (base.getChildFile ("toY"), toPath (y.get())))
        GTEST_SKIP() << "links cannot be made here";

    std::vector<ScannedPresetFile> found;
    scanPresetFolder (base, base, found, { 1000, 4 });

    // Exactly one id: X is walked once, through the shallower toY/toX, where sub sits at depth 3
    // and Deep.qel can still be reached.
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found.front().id, "toY/toX/sub/Deep");
}

TEST (PresetFolderScan, ALinkedTreeInOneRootCannotCrowdOutTheRealFoldersOfAnother)
{
    PresetDisk disk;
    vyn::test::TemporaryFolder elsewhere;

    // Five hundred presets behind one link, more than the entry bound used below allows.
    for (int i = 0; i < 500; ++i)
        write (elsewhere["Linked " + juce::String (i) + ".qel"]);

    juce::StringArray legacy;

    for (int i = 0; i < 10; ++i)
    {
        // Real legacy presets, written before library() so the library has them from its start.
        write (disk.userLegacyRoot().getChildFile ("Factory/Old " + juce::String (i) + ".qel"));
        legacy.add ("Factory/Old " + juce::String (i));
    }

    auto& library = disk.library();

    if (! makeFolderLink (disk.root().getChildFile ("User/A big tree"), toPath (elsewhere.get())))
        GTEST_SKIP() << "links cannot be made here";

    // Room for every real folder of both roots, and for only part of the linked tree.
    int linked = 0;
    juce::StringArray listed;

    for (const auto& preset : library.listPresetFiles ({ 200, 16 }))
    {
        // Counts how much of the linked tree got in; it must be some but not all.
        linked += preset.id.startsWith ("User/A big tree/") ? 1 : 0;
        listed.add (preset.id);
    }

    for (const auto& id : legacy)
        EXPECT_TRUE (listed.contains (id)) << id;

    EXPECT_TRUE (listed.contains ("Factory/Default"));
    EXPECT_GT (linked, 0);
    EXPECT_LT (linked, 500);
}

TEST (PresetFolderScan, LinksToTheWholeFileSystemEndWithinTheBound)
{
    // In the user's own folder and in the earlier product's: without bounds, the editor would walk
    // every folder of the machine before it opened.
    PresetDisk disk;
    write (disk.root().getChildFile ("User/Keep.qel"));
    write (disk.userLegacyRoot().getChildFile ("User/Old.qel"));

    // Both links target "/", the top of the file system.
    if (! makeFolderLink (disk.root().getChildFile ("User/everything"), "/")
        || ! makeFolderLink (disk.userLegacyRoot().getChildFile ("User/everything"), "/"))
        GTEST_SKIP() << "links cannot be made here";

    // Building the list must return, with the real presets of both roots still in it.
    const auto ids = idsOf (buildPresetList (disk.library()));

    EXPECT_TRUE (ids.contains ("User/Keep"));
    EXPECT_TRUE (ids.contains ("User/Old")) << "copied from the earlier product";
    EXPECT_TRUE (ids.contains ("Factory/Default"));
}

TEST (PresetFolderScan, ALargeLibraryInRealFoldersIsListedWhole)
{
    PresetDisk disk;
    // 100 folders of 200 presets each, 20000 in all, every one in a real folder.
    constexpr int folders = 100, presetsPerFolder = 200;
    const auto user = disk.root().getChildFile ("User");

    for (int f = 0; f < folders; ++f)
    {
        const auto folder = user.getChildFile ("Folder " + juce::String (f));
        ASSERT_TRUE (folder.createDirectory());

        for (int p = 0; p < presetsPerFolder; ++p)
        {
            // Each file gets a short fixed content through std::ofstream rather than through
            // write().
            std::ofstream out (toPath (folder.getChildFile ("Preset " + juce::String (p) + ".qel")));
            out << "<VYNParamsV3_RESET/>";
            ASSERT_TRUE (out.good());
        }
    }

    int userPresets = 0;

    for (const auto& entry : buildPresetList (disk.library()))
        userPresets += entry.id.startsWith ("User/Folder ") ? 1 : 0;

    // All 20000 must be listed, so the default bounds leave room for a library of this size in
    // real folders.
    EXPECT_EQ (userPresets, folders * presetsPerFolder);
}

TEST (PresetFolderScan, LinkFromThePresetRootToAFolderAboveIt)
{
    PresetDisk disk;
    auto& library = disk.library();
    write (disk.root().getChildFile ("User/Keep.qel"));

    // User/Up points at the sandbox's user application data folder, which lies above the preset
    // root.
    if (! makeFolderLink (disk.root().getChildFile ("User/Up"), toPath (disk.sandbox.userAppData)))
        GTEST_SKIP() << "links cannot be made here";

    const auto list = buildPresetList (library);
    const auto ids = idsOf (list);

    // The walk comes back to the root through the link once and stops there.
    EXPECT_TRUE (ids.contains ("User/Keep"));
    // 16 + 3 factory ids plus User/Keep make 20, so nothing reached through the link adds an
    // entry.
    EXPECT_EQ (ids.size(), (int) std::size (factoryIdsInOrder) + (int) std::size (lastFactoryIdsInOrder) + 1)
        << ids.joinIntoString (" | ");
}

TEST (PresetFolderScan, IdsAreRelativeToTheBaseAndCutAtTheLastExtension)
{
    vyn::test::TemporaryFolder folder;
    const auto base = folder.get();

    write (base.getChildFile ("Sub/Warm.qel"));
    write (base.getChildFile ("Sub/Warm.qel.qel"));
    write (base.getChildFile ("Sub/Name.qelx.qel"));
    write (base.getChildFile ("Sub/.qel"));
    write (base.getChildFile ("Sub/Warm.qel.bak"));
    write (base.getChildFile ("Sub/~Mine.qel"));
    write (base.getChildFile ("Sub/~Folder/Deep.qel"));
    // A folder whose name ends in .qel is not a preset, nor is Warm.qel.bak, whose last extension
    // is .bak.
    ASSERT_TRUE (base.getChildFile ("Sub/Folder.qel").createDirectory());

    // found starts with one entry, so the checks below show the scan appends to it instead of
    // replacing it.
    std::vector<ScannedPresetFile> found { { "earlier", juce::File() } };
    // The walk starts at Sub but ids are relative to base, so they begin with "Sub/". Only the
    // last .qel is cut, giving "Sub/Warm.qel" and "Sub/Name.qelx", and a file named ".qel" gives
    // "Sub/".
    scanPresetFolder (base.getChildFile ("Sub"), base, found);

    juce::StringArray ids;

    for (const auto& f : found)
    {
        ids.add (f.id);
        EXPECT_TRUE (f.id == "earlier" || (f.file.existsAsFile() && f.file.isAChildOf (base))) << f.file.getFullPathName();
    }

    ids.sort (false);
    juce::StringArray expected { "earlier", "Sub/", "Sub/Name.qelx", "Sub/Warm", "Sub/Warm.qel", "Sub/~Mine", "Sub/~Folder/Deep" };
    expected.sort (false);
    EXPECT_EQ (ids, expected);

    // A missing folder or an empty path adds nothing.
    const auto before = found.size();
    scanPresetFolder (base.getChildFile ("Missing"), base, found);
    scanPresetFolder (juce::File(), juce::File(), found);
    // A path to a file rather than a folder adds nothing either.
    scanPresetFolder (base.getChildFile ("Sub/Warm.qel"), base, found);
    EXPECT_EQ (found.size(), before);
}
