/*
 * Unit tests for the processor's two snapshot slots (A is slot 0, B is slot 1): switching,
 * copying, resetting, loading stored blocks, per-slot preset ids, baselines and the modified
 * flags. Most tests use the SnapshotSlots fixture, which builds a fresh processor, changes values
 * through the shared helpers and reads them back either live or from a slot's stored binary block.
 * The tests often call tick between steps, because the dirty flags, the dirty mask and change
 * delivery are only expected to update on a tick. Tests that need an app-data sandbox or their own
 * processors use plain TEST instead.
 */
#include "PresetTestSupport.h"
#include "SlotTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

using namespace vyn::test;

namespace
{
// Short aliases for the three parameters the tests move most: the tube mix, the input gain and the
// bypass, which is global and never stored in a slot.
constexpr const char* tube = ParameterIds::tubeMix;
constexpr const char* gain = ParameterIds::inputGain;
constexpr const char* bypass = ParameterIds::bypassOn;

// gtest constructs a new fixture for each TEST_F, so every test starts from a freshly constructed
// processor with slot A active.
class SnapshotSlots : public ::testing::Test
{
protected:
    VantorraVynAudioProcessor processor;

    /** The parameter values a slot holds, read by making it live. */
    float slotValue (int slot, const char* id)
    {
        juce::MemoryBlock block;
        // Reads the slot's stored block without switching slots, so the live values stay as they
        // are.
        EXPECT_TRUE (processor.getSlotStateAsBinary (slot, block));
        const auto xml = slotXml (block);
        // An unparsable block yields NaN, which equals nothing, so any EXPECT_FLOAT_EQ on the
        // result fails instead of passing on a default.
        return xml != nullptr ? (float) paramIn (*xml, id) : std::nanf ("");
    }

    /** Every parameter except the bypass, in units. */
    std::vector<float> liveValues()
    {
        std::vector<float> values;

        // The order follows ParameterIds::listened, the same indexing that listenedIndex and
        // getSlotBaseline use, so two snapshots compare element by element.
        for (auto* id : ParameterIds::listened)
            values.push_back (valueOf (processor, id));

        return values;
    }
};
} // namespace

TEST_F (SnapshotSlots, ConstructionLeavesBothSlotsNamedCleanAndWithoutBaseline)
{
    // A new processor has slot A active; both flags must agree.
    EXPECT_TRUE (processor.isStateA.load());
    EXPECT_EQ (processor.getActiveSlot(), 0);

    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (processor.getSlotPresetId (slot), "Factory/Default");
        EXPECT_FALSE (processor.slotDirty[(size_t) slot].load());
        EXPECT_FALSE (processor.slotHasBaseline[(size_t) slot].load());
        EXPECT_EQ (processor.slotDirtyMask[(size_t) slot].load(), 0u);

        std::vector<float> baseline;
        processor.getSlotBaseline (slot, baseline);
        // With no baseline captured, the baseline still has one zero entry per listened parameter;
        // the test expects 11 of them.
        EXPECT_EQ (baseline, std::vector<float> (11, 0.0f));
    }

    // Loading the factory default raised nothing: a tick changes nothing and sends nothing.
    ChangeCounter changes (processor);
    // The counter is created before the tick, so any change queued during construction would show
    // up here.
    tick (processor);
    EXPECT_EQ (changes.delivered(), 0);
    EXPECT_FALSE (processor.slotDirty[0].load());
}

