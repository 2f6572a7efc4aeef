/*
 * Tests for where presets live and how legacy user presets are brought over. Preset ids and
 * relative paths are resolved to files under the presets root or a legacy root. On each first
 * start in a process, the library copies readable legacy user presets into User and writes their
 * names to a record, so a copy the user deletes never comes back. The record is guarded by a lock,
 * written only when it can hold the names, and repaired around damage. LegacyHome stages each
 * scenario and starts libraries as if in a new process. startTogether runs starts in child
 * processes so that races and hangs cannot stall the tests. Temporary naming, sweeping, moving
 * without replacing, and read-only checks follow.
 */
#include "PresetTestSupport.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>
#include <presets/UserPresets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A fatal assertion here only returns from this helper. The calling test goes on, but gtest still
// marks it failed. The default text, an empty root, is a preset with no parameters.
void write (const juce::File& file, const juce::String& text = "<VYNParamsV3_RESET/>")
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Maps an empty File to readable text, so a row expecting no file compares and prints plainly.
juce::String describe (const juce::File& file)
{
    return file.getFullPathName().isEmpty() ? juce::String ("(no file)") : file.getFullPathName();
}

// u8path keeps non-ASCII names intact on their way into std::filesystem.
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** Every file and link below the folder with its bytes (a link with its target), links not
    followed; what lies below `except` is left out. */
std::map<std::string, std::string> filesBelow (const juce::File& folder, const juce::File& except = {})
{
    // A map keyed by relative path, so two snapshots are equal exactly when the same entries hold
    // the same bytes.
    std::map<std::string, std::string> files;
    std::error_code error;

    // The error_code overloads stop the walk on an error instead of throwing. A folder that cannot
    // be read simply ends the listing.
    for (std::filesystem::recursive_directory_iterator it (toPath (folder), error), end; ! error && it != end;
         it.increment (error))
    {
        const juce::File file (juce::String (it->path().u8string()));

        // An empty except skips nothing. Otherwise except itself and everything below it are left
        // out.
        if (except.getFullPathName().isNotEmpty() && (file == except || file.isAChildOf (except)))
            continue;

        const auto relative = file.getRelativePathFrom (folder).toStdString();

        // Checked before is_regular_file, which follows links. That way a link is recorded by its
        // target path and never read through.
        if (it->is_symlink())
            files[relative] = "link to " + std::filesystem::read_symlink (it->path()).u8string();
        else if (it->is_regular_file())
            files[relative] = file.loadFileAsString().toStdString();
        else
            files[relative] = "(folder)";
    }

    return files;
}

// Case-sensitive sort, so lists compare in a fixed order whatever order the record or the folder
// walk produced.
juce::StringArray sorted (juce::StringArray strings)
{
    strings.sort (false);
    return strings;
}

/** Forty long preset names: a record that names them all outgrows what a full disk
    (vyn::test::ScopedFileSizeLimit of 4096 bytes) still takes, though each preset fits. */
juce::StringArray namesTheFullDiskRecordCannotHold()
{
    juce::StringArray names;

    // Each name is 150 characters of repeated text plus the index and ".qel", about 155 bytes.
    // Forty of them with line ends come to about 6.2 KB, above the 4096-byte limit.
    for (int i = 0; i < 40; ++i)
        names.add (juce::String::repeatedString ("long name ", 15) + juce::String (i) + ".qel");

    return names;
}

/** A home with legacy folders, and a presets library that starts as in a new process. */
struct LegacyHome
{
    // The per-user legacy User folder.
    juce::File legacyUser() const { return sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets/User"); }
    // The all-users legacy User folder.
    juce::File sharedLegacyUser() const { return sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets/User"); }
    juce::File rootUser() const { return sandbox.presetsRoot().getChildFile ("User"); }
    // The record sits in the presets root, beside Factory and User.
    juce::File recordFile() const { return sandbox.presetsRoot().getChildFile (legacyPresetsRecordName); }
    // Reads the record from disk each time and sorts it, so checks do not depend on the order in
    // which entries were written.
    juce::StringArray recorded() const { return sorted (LegacyPresetRecord::read (sandbox.presetsRoot()).getEntries()); }

    // Everything outside the product's own folders: the earlier product's and anything else.
    std::map<std::string, std::string> everythingElse() const
    {
        // The whole user app data except the product's own folder, so any write outside that
        // folder shows as a difference.
        auto files = filesBelow (sandbox.userAppData, sandbox.userAppData.getChildFile ("Lumbrex/Vyn"));

        for (const auto& [path, content] : filesBelow (sandbox.allUsersAppData))
            files["(all users)/" + path] = content;

        return files;
    }

    std::unique_ptr<PresetLibrary> start()
    {
        // Clears the once-per-process flag. Without this, a second library in the same process
        // skips migration, as AreCopiedOncePerProcess shows.
        resetLegacyPresetsMigratedForTests();
        // Each call builds a new library. Callers reset the previous one first, so only one
        // library is alive at a time.
        return std::make_unique<PresetLibrary> (host.state, "Vyn");
    }

    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    // A small valid preset, used as the content of every legacy file.
    const juce::String preset = vyn::test::presetDocument (vyn::test::param ("tubeMix", "10"));
};

juce::StringArray listedIds (const PresetLibrary& library)
{
    juce::StringArray ids;

    // The ids that listing produces, such as "User/Sub/B", with no extension.
    for (const auto& entry : library.listPresetFiles())
        ids.add (entry.id);

    return ids;
}
} // namespace

class PresetIds : public ::testing::Test
{
protected:
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    PresetLibrary library { host.state, "Vyn" };

