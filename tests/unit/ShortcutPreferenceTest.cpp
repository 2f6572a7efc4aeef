// The keyboard-shortcut preference: its two-byte file, and the process-wide subscriptions that
// carry a toggle from one editor to the others of the same product and plug-in format.

#include "ParameterHost.h"
#include "TestSupport.h"

#include <processor/PluginProcessor.h>
#include <ui/ShortcutPreference.h>

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using qelUiShortcuts::FlagWord;

// Each test starts and ends with the preference file deleted, so one case's bytes cannot decide
// another's result.
class ShortcutPreferenceFile : public ::testing::Test
{
protected:
    void SetUp() override { preference.deleteFile(); }
    void TearDown() override { preference.deleteFile(); }

    void writeRaw (const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (preference.getParentDirectory().createDirectory());
        ASSERT_TRUE (preference.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Resolved from the product name alone, so readFlag, given the same name, reaches the same
    // file.
    const juce::File preference = qelUiShortcuts::getPreferenceFile ("Vyn");
};

juce::MemoryBlock bytesOf (const char* text, size_t size)
{
    return juce::MemoryBlock (text, size);
}
} // namespace

TEST_F (ShortcutPreferenceFile, LivesInTheMakersFolderBelowHome)
{
    // The preference sits in the maker's folder directly below the test home, under a fixed file
    // name.
    EXPECT_EQ (preference, vyn::test::testHome().getChildFile ("Lumbrex").getChildFile ("Rescale-Vyn-Shortcuts.pref"));
}

TEST_F (ShortcutPreferenceFile, ReadAcceptsExactlyOneDigitAndALineFeed)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        bool accepted;
        // The word values seen here are 2 after reading "0", 3 after reading "1", and 1 for a word
        // the file has not set.
        juce::uint32 wordAfter; // the word starts at 1
    } cases[] = {
        { "enabled", bytesOf ("1\n", 2), true, 3 },
        { "disabled", bytesOf ("0\n", 2), true, 2 },
        { "no line feed", bytesOf ("1", 1), false, 1 },
        { "carriage return and line feed", bytesOf ("1\r\n", 3), false, 1 },
        { "another digit", bytesOf ("2\n", 2), false, 1 },
        { "trailing byte", bytesOf ("0\nx", 3), false, 1 },
        { "longer file", bytesOf ("0\n\n\n\n", 5), false, 1 },
        { "empty", bytesOf ("", 0), false, 1 },
        { "zero byte first", bytesOf ("\0\n", 2), false, 1 },
        { "line feed first", bytesOf ("\n1", 2), false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case rewrites the file with exactly its own bytes before the read.
        writeRaw (c.content);
        FlagWord word { 1 };
        EXPECT_EQ (qelUiShortcuts::readFlag (word, "Vyn"), c.accepted);
        // A refused file leaves the word at 1, so a bad file never turns shortcuts either on or
        // off.
        EXPECT_EQ (word.load(), c.wordAfter);
    }
}

TEST_F (ShortcutPreferenceFile, MissingFileLeavesTheWordAlone)
{
    FlagWord word { 0 };
    EXPECT_FALSE (qelUiShortcuts::readFlag (word, "Vyn"));
    EXPECT_EQ (word.load(), 0u);
}

TEST_F (ShortcutPreferenceFile, WriteLeavesExactlyTwoBytesAndNoTemporaryFile)
{
    // Off, on and off again shows that an existing file is replaced in both directions.
    for (const bool enabled : { false, true, false })
    {
        SCOPED_TRACE (enabled);
        FlagWord word { 1 };
        ASSERT_TRUE (qelUiShortcuts::writeFlag (word, preference, enabled));
        EXPECT_EQ (word.load(), enabled ? 3u : 2u);

        juce::MemoryBlock written;
        ASSERT_TRUE (preference.loadFileAsData (written));
        EXPECT_EQ (written, bytesOf (enabled ? "1\n" : "0\n", 2));

        // Only the preference itself is in the folder: the temporary file was moved over it.
        const auto files = preference.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*Shortcuts*");
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0], preference);

        // A fresh read from the file must arrive at the same word that writeFlag set.
        FlagWord reread { 1 };
        EXPECT_TRUE (qelUiShortcuts::readFlag (reread, "Vyn"));
        EXPECT_EQ (reread.load(), word.load());
    }
}

