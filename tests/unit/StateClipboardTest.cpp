// The process-wide state clipboard: copying a slot out of one processor and pasting it into a
// slot of another.

#include "SlotTestSupport.h"

#include <editor/StateClipboard.h>

#include <gtest/gtest.h>

using vyn::test::setParameter;
using vyn::test::valueOf;

namespace
{
// Reads the slot's baseline through the processor's out-parameter and returns it by value, so
// tests can compare it directly with a clipboard's baseline vector.
std::vector<float> baselineOf (VantorraVynAudioProcessor& processor, int slot)
{
    std::vector<float> values;
    processor.getSlotBaseline (slot, values);
    return values;
}
} // namespace

// Each test gets two fresh processors, a source to copy from and a target to paste into, so no
// test sees state left by another.
class StateClipboardFixture : public ::testing::Test
{
protected:
    StateClipboard clipboard;   // a fresh one per test; the process-wide one is checked separately
    VantorraVynAudioProcessor source;
    VantorraVynAudioProcessor target;
};

TEST_F (StateClipboardFixture, EmptyClipboardCannotBePastedAndChangesNothing)
{
    setParameter (target, ParameterIds::tubeMix, 0.25f);
    const auto before = valueOf (target, ParameterIds::tubeMix);

    // An empty clipboard is refused by both calls, and the refused paste leaves the target's
    // tubeMix at 0.25 and slot 0's preset id at the fresh-slot value.
    EXPECT_FALSE (stateClipboard::canPaste (target, clipboard));
    EXPECT_FALSE (stateClipboard::pasteIntoSlot (target, 0, clipboard));
    EXPECT_EQ (valueOf (target, ParameterIds::tubeMix), before);
    EXPECT_EQ (target.getSlotPresetId (0), "Factory/Default");
}

TEST_F (StateClipboardFixture, CopyActiveSlotPasteIntoActiveSlotOfAnotherInstance)
{
    setParameter (source, ParameterIds::tubeMix, 0.8f);
    setParameter (source, ParameterIds::clipMode, 2.0f);
    source.setSlotPresetId (0, "Factory/Bass Presence");
    // The baseline is captured before tapeMix changes, so slot 0 is dirty when copied; the copy
    // must carry the preset id, the dirty flag and the baseline, not only the parameters.
    source.captureSlotBaseline (0);
    setParameter (source, ParameterIds::tapeMix, 0.1f);   // modified after the baseline
    source.recomputeSlotDirtyState (0);
    ASSERT_TRUE (source.slotDirty[0].load());

    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));
    EXPECT_EQ (clipboard.presetId, "Factory/Bass Presence");
    EXPECT_TRUE (clipboard.dirty);
    EXPECT_TRUE (clipboard.hasBaseline);
    EXPECT_EQ (clipboard.baseline, baselineOf (source, 0));

    // Bypass is switched on in the target before the paste, so the test can show that the paste
    // leaves it as it was.
    setParameter (target, ParameterIds::bypassOn, 1.0f);
    ASSERT_TRUE (stateClipboard::canPaste (target, clipboard));
    ASSERT_TRUE (stateClipboard::pasteIntoSlot (target, 0, clipboard));

    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::tubeMix), valueOf (source, ParameterIds::tubeMix));
    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::tapeMix), valueOf (source, ParameterIds::tapeMix));
    // clipMode is a choice, so it is checked against the exact value 2 that was set on the source.
    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::clipMode), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::bypassOn), 1.0f) << "bypass is not part of a slot";
    EXPECT_EQ (target.getSlotPresetId (0), "Factory/Bass Presence");
    EXPECT_TRUE (target.slotDirty[0].load());
    EXPECT_TRUE (target.slotHasBaseline[0].load());
    EXPECT_EQ (baselineOf (target, 0), baselineOf (source, 0));
}

TEST_F (StateClipboardFixture, PastingIntoTheInactiveSlotLeavesTheLiveParametersAlone)
{
    setParameter (source, ParameterIds::tubeMix, 0.9f);
    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));

    const auto liveBefore = valueOf (target, ParameterIds::tubeMix);
    // In a fresh target, slot 1 is the inactive slot, so the paste only stores the state; the live
    // tubeMix changes only once switchToSlotB loads that slot.
    ASSERT_TRUE (stateClipboard::pasteIntoSlot (target, 1, clipboard));
    EXPECT_EQ (valueOf (target, ParameterIds::tubeMix), liveBefore);

    target.switchToSlotB();
    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::tubeMix), valueOf (source, ParameterIds::tubeMix));
}