TEST_F (SnapshotSlots, EachSlotKeepsItsValuesAndNoSlotOperationTouchesTheBypass)
{
    // The bypass is set before prepareToPlay, so prepare's seeding of slot B happens with it on;
    // it must still not be stored in either slot.
    setParameter (processor, bypass, 1.0f);
    processor.prepareToPlay (48000.0, 512);

    setParameter (processor, tube, 30.0f);
    processor.switchToSlotB();
    EXPECT_FALSE (processor.isStateA.load());
    setParameter (processor, tube, 70.0f);
    setParameter (processor, gain, -3.0f);

    // Two rounds show that switching back and forth neither loses nor mixes the stored values: A
    // still has gain 0, the value it had before B's change to -3.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        processor.switchToSlotA();
        EXPECT_FLOAT_EQ (valueOf (processor, tube), 30.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, gain), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, bypass), 1.0f);

        processor.switchToSlotB();
        EXPECT_FLOAT_EQ (valueOf (processor, tube), 70.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, gain), -3.0f);
        EXPECT_FLOAT_EQ (valueOf (processor, bypass), 1.0f);
    }

    // Switched off in B, the bypass stays off in A.
    setParameter (processor, bypass, 0.0f);
    processor.switchToSlotA();
    EXPECT_FLOAT_EQ (valueOf (processor, bypass), 0.0f);

    setParameter (processor, bypass, 1.0f);
    // Copies in both directions and resets of both slots, with the bypass on, must all leave it
    // on.
    EXPECT_TRUE (processor.copySlot (0, 1));
    EXPECT_TRUE (processor.copySlot (1, 0));
    EXPECT_TRUE (processor.resetSlotToDefault (1));
    EXPECT_TRUE (processor.resetSlotToDefault (0));
    EXPECT_FLOAT_EQ (valueOf (processor, bypass), 1.0f);

    // No stored block carries a bypass entry.
    for (int slot = 0; slot < 2; ++slot)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (processor.getSlotStateAsBinary (slot, block));
        const auto xml = slotXml (block);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (countParams (*xml, bypass), 0);
        // Each stored block has exactly one tonePost entry and no isStateA attribute, so the
        // active-slot flag is not part of a slot's contents.
        EXPECT_EQ (countParams (*xml, ParameterIds::tonePost), 1);
        EXPECT_FALSE (xml->hasAttribute ("isStateA"));
    }
}

TEST_F (SnapshotSlots, SwitchingToTheActiveSlotDoesNothing)
{
    setParameter (processor, tube, 30.0f);
    // This tick delivers the tube change before the counter starts, so only effects of the no-op
    // switch could be counted.
    tick (processor);
    ChangeCounter changes (processor);

    processor.switchToSlotA();
    tick (processor);

    EXPECT_EQ (changes.delivered(), 0);
    EXPECT_TRUE (processor.isStateA.load());
    EXPECT_FLOAT_EQ (valueOf (processor, tube), 30.0f);
    // Fails if a switch to the already active slot still captured a baseline.
    EXPECT_FALSE (processor.slotHasBaseline[0].load()) << "no baseline captured by a switch that did not happen";
}

TEST_F (SnapshotSlots, SwitchingToAnEmptySlotKeepsTheLiveValuesAsItsBaseline)
{
    setParameter (processor, tube, 40.0f);
    const auto before = liveValues();
    ChangeCounter changes (processor);

    // B has never been prepared, so nothing is seeded into it; switching must keep the live values
    // instead of loading an empty block.
    processor.switchToSlotB(); // never prepared: B's block is empty

    EXPECT_EQ (liveValues(), before);
    EXPECT_TRUE (processor.slotHasBaseline[1].load());
    EXPECT_FALSE (processor.slotDirty[1].load());

    std::vector<float> baseline;
    processor.getSlotBaseline (1, baseline);
    // The baseline holds normalised values: a tube mix of 40 % is stored as 0.4.
    EXPECT_FLOAT_EQ (baseline[(size_t) listenedIndex (tube)], 0.4f);

    tick (processor);
    // Exactly one change is delivered after the switch, and the suppress window must be closed by
    // then.
    EXPECT_EQ (changes.delivered(), 1);
    EXPECT_FALSE (processor.isInSuppressWindow()) << "a switch closes the window";
}

TEST_F (SnapshotSlots, CopySlotClampsIndices)
{
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, tube, 30.0f);
    processor.setSlotPresetId (0, "User/Thirty");
    processor.switchToSlotB();
    setParameter (processor, tube, 70.0f);
    processor.setSlotPresetId (1, "User/Seventy");
    processor.switchToSlotA();

    // Same slot after clamping: true, and nothing changes.
    const auto aBefore = slotValue (0, tube), bBefore = slotValue (1, tube);
    // Both pairs end up as the same slot after clamping (1,1 and 5,9 to 1,1), so the call reports
    // true and copies nothing.
    EXPECT_TRUE (processor.copySlot (1, 1));
    EXPECT_TRUE (processor.copySlot (5, 9));
    EXPECT_FLOAT_EQ (slotValue (0, tube), aBefore);
    EXPECT_FLOAT_EQ (slotValue (1, tube), bBefore);
    EXPECT_EQ (processor.getSlotPresetId (1), "User/Seventy");

    // -3 is A and 7 is B: A's values and metadata go to B, the live (A) values stay.
    EXPECT_TRUE (processor.copySlot (-3, 7));
    EXPECT_FLOAT_EQ (slotValue (1, tube), 30.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, tube), 30.0f);
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Default") << "the copied id names no file, so the default is used";

    // Into the active slot, the copied values become live.
    processor.switchToSlotB();
    setParameter (processor, tube, 55.0f);
    processor.switchToSlotA();
    // 4 clamps to 1 and -1 to 0: B's 55 % is copied into the active slot A and becomes live, while
    // A stays active.
    EXPECT_TRUE (processor.copySlot (4, -1));
    EXPECT_FLOAT_EQ (valueOf (processor, tube), 55.0f);
    EXPECT_TRUE (processor.isStateA.load());
}

