/*
 * Tests how the processor writes its state as a chunk and reads one back: chunkOf writes the
 * chunk, decodeChunk turns its bytes into the XML document, and restore feeds bytes to a
 * processor. The document is a VYNStateV3_RESET root with STATE_A and STATE_B, each holding a slot
 * document as counted base64 text, plus a UI element with preset ids, dirty flags and baseline
 * lists. The StateChunk fixture edits a source processor, takes its chunk as XML, edits that XML
 * and restores it into target or into a new processor. The tests pin the written layout, the
 * fallbacks for unusable fields, and the refusal of malformed or oversized input with no visible
 * change. They also check that numbers do not depend on the locale and that slots whose junk would
 * grow when written again stay restorable.
 */
#include "PresetTestSupport.h"
#include "SlotTestSupport.h"

#include <core/SafeXmlReader.h>
#include <core/StrictParsers.h>
#include <presets/UserPresets.h>
#include <processor/StateChunk.h>
#include <state/SlotTrees.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

using namespace vyn::test;

namespace
{
// Short names for the parameter ids the tests edit most.
constexpr const char* tube = ParameterIds::tubeMix;
constexpr const char* gain = ParameterIds::inputGain;
constexpr const char* bypass = ParameterIds::bypassOn;
constexpr const char* lowCut = ParameterIds::outLowCutFreq;
constexpr const char* highCut = ParameterIds::outHighCutFreq;

// Compared as ordered StringArrays, so the writer's attribute order is checked, not just which
// attributes are present.
const char* const expectedRootAttributes[] = { "isStateA", "uiShortcutsEnabled", "globalBypassOn", "pluginVersion" };
const char* const expectedUiAttributes[] = { "presetAPath", "presetBPath", "presetA",      "presetB",     "dirtyA",
                                             "dirtyB",      "hasBaselineA", "hasBaselineB", "baselineA01", "baselineB01" };

// Attribute names in the element's own order, for comparison with the expected lists above.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

juce::StringArray childNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (auto* child : element.getChildIterator())
        names.add (child->getTagName());

    return names;
}

// Slot 0 is A and slot 1 is B in every processor call here; the processor fills the vector it is
// given.
std::vector<float> baselineOf (VantorraVynAudioProcessor& processor, int slot)
{
    std::vector<float> values;
    processor.getSlotBaseline (slot, values);
    return values;
}

/** The normalised values of the listened parameters as a slot document holds them. */
std::vector<float> computedBaseline (VantorraVynAudioProcessor& processor, const juce::XmlElement& slot)
{
    std::vector<float> values;

    for (auto* id : ParameterIds::listened)
    {
        auto* parameter = processor.parameters.getParameter (id);
        const auto inUnits = paramIn (slot, id);
        // paramIn yields NaN for an id the slot lacks, and such a parameter counts at its default,
        // so even a partial slot gives a full list to compare with.
        values.push_back (parameter->convertTo0to1 (std::isnan (inUnits) ? defaultOf (processor, id) : (float) inUnits));
    }

    return values;
}

// Eleven entries, each with nine decimals as the writer formats them. The fourth, 0.250000000, is
// the tube entry that the baseline cases corrupt; set to 0.000000000 it gives a default
// processor's baseline.
const juce::String validList = "0.500000000,0.500000000,0.500000000,0.250000000,0.000000000,0.500000000,"
                               "1.000000000,1.000000000,0.000000000,1.000000000,0.000000000";

/** Everything a chunk captures, plus the live values, as one comparable text. */
juce::String fingerprint (VantorraVynAudioProcessor& processor)
{
    // A chunk that cannot be decoded shows up as "none", so two fingerprints can still be
    // compared.
    const auto xml = decodeChunk (chunkOf (processor));
    juce::String text = xml != nullptr ? xml->toString() : juce::String ("none");

    // Every parameter is listed, bypass included, so a change that reaches the live values but not
    // the chunk is still caught.
    for (auto* id : ParameterIds::all)
        text << "\n" << id << "=" << valueOf (processor, id);

    // The dirty masks and shortcut state are included too, so a chunk that changes only those
    // still fails the comparison.
    text << "\nmasks=" << (int) processor.slotDirtyMask[0].load() << "," << (int) processor.slotDirtyMask[1].load();
    text << "\nshortcuts=" << (int) processor.shortcutFlagState.load();
    return text;
}

// source is edited by prepareSource and then written; target receives chunks and is never prepared
// by the fixture.
class StateChunk : public ::testing::Test
{
protected:
    /** A processor in a state worth saving: B active, both slots edited against baselines,
        named presets, bypass on. */
    void prepareSource()
    {
        // Preparing seeds slot B, which an unprepared processor writes as an empty block, so both
        // slots have contents to write.
        source.prepareToPlay (48000.0, 512);
        // A's baseline is taken at the defaults before tube moves to 30, so slot A is dirty when
        // written.
        source.captureSlotBaseline (0);
        setParameter (source, tube, 30.0f);
        source.setSlotPresetId (0, "User/Thirty");
        source.switchToSlotB();
        setParameter (source, gain, -6.0f);
        setParameter (source, tube, 70.0f);
        source.setSlotPresetId (1, "Factory/Vox Presence");
        // Bypass is set while B is active, but it is global, so after a restore it reads as on in
        // A as well.
        setParameter (source, bypass, 1.0f);
        tick (source);
    }

    /** A chunk from source, as XML to edit. */
    std::unique_ptr<juce::XmlElement> sourceChunkXml()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions
        // returning void; callers see a null pointer on failure.
        auto xml = decodeChunk (chunkOf (source));
        EXPECT_NE (xml, nullptr);
        return xml;
    }

    VantorraVynAudioProcessor source, target;
};
} // namespace

