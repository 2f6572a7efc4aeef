/*
 * Tests the processor's per-slot modified tracking. The compare helpers, quantiseForCompare,
 * valuesMatch, roundToStep and compareKey, decide when two values sit on the same grid point of a
 * parameter. The quick path in parameterChanged sets a slot's bit in slotDirtyMask and its
 * slotDirty flag at once. A poller tick then recomputes the whole slot against its baseline and
 * sends one change message when the modified state has flipped. The suppression window, timed by
 * an injected millisecond clock, makes the quick path stand aside while the tick's recompute still
 * runs.
 */
#include "SlotTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vyn::test;

namespace
{
constexpr const char* tube = ParameterIds::tubeMix;
constexpr const char* gain = ParameterIds::inputGain;

// The processor's clock in these tests. Each test moves fakeNow by hand, so windows are checked at
// exact milliseconds, including across the 32-bit wrap.
std::atomic<juce::uint32> fakeNow { 1000 };

juce::uint32 fakeClock() noexcept
{
    return fakeNow.load();
}

// The mask keeps one bit per parameter, at its position in ParameterIds::listened.
juce::uint32 bitOf (const char* id)
{
    return 1u << listenedIndex (id);
}

class DirtyTracking : public ::testing::Test
{
protected:
    DirtyTracking()
    {
        // Reset before the clock is installed, so every test starts at 1000 whatever the last test
        // left behind.
        fakeNow = 1000;
        processor.setMillisecondClock (fakeClock);
    }

    VantorraVynAudioProcessor processor;
};
} // namespace

TEST (DirtyTrackingCompare, ValuesMatchOnEachParametersGrid)
{
    VantorraVynAudioProcessor processor;
    const auto& state = processor.parameters;

    // Values in units are converted to normalised and quantised before the compare. Each pair is
    // checked in both orders. tubeMix compares in hundredths of a percent scaled by 100: 50.00004
    // gives 5000.00 and matches 50, while 50.0002 gives 5000.02 and does not.
    const struct
    {
        const char* id;
        float a, b; // in the parameter's own units
        bool match;
    } cases[] = {
        { tube, 50.0f, 50.00004f, true },
        { tube, 50.0f, 50.0002f, false },
        { ParameterIds::tapeMix, 12.34f, 12.34f, true },
        { ParameterIds::toneTilt, 50.0f, 50.4f, true },
        { ParameterIds::toneTilt, 50.0f, 50.5f, false },   // 50.5 lies on the grid point 51
        { ParameterIds::toneTilt, 50.0f, 50.6f, false },
        { ParameterIds::toneTilt, 50.0f, 49.6f, true },
        { gain, 0.0f, 0.004f, true },
        { gain, 0.0f, 0.006f, false },
        { ParameterIds::outputGain, -24.0f, -23.996f, true },
        { ParameterIds::globalMix, 100.0f, 99.6f, true },
        { ParameterIds::globalMix, 100.0f, 99.4f, false },
        { ParameterIds::outLowCutFreq, 0.0f, 0.0f, true },
        { ParameterIds::outLowCutFreq, 0.0f, 10.0f, false },
        { ParameterIds::outLowCutFreq, 0.0f, 20000.0f, false },
        { ParameterIds::outLowCutFreq, 150.0f, 150.3f, true },
        { ParameterIds::outHighCutFreq, 20001.0f, 20001.0f, true },
        { ParameterIds::outHighCutFreq, 20001.0f, 20000.0f, false },
        { ParameterIds::outHighCutFreq, 10.0f, 20001.0f, false },
        { ParameterIds::clipMode, 1.0f, 1.0f, true },
        { ParameterIds::clipMode, 1.0f, 2.0f, false },
        { ParameterIds::trafoOn, 0.0f, 1.0f, false },
        { ParameterIds::tonePost, 1.0f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.a) + " vs " + juce::String (c.b));
        auto* parameter = state.getParameter (c.id);
        const auto a = quantiseForCompare (state, c.id, parameter->convertTo0to1 (c.a));
        const auto b = quantiseForCompare (state, c.id, parameter->convertTo0to1 (c.b));
        EXPECT_EQ (valuesMatch (state, c.id, a, b), c.match);
        EXPECT_EQ (valuesMatch (state, c.id, b, a), c.match) << "symmetric";
    }

    // An id the tree does not know: clamped, compared with a small tolerance.
    EXPECT_FLOAT_EQ (quantiseForCompare (state, "noSuchId", 1.5f), 1.0f);
    EXPECT_FLOAT_EQ (quantiseForCompare (state, "noSuchId", -0.5f), 0.0f);
    EXPECT_TRUE (valuesMatch (state, "noSuchId", 0.5f, 0.5000005f));
    EXPECT_FALSE (valuesMatch (state, "noSuchId", 0.5f, 0.5001f));
    EXPECT_FALSE (valuesMatch (state, "noSuchId", std::nanf (""), std::nanf ("")));
}

