/*
 * Tests for user presets: sanitisePresetName, which turns typed text into a file-safe base name,
 * and savePreset, getUserPresetFile and deleteUserPreset, which work on a PresetLibrary's User
 * folder inside a sandbox. Saving writes the host's live parameters as XML to a temporary file
 * that then replaces the target; it returns a numeric code and message, and fills in the preset id
 * and path only on success. The tests check the code and message for each failure, that a failure
 * leaves existing presets whole and no temporary file behind, that saved presets load back with
 * their values, and that deleting stays inside the User folder.
 */
#include "PresetTestSupport.h"

#include <core/SafeXmlReader.h>
#include <presets/UserPresets.h>
#include <state/ParameterDocument.h>

#include <gtest/gtest.h>

namespace
{
// Decodes the bytes as UTF-8, so multi-byte characters in the test literals become single
// characters instead of being read byte by byte.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (PresetNameSanitiser, Table)
{
    // A 70-character ASCII name and a 70-character name of a multi-byte character check that the
    // 64 limit counts characters, not bytes.
    const auto letters70 = juce::String::repeatedString ("a", 70);
    const auto accents70 = juce::String::repeatedString (utf8 ("\xc3\xa9"), 70);

    // Rules the table fixes: outer whitespace is trimmed; trailing ".qel" in any case, trailing
    // dots and trailing spaces are stripped repeatedly; each run of separators, reserved
    // punctuation or control characters becomes one space; inner ".." and leading dots are kept;
    // the result is cut to 64 characters and then stripped again. For example, 62 a's + " .tail"
    // is cut to 62 a's + " ." and then stripped to 62 a's. Device names such as CON, PRN, AUX,
    // NUL, COM1–9, LPT1–9, CONIN$ and CONOUT$ in any case, alone or before an extension, become
    // empty; COM0, COM10, CON2, LPT and Console survive. The suffixes in the three utf8 COM/lpt
    // cases make the name reserved, but the suffix in the last case does not.
    const struct
    {
        juce::String input, expected;
    } cases[] = {
        { "Warm", "Warm" },
        { "  Warm \t", "Warm" },
        { "Warm.qel", "Warm" },
        { "Warm.QEL", "Warm" },
        { "Warm .qel", "Warm" },
        { "Warm.qel.qel", "Warm" },
        { "Warm.qel.", "Warm" },
        { "Warm.qel .QeL", "Warm" },
        { "Warm.", "Warm" },
        { "Warm. . .", "Warm" },
        { "", "" },
        { "   ", "" },
        { "...", "" },
        { ". . .", "" },
        { " .. ", "" },
        { ".qel", "" },
        { "a/b", "a b" },
        { "a / b", "a b" },
        { "a\\b", "a b" },
        { "a:b*c?d\"e<f>g|h", "a b c d e f g h" },
        { "a\tb\n\nc", "a b c" },
        { juce::String ("Tab") + juce::String::charToString (1) + "Ctrl", "Tab Ctrl" },
        { "Esc" + juce::String::charToString (0x1b) + "Unit" + juce::String::charToString (0x1f) + "Sep", "Esc Unit Sep" },
        { "a..b", "a..b" },
        { ".hidden", ".hidden" },
        { letters70, letters70.substring (0, 64) },
        { juce::String::repeatedString ("a", 62) + " .tail", juce::String::repeatedString ("a", 62) },
        { accents70, accents70.substring (0, 64) },
        { "CON", "" },
        { "con.backup", "" },
        { "CON .txt", "" },
        { "Lpt1", "" },
        { "COM9", "" },
        { "nul", "" },
        { "aux.txt", "" },
        { "PRN", "" },
        { "CONIN$", "" },
        { "conout$.x", "" },
        { utf8 ("COM\xc2\xb9"), "" },
        { utf8 ("lpt\xc2\xb2"), "" },
        { utf8 ("Com\xc2\xb3.old"), "" },
        { "COM0", "COM0" },
        { "COM10", "COM10" },
        { "Console", "Console" },
        { "CON2", "CON2" },
        { "LPT", "LPT" },
        { utf8 ("COM\xc2\xb4"), utf8 ("COM\xc2\xb4") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.toStdString());
        // Each result is also run through the sanitiser a second time and must come back
        // unchanged.
        const auto once = sanitisePresetName (c.input);
        EXPECT_EQ (once, c.expected);
        EXPECT_EQ (sanitisePresetName (once), once) << "applying it again changes nothing";
    }
}

TEST (PresetNameSanitiser, IsIdempotentOnRandomNames)
{
    juce::StringArray pieces { ".qel", ".QEL", ".", " ", "  ", "/", "\t", "CON", "com", "1", "Warm", "a", "..", ":",
                               "-", "\r\n" };
    pieces.add (utf8 ("\xc2\xb9"));
    pieces.add (utf8 ("\xc3\xa9"));
    // A fixed seed makes the 3000 random names the same on every run, so a failure can be
    // reproduced from the name it prints.
    juce::Random random (1234);

    for (int round = 0; round < 3000; ++round)
    {
        juce::String name;
        // nextInt(12) gives 0 to 11 pieces, so empty names are among the inputs.
        const auto count = random.nextInt (12);

        for (int i = 0; i < count; ++i)
            name << pieces[random.nextInt (pieces.size())];

        const auto once = sanitisePresetName (name);
        ASSERT_EQ (sanitisePresetName (once), once) << name;
        // No output may still end in the extension, even when pieces such as ".qel", ".QEL", "."
        // and " " are stacked in any order.
        ASSERT_FALSE (once.endsWithIgnoreCase (".qel")) << name;
        ASSERT_LE (once.length(), 64);
    }
}

//==============================================================================
class PresetSave : public ::testing::Test
{
protected:
    // Members are constructed in declaration order, so the sandbox and host already exist when
    // library is built on host.state.
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    PresetLibrary library { host.state, "Vyn" };