TEST_F (ShortcutPreferenceFile, FailedWriteStillChangesTheWord)
{
    // The parent "folder" is a file, so nothing can be created below it.
    vyn::test::TemporaryFolder folder;
    const auto blocker = folder["blocker"];
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    FlagWord word { 3 };
    EXPECT_FALSE (qelUiShortcuts::writeFlag (word, blocker.getChildFile ("Rescale-Vyn-Shortcuts.pref"), false));
    // The write fails but the in-memory word still moves to 2. The toggle takes effect for the
    // session even when it cannot be saved.
    EXPECT_EQ (word.load(), 2u);
}

TEST_F (ShortcutPreferenceFile, KnownPreferenceWinsOverARestoredChunk)
{
    writeRaw (bytesOf ("0\n", 2));

    VantorraVynAudioProcessor source;
    source.shortcutFlagState.store (1);
    juce::MemoryBlock chunk;
    // The source's word of 1 is what makes the saved chunk record shortcuts as enabled.
    source.getStateInformation (chunk); // "uiShortcutsEnabled" = 1

    VantorraVynAudioProcessor processor;
    ASSERT_TRUE (qelUiShortcuts::readFlag (processor.shortcutFlagState, "Vyn"));
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The word read from the file (2) survives setStateInformation, even though the chunk carries
    // the opposite setting.
    EXPECT_EQ (processor.shortcutFlagState.load(), 2u) << "shortcuts stay off";
}

//==============================================================================
namespace
{
// Stands in for one editor: its own word, starting at 1, a subscription keyed by product name and
// wrapper type, and a count of callbacks received.
struct Instance
{
    Instance (Wrapper wrapper, const char* product = "Vyn") : wrapperType (wrapper), productName (product) {}

    bool subscribe()
    {
        return subscription.subscribe (&word, productName, (int) wrapperType, [this] { ++callbacks; });
    }

    void toggle (bool enabled)
    {
        // The word is set locally before notifying, in the same way as a user toggle in the editor
        // itself.
        word.store (enabled ? 3u : 2u);
        qelUiShortcuts::notifySubscribers (&word, productName, (int) wrapperType, enabled);
    }

    Wrapper wrapperType;
    juce::String productName;
    FlagWord word { 1 };
    int callbacks = 0;
    qelUiShortcuts::Subscription subscription;
};
} // namespace

TEST (ShortcutSubscriptions, ReachOnlyOtherEditorsOfTheSameProductAndFormat)
{
    Instance first (Wrapper::wrapperType_VST3), second (Wrapper::wrapperType_VST3),
        aax (Wrapper::wrapperType_AAX), otherProduct (Wrapper::wrapperType_VST3, "Other");

    for (auto* i : { &first, &second, &aax, &otherProduct })
        ASSERT_TRUE (i->subscribe());

    first.toggle (false);
    // The same product and format receives both the new word and one callback. Another format, and
    // another product in the same format, receive neither.
    EXPECT_EQ (second.word.load(), 2u);
    EXPECT_EQ (second.callbacks, 1);
    EXPECT_EQ (first.callbacks, 0) << "the caller is skipped";
    EXPECT_EQ (aax.word.load(), 1u);
    EXPECT_EQ (aax.callbacks, 0);
    EXPECT_EQ (otherProduct.callbacks, 0);

    second.toggle (true);
    EXPECT_EQ (first.word.load(), 3u);
    EXPECT_EQ (first.callbacks, 1);
    EXPECT_EQ (second.callbacks, 1);
}

TEST (ShortcutSubscriptions, StandaloneRegistersNothing)
{
    Instance standalone (Wrapper::wrapperType_Standalone), vst3 (Wrapper::wrapperType_VST3), other (Wrapper::wrapperType_VST3);
    // A standalone instance is refused registration, so notifications in other formats never reach
    // it.
    EXPECT_FALSE (standalone.subscribe());
    EXPECT_FALSE (standalone.subscription.isRegistered());
    ASSERT_TRUE (vst3.subscribe());
    ASSERT_TRUE (other.subscribe());

    other.toggle (false);
    EXPECT_EQ (standalone.callbacks, 0);
    EXPECT_EQ (standalone.word.load(), 1u);
    EXPECT_EQ (vst3.callbacks, 1);
}

