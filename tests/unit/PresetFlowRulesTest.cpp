// The save and delete flows' decisions and texts, without a window.

#include <editor/PresetFlowRules.h>
#include <presets/UserPresets.h>

#include <gtest/gtest.h>

using presetFlows::DeleteDecision;
using presetFlows::Notice;

TEST (SaveSuggestion, NameTable)
{
    struct Case
    {
        const char* activeId;
        const char* suggestion;
    };

    // The default id is matched with any case and after trimming, so "factory/DEFAULT" still gives
    // My Preset. The id is split at its last '/' only when there is text on both sides, so
    // "/Leading" and "User/" stay whole.
    const Case cases[] {
        { "", "My Preset" },
        { "   ", "My Preset" },
        { "Factory/Default", "My Preset" },
        { "factory/DEFAULT", "My Preset" },
        { "  Factory/Default  ", "My Preset" },
        { "Factory/Bass Presence", "Bass Presence" },
        { "User/Warm Keys", "Warm Keys" },
        { "User/Sub/Deep", "Deep" },              // the name after the last '/'
        { "Default", "Default" },                 // no folder: the whole id
        { "Loose Preset", "Loose Preset" },
        { " User/Padded ", "Padded" },            // trimmed before splitting
        { "/Leading", "/Leading" },               // does not split: whole trimmed id
        { "User/", "User/" },
        { "Factory/Default/Other", "Other" },     // only the exact default id gives the default name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active id '") + c.activeId + "'");
        EXPECT_EQ (presetFlows::suggestedSaveName (c.activeId), c.suggestion);
    }
}

TEST (SaveResultNotice, CodeTable)
{
    // The one message shared by every failing code except the invalid-name one.
    const juce::String tryAgain = "We couldn't save your preset. Please try again.";

    struct Case
    {
        int code;
        const char* title;
        juce::String message;
    };

    // Code 1 is the invalid name, codes 2 to 6 share one notice, and code 7 has its own title with
    // the shared message.
    const Case cases[] {
        { 0, "", "" },
        { 1, "Invalid Name", "This preset name can't be used. Please choose another name." },
        { 2, "Preset not saved", tryAgain },
        { 3, "Preset not saved", tryAgain },
        { 4, "Preset not saved", tryAgain },
        { 5, "Preset not saved", tryAgain },
        { 6, "Preset not saved", tryAgain },
        { 7, "Save Failed", tryAgain },
        // Codes the save does not give today still never read as success.
        { 8, "Preset not saved", tryAgain },
        { -1, "Preset not saved", tryAgain },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + juce::String (c.code));
        const auto notice = presetFlows::noticeForSaveResult (c.code);
        EXPECT_EQ (notice.title, c.title);
        EXPECT_EQ (notice.message, c.message);
        // Only code 0 gives an empty notice, so a caller can use isEmpty to decide whether to show
        // anything.
        EXPECT_EQ (notice.isEmpty(), c.code == 0);
    }

    // The named helpers must equal the notices for codes 1 and 2, so both paths show the same
    // texts.
    EXPECT_EQ (presetFlows::invalidNameNotice(), presetFlows::noticeForSaveResult (1));
    EXPECT_EQ (presetFlows::saveUnavailableNotice(), presetFlows::noticeForSaveResult (2));
}

// Compares every internal message constant with the notice for each of codes 1 to 7.
TEST (SaveResultNotice, TheSaveOwnMessageIsNeverShown)
{
    // Every message the save can give is for developers; the user sees one of three fixed texts.
    for (auto* internal : { PresetSaveMessages::emptyName, PresetSaveMessages::invalidPath,
                            PresetSaveMessages::cannotCreateFolder, PresetSaveMessages::accessDenied,
                            PresetSaveMessages::cannotSerialise, PresetSaveMessages::writeFailed,
                            PresetSaveMessages::cannotReplace, PresetSaveMessages::missingAfterCommit })
        for (int code = 1; code <= 7; ++code)
            EXPECT_NE (presetFlows::noticeForSaveResult (code).message, internal) << code;
}

TEST (SaveOverwrite, QuestionShowsTheSanitisedName)
{
    // The question wraps the name in straight double quotes.
    EXPECT_EQ (presetFlows::overwriteQuestion ("Warm Keys"), "\"Warm Keys\" already exists. Overwrite it?");
    // What the flow passes in is the sanitised name, not what was typed.
    EXPECT_EQ (presetFlows::overwriteQuestion (sanitisePresetName ("  Warm/Keys.QEL ")),
               "\"Warm Keys\" already exists. Overwrite it?");
}

TEST (DeleteDecision, ActiveIdTable)
{
    using Kind = DeleteDecision::Kind;

    struct Case
    {
        const char* activeId;
        Kind kind;
        const char* text;   // the refusal's message, or the question
    };

    // Only the exact empty string counts as nothing selected; "   " goes on to the question. The
    // User folder is matched with any case. The question shows the text after the last '/', and a
    // backslash is not split on, so User\Backslash is shown whole.
    const Case cases[] {
        { "", Kind::nothingSelected, "No preset selected. Select a preset to delete." },
        { "Factory/Default", Kind::factoryPreset, "Factory presets cannot be deleted." },
        { "Factory/Bass Presence", Kind::factoryPreset, "Factory presets cannot be deleted." },
        { "Factory\\Bass Presence", Kind::factoryPreset, "Factory presets cannot be deleted." },
        { "Other/Thing", Kind::factoryPreset, "Factory presets cannot be deleted." },   // any folder but User
        { "  Factory/Default ", Kind::factoryPreset, "Factory presets cannot be deleted." },
        { "User/Warm Keys", Kind::ask, "Are you sure you want to permanently delete\n\"Warm Keys\"?" },
        { "user/lower", Kind::ask, "Are you sure you want to permanently delete\n\"lower\"?" },
        { "User\\Backslash", Kind::ask, "Are you sure you want to permanently delete\n\"User\\Backslash\"?" },
        { "User/Sub/Deep", Kind::ask, "Are you sure you want to permanently delete\n\"Deep\"?" },
        // Without a folder the question is asked; the delete itself then fails.
        { "Loose", Kind::ask, "Are you sure you want to permanently delete\n\"Loose\"?" },
        { "   ", Kind::ask, "Are you sure you want to permanently delete\n\"   \"?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active id '") + c.activeId + "'");
        const auto decision = presetFlows::decidePresetDelete (c.activeId);

        EXPECT_EQ (decision.kind, c.kind);
        EXPECT_EQ (decision.id, c.activeId) << "the id to delete is the one asked about, untouched";

        // Exactly one of question and refusal is filled, chosen by kind.
        if (c.kind == Kind::ask)
        {
            EXPECT_EQ (decision.question, c.text);
            EXPECT_TRUE (decision.refusal.isEmpty());
        }
        else
        {
            // Both refusals use the title Delete Preset, which deleteFailedNotice below also uses.
            EXPECT_EQ (decision.refusal.title, "Delete Preset");
            EXPECT_EQ (decision.refusal.message, c.text);
            EXPECT_TRUE (decision.question.isEmpty());
        }
    }

    EXPECT_EQ (presetFlows::deleteFailedNotice(),
               (Notice { "Delete Preset", "We couldn't delete this preset. Please try again." }));
}
