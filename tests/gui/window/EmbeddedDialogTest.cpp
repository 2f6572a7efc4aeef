// In-window dialogs end to end: the host's layout and keys, and the two entry points driven with
// real mouse and key events in a window, their results delivered exactly once.

#include "GuiTestSupport.h"
#include "InputDriving.h"
#include "TestSupport.h"

#include <ui/EmbeddedDialogs.h>

#include <memory>
#include <vector>

using namespace vyn::test;
using QelDialog::EmbeddedDialogHost;

namespace
{
// Dialog content with a fixed size and a per-case answer to acceptsReturnKey. The key test shows
// what that answer decides: when it is false, plain Return gives no result but Ctrl+Return still
// confirms with 1.
struct SizedContent : QelDialog::QelModalContent
{
    // The size is set here, before any host lays the content out, because the host centres the
    // content by the size it already has.
    SizedContent (int w, int h, bool acceptsReturn = true) : acceptReturn (acceptsReturn) { setSize (w, h); }
    bool acceptsReturnKey() override { return acceptReturn; }
    bool acceptReturn;
};

// The editor's part: it counts the dialogs it is told about and every key that gets past them.
struct Editor : TestWindow, QelDialog::DialogHostObserver, juce::KeyListener
{
    // TestWindow gets 752 and 384, the same figures the layout test uses for the host's bounds.
    Editor() : TestWindow (752, 384)
    {
        // The editor takes focus and listens to its own keys, so a key that escapes a dialog
        // raises keysSeen by either route. The key tests expect keysSeen to stay at 0.
        setWantsKeyboardFocus (true);
        addKeyListener (this);
    }

    // Detaches itself as a listener before the component goes away.
    ~Editor() override { removeKeyListener (this); }

    // Each observer call records the host it names. The tests compare the counts with the number
    // of dialogs, expecting one shown and one closed per dialog.
    void modalShown (juce::Component& host) override { shown.push_back (&host); }
    void modalClosed (juce::Component& host) override { closed.push_back (&host); }

    // The listener counts the key but returns false, so it does not consume it. The component
    // override also counts the key and returns true, so it does consume it.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { ++keysSeen; return false; }
    bool keyPressed (const juce::KeyPress& key) override { juce::ignoreUnused (key); ++keysSeen; return true; }

    // Returns the dialog hosts among the direct children, in child order. The last one is the
    // topmost, which the nested-dialog test checks against getChildren().getLast().
    std::vector<EmbeddedDialogHost*> hosts()
    {
        std::vector<EmbeddedDialogHost*> result;

        for (auto* child : getChildren())
            if (auto* host = dynamic_cast<EmbeddedDialogHost*> (child))
                result.push_back (host);

        return result;
    }

    std::vector<juce::Component*> shown, closed;
    int keysSeen = 0;
};

// The editor is held in a unique_ptr so that a test can destroy it with reset() while a dialog is
// still fading.
struct DialogEntryPoints : ::testing::Test
{
    // Declared before the editor, so the manual clock is set up first and destroyed last.
    // Everything the editor and its hosts create runs against this clock.
    ScopedManualClock clock;
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();

    // Moves the clock on and lets every host's transition catch up, as their timers would.
    void advance (double ms)
    {
        clock.advance (ms);

        // After editor.reset() there is no parent left to find hosts in, so there is nothing to
        // tick.
        if (editor == nullptr)
            return;

        // A snapshot is taken before any host ticks, because a tick can delete its host at the end
        // of the fade-out. SafePointers let a host that is already deleted be skipped.
        std::vector<juce::Component::SafePointer<EmbeddedDialogHost>> hosts;

        for (auto* host : editor->hosts())
            hosts.emplace_back (host);

        for (auto& host : hosts)
            if (host != nullptr)
                host->tick();
    }

    bool focusOn (juce::Component& component) { return giveKeyboardFocus (component); }

    // Returns whether the key was consumed. The key tests assert that it was, even while a dialog
    // is closing.
    bool press (const juce::KeyPress& key) { return pressKey (*editor, key); }
};

const juce::KeyPress escape (juce::KeyPress::escapeKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
// Return with Ctrl held and no text character. It confirms even when the content refuses plain
// Return.
const juce::KeyPress ctrlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0);
} // namespace

