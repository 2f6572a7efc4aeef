#include "PresetTestSupport.h"

#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace
{
void write (const juce::File& file, const juce::String& text = "<VYNParamsV3_RESET/>")
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

juce::String describe (const juce::File& file)
{
    return file.getFullPathName().isEmpty() ? juce::String ("(no file)") : file.getFullPathName();
}
} // namespace

class PresetIds : public ::testing::Test
{
protected:
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    PresetLibrary library { host.state, "Vyn" };

    juce::File root() const { return library.getRootFolder(); }
    juce::File userLegacyRoot() const { return sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }
    juce::File sharedLegacyRoot() const { return sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets"); }
};

TEST_F (PresetIds, RootLiesBelowTheUserFolder)
{
    EXPECT_EQ (root(), sandbox.presetsRoot());
    EXPECT_TRUE (root().getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (root().getChildFile ("User").isDirectory());
    EXPECT_EQ (library.getProductFolderName(), "Vyn");
}

TEST_F (PresetIds, ResolvePresetFileTable)
{
    write (root().getChildFile ("User/Warm.qel"));
    write (root().getChildFile ("Warm.qel"));
    write (root().getChildFile ("Loose.qel"));
    write (userLegacyRoot().getChildFile ("Factory/Legacy.qel"));
    write (sharedLegacyRoot().getChildFile ("Shared.qel"));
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
        { "~", none },
        { "~root", none },
        { "~root/x", none },
        { "Factory/~root", root().getChildFile ("Factory/~root.qel") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.input + "\"");
        EXPECT_EQ (describe (library.resolvePresetFile (c.input)), describe (c.expected));
    }
}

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.input + "\"");
        EXPECT_EQ (describe (resolvePresetIdToFile (library, c.input)), describe (c.expected));
    }
}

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

    const auto user = sandbox.userAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets");
    const auto shared = sandbox.allUsersAppData.getChildFile ("Lumbrex/Lumbrex VYN/Presets");
    const auto userUpper = sandbox.userAppData.getChildFile ("Lumbrex/VYN/Presets");
    const auto sharedUpper = sandbox.allUsersAppData.getChildFile ("Lumbrex/VYN/Presets");

    {
        PresetLibrary library (host.state, "Vyn");
        EXPECT_TRUE (library.findLegacyPresetRoots().isEmpty());
    }

    for (const auto& folder : { user, shared, userUpper, sharedUpper })
        ASSERT_TRUE (folder.createDirectory());

    PresetLibrary vyn (host.state, "Vyn");
    EXPECT_EQ (vyn.findLegacyPresetRoots(), (juce::Array<juce::File> { user, shared })) << "never VYN for Vyn";

    PresetLibrary other (host.state, "Other");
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
    write (legacyUser.getChildFile ("Existing.qel"), presetA);
    write (rootUser.getChildFile ("Existing.qel"), "current version");

    // Everything the preset reader would refuse stays where it is.
    vyn::test::TemporaryFolder elsewhere;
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
        PresetLibrary library (host.state, "Vyn");
    }

    EXPECT_EQ (rootUser.getChildFile ("A.qel").loadFileAsString(), legacyUser.getChildFile ("A.qel").loadFileAsString());
    EXPECT_EQ (rootUser.getChildFile ("Sub/B.qel").loadFileAsString(), legacyUser.getChildFile ("Sub/B.qel").loadFileAsString());
    EXPECT_EQ (rootUser.getChildFile ("Existing.qel").loadFileAsString(), "current version");
    EXPECT_EQ (vyn::test::fileNamesIn (rootUser), (juce::StringArray { "A.qel", "Existing.qel", "Sub" }))
        << "nothing skipped is copied, and no temporary file is left behind";

    for (const auto& c : skipped)
    {
        SCOPED_TRACE (c.name);
        const auto original = legacyUser.getChildFile (c.name);
        EXPECT_TRUE (original.exists() || original.isSymbolicLink()) << "what is skipped stays where it is";
    }

    EXPECT_TRUE (elsewhere["Private.qel"].existsAsFile());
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

TEST (LegacyPresets, ScansAreBounded)
{
    vyn::test::TemporaryFolder folder;

    // A link back to the folder itself would make a following walk endless.
    write (folder["top.qel"]);
    std::filesystem::create_directory_symlink (std::filesystem::u8path (folder.get().getFullPathName().toStdString()),
                                               std::filesystem::u8path (folder["loop"].getFullPathName().toStdString()));

    auto deep = folder.get();
    for (int level = 1; level <= 10; ++level)
    {
        deep = deep.getChildFile ("d" + juce::String (level));
        write (deep.getChildFile ("level" + juce::String (level) + ".qel"));
    }

    const auto found = Lumbrex::files::findFilesBelow (folder.get(), "*.qel", { 1000, 3 });
    juce::StringArray names;
    for (const auto& file : found)
        names.add (file.getFileName());
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { "level1.qel", "level2.qel", "level3.qel", "top.qel" }));

    for (int i = 0; i < 40; ++i)
        write (folder["flat" + juce::String (i) + ".qel"]);

    EXPECT_LE (Lumbrex::files::findFilesBelow (folder.get(), "*.qel", { 20, 8 }).size(), 20);
}