TEST_F (StateChunk, AFreshProcessorWritesTheDocumentItStartsWith)
{
    const auto xml = decodeChunk (chunkOf (target));
    ASSERT_NE (xml, nullptr);

    // The root tag, then four attributes in this order, then exactly STATE_A, STATE_B and UI as
    // children, in that order.
    EXPECT_EQ (xml->getTagName(), "VYNStateV3_RESET");
    EXPECT_EQ (attributeNames (*xml), juce::StringArray (expectedRootAttributes, (int) std::size (expectedRootAttributes)));
    EXPECT_EQ (xml->getStringAttribute ("isStateA"), "1");
    EXPECT_EQ (xml->getStringAttribute ("uiShortcutsEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("globalBypassOn"), "0");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1.5.4");
    EXPECT_EQ (childNames (*xml), juce::StringArray ("STATE_A", "STATE_B", "UI"));

    // Slot A: the live parameters (the factory default), normalised.
    const auto slotA = decodeSlot (*xml, "STATE_A");
    ASSERT_NE (slotA, nullptr);
    EXPECT_EQ (slotA->getTagName(), "VYNParamsV3_RESET");
    EXPECT_EQ (slotA->getStringAttribute ("filterOffSentinelsVersion"), "1");
    EXPECT_FALSE (slotA->hasAttribute ("isStateA"));
    EXPECT_EQ (countParams (*slotA, bypass), 0);
    // Eleven PARAM children: one per listened parameter, as checked below, and none for bypass.
    EXPECT_EQ (slotA->getNumChildElements(), 11);

    for (auto* id : ParameterIds::listened)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (countParams (*slotA, id), 1);
        EXPECT_DOUBLE_EQ (paramIn (*slotA, id), (double) defaultOf (target, id));
    }

    // Slot B was never seeded (no prepareToPlay yet): an empty block.
    EXPECT_EQ (xml->getChildByName ("STATE_B")->getAllSubText(), "0.");

    const auto* ui = xml->getChildByName ("UI");
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getNumChildElements(), 0);
    EXPECT_EQ (attributeNames (*ui), juce::StringArray (expectedUiAttributes, (int) std::size (expectedUiAttributes)));

    // Eleven zero entries in the nine-decimal format: an unprepared processor writes zero lists
    // even though hasBaselineA and hasBaselineB are 0.
    const auto zeros = juce::StringArray::fromTokens (
        "0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,"
        "0.000000000,0.000000000,0.000000000", ",", "").joinIntoString (",");

    const struct
    {
        const char* name;
        juce::String value;
    } uiValues[] = {
        { "presetAPath", "Factory/Default" }, { "presetBPath", "Factory/Default" },
        { "presetA", "Factory/Default" },     { "presetB", "Factory/Default" },
        { "dirtyA", "0" },                    { "dirtyB", "0" },
        { "hasBaselineA", "0" },              { "hasBaselineB", "0" },
        { "baselineA01", zeros },             { "baselineB01", zeros },
    };

    for (const auto& v : uiValues)
        EXPECT_EQ (ui->getStringAttribute (v.name), v.value) << v.name;
}

TEST_F (StateChunk, BaselineListsHaveNineDecimals)
{
    // Capturing A's baseline on the unprepared target records the defaults, normalised; the list
    // differs from validList only in the tube entry.
    target.captureSlotBaseline (0);
    const auto xml = decodeChunk (chunkOf (target));
    ASSERT_NE (xml, nullptr);

    // inputGain 0 dB, tilt 50, output 0 dB, tube 0, tape 0, SAFE, trafo on, mix 100, HPF off,
    // LPF off, tone pre.
    EXPECT_EQ (xml->getChildByName ("UI")->getStringAttribute ("baselineA01"), validList.replace ("0.250000000", "0.000000000"));
    EXPECT_EQ (xml->getChildByName ("UI")->getStringAttribute ("hasBaselineA"), "1");
}

TEST_F (StateChunk, AWrittenChunkRestoresEverything)
{
    prepareSource();
    // Copied before the restore, to compare what target ends up holding with what source wrote.
    const auto sourceBaselineA = baselineOf (source, 0), sourceBaselineB = baselineOf (source, 1);
    ASSERT_TRUE (source.slotDirty[0].load());
    ASSERT_TRUE (source.slotDirty[1].load());

    // Counts notifications on target: after the restore, one tick must deliver exactly one, not
    // one per restored parameter.
    ChangeCounter changes (target);
    restore (target, chunkOf (source));

    EXPECT_FALSE (target.isStateA.load());
    EXPECT_FLOAT_EQ (valueOf (target, tube), 70.0f);
    EXPECT_FLOAT_EQ (valueOf (target, gain), -6.0f);
    EXPECT_FLOAT_EQ (valueOf (target, bypass), 1.0f);
    EXPECT_EQ (target.getSlotPresetId (0), "User/Thirty") << "ids come back as written";
    EXPECT_EQ (target.getSlotPresetId (1), "Factory/Vox Presence");
    EXPECT_TRUE (target.slotDirty[0].load());
    EXPECT_TRUE (target.slotDirty[1].load());
    EXPECT_TRUE (target.slotHasBaseline[0].load());
    EXPECT_TRUE (target.slotHasBaseline[1].load());
    EXPECT_EQ (baselineOf (target, 0), sourceBaselineA);
    EXPECT_EQ (baselineOf (target, 1), sourceBaselineB);
    EXPECT_EQ (target.slotDirtyMask[1].load(), source.slotDirtyMask[1].load());
    EXPECT_FALSE (target.isInSuppressWindow());

    tick (target);
    EXPECT_EQ (changes.delivered(), 1);

    // Slot A comes back with its own values, while bypass, being global, stays on.
    target.switchToSlotA();
    EXPECT_FLOAT_EQ (valueOf (target, tube), 30.0f);
    EXPECT_FLOAT_EQ (valueOf (target, gain), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (target, bypass), 1.0f);

    // Written again, the restored processor gives the same document.
    target.switchToSlotB();
    source.switchToSlotA();
    source.switchToSlotB();
    EXPECT_EQ (decodeChunk (chunkOf (target))->toString(), decodeChunk (chunkOf (source))->toString());
}

