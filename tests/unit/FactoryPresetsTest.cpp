/*
 * Tests that factory presets are installed below a presets root: the embedded entries from
 * buildEmbeddedPresetList are written into a Factory folder, a marker file lists the relative
 * paths of a complete install, and files named by an older marker that are no longer shipped are
 * deleted. Each test runs in an AppDataSandbox with a ParameterHost; installs run either by
 * constructing a PresetLibrary or by calling installFactoryPresets directly. The cases cover
 * restoring edited or deleted presets, which stale marker lines may delete, symbolic links, bad
 * list entries, read-only files and roots, a once-per-process forced pass counted by
 * factoryPresetFilesEnsured, and constructions on two threads. factoryPresetsUpdateFailed is the
 * shared flag the tests read to tell whether a run was complete.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace
{
// Uses ASSERT, so this must return void, and a failed write stops only this helper while failing
// the current test. Passing nullptr as the line-end argument writes the text unchanged, so the CR
// LF markers written below keep their CR LF.
void write (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// Returns an empty block when no embedded preset has that file name.
juce::MemoryBlock shippedBytes (const juce::String& fileName)
{
    const char* data = nullptr;
    int size = 0;
    return findEmbeddedPresetBytes (fileName, data, size) ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Matches by file name alone, so it works for a file in any folder. It is false when the file
// cannot be read.
bool holdsShippedBytes (const juce::File& file)
{
    juce::MemoryBlock content;
    return file.loadFileAsData (content) && content == shippedBytes (file.getFileName());
}

// Every file below a folder with its content, to show that a run changed nothing.
std::map<juce::String, juce::String> contentsBelow (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        contents[entry.getFile().getRelativePathFrom (folder)] = entry.getFile().loadFileAsString();

    return contents;
}

// The marker text a complete install must write: the shipped relative paths, sorted naturally,
// each followed by "\n", including the last one.
juce::String expectedMarker()
{
    juce::StringArray paths;
    for (const auto& entry : buildEmbeddedPresetList())
        paths.add (entry.relativePath);
    paths.sortNatural();
    return paths.joinIntoString ("\n") + "\n";
}
} // namespace

class FactoryPresetInstaller : public ::testing::Test
{
protected:
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;

    juce::File root() const { return sandbox.presetsRoot(); }
    juce::File factory() const { return root().getChildFile ("Factory"); }
    juce::File marker() const { return root().getChildFile (shippedPresetsMarkerName); }

    // The PresetLibrary is built and discarded at once; construction alone triggers the install.
    void construct() { PresetLibrary library (host.state, "Vyn"); }
    // Runs the install on the root with the full shipped list, with no PresetLibrary involved.
    void install() { PresetLibrary::installFactoryPresets (root(), buildEmbeddedPresetList()); }
};

TEST_F (FactoryPresetInstaller, FreshMachineGetsEveryPresetAndTheMarker)
{
    // Set to true first, so the check at the end shows that a complete run clears the flag.
    factoryPresetsUpdateFailed.store (true);
    construct();

    EXPECT_TRUE (root().getChildFile ("User").isDirectory());

    const auto list = buildEmbeddedPresetList();
    ASSERT_EQ (list.size(), 19u);

    juce::StringArray expectedNames;
    for (const auto& entry : list)
    {
        SCOPED_TRACE (entry.fileName);
        EXPECT_EQ (entry.relativePath, "Factory/" + entry.fileName);
        EXPECT_TRUE (holdsShippedBytes (factory().getChildFile (entry.fileName)));
        expectedNames.add (entry.fileName);
    }

    // A case-sensitive sort, which fileNamesIn must match exactly, so any extra or temporary file
    // left in Factory fails the comparison.
    expectedNames.sort (false);
    EXPECT_EQ (vyn::test::fileNamesIn (factory()), expectedNames) << "nothing else, no temporary files";

    const auto markerText = marker().loadFileAsString();
    EXPECT_EQ (markerText, expectedMarker());
    juce::StringArray lines;
    // trimEnd drops the final "\n", so addLines does not add an empty 20th line.
    lines.addLines (markerText.trimEnd());
    EXPECT_EQ (lines.size(), 19);
    EXPECT_EQ (lines[0], "Factory/Bass Huge Low End.qel");
    EXPECT_EQ (lines[18], "Factory/Vox Tube Saturation.qel");
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
}

TEST_F (FactoryPresetInstaller, EditedAndDeletedPresetsComeBack)
{
    construct();
    const auto edited = factory().getChildFile ("Bass Presence.qel");
    const auto deleted = factory().getChildFile ("Vox Presence.qel");
    ASSERT_TRUE (edited.appendText ("<!-- mine -->"));
    ASSERT_TRUE (deleted.deleteFile());

    const auto mine = factory().getChildFile ("Mine.qel");
    const auto userPreset = root().getChildFile ("User/Keep.qel");
    write (mine, "my own factory file");
    write (userPreset, "a user preset");

    // The second construction restores both presets. Mine.qel and the user preset stay because no
    // marker line names them.
    construct();

    EXPECT_TRUE (holdsShippedBytes (edited));
    EXPECT_TRUE (holdsShippedBytes (deleted));
    EXPECT_EQ (mine.loadFileAsString(), "my own factory file") << "no marker lists it";
    EXPECT_EQ (userPreset.loadFileAsString(), "a user preset");
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
}

TEST_F (FactoryPresetInstaller, StaleEntriesAreRemovedOnlyInsideFactory)
{
    construct();

    const struct
    {
        const char* line;
        juce::File file;
        // Whether the listed file is expected to be gone after construction.
        bool deleted;
    } cases[] = {
        { "Factory/Old Preset.qel", factory().getChildFile ("Old Preset.qel"), true },
        { "  \\Factory\\\\Older.qel", factory().getChildFile ("Older.qel"), true },
        { "Factory/Sub/Gone.qel", factory().getChildFile ("Sub/Gone.qel"), true },
        { "User/Keep.qel", root().getChildFile ("User/Keep.qel"), false },
        { "user/Keep2.qel", root().getChildFile ("user/Keep2.qel"), false },
        { "./User/Dot.qel", root().getChildFile ("User/Dot.qel"), false },
        { "Factory/../User/Up.qel", root().getChildFile ("User/Up.qel"), false },
        { "../Outside.qel", root().getChildFile ("../Outside.qel"), false },
        { "Loose/Thing.qel", root().getChildFile ("Loose/Thing.qel"), false },
        { "NoSlash.qel", root().getChildFile ("NoSlash.qel"), false },
        { "Factory/x:y.qel", factory().getChildFile ("x:y.qel"), false },
    };

    // A marker written with CR LF line ends is read like one written with LF.
    juce::String text = expectedMarker().replace ("\n", "\r\n");
    // Each case's file is created, and its line is appended after the shipped paths, all with CR
    // LF line ends.
    for (const auto& c : cases)
    {
        text << c.line << "\r\n";
        write (c.file, "listed");
    }
    write (marker(), text);

    construct();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (c.file.exists(), ! c.deleted);
    }

    // The rewritten marker keeps only shipped paths with LF line ends, so stale lines are listed
    // only once.
    EXPECT_EQ (marker().loadFileAsString(), expectedMarker());
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
}

TEST_F (FactoryPresetInstaller, StaleEntriesNamingAnInstalledFileLeaveItAlone)
{
    construct();
    const auto stale = factory().getChildFile ("Old.qel");
    write (stale, "old");

    // Another spelling of an installed file's path; on a file system that ignores letter case,
    // "factory/default.qel" is one as well.
    ASSERT_TRUE (factory().createSymbolicLink (factory().getChildFile ("Loop"), false));
    // Every one of these lines can reach a shipped file, so deleting by any of them would remove a
    // file the install just wrote.
    const char* const otherSpellings[] = { "./Factory/Default.qel", "Factory/./Vox Presence.qel",
                                           "Factory/Loop/Bass Presence.qel", "factory/default.qel",
                                           "Factory/DEFAULT.QEL" };

    juce::String text = expectedMarker();
    for (auto* line : otherSpellings)
        text << line << "\n";
    text << "Factory/Old.qel\n";
    write (marker(), text);

    install();

    for (const auto& entry : buildEmbeddedPresetList())
        EXPECT_TRUE (holdsShippedBytes (factory().getChildFile (entry.fileName))) << entry.fileName;

    EXPECT_FALSE (stale.exists()) << "a real stale entry still goes";
    EXPECT_EQ (marker().loadFileAsString(), expectedMarker());
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
}

TEST_F (FactoryPresetInstaller, StaleEntryThroughALinkDeletesNothing)
{
    construct();

    // Factory/Old leads into User (relative, as a user or a sync tool would make it); an old
    // marker line names a file below it.
    const auto mine = root().getChildFile ("User/Mine.qel");
    write (mine, "the user's own preset");
    // The relative target is resolved from the Factory folder, so Factory/Old leads to root/User.
    std::filesystem::create_directory_symlink ("../User", std::filesystem::u8path (factory().getChildFile ("Old").getFullPathName().toStdString()));
    // Confirms the link resolves before the test relies on it.
    ASSERT_TRUE (factory().getChildFile ("Old/Mine.qel").existsAsFile());
    write (marker(), expectedMarker() + "Factory/Old/Mine.qel\n");

    construct();

    EXPECT_EQ (mine.loadFileAsString(), "the user's own preset");
    EXPECT_TRUE (factory().getChildFile ("Old").isSymbolicLink()) << "the link itself is the user's as well";
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
}

TEST_F (FactoryPresetInstaller, FactoryFolderThatIsALinkIsNotUsed)
{
    vyn::test::TemporaryFolder elsewhere;
    const auto user = root().getChildFile ("User");

    const struct
    {
        const char* name;
        juce::File linkTarget;
    } cases[] = {
        { "Factory leads into User", user },
        { "Factory leads outside the root", elsewhere.get() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The root is rebuilt for each case so the first case's link and files do not affect the
        // second.
        ASSERT_TRUE (root().deleteRecursively());
        ASSERT_TRUE (root().createDirectory());
        write (user.getChildFile ("Default.qel"), "the user's default");
        write (elsewhere["Default.qel"], "someone else's default");
        // Creates Factory as a link pointing at the case's target folder.
        ASSERT_TRUE (c.linkTarget.createSymbolicLink (factory(), false));
        const auto before = contentsBelow (c.linkTarget);

        // Both the once-per-process pass and the refresh of every construction.
        resetFactoryPresetFilesEnsuredForTests();
        factoryPresetsUpdateFailed.store (false);
        construct();

        EXPECT_EQ (contentsBelow (c.linkTarget), before) << "nothing written into or deleted from the link's target";
        EXPECT_TRUE (factory().isSymbolicLink());
        EXPECT_FALSE (marker().exists()) << "nothing recorded as installed";
        // A run that refuses a linked Factory still counts as failed.
        EXPECT_TRUE (factoryPresetsUpdateFailed.load());
    }
}

TEST_F (FactoryPresetInstaller, MissingDataOrBadEntriesBlockCleanupAndMarker)
{
    construct();
    const auto stale = factory().getChildFile ("Old.qel");
    write (stale, "old");
    write (marker(), "Factory/Old.qel\n");

    const struct
    {
        const char* name;
        EmbeddedPresetEntry extra;
        juce::File mustNotExist;
    } cases[] = {
        { "no data for an entry", { "Nope.qel", "Factory/Nope.qel" }, factory().getChildFile ("Nope.qel") },
        { "entry below User", { "Default.qel", "User/Default.qel" }, root().getChildFile ("User/Default.qel") },
        { "entry with a parent step", { "Default.qel", "Factory/../Default.qel" }, root().getChildFile ("Default.qel") },
        { "entry without a folder", { "Default.qel", "Default.qel" }, root().getChildFile ("Default.qel") },
        { "entry escaping by a leading dot", { "Default.qel", "./User/Default.qel" }, root().getChildFile ("User/Default.qel") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto list = buildEmbeddedPresetList();
        list.push_back (c.extra);
        factoryPresetsUpdateFailed.store (false);

        PresetLibrary::installFactoryPresets (root(), list);

        EXPECT_TRUE (factoryPresetsUpdateFailed.load());
        EXPECT_TRUE (stale.existsAsFile()) << "clean-up needs a complete run";
        EXPECT_EQ (marker().loadFileAsString(), "Factory/Old.qel\n");
        EXPECT_FALSE (c.mustNotExist.exists());
    }

    // A full run with only the shipped list does clean up afterwards, which shows the earlier runs
    // were blocked only by the extra entry.
    install();
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());
    EXPECT_FALSE (stale.exists());
    EXPECT_EQ (marker().loadFileAsString(), expectedMarker());
}

TEST_F (FactoryPresetInstaller, ReadOnlyPresetBlocksTheRunUntilItCanBeWritten)
{
    construct();
    const auto locked = factory().getChildFile ("Drums Big Rooms.qel");
    const auto upToDateLocked = factory().getChildFile ("Vox Analog Crunch.qel");
    const auto stale = factory().getChildFile ("Old.qel");
    // locked now differs from the shipped bytes, so an install has to rewrite it.
    write (locked, "edited");
    write (stale, "old");
    write (marker(), "Factory/Old.qel\n");

    {
        vyn::test::ScopedReadOnly readOnly (locked);
        vyn::test::ScopedReadOnly alsoReadOnly (upToDateLocked);
        // While both guards live, locked cannot be written. The run fails and leaves the stale
        // file and the old marker in place.
        install();

        EXPECT_TRUE (factoryPresetsUpdateFailed.load());
        EXPECT_EQ (locked.loadFileAsString(), "edited");
        EXPECT_TRUE (stale.existsAsFile());
        EXPECT_EQ (marker().loadFileAsString(), "Factory/Old.qel\n");
    }

    {
        // A read-only file that is up to date counts as installed.
        vyn::test::ScopedReadOnly alsoReadOnly (upToDateLocked);
        // Only upToDateLocked is read-only now; its content already matches, so the run succeeds.
        install();

        EXPECT_FALSE (factoryPresetsUpdateFailed.load());
        EXPECT_TRUE (holdsShippedBytes (locked));
        EXPECT_TRUE (holdsShippedBytes (upToDateLocked));
        EXPECT_FALSE (stale.exists());
        EXPECT_EQ (marker().loadFileAsString(), expectedMarker());
    }
}

TEST_F (FactoryPresetInstaller, UnwritableRootChangesNothing)
{
    construct();
    // The deleted and the edited preset both give the install something to write.
    ASSERT_TRUE (factory().getChildFile ("Default.qel").deleteFile());
    write (factory().getChildFile ("FX Old Radio.qel"), "edited");
    const auto before = contentsBelow (root());

    {
        vyn::test::ScopedReadOnly readOnly (root());
        factoryPresetsUpdateFailed.store (false);
        install();
        EXPECT_TRUE (factoryPresetsUpdateFailed.load());
    }

    // The snapshot covers every file below the root, so a recreated Default.qel or a rewritten FX
    // Old Radio.qel would both show up.
    EXPECT_EQ (contentsBelow (root()), before);

    // A file where the root should be.
    vyn::test::TemporaryFolder other;
    const auto notAFolder = other["Presets"];
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    factoryPresetsUpdateFailed.store (false);
    // A root that is a plain file must fail the run and keep its content.
    PresetLibrary::installFactoryPresets (notAFolder, buildEmbeddedPresetList());
    EXPECT_TRUE (factoryPresetsUpdateFailed.load());
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");
}

TEST_F (FactoryPresetInstaller, DefaultIsForcedOncePerProcess)
{
    const auto defaultFile = factory().getChildFile ("Default.qel");
    // The modification time shows whether the file was rewritten: after longAgo it was left alone,
    // after recently it was written.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const auto recently = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1.0);

    // Up to date already, but the first construction in the process rewrites it anyway.
    ASSERT_TRUE (factory().createDirectory());
    // shippedBytes is called twice, and each call returns its own block holding the same bytes.
    ASSERT_TRUE (defaultFile.replaceWithData (shippedBytes ("Default.qel").getData(), shippedBytes ("Default.qel").getSize()));
    ASSERT_TRUE (defaultFile.setLastModificationTime (longAgo));

    // Clears the once-per-process state, so the next construction counts as the first in this
    // process.
    resetFactoryPresetFilesEnsuredForTests();
    construct();
    EXPECT_GT (defaultFile.getLastModificationTime(), recently);
    EXPECT_EQ (factoryPresetFilesEnsured.load(), 1);

    // Later constructions leave an up-to-date file alone.
    ASSERT_TRUE (defaultFile.setLastModificationTime (longAgo));
    construct();
    EXPECT_LT (defaultFile.getLastModificationTime(), recently);
    EXPECT_TRUE (holdsShippedBytes (defaultFile));

    PresetLibrary library (host.state, "Vyn");
    // The first direct call returns true while the file exists. After the delete it returns false
    // and does not recreate the file.
    EXPECT_TRUE (library.ensureFactoryPresetFiles()) << "the file exists";
    ASSERT_TRUE (defaultFile.deleteFile());
    EXPECT_FALSE (library.ensureFactoryPresetFiles()) << "once done, only looks";
    EXPECT_FALSE (defaultFile.exists());
}

TEST_F (FactoryPresetInstaller, OverlappingConstructionsAgree)
{
    resetFactoryPresetFilesEnsuredForTests();
    vyn::test::ParameterHost otherHost;

    // Two hosts construct PresetLibrary on two threads at the same time. The counter ending at 1
    // means only one of them performed the once-per-process pass, and the files and marker are
    // complete afterwards.
    std::thread first ([this] { PresetLibrary library (host.state, "Vyn"); });
    std::thread second ([&otherHost] { PresetLibrary library (otherHost.state, "Vyn"); });
    first.join();
    second.join();

    EXPECT_EQ (factoryPresetFilesEnsured.load(), 1);

    for (const auto& entry : buildEmbeddedPresetList())
        EXPECT_TRUE (holdsShippedBytes (factory().getChildFile (entry.fileName))) << entry.fileName;

    EXPECT_EQ (marker().loadFileAsString(), expectedMarker());
}

TEST (EmbeddedPresets, NamesAndLookups)
{
    // makeResourceName turns each '/', '\\', ' ' and '.' into '_'.
    EXPECT_EQ (makeResourceName ("Default.qel"), "Default_qel");
    EXPECT_EQ (makeResourceName ("Factory/Bass Huge Low End.qel"), "Factory_Bass_Huge_Low_End_qel");
    EXPECT_EQ (makeResourceName ("a\\b c.d"), "a_b_c_d");

    const char* data = nullptr;
    int size = 0;
    EXPECT_TRUE (findEmbeddedPresetBytes ("Default.qel", data, size)) << "through the source file name";
    EXPECT_EQ (juce::String::fromUTF8 (data, size), vyn::test::embeddedText ("Default_qel"));
    // The lookup ignores letter case. A miss returns false and sets size to 0.
    EXPECT_TRUE (findEmbeddedPresetBytes ("default.QEL", data, size)) << "ignoring letter case";
    EXPECT_FALSE (findEmbeddedPresetBytes ("Nope.qel", data, size));
    EXPECT_EQ (size, 0);

    vyn::test::TemporaryFolder folder;
    const auto target = folder["Factory/Default.qel"];
    // writeEmbeddedPresetFile looks up the embedded file name, so a relative path finds nothing.
    EXPECT_FALSE (writeEmbeddedPresetFile ("Factory/Default.qel", target, true)) << "no resource of that name";
    EXPECT_TRUE (writeEmbeddedPresetFile ("Default.qel", target, true));
    EXPECT_TRUE (holdsShippedBytes (target));

    ASSERT_TRUE (target.replaceWithText ("mine"));
    // With overwrite false an existing file is kept, and the call still returns true.
    EXPECT_TRUE (writeEmbeddedPresetFile ("Default.qel", target, false));
    EXPECT_EQ (target.loadFileAsString(), "mine") << "kept without overwrite";

    // Empty data is refused and no file is created. The next call shows that a missing parent
    // folder ("new") is created.
    EXPECT_FALSE (writeFileAtomically (folder["empty.txt"], "", 0));
    EXPECT_FALSE (folder["empty.txt"].exists());
    EXPECT_TRUE (writeFileAtomically (folder["new/text.txt"], "abc", 3));
    EXPECT_TRUE (fileContentEquals (folder["new/text.txt"], "abc", 3));
    // A different byte, a different length or a directory each makes fileContentEquals return
    // false.
    EXPECT_FALSE (fileContentEquals (folder["new/text.txt"], "abd", 3));
    EXPECT_FALSE (fileContentEquals (folder["new/text.txt"], "abcd", 4));
    EXPECT_FALSE (fileContentEquals (folder["new"], "abc", 3));
}