TEST (DirtyTrackingCompare, RoundingHelpers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // roundToStep rounds halves away from zero. A zero, negative or infinite step returns the
    // input unchanged, and NaN passes through.
    EXPECT_EQ (roundToStep (2.5, 1.0), 3.0);
    EXPECT_EQ (roundToStep (-2.5, 1.0), -3.0) << "halves away from zero";
    EXPECT_NEAR (roundToStep (0.123456, 0.0001), 0.1235, 1e-12);
    EXPECT_EQ (roundToStep (5.3, 0.0), 5.3);
    EXPECT_EQ (roundToStep (5.3, -1.0), 5.3);
    EXPECT_EQ (roundToStep (5.3, inf), 5.3);
    EXPECT_TRUE (std::isnan (roundToStep (nan, 1.0)));

    // compareKey rounds toneTilt ties to even, so 50.5 gives 50 and 51.5 gives 52. The cutoffs use
    // their snap rules, so 9.4 Hz on the high-pass is off (0) and 20000.5 Hz on the low-pass is
    // off (20001).
    EXPECT_EQ (compareKey (juce::String ("toneTilt"), 50.5), 50.0) << "ties to even";
    EXPECT_EQ (compareKey (juce::String ("toneTilt"), 51.5), 52.0);
    EXPECT_EQ (compareKey (juce::String ("outLowCutFreq"), 9.4), 0.0);
    EXPECT_EQ (compareKey (juce::String ("outLowCutFreq"), 9.5), 10.0);
    EXPECT_EQ (compareKey (juce::String ("outHighCutFreq"), 20000.4), 20000.0);
    EXPECT_EQ (compareKey (juce::String ("outHighCutFreq"), 20000.5), 20001.0);
    EXPECT_DOUBLE_EQ (compareKey (juce::String ("tubeMix"), 12.345678), 1234.57) << "hundredths of a percent, scaled";
    EXPECT_EQ (compareKey (juce::String ("inputGain"), 1.005), 1.0);
    EXPECT_TRUE (std::isnan (compareKey (juce::String ("inputGain"), nan)));
}

TEST_F (DirtyTracking, AChangeMarksTheSlotAndReturningToTheBaselineClearsIt)
{
    // Messages follow flips of the modified state: clean to modified sends the first, a further
    // change sends nothing, and the return to the baseline sends the second.
    processor.captureSlotBaseline (0);
    ChangeCounter changes (processor);

    setParameter (processor, tube, 30.0f);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), bitOf (tube)) << "the quick path, before any tick";
    EXPECT_TRUE (processor.slotDirty[0].load());
    tick (processor);
    EXPECT_EQ (changes.delivered(), 1);

    setParameter (processor, gain, 3.0f);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), bitOf (tube) | bitOf (gain));
    tick (processor);
    EXPECT_EQ (changes.delivered(), 1) << "still modified: nothing to tell";

    // 0.00003 % is 0.003 hundredths, which rounds to the baseline's 0.
    setParameter (processor, tube, 0.00003f);   // back to the baseline, within its grid
    EXPECT_EQ (processor.slotDirtyMask[0].load(), bitOf (gain));
    setParameter (processor, gain, 0.0f);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), 0u);
    EXPECT_FALSE (processor.slotDirty[0].load());
    tick (processor);
    EXPECT_EQ (changes.delivered(), 2);
}