TEST_F (StateChunk, TheActiveSlotIsWhatWasLiveWhenWritten)
{
    prepareSource();
    // The chunk has to take the active slot from the live parameters, because this value is in no
    // slot block yet.
    setParameter (source, tube, 88.0f); // after the last switch: only live, not yet in a block
    restore (target, chunkOf (source));
    EXPECT_FLOAT_EQ (valueOf (target, tube), 88.0f);
}

TEST_F (StateChunk, OtherRootsAreIgnored)
{
    prepareSource();
    restore (target, chunkOf (source));
    const auto before = fingerprint (target);

    // A slot document's root, an unrelated root and the real root in lower case: the tag check is
    // exact and case sensitive, and none of the three may change target.
    const auto slot = slotDocument ({ { tube, "10" } });
    juce::XmlElement other ("SomethingElse");
    auto lowerCase = sourceChunkXml();
    lowerCase->setTagName ("vynstatev3_reset");

    for (const auto* xml : { slot.get(), &other, lowerCase.get() })
    {
        SCOPED_TRACE (xml->getTagName());
        restore (target, encodeChunk (*xml));
        EXPECT_EQ (fingerprint (target), before);
    }
}

TEST_F (StateChunk, OnlySlotBUsableFillsBothSlotsAndMakesBActive)
{
    prepareSource();
    auto xml = sourceChunkXml();
    // isStateA asks for A, but A's text, a count of 12 followed by a body that is not base64,
    // cannot be used.
    xml->setAttribute ("isStateA", "1");
    setElementText (*xml, "STATE_A", "12.not a block");

    restore (target, encodeChunk (*xml));

    EXPECT_FALSE (target.isStateA.load());
    EXPECT_FLOAT_EQ (valueOf (target, tube), 70.0f);
    // B's values, preset id, baseline and dirty flag also fill slot A.
    EXPECT_EQ (target.getSlotPresetId (0), "Factory/Vox Presence");
    EXPECT_EQ (target.getSlotPresetId (1), "Factory/Vox Presence");
    EXPECT_EQ (baselineOf (target, 0), baselineOf (source, 1));
    EXPECT_EQ (target.slotDirty[0].load(), source.slotDirty[1].load());

    target.switchToSlotA();
    EXPECT_FLOAT_EQ (valueOf (target, tube), 70.0f);
    EXPECT_FLOAT_EQ (valueOf (target, gain), -6.0f);
}

TEST_F (StateChunk, WithoutUiBothSlotsStartCleanFromTheirOwnValues)
{
    prepareSource();
    auto xml = sourceChunkXml();
    // Without UI there are no preset ids, dirty flags or baselines, so both slots fall back to
    // Factory/Default, clean, with baselines computed from their own values.
    xml->removeChildElement (xml->getChildByName ("UI"), true);

    restore (target, encodeChunk (*xml));

    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (target.getSlotPresetId (slot), "Factory/Default");
        EXPECT_FALSE (target.slotDirty[(size_t) slot].load());
        EXPECT_TRUE (target.slotHasBaseline[(size_t) slot].load());

        const auto slotXml = decodeSlot (*xml, slot == 0 ? "STATE_A" : "STATE_B");
        ASSERT_NE (slotXml, nullptr);
        EXPECT_EQ (baselineOf (target, slot), computedBaseline (target, *slotXml));
    }

    EXPECT_EQ (target.slotDirtyMask[1].load(), 0u);
}