    // The root the library chose, which RootLiesBelowTheUserFolder checks against the sandbox.
    juce::File root() const { return library.getRootFolder(); }
    // The legacy presets roots in the per-user and all-users app data. Tests add Factory or User
    // below them.
    juce::File userLegacyRoot() const { return sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }
    juce::File sharedLegacyRoot() const { return sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }
};

TEST_F (PresetIds, RootLiesBelowTheUserFolder)
{
    EXPECT_EQ (root(), sandbox.presetsRoot());
    // The constructor creates both Factory and User.
    EXPECT_TRUE (root().getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (root().getChildFile ("User").isDirectory());
    EXPECT_EQ (library.getProductFolderName(), "Vyn");
}

TEST_F (PresetIds, ResolvePresetFileTable)
{
    write (root().getChildFile ("User/Warm.qel"));
    write (root().getChildFile ("User/~Mine.qel"));
    write (root().getChildFile ("Warm.qel"));
    write (root().getChildFile ("Loose.qel"));
    write (userLegacyRoot().getChildFile ("Factory/Legacy.qel"));
    write (sharedLegacyRoot().getChildFile ("Shared.qel"));
    // The fixture's library was built before the test body ran, so no migration pass sees files
    // written now.
    write (userLegacyRoot().getChildFile ("User/LateUser.qel")); // after construction: not migrated yet
    write (sharedLegacyRoot().getChildFile ("User/Loose.qel"));

    const auto defaultFile = root().getChildFile ("Factory/Default.qel");
    const juce::File none;

    const struct
    {
        const char* input;
        juce::File expected;
    } cases[] = {
        { "Factory/Default", defaultFile },
        { "Factory\\Default", defaultFile },
        { "//Factory/Default", defaultFile },
        { "\\\\Factory\\Default.qel", defaultFile },
        { "  Factory/Default \t", defaultFile },
        { "Factory/Default.QEL", defaultFile },
        { "Factory/Default .qel ", defaultFile },
        { "Warm", root().getChildFile ("User/Warm.qel") },
        { "Warm.qel", root().getChildFile ("User/Warm.qel") },
        { "Loose", root().getChildFile ("Loose.qel") },
        { "Nowhere", root().getChildFile ("Nowhere.qel") },
        { "Factory/Missing", root().getChildFile ("Factory/Missing.qel") },
        { "Other/Thing", root().getChildFile ("Other/Thing.qel") },
        { "Factory/Legacy", userLegacyRoot().getChildFile ("Factory/Legacy.qel") },
        { "Shared", sharedLegacyRoot().getChildFile ("Shared.qel") },
        { "LateUser", userLegacyRoot().getChildFile ("User/LateUser.qel") },
        { "a..b", none },
        { "Factory/a..b", none },
        { "Factory/../User/Warm", none },
        { "..", none },
        { "C:/Windows/x", none },
        { "Factory/x:y", none },
        { "", none },
        { "   ", none },
        { ".qel", none },
        { "/", none },
        // A leading '~' is part of a name, never the home folder.
        { "~", vyn::test::entryNamed (root(), "~.qel") },
        { "~root", vyn::test::entryNamed (root(), "~root.qel") },
        { "~root/x", vyn::test::entryNamed (root(), "~root/x.qel") },
        { "~Mine", root().getChildFile ("User/~Mine.qel") },
        { "Factory/~root", root().getChildFile ("Factory/~root.qel") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.input + "\"");
        // Compared through describe, so an empty result prints as "(no file)".
        EXPECT_EQ (describe (library.resolvePresetFile (c.input)), describe (c.expected));
    }
}

// An id must start with User or Factory (User in any letter case, kept as written) and maps under
// the current root only. Outer whitespace is trimmed once, so a space before ".qel" stays part of
// the name.
TEST_F (PresetIds, ResolvePresetIdToFileTable)
{
    write (userLegacyRoot().getChildFile ("Factory/Legacy.qel"));
    const juce::File none;

    const struct
    {
        const char* input;
        juce::File expected;
    } cases[] = {
        { "Factory/Default", root().getChildFile ("Factory/Default.qel") },
        { "User/Warm", root().getChildFile ("User/Warm.qel") },
        { "  User/Warm.qel ", root().getChildFile ("User/Warm.qel") },
        { "User/Warm .qel", root().getChildFile ("User/Warm .qel") }, // no second trim
        { "\\User\\Warm", root().getChildFile ("User/Warm.qel") },
        { "//User/Sub/Warm", root().getChildFile ("User/Sub/Warm.qel") },
        { "USER/Warm", root().getChildFile ("USER/Warm.qel") },
        { "Factory/Legacy", root().getChildFile ("Factory/Legacy.qel") }, // never a legacy root
        { "Warm", none },
        { "Other/Warm", none },
        { "UserWarm", none },
        { "User/a..b", none },
        { "User/../../x", none },
        { "User/x:y", none },
        { "", none },
        { " ", none },
        { "User/~Mine", root().getChildFile ("User/~Mine.qel") },
        { "~User/Warm", none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.input + "\"");
        EXPECT_EQ (describe (resolvePresetIdToFile (library, c.input)), describe (c.expected));
    }
}

// Each step of the relative path is taken as a literal name. "." steps and empty steps are
// dropped. Any ".." step, an absolute path, or nothing at all gives no file.
TEST (PresetPaths, PathInsideTakesEachStepAsAName)
{
    vyn::test::TemporaryFolder temporary;
    const auto folder = temporary.get();
    const juce::File none;

    const struct
    {
        const char* relativePath;
        juce::File expected;
    } cases[] = {
        { "x.qel", folder.getChildFile ("x.qel") },
        { "Sub/x.qel", folder.getChildFile ("Sub/x.qel") },
        { "~x.qel", vyn::test::entryNamed (folder, "~x.qel") },
        { "~/x.qel", vyn::test::entryNamed (folder, "~/x.qel") },
        { "Sub/~x.qel", folder.getChildFile ("Sub/~x.qel") },
        { "./x.qel", folder.getChildFile ("x.qel") },
        { "Sub//x.qel", folder.getChildFile ("Sub/x.qel") },
        { "..x.qel", folder.getChildFile ("..x.qel") },
        { "Sub\\x.qel", folder.getChildFile (juce::File::getSeparatorChar() == '\\' ? "Sub/x.qel" : "Sub\\x.qel") },
        { "../x.qel", none },
        { "Sub/../x.qel", none },
        { "Sub/../../x.qel", none },
        { "..", none },
        { ".", none },
        { "", none },
        { "/x.qel", none },
        { "/", none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.relativePath + "\"");
        const auto result = presetPathInside (folder, c.relativePath);
        EXPECT_EQ (describe (result), describe (c.expected));
        // Every result is either empty or lies strictly inside the folder.
        EXPECT_TRUE (result == juce::File() || result.isAChildOf (folder));
    }

    // Without a base folder nothing can lie inside it.
    EXPECT_EQ (presetPathInside (juce::File(), "x.qel"), none);
}

// Normalising trims outer whitespace, turns backslashes into slashes, collapses repeated
// separators and drops leading ones. A trailing slash and a "./" step are kept.
TEST (PresetPaths, NormaliseTable)
{
    const struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        { "Factory/Default.qel", "Factory/Default.qel" },
        { "  \\Factory\\\\Default.qel ", "Factory/Default.qel" },
        { "///a////b", "a/b" },
        { "a/", "a/" },
        { "./User/x.qel", "./User/x.qel" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        EXPECT_EQ (normalisePresetRelativePath (c.input), c.expected);
    }
}

//==============================================================================
TEST (LegacyPresets, RootsAreFoundInSearchOrder)
{
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

    // The four candidate legacy roots, in the per-user and all-users app data, with either
    // spelling of the earlier product's folder.
    const auto user = sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets");
    const auto shared = sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets");
    const auto userUpper = sandbox.userAppData.getChildFile ("Lumbrex/VYN/Presets");
    const auto sharedUpper = sandbox.allUsersAppData.getChildFile ("Lumbrex/VYN/Presets");

    {
        PresetLibrary library (host.state, "Vyn");
        // With none of the folders present there is nothing to find.
        EXPECT_TRUE (library.findLegacyPresetRoots().isEmpty());
    }

    for (const auto& folder : { user, shared, userUpper, sharedUpper })
        ASSERT_TRUE (folder.createDirectory());

    PresetLibrary vyn (host.state, "Vyn");
    // For this product name only the two folders of the longer spelling are searched, per-user
    // first.
    EXPECT_EQ (vyn.findLegacyPresetRoots(), (juce::Array<juce::File> { user, shared })) << "never VYN for Vyn";

    PresetLibrary other (host.state, "Other");
    // For any other name the upper-case folder comes before the longer one, per-user before
    // all-users.
    EXPECT_EQ (other.findLegacyPresetRoots(), (juce::Array<juce::File> { userUpper, user, sharedUpper, shared }));
}

TEST (LegacyPresets, OnlyReadablePresetsAreCopiedAndNothingIsOverwritten)
{
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

    const auto legacyUser = sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets/User");
    const auto rootUser = sandbox.presetsRoot().getChildFile ("User");
    const auto presetA = vyn::test::presetDocument (vyn::test::param ("tubeMix", "10"));
    const auto presetB = vyn::test::presetDocument (vyn::test::param ("tubeMix", "20"));

    write (legacyUser.getChildFile ("A.qel"), presetA);
    write (legacyUser.getChildFile ("Sub/B.qel"), presetB);
    // Exists in both places. The current version at the target must survive the migration.
    write (legacyUser.getChildFile ("Existing.qel"), presetA);
    write (rootUser.getChildFile ("Existing.qel"), "current version");

    // Everything the preset reader would refuse stays where it is.
    vyn::test::TemporaryFolder elsewhere;
    // The target of the link below, placed outside the legacy folder.
    write (elsewhere["Private.qel"], presetA);

    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    } skipped[] = {
        { "Notes.txt", [] (const juce::File& f) { write (f, "not a preset"); } },
        { "Huge.qel", [] (const juce::File& f)
          { write (f, vyn::test::presetDocument (vyn::test::param ("tubeMix", "10")
                                                 + juce::String::repeatedString (" ", 64 * 1024))); } },
        { "Noise.qel", [] (const juce::File& f)
          {
              juce::MemoryBlock noise (4096);
              // A fixed seed gives the same bytes on every run.
              juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
              ASSERT_TRUE (f.replaceWithData (noise.getData(), noise.getSize()));
          } },
        { "OtherXml.qel", [] (const juce::File& f) { write (f, "<?xml version=\"1.0\"?>\n<Something/>\n"); } },
        { "UnknownParameter.qel", [] (const juce::File& f) { write (f, vyn::test::presetDocument (vyn::test::param ("nope", "1"))); } },
        { "Link.qel", [&elsewhere] (const juce::File& f) { ASSERT_TRUE (elsewhere["Private.qel"].createSymbolicLink (f, false)); } },
        { "Pipe.qel", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
    };

    for (const auto& c : skipped)
        c.make (legacyUser.getChildFile (c.name));

    {
        // Constructing the library runs the migration. Ending the scope ends the library.
        PresetLibrary library (host.state, "Vyn");
    }

    EXPECT_EQ (rootUser.getChildFile ("A.qel").loadFileAsString(), legacyUser.getChildFile ("A.qel").loadFileAsString());
    EXPECT_EQ (rootUser.getChildFile ("Sub/B.qel").loadFileAsString(), legacyUser.getChildFile ("Sub/B.qel").loadFileAsString());
    // A target that already exists is never replaced.
    EXPECT_EQ (rootUser.getChildFile ("Existing.qel").loadFileAsString(), "current version");
    // Only the two copies and the Sub folder, so no refused file and no temporary were created.
    EXPECT_EQ (vyn::test::fileNamesIn (rootUser), (juce::StringArray { "A.qel", "Existing.qel", "Sub" }))
        << "nothing skipped is copied, and no temporary file is left behind";

    for (const auto& c : skipped)
    {
        SCOPED_TRACE (c.name);
        const auto original = legacyUser.getChildFile (c.name);
        // Also checked as a link, so the link entry counts as present on its own terms.
        EXPECT_TRUE (original.exists() || original.isSymbolicLink()) << "what is skipped stays where it is";
    }

    // The link's target is neither moved nor removed.
    EXPECT_TRUE (elsewhere["Private.qel"].existsAsFile());

    // Only what was copied, or was there already, counts as copied: the rest may be repaired.
    auto recorded = LegacyPresetRecord::read (sandbox.presetsRoot()).getEntries();
    recorded.sort (false);
    EXPECT_EQ (recorded, (juce::StringArray { "A.qel", "Existing.qel", "Sub/B.qel" }));
}

TEST (LegacyPresets, AreCopiedOncePerProcess)
{
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

    const auto legacyUser = sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets/User");
    const auto rootUser = sandbox.presetsRoot().getChildFile ("User");
    const auto preset = vyn::test::presetDocument (vyn::test::param ("tubeMix", "10"));
    write (legacyUser.getChildFile ("A.qel"), preset);

    {
        // The first library in the process migrates. Later ones do not repeat it until the
        // process-wide flag is reset.
        PresetLibrary library (host.state, "Vyn");
    }
    ASSERT_TRUE (rootUser.getChildFile ("A.qel").existsAsFile());

    // Later instances in the same process do not walk the legacy folder again: a preset the user
    // deleted stays deleted, and one that appeared since is not copied yet.
    ASSERT_TRUE (rootUser.getChildFile ("A.qel").deleteFile());
    write (legacyUser.getChildFile ("Later.qel"), preset);

    {
        PresetLibrary library (host.state, "Vyn");
    }

    EXPECT_FALSE (rootUser.getChildFile ("A.qel").exists());
    EXPECT_FALSE (rootUser.getChildFile ("Later.qel").exists());
}

// Walks a copy through deletion by the plugin and by hand, and through restarts. The record alone
// keeps deleted copies gone, and the earlier product's folders are never touched.
TEST (LegacyPresets, AreCopiedOnceAndADeletedCopyStaysDeleted)
{
    LegacyHome home;

    write (home.legacyUser().getChildFile ("Kept.qel"), home.preset);
    write (home.legacyUser().getChildFile ("Deleted In Plugin.qel"), home.preset);
    write (home.legacyUser().getChildFile ("Sub/Deleted By Hand.qel"), home.preset);
    write (home.sharedLegacyUser().getChildFile ("Shared.qel"), home.preset);

    // Names that start with '~' are names, not the home folder.
    write (vyn::test::entryNamed (home.legacyUser(), "~Old.qel"), home.preset);
    write (vyn::test::entryNamed (home.legacyUser(), "~Folder/Deep.qel"), home.preset);

    auto library = home.start();
    // Taken after migration, and compared at the end, to prove that later deletions and starts
    // write nowhere outside the product's folder.
    const auto earlierProduct = home.everythingElse();

    for (const auto* copied : { "Kept.qel", "Deleted In Plugin.qel", "Sub/Deleted By Hand.qel", "~Old.qel", "~Folder/Deep.qel" })
        EXPECT_EQ (vyn::test::entryNamed (home.rootUser(), copied).loadFileAsString(),
                   vyn::test::entryNamed (home.legacyUser(), copied).loadFileAsString()) << copied;

    EXPECT_EQ (home.rootUser().getChildFile ("Shared.qel").loadFileAsString(),
               home.sharedLegacyUser().getChildFile ("Shared.qel").loadFileAsString());

    // The all-users file is recorded by the same relative path as per-user ones, since both feed
    // one User folder.
    EXPECT_EQ (home.recorded(), sorted ({ "Deleted In Plugin.qel", "Kept.qel", "Shared.qel", "Sub/Deleted By Hand.qel",
                                          "~Folder/Deep.qel", "~Old.qel" }));
    EXPECT_EQ (library->resolvePresetFile ("User/~Folder/Deep"), vyn::test::entryNamed (home.rootUser(), "~Folder/Deep.qel"));
    EXPECT_TRUE (listedIds (*library).contains ("User/~Folder/Deep"));

    ASSERT_TRUE (deleteUserPreset (*library, "User/Deleted In Plugin"));
    ASSERT_TRUE (deleteUserPreset (*library, "User/Shared"));
    ASSERT_TRUE (deleteUserPreset (*library, "User/~Old"));
    // Deleted outside the library. Only the record keeps it from coming back.
    ASSERT_TRUE (home.rootUser().getChildFile ("Sub/Deleted By Hand.qel").deleteFile());

    // Checks User-prefixed ids and bare ids alike: none of them may find an existing file or
    // appear in the list. Kept must still resolve to its copy. Sub and ~Folder remain as folders.
    const auto staysDeleted = [&home] (const PresetLibrary& lib)
    {
        for (const auto* id : { "User/Deleted In Plugin", "User/Shared", "User/Sub/Deleted By Hand", "User/~Old",
                                "Deleted In Plugin", "Shared", "~Old" })
        {
            SCOPED_TRACE (id);
            EXPECT_FALSE (lib.resolvePresetFile (id).existsAsFile()) << describe (lib.resolvePresetFile (id));
            EXPECT_FALSE (listedIds (lib).contains (id));
        }

        EXPECT_EQ (lib.resolvePresetFile ("User/Kept"), home.rootUser().getChildFile ("Kept.qel"));
        EXPECT_TRUE (listedIds (lib).contains ("User/Kept"));
        EXPECT_EQ (vyn::test::fileNamesIn (home.rootUser()), (juce::StringArray { "Kept.qel", "Sub", "~Folder" }));
    };

    {
        SCOPED_TRACE ("at once");
        staysDeleted (*library);
    }

    // The old library is destroyed before the new one starts.
    library.reset();
    library = home.start();

    {
        SCOPED_TRACE ("after a restart");
        staysDeleted (*library);
    }

    EXPECT_EQ (home.everythingElse(), earlierProduct) << "the earlier product's folders are never changed";

    // A legacy preset that appears later is copied at the next start, and only once.
    write (home.legacyUser().getChildFile ("Later.qel"), home.preset);
    library.reset();
    library = home.start();
    ASSERT_TRUE (home.rootUser().getChildFile ("Later.qel").existsAsFile());
    ASSERT_TRUE (deleteUserPreset (*library, "User/Later"));
    library.reset();
    library = home.start();
    // The copy was recorded at the start that made it, so deleting it is final. The legacy file
    // itself is untouched.
    EXPECT_FALSE (home.rootUser().getChildFile ("Later.qel").exists());
    EXPECT_TRUE (home.legacyUser().getChildFile ("Later.qel").existsAsFile());
}

TEST (LegacyPresets, CopiesFromBeforeTheRecordAreRecordedWithoutCopyingAgain)
{
    LegacyHome home;

    // Copied by an earlier version, which kept no record; one of them since edited by the user.
    for (const auto* name : { "Copied.qel", "Edited.qel", "Not Yet Copied.qel" })
        write (home.legacyUser().getChildFile (name), home.preset);

    // An exact copy already exists, as if copied by a run that wrote no record.
    write (home.rootUser().getChildFile ("Copied.qel"), home.preset);
    // A target the user has changed. Its content differs from the legacy file.
    write (home.rootUser().getChildFile ("Edited.qel"), "the user's own version");
    ASSERT_FALSE (home.recordFile().exists());

    // Left over from a start that ended before it wrote the record: never recorded, so never to
    // be moved in, whether or not something stands at the target.
    for (const auto* name : { "Edited.qel", "Not Yet Copied.qel" })
        write (Lumbrex::files::recoverableTemporaryFor (home.rootUser().getChildFile (name)), "left over");

    auto library = home.start();

    // The user's edit survives, and the unrecorded leftover is not moved over it.
    EXPECT_EQ (home.rootUser().getChildFile ("Edited.qel").loadFileAsString(), "the user's own version");
    // Copied from the legacy file, not taken from the leftover temporary.
    EXPECT_EQ (home.rootUser().getChildFile ("Not Yet Copied.qel").loadFileAsString(),
               home.legacyUser().getChildFile ("Not Yet Copied.qel").loadFileAsString());
    // Names whose target already existed are recorded too, so all three count as copied.
    EXPECT_EQ (home.recorded(), sorted ({ "Copied.qel", "Edited.qel", "Not Yet Copied.qel" }));
    EXPECT_EQ (vyn::test::fileNamesIn (home.rootUser()), sorted ({ "Copied.qel", "Edited.qel", "Not Yet Copied.qel" }))
        << "no temporary left";

    // Deleting the recorded Edited.qel sticks across a restart, although its legacy original
    // remains.
    ASSERT_TRUE (deleteUserPreset (*library, "User/Edited"));
    library.reset();
    library = home.start();

    EXPECT_FALSE (home.rootUser().getChildFile ("Edited.qel").exists());
    EXPECT_FALSE (library->resolvePresetFile ("User/Edited").existsAsFile());
    EXPECT_EQ (home.legacyUser().getChildFile ("Edited.qel").loadFileAsString(),
               home.legacyUser().getChildFile ("Copied.qel").loadFileAsString());
}

TEST (LegacyPresets, ARecordThatIsNotOursLeavesEveryPresetToCopy)
{
    // Each record stands where the record belongs before the first start. None of them may keep a
    // legacy preset from being copied (they name nothing the user deleted), nor lead a write
    // anywhere but into User and the record itself.
    const auto repeatedEntries = juce::String::repeatedString ("A.qel\nSub/B.qel\n", 100 * 1024);

    const struct
    {
        const char* description;
        std::function<void (const juce::File& record, const juce::File& elsewhere)> make;
    } cases[] = {
        { "missing", [] (const juce::File&, const juce::File&) {} },
        { "too large to be ours, though it names the presets",
          [&repeatedEntries] (const juce::File& f, const juce::File&) { write (f, repeatedEntries); } },
        { "binary",
          [] (const juce::File& f, const juce::File&)
          {
              juce::MemoryBlock noise (8192);
              juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());
              ASSERT_TRUE (f.getParentDirectory().createDirectory());
              ASSERT_TRUE (f.replaceWithData (noise.getData(), noise.getSize()));
          } },
        { "names that are paths",
          [] (const juce::File& f, const juce::File&)
          {
              // None of these lines is a valid entry under the rules of
              // RecordEntriesAreRelativePathsOfNames, so none can match the real presets.
              write (f, "../User/A.qel\n../../Lumbrex VYN/Presets/User/A.qel\n/A.qel\n./A.qel\nSub/../Sub/B.qel\n"
                        "Sub//B.qel\nSub\\B.qel\nC:A.qel\nSub/./B.qel\n/tmp/escape.qel\nA.qel/\n"
                        "A\x01.qel\nSub/B\n");
          } },
        { "a link to a file of the user's that names the presets",
          [] (const juce::File& f, const juce::File& elsewhere)
          {
              // A file of the user's outside the product folder, naming the presets exactly.
              write (elsewhere, "A.qel\nSub/B.qel\n");
              ASSERT_TRUE (f.getParentDirectory().createDirectory());
              // The record is a link. Reading through it would skip the copies, and writing
              // through it would change the user's file.
              ASSERT_TRUE (elsewhere.createSymbolicLink (f, false));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;
        const auto elsewhere = home.sandbox.userAppData.getChildFile ("Private/notes.txt");

        write (home.legacyUser().getChildFile ("A.qel"), home.preset);
        write (home.legacyUser().getChildFile ("Sub/B.qel"), home.preset);
        c.make (home.recordFile(), elsewhere);

        // Taken after the setup, so only changes made by the start itself count.
        const auto before = home.everythingElse();
        auto library = home.start();

        for (const auto* copied : { "A.qel", "Sub/B.qel" })
            EXPECT_EQ (home.rootUser().getChildFile (copied).loadFileAsString(),
                       home.legacyUser().getChildFile (copied).loadFileAsString()) << copied;
        EXPECT_EQ (home.everythingElse(), before);

        // Besides the record, lock and marker files, the root may hold only Factory and User.
        auto inRoot = vyn::test::fileNamesIn (home.sandbox.presetsRoot());
        inRoot.removeString (legacyPresetsRecordName);
        inRoot.removeString (legacyPresetsLockName);
        inRoot.removeString (shippedPresetsMarkerName);
        EXPECT_EQ (inRoot, (juce::StringArray { "Factory", "User" }));

        // The link is replaced by a real file, and the user's file behind it is left alone.
        EXPECT_FALSE (home.recordFile().isSymbolicLink());
        // The rewritten record names exactly the two copies, and nothing from the bad content
        // survives.
        EXPECT_EQ (home.recorded().joinIntoString (" | "), "A.qel | Sub/B.qel");
    }
}

TEST (LegacyPresets, DamagedLinesCostOnlyThemselves)
{
    // "A.qel" and "Sub/B.qel" were copied and the copies deleted; damage around them must not
    // bring them back. "C.qel" was never copied.
    const struct
    {
        // kept lists what LegacyPresetRecord::read must yield from the bytes, joined with " | ".
        const char* description;
        std::string bytes;
        const char* kept;
    } cases[] = {
        { "a line that is not UTF-8", std::string ("A.qel\n\xff\xfe\nSub/B.qel\n"), "A.qel | Sub/B.qel" },
        { "a block of binary between the lines",
          std::string ("A.qel\n") + std::string ("\x01\x9c\x00\xff\n\x00\x7fz\x80.qel\x00", 14) + "\nSub/B.qel\n",
          "A.qel | Sub/B.qel" },
        { "a NUL inside a line", std::string ("A.qel\nSub/B.qel\0trailing\nA.qel\n", 31), "A.qel" },
        { "a NUL before the lines", std::string ("\0\nA.qel\nSub/B.qel", 17), "A.qel | Sub/B.qel" },
        { "Windows line ends, no end on the last", "A.qel\r\nSub/B.qel", "A.qel | Sub/B.qel" },
        { "a byte-order mark", "\xef\xbb\xbf" "A.qel\nSub/B.qel\n", "A.qel | Sub/B.qel" },
        { "a truncated multi-byte character", std::string ("Caf\xc3\nA.qel\nSub/B.qel\n"), "A.qel | Sub/B.qel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;

        for (const auto* name : { "A.qel", "Sub/B.qel", "C.qel" })
            write (home.legacyUser().getChildFile (name), home.preset);

        ASSERT_TRUE (home.sandbox.presetsRoot().createDirectory());
        ASSERT_TRUE (home.recordFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        // Read before any start, to check how the record is parsed on its own.
        EXPECT_EQ (home.recorded().joinIntoString (" | "), c.kept);

        // Two starts: the first repairs and extends the record, the second shows the result is
        // stable.
        for (int start = 0; start < 2; ++start)
        {
            auto library = home.start();
            const auto ids = listedIds (*library);

            for (const auto* gone : { "A.qel", "Sub/B.qel" })
            {
                // Names the damaged record still holds must stay deleted. Names it lost, such as
                // Sub/B.qel in the NUL case, are copied again.
                const bool recorded = juce::StringArray::fromTokens (c.kept, " | ", "").contains (gone);
                // "User/" plus the name without its four-character extension.
                const auto id = "User/" + juce::String (gone).dropLastCharacters (4);

                EXPECT_EQ (home.rootUser().getChildFile (gone).exists(), ! recorded) << gone;
                EXPECT_EQ (ids.contains (id), ! recorded) << id;
            }

            // C.qel was never recorded, so the first start copies it and adds it to the record.
            EXPECT_TRUE (home.rootUser().getChildFile ("C.qel").existsAsFile()) << "start " << start;
            EXPECT_TRUE (home.recorded().contains ("C.qel"));
        }
    }
}

TEST (LegacyPresets, NothingIsCopiedWhileTheRecordCannotBeWritten)
{
    // Declared outside the table so that block and unblock share it through the lambdas. Resetting
    // it lifts the limit.
    std::unique_ptr<vyn::test::ScopedFileSizeLimit> fullDisk;

    const struct
    {
        const char* description;
        std::function<void (LegacyHome&)> block, unblock;
    } cases[] = {
        { "a folder where the record belongs",
          [] (LegacyHome& home) { ASSERT_TRUE (home.recordFile().createDirectory()); },
          [] (LegacyHome& home) { ASSERT_TRUE (home.recordFile().deleteRecursively()); } },
        { "a read-only presets folder",
          [] (LegacyHome& home)
          {
              ASSERT_TRUE (home.sandbox.presetsRoot().createDirectory());
              // 0555 removes write permission, so neither the record nor a lock can be created
              // there. Unblocking restores 0755.
              ASSERT_EQ (chmod (home.sandbox.presetsRoot().getFullPathName().toRawUTF8(), 0555), 0);
          },
          [] (LegacyHome& home) { ASSERT_EQ (chmod (home.sandbox.presetsRoot().getFullPathName().toRawUTF8(), 0755), 0); } },
        { "a disk too full for the record, though each copy still fits",
          [&fullDisk] (LegacyHome&)
          {
              fullDisk = std::make_unique<vyn::test::ScopedFileSizeLimit> (4096);
              ASSERT_TRUE (fullDisk->isApplied());
          },
          [&fullDisk] (LegacyHome&) { fullDisk.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;
        juce::StringArray legacyNames { "A.qel", "Sub/B.qel" };
        // The forty long names make the record exceed the 4096-byte limit, while each small preset
        // file still fits under it.
        legacyNames.addArray (namesTheFullDiskRecordCannotHold());

        for (const auto& name : legacyNames)
            write (home.legacyUser().getChildFile (name), home.preset);

        // Created before blocking, so the read-only case still has a User folder to copy into.
        ASSERT_TRUE (home.rootUser().createDirectory());
        c.block (home);
        const auto earlierProduct = home.everythingElse();

        // Copies that could not be recorded would come back after every deletion: none is made,
        // no temporary is left, and the originals stay listed where they are.
        for (int start = 0; start < 2; ++start)
        {
            auto library = home.start();
            // No file at all below User: no copy and no temporary.
            EXPECT_TRUE (home.rootUser().findChildFiles (juce::File::findFiles, true, "*").isEmpty()) << "start " << start;
            // Without a copy, the id resolves to the legacy original.
            EXPECT_EQ (library->resolvePresetFile ("User/A"), home.legacyUser().getChildFile ("A.qel"));
            EXPECT_EQ (library->resolvePresetFile ("User/Sub/B"), home.legacyUser().getChildFile ("Sub/B.qel"));
            EXPECT_TRUE (listedIds (*library).contains ("User/Sub/B"));
        }

        EXPECT_EQ (home.everythingElse(), earlierProduct);

        c.unblock (home);
        // With the blocker gone, one start copies every name and records all of them.
        auto library = home.start();

        for (const auto& name : legacyNames)
            EXPECT_TRUE (home.rootUser().getChildFile (name).existsAsFile()) << name;

        EXPECT_EQ (home.recorded(), sorted (legacyNames));
    }
}

TEST (LegacyPresets, NamesTheRecordCannotHoldAreNotCopied)
{
    LegacyHome home;
    // A lone byte above 0x7F that starts no valid UTF-8 sequence, so the name is not valid UTF-8.
    const std::string notUtf8 = "Caf\xe9.qel";

    for (const auto* name : { "Plain.qel", "Tab\tName.qel", "Control\x01.qel", "Delete\x7f.qel" })
        write (home.legacyUser().getChildFile (name), home.preset);

    {
        // Written through std::filesystem, so the raw bytes reach the file system without going
        // through a juce::String.
        std::ofstream out (toPath (home.legacyUser()) / notUtf8);
        out << home.preset;
        ASSERT_TRUE (out.good());
    }

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        auto library = home.start();

        // Only the name the record can hold is copied, and its copy stays deleted; the others
        // would come back after every deletion, so they stay in the earlier product's folder,
        // listed from there.
        EXPECT_EQ (vyn::test::fileNamesIn (home.rootUser()), start == 0 ? juce::StringArray { "Plain.qel" } : juce::StringArray());
        EXPECT_EQ (home.recorded(), juce::StringArray { "Plain.qel" });

        const auto ids = listedIds (*library);

        // Names with control characters stay listed and resolved from the legacy folder.
        for (const auto* id : { "User/Tab\tName", "User/Control\x01", "User/Delete\x7f" })
        {
            EXPECT_TRUE (ids.contains (id)) << id;
            EXPECT_TRUE (library->resolvePresetFile (id).isAChildOf (home.legacyUser())) << id;
        }

        if (start == 0)
            ASSERT_TRUE (deleteUserPreset (*library, "User/Plain"));
    }
}

TEST (LegacyPresets, ACopyIsMadeOnlyUnderTheLock)
{
    LegacyHome home;
    write (home.legacyUser().getChildFile ("A.qel"), home.preset);
    auto library = home.start();
    ASSERT_TRUE (deleteUserPreset (*library, "User/A"));
    // Without the record, A.qel looks never copied, so an allowed migration copies it again.
    ASSERT_TRUE (home.recordFile().deleteFile()); // as if never copied
    write (home.legacyUser().getChildFile ("B.qel"), home.preset);

    const auto migrate = [&home]
    {
        // Calls the migration directly, bypassing the once-per-process flag, with the per-user
        // legacy root only.
        migrateLegacyUserPresets ({ home.legacyUser() }, home.rootUser(), home.sandbox.presetsRoot(), home.host.state, 0);
    };

    {
        // Another process is busy with the record: this start leaves it all to the next one.
        const Lumbrex::platform::ScopedFileLock elsewhere (home.sandbox.presetsRoot().getChildFile (legacyPresetsLockName), 0);
        ASSERT_TRUE (elsewhere.isLocked());
        // While the lock is held, no copy is made and no record is written.
        migrate();
        EXPECT_EQ (vyn::test::fileNamesIn (home.rootUser()), juce::StringArray());
        EXPECT_FALSE (home.recordFile().exists());
    }

    // Once the lock is released, A.qel and the new B.qel are both copied and recorded.
    migrate();
    EXPECT_EQ (vyn::test::fileNamesIn (home.rootUser()), (juce::StringArray { "A.qel", "B.qel" }));
    EXPECT_EQ (home.recorded().joinIntoString (" | "), "A.qel | B.qel");
}

namespace
{
/** Starts the library in a process of its own for each all-users folder, all at one moment,
    with the home's user folder; the exit codes, -1 for a process that did not start or end. */
std::vector<int> startTogether (const LegacyHome& home, const juce::Array<juce::File>& allUsersFolders,
                                bool asNobody = false)
{
    // A fresh signal file for each call, so a file left by an earlier call cannot release the new
    // processes early.
    static int calls = 0;
    const auto go = home.sandbox.folder["go " + juce::String (++calls)];
    std::vector<std::unique_ptr<juce::ChildProcess>> starts;

    for (const auto& allUsers : allUsersFolders)
    {
        // The helper program, then the user app data, this process's all-users folder, and the
        // signal file to wait for.
        juce::StringArray arguments { VYN_TEST_PRESET_LIBRARY_START, home.sandbox.userAppData.getFullPathName(),
                                      allUsers.getFullPathName(), go.getFullPathName() };

        if (asNobody)
            arguments.add ("--as-nobody");

        starts.push_back (std::make_unique<juce::ChildProcess>());

        // A process that failed to start leaves a null entry, reported as -1.
        if (! starts.back()->start (arguments, 0))
            starts.back().reset();
    }

    // Created only after all the processes have started, so they all begin their work together.
    go.create();
    std::vector<int> exitCodes;

    for (auto& start : starts)
    {
        if (start == nullptr)
            exitCodes.push_back (-1);
        else if (start->waitForProcessToFinish (60 * 1000))
            exitCodes.push_back ((int) start->getExitCode());
        else
            exitCodes.push_back ((start->kill(), -1));
    }

    return exitCodes;
}

/** Lets other users pass through every folder above this one while it lives (the test home is
    the test user's own otherwise). */
class ScopedReachableByOthers
{
public:
    explicit ScopedReachableByOthers (const juce::File& folder)
    {
        // Walks from the parent up to the file-system root, which is its own parent. It adds the
        // others-execute bit where missing and remembers the old mode only for folders it changed.
        for (auto above = folder.getParentDirectory(); above.getParentDirectory() != above; above = above.getParentDirectory())
        {
            struct stat info {};
            const auto* path = above.getFullPathName().toRawUTF8();

            if (stat (path, &info) == 0 && (info.st_mode & S_IXOTH) == 0 && chmod (path, info.st_mode | S_IXOTH) == 0)
                opened.emplace_back (above, info.st_mode);
        }
    }

    ~ScopedReachableByOthers()
    {
        for (const auto& [folder, mode] : opened)
            chmod (folder.getFullPathName().toRawUTF8(), mode & 07777);
    }

private:
    std::vector<std::pair<juce::File, mode_t>> opened;
    JUCE_DECLARE_NON_COPYABLE (ScopedReachableByOthers)
};

juce::StringArray filesBelowUser (const LegacyHome& home)
{
    juce::StringArray files;

    // Files only, at any depth, relative to User. A folder left empty does not appear.
    for (const auto& file : home.rootUser().findChildFiles (juce::File::findFiles, true, "*"))
        files.add (file.getRelativePathFrom (home.rootUser()));

    return sorted (files);
}
} // namespace

TEST (LegacyPresets, StartsAtTheSameMomentRecordEveryCopy)
{
    // A host and its plug-in scanner, or two hosts, start together. Whatever the interleaving,
    // every copy must be in the record, so that deleting it is for good. Each process also sees
    // an all-users folder of its own, so that each has entries that only it would write.
    constexpr int rounds = 10, processes = 3, presets = 60, ownPresets = 20;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        LegacyHome home;
        juce::StringArray legacyNames;
        juce::Array<juce::File> allUsersFolders;

        for (int i = 0; i < presets; ++i)
        {
            // Every third preset goes into a subfolder: i = 0 gives "Sub 0/P0.qel", i = 3 gives
            // "Sub 3/P3.qel", i = 6 gives "Sub 2/P6.qel".
            const auto name = (i % 3 == 0 ? "Sub " + juce::String (i % 4) + "/" : juce::String()) + "P" + juce::String (i) + ".qel";
            write (home.legacyUser().getChildFile (name), home.preset);
            legacyNames.add (name);
        }

        for (int p = 0; p < processes; ++p)
        {
            // Each process gets its own all-users folder, so each has 20 entries only it would
            // write. That makes 120 names in all.
            allUsersFolders.add (home.sandbox.folder["AllUsers " + juce::String (p)]);

            for (int i = 0; i < ownPresets; ++i)
            {
                const auto name = "Own " + juce::String (p) + "-" + juce::String (i) + ".qel";
                write (allUsersFolders.getLast().getChildFile ("Lumbrex/Lumbrex VYN/Presets/User").getChildFile (name), home.preset);
                legacyNames.add (name);
            }
        }

        EXPECT_EQ (startTogether (home, allUsersFolders), std::vector<int> (processes, 0));

        const auto copies = filesBelowUser (home);
        EXPECT_EQ (copies, sorted (legacyNames)) << "each copied once, nothing left behind";
        // Every name written by any process appears in the record, so none was lost in a race.
        EXPECT_EQ (home.recorded(), sorted (legacyNames));

        for (const auto& copy : copies)
            ASSERT_TRUE (home.rootUser().getChildFile (copy).deleteFile());

        for (const auto& allUsers : allUsersFolders)
            EXPECT_EQ (startTogether (home, { allUsers }), std::vector<int> { 0 });

        EXPECT_EQ (filesBelowUser (home), juce::StringArray()) << "none comes back";
    }
}

namespace
{
/** A listening Unix-domain socket at the path while it lives. Bound from inside its folder, as
    a socket's address holds only a short path. */
class ScopedSocketAt
{
public:
    // The name must fit in sun_path with room for its terminating zero. If it does not fit, or the
    // folder cannot be entered, nothing is changed and bound stays false.
    explicit ScopedSocketAt (const juce::File& path) : socketPath (path)
    {
        const auto previous = juce::File::getCurrentWorkingDirectory();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto name = path.getFileName().toStdString();

        if (name.size() >= sizeof (address.sun_path) || ! path.getParentDirectory().setAsCurrentWorkingDirectory())
            return;

        std::copy (name.begin(), name.end(), address.sun_path);
        descriptor = socket (AF_UNIX, SOCK_STREAM, 0);
        bound = descriptor >= 0 && bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                && listen (descriptor, 1) == 0;
        // The working directory is process-wide, so it is restored whether or not bind and listen
        // succeeded.
        previous.setAsCurrentWorkingDirectory();
    }

    ~ScopedSocketAt()
    {
        if (descriptor >= 0)
            close (descriptor);

        // Binding created the socket file, and only a successful bind leaves one to remove.
        if (bound)
            unlink (socketPath.getFullPathName().toRawUTF8());
    }

    bool isBound() const noexcept { return bound; }

private:
    juce::File socketPath;
    int descriptor = -1;
    bool bound = false;
    JUCE_DECLARE_NON_COPYABLE (ScopedSocketAt)
};
} // namespace

TEST (LegacyPresets, AnythingButAFileAtTheLockCopiesNothingAndNeverWaits)
{
    // Opening a FIFO for reading waits for a writer: the host would hang in its plug-in scan.
    // Each start runs in a process of its own, so that a start that waits is ended, not the tests.
    const struct
    {
        const char* description;
        std::function<std::unique_ptr<ScopedSocketAt> (const juce::File& lock)> make;
    } cases[] = {
        { "a FIFO", [] (const juce::File& lock)
          {
              // A FIFO at the lock path. Opening it for reading without a writer would wait.
              EXPECT_EQ (mkfifo (lock.getFullPathName().toRawUTF8(), 0600), 0);
              return std::unique_ptr<ScopedSocketAt>();
          } },
        { "a socket", [] (const juce::File& lock)
          {
              auto socket = std::make_unique<ScopedSocketAt> (lock);
              EXPECT_TRUE (socket->isBound());
              return socket;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;
        write (home.legacyUser().getChildFile ("A.qel"), home.preset);
        ASSERT_TRUE (home.sandbox.presetsRoot().createDirectory());
        const auto lock = home.sandbox.presetsRoot().getChildFile (legacyPresetsLockName);

        {
            // Keeps the socket bound for this block. For the FIFO it is null, because the FIFO
            // stays on disk until unlinked.
            const auto keepsItThere = c.make (lock);
            // Exit code 0 shows the start returned. A start that waited would be killed after a
            // minute and give -1.
            EXPECT_EQ (startTogether (home, { home.sandbox.allUsersAppData }), std::vector<int> { 0 }) << "the start ends";
            EXPECT_EQ (filesBelowUser (home), juce::StringArray()) << "no lock, no copy";
            EXPECT_FALSE (home.recordFile().exists());
        }

        // Once it is gone, the next start copies.
        unlink (lock.getFullPathName().toRawUTF8());
        EXPECT_EQ (startTogether (home, { home.sandbox.allUsersAppData }), std::vector<int> { 0 });
        EXPECT_EQ (filesBelowUser (home), juce::StringArray { "A.qel" });
        EXPECT_EQ (home.recorded(), juce::StringArray { "A.qel" });
    }
}

TEST (LegacyPresets, ARecordThatCannotBeReadRightNowIsNotWrittenOver)
{
    // Taken as empty, an unreadable record (held by another program, a disk error) would let every
    // deleted copy come back and then be replaced. Permissions stand in for the cause here, so the
    // start runs as an unprivileged user.
    LegacyHome home;
    write (home.legacyUser().getChildFile ("Deleted.qel"), home.preset);
    write (home.legacyUser().getChildFile ("New.qel"), home.preset);
    write (home.recordFile(), "Deleted.qel\n");
    ASSERT_TRUE (home.rootUser().createDirectory());

    // 0777 lets the unprivileged process create the lock, the copies and the record in these
    // folders.
    for (const auto& folder : { home.sandbox.userAppData.getChildFile ("Lumbrex"), home.sandbox.userAppData.getChildFile ("Lumbrex/Vyn"),
                                home.sandbox.presetsRoot(), home.rootUser() })
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);

    // 0600 makes the record unreadable to any other user.
    ASSERT_EQ (chmod (home.recordFile().getFullPathName().toRawUTF8(), 0600), 0);

    // Opens the folders above the sandbox for traversal by other users until the test ends.
    const ScopedReachableByOthers reachable (home.sandbox.userAppData);
    const auto recordBefore = home.recordFile().loadFileAsString();

    // As root, the record is given to root so the unprivileged start cannot read it. If that
    // fails, the test is skipped.
    if (geteuid() == 0 && chown (home.recordFile().getFullPathName().toRawUTF8(), 0, 0) != 0)
        GTEST_SKIP() << "the record's owner cannot be set";

    // The start runs as an unprivileged user and still exits normally.
    EXPECT_EQ (startTogether (home, { home.sandbox.allUsersAppData }, true), std::vector<int> { 0 });
    EXPECT_EQ (filesBelowUser (home), juce::StringArray()) << "nothing copied while the record is unknown";
    EXPECT_EQ (home.recordFile().loadFileAsString(), recordBefore) << "and the record is not written over";

    // Readable and writable by everyone, so the next start can use the record.
    ASSERT_EQ (chmod (home.recordFile().getFullPathName().toRawUTF8(), 0666), 0);
    EXPECT_EQ (startTogether (home, { home.sandbox.allUsersAppData }, true), std::vector<int> { 0 });
    // Deleted.qel stays out because the record names it. Only New.qel is copied.
    EXPECT_EQ (filesBelowUser (home), juce::StringArray { "New.qel" });
    // The record keeps its old entry and adds the new one.
    EXPECT_EQ (home.recorded().joinIntoString (" | "), "Deleted.qel | New.qel");
}

TEST (LegacyPresets, ACopyRecordedButNeverMovedInIsFinishedByTheNextStart)
{
    // The state a start leaves when it ends between writing the record and moving its copies in:
    // an entry in the record and the copy in its temporary.
    enum class Outcome
    {
        copied,        // the copy is in place
        usersFileKept, // the user's file stands for the entry
        entryDropped,  // the copy can never go there: the legacy file is listed again
        waits          // the copy is the only one left: entry and temporary stay for the next start
    };

    // Removes the legacy original, so the temporary may be the only copy left.
    const auto deleteLegacyFile = [] (LegacyHome& home, const juce::File&)
    { ASSERT_TRUE (home.legacyUser().getChildFile ("Sub/Interrupted.qel").deleteFile()); };

    const struct
    {
        const char* description;
        std::function<void (LegacyHome&, const juce::File& target)> arrange;
        bool moveFails;
        Outcome outcome;
    } cases[] = {
        { "nothing at the target", [] (LegacyHome&, const juce::File&) {}, false, Outcome::copied },
        { "the legacy file gone meanwhile", deleteLegacyFile, false, Outcome::copied },
        { "a folder at the target", [] (LegacyHome&, const juce::File& target) { ASSERT_TRUE (target.createDirectory()); },
          false, Outcome::entryDropped },
        { "the user's own preset at the target", [] (LegacyHome&, const juce::File& target) { write (target, "the user's own"); },
          false, Outcome::usersFileKept },
        { "a move that fails", [] (LegacyHome&, const juce::File&) {}, true, Outcome::entryDropped },
        { "a move that fails, the legacy file gone", deleteLegacyFile, true, Outcome::waits },
        { "a move that fails, the legacy file no longer a preset",
          [] (LegacyHome& home, const juce::File&) { write (home.legacyUser().getChildFile ("Sub/Interrupted.qel"), "edited"); },
          true, Outcome::waits },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;
        const auto legacy = home.legacyUser().getChildFile ("Sub/Interrupted.qel");
        write (legacy, home.preset);
        write (home.legacyUser().getChildFile ("Deleted.qel"), home.preset);
        write (home.recordFile(), "Sub/Interrupted.qel\nDeleted.qel\n");

        const auto target = home.rootUser().getChildFile ("Sub/Interrupted.qel");
        const auto temporary = Lumbrex::files::recoverableTemporaryFor (target);
        // Holds different values from the legacy preset (42 against 10), so checks can tell which
        // file landed at the target.
        write (temporary, vyn::test::presetDocument (vyn::test::param ("tubeMix", "42")));
        const auto copy = temporary.loadFileAsString();
        // An hour old, yet a recoverable temporary does not match the sweep's own-temporary
        // pattern, so no sweep removes it.
        ASSERT_TRUE (temporary.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        EXPECT_FALSE (Lumbrex::files::isOwnTemporaryFile (temporary)) << "no sweep may take it";
        c.arrange (home, target);

        std::unique_ptr<PresetLibrary> library;

        {
            // Returning nullopt lets the real move run. Returning failed reports a failed move.
            // The override lasts only for this start.
            const Lumbrex::platform::ScopedMoveOverride failing ([&c] (const juce::File&, const juce::File&)
            {
                return c.moveFails ? std::optional (Lumbrex::platform::MoveOutcome::failed) : std::nullopt;
            });

            library = home.start();
        }

        // Recorded but absent, so it stays deleted in every case.
        EXPECT_FALSE (home.rootUser().getChildFile ("Deleted.qel").exists()) << "a deleted copy stays deleted";
        EXPECT_EQ (temporary.existsAsFile(), c.outcome == Outcome::waits);
        // The entry stays unless the copy can never reach its target.
        EXPECT_EQ (home.recorded().contains ("Sub/Interrupted.qel"), c.outcome != Outcome::entryDropped);

        switch (c.outcome)
        {
            case Outcome::copied:
                EXPECT_EQ (target.loadFileAsString(), copy);
                EXPECT_EQ (library->resolvePresetFile ("User/Sub/Interrupted"), target);
                break;
            case Outcome::usersFileKept:
                EXPECT_EQ (target.loadFileAsString(), "the user's own");
                break;
            case Outcome::entryDropped:
                // The legacy preset shows again, and a later start copies it.
                EXPECT_FALSE (target.existsAsFile());
                EXPECT_EQ (library->resolvePresetFile ("User/Sub/Interrupted"), legacy);
                EXPECT_TRUE (listedIds (*library).contains ("User/Sub/Interrupted"));
                break;
            case Outcome::waits:
                EXPECT_FALSE (target.exists());
                EXPECT_EQ (temporary.loadFileAsString(), copy);
                // A start without the override moves the waiting temporary in and removes it.
                library = home.start();
                EXPECT_EQ (target.loadFileAsString(), copy) << "finished by the next start";
                EXPECT_FALSE (temporary.exists());
                break;
        }
    }
}

TEST (LegacyPresets, ACopyThatCanNeverBeMovedInLeavesItsOriginalListed)
{
    // On Windows, a target path over the system's limit whose source path fits is enough. The
    // entry must not outlive the failed move, or it hides the original for good.
    for (const auto failure : { Lumbrex::platform::MoveOutcome::failed, Lumbrex::platform::MoveOutcome::busy })
    {
        SCOPED_TRACE (failure == Lumbrex::platform::MoveOutcome::busy ? "held by another program" : "refused");
        LegacyHome home;
        write (home.legacyUser().getChildFile ("Sub/Stuck.qel"), home.preset);
        write (home.legacyUser().getChildFile ("Fine.qel"), home.preset);

        int attempts = 0;

        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE ("start " + juce::String (start));
            // Fails every move to Stuck.qel and counts the attempts. Other moves run normally.
            const Lumbrex::platform::ScopedMoveOverride stuck ([&] (const juce::File& source, const juce::File& target)
            {
                if (target.getFileName() != "Stuck.qel")
                    return std::optional<Lumbrex::platform::MoveOutcome>();

                // A move is attempted only while the temporary it moves exists.
                EXPECT_TRUE (source.existsAsFile());
                ++attempts;
                return std::optional (failure);
            });

            auto library = home.start();
            // After a failed move neither the copy nor its temporary remains.
            EXPECT_EQ (filesBelowUser (home), juce::StringArray { "Fine.qel" }) << "no copy and no temporary of Stuck";
            EXPECT_EQ (home.recorded(), juce::StringArray { "Fine.qel" });
            EXPECT_EQ (library->resolvePresetFile ("User/Sub/Stuck"), home.legacyUser().getChildFile ("Sub/Stuck.qel"));
            EXPECT_TRUE (listedIds (*library).contains ("User/Sub/Stuck"));
        }

        // At least one attempt per start: the failure is not remembered across starts.
        EXPECT_GE (attempts, 2) << "tried again at the next start";

        // The override is gone, so this start moves Stuck.qel in.
        auto library = home.start();
        EXPECT_EQ (filesBelowUser (home), (juce::StringArray { "Fine.qel", "Sub/Stuck.qel" })) << "copied once it can be";
        EXPECT_EQ (home.recorded(), (juce::StringArray { "Fine.qel", "Sub/Stuck.qel" }));
    }
}

TEST (LegacyPresets, ALeftoverThatCannotGoKeepsItsPresetOutOfTheRecord)
{
    // Recorded, a left-over temporary would pass for a copy an earlier start never moved in, and
    // come back after the user deletes the preset. Here a folder with a file in it stands in for
    // a temporary that another program holds.
    LegacyHome home;
    write (home.legacyUser().getChildFile ("Saved.qel"), home.preset);
    write (home.rootUser().getChildFile ("Saved.qel"), "the user's own");
    const auto leftover = Lumbrex::files::recoverableTemporaryFor (home.rootUser().getChildFile ("Saved.qel"));
    // A folder that has a file inside cannot be removed like a file, so the leftover cannot be
    // cleared.
    write (leftover.getChildFile ("held"), "held");

    auto library = home.start();
    // The user's file at the target would otherwise be recorded, as in CopiesFromBeforeTheRecord.
    EXPECT_FALSE (home.recorded().contains ("Saved.qel")) << "waits for a start that can clear it";
    EXPECT_EQ (home.rootUser().getChildFile ("Saved.qel").loadFileAsString(), "the user's own");

    ASSERT_TRUE (leftover.deleteRecursively());
    // Once the leftover is cleared, the next start records the name with the user's file standing
    // for it.
    library = home.start();
    EXPECT_TRUE (home.recorded().contains ("Saved.qel"));
    EXPECT_EQ (home.rootUser().getChildFile ("Saved.qel").loadFileAsString(), "the user's own");
}

TEST (LegacyPresets, CopiesWaitingForARecordThatCannotBeWrittenStayForTheNextStart)
{
    // A copy that cannot be moved in gives its entry back, and its temporary goes, once the record
    // says so. Should that write fail, the entry is still on disk: the temporary stays, or the
    // entry would hide its legacy file with no copy ever to appear.
    const struct
    {
        const char* description;
        bool recordedByAnEarlierStart;
    } cases[] = {
        { "a copy an earlier start recorded, the first write failing", true },
        { "a copy of this start, the second write failing", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        LegacyHome home;
        write (home.legacyUser().getChildFile ("Sub/X.qel"), home.preset);
        const auto target = home.rootUser().getChildFile ("Sub/X.qel");
        const auto temporary = Lumbrex::files::recoverableTemporaryFor (target);

        // Starts with the forty long names, about 6.2 KB, so any rewrite of the record exceeds the
        // 4096-byte limit.
        auto record = namesTheFullDiskRecordCannotHold().joinIntoString ("\n") + "\n";

        if (c.recordedByAnEarlierStart)
        {
            // An entry and a waiting temporary, as left by a start that ended before its move.
            record << "Sub/X.qel\n";
            write (temporary, home.preset);
        }

        write (home.recordFile(), record);

        {
            std::unique_ptr<vyn::test::ScopedFileSizeLimit> fullDisk;
            // On the first move it installs the size limit and then fails the move, so the record
            // write that would drop the entry fails. The limit lasts until the end of this block.
            const Lumbrex::platform::ScopedMoveOverride failing ([&fullDisk] (const juce::File&, const juce::File&)
            {
                fullDisk = std::make_unique<vyn::test::ScopedFileSizeLimit> (4096);
                EXPECT_TRUE (fullDisk->isApplied());
                return std::optional (Lumbrex::platform::MoveOutcome::failed);
            });

            auto library = home.start();
        }

        // In the second case the record was written with Sub/X.qel before the move, while there
        // was no limit yet, and the later write dropping it failed.
        EXPECT_TRUE (home.recorded().contains ("Sub/X.qel")) << "the record on disk still names it";
        EXPECT_TRUE (temporary.existsAsFile()) << "so its copy stays";
        EXPECT_FALSE (target.exists());

        auto library = home.start();
        // Without the limit or the override, the next start completes the move.
        EXPECT_EQ (target.loadFileAsString(), home.legacyUser().getChildFile ("Sub/X.qel").loadFileAsString())
            << "moved in by the next start";
        EXPECT_FALSE (temporary.exists());
    }
}

TEST (LegacyPresets, APathInBothLegacyFoldersWaitsForTheRecordLikeEveryOther)
{
    // Windows and macOS have a per-user and an all-users legacy folder, which may hold the same
    // path. The second must not take the first's copy, still waiting for its record entry, for
    // one that an earlier start left: while the record cannot be written, nothing is copied.
    LegacyHome home;
    write (home.legacyUser().getChildFile ("Both.qel"), home.preset);
    // Different content from the per-user file (30 against 10), so the check shows which one was
    // copied.
    write (home.sharedLegacyUser().getChildFile ("Both.qel"), vyn::test::presetDocument (vyn::test::param ("tubeMix", "30")));

    for (const auto& name : namesTheFullDiskRecordCannotHold())
        write (home.legacyUser().getChildFile (name), home.preset);

    ASSERT_TRUE (home.rootUser().createDirectory());

    {
        // The limit keeps the record from being written, because it would hold more than forty
        // long names.
        const vyn::test::ScopedFileSizeLimit fullDisk (4096);
        ASSERT_TRUE (fullDisk.isApplied());
        auto library = home.start();

        EXPECT_EQ (filesBelowUser (home), juce::StringArray()) << "no copy and no temporary";
        // Without any copy, the id resolves to the per-user legacy file.
        EXPECT_EQ (library->resolvePresetFile ("User/Both"), home.legacyUser().getChildFile ("Both.qel"));
    }

    EXPECT_FALSE (home.recordFile().exists());

    auto library = home.start();
    EXPECT_EQ (home.rootUser().getChildFile ("Both.qel").loadFileAsString(),
               home.legacyUser().getChildFile ("Both.qel").loadFileAsString()) << "the per-user folder's, searched first";
    EXPECT_TRUE (home.recorded().contains ("Both.qel"));
    // 41 files: the forty long names plus one Both.qel.
    EXPECT_EQ (filesBelowUser (home).size(), 41);
}

TEST (LegacyPresets, APresetSavedAtTheTargetJustBeforeTheMoveIsKept)
{
    // Another instance saves a preset of the copy's name in the instant between the last look at
    // the target and the move: the user's bytes stay, whichever way the file system moves.
    const std::string users = "<VYNParamsV3_RESET>\r\n  <PARAM id=\"tubeMix\" value=\"77\"/>\r\n</VYNParamsV3_RESET>\n\xc3\xa9";

    for (const auto withoutOneStepMove : { false, true })
    {
        for (const auto interrupted : { false, true })
        {
            SCOPED_TRACE (juce::String (interrupted ? "a copy an earlier start recorded" : "a new copy")
                          + (withoutOneStepMove ? ", moved by linking" : ", moved in one step"));
            LegacyHome home;
            write (home.legacyUser().getChildFile ("Warm.qel"), home.preset);
            const auto target = home.rootUser().getChildFile ("Warm.qel");
            const auto temporary = Lumbrex::files::recoverableTemporaryFor (target);

            if (interrupted)
            {
                write (home.recordFile(), "Warm.qel\n");
                write (temporary, home.preset);
            }

            int moves = 0;
            // On the first move to the target, the user's bytes are saved there first. Returning
            // nullopt then lets the real move run against an occupied target.
            const Lumbrex::platform::ScopedMoveOverride saveFirst ([&] (const juce::File&, const juce::File& to)
            {
                if (to == target && ++moves == 1)
                    EXPECT_TRUE (target.replaceWithData (users.data(), users.size()));

                return std::optional<Lumbrex::platform::MoveOutcome>();
            }, withoutOneStepMove);

            auto library = home.start();

            // Exactly one move is attempted, and the occupied target is not retried.
            EXPECT_EQ (moves, 1);
            juce::MemoryBlock bytes;
            ASSERT_TRUE (target.loadFileAsData (bytes));
            EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), users) << "byte for byte";
            // The temporary is removed rather than placed elsewhere.
            EXPECT_FALSE (temporary.exists());
            EXPECT_EQ (home.recorded(), juce::StringArray { "Warm.qel" }) << "the user's file stands for the entry";
            EXPECT_EQ (library->resolvePresetFile ("User/Warm"), target);
        }
    }
}

// A valid entry is a relative path of plain names ending in ".qel" in any letter case, and it may
// contain spaces. Separators other than single slashes, "." and ".." steps, colons and control
// characters make it invalid.
TEST (LegacyPresets, RecordEntriesAreRelativePathsOfNames)
{
    const struct
    {
        const char* entry;
        bool valid;
    } cases[] = {
        { "Warm.qel", true },
        { "Sub/Warm.qel", true },
        { "Live/Set 2/Lead.QEL", true },
        { " Spaced .qel", true },
        { "", false },
        { "Warm", false },
        { "Warm.qel.bak", false },
        { "../Warm.qel", false },
        { "Sub/../Warm.qel", false },
        { "a..b.qel", false },
        { "/Warm.qel", false },
        { "Sub/", false },
        { "Sub//Warm.qel", false },
        { "./Warm.qel", false },
        { "Sub/./Warm.qel", false },
        { "Sub\\Warm.qel", false },
        { "C:Warm.qel", false },
        { "Tab\tWarm.qel", false },
        { "Line\nWarm.qel", false },
        { "Del\x7fWarm.qel", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.entry + "\"");
        EXPECT_EQ (LegacyPresetRecord::isValidEntry (c.entry), c.valid);

        LegacyPresetRecord record;
        // add accepts exactly the valid entries, and contains finds only those that were added.
        EXPECT_EQ (record.add (c.entry), c.valid);
        EXPECT_EQ (record.contains (c.entry), c.valid);
    }

    // A 5000-character name is refused, so entry length has a bound.
    EXPECT_FALSE (LegacyPresetRecord::isValidEntry (juce::String::repeatedString ("x", 5000) + ".qel")) << "bounded";

    LegacyPresetRecord record;
    EXPECT_TRUE (record.add ("Warm.qel"));
    EXPECT_FALSE (record.add ("Warm.qel")) << "once";
    // Matching follows the file system's letter-case rule.
    EXPECT_EQ (record.contains ("warm.qel"), ! juce::File::areFileNamesCaseSensitive())
        << "letter case as the file system takes it";
}

TEST (LegacyPresets, ScansAreBounded)
{
    vyn::test::TemporaryFolder folder;

    // A link back to the folder itself would make a following walk endless.
    write (folder["top.qel"]);
    // A link inside the folder back to the folder itself.
    std::filesystem::create_directory_symlink (std::filesystem::u8path (folder.get().getFullPathName().toStdString()),
                                               std::filesystem::u8path (folder["loop"].getFullPathName().toStdString()));

    auto deep = folder.get();
    // Ten nested levels, d1 to d10, each holding one preset.
    for (int level = 1; level <= 10; ++level)
    {
        deep = deep.getChildFile ("d" + juce::String (level));
        write (deep.getChildFile ("level" + juce::String (level) + ".qel"));
    }

    // With a depth bound of three, the result is top.qel plus level1 to level3. top.qel appears
    // once, so the loop yields no duplicates.
    const auto found = Lumbrex::files::findFilesBelow (folder.get(), "*.qel", { 1000, 3 });
    juce::StringArray names;
    for (const auto& file : found)
        names.add (file.getFileName());
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { "level1.qel", "level2.qel", "level3.qel", "top.qel" }));

    for (int i = 0; i < 40; ++i)
        write (folder["flat" + juce::String (i) + ".qel"]);

    // Forty flat files against a count bound of 20: the result never exceeds the bound.
    EXPECT_LE (Lumbrex::files::findFilesBelow (folder.get(), "*.qel", { 20, 8 }).size(), 20);
}

//==============================================================================
TEST (PresetLibraryWithoutRoot, EveryOperationFailsHarmlessly)
{
    vyn::test::TemporaryFolder folder;
    const auto aFile = folder["appdata-is-a-file"];
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    // A path under the file-system root, whose existence is compared before and after.
    const juce::File filesystemRoot ("/");
    const auto underFilesystemRoot = filesystemRoot.getChildFile ("Lumbrex");
    const auto existedBefore = underFilesystemRoot.exists();

    // No app data at all, the file-system root, and a plain file: none of them gives a presets
    // root.
    for (const auto& appData : { juce::File(), filesystemRoot, aFile })
    {
        SCOPED_TRACE (describe (appData).toStdString());
        // Redirects app data for the lifetime of this loop pass.
        Lumbrex::platform::ScopedAppDataOverride override (appData, {});
        vyn::test::ParameterHost host;
        // Cleared so that only this library's attempt can set it.
        factoryPresetsUpdateFailed.store (false);

        PresetLibrary library (host.state, "Vyn");

        EXPECT_FALSE (library.hasRootFolder());
        // The library reports that factory presets could not be installed.
        EXPECT_TRUE (factoryPresetsUpdateFailed.load()) << "no factory presets could be installed";
        EXPECT_EQ (describe (library.resolvePresetFile ("Factory/Default")), describe ({}));
        EXPECT_EQ (describe (library.resolvePresetFile ("Default")), describe ({}));
        EXPECT_EQ (describe (resolvePresetIdToFile (library, "User/Warm")), describe ({}));
        EXPECT_FALSE (library.loadPresetFile (library.resolvePresetFile ("Factory/Default")));
        EXPECT_FALSE (library.ensureFactoryPresetFiles());
        EXPECT_EQ (underFilesystemRoot.exists(), existedBefore) << "nothing is written below the file-system root";
    }

    // The plain file given as app data is neither removed nor replaced by a folder.
    EXPECT_TRUE (aFile.existsAsFile());
}

TEST (PresetLibraryWithoutRoot, ProductNameMustBeAPlainFolderName)
{
    const juce::File base ("/tmp/base");
    // A valid name gives the Presets folder two levels below the base.
    EXPECT_EQ (PresetLibrary::presetsRootFor (base, "Vyn"), base.getChildFile ("Lumbrex/Vyn/Presets"));

    // Empty, blank, dot names, names with separators and a drive prefix all give no root.
    for (auto* product : { "", " ", ".", "..", "a/b", "a\\b", "C:" })
    {
        SCOPED_TRACE (product);
        EXPECT_EQ (describe (PresetLibrary::presetsRootFor (base, product)), describe ({}));
    }
}

//==============================================================================
TEST (TemporaryFiles, NamesAreNeverPresets)
{
    vyn::test::TemporaryFolder folder;
    const auto target = folder["Warm.qel"];

    Lumbrex::files::TemporarySibling temporary (target);
    const auto name = temporary.getFile().getFileName();

    EXPECT_EQ (temporary.getFile().getParentDirectory(), folder.get());
    EXPECT_FALSE (name.endsWithIgnoreCase (".qel")) << name;
    EXPECT_FALSE (name.matchesWildcard ("*.qel", true));
    // The name starts with a dot, then the target's name and another dot, and never ends in
    // ".qel", so scans for presets skip it.
    EXPECT_TRUE (name.startsWith (".Warm.qel."));
    EXPECT_TRUE (Lumbrex::files::isOwnTemporaryFile (temporary.getFile()));
}

TEST (TemporaryFiles, NamesStayShortForLongTargets)
{
    vyn::test::TemporaryFolder folder;

    // Four-byte characters, so that a cut by bytes would land inside one; 250 and 255 bytes.
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");

    // 61 four-byte characters plus "ab.qel" is 250 bytes. 251 letters plus ".qel" is 255. 62
    // four-byte characters plus "aaa.qel" is 255.
    for (const auto& targetName : { juce::String::repeatedString (emoji, 61) + "ab.qel",
                                    juce::String::repeatedString ("n", 251) + ".qel",
                                    juce::String::repeatedString (emoji, 62) + "aaa.qel" })
    {
        SCOPED_TRACE ((int) targetName.getNumBytesAsUTF8());
        Lumbrex::files::TemporarySibling temporary (folder[targetName]);
        const auto name = temporary.getFile().getFileName();

        // Even a 255-byte target gives a name of at most 100 bytes.
        EXPECT_LE (name.getNumBytesAsUTF8(), (size_t) 100);
        EXPECT_TRUE (name.startsWith ("." + targetName.substring (0, 4))) << name;
        // Cut at a character boundary, so the shortened name stays valid UTF-8.
        EXPECT_TRUE (Lumbrex::xml::isValidUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()));
        EXPECT_FALSE (name.endsWithIgnoreCase (".qel"));
        EXPECT_TRUE (Lumbrex::files::isOwnTemporaryFile (temporary.getFile()));

        // The name must be one the file system accepts for a new file.
        juce::FileOutputStream out (temporary.getFile());
        EXPECT_TRUE (out.openedOk()) << "a name the file system takes";
    }
}

TEST (TemporaryFiles, OnlyOwnStaleTemporariesAreSwept)
{
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

    const auto user = sandbox.presetsRoot().getChildFile ("User");
    const auto factory = sandbox.presetsRoot().getChildFile ("Factory");
    // Old enough to count as stale. A fresh temporary may still be in the middle of a write.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5.0);

    const struct
    {
        juce::File file;
        bool old, swept;
    } cases[] = {
        { user.getChildFile (".Warm.qel.0123456789abcdef.vyn-tmp"), true, true },
        { factory.getChildFile (".Default.qel.fedcba9876543210.vyn-tmp"), true, true },
        { sandbox.presetsRoot().getChildFile (".marker.txt.00000000000000ff.vyn-tmp"), true, true },
        { user.getChildFile (".Fresh.qel.0123456789abcdef.vyn-tmp"), false, false }, // maybe mid-write
        { user.getChildFile ("Warm.qel"), true, false },
        { user.getChildFile ("Warm_temp1a2b3c.qel"), true, false },
        { user.getChildFile (".Warm.qel.vyn-tmp"), true, false },
        { user.getChildFile (".Warm.qel.0123456789ABCDEG.vyn-tmp"), true, false },
        { user.getChildFile ("Sub/.Deep.qel.0123456789abcdef.vyn-tmp"), true, false }, // only the folders themselves
    };

    for (const auto& c : cases)
    {
        write (c.file, "x");

        // Moves the modification time back so the sweep sees it as stale.
        if (c.old)
        {
            ASSERT_TRUE (c.file.setLastModificationTime (longAgo));
        }
    }

    // Constructing the library runs the sweep.
    PresetLibrary library (host.state, "Vyn");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_EQ (c.file.exists(), ! c.swept);
    }
}

TEST (MoveWithoutReplacing, NeverReplacesWhatStandsAtTheTarget)
{
    // Both ways the system may move: in one step, and by linking where the file system lacks that.
    for (const auto withoutOneStepMove : { false, true })
    {
        // No move function, only the choice of the moving way for every case below.
        const Lumbrex::platform::ScopedMoveOverride way ({}, withoutOneStepMove);

        const struct
        {
            const char* description;
            std::function<void (const juce::File& target)> atTarget;
            Lumbrex::platform::MoveOutcome expected;
        } cases[] = {
            { "nothing", [] (const juce::File&) {}, Lumbrex::platform::MoveOutcome::moved },
            { "a file", [] (const juce::File& target) { write (target, "the user's"); }, Lumbrex::platform::MoveOutcome::targetExists },
            { "an empty folder", [] (const juce::File& target) { ASSERT_TRUE (target.createDirectory()); },
              Lumbrex::platform::MoveOutcome::targetExists },
            { "a link to nothing", [] (const juce::File& target)
              { ASSERT_TRUE (target.getSiblingFile ("missing").createSymbolicLink (target, false)); },
              Lumbrex::platform::MoveOutcome::targetExists },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.description) + (withoutOneStepMove ? ", by linking" : ", in one step"));
            vyn::test::TemporaryFolder folder;
            const auto source = folder["source.tmp"], target = folder["Target.qel"];
            write (source, "the copy");
            c.atTarget (target);
            // A snapshot before the move, so a refused move can be shown to change nothing.
            const auto before = filesBelow (folder.get());

            const auto outcome = Lumbrex::platform::moveWithoutReplacing (source, target);
            EXPECT_EQ (outcome, c.expected);

            if (c.expected == Lumbrex::platform::MoveOutcome::moved)
            {
                EXPECT_FALSE (source.exists());
                EXPECT_EQ (target.loadFileAsString(), "the copy");
            }
            else
            {
                EXPECT_EQ (filesBelow (folder.get()), before) << "nothing changed";
            }
        }