TEST_F (SnapshotSlots, CopyCarriesTheBaselineAndModifiedFlag)
{
    // With a baseline taken at tube 0 % in A, moving the tube and ticking marks A as modified.
    processor.captureSlotBaseline (0);
    setParameter (processor, tube, 37.0f);
    tick (processor);
    ASSERT_TRUE (processor.slotDirty[0].load());

    ASSERT_TRUE (processor.copySlot (0, 1));
    EXPECT_TRUE (processor.slotDirty[1].load());
    EXPECT_TRUE (processor.slotHasBaseline[1].load());

    std::vector<float> a, b;
    processor.getSlotBaseline (0, a);
    processor.getSlotBaseline (1, b);
    EXPECT_EQ (a, b);

    // B becomes active with its copied baseline: still modified against it.
    processor.switchToSlotB();
    tick (processor);
    EXPECT_TRUE (processor.slotDirty[1].load());
    // After switching, B is compared with the baseline copied from A: the tube's bit in the mask
    // is set at index listenedIndex (tube).
    EXPECT_NE (processor.slotDirtyMask[1].load() & (1u << listenedIndex (tube)), 0u);
}

TEST_F (SnapshotSlots, ResettingTheInactiveSlotLeavesTheLiveValues)
{
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, tube, 30.0f);
    processor.switchToSlotB();
    setParameter (processor, tube, 70.0f);
    setParameter (processor, gain, 6.0f);
    // B gets a non-default preset id, so the reset must bring it back to Factory/Default.
    processor.setSlotPresetId (1, "User/Anything");
    processor.switchToSlotA();
    // The bypass is turned on while A is active, to show that resetting B and then switching to it
    // both leave the bypass alone.
    setParameter (processor, bypass, 1.0f);
    ASSERT_TRUE (processor.slotHasBaseline[1].load());

    ChangeCounter changes (processor);
    // Resetting the inactive slot B rewrites only its stored block and metadata: its baseline and
    // modified state are cleared, and the live values stay as they are.
    EXPECT_TRUE (processor.resetSlotToDefault (1));

    EXPECT_FLOAT_EQ (valueOf (processor, tube), 30.0f);
    EXPECT_FALSE (processor.slotHasBaseline[1].load());
    EXPECT_FALSE (processor.slotDirty[1].load());
    EXPECT_EQ (processor.slotDirtyMask[1].load(), 0u);
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Default");
    tick (processor);
    // Even though no live value moves, the reset delivers one change on the next tick.
    EXPECT_EQ (changes.delivered(), 1);

    processor.switchToSlotB();

    for (auto* id : ParameterIds::listened)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (valueOf (processor, id), defaultOf (processor, id));
    }

    EXPECT_FLOAT_EQ (valueOf (processor, bypass), 1.0f);
    // The cleared baseline is captured again when B becomes active.
    EXPECT_TRUE (processor.slotHasBaseline[1].load()) << "captured when it became active";
}

TEST_F (SnapshotSlots, ResettingTheActiveSlotMakesTheDefaultsItsBaseline)
{
    setParameter (processor, tube, 30.0f);
    // Two values are moved away from their defaults, and the bypass is turned on, before the
    // active slot is reset.
    setParameter (processor, ParameterIds::outHighCutFreq, 5000.0f);
    setParameter (processor, bypass, 1.0f);

    EXPECT_TRUE (processor.resetSlotToDefault (0));

    for (auto* id : ParameterIds::listened)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (valueOf (processor, id), defaultOf (processor, id));
    }

    EXPECT_FLOAT_EQ (valueOf (processor, bypass), 1.0f);
    EXPECT_TRUE (processor.slotHasBaseline[0].load());
    EXPECT_FALSE (processor.slotDirty[0].load());

    std::vector<float> baseline;
    processor.getSlotBaseline (0, baseline);

    // The baseline is compared with getDefaultValue, which gives the normalised default, matching
    // the normalised units of the baseline.
    for (size_t i = 0; i < baseline.size(); ++i)
        EXPECT_FLOAT_EQ (baseline[i], processor.parameters.getParameter (ParameterIds::listened[i])->getDefaultValue());

    tick (processor);
    // The defaults are now both the values and the baseline, so a tick must not mark the slot
    // modified.
    EXPECT_FALSE (processor.slotDirty[0].load());
}