TEST_F (StateChunk, UnusableBaselinesAreComputedFromTheSlot)
{
    prepareSource();

    // Each case makes baselineB01 unusable or marks it absent: a wrong count, white space, nan,
    // overflow, an empty entry, hex, a unit, a missing attribute, or hasBaselineB set to 0.
    const struct
    {
        const char* name;
        juce::String list;
        const char* hasBaseline;
    } cases[] = {
        { "ten entries", validList.upToLastOccurrenceOf (",", false, false), "1" },
        { "twelve entries", validList + ",0.5", "1" },
        { "leading space", " " + validList, "1" },
        { "space after a comma", validList.replace (",1.000000000,1.000000000", ",1.000000000, 1.000000000"), "1" },
        { "nan", validList.replace ("0.250000000", "nan"), "1" },
        { "overflow", validList.replace ("0.250000000", "1e999"), "1" },
        { "empty entry", validList.replace ("0.250000000", ""), "1" },
        { "hexadecimal", validList.replace ("0.250000000", "0x1"), "1" },
        { "unit", validList.replace ("0.250000000", "0.25%"), "1" },
        { "missing", {}, "1" },
        { "no baseline flag", validList, "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = sourceChunkXml();
        auto* ui = xml->getChildByName ("UI");

        // An empty list stands for removing the attribute, which is the missing case.
        if (c.list.isEmpty())
            ui->removeAttribute ("baselineB01");
        else
            ui->setAttribute ("baselineB01", c.list);

        ui->setAttribute ("hasBaselineB", c.hasBaseline);
        // dirtyB is forced on, so each case also shows that the dirty flag is dropped once the
        // baseline has to be computed.
        ui->setAttribute ("dirtyB", "1");

        restore (target, encodeChunk (*xml));

        const auto slotB = decodeSlot (*xml, "STATE_B");
        ASSERT_NE (slotB, nullptr);
        EXPECT_EQ (baselineOf (target, 1), computedBaseline (target, *slotB));
        EXPECT_FALSE (target.slotDirty[1].load()) << "restored as not modified";
        EXPECT_TRUE (target.slotHasBaseline[1].load());
        EXPECT_FLOAT_EQ (valueOf (target, tube), 70.0f) << "the slot's values are kept";
        // With the baseline recomputed, no parameter counts as changed in B's mask.
        EXPECT_EQ (target.slotDirtyMask[1].load(), 0u);
    }
}

TEST_F (StateChunk, UsableBaselinesAreClampedAndKeepTheirFlag)
{
    prepareSource();
    auto xml = sourceChunkXml();
    auto* ui = xml->getChildByName ("UI");
    // The first three entries become -0.5, 0.5 and +5e-1, and tube becomes 1.5: a sign and an
    // exponent are accepted, and -0.5 and 1.5 are clamped to 0 and 1.
    ui->setAttribute ("baselineA01", validList.replace ("0.250000000", "1.5").replace ("0.500000000,0.500000000,0.500000000", "-0.5,0.5,+5e-1"));
    ui->setAttribute ("hasBaselineA", "1");
    ui->setAttribute ("dirtyA", "1");

    restore (target, encodeChunk (*xml));

    const auto baseline = baselineOf (target, 0);
    EXPECT_FLOAT_EQ (baseline[0], 0.0f);
    EXPECT_FLOAT_EQ (baseline[1], 0.5f);
    EXPECT_FLOAT_EQ (baseline[2], 0.5f);
    EXPECT_FLOAT_EQ (baseline[3], 1.0f);
    // A usable list keeps dirtyA as written.
    EXPECT_TRUE (target.slotDirty[0].load());
}

TEST_F (StateChunk, PresetIdsAndTheirFallbacks)
{
    prepareSource();

    // The 5 characters of "User/" plus 507 make the 512-character limit; one more character is
    // refused.
    const auto longId = "User/" + juce::String::repeatedString ("n", 507);
    ASSERT_EQ (longId.length(), 512);

    const struct
    {
        const char* name;
        juce::String path;   // empty: attribute removed
        juce::String name2;  // empty: attribute removed
        juce::String expected;
    } cases[] = {
        { "path wins", "User/Path", "User/Name", "User/Path" },
        { "name without path", {}, "User/Name", "User/Name" },
        { "neither", {}, {}, "Factory/Default" },
        { "512 characters", longId, {}, longId },
        { "513 characters", longId + "x", {}, "Factory/Default" },
        { "line feed", "User/One\nTwo", {}, "Factory/Default" },
        { "tab at the end", "Factory/Default\t", {}, "Factory/Default" },
        { "escape", juce::String ("User/") + juce::String::charToString (0x1B), {}, "Factory/Default" },
        { "C1 control", juce::String ("User/") + juce::String::charToString (0x85), {}, "Factory/Default" },
        { "non-ASCII name", juce::CharPointer_UTF8 ("User/Gr\xc3\xbc\xc3\x9f" "e"), {}, juce::CharPointer_UTF8 ("User/Gr\xc3\xbc\xc3\x9f" "e") },
        { "control in the name only", {}, "User/A\x01", "Factory/Default" },
    };

    // Only slot A's path and name change, and B's id must stay as written each time. A path or
    // name with any control character, even a trailing tab, an escape or a C1 code, ends at
    // Factory/Default, while non-ASCII letters are kept.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = sourceChunkXml();
        auto* ui = xml->getChildByName ("UI");
        // Both attributes are removed first, so each case decides exactly which of them exists.
        ui->removeAttribute ("presetAPath");
        ui->removeAttribute ("presetA");

        if (c.path.isNotEmpty())
            ui->setAttribute ("presetAPath", c.path);

        if (c.name2.isNotEmpty())
            ui->setAttribute ("presetA", c.name2);

        restore (target, encodeChunk (*xml));
        EXPECT_EQ (target.getSlotPresetId (0), c.expected);
        EXPECT_EQ (target.getSlotPresetId (1), "Factory/Vox Presence");
    }
}

TEST_F (StateChunk, BypassIsWrittenAndRestored)
{
    setParameter (target, bypass, 1.0f);
    // A chunk written straight from live values, with no prepare, already carries the bypass
    // state.
    EXPECT_EQ (decodeChunk (chunkOf (target))->getStringAttribute ("globalBypassOn"), "1");
    setParameter (target, bypass, 0.0f);
    EXPECT_EQ (decodeChunk (chunkOf (target))->getStringAttribute ("globalBypassOn"), "0");

    prepareSource(); // bypass on
    auto xml = sourceChunkXml();

    restore (target, encodeChunk (*xml));
    EXPECT_FLOAT_EQ (valueOf (target, bypass), 1.0f);

    xml->setAttribute ("globalBypassOn", "0");
    restore (target, encodeChunk (*xml));
    EXPECT_FLOAT_EQ (valueOf (target, bypass), 0.0f);

    // Without the attribute the bypass stays as it is, on or off.
    xml->removeAttribute ("globalBypassOn");

    for (auto live : { 0.0f, 1.0f })
    {
        setParameter (target, bypass, live);
        restore (target, encodeChunk (*xml));
        EXPECT_FLOAT_EQ (valueOf (target, bypass), live);
    }
}

TEST_F (StateChunk, LegacyCutoffsWithoutTheMarkerMeanOff)
{
    prepareSource();
    auto xml = sourceChunkXml();
    // The same values go into both slots, and only the sentinels marker differs: A is written
    // without it and B with it.
    const auto legacy = slotDocument ({ { lowCut, "10" }, { highCut, "20000" }, { tube, "40" } }, false);
    const auto current = slotDocument ({ { lowCut, "10" }, { highCut, "20000" }, { tube, "40" } }, true);
    setElementText (*xml, "STATE_A", encodeSlot (*legacy));
    setElementText (*xml, "STATE_B", encodeSlot (*current));
    xml->setAttribute ("isStateA", "1");

    restore (target, encodeChunk (*xml));
    // Without the marker, a low cut of 10 is read as off (0) and a high cut of 20000 as off
    // (20001); other parameters are untouched.
    EXPECT_FLOAT_EQ (valueOf (target, lowCut), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (target, highCut), 20001.0f);
    EXPECT_FLOAT_EQ (valueOf (target, tube), 40.0f);

    target.switchToSlotB();
    EXPECT_FLOAT_EQ (valueOf (target, lowCut), 10.0f) << "marked: the values are real frequencies";
    EXPECT_FLOAT_EQ (valueOf (target, highCut), 20000.0f);
}