        vyn::test::TemporaryFolder folder;
        // A missing source fails and creates nothing at the target.
        EXPECT_EQ (Lumbrex::platform::moveWithoutReplacing (folder["missing"], folder["Target.qel"]),
                   Lumbrex::platform::MoveOutcome::failed);
        EXPECT_FALSE (folder["Target.qel"].exists());
    }
}

TEST (ReadOnlyMark, IsHonouredForFilesAndFolders)
{
    vyn::test::TemporaryFolder folder;
    const auto file = folder["Preset.qel"];
    ASSERT_TRUE (file.replaceWithText ("x"));

    // canWriteTo accepts both an existing file and an existing folder.
    EXPECT_TRUE (Lumbrex::files::canWriteTo (file));
    EXPECT_TRUE (Lumbrex::files::canWriteTo (folder.get()));
    EXPECT_FALSE (Lumbrex::platform::isMarkedReadOnly (file));
    EXPECT_FALSE (Lumbrex::platform::isMarkedReadOnly (folder["missing"]));
    // A missing path or an empty File cannot be written.
    EXPECT_FALSE (Lumbrex::files::canWriteTo (folder["missing"]));
    EXPECT_FALSE (Lumbrex::files::canWriteTo (juce::File()));

    {
        // ScopedReadOnly sets the read-only mark for this block.
        vyn::test::ScopedReadOnly readOnly (file);
        EXPECT_TRUE (Lumbrex::platform::isMarkedReadOnly (file));
        EXPECT_FALSE (Lumbrex::files::canWriteTo (file)) << "even for a process the system would let write";
    }

    {
        vyn::test::ScopedReadOnly readOnly (folder.get());
        EXPECT_FALSE (Lumbrex::files::canWriteTo (folder.get()));
        // Under a read-only folder, creating nested folders fails and leaves no partial "a".
        EXPECT_FALSE (Lumbrex::files::createFolderWithParents (folder["a/b"]));
        EXPECT_FALSE (folder["a"].exists());
    }

    EXPECT_TRUE (Lumbrex::files::createFolderWithParents (folder["a/b"]));
    EXPECT_TRUE (folder["a/b"].isDirectory());
    // A path below a regular file cannot be created.
    EXPECT_FALSE (Lumbrex::files::createFolderWithParents (file.getChildFile ("below-a-file")));
}