TEST_F (SnapshotSlots, AWholeChunkIsNotASlotBlock)
{
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, tube, 30.0f);
    // chunkOf gives the processor's whole saved state, which is not a single slot's block.
    const auto chunk = chunkOf (processor);
    const auto before = liveValues();
    const auto inactiveBefore = slotValue (1, tube);

    EXPECT_FALSE (processor.isValidSlotState (chunk));

    for (int slot = 0; slot < 2; ++slot)
        EXPECT_FALSE (processor.setSlotStateFromBinary (slot, chunk));

    EXPECT_FALSE (processor.applySlotStateToParameters (chunk));

    EXPECT_EQ (liveValues(), before);
    EXPECT_FLOAT_EQ (slotValue (1, tube), inactiveBefore);
    // The live parameter tree keeps its root type after the refused blocks; a block from
    // captureLiveSlotState then passes isValidSlotState.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "VYNParamsV3_RESET")
        << "the live tree keeps its type, so later slot blocks are still accepted";

    juce::MemoryBlock live;
    processor.captureLiveSlotState (live);
    EXPECT_TRUE (processor.isValidSlotState (live));
}

TEST_F (SnapshotSlots, HostileOrWrongBlocksAreRefusedAndChangeNothing)
{
    setParameter (processor, tube, 30.0f);
    const auto before = liveValues();

    // Each block is refused by every loading entry point, and the live values must stay the same
    // after each one.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "not binary XML", juce::MemoryBlock ("<VYNParamsV3_RESET/>", 20) },
        { "other root", slotBlock (juce::XmlElement ("SomethingElse")) },
        { "root in other case", slotBlock (juce::XmlElement ("vynparamsv3_reset")) },
        { "entity declaration",
          binaryXmlOf ("<!DOCTYPE VYNParamsV3_RESET [<!ENTITY big \"x\">]><VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"&big;\"/></VYNParamsV3_RESET>") },
        { "too deep", binaryXmlOf ("<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"80\"><A><B/></A></PARAM></VYNParamsV3_RESET>") },
        { "over 1 MiB", binaryXmlOf ("<VYNParamsV3_RESET pad=\"" + juce::String::repeatedString ("x", 1100000)
                              + "\"><PARAM id=\"tubeMix\" value=\"80\"/></VYNParamsV3_RESET>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (processor.isValidSlotState (c.block));
        EXPECT_FALSE (processor.applySlotStateToParameters (c.block));
        EXPECT_FALSE (processor.setSlotStateFromBinary (0, c.block));
        EXPECT_FALSE (processor.setSlotStateFromBinary (1, c.block));
        EXPECT_EQ (liveValues(), before);
    }
}

TEST_F (SnapshotSlots, StoredBlocksDropTheirBypassAndTheLiveOneIsKept)
{
    // The document has a bypass entry of 1 along with the tube and gain values.
    const auto document = slotDocument ({ { bypass, "1" }, { tube, "55" }, { gain, "2" } });
    const auto block = slotBlock (*document);

    ASSERT_TRUE (processor.isValidSlotState (block));
    // Loading into the active slot A applies the tube and gain values but not the stored bypass,
    // so the live bypass stays at 0.
    ASSERT_TRUE (processor.setSlotStateFromBinary (0, block));
    EXPECT_FLOAT_EQ (valueOf (processor, tube), 55.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, gain), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, bypass), 0.0f);

    ASSERT_TRUE (processor.setSlotStateFromBinary (1, block));
    juce::MemoryBlock stored;
    ASSERT_TRUE (processor.getSlotStateAsBinary (1, stored));
    const auto xml = slotXml (stored);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (countParams (*xml, bypass), 0);
    // The stored copy has no bypass and has tonePost added, even though the source document had no
    // tonePost entry.
    EXPECT_EQ (countParams (*xml, ParameterIds::tonePost), 1) << "normalised on the way in";
    EXPECT_DOUBLE_EQ (paramIn (*xml, tube), 55.0);
}