    juce::File user() const { return library.getUserFolder(); }

    // id and path are set to non-empty values before each save, so a test that later finds them
    // empty shows that savePreset cleared them on failure.
    PresetSaveResult save (const juce::String& name)
    {
        id = "stale id";
        path = "stale path";
        return savePreset (library, name, id, path);
    }

    juce::String id, path;
};

TEST_F (PresetSave, WritesTheLiveParametersAsAPresetThatLoadsBack)
{
    host.set ("inputGain", -6.0f);
    host.set ("tubeMix", 37.5f);
    host.set ("outHighCutFreq", 9000.0f);
    // isStateA is set on the live tree only; the checks below show that it is left out of the
    // written document.
    host.state.state.setProperty ("isStateA", true, nullptr);

    // Outer spaces and the extension are removed: "  My Sound.qel " becomes "My Sound", with id
    // "User/My Sound" and file "My Sound.qel" in the User folder.
    const auto result = save ("  My Sound.qel ");
    ASSERT_EQ (result.code, 0) << result.message;
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_EQ (id, "User/My Sound");
    EXPECT_EQ (path, user().getChildFile ("My Sound.qel").getFullPathName());

    const auto xml = readPresetXml (juce::File (path));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VYNParamsV3_RESET");
    EXPECT_FALSE (xml->hasAttribute ("isStateA"));
    EXPECT_EQ (xml->getStringAttribute ("filterOffSentinelsVersion"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 12);
    // The file starts with an XML declaration naming UTF-8, followed by a CRLF line ending.
    EXPECT_TRUE (juce::File (path).loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    host.set ("inputGain", 3.0f);
    host.set ("tubeMix", 0.0f);
    // The parameters are changed first, so the load has to restore the saved values;
    // resolvePresetFile maps the returned id back to the file.
    ASSERT_TRUE (library.loadPresetFile (library.resolvePresetFile (id)));
    EXPECT_FLOAT_EQ (host.value ("inputGain"), -6.0f);
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 37.5f);
    EXPECT_FLOAT_EQ (host.value ("outHighCutFreq"), 9000.0f);

    // Saving the same name again replaces the file.
    host.set ("tubeMix", 80.0f);
    ASSERT_EQ (save ("My Sound").code, 0);
    host.set ("tubeMix", 0.0f);
    ASSERT_TRUE (library.loadPresetFile (juce::File (path)));
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 80.0f);
    EXPECT_EQ (vyn::test::fileNamesIn (user()), (juce::StringArray { "My Sound.qel" })) << "no temporary left";
}

TEST_F (PresetSave, NumbersDoNotDependOnTheLocale)
{
    // Returns null when no locale with a decimal comma is available, in which case the test is
    // skipped rather than failed.
    const auto decimalComma = vyn::test::switchToDecimalCommaLocale();

    if (decimalComma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";

    host.set ("inputGain", -6.5f);
    host.set ("tubeMix", 37.25f);
    ASSERT_EQ (save ("Comma").code, 0);

    const auto text = juce::File (path).loadFileAsString();
    // The number is written with a decimal point whatever the locale, and no comma appears
    // anywhere in the file.
    EXPECT_TRUE (text.contains ("value=\"-6.5\"")) << text;
    EXPECT_FALSE (text.contains (",")) << text;

    host.set ("inputGain", 0.0f);
    host.set ("tubeMix", 0.0f);
    ASSERT_TRUE (library.loadPresetFile (juce::File (path)));
    EXPECT_FLOAT_EQ (host.value ("inputGain"), -6.5f);
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 37.25f);
}

TEST_F (PresetSave, OverwriteCheckNamesTheFileTheSaveWrites)
{
    const auto warm = user().getChildFile ("Warm.qel");

    // For each spelling, the file getUserPresetFile reports before the save must be the file the
    // save then writes, so an overwrite check names the real target.
    for (auto* name : { "Warm", "Warm.qel", "Warm.QEL", "Warm.qel.", "Warm.qel.qel", "Warm.qel .", " Warm . qel" })
    {
        SCOPED_TRACE (name);
        const auto asked = getUserPresetFile (library, name);
        ASSERT_EQ (save (name).code, 0);
        EXPECT_EQ (juce::File (path), asked);

        // " Warm . qel" trims to "Warm . qel", which does not end in ".qel", so its file is not
        // Warm.qel; only its agreement with asked is checked.
        if (juce::String (name) != " Warm . qel")
        {
            EXPECT_EQ (asked, warm);
        }
    }

    // A name that sanitises to empty gives an empty File, and so does one that keeps "..".
    EXPECT_EQ (getUserPresetFile (library, "...").getFullPathName(), "");
    EXPECT_EQ (getUserPresetFile (library, "a..b").getFullPathName(), "") << "the save refuses it as well";
}

TEST_F (PresetSave, ResultCodes)
{
    // "CON" sanitises to an empty name, so it gets the empty-name message; "a..b" survives
    // sanitising but is refused as a path, also with code 1.
    const struct
    {
        const char* name;
        int code;
        const char* message;
    } nameCases[] = {
        { "", 1, "Preset name cannot be empty." },
        { "   ", 1, "Preset name cannot be empty." },
        { "...", 1, "Preset name cannot be empty." },
        { ". . .", 1, "Preset name cannot be empty." },
        { "CON", 1, "Preset name cannot be empty." },
        { "a..b", 1, "Invalid user preset path." },
    };

    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.name);
        const auto result = save (c.name);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        // On every failure, the stale id and path set by the fixture have been cleared.
        EXPECT_TRUE (id.isEmpty() && path.isEmpty());
    }

    // A folder (not empty) where the preset file should go: the move cannot replace it.
    ASSERT_TRUE (user().getChildFile ("X.qel").createDirectory());
    ASSERT_TRUE (user().getChildFile ("X.qel/inside.txt").replaceWithText ("x"));
    // Code 6: the temporary file was written, but it could not replace a non-empty folder.
    auto result = save ("X");
    EXPECT_EQ (result.code, 6);
    EXPECT_EQ (result.message, "Failed to replace preset target with temporary file.");
    EXPECT_TRUE (id.isEmpty() && path.isEmpty());
    EXPECT_EQ (vyn::test::fileNamesIn (user()), (juce::StringArray { "X.qel" })) << "no temporary left";

    {
        // A disk too full for the whole document: the save fails, and the preset it would have
        // replaced is still there whole.
        ASSERT_EQ (save ("Full").code, 0);
        const auto before = user().getChildFile ("Full.qel").loadFileAsString();
        host.set ("tapeMix", 45.0f);

        // For this scope, files can grow to only 64 bytes, which is too small for the temporary
        // document, so the write fails with code 5.
        const vyn::test::ScopedFileSizeLimit fullDisk (64);
        ASSERT_TRUE (fullDisk.isApplied());
        result = save ("Full");
        EXPECT_EQ (result.code, 5);
        EXPECT_EQ (result.message, "Failed while writing temporary preset file.");
        EXPECT_EQ (user().getChildFile ("Full.qel").loadFileAsString(), before);
        // A new name fails the same way, and afterwards only Full.qel and X.qel exist.
        EXPECT_EQ (save ("Other").code, 5);
        EXPECT_EQ (vyn::test::fileNamesIn (user()), (juce::StringArray { "Full.qel", "X.qel" })) << "no temporary left";
    }

    {
        const auto existing = user().getChildFile ("Locked.qel");
        ASSERT_EQ (save ("Locked").code, 0);
        const auto before = existing.loadFileAsString();
        host.set ("tapeMix", 55.0f);

        // With the existing preset read-only, the save stops with code 3 and the file's contents
        // are unchanged.
        vyn::test::ScopedReadOnly readOnly (existing);
        result = save ("Locked");
        EXPECT_EQ (result.code, 3);
        EXPECT_EQ (result.message, "Write access denied for preset target.");
        EXPECT_EQ (existing.loadFileAsString(), before) << "untouched";
    }

    {
        // With the User folder read-only, a new preset cannot be created: code 3, and no file
        // appears.
        vyn::test::ScopedReadOnly readOnly (user());
        result = save ("New");
        EXPECT_EQ (result.code, 3);
        EXPECT_FALSE (user().getChildFile ("New.qel").exists());
    }

    // A regular file named "User" where the folder should be.
    ASSERT_TRUE (user().deleteRecursively());
    ASSERT_TRUE (user().replaceWithText ("not a folder"));
    result = save ("Anything");
    // Code 2: the folder cannot be created because a file is in the way, and that file is left as
    // it was.
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Failed to create preset parent directory.");
    EXPECT_EQ (user().loadFileAsString(), "not a folder");

    // A missing User folder is created.
    ASSERT_TRUE (user().deleteFile());
    EXPECT_EQ (save ("Anything").code, 0);
    EXPECT_TRUE (user().getChildFile ("Anything.qel").existsAsFile());
}

