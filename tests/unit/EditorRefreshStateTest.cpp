// The editor's refresh loop without a window: the wrap-aware deadlines, the flags the parameter
// listener raises, the slot cache, the preset load into the active slot and preset stepping.

#include "PresetTestSupport.h"
#include "SlotTestSupport.h"

#include <editor/EditorRefreshState.h>
#include <editor/MillisecondDeadline.h>
#include <editor/PresetStepping.h>
#include <ui/UiClock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vyn::test;

namespace
{
/** The interface clock, stood still and moved by hand. */
class SteppedClock final : public Lumbrex::ui::Clock
{
public:
    // The counter is atomic because the automation test below sets parameters from a second
    // thread, whose listeners may read the clock.
    explicit SteppedClock (juce::uint32 start) : nowMs (start) {}

    // All three time sources report the same stored value, so whichever one the code under test
    // reads, it sees the hand-set time.
    juce::uint32 getMillisecondCounter() override { return nowMs.load(); }
    double getMillisecondCounterHiRes() override { return (double) nowMs.load(); }
    juce::int64 currentTimeMillis() override { return (juce::int64) nowMs.load(); }

    void set (juce::uint32 value) { nowMs.store (value); }
    // fetch_add on an unsigned 32-bit counter wraps modulo 2^32, which lets tests step the clock
    // across the wrap.
    void advance (juce::uint32 milliseconds) { nowMs.fetch_add (milliseconds); }

private:
    std::atomic<juce::uint32> nowMs;
};

// 16 ms before the 32-bit counter wraps to 0, since 0xFFFFFFF0 + 16 = 2^32.
constexpr juce::uint32 nearWrap = 0xFFFFFFF0u;
} // namespace