TEST_F (SnapshotSlots, AppliedBlocksMigrateOldCutoffs)
{
    // Written before the cut-offs had off values: the range ends meant off.
    const auto old = slotDocument ({ { ParameterIds::outLowCutFreq, "10" }, { ParameterIds::outHighCutFreq, "20000" } }, false);
    ASSERT_TRUE (processor.applySlotStateToParameters (slotBlock (*old)));
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::outLowCutFreq), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::outHighCutFreq), 20001.0f);

    // The same values in the marked document are taken as they are.
    const auto marked = slotDocument ({ { ParameterIds::outLowCutFreq, "10" }, { ParameterIds::outHighCutFreq, "20000" } });
    ASSERT_TRUE (processor.applySlotStateToParameters (slotBlock (*marked)));
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::outLowCutFreq), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::outHighCutFreq), 20000.0f);
}

TEST (SnapshotSlotMetadata, PresetIdsFollowTheFilesAndBaselinesAreClamped)
{
    AppDataSandbox sandbox;
    // Makes sure the factory preset files are written again into this sandbox before the processor
    // is built.
    resetFactoryPresetFilesEnsuredForTests();
    VantorraVynAudioProcessor processor;

    const auto userPreset = sandbox.presetsRoot().getChildFile ("User/Mine.qel");
    ASSERT_TRUE (userPreset.getParentDirectory().createDirectory());
    ASSERT_TRUE (userPreset.replaceWithText (presetDocument (param ("tubeMix", "10"))));

    // The arguments are the slot, preset id, modified flag, has-baseline flag and baseline; the
    // user preset file exists, so the id is kept.
    processor.setSlotMetadata (1, "User/Mine", true, true, { -1.0f, 2.0f, 0.25f, std::nanf (""), 0.5f });
    EXPECT_EQ (processor.getSlotPresetId (1), "User/Mine");
    EXPECT_TRUE (processor.slotDirty[1].load());
    EXPECT_TRUE (processor.slotHasBaseline[1].load());

    std::vector<float> baseline;
    processor.getSlotBaseline (1, baseline);
    // Each entry is clamped to 0..1 and NaN becomes 0: -1 to 0, 2 to 1, NaN to 0, and the five
    // given values are padded with zeros to 11.
    EXPECT_EQ (baseline, (std::vector<float> { 0.0f, 1.0f, 0.25f, 0.0f, 0.5f, 0, 0, 0, 0, 0, 0 }));

    // An empty id falls back to Factory/Default, and both flags are cleared as passed.
    processor.setSlotMetadata (1, "", false, false, {});
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Default");
    EXPECT_FALSE (processor.slotDirty[1].load());
    EXPECT_FALSE (processor.slotHasBaseline[1].load());

    ASSERT_TRUE (userPreset.deleteFile());
    processor.setSlotMetadata (1, "User/Mine", false, true, {});
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Default") << "the file was deleted";

    // Only a regular file is a preset, never something else that merely is no folder.
    const auto user = sandbox.presetsRoot().getChildFile ("User");
    // mkfifo creates a named pipe; like the link to /dev/null it is not a folder, yet it must not
    // count as a preset.
    ASSERT_EQ (mkfifo (user.getChildFile ("Pipe.qel").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (user.getChildFile ("Device.qel"), false));
    ASSERT_TRUE (userPreset.replaceWithText (presetDocument (param ("tubeMix", "10"))));
    ASSERT_TRUE (userPreset.createSymbolicLink (user.getChildFile ("Linked.qel"), false));

    const struct
    {
        const char* id;
        const char* expected;
    } kinds[] = {
        { "User/Pipe", "Factory/Default" },
        { "User/Device", "Factory/Default" },
        { "User/Linked", "User/Linked" }, // a link to a preset file is that preset
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.id);
        processor.setSlotMetadata (1, kind.id, false, true, {});
        EXPECT_EQ (processor.getSlotPresetId (1), kind.expected);
    }

    ASSERT_TRUE (userPreset.deleteFile());

    ASSERT_TRUE (sandbox.presetsRoot().getChildFile ("Factory/Default.qel").deleteFile());
    processor.setSlotMetadata (0, "User/Mine", false, true, {});
    // With both the user file and Factory/Default.qel deleted, the id falls back to the plain
    // "Default".
    EXPECT_EQ (processor.getSlotPresetId (0), "Default") << "and the factory default is gone too";
}