TEST (DialogHost, CentresItsContentAndSizesAnEmptyOne)
{
    struct Case { int w, h; juce::Rectangle<int> expected; };
    // Content is centred in the 752 x 384 host. For 480 x 180: x = (752 - 480) / 2 = 136 and y =
    // (384 - 180) / 2 = 102. A 0 x 0 content is sized to 640 x 384, which gives x = 56 and y = 0.
    // For 801 x 385, y = -1 / 2 = 0 after truncation.
    const Case cases[] = {
        { 480, 180, { 136, 102, 480, 180 } },
        { 0, 0, { 56, 0, 640, 384 } },
        { 640, 224, { 56, 80, 640, 224 } },
        { 801, 385, { -24, 0, 801, 385 } }, // toward zero: (752 - 801) / 2 = -24
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EmbeddedDialogHost host (new SizedContent (c.w, c.h), {});
        host.setBounds (0, 0, 752, 384);
        EXPECT_EQ (host.getDialogContent()->getBounds(), c.expected);
    }

    // A host with no content must still lay itself out without throwing.
    EmbeddedDialogHost empty (nullptr, {});
    EXPECT_NO_THROW (empty.setBounds (0, 0, 752, 384));
}

TEST_F (DialogEntryPoints, KeysGiveResultsAndNeverReachTheEditor)
{
    struct Case { const char* name; juce::KeyPress key; bool acceptsReturn; std::vector<int> expected; };
    // Escape gives 0. Return gives 1 only if the content accepts it. Ctrl+Return gives 1 either
    // way. Every other key gives no result, yet all of them must still be consumed.
    const Case cases[] = {
        { "Escape", escape, true, { 0 } },
        { "Return", returnKey, true, { 1 } },
        { "Return refused by the content", returnKey, false, {} },
        { "Ctrl+Return refused by the content", ctrlReturn, false, { 1 } },
        { "Tab", juce::KeyPress (juce::KeyPress::tabKey), true, {} },
        { "Delete", juce::KeyPress (juce::KeyPress::deleteKey), true, {} },
        { "a letter", juce::KeyPress ('a', {}, 'a'), true, {} },
        { "Shift+Tab", juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> results;
        // A fresh host for each case, so a result from one case cannot carry into the next.
        auto host = std::make_unique<EmbeddedDialogHost> (new SizedContent (480, 180, c.acceptsReturn),
                                                          [&] (int r) { results.push_back (r); });
        editor->addAndMakeVisible (*host);
        host->setBounds (editor->getLocalBounds());
        host->beginOpenTransition();
        ASSERT_TRUE (focusOn (*host));

        // Reset so that the counter covers only this case's key.
        editor->keysSeen = 0;
        EXPECT_TRUE (press (c.key)) << "consumed";
        EXPECT_EQ (results, c.expected);
        EXPECT_EQ (editor->keysSeen, 0) << "neither the editor nor its key listeners saw it";
        EXPECT_TRUE (host->hasKeyboardFocus (true)) << "the focus stays in the dialog";

        // Once closing has begun, every key is swallowed: none of them gives a result or reaches
        // the editor.
        host->beginCloseTransition ({});
        results.clear();

        for (const auto& key : { escape, returnKey, ctrlReturn, juce::KeyPress ('x', {}, 'x') })
            EXPECT_TRUE (press (key)) << "swallowed while closing";

        EXPECT_TRUE (results.empty()) << "no result once closing";
        EXPECT_EQ (editor->keysSeen, 0);
    }
}

TEST_F (DialogEntryPoints, ReturnGivesOneOnceAndEscapeZero)
{
    struct Case { const char* name; std::vector<juce::KeyPress> keys; std::vector<int> expected; };
    // Only the first closing key counts. The second key arrives while the dialog is already
    // closing, so it delivers nothing.
    const Case cases[] = {
        { "Return twice", { returnKey, returnKey }, { 1 } },
        { "Escape then Return", { escape, returnKey }, { 0 } },
        { "Ctrl+Return", { ctrlReturn }, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> results;
        QelDialog::showConfirmDialog (editor.get(), "Delete Preset", "Delete \"Warm\"?", "Delete", "Cancel",
                                      [&] (int r) { results.push_back (r); });
        ASSERT_EQ (editor->hosts().size(), 1u);
        ASSERT_TRUE (giveKeyboardFocus (*editor->hosts().front()));

        for (const auto& key : c.keys)
            press (key);

        EXPECT_EQ (results, c.expected);
        // 250 ms after the close, the host must have deleted itself, and no second result must
        // have arrived.
        advance (250.0);
        EXPECT_TRUE (editor->hosts().empty()) << "deleted at the end of the fade-out";
        EXPECT_EQ (results, c.expected) << "nothing more arrives";
    }
}

TEST_F (DialogEntryPoints, AClickThenEscapeDeliversOnlyTheClick)
{
    std::vector<int> results;
    QelDialog::showConfirmDialog (editor.get(), "Overwrite Preset", "Overwrite \"Warm\"?", "Overwrite", "Cancel",
                                  [&] (int r) { results.push_back (r); });
    auto* host = editor->hosts().front();
    auto& content = dynamic_cast<QelDialog::ConfirmContent&> (*host->getDialogContent());
    ASSERT_TRUE (giveKeyboardFocus (*host));
    advance (250.0);

    MouseDriver mouse (editor->peer());
    // Screen coordinates are turned into editor coordinates by subtracting the editor's screen
    // position, because the driver clicks through the editor's peer.
    mouse.click (content.confirmButton.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat());
    press (escape);
    // After the confirm click, 100 ms plus the later 150 ms makes the same 250 ms by which a
    // closing host is gone. The cancel click therefore lands while the dialog is fading out.
    advance (100.0);
    mouse.click (content.cancelButton.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat());

    EXPECT_EQ (results, std::vector<int> { 1 });
    advance (150.0);
    EXPECT_TRUE (editor->hosts().empty());
    // One dialog means exactly one shown notice and one closed notice.
    EXPECT_EQ (editor->shown.size(), 1u);
    EXPECT_EQ (editor->closed.size(), 1u);
}

TEST_F (DialogEntryPoints, ACallbackThatOpensASecondDialogPutsItOnTopWithoutAJumpInDim)
{
    std::vector<int> second;
    // The first dialog's callback opens a second one while the first is still closing. The second
    // has no cancel text.
    QelDialog::showConfirmDialog (editor.get(), "First", "First?", "Yes", "No", [&] (int)
    {
        QelDialog::showConfirmDialog (editor.get(), "Second", "We couldn't save your preset. Please try again.", "OK", {},
                                      [&] (int r) { second.push_back (r); });
    });
    advance (250.0);
    auto first = juce::Component::SafePointer<EmbeddedDialogHost> (editor->hosts().front());
    ASSERT_TRUE (giveKeyboardFocus (*first));

    press (returnKey);
    auto hosts = editor->hosts();
    ASSERT_EQ (hosts.size(), 2u);
    auto* top = hosts.back();
    EXPECT_EQ (editor->getChildren().getLast(), top) << "on top";
    // The shared dim backdrop passes to the new top host, so the dim does not fall and rise again.
    EXPECT_TRUE (top->ownsSharedBackdrop());
    EXPECT_FALSE (first->ownsSharedBackdrop());

    // 20 steps of 16 ms is 320 ms, which covers the whole 250 ms fade-out of the first host.
    for (int step = 0; step < 20; ++step)
    {
        advance (16.0);
        EXPECT_NEAR (top->getDim(), 1.0f, 1e-5f) << "the dim stays where it was";
    }

    EXPECT_EQ (first.getComponent(), nullptr) << "the first host is gone at the end of its fade-out";
    // Only the first host has closed; the second is still open.
    EXPECT_EQ (editor->closed.size(), 1u);

    ASSERT_TRUE (giveKeyboardFocus (*top));
    press (escape);
    EXPECT_EQ (second, std::vector<int> { 0 }) << "a notice still closes with 0 on Escape";
}

TEST_F (DialogEntryPoints, AParentDeletedMidFadeStillDeletesTheHostWithoutTellingIt)
{
    int results = 0;
    QelDialog::showConfirmDialog (editor.get(), "Delete Preset", "Delete?", "Delete", "Cancel", [&] (int) { ++results; });
    auto host = juce::Component::SafePointer<EmbeddedDialogHost> (editor->hosts().front());
    ASSERT_TRUE (giveKeyboardFocus (*host));
    press (escape);
    EXPECT_EQ (results, 1);

    // A raw pointer is kept so that tick() can still be called by hand once the editor is gone.
    // advance() stops finding hosts after reset().
    auto* hostTimer = host.getComponent();
    editor.reset();
    // The host is not one of the editor's owned children, so destroying the editor leaves it
    // alive.
    ASSERT_NE (host.getComponent(), nullptr) << "the parent never owned the host";

    clock.advance (250.0);
    // The fade finishes on this tick, and the host deletes itself.
    hostTimer->tick();
    EXPECT_EQ (host.getComponent(), nullptr);
}

TEST_F (DialogEntryPoints, ACloseAfterTheParentIsGoneDeliversNothing)
{
    int results = 0;
    QelDialog::showConfirmDialog (editor.get(), "Delete Preset", "Delete?", "Delete", "Cancel", [&] (int) { ++results; });
    // The test takes ownership of the host, so the host outlives its parent.
    std::unique_ptr<EmbeddedDialogHost> host (editor->hosts().front());
    editor.reset();

    // The key is consumed. With no parent left, though, no close starts and no result is
    // delivered.
    EXPECT_TRUE (host->keyPressed (escape));
    EXPECT_EQ (results, 0);
    EXPECT_FALSE (host->isClosing());
}

TEST_F (DialogEntryPoints, NothingOpensWithoutAParentOrAContent)
{
    int calls = 0;
    QelDialog::showConfirmDialog (nullptr, "T", "M", "OK", {}, [&] (int) { ++calls; });
    // The second argument makes the content. Neither an empty maker nor one that returns nullptr
    // opens a dialog.
    QelDialog::showEmbeddedDialog<QelDialog::ConfirmContent> (editor.get(), {}, {}, {});
    QelDialog::showEmbeddedDialog<QelDialog::ConfirmContent> (editor.get(), [] { return nullptr; }, {}, {});
    EXPECT_TRUE (editor->hosts().empty());
    EXPECT_TRUE (editor->shown.empty());
    EXPECT_EQ (calls, 0);
}

TEST_F (DialogEntryPoints, TheNameDialogSelectsTheDefaultNameSoTypingReplacesIt)
{
    struct Result { int code; juce::String text; };
    std::vector<Result> results;
    QelDialog::showPresetNameDialog (editor.get(), "Save Preset", "Enter a name for the new preset", "My Preset",
                                     [&] (int r, const juce::String& text) { results.push_back ({ r, text }); });
    auto* host = editor->hosts().front();
    auto& content = dynamic_cast<QelDialog::PresetNameContent&> (*host->getDialogContent());
    ASSERT_TRUE (giveKeyboardFocus (content.textEditor));
    // The whole default name "My Preset", 9 characters, is selected, so the first typed letter
    // replaces it.
    EXPECT_EQ (content.textEditor.getHighlightedRegion(), juce::Range<int> (0, 9));
    EXPECT_EQ (&host->getLookAndFeel(), &content.dialogLookAndFeel);

    for (auto c : juce::String ("Warm"))
        press (juce::KeyPress (c, {}, c));

    EXPECT_EQ (content.textEditor.getText(), "Warm");
    EXPECT_EQ (editor->keysSeen, 0);
    press (returnKey);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].code, 1);
    EXPECT_EQ (results[0].text, "Warm");
    // The first host is gone after its 250 ms fade-out, so hosts().front() below is the second
    // dialog.
    advance (250.0);

    QelDialog::showPresetNameDialog (editor.get(), "Save Preset", "Enter a name for the new preset", "Kept",
                                     [&] (int r, const juce::String& text) { results.push_back ({ r, text }); });
    auto& second = dynamic_cast<QelDialog::PresetNameContent&> (*editor->hosts().front()->getDialogContent());
    ASSERT_TRUE (giveKeyboardFocus (second.textEditor));
    MouseDriver mouse (editor->peer());
    mouse.click (second.cancelButton.getScreenBounds().getCentre().toFloat() - editor->getScreenPosition().toFloat());
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].code, 0);
    // A cancel gives 0 but still passes the unchanged default text.
    EXPECT_EQ (results[1].text, "Kept") << "a cancel still passes the field's text";
}