//==============================================================================
TEST (PresetLibraryWithoutRoot, EveryOperationFailsHarmlessly)
{
    vyn::test::TemporaryFolder folder;
    const auto aFile = folder["appdata-is-a-file"];
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    const juce::File filesystemRoot ("/");
    const auto underFilesystemRoot = filesystemRoot.getChildFile ("Lumbrex");
    const auto existedBefore = underFilesystemRoot.exists();

    for (const auto& appData : { juce::File(), filesystemRoot, aFile })
    {
        SCOPED_TRACE (describe (appData).toStdString());
        Lumbrex::platform::ScopedAppDataOverride override (appData, {});
        vyn::test::ParameterHost host;
        factoryPresetsUpdateFailed.store (false);

        PresetLibrary library (host.state, "Vyn");

        EXPECT_FALSE (library.hasRootFolder());
        EXPECT_TRUE (factoryPresetsUpdateFailed.load()) << "no factory presets could be installed";
        EXPECT_EQ (describe (library.resolvePresetFile ("Factory/Default")), describe ({}));
        EXPECT_EQ (describe (library.resolvePresetFile ("Default")), describe ({}));
        EXPECT_EQ (describe (resolvePresetIdToFile (library, "User/Warm")), describe ({}));
        EXPECT_FALSE (library.loadPresetFile (library.resolvePresetFile ("Factory/Default")));
        EXPECT_FALSE (library.ensureFactoryPresetFiles());
        EXPECT_EQ (underFilesystemRoot.exists(), existedBefore) << "nothing is written below the file-system root";
    }

    EXPECT_TRUE (aFile.existsAsFile());
}

TEST (PresetLibraryWithoutRoot, ProductNameMustBeAPlainFolderName)
{
    const juce::File base ("/tmp/base");
    EXPECT_EQ (PresetLibrary::presetsRootFor (base, "Vyn"), base.getChildFile ("Lumbrex/Vyn/Presets"));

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
    EXPECT_TRUE (name.startsWith (".Warm.qel."));
    EXPECT_TRUE (Lumbrex::files::isOwnTemporaryFile (temporary.getFile()));
}

TEST (TemporaryFiles, NamesStayShortForLongTargets)
{
    vyn::test::TemporaryFolder folder;

    // Four-byte characters, so that a cut by bytes would land inside one; 250 and 255 bytes.
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");

    for (const auto& targetName : { juce::String::repeatedString (emoji, 61) + "ab.qel",
                                    juce::String::repeatedString ("n", 251) + ".qel",
                                    juce::String::repeatedString (emoji, 62) + "aaa.qel" })
    {
        SCOPED_TRACE ((int) targetName.getNumBytesAsUTF8());
        Lumbrex::files::TemporarySibling temporary (folder[targetName]);
        const auto name = temporary.getFile().getFileName();

        EXPECT_LE (name.getNumBytesAsUTF8(), (size_t) 100);
        EXPECT_TRUE (name.startsWith ("." + targetName.substring (0, 4))) << name;
        EXPECT_TRUE (Lumbrex::xml::isValidUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()));
        EXPECT_FALSE (name.endsWithIgnoreCase (".qel"));
        EXPECT_TRUE (Lumbrex::files::isOwnTemporaryFile (temporary.getFile()));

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

        if (c.old)
        {
            ASSERT_TRUE (c.file.setLastModificationTime (longAgo));
        }
    }

    PresetLibrary library (host.state, "Vyn");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_EQ (c.file.exists(), ! c.swept);
    }
}

TEST (ReadOnlyMark, IsHonouredForFilesAndFolders)
{
    vyn::test::TemporaryFolder folder;
    const auto file = folder["Preset.qel"];
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (Lumbrex::files::canWriteTo (file));
    EXPECT_TRUE (Lumbrex::files::canWriteTo (folder.get()));
    EXPECT_FALSE (Lumbrex::platform::isMarkedReadOnly (file));
    EXPECT_FALSE (Lumbrex::platform::isMarkedReadOnly (folder["missing"]));
    EXPECT_FALSE (Lumbrex::files::canWriteTo (folder["missing"]));
    EXPECT_FALSE (Lumbrex::files::canWriteTo (juce::File()));

    {
        vyn::test::ScopedReadOnly readOnly (file);
        EXPECT_TRUE (Lumbrex::platform::isMarkedReadOnly (file));
        EXPECT_FALSE (Lumbrex::files::canWriteTo (file)) << "even for a process the system would let write";
    }

    {
        vyn::test::ScopedReadOnly readOnly (folder.get());
        EXPECT_FALSE (Lumbrex::files::canWriteTo (folder.get()));
        EXPECT_FALSE (Lumbrex::files::createFolderWithParents (folder["a/b"]));
        EXPECT_FALSE (folder["a"].exists());
    }

    EXPECT_TRUE (Lumbrex::files::createFolderWithParents (folder["a/b"]));
    EXPECT_TRUE (folder["a/b"].isDirectory());
    EXPECT_FALSE (Lumbrex::files::createFolderWithParents (file.getChildFile ("below-a-file")));
}