TEST (SnapshotSlotSeeding, PrepareSeedsTheInactiveSlotOnce)
{
    VantorraVynAudioProcessor processor;
    const auto startTube = valueOf (processor, tube);

    processor.prepareToPlay (44100.0, 256);
    setParameter (processor, tube, 30.0f);
    // The second prepare, after the tube moved to 30, must not seed B again.
    processor.prepareToPlay (48000.0, 512); // no second seeding: B keeps the start values

    processor.switchToSlotB();
    EXPECT_FLOAT_EQ (valueOf (processor, tube), startTube);
    processor.switchToSlotA();
    EXPECT_FLOAT_EQ (valueOf (processor, tube), 30.0f);
}

TEST (SnapshotSlotSeeding, ARestoredStateIsNeverOverwrittenBySeeding)
{
    VantorraVynAudioProcessor source;
    source.prepareToPlay (48000.0, 512);
    source.switchToSlotB();
    setParameter (source, tube, 70.0f);
    source.switchToSlotA();
    setParameter (source, tube, 20.0f);
    const auto chunk = chunkOf (source);

    VantorraVynAudioProcessor restored;
    // Restoring before the first prepare marks the slots as filled, so prepare must not replace
    // B's 70 % with seeded values.
    restore (restored, chunk);
    restored.prepareToPlay (48000.0, 512);

    restored.switchToSlotB();
    EXPECT_FLOAT_EQ (valueOf (restored, tube), 70.0f);
    restored.switchToSlotA();
    EXPECT_FLOAT_EQ (valueOf (restored, tube), 20.0f);
}

TEST (SnapshotSlotSeeding, PrepareWithAnUnusableRateStillSeeds)
{
    VantorraVynAudioProcessor processor;
    const auto startTube = valueOf (processor, tube);
    // A sample rate of 0 still seeds B from the start values.
    processor.prepareToPlay (0.0, 512);
    setParameter (processor, tube, 30.0f);
    processor.switchToSlotB();
    EXPECT_FLOAT_EQ (valueOf (processor, tube), startTube);
}

TEST_F (SnapshotSlots, ACopiedBaselineIsComparedWithAtTheNextTickEvenWhenNoValueMoves)
{
    setParameter (processor, tube, 30.0f);
    processor.captureSlotBaseline (0);
    ASSERT_TRUE (processor.copySlot (0, 1));

    // B holds the same values as A, but says its baseline had the tube at 50 %.
    auto baseline = std::vector<float> (11, 0.0f);
    processor.getSlotBaseline (0, baseline);
    baseline[(size_t) listenedIndex (tube)] = 0.5f;
    // B is marked unmodified but with a baseline that differs from its values, and the tick leaves
    // that as it is because B is inactive.
    processor.setSlotMetadata (1, "Factory/Default", false, true, baseline);
    tick (processor);

    // The values are equal, so copying B into A changes no parameter, and no parameter change
    // triggers a comparison.
    ASSERT_TRUE (processor.copySlot (1, 0)); // no parameter changes: the values are equal
    EXPECT_FALSE (processor.slotDirty[0].load()) << "as copied";

    tick (processor);
    EXPECT_TRUE (processor.slotDirty[0].load()) << "30 % against a baseline of 50 %";
    // The next tick compares the copied baseline anyway: 0.3 against 0.5, so only the tube's bit
    // is set.
    EXPECT_EQ (processor.slotDirtyMask[0].load(), 1u << listenedIndex (tube));
}

TEST_F (SnapshotSlots, BlocksThatGrowWhenStoredAreRefusedAndChangeNothing)
{
    setParameter (processor, tube, 30.0f);
    processor.switchToSlotB();
    setParameter (processor, tube, 40.0f);
    processor.switchToSlotA();
    const auto before = liveValues();

    // A lower-case "param" is kept as it is, and JUCE's writer turns each of its line feeds
    // into "&#10;": the stored block would be five times the size of the one given.
    for (auto lineFeeds : { 20000, 250000 })
    {
        SCOPED_TRACE (lineFeeds);
        const auto block = binaryXmlOf ("<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\"><PARAM id=\"tubeMix\" value=\"70\"/>"
                                        "<param id=\"tubeMix\" value=\"" + juce::String::repeatedString ("\n", lineFeeds)
                                        + "70\"/></VYNParamsV3_RESET>");
        ASSERT_TRUE (processor.isValidSlotState (block));

        EXPECT_FALSE (processor.setSlotStateFromBinary (0, block));
        EXPECT_FALSE (processor.setSlotStateFromBinary (1, block));
        EXPECT_EQ (liveValues(), before);
        // B's stored tube value of 40 stays as it was, so a failed store leaves the earlier block
        // in place.
        EXPECT_FLOAT_EQ (slotValue (1, tube), 40.0f);
    }
}