//==============================================================================
TEST (MillisecondDeadline, OpensForTheGivenTimeAcrossTheCounterWrap)
{
    // A deadline extended by n ms from start is pending through start + n - 1. In the third row,
    // 0xFFFFFFB0 + 80 wraps to exactly 0, which get() reserves for "no deadline", so the end moves
    // one step later and start + 80 is still pending. Lengths of zero or below count as 1 ms, so
    // only start itself is pending.
    const struct
    {
        const char* name;
        juce::uint32 start;
        int milliseconds;
        juce::uint32 lastPendingOffset; // pending at start + this, over at start + this + 1
    } cases[] = {
        { "plain", 1000, 80, 79 },
        { "just before the wrap", nearWrap, 80, 79 },
        { "ending exactly at the wrap (0 means none, so one more)", 0xFFFFFFB0u, 80, 80 },
        { "from zero", 0, 60, 59 },
        { "zero length is one millisecond", 5000, 0, 0 },
        { "negative length is one millisecond", 5000, -20, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MillisecondDeadline deadline;
        deadline.extend (c.start, c.milliseconds);

        // Zero is reserved for "no deadline", so any extended deadline must read as nonzero.
        EXPECT_NE (deadline.get(), 0u);
        EXPECT_TRUE (deadline.isPending (c.start));
        EXPECT_TRUE (deadline.isPending (c.start + c.lastPendingOffset));
        // isPending clears the deadline when it finds it passed, so the get() check below only
        // holds if this call comes first.
        EXPECT_FALSE (deadline.isPending (c.start + c.lastPendingOffset + 1));
        EXPECT_EQ (deadline.get(), 0u) << "a deadline that has passed is cleared";
    }
}

// extend keeps whichever end is later in wrap-aware order, while set replaces the end
// unconditionally.
TEST (MillisecondDeadline, ExtendNeverShortensAndSetDoes)
{
    MillisecondDeadline deadline;
    deadline.extend (nearWrap, 200);
    // This would end at nearWrap + 70, before nearWrap + 200.
    deadline.extend (nearWrap + 10, 60);   // ends earlier: ignored
    EXPECT_TRUE (deadline.isPending (nearWrap + 199));
    EXPECT_FALSE (deadline.isPending (nearWrap + 200));

    // The false isPending just above cleared the old deadline, so this starts fresh at nearWrap +
    // 60. The next call ends at nearWrap + 110, which wraps to 94 yet counts as later.
    deadline.extend (nearWrap, 60);
    deadline.extend (nearWrap + 50, 60);   // ends later, across the wrap: taken
    EXPECT_TRUE (deadline.isPending (nearWrap + 109));
    EXPECT_FALSE (deadline.isPending (nearWrap + 110));

    deadline.set (1000, 220);
    // set may shorten: the end is now 1020, so 1020 is no longer pending.
    deadline.set (1000, 20);
    EXPECT_FALSE (deadline.isPending (1020));
}

// The check at 1200 clears the deadline to 0, so when the counter comes round near 1080 again it
// is not revived.
TEST (MillisecondDeadline, PassedDeadlineDoesNotReturnWhenTheCounterComesRound)
{
    MillisecondDeadline deadline;
    deadline.extend (1000, 80);
    EXPECT_FALSE (deadline.isPending (1200));

    // Almost 2^32 ms later the counter stands just before the old deadline again.
    EXPECT_FALSE (deadline.isPending (1000u - 16u));
    // The counter has wrapped round, so this time lies just before the old end of 1080 again.
    EXPECT_FALSE (deadline.isPending (1050));
}

TEST (MillisecondDeadline, StaleDeadlineFromHalfACycleAgoIsReplaced)
{
    // Never looked at since it passed: by now it would read as lying far in the future.
    MillisecondDeadline deadline;
    deadline.extend (1000, 80);
    // 1000 + 2^31 + 500 lies 2^31 + 420 ms after the end at 1080, more than half the 32-bit cycle.
    // A plain wrap-aware difference would therefore read that end as still in the future.
    const auto later = 1000u + 0x80000000u + 500u;

    MillisecondDeadline untouched;
    untouched.extend (1000, 80);
    // A deadline that was never checked must still read as passed at that distance.
    EXPECT_FALSE (untouched.isPending (later)) << "no deadline lies that far ahead";

    // The stale end must not block a new, shorter extend: the deadline now runs from later for 60
    // ms.
    deadline.extend (later, 60);
    EXPECT_TRUE (deadline.isPending (later + 59));
    EXPECT_FALSE (deadline.isPending (later + 60));
}

//==============================================================================
namespace
{
/** The editor's share of the refresh loop on a real processor, listening after the processor as
    the editor does (JUCE then calls it first). */
class EditorRefresh : public ::testing::Test, private juce::AudioProcessorValueTreeState::Listener
{
protected:
    // Listens to every parameter id, and routes each change to the refresh state just as the
    // editor's listener would.
    EditorRefresh()
    {
        for (const auto* id : ParameterIds::all)
            processor.parameters.addParameterListener (id, this);
    }

    // The destructor body runs before the members are destroyed, so the listeners are removed
    // while the processor still exists.
    ~EditorRefresh() override
    {
        for (const auto* id : ParameterIds::all)
            processor.parameters.removeParameterListener (id, this);
    }

    // Runs on whichever thread sets the parameter, including the automation thread in the threaded
    // test.
    void parameterChanged (const juce::String& id, float value) override { refresh.parameterChanged (id, value); }

    struct Flags
    {
        bool bypass, clip, buttons, preset;
    };

    // Each take call returns its flag and consumes it, so this reads and clears all four at once.
    Flags takeFlags()
    {
        Flags f;
        f.bypass = refresh.takeBypassChange();
        f.clip = refresh.takeClipChange();
        f.buttons = refresh.takeButtonsChange();
        f.preset = refresh.takePresetChange();
        return f;
    }

    /** The processor's poller tick and the change message it may send. */
    void runProcessorPoller()
    {
        // With no message loop running, the poller is ticked by hand and its change message is
        // delivered synchronously.
        processor.getPoller().timerCallback();
        processor.dispatchPendingMessages();
    }

    // Declaration order matters: the clock override is in place before the processor and the
    // refresh state are built, and the refresh state comes last because it holds the processor and
    // the poller.
    SteppedClock clock { 500000 };
    Lumbrex::ui::ScopedClockOverride clockOverride { clock };
    VantorraVynAudioProcessor processor;
    int wakeCount = 0;
    // Counts how often the editor's poller runs its callback, which is checked after a quick-path
    // mark.
    Lumbrex::rt::MessageThreadPoller poller { [this] { ++wakeCount; } };
    EditorRefreshState refresh { processor, poller };
};
} // namespace

TEST_F (EditorRefresh, EachParameterRaisesItsOwnFlags)
{
    // A baseline, a cached read and drained flags make sure each row starts from a clean state.
    processor.captureSlotBaseline (0);
    refresh.readSlot (0);
    takeFlags();

    const struct
    {
        const char* id;
        float valueInUnits;
        bool bypass, clip, buttons;
        bool bypassOn;
    } cases[] = {
        { ParameterIds::bypassOn, 1.0f, true, false, false, true },
        { ParameterIds::bypassOn, 0.0f, true, false, false, false },
        { ParameterIds::trafoOn, 0.0f, false, false, true, false },
        { ParameterIds::tonePost, 1.0f, false, false, true, false },
        { ParameterIds::clipMode, 2.0f, false, true, false, false },
        { ParameterIds::tubeMix, 0.37f, false, false, false, false },
        { ParameterIds::outLowCutFreq, 120.0f, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // tubeMix and outLowCutFreq raise none of the three checked flags. bypassOn raises only
        // the bypass flag, and its value is checked as well.
        setParameter (processor, c.id, c.valueInUnits);
        const auto f = takeFlags();
        EXPECT_EQ (f.bypass, c.bypass);
        EXPECT_EQ (f.clip, c.clip);
        EXPECT_EQ (f.buttons, c.buttons);

        if (c.bypass)
        {
            EXPECT_EQ (refresh.isBypassOn(), c.bypassOn);
        }
    }

    // Each flag is consumed once.
    const auto again = takeFlags();
    // A second take must find all four flags already cleared.
    EXPECT_FALSE (again.bypass || again.clip || again.buttons || again.preset);
}

TEST_F (EditorRefresh, ModifiedMarkFollowsTheProcessorsChangeMessage)
{
    processor.captureSlotBaseline (0);
    refresh.readAllSlots();
    // Capturing the baseline arms the slot, and with no edit made yet it reads as unmodified.
    ASSERT_TRUE (refresh.isArmed (0));
    ASSERT_FALSE (refresh.isModified (0));

    // JUCE calls this listener before the processor's, so the quick path sees the old flag.
    setParameter (processor, ParameterIds::tubeMix, 0.61f);
    // The processor has marked the slot, but the cache is not updated until the change message
    // below arrives.
    ASSERT_TRUE (processor.slotDirty[0].load());

    // The change message that follows brings the cache up to date.
    bool changeSeen = false;
    // This stands in for the editor's change listener: it rereads all slots and asks for a preset
    // refresh, which takePresetChange then reports.
    struct Counter : juce::ChangeListener
    {
        std::function<void()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { onChange(); }
    } counter;
    counter.onChange = [&] { changeSeen = true; refresh.readAllSlots(); refresh.requestPresetRefresh(); };
    processor.addChangeListener (&counter);
    runProcessorPoller();
    processor.removeChangeListener (&counter);

    EXPECT_TRUE (changeSeen);
    EXPECT_TRUE (refresh.isModified (0));
    EXPECT_TRUE (refresh.takePresetChange());

    // Moving the value back clears the mark in the same way.
    setParameter (processor, ParameterIds::tubeMix, processor.parameters.getParameter (ParameterIds::tubeMix)
                                                    ->convertFrom0to1 (processor.slotBaseline[0][3].load()));
    // The value is moved back to the baseline stored at index 3, which holds tubeMix. After a
    // poller tick and a reread, the slot reads as unmodified.
    runProcessorPoller();
    refresh.readAllSlots();
    EXPECT_FALSE (refresh.isModified (0));
}

TEST_F (EditorRefresh, QuickPathMarksTheSlotWhenTheProcessorIsAhead)
{
    processor.captureSlotBaseline (0);
    refresh.readSlot (0);
    takeFlags();

    // The processor has already marked the slot (its listener ran first on another change).
    processor.slotDirty[0].store (true);
    // Clears anything queued on the editor's poller, so the single wake counted below comes from
    // this parameter change.
    poller.clear();
    setParameter (processor, ParameterIds::inputGain, 3.0f);
    // The refresh state's own listener sees slotDirty already set and marks the cache at once,
    // without waiting for a change message.
    EXPECT_TRUE (refresh.isModified (0));
    EXPECT_TRUE (takeFlags().preset);

    poller.timerCallback();
    EXPECT_EQ (wakeCount, 1) << "the editor's poller was woken";
}

TEST_F (EditorRefresh, NothingIsMarkedWithoutABaselineOrInsideTheWindow)
{
    // A fresh processor has no baseline for slot A, so a set dirty flag alone must not mark the
    // slot.
    ASSERT_FALSE (processor.slotHasBaseline[0].load());
    processor.slotDirty[0].store (true);
    setParameter (processor, ParameterIds::tubeMix, 0.2f);
    EXPECT_FALSE (refresh.isModified (0)) << "a slot without baseline is never marked";
    EXPECT_FALSE (takeFlags().preset);

    processor.captureSlotBaseline (0);
    refresh.readSlot (0);
    processor.slotDirty[0].store (true);

    // The window is read against the stepped clock: 59 ms after opening an edit is still
    // suppressed, but at 60 ms it counts.
    refresh.openSuppressWindow (EditorRefreshState::slotSwitchWindowMs);
    clock.advance (59);
    setParameter (processor, ParameterIds::tubeMix, 0.3f);
    EXPECT_FALSE (refresh.isModified (0)) << "inside the window";

    clock.advance (1);
    setParameter (processor, ParameterIds::tubeMix, 0.4f);
    EXPECT_TRUE (refresh.isModified (0)) << "once the window has closed";
}

TEST_F (EditorRefresh, SuppressWindowWorksAcrossTheCounterWrap)
{
    // The window opens 16 ms before the wrap, so both checks below fall after the counter has
    // wrapped.
    clock.set (nearWrap);
    processor.captureSlotBaseline (0);
    refresh.readSlot (0);
    processor.slotDirty[0].store (true);

    refresh.openSuppressWindow (EditorRefreshState::presetLoadWindowMs);
    EXPECT_TRUE (refresh.isInSuppressWindow());

    // 40 ms in, the clock has wrapped to 24.
    clock.advance (40);   // now past the wrap, still inside the window
    EXPECT_TRUE (refresh.isInSuppressWindow());
    setParameter (processor, ParameterIds::tapeMix, 0.3f);
    EXPECT_FALSE (refresh.isModified (0));

    // 80 ms in, the window has closed, so the next edit marks the slot.
    clock.advance (40);
    EXPECT_FALSE (refresh.isInSuppressWindow());
    setParameter (processor, ParameterIds::tapeMix, 0.5f);
    EXPECT_TRUE (refresh.isModified (0));
}

TEST_F (EditorRefresh, MissingBaselineIsCapturedOnlyForTheActiveSlot)
{
    // No baseline exists yet, so the capture below must take the live value of 0.8, in normalised
    // form.
    setParameter (processor, ParameterIds::tubeMix, 0.8f);
    const auto liveTube = normalisedOf (processor, ParameterIds::tubeMix);

    // The processor starts on slot A, so only slot 0 may have its baseline captured; the call
    // reports false when it captures nothing.
    EXPECT_FALSE (refresh.captureBaselineIfMissing (1)) << "slot B is not live";
    EXPECT_FALSE (processor.slotHasBaseline[1].load());

    EXPECT_TRUE (refresh.captureBaselineIfMissing (0));
    EXPECT_TRUE (processor.slotHasBaseline[0].load());
    EXPECT_FLOAT_EQ (processor.slotBaseline[0][3].load(), liveTube);

    EXPECT_FALSE (refresh.captureBaselineIfMissing (0)) << "only when missing";

    EXPECT_FALSE (processor.slotHasBaseline[1].load());
    // Slot B's baseline storage keeps its initial zero, so nothing was copied into it.
    EXPECT_FLOAT_EQ (processor.slotBaseline[1][3].load(), 0.0f) << "slot B's reference was not taken from A's values";
}

TEST_F (EditorRefresh, ReadingAllSlotsTakesWhatTheHostRestoredAndWritesNothing)
{
    // A second processor set up differently stands in for the host's saved state.
    VantorraVynAudioProcessor other;
    // The other processor is set up with slot B active, a baseline on slot 1, and an edit that its
    // poller tick marks as dirty.
    other.setSlotPresetId (0, "User/Alpha");
    other.setSlotPresetId (1, "User/Beta");
    other.switchToSlotB();
    other.captureSlotBaseline (1);
    setParameter (other, ParameterIds::tubeMix, 0.9f);
    other.getPoller().timerCallback();
    ASSERT_TRUE (other.slotDirty[1].load());

    juce::MemoryBlock chunk;
    other.getStateInformation (chunk);

    // The first read caches defaults, so the checks below only pass if the second read picks up
    // the restored state.
    refresh.readAllSlots();
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Snapshots taken before and after the read show that reading the slots changes nothing in the
    // processor's saved state.
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    refresh.readAllSlots();

    EXPECT_EQ (refresh.getActiveSlot(), 1);
    EXPECT_EQ (refresh.getPresetId (0), "User/Alpha");
    EXPECT_EQ (refresh.getPresetId (1), "User/Beta");
    EXPECT_EQ (refresh.isModified (1), processor.slotDirty[1].load());
    EXPECT_EQ (refresh.isArmed (1), processor.slotHasBaseline[1].load());

    // Every watched baseline entry in the cache must match the processor's, element by element.
    for (int i = 0; i < EditorRefreshState::numWatched; ++i)
        EXPECT_FLOAT_EQ (refresh.getBaseline (1, i), processor.slotBaseline[1][(size_t) i].load()) << i;

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
}

TEST_F (EditorRefresh, FlagsRaisedOnAnotherThreadAllArrive)
{
    processor.captureSlotBaseline (0);
    refresh.readSlot (0);
    takeFlags();

    // A host automating from its own thread while the message thread consumes the flags.
    std::atomic<bool> done { false };
    // bypassOn and trafoOn alternate, clipMode cycles through 0, 1 and 2, and tubeMix steps
    // through hundredths.
    std::thread automation ([this, &done]
    {
        for (int i = 0; i < 200; ++i)
        {
            setParameter (processor, ParameterIds::bypassOn, (float) (i & 1));
            setParameter (processor, ParameterIds::clipMode, (float) (i % 3));
            setParameter (processor, ParameterIds::trafoOn, (float) (i & 1));
            setParameter (processor, ParameterIds::tubeMix, (float) (i % 100) / 100.0f);
        }

        // The last write sets bypass on, so the final cached value is known.
        setParameter (processor, ParameterIds::bypassOn, 1.0f);
        done = true;
    });

    Flags seen {};

    // The loop polls the flags and reads the cached values while the writer thread runs. Flags are
    // OR-ed, since each take consumes them.
    while (! done.load())
    {
        const auto f = takeFlags();
        seen.bypass |= f.bypass;
        seen.clip |= f.clip;
        seen.buttons |= f.buttons;
        (void) refresh.isBypassOn();
        (void) refresh.isModified (0);
    }

    automation.join();
    // This catches flags raised after the loop's last poll but before the join.
    const auto last = takeFlags();

    EXPECT_TRUE (seen.bypass || last.bypass);
    EXPECT_TRUE (seen.clip || last.clip);
    EXPECT_TRUE (seen.buttons || last.buttons);
    EXPECT_TRUE (refresh.isBypassOn()) << "the last value written wins";
}

//==============================================================================
namespace
{
class EditorPresetLoad : public ::testing::Test
{
protected:
    // presetsRoot() from the sandbox gives the folder under which the test writes its preset
    // files.
    AppDataSandbox sandbox;
    SteppedClock clock { 77000 };
    Lumbrex::ui::ScopedClockOverride clockOverride { clock };
    VantorraVynAudioProcessor processor;
    // This poller's callback does nothing: these tests never count wakes.
    Lumbrex::rt::MessageThreadPoller poller { [] {} };
    EditorRefreshState refresh { processor, poller };

    PresetLibrary& library() { return processor.getPresetLibrary(); }
};
} // namespace

TEST_F (EditorPresetLoad, LoadNamesTheActiveSlotKeepsBypassAndTakesANewBaseline)
{
    // Each pass advances the clock by 1000 ms at the end, so the second pass starts outside the
    // first load's suppress window.
    for (const auto bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not bypassed");
        setParameter (processor, ParameterIds::bypassOn, bypassed ? 1.0f : 0.0f);
        setParameter (processor, ParameterIds::tubeMix, 0.05f);

        // A preset that says the opposite about bypass.
        const auto file = sandbox.presetsRoot().getChildFile ("User/Flip.qel");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The preset asks for the opposite bypass state, and the load must keep the current one.
        // tubeMix 0.66 shows the rest was applied.
        ASSERT_TRUE (file.replaceWithText (presetDocument (param ("bypassOn", bypassed ? "0" : "1")
                                                           + "\n" + param ("tubeMix", "0.66"))));

        int appliedCalls = 0;
        // The callback runs exactly once, and only after the active slot has been given the new
        // preset id.
        const auto loaded = refresh.loadPresetIntoActiveSlot (library(), "User/Flip", file, [&]
        {
            ++appliedCalls;
            EXPECT_EQ (processor.getSlotPresetId (0), "User/Flip") << "named before the flash";
        });

        ASSERT_TRUE (loaded);
        EXPECT_EQ (appliedCalls, 1);
        EXPECT_NEAR (valueOf (processor, ParameterIds::tubeMix), 0.66f, 1.0e-4f);
        EXPECT_EQ (valueOf (processor, ParameterIds::bypassOn) > 0.5f, bypassed);
        EXPECT_EQ (refresh.getPresetId (0), "User/Flip");
        EXPECT_TRUE (refresh.isArmed (0));
        EXPECT_FALSE (refresh.isModified (0));
        // The new baseline takes the loaded tubeMix, so the slot reads as armed and unmodified.
        EXPECT_FLOAT_EQ (refresh.getBaseline (0, 3), normalisedOf (processor, ParameterIds::tubeMix));
        EXPECT_TRUE (refresh.takePresetChange());
        EXPECT_TRUE (refresh.isInSuppressWindow()) << "the load's own changes are not edits";
        EXPECT_EQ (refresh.getPresetId (1), "Default") << "the other slot is left alone";
        clock.advance (1000);
    }
}

TEST_F (EditorPresetLoad, FailedLoadChangesNothing)
{
    // The slot is made modified before the failing loads, so any reset of the dirty mark or of the
    // value would show up.
    processor.captureSlotBaseline (0);
    refresh.readAllSlots();
    setParameter (processor, ParameterIds::tubeMix, 0.3f);
    // The processor's poller tick sets the dirty mark, and the reread copies it into the cache.
    processor.getPoller().timerCallback();
    refresh.readAllSlots();
    ASSERT_TRUE (refresh.isModified (0));

    const auto garbage = sandbox.presetsRoot().getChildFile ("User/Broken.qel");
    ASSERT_TRUE (garbage.getParentDirectory().createDirectory());
    ASSERT_TRUE (garbage.replaceWithText ("not a preset"));

    const struct
    {
        const char* name;
        juce::File file;
    } cases[] = {
        { "missing file", sandbox.presetsRoot().getChildFile ("User/Nope.qel") },
        { "unreadable document", garbage },
        { "no file at all", juce::File() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool applied = false;
        // A missing file, an unparseable document and a default File all return false without
        // running the callback.
        EXPECT_FALSE (refresh.loadPresetIntoActiveSlot (library(), "User/Nope", c.file, [&] { applied = true; }));
        EXPECT_FALSE (applied);
        EXPECT_EQ (refresh.getPresetId (0), processor.getSlotPresetId (0));
        EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");
        EXPECT_NEAR (valueOf (processor, ParameterIds::tubeMix), 0.3f, 1.0e-4f);
        EXPECT_TRUE (refresh.isModified (0));
        EXPECT_TRUE (processor.slotDirty[0].load());
    }
}

//==============================================================================
TEST (PresetStepping, WrapsAroundTheFlatList)
{
    // A bare entry type with an id field is enough for these lookups.
    struct Entry
    {
        juce::String id;
    };

    const std::vector<Entry> three { { "Factory/A" }, { "Factory/B" }, { "User/C" } };
    const std::vector<Entry> one { { "Factory/Only" } };
    const std::vector<Entry> none;

    // Ids match ignoring case. An unknown or empty id acts as index 0, so next gives 1 and
    // previous wraps to the last. A single entry always gives 0, and an empty list gives -1.
    const struct
    {
        const char* name;
        const std::vector<Entry>& list;
        const char* current;
        PresetStep step;
        int expected;
    } cases[] = {
        { "next from the middle", three, "Factory/B", PresetStep::next, 2 },
        { "previous from the middle", three, "Factory/B", PresetStep::previous, 0 },
        { "next from the last wraps", three, "User/C", PresetStep::next, 0 },
        { "previous from the first wraps", three, "Factory/A", PresetStep::previous, 2 },
        { "matches ignoring case", three, "user/c", PresetStep::previous, 1 },
        { "unknown id: next gives the second", three, "User/Gone", PresetStep::next, 1 },
        { "unknown id: previous gives the last", three, "User/Gone", PresetStep::previous, 2 },
        { "empty id counts as the first", three, "", PresetStep::next, 1 },
        { "single entry, next", one, "Factory/Only", PresetStep::next, 0 },
        { "single entry, previous", one, "Elsewhere", PresetStep::previous, 0 },
        { "empty list", none, "Factory/A", PresetStep::next, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (findSteppedPresetIndex (c.list, c.current, c.step), c.expected);
    }
}

// If the lookup took the first match ignoring case, stepping from "User/Warm" at index 1 would
// land on index 0 and get stuck. Walking n steps must visit every index in order.
TEST (PresetStepping, ReachesEveryIdThatDiffersOnlyInLetterCase)
{
    struct Entry
    {
        juce::String id;
    };

    // Where file names keep letter case these are four presets; the list's order among the three
    // variants is not fixed, so every order of them is walked.
    std::vector<juce::String> variants { "User/WARM", "User/Warm", "User/warm" };

    // std::next_permutation starts from the sorted order, and the list is already ascending
    // because capitals sort first. That gives all six orders.
    do
    {
        std::vector<Entry> list;

        for (const auto& id : variants)
            list.push_back ({ id });

        list.push_back ({ "User/Zest" });
        const auto n = (int) list.size();

        for (const auto step : { PresetStep::next, PresetStep::previous })
        {
            SCOPED_TRACE (juce::String (step == PresetStep::next ? "next from " : "previous from ") + list.front().id);
            auto at = 0;

            for (int i = 1; i <= n; ++i)
            {
                // With n = 4, next visits 1, 2, 3, 0 and previous visits 3, 2, 1, 0.
                const auto expected = step == PresetStep::next ? i % n : (n - i) % n;
                at = findSteppedPresetIndex (list, list[(size_t) at].id, step);
                ASSERT_EQ (at, expected) << "stuck after " << list[(size_t) expected].id;
            }
        }

        // An id spelt in a letter case that no entry has, as saved where file names ignore it,
        // still finds its preset: the first that matches.
        EXPECT_EQ (findSteppedPresetIndex (list, "user/zEST", PresetStep::previous), n - 2);
        // No entry is spelt this way, so the first match ignoring case is index 0, and next gives
        // 1. Likewise "user/zEST" matches index n - 1, and previous gives n - 2.
        EXPECT_EQ (findSteppedPresetIndex (list, "USER/wArM", PresetStep::next), 1);
    } while (std::next_permutation (variants.begin(), variants.end()));
}