TEST_F (StateChunk, SlotValuesAreCompletedClampedAndSnapped)
{
    prepareSource();
    auto xml = sourceChunkXml();
    // Gain 40 is clamped to 24, tube -3 to 0, a high cut of 8000.4 is snapped to 8000, and tilt,
    // which is not given, takes its default.
    const auto partial = slotDocument ({ { gain, "40" }, { tube, "-3" }, { bypass, "1" }, { highCut, "8000.4" } });
    setElementText (*xml, "STATE_A", encodeSlot (*partial));
    xml->setAttribute ("isStateA", "1");
    // The root's globalBypassOn of 0 decides bypass; the slot's bypass entry of 1 is ignored.
    xml->setAttribute ("globalBypassOn", "0");

    restore (target, encodeChunk (*xml));

    EXPECT_FLOAT_EQ (valueOf (target, gain), 24.0f);
    EXPECT_FLOAT_EQ (valueOf (target, tube), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (target, highCut), 8000.0f);
    EXPECT_FLOAT_EQ (valueOf (target, ParameterIds::toneTilt), defaultOf (target, ParameterIds::toneTilt));
    EXPECT_FLOAT_EQ (valueOf (target, bypass), 0.0f) << "a slot's bypass entry never counts";
}

TEST_F (StateChunk, ShortcutPreferenceFromTheChunkOnlyWhileUnknown)
{
    prepareSource();

    const struct
    {
        const char* attribute; // nullptr: removed
        juce::uint32 before, after;
    } cases[] = {
        { "0", 1, 0 },
        { "1", 0, 1 },
        { nullptr, 0, 1 },
        { "0", 3, 3 },   // a known preference wins
        { "1", 2, 2 },
        { "  +0012", 0, 1 },
        { "-7", 0, 1 },
        { "abc", 1, 0 },
        { "0x10", 1, 0 },   // read as atoi reads it: "0"
        { "99999999999999999999999", 0, 1 },
        { "-99999999999999999999999", 0, 1 },
        { "2147483648", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute != nullptr ? c.attribute : "missing");
        auto xml = sourceChunkXml();

        if (c.attribute != nullptr)
            xml->setAttribute ("uiShortcutsEnabled", c.attribute);
        else
            xml->removeAttribute ("uiShortcutsEnabled");

        // States 0 and 1 are replaced by the chunk's attribute, read as a leading integer where
        // any nonzero value, or a missing attribute, means on; states 2 and 3 are kept.
        target.shortcutFlagState = c.before;
        restore (target, encodeChunk (*xml));
        EXPECT_EQ (target.shortcutFlagState.load(), c.after);
    }

    target.shortcutFlagState = 0;
    EXPECT_EQ (decodeChunk (chunkOf (target))->getStringAttribute ("uiShortcutsEnabled"), "0");
    // State 3 is written as "1", and state 0 as "0".
    target.shortcutFlagState = 3;
    EXPECT_EQ (decodeChunk (chunkOf (target))->getStringAttribute ("uiShortcutsEnabled"), "1");
}

TEST (StateChunkNumbers, LeadingIntegersSaturate)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "", 0 }, { "1", 1 }, { "0", 0 }, { " \t\n\v\f\r42", 42 }, { "+7x", 7 }, { "-7", -7 }, { "--1", 0 },
        { "2147483647", 2147483647 }, { "2147483648", 2147483647 }, { "-2147483648", -2147483647 - 1 },
        { "-2147483649", -2147483647 - 1 }, { "99999999999999999999999999999", 2147483647 }, { "1e3", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Skips leading C white space, takes one optional sign and the digits after it, stops at
        // any other character, and saturates: "2147483648" gives 2147483647, "--1" and "" give 0,
        // and "1e3" gives 1.
        EXPECT_EQ (parseLeadingInteger (c.text), c.expected);
    }
}

TEST (StateChunkNumbers, BlocksDecodeOnlyWhenTheCountMatchesTheText)
{
    // 15 characters plus 0x01 and 0xff make 17 bytes, so the encoded text starts with the count 17
    // and a dot.
    const juce::MemoryBlock original ("some slot bytes\x01\xff", 17);
    const auto encoded = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decodeBase64Block (encoded, decoded, stateChunk::maxChunkBytes));
    EXPECT_EQ (decoded, original);
    ASSERT_TRUE (decodeBase64Block ("\n  " + encoded + " \r\n", decoded, stateChunk::maxChunkBytes)) << "surrounding white space";
    EXPECT_EQ (decoded, original);
    // A count of 0 with no body decodes to an empty block.
    ASSERT_TRUE (decodeBase64Block ("0.", decoded, stateChunk::maxChunkBytes));
    EXPECT_TRUE (decoded.isEmpty());

    const juce::String body = encoded.fromFirstOccurrenceOf (".", false, false);

    // Negative, huge, capped or mismatched counts, a missing count or dot, a plus sign and spaces
    // before the dot are all refused.
    const char* const refused[] = { "-1.", "4294967295.", "2000000000.", "18446744073709551617.AAAA", "100.",
                                    "1048577.", "17", ".", "", "+17.", " 17 ." };

    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        juce::MemoryBlock untouched ("keep", 4);
        // Texts ending in a dot get the real 17-byte body appended, so "100." fails on its count
        // rather than on a missing body; a refused decode must leave the output block as it was.
        EXPECT_FALSE (decodeBase64Block (juce::String (text) + (juce::String (text).endsWith (".") ? body : ""), untouched, stateChunk::maxChunkBytes));
        EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4));
    }

    // An extra character, a dropped character, a character outside the alphabet, an inserted
    // space, and a count of 16 for 17 bytes.
    const juce::String wrongBodies[] = { "17." + body + "A", "17." + body.dropLastCharacters (1), "17." + body.replaceSection (3, 1, "!"),
                                         "17." + body.replaceSection (3, 0, " "), "16." + body };

    for (const auto& text : wrongBodies)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (decodeBase64Block (text, decoded, stateChunk::maxChunkBytes));
    }

    // Counts are capped: one byte over the cap is refused even when the text would fit it.
    const juce::MemoryBlock big (64, true);
    // The cap is inclusive: 64 bytes pass a cap of 64.
    EXPECT_TRUE (decodeBase64Block (big.toBase64Encoding(), decoded, 64));
    EXPECT_FALSE (decodeBase64Block (big.toBase64Encoding(), decoded, 63));
}