TEST_F (DirtyTracking, TwoChangesWithinATickGiveOneMessage)
{
    // The tick here runs before the counter exists, so any message from the baseline capture is
    // not counted.
    processor.captureSlotBaseline (0);
    tick (processor);
    ChangeCounter changes (processor);

    setParameter (processor, tube, 30.0f);   // modified
    setParameter (processor, tube, 0.0f);    // clean again
    // The flag ends where it started, yet the two flips leave one message to deliver, and the
    // second tick adds none.
    EXPECT_FALSE (processor.slotDirty[0].load());

    tick (processor);
    tick (processor);
    EXPECT_EQ (changes.delivered(), 1);
}

TEST_F (DirtyTracking, ASlotWithoutBaselineIsNeverModified)
{
    ChangeCounter changes (processor);
    setParameter (processor, tube, 30.0f);
    tick (processor);
    EXPECT_FALSE (processor.slotDirty[0].load());
    EXPECT_EQ (processor.slotDirtyMask[0].load(), 0u);
    EXPECT_EQ (changes.delivered(), 0);

    // Flag set from outside, without a baseline: the recompute drops it without a message.
    processor.setSlotMetadata (0, "Factory/Default", true, false, {});
    tick (processor);
    EXPECT_EQ (changes.delivered(), 1) << "the metadata update's own message only";
    {
        // The recompute is called here with the slot lock held.
        const juce::ScopedLock lock (processor.getSlotLock());
        processor.recomputeSlotDirtyState (0);
    }
    EXPECT_FALSE (processor.slotDirty[0].load());
    tick (processor);
    EXPECT_EQ (changes.delivered(), 1);
}

TEST_F (DirtyTracking, EveryChangeRequestsAFullRecompute)
{
    processor.captureSlotBaseline (0);

    // A mask that does not match the parameters stays until the next full recompute.
    processor.slotDirtyMask[0] = bitOf (ParameterIds::tonePost);
    // Neither an unlisted id nor bypassOn touches the stale mask. Only the tick's full recompute
    // replaces it, with 0 since every value still equals the baseline.
    processor.parameterChanged ("notListened", 0.0f);
    processor.parameterChanged (ParameterIds::bypassOn, 1.0f);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), bitOf (ParameterIds::tonePost));

    tick (processor);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), 0u);
}

TEST_F (DirtyTracking, TheSuppressionWindowSkipsTheQuickPathButNotTheRecompute)
{
    processor.captureSlotBaseline (0);
    // Opened at 1000 for 300 ms: still open at 1299 and closed at 1300.
    processor.openSuppressWindow (300);
    EXPECT_TRUE (processor.isInSuppressWindow());

    setParameter (processor, tube, 30.0f);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), 0u);
    EXPECT_FALSE (processor.slotDirty[0].load());

    fakeNow += 299;
    EXPECT_TRUE (processor.isInSuppressWindow());
    fakeNow += 1;
    EXPECT_FALSE (processor.isInSuppressWindow());

    // The quick path was skipped, but the tick still finds the change and sets the bit.
    tick (processor);
    EXPECT_EQ (processor.slotDirtyMask[0].load(), bitOf (tube));
    EXPECT_TRUE (processor.slotDirty[0].load());
}

TEST_F (DirtyTracking, TheWindowIsNeverShortenedAndCanBeClosed)
{
    // A new request never moves the deadline earlier. 300 ms then 100 ms keeps 1300, so 1200 is
    // inside. 500 ms asked at 1200 moves it to 1700, so 1600 is inside.
    processor.openSuppressWindow (300);
    processor.openSuppressWindow (100);
    fakeNow += 200;
    EXPECT_TRUE (processor.isInSuppressWindow()) << "the shorter request did not cut it";

    processor.openSuppressWindow (500);
    fakeNow += 400;
    EXPECT_TRUE (processor.isInSuppressWindow()) << "the longer one extended it";

    processor.closeSuppressWindow();
    EXPECT_FALSE (processor.isInSuppressWindow());

    // A length of zero or less leaves the window closed.
    processor.openSuppressWindow (0);
    EXPECT_FALSE (processor.isInSuppressWindow()) << "a window of no length is closed at once";
    processor.openSuppressWindow (-50);
    EXPECT_FALSE (processor.isInSuppressWindow());
}