TEST (ShortcutSubscriptions, EmptyCallbackIsRefusedAndNotifyingStaysSafe)
{
    FlagWord word { 1 };
    qelUiShortcuts::Subscription empty;
    EXPECT_FALSE (empty.subscribe (&word, "Vyn", (int) Wrapper::wrapperType_VST3, {}));
    EXPECT_FALSE (empty.isRegistered());

    Instance caller (Wrapper::wrapperType_VST3);
    // Notifying with only a refused subscription and no other subscribers must complete without
    // error.
    EXPECT_NO_THROW (caller.toggle (false));
    EXPECT_EQ (word.load(), 1u) << "a refused subscription is not reached";
}

TEST (ShortcutSubscriptions, UnsubscribingDuringANotificationIsSafe)
{
    Instance caller (Wrapper::wrapperType_VST3), before (Wrapper::wrapperType_VST3), after (Wrapper::wrapperType_VST3);
    FlagWord firstWord { 1 }, secondWord { 1 };
    qelUiShortcuts::Subscription first, second;
    int calls = 0;

    // Whichever of the pair is visited first removes both while the notification runs; the
    // other must then not be visited, and the rest of the list still is.
    const auto removeBoth = [&]
    {
        ++calls;
        first.unsubscribe();
        second.unsubscribe();
    };

    ASSERT_TRUE (before.subscribe());
    ASSERT_TRUE (first.subscribe (&firstWord, "Vyn", (int) Wrapper::wrapperType_VST3, removeBoth));
    ASSERT_TRUE (second.subscribe (&secondWord, "Vyn", (int) Wrapper::wrapperType_VST3, removeBoth));
    ASSERT_TRUE (after.subscribe());

    caller.toggle (false);
    // A single call shows that only one of the pair was visited. A sum of 3 means one word was set
    // to 2 and the other stayed at 1.
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (first.isRegistered());
    EXPECT_FALSE (second.isRegistered());
    EXPECT_EQ (firstWord.load() + secondWord.load(), 2u + 1u) << "one word set, the removed one untouched";
    EXPECT_EQ (before.callbacks, 1);
    EXPECT_EQ (after.callbacks, 1);

    // After removal neither of the pair is called again, while the subscribers before and after
    // them still are.
    caller.toggle (true);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (before.callbacks, 2);
    EXPECT_EQ (after.callbacks, 2);
}

TEST (ShortcutSubscriptions, DestroyedSubscriptionLeavesTheRegistry)
{
    Instance caller (Wrapper::wrapperType_VST3);

    {
        Instance transient (Wrapper::wrapperType_VST3);
        ASSERT_TRUE (transient.subscribe());
    }

    EXPECT_NO_FATAL_FAILURE (caller.toggle (false)); // ASan reports a visit of the destroyed record
    // The registry is process-wide. Once the transient record is destroyed, and the caller never
    // subscribed, nothing may be left in it.
    EXPECT_TRUE (qelUiShortcuts::getRegistry().isEmpty());
}

TEST (ShortcutSubscriptions, LoadAndSubscribeReadsTheFileIntoTheProcessorsWord)
{
    const auto preference = qelUiShortcuts::getPreferenceFile ("Vyn");
    FlagWord scratch { 1 };
    // Writes "0" to the real preference path. The file is deleted at the end because this test has
    // no fixture to clean up.
    ASSERT_TRUE (qelUiShortcuts::writeFlag (scratch, preference, false));

    // The host is made to report VST3 so that loadAndSubscribe can register, since a standalone
    // instance would be refused. The type is reset at once so later processors are not affected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_VST3);
    vyn::test::ParameterHost processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);

    FlagWord word { 1 };
    qelUiShortcuts::Subscription subscription;
    int refreshed = 0;
    qelUiShortcuts::loadAndSubscribe (processor, word, subscription, [&] { ++refreshed; });
    // The word takes the file's value, 2, and the subscription is live. A toggle from another VST3
    // editor then sets the word to 3 and runs the refresh callback once.
    EXPECT_EQ (word.load(), 2u);
    EXPECT_TRUE (subscription.isRegistered());

    Instance other (Wrapper::wrapperType_VST3);
    other.toggle (true);
    EXPECT_EQ (word.load(), 3u);
    EXPECT_EQ (refreshed, 1);

    preference.deleteFile();
}