TEST_F (StateChunk, BinaryAttributesInSlotsNeverAllocateWhatTheyClaim)
{
    prepareSource();

    for (auto* count : { "4294967295.", "2000000000.", "-1." })
    {
        SCOPED_TRACE (count);
        auto slot = slotDocument ({ { tube, "33" } });
        // An attribute with a "base64:" prefix and a huge or negative count goes on the slot root
        // and on its PARAM; the slot must still load with tube at 33, and nothing may throw.
        slot->setAttribute ("base64:pad", count);
        slot->getChildElement (0)->setAttribute ("base64:more", count);
        auto xml = sourceChunkXml();
        setElementText (*xml, "STATE_A", encodeSlot (*slot));
        xml->setAttribute ("isStateA", "1");

        EXPECT_NO_THROW (restore (target, encodeChunk (*xml)));
        EXPECT_TRUE (target.isStateA.load());
        EXPECT_FLOAT_EQ (valueOf (target, tube), 33.0f) << "the slot itself is fine";

        juce::MemoryBlock block;
        // The binary slot calls, on the loaded processor and on the same slot block, must still
        // succeed.
        ASSERT_TRUE (target.getSlotStateAsBinary (1, block));
        EXPECT_TRUE (target.setSlotStateFromBinary (1, slotBlock (*slot)));
        EXPECT_TRUE (target.applySlotStateToParameters (slotBlock (*slot)));
    }
}