TEST (PresetSaveWithoutRoot, IsRefused)
{
    // Both folder overrides are empty, so there is no root for user presets: save gives code 1,
    // getUserPresetFile gives an empty File, and delete returns false.
    Lumbrex::platform::ScopedAppDataOverride noFolders ({}, {});
    vyn::test::ParameterHost host;
    PresetLibrary library (host.state, "Vyn");

    juce::String id, path;
    const auto result = savePreset (library, "Warm", id, path);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "Invalid user preset path.");
    EXPECT_EQ (getUserPresetFile (library, "Warm").getFullPathName(), "");
    EXPECT_FALSE (deleteUserPreset (library, "User/Warm"));
}

//==============================================================================
TEST (PresetDelete, Table)
{
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    PresetLibrary library (host.state, "Vyn");

    const auto user = library.getUserFolder();
    // Sets up plain files, a nested Sub/Deep.qel and a directory named Folder.qel, and requires
    // the factory Default.qel to exist so the refusal rows can check it survives.
    for (auto* name : { "Warm.qel", "Cold.qel", "Sub/Deep.qel" })
    {
        ASSERT_TRUE (user.getChildFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (user.getChildFile (name).replaceWithText ("x"));
    }
    ASSERT_TRUE (user.getChildFile ("Folder.qel").createDirectory());
    const auto factoryDefault = library.getFactoryFolder().getChildFile ("Default.qel");
    ASSERT_TRUE (factoryDefault.existsAsFile());

    // Rows run in order against the same folder, so the second "User/Warm" row finds the file
    // already gone and returns false. Only ids that begin exactly with "User/" delete anything;
    // factory ids, bare names, a leading space, ".." escapes, missing files and directories are
    // refused, while a ".qel" suffix on the id and subfolders are accepted.
    const struct
    {
        const char* id;
        bool deleted;
        juce::File file;
    } cases[] = {
        { "Factory/Default", false, factoryDefault },
        { "Warm", false, user.getChildFile ("Warm.qel") },
        { " User/Warm", false, user.getChildFile ("Warm.qel") },
        { "User/../Factory/Default", false, factoryDefault },
        { "User/Missing", false, {} },
        { "User/Folder", false, user.getChildFile ("Folder.qel") },
        { "User/Warm", true, user.getChildFile ("Warm.qel") },
        { "User/Warm", false, {} },
        { "User/Cold.qel", true, user.getChildFile ("Cold.qel") },
        { "User/Sub/Deep", true, user.getChildFile ("Sub/Deep.qel") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (deleteUserPreset (library, c.id), c.deleted);

        // A row with a default File has nothing on disk to check, so only the return value counts.
        if (c.file.getFullPathName().isNotEmpty())
        {
            EXPECT_EQ (c.file.exists(), ! c.deleted);
        }
    }
}

TEST_F (PresetSave, NeverWritesADocumentTheReaderRefuses)
{
    // A pad on the live tree makes the document as large as wanted; every byte of it counts once.
    auto saveWithPad = [this] (int padLength)
    {
        host.state.state.setProperty ("pad", juce::String::repeatedString ("p", padLength), nullptr);
        return save ("Big");
    };

    ASSERT_EQ (saveWithPad (1000).code, 0);
    const auto file = user().getChildFile ("Big.qel");
    // Worked number: if the file with a 1000-character pad is S bytes, a pad of 1000 + maxBytes −
    // S makes the file exactly maxBytes, since each pad character adds one byte.
    const auto atLimit = 1000 + (int) Lumbrex::xml::presetFileLimits.maxBytes - (int) file.getSize();

    ASSERT_EQ (saveWithPad (atLimit).code, 0);
    EXPECT_EQ ((std::size_t) file.getSize(), Lumbrex::xml::presetFileLimits.maxBytes);
    EXPECT_TRUE (library.loadPresetFile (file)) << "the largest document the reader takes";
    const auto before = file.loadFileAsString();

    // One byte over the limit: the save refuses with code 7 before touching the existing file.
    const auto result = saveWithPad (atLimit + 1);
    EXPECT_EQ (result.code, 7);
    EXPECT_EQ (result.message, PresetSaveMessages::cannotSerialise);
    EXPECT_TRUE (id.isEmpty() && path.isEmpty());
    EXPECT_EQ (file.loadFileAsString(), before) << "untouched";
    EXPECT_EQ (vyn::test::fileNamesIn (user()), (juce::StringArray { "Big.qel" })) << "no temporary left";
}

TEST_F (PresetSave, NamesUpToTheFileSystemLimitAreSaved)
{
    // 61 four-byte characters and two letters: 63 characters, a 250-byte file name with ".qel".
    const auto name = juce::String::repeatedString (utf8 ("\xf0\x9f\x98\x80"), 61) + "ab";
    ASSERT_EQ (sanitisePresetName (name), name);
    // In UTF-8, 61·4 + 2 + 4 = 250 bytes.
    ASSERT_EQ ((name + ".qel").getNumBytesAsUTF8(), (size_t) 250);

    host.set ("tubeMix", 42.0f);
    const auto result = save (name);
    ASSERT_EQ (result.code, 0) << result.message;
    // The file is named by the unchanged name plus the extension, so save does not shorten or
    // rewrite names that are long in bytes but within 64 characters.
    EXPECT_EQ (juce::File (path), user().getChildFile (name + ".qel"));

    host.set ("tubeMix", 0.0f);
    ASSERT_TRUE (library.loadPresetFile (juce::File (path)));
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 42.0f);
    EXPECT_EQ (vyn::test::fileNamesIn (user()), (juce::StringArray { name + ".qel" })) << "no temporary left";
}