TEST_F (StateClipboardFixture, CopyOfTheInactiveSlotTakesItsStoredState)
{
    setParameter (source, ParameterIds::tubeMix, 0.3f);
    // Switching to B stores slot 0 with tubeMix 0.3, and the later 0.7 goes to the live slot B.
    // Copying slot 0 must therefore take the stored 0.3, which is checked within 1e-4 after
    // pasting into the target's active slot 0.
    source.switchToSlotB();
    setParameter (source, ParameterIds::tubeMix, 0.7f);
    // The preset id is set on slot 0 while it is inactive, so the copy must read the id per slot,
    // not from the active slot.
    source.setSlotPresetId (0, "User/Stored");

    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));
    EXPECT_EQ (clipboard.presetId, "User/Stored");

    ASSERT_TRUE (stateClipboard::pasteIntoSlot (target, 0, clipboard));
    EXPECT_NEAR (valueOf (target, ParameterIds::tubeMix), 0.3f, 1.0e-4f);
}

TEST_F (StateClipboardFixture, PresetIdFallsBackToTheFactoryDefault)
{
    // Copying a slot without a preset id puts the default on the clipboard.
    source.setSlotPresetId (0, {});
    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));
    EXPECT_EQ (clipboard.presetId, "Factory/Default");

    // A copied id whose file has gone meanwhile becomes the default when pasted.
    clipboard.presetId = "User/Deleted Meanwhile";
    ASSERT_TRUE (stateClipboard::pasteIntoSlot (target, 1, clipboard));
    EXPECT_EQ (target.getSlotPresetId (1), "Factory/Default");
}

TEST_F (StateClipboardFixture, ForeignOrDamagedContentIsRefused)
{
    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));
    // The good state is kept so that the truncated case can be built from its first half.
    const auto good = clipboard.state;

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    juce::MemoryBlock wholeChunk;
    source.getStateInformation (wholeChunk);   // a valid document of another type

    // The cases are 11 bytes of plain text, half of a valid slot copy, and a complete chunk from
    // getStateInformation. Each must be refused without changing the target.
    const Case cases[] {
        { "text", juce::MemoryBlock ("not a state", 11) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "state chunk", wholeChunk },
    };

    setParameter (target, ParameterIds::tubeMix, 0.42f);
    const auto before = valueOf (target, ParameterIds::tubeMix);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the state bytes are replaced, so presetId and baseline still hold a valid copy; the
        // refusal has to come from the state bytes alone.
        clipboard.state = c.block;
        EXPECT_FALSE (stateClipboard::canPaste (target, clipboard));
        EXPECT_FALSE (stateClipboard::pasteIntoSlot (target, 0, clipboard));
        EXPECT_EQ (valueOf (target, ParameterIds::tubeMix), before);
    }
}

TEST_F (StateClipboardFixture, ACopyReplacesEveryField)
{
    source.setSlotPresetId (0, "User/First");
    source.captureSlotBaseline (0);
    setParameter (source, ParameterIds::tubeMix, 0.77f);
    source.recomputeSlotDirtyState (0);
    ASSERT_TRUE (stateClipboard::copySlot (source, 0, clipboard));
    ASSERT_TRUE (clipboard.dirty);

    // A slot that holds no state yet (the inactive slot before any audio) cannot be copied, and
    // the clipboard keeps what it had.
    ASSERT_FALSE (stateClipboard::copySlot (target, 1, clipboard));
    // The failed copy leaves the earlier fields in place: preset id "User/First" and dirty still
    // true.
    EXPECT_EQ (clipboard.presetId, "User/First");
    EXPECT_TRUE (clipboard.dirty);

    target.setSlotPresetId (0, "Factory/Bass Presence");
    // No baseline was captured on the target's slot 0, so it is clean; the copy must overwrite the
    // clipboard's dirty true with false, which shows every field is replaced.
    ASSERT_TRUE (stateClipboard::copySlot (target, 0, clipboard));
    EXPECT_EQ (clipboard.presetId, "Factory/Bass Presence");
    EXPECT_EQ (clipboard.dirty, target.slotDirty[0].load());
    EXPECT_FALSE (clipboard.dirty);
    EXPECT_EQ (clipboard.hasBaseline, target.slotHasBaseline[0].load());
    EXPECT_EQ (clipboard.baseline, baselineOf (target, 0));
}

// Four threads call getStateClipboard at once, and each must get the same address the main thread
// gets afterwards, so exactly one instance is made.
TEST (StateClipboardShared, OneClipboardPerLibraryMadeOnceAcrossThreads)
{
    std::array<StateClipboard*, 4> seen {};
    std::vector<std::thread> threads;

    // Each thread writes only its own array element, and all threads are joined before the
    // addresses are read.
    for (auto& slot : seen)
        threads.emplace_back ([&slot] { slot = &getStateClipboard(); });

    for (auto& t : threads)
        t.join();

    for (auto* clipboard : seen)
        EXPECT_EQ (clipboard, &getStateClipboard());
}