TEST_F (StateChunk, HostileChunksChangeNothingAndNeverThrow)
{
    prepareSource();
    restore (target, chunkOf (source));
    target.switchToSlotA();
    setParameter (target, tube, 12.0f);
    tick (target);
    const auto before = fingerprint (target);

    // Both slots get the same text, so neither can fall back to the other, and each case must be
    // refused as a whole.
    auto withBothSlots = [this] (const juce::String& text)
    {
        auto xml = sourceChunkXml();
        setElementText (*xml, "STATE_A", text);
        setElementText (*xml, "STATE_B", text);
        return encodeChunk (*xml);
    };

    // Written on a single line without a header, so the replacements below find "<UI " and
    // "</STATE_A>" exactly.
    const auto realChunkText = sourceChunkXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    auto slotText = [] (const juce::String& document) { return binaryXmlOf (document).toBase64Encoding(); };

    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
    } cases[] = {
        { "count -1", withBothSlots ("-1.") },
        { "count 2^32 - 1", withBothSlots ("4294967295.") },
        { "count 2 000 000 000", withBothSlots ("2000000000.AAAA") },
        { "count without data", withBothSlots ("100.") },
        { "count larger than the data", withBothSlots ("50." + juce::MemoryBlock (20, true).toBase64Encoding().fromFirstOccurrenceOf (".", false, false)) },
        { "characters outside the alphabet", withBothSlots ("3.A,AA") },
        { "slot with entity declarations",
          withBothSlots (slotText ("<!DOCTYPE VYNParamsV3_RESET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                   "<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"&b;\"/></VYNParamsV3_RESET>")) },
        { "slot nested too deep",
          withBothSlots (slotText ("<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"5\"><X><Y/></X></PARAM></VYNParamsV3_RESET>")) },
        { "slot with external entity",
          withBothSlots (slotText ("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><VYNParamsV3_RESET/>")) },
        { "slot of another type", withBothSlots (slotText ("<SomethingElse><PARAM id=\"tubeMix\" value=\"5\"/></SomethingElse>")) },
        { "slot with a bad value", withBothSlots (slotText ("<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"5 %\"/></VYNParamsV3_RESET>")) },
        { "slot with conflicting duplicates",
          withBothSlots (slotText ("<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"5\"/><PARAM id=\"tubeMix\" value=\"6\"/></VYNParamsV3_RESET>")) },
        { "chunk with a DOCTYPE", binaryXmlOf ("<!DOCTYPE VYNStateV3_RESET [<!ENTITY e \"x\">]>" + realChunkText) },
        { "chunk nested too deep", binaryXmlOf (realChunkText.replace ("</STATE_A>", "<deeper><deepest/></deeper></STATE_A>")) },
        { "empty element nested too deep", binaryXmlOf (realChunkText.replace ("</STATE_A>", "<deeper/></STATE_A>")) },
        { "processing instruction inside the chunk", binaryXmlOf (realChunkText.replace ("<UI ", "<?pi x?>text<UI ")) },
        { "processing instruction inside a slot",
          withBothSlots (slotText ("<VYNParamsV3_RESET><?pi x?>text<PARAM id=\"tubeMix\" value=\"5\"/></VYNParamsV3_RESET>")) },
        { "chunk over 1 MiB", binaryXmlOf (realChunkText.replace ("<UI ", "<UI pad=\"" + juce::String::repeatedString ("p", 1024 * 1024) + "\" ")) },
        { "truncated", [&] { auto c = chunkOf (source); c.setSize (c.getSize() / 2); return c; }() },
        { "length field beyond the data", [&] { auto c = chunkOf (source); static_cast<juce::uint32*> (c.getData())[1] = 0x7fffffff; c.setSize (40); return c; }() },
        { "not UTF-8", [] {
              // Built by hand as a magic number, a length and the text, so bytes that are not
              // UTF-8 reach the XML reader inside a framed block.
              const char text[] = "<VYNStateV3_RESET isStateA=\"\xff\xfe\"/>";
              juce::MemoryBlock block;
              juce::MemoryOutputStream out (block, false);
              out.writeInt (0x21324356);
              out.writeInt ((int) sizeof (text));
              out.write (text, sizeof (text));
              return block;
          }() },
        { "empty", {} },
        { "magic only", juce::MemoryBlock ("VC2!", 4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NO_THROW (restore (target, c.chunk));
        EXPECT_EQ (fingerprint (target), before);
    }

    // Null data and nonsense sizes.
    EXPECT_NO_THROW (target.setStateInformation (nullptr, 100));
    const auto good = chunkOf (source);
    // The good chunk's data with a negative or zero size must be refused too.
    EXPECT_NO_THROW (target.setStateInformation (good.getData(), -5));
    EXPECT_NO_THROW (target.setStateInformation (good.getData(), 0));
    EXPECT_EQ (fingerprint (target), before);
}

TEST_F (StateChunk, NumbersDoNotDependOnTheLocale)
{
    prepareSource();

    const auto chunkInC = chunkOf (source);

    const auto decimalComma = switchToDecimalCommaLocale();

    if (decimalComma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";

    // Written under the comma locale, the document must match the one written before as text, so
    // no number in it takes a comma.
    const auto chunkInGerman = chunkOf (source);
    EXPECT_EQ (decodeChunk (chunkInGerman)->toString(), decodeChunk (chunkInC)->toString());

    restore (target, chunkInGerman);
    // Restoring under the comma locale still reads every baseline and value exactly.
    EXPECT_EQ (baselineOf (target, 0), baselineOf (source, 0));
    EXPECT_EQ (baselineOf (target, 1), baselineOf (source, 1));
    EXPECT_FLOAT_EQ (valueOf (target, gain), -6.0f);
    EXPECT_TRUE (target.slotDirty[1].load());
}

//==============================================================================
namespace
{
/** A slot document written by hand, as a chunk stores it: the attributes go on the root and on
    its one PARAM (tubeMix), further children after it. JUCE's writer turns a '"' into "&quot;"
    and a line feed into "&#10;", so such documents grow when they are written again. */
juce::String handWrittenSlot (const juce::String& tubeValue, const juce::String& rootAttributes = " filterOffSentinelsVersion=\"1\"",
                              const juce::String& paramAttributes = {}, const juce::String& moreChildren = {})
{
    // The text is turned into a binary XML block and base64-encoded, the form a STATE_A or STATE_B
    // element holds.
    return binaryXmlOf ("<VYNParamsV3_RESET" + rootAttributes + "><PARAM id=\"tubeMix\" value=\"" + tubeValue + "\""
                        + paramAttributes + "/>" + moreChildren + "</VYNParamsV3_RESET>")
        .toBase64Encoding();
}

juce::String quotes (int count)
{
    // Each '"' is written again as the six characters "&quot;", so 500000 quotes become 3 000 000
    // bytes.
    return juce::String::repeatedString ("\"", count);
}

/** A lower-case "param" passes the document check as a PARAM; kept, its value, padded with line
    feeds, would grow five times when written. */
juce::String paddedLowerCaseParam (int lineFeeds, const juce::String& tubeValue = "70")
{
    // As "&#10;", 500000 line feeds would become 2 500 000 bytes.
    return "<param id=\"tubeMix\" value=\"" + juce::String::repeatedString ("\n", lineFeeds) + tubeValue + "\"/>";
}

/** The slot blocks of a chunk the processor wrote: each one small, with the root marker as the
    only root attribute and nothing but "id" and "value" on its entries. */
void expectCleanSlots (const juce::XmlElement& chunk)
{
    for (auto* name : { "STATE_A", "STATE_B" })
    {
        SCOPED_TRACE (name);
        const auto* element = chunk.getChildByName (name);
        ASSERT_NE (element, nullptr);

        juce::MemoryBlock block;
        ASSERT_TRUE (decodeBase64Block (element->getAllSubText(), block, stateChunk::maxChunkBytes));
        // Each block must fit within slotTree::maxSlotBlockBytes once written, whatever the
        // restored slot contained.
        EXPECT_LE (block.getSize(), slotTree::maxSlotBlockBytes);

        const auto slot = parseSlotBlock (block);
        ASSERT_NE (slot, nullptr);
        // Only the sentinels marker stays on the root, and only id and value on each entry.
        EXPECT_EQ (attributeNames (*slot), juce::StringArray ("filterOffSentinelsVersion"));

        for (auto* child : slot->getChildIterator())
            EXPECT_EQ (attributeNames (*child), juce::StringArray ("id", "value")) << child->getTagName();
    }
}

/** What the processor writes next is a chunk its own reader takes back completely. */
void expectRestorableSession (VantorraVynAudioProcessor& processor)
{
    const auto written = chunkOf (processor);
    // Parsed under slotTree::documentLimits, so a written chunk beyond those limits fails here.
    const auto xml = Lumbrex::xml::parseBinaryXml (written.getData(), written.getSize(), slotTree::documentLimits);
    ASSERT_NE (xml, nullptr) << written.getSize() << " bytes";
    expectCleanSlots (*xml);

    // A new processor restored from the written chunk must write the same active slot and UI, and
    // must hold the same parameter values.
    VantorraVynAudioProcessor fresh;
    restore (fresh, written);
    const auto again = decodeChunk (chunkOf (fresh));
    EXPECT_EQ (again->getStringAttribute ("isStateA"), xml->getStringAttribute ("isStateA"));
    EXPECT_TRUE (again->getChildByName ("UI")->isEquivalentTo (xml->getChildByName ("UI"), false));

    for (auto* id : ParameterIds::all)
        EXPECT_FLOAT_EQ (valueOf (fresh, id), valueOf (processor, id)) << id;
}
} // namespace

TEST_F (StateChunk, SlotsThatGrowWhenWrittenNeverBreakTheSession)
{
    prepareSource();

    const struct
    {
        const char* name;
        juce::String slotB;
        // All five cases expect 70: the junk is dropped and slot B is kept, never refused in
        // favour of A's content.
        float tubeInB; // 30: the slot was refused and took A's content
    } cases[] = {
        { "quotes in a root attribute", handWrittenSlot ("70", " filterOffSentinelsVersion=\"1\" junk='" + quotes (500000) + "'"), 70.0f },
        { "quotes in the root marker", handWrittenSlot ("70", " filterOffSentinelsVersion='" + quotes (500000) + "'"), 70.0f },
        { "quotes in a PARAM attribute", handWrittenSlot ("70", " filterOffSentinelsVersion=\"1\"", " note='" + quotes (500000) + "'"), 70.0f },
        // The padded entry is not one of the document's own, so it is dropped and never grows.
        { "line feeds that would grow past what the reader takes", handWrittenSlot ("70", " filterOffSentinelsVersion=\"1\"", {}, paddedLowerCaseParam (500000)), 70.0f },
        { "line feeds that would grow past a slot's size", handWrittenSlot ("70", " filterOffSentinelsVersion=\"1\"", {}, paddedLowerCaseParam (20000)), 70.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = sourceChunkXml();
        setElementText (*xml, "STATE_A", handWrittenSlot ("30"));
        setElementText (*xml, "STATE_B", c.slotB);
        xml->setAttribute ("isStateA", "1");
        const auto chunk = encodeChunk (*xml);
        ASSERT_LT (chunk.getSize(), stateChunk::maxChunkBytes) << "the reader looks at it";

        VantorraVynAudioProcessor restored;
        restore (restored, chunk);
        EXPECT_TRUE (restored.isStateA.load());
        EXPECT_FLOAT_EQ (valueOf (restored, tube), 30.0f);
        expectRestorableSession (restored);

        // expectRestorableSession runs once with A active and again after switching to B, so both
        // active slots are written and read back.
        restored.switchToSlotB();
        EXPECT_FALSE (restored.isStateA.load());
        EXPECT_FLOAT_EQ (valueOf (restored, tube), c.tubeInB);
        // The live tree has one property at its root: no junk root attribute reached it.
        EXPECT_EQ (restored.parameters.state.getNumProperties(), 1);
        expectRestorableSession (restored);
    }
}

TEST_F (StateChunk, OnlyTheDocumentsOwnEntriesAreKept)
{
    prepareSource();

    // Entries whose tag is "PARAM" in another letter case pass the document check, but a slot
    // keeps only real PARAM entries: one per parameter, whatever came along.
    const struct
    {
        const char* name;
        juce::String slotA;
        float tube; // below 0: the parameter's default
        float tonePost;
    } cases[] = {
        { "a tonePost entry in another letter case", handWrittenSlot ("30", " filterOffSentinelsVersion=\"1\"", {}, "<PARaM id=\"tonePost\" value=\"1\"/>"), 30.0f, 0.0f },
        { "a repeated tube entry in lower case", handWrittenSlot ("30", " filterOffSentinelsVersion=\"1\"", {}, paddedLowerCaseParam (600000, "30")), 30.0f, 0.0f },
        { "only lower-case entries", binaryXmlOf ("<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\"><param id=\"tubeMix\" value=\"30\"/>"
                                                   "<Param id=\"tonePost\" value=\"1\"/></VYNParamsV3_RESET>").toBase64Encoding(),
          -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = sourceChunkXml();
        setElementText (*xml, "STATE_A", c.slotA);
        xml->setAttribute ("isStateA", "1");
        const auto chunk = encodeChunk (*xml);
        ASSERT_LT (chunk.getSize(), stateChunk::maxChunkBytes);

        VantorraVynAudioProcessor restored;
        restore (restored, chunk);
        EXPECT_TRUE (restored.isStateA.load()) << "the slot is used";
        // The third case has no real PARAM at all, yet the slot is used and every parameter takes
        // its default.
        EXPECT_FLOAT_EQ (valueOf (restored, tube), c.tube < 0.0f ? defaultOf (restored, tube) : c.tube);
        EXPECT_FLOAT_EQ (valueOf (restored, ParameterIds::tonePost), c.tonePost);
        EXPECT_FLOAT_EQ (valueOf (restored, gain), defaultOf (restored, gain)) << "missing entries take their defaults";

        const auto written = decodeChunk (chunkOf (restored));
        ASSERT_NE (written, nullptr);
        const auto slot = decodeSlot (*written, "STATE_A");
        ASSERT_NE (slot, nullptr);

        // Written again, the slot holds only PARAM entries, one for each parameter except bypass.
        for (auto* child : slot->getChildIterator())
            EXPECT_EQ (child->getTagName(), "PARAM");

        for (auto* id : ParameterIds::all)
            if (juce::String (id) != bypass)
                EXPECT_EQ (countParams (*slot, id), 1) << id;

        expectRestorableSession (restored);
    }
}

TEST (StateChunkJunk, NeverReachesTheLiveParametersOrUserPresets)
{
    AppDataSandbox sandbox;
    VantorraVynAudioProcessor source, target;
    source.prepareToPlay (48000.0, 512);

    auto xml = decodeChunk (chunkOf (source));
    ASSERT_NE (xml, nullptr);
    // 20000 quotes on the root and 2000 on the PARAM keep the chunk under 32 KiB while still
    // carrying junk on both.
    setElementText (*xml, "STATE_A", handWrittenSlot ("30", " filterOffSentinelsVersion=\"1\" junk='" + quotes (20000) + "'",
                                                      " note='" + quotes (2000) + "'"));
    xml->setAttribute ("isStateA", "1");
    const auto chunk = encodeChunk (*xml);
    ASSERT_LT (chunk.getSize(), (size_t) 32 * 1024);

    restore (target, chunk);
    ASSERT_FLOAT_EQ (valueOf (target, tube), 30.0f);

    const auto& live = target.parameters.state;
    EXPECT_FALSE (live.hasProperty ("junk"));
    // The root keeps one property and tube's entry two, id and value, so no junk attribute reached
    // the live tree.
    EXPECT_EQ (live.getNumProperties(), 1);
    EXPECT_EQ (live.getChildWithProperty ("id", tube).getNumProperties(), 2);
    expectRestorableSession (target);

    juce::String id, path;
    const auto saved = savePreset (target.getPresetLibrary(), "After Junk", id, path);
    ASSERT_EQ (saved.code, 0) << saved.message;
    // The saved preset stays under 4096 bytes and never contains the junk.
    EXPECT_LT (juce::File (path).getSize(), 4096);
    EXPECT_FALSE (juce::File (path).loadFileAsString().contains ("junk"));

    // tube moves to 0 first, so the load is seen to set it back to 30.
    setParameter (target, tube, 0.0f);
    ASSERT_TRUE (target.getPresetLibrary().loadPresetFile (juce::File (path)));
    EXPECT_FLOAT_EQ (valueOf (target, tube), 30.0f);
}