TEST_F (DirtyTracking, TheWindowWorksAcrossTheCounterWrap)
{
    const struct
    {
        juce::uint32 openedAt;
        juce::uint32 checkedAt;
        bool open;
    } cases[] = {
        { 0xFFFFFF00u, 0xFFFFFF00u, true },
        { 0xFFFFFF00u, 0xFFFFFFFFu, true },
        { 0xFFFFFF00u, 0x00000010u, true },
        { 0xFFFFFF00u, 0x0000002Bu, true },
        { 0xFFFFFF00u, 0x0000002Cu, false },
        // now + 300 is exactly 0, which means closed: the deadline becomes 1 instead.
        { 0xFFFFFED4u, 0xFFFFFED4u, true },
        { 0xFFFFFED4u, 0x00000000u, true },
        { 0xFFFFFED4u, 0x00000001u, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.openedAt) + " / "
                      + juce::String::toHexString ((juce::int64) c.checkedAt));
        // Closed first, because opening never shortens the window and the last case's deadline
        // would otherwise carry over.
        processor.closeSuppressWindow();
        fakeNow = c.openedAt;
        // For the first rows, 0xFFFFFF00 plus 300 wraps to 0x2C, so 0x2B is still open and 0x2C is
        // closed.
        processor.openSuppressWindow (300);
        fakeNow = c.checkedAt;
        EXPECT_EQ (processor.isInSuppressWindow(), c.open);
    }
}

TEST_F (DirtyTracking, AnExpiredWindowDoesNotReopenWhenTheCounterComesRound)
{
    // Deadline 1300. The window is closed at 1400 and must stay closed when the counter wraps back
    // to 1000.
    processor.openSuppressWindow (300);
    fakeNow = 1400;
    EXPECT_FALSE (processor.isInSuppressWindow());

    fakeNow = 1000; // 2^32 ms later
    EXPECT_FALSE (processor.isInSuppressWindow());
}

TEST_F (DirtyTracking, CapturingABaselineLeavesTheWindowClosed)
{
    setParameter (processor, tube, 30.0f);
    processor.captureSlotBaseline (0);
    EXPECT_FALSE (processor.isInSuppressWindow());
    EXPECT_TRUE (processor.slotHasBaseline[0].load());

    std::vector<float> baseline;
    processor.getSlotBaseline (0, baseline);
    // Baselines are kept normalised: tubeMix at 30 % reads 0.3.
    EXPECT_FLOAT_EQ (baseline[(size_t) listenedIndex (tube)], 0.3f);

    // captureBaselineIfMissing only captures when the slot has no baseline, so the later change to
    // 50 does not replace 0.3.
    processor.captureBaselineIfMissing (0);
    setParameter (processor, tube, 50.0f);
    processor.captureBaselineIfMissing (0); // already has one: unchanged
    processor.getSlotBaseline (0, baseline);
    EXPECT_FLOAT_EQ (baseline[(size_t) listenedIndex (tube)], 0.3f);
}

TEST_F (DirtyTracking, ReleaseResourcesDropsAPendingNotification)
{
    processor.captureSlotBaseline (0);
    tick (processor);
    ChangeCounter changes (processor);

    setParameter (processor, tube, 30.0f);
    ASSERT_TRUE (processor.slotDirty[0].load());
    // releaseResources drops the message already posted while keeping the modified flag.
    processor.releaseResources();

    // The tick's recompute finds the state unchanged and posts nothing new, so no message arrives.
    tick (processor);
    EXPECT_EQ (changes.delivered(), 0);
    EXPECT_TRUE (processor.slotDirty[0].load()) << "the recompute still ran";
}
