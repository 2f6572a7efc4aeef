/*
 * Tests for the preset text format, from number parsing up to loading a file into live parameters.
 * parseStrictNumber decides which value strings count as numbers. isValidParameterXml judges a
 * whole document against the host's parameter layout. completeParameterTree turns an accepted tree
 * into a complete one by clamping, snapping, dropping and adding defaults. The PresetLoading
 * fixture then loads written files through PresetLibrary and reads the host's values back. Each
 * fixture builds its own sandbox, host and library, so no state carries over from one test to the
 * next.
 */
#include "PresetTestSupport.h"

#include <state/ParameterDocument.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vyn::test::param;
using vyn::test::presetDocument;

namespace
{
// juce::parseXML gives a null pointer for text that is not XML. Callers dereference the result, so
// they either pass well-formed text or check it first, as ValidityTable does.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::String& text)
{
    return juce::parseXML (text);
}

// Wraps the PARAM text in a preset document under the given root tag. The default tag is the exact
// form that completion accepts; a lower-case root passes the validity check but makes completion
// fail.
juce::ValueTree treeOf (const juce::String& params, const juce::String& rootTag = "VYNParamsV3_RESET")
{
    return juce::ValueTree::fromXml (*xmlOf (presetDocument (params, rootTag)));
}

// getChildWithProperty looks only at direct children and returns the first match. A missing id
// gives an invalid tree, whose property reads as a void var.
juce::var valueOf (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace

// Each row gives the input, whether parseStrictNumber must return true, and the value it must then
// write. Rows that are refused carry 0.0, which is never compared.
TEST (StrictNumber, Table)
{
    const struct
    {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        { "0", true, 0.0 },
        { "100.0", true, 100.0 },
        { "-2.580000400543213", true, -2.580000400543213 },
        { "-5.364418029785156e-7", true, -5.364418029785156e-7 },
        { "+1", true, 1.0 },
        { "5.", true, 5.0 },
        { ".5", true, 0.5 },
        { "  7 \t", true, 7.0 },
        { "1E3", true, 1000.0 },
        { "1e+3", true, 1000.0 },
        { "2.5e-1", true, 0.25 },
        { "0.00", true, 0.0 },
        { "", false, 0.0 },
        { "   ", false, 0.0 },
        { ".", false, 0.0 },
        { "+", false, 0.0 },
        { "-.", false, 0.0 },
        { "inf", false, 0.0 },
        { "-inf", false, 0.0 },
        { "nan", false, 0.0 },
        { "0x10", false, 0.0 },
        { "1.5dB", false, 0.0 },
        { "1.5 dB", false, 0.0 },
        { "1e", false, 0.0 },
        { "1e+", false, 0.0 },
        { "e5", false, 0.0 },
        { "1..2", false, 0.0 },
        { "1.2.3", false, 0.0 },
        { "1 2", false, 0.0 },
        { "--1", false, 0.0 },
        { "1,5", false, 0.0 },
    };

    // A sentinel that no row produces, so a refused parse that wrote anything at all shows up as a
    // changed value.
    constexpr double untouched = 12345.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double value = untouched;
        EXPECT_EQ (parseStrictNumber (c.text, value), c.accepted);
        // For refused rows the output must still hold the sentinel. For example, "1.5dB" returns
        // false and leaves 12345, with no partial 1.5 written.
        EXPECT_DOUBLE_EQ (value, c.accepted ? c.value : untouched);
    }

    // The strict form with an infinite value: refused, but the value is written.
    for (auto* huge : { "1e400", "-1e400", "1e4294967297", "2.5e+0000000000000000000000000000000000012345" })
    {
        // These strings have correct syntax but overflow a double. They are the one kind of
        // refusal that still writes, leaving ±infinity rather than the sentinel. Exponents of
        // 4294967297 and beyond must also overflow instead of wrapping to a small power.
        SCOPED_TRACE (huge);
        double value = untouched;
        EXPECT_FALSE (parseStrictNumber (huge, value));
        EXPECT_TRUE (std::isinf (value));
    }

    // Exponents far below the smallest double give zero, however many digits they have.
    for (auto* tiny : { "1e-400", "1e-4294967297", "-3e-99999999999999999999" })
    {
        SCOPED_TRACE (tiny);
        double value = untouched;
        // Underflow is accepted, not refused. However long the negative exponent is, the result
        // compares equal to 0.0; the sign of a negative zero is not checked here.
        EXPECT_TRUE (parseStrictNumber (tiny, value));
        EXPECT_EQ (value, 0.0);
    }

    double value = untouched;
    // Leading zeros in the exponent are ignored: 25 × 10^-1 gives 2.5.
    EXPECT_TRUE (parseStrictNumber ("25e-0000000001", value)) << "leading zeros in the exponent";
    EXPECT_DOUBLE_EQ (value, 2.5);
}

// Rules shown by the rows: the root tag is compared without regard to letter case, root attributes
// are ignored, and PARAM children may be in any letter case. Content may only be whitespace. Every
// child needs a non-empty id that matches a layout id in exact case, plus a strict, finite value.
// A repeated id is allowed only when both values parse to the same number.
TEST (ParameterDocument, ValidityTable)
{
    // The host supplies the parameter layout that ids are checked against.
    vyn::test::ParameterHost host;

    const struct
    {
        const char* name;
        juce::String text;
        bool valid;
    } cases[] = {
        { "a factory preset", vyn::test::embeddedText ("Drums_Crunchy_Rooms_qel"), true },
        { "no children", presetDocument (""), true },
        { "root tag in another letter case", presetDocument (param ("tubeMix", "1"), "vynparamsv3_reset"), true },
        { "another root tag", presetDocument (param ("tubeMix", "1"), "VYNStateV3_RESET"), false },
        { "root attributes are not checked", "<VYNParamsV3_RESET isStateA=\"1\" junk=\"x\"/>", true },
        { "lower-case param", presetDocument ("<param id=\"tubeMix\" value=\"1\"/>"), true },
        { "another child element", presetDocument ("<VALUE id=\"tubeMix\" value=\"1\"/>"), false },
        { "text beside the parameters", presetDocument ("hello" + param ("tubeMix", "1")), false },
        { "text inside a parameter", presetDocument ("<PARAM id=\"tubeMix\" value=\"1\">x</PARAM>"), false },
        { "whitespace inside a parameter", presetDocument ("<PARAM id=\"tubeMix\" value=\"1\">  \n </PARAM>"), true },
        { "element inside a parameter", presetDocument ("<PARAM id=\"tubeMix\" value=\"1\"><a/></PARAM>"), false },
        { "no id", presetDocument ("<PARAM value=\"1\"/>"), false },
        { "no value", presetDocument ("<PARAM id=\"tubeMix\"/>"), false },
        { "empty id", presetDocument (param ("", "1")), false },
        { "unknown id", presetDocument (param ("drive", "1")), false },
        { "id in another letter case", presetDocument (param ("TubeMix", "1")), false },
        { "value with a unit", presetDocument (param ("tubeMix", "1.5%")), false },
        { "hexadecimal value", presetDocument (param ("tubeMix", "0x1")), false },
        { "empty value", presetDocument (param ("tubeMix", "")), false },
        { "infinite value", presetDocument (param ("tubeMix", "1e999")), false },
        { "same id, equal values", presetDocument (param ("tubeMix", "5") + param ("tubeMix", "5.0e0")), true },
        { "same id, other values", presetDocument (param ("tubeMix", "5") + param ("tubeMix", "6")), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = xmlOf (c.text);
        // The document text must be well-formed XML, because isValidParameterXml takes a
        // reference.
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (isValidParameterXml (*xml, host.state), c.valid);
    }
}

// One tree mixes every kind of repair completion performs: out-of-range values, values to snap, an
// unknown id, a repeated id with differing values, and an element that is not PARAM.
TEST (ParameterDocument, CompletionClampsSnapsAndAddsDefaults)
{
    vyn::test::ParameterHost host;
    auto tree = treeOf (param ("inputGain", "40") + param ("outLowCutFreq", "5.4") + param ("outHighCutFreq", "30000")
                        + param ("toneTilt", "33.25") + param ("clipMode", "1.6") + param ("trafoOn", "0.7")
                        + param ("drive", "3") + param ("tubeMix", "10") + param ("tubeMix", "90")
                        + "<Other id=\"note\" value=\"x\"/>");

    // An empty exclusion list, so every layout parameter ends up present.
    ASSERT_TRUE (completeParameterTree (tree, host.state, {}));

    // 40 lies above the top of inputGain's range and comes out as 24.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "inputGain"), 24.0) << "clamped";
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "outLowCutFreq"), 0.0) << "below 10 Hz is off";
    // 30000 lies above the range and is clamped to 20001, the value that means the filter is off.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "outHighCutFreq"), 20001.0) << "clamped to off";
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "toneTilt"), 33.25);
    // A choice index of 1.6 rounds to the nearest choice, 2. Likewise trafoOn at 0.7 becomes 1.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "clipMode"), 2.0) << "snapped to a choice";
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "trafoOn"), 1.0);

    // The first of a repeated id is kept; unknown ids go; other element types stay untouched.
    int tubeMixEntries = 0;
    // Only PARAM children are counted, so the Other element with its own id never adds to the
    // total.
    for (const auto& child : tree)
        tubeMixEntries += child.getProperty ("id").toString() == "tubeMix" && child.hasType ("PARAM") ? 1 : 0;
    EXPECT_EQ (tubeMixEntries, 1);
    // Completion keeps the first entry (10) even though the second one (90) differs. The validity
    // check alone would reject such a document.
    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", "tubeMix").getProperty ("value"), 10.0);
    EXPECT_FALSE (tree.getChildWithProperty ("id", "drive").isValid());
    EXPECT_TRUE (tree.getChildWithName ("Other").isValid());
    EXPECT_EQ (tree.getChildWithName ("Other").getProperty ("value").toString(), "x");

    // Missing parameters come with their defaults, in layout order after the kept ones.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "globalMix"), 100.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "bypassOn"), 0.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "tonePost"), 0.0);
    // 7 + 1 + 5 = 13 children. The seven kept plus the five added mean the layout holds twelve
    // parameters.
    EXPECT_EQ (tree.getNumChildren(), 7 + 1 + 5) << "seven kept, Other, five added";
}

TEST (ParameterDocument, CompletionExcludesAndFailsWithoutChange)
{
    vyn::test::ParameterHost host;

    auto withBypass = treeOf (param ("bypassOn", "1") + param ("tubeMix", "3"));
    // The excluded id is removed from the tree and not filled in with a default.
    ASSERT_TRUE (completeParameterTree (withBypass, host.state, { "bypassOn" }));
    EXPECT_FALSE (withBypass.getChildWithProperty ("id", "bypassOn").isValid()) << "dropped, not added back";
    // Eleven children: the twelve layout parameters less the excluded bypassOn.
    EXPECT_EQ (withBypass.getNumChildren(), 11);

    auto lowerCaseRoot = treeOf (param ("tubeMix", "3"), "vynparamsv3_reset");
    // A deep copy, so equivalence afterwards proves that the failed call changed nothing.
    const auto before = lowerCaseRoot.createCopy();
    // Validity accepts this root, but completion requires the exact tag and returns false.
    EXPECT_FALSE (completeParameterTree (lowerCaseRoot, host.state, {}));
    EXPECT_TRUE (lowerCaseRoot.isEquivalentTo (before));

    auto badNumber = treeOf (param ("tubeMix", "3") + param ("tapeMix", "3 %"));
    const auto badBefore = badNumber.createCopy();
    // One bad value fails the whole tree. The valid tubeMix entry beside it is neither clamped nor
    // joined by defaults.
    EXPECT_FALSE (completeParameterTree (badNumber, host.state, {}));
    EXPECT_TRUE (badNumber.isEquivalentTo (badBefore));

    juce::ValueTree invalid;
    // A default-constructed ValueTree is invalid and has to be refused.
    EXPECT_FALSE (completeParameterTree (invalid, host.state, {}));

    // A lower-case "param" is no PARAM: it stays, and the default lands in it instead of in a
    // new PARAM child, so applying the tree never touches that parameter.
    auto lowerCaseParam = treeOf ("<param id=\"tubeMix\" value=\"70\"/>");
    ASSERT_TRUE (completeParameterTree (lowerCaseParam, host.state, {}));
    // Twelve children: the lower-case node, which now holds tubeMix's default, plus eleven new
    // PARAMs.
    EXPECT_EQ (lowerCaseParam.getNumChildren(), 12);
    EXPECT_TRUE (lowerCaseParam.getChildWithProperty ("id", "tubeMix").hasType ("param"));
    // The 70 written in the file is replaced by tubeMix's default of 0.
    EXPECT_DOUBLE_EQ ((double) valueOf (lowerCaseParam, "tubeMix"), 0.0);
}

// Tests the low-level tree helpers on a hand-built tree whose tonePost PARAM is nested one level
// down inside a GROUP.
TEST (ParameterDocument, TreeHelpers)
{
    juce::ValueTree tree ("VYNParamsV3_RESET");
    juce::ValueTree group ("GROUP");
    juce::ValueTree nestedParam ("PARAM");
    nestedParam.setProperty ("id", "tonePost", nullptr);
    group.appendChild (nestedParam, nullptr);
    tree.appendChild (group, nullptr);

    EXPECT_TRUE (hasParamWithId (tree, "tonePost")) << "found at any depth";
    EXPECT_FALSE (hasParamWithId (tree, "TonePost")) << "letter case counts";

    // tonePost already exists below GROUP, so nothing is appended at the top level.
    addParamIfMissing (tree, "tonePost", 1.0);
    EXPECT_EQ (tree.getNumChildren(), 1);
    addParamIfMissing (tree, "tapeMix", 4.0);
    ASSERT_EQ (tree.getNumChildren(), 2);
    // A missing id is appended at the end of the root's children, carrying the given value.
    EXPECT_DOUBLE_EQ ((double) tree.getChild (1).getProperty ("value"), 4.0);

    // An existing PARAM is updated in place, so the child count stays at two.
    setParamValue (tree, "tapeMix", 9.0);
    EXPECT_EQ (tree.getNumChildren(), 2);
    EXPECT_DOUBLE_EQ ((double) tree.getChild (1).getProperty ("value"), 9.0);
    // A missing id is appended as a new PARAM, just as addParamIfMissing would do.
    setParamValue (tree, "tubeMix", 2.0);
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_TRUE (tree.getChild (2).hasType ("PARAM"));

    juce::Array<juce::ValueTree> nodes;
    // Gathers PARAM nodes at every depth, in depth-first document order.
    collectParamNodes (tree, nodes);
    ASSERT_EQ (nodes.size(), 3);
    EXPECT_EQ (nodes[0].getProperty ("id").toString(), "tonePost") << "depth first, document order";
    EXPECT_EQ (nodes[1].getProperty ("id").toString(), "tapeMix");
    EXPECT_EQ (nodes[2].getProperty ("id").toString(), "tubeMix");
}

//==============================================================================
class PresetLoading : public ::testing::Test
{
protected:
    // Declared before library, so app data is already redirected when the library's constructor
    // creates its folders.
    vyn::test::AppDataSandbox sandbox;
    vyn::test::ParameterHost host;
    // Constructed last among the members, bound to the host's state.
    PresetLibrary library { host.state, "Vyn" };

    // Every call overwrites the same file in the sandbox, then returns loadPresetFile's result for
    // it.
    bool load (const juce::String& text)
    {
        const auto file = sandbox.folder["preset.qel"];
        file.replaceWithText (text);
        return library.loadPresetFile (file);
    }

    // Every parameter in its own units, to show that a failed load changed nothing.
    std::vector<float> snapshot() const
    {
        // Values follow the order of ParameterIds::all, so two snapshots compare element by
        // element.
        std::vector<float> values;
        for (auto* id : ParameterIds::all)
            values.push_back (host.value (id));
        return values;
    }
};

// Loading replaces the whole state. Parameters the file omits take their defaults rather than
// keeping the values they had live.
TEST_F (PresetLoading, PartialFileTakesDefaultsForTheRest)
{
    host.set ("tubeMix", 70.0f);
    host.set ("tonePost", 1.0f);
    ASSERT_TRUE (load (presetDocument (param ("inputGain", "-3.5") + param ("outLowCutFreq", "85.026245"))));

    EXPECT_FLOAT_EQ (host.value ("inputGain"), -3.5f);
    // 85.026245 is rounded to whole hertz.
    EXPECT_FLOAT_EQ (host.value ("outLowCutFreq"), 85.0f) << "snapped to whole Hz";
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 0.0f) << "not in the file: default";
    EXPECT_FLOAT_EQ (host.value ("tonePost"), 0.0f) << "a preset without tonePost loads with it off";
}

// Bypass is excluded in both directions: a file can neither switch it on nor switch it off.
TEST_F (PresetLoading, BypassIsNeverTakenFromTheFile)
{
    ASSERT_TRUE (load (presetDocument (param ("bypassOn", "1") + param ("tapeMix", "12"))));
    EXPECT_FLOAT_EQ (host.value ("bypassOn"), 0.0f);
    EXPECT_FLOAT_EQ (host.value ("tapeMix"), 12.0f);

    host.set ("bypassOn", 1.0f);
    ASSERT_TRUE (load (presetDocument (param ("bypassOn", "0"))));
    // The file's 0 is ignored, so the live 1 remains.
    EXPECT_FLOAT_EQ (host.value ("bypassOn"), 1.0f);
}

TEST_F (PresetLoading, ClampsAndIgnoresStateMarker)
{
    // A root attribute together with a repeated id whose values are equal, which the validity
    // rules accept.
    ASSERT_TRUE (load ("<VYNParamsV3_RESET isStateA=\"0\">" + param ("inputGain", "40") + param ("toneTilt", "-5")
                       + param ("tubeMix", "20") + param ("tubeMix", "20.0") + "</VYNParamsV3_RESET>"));
    EXPECT_FLOAT_EQ (host.value ("inputGain"), 24.0f);
    // -5 lies below toneTilt's range and comes out at its lower bound, 0.
    EXPECT_FLOAT_EQ (host.value ("toneTilt"), 0.0f);
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 20.0f);
    // Root attributes from the file are not copied into the host's state tree.
    EXPECT_FALSE (host.state.state.hasProperty ("isStateA"));
}

TEST_F (PresetLoading, FailuresChangeNothing)
{
    host.set ("inputGain", 6.0f);
    host.set ("tapeMix", 33.0f);
    // Taken after setting values away from their defaults, so that a load which wrongly applied
    // defaults would change the snapshot.
    const auto before = snapshot();

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "not XML", "this is not a preset" },
        { "lower-case root", presetDocument (param ("inputGain", "1"), "vynparamsv3_reset") },
        { "state chunk root", presetDocument (param ("inputGain", "1"), "VYNStateV3_RESET") },
        { "unit after the number", presetDocument (param ("inputGain", "1") + param ("tapeMix", "3dB")) },
        { "hexadecimal", presetDocument (param ("tapeMix", "0x10")) },
        { "exponent without digits", presetDocument (param ("tapeMix", "1e")) },
        { "empty value", presetDocument (param ("tapeMix", "")) },
        { "unknown parameter", presetDocument (param ("inputGain", "1") + param ("drive", "1")) },
        { "same id twice, other values", presetDocument (param ("tapeMix", "1") + param ("tapeMix", "2")) },
        { "declared entity", "<!DOCTYPE VYNParamsV3_RESET [<!ENTITY v \"1\">]>" + presetDocument (param ("tapeMix", "&v;")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (load (c.text));
        // Every refused load must leave every parameter exactly as it was.
        EXPECT_EQ (snapshot(), before);
    }

    // A missing file, a folder and an empty File all fail before anything is read.
    EXPECT_FALSE (library.loadPresetFile (sandbox.folder["missing.qel"]));
    EXPECT_FALSE (library.loadPresetFile (sandbox.folder.get()));
    EXPECT_FALSE (library.loadPresetFile (juce::File()));
    EXPECT_EQ (snapshot(), before);
}

TEST_F (PresetLoading, LowerCaseParamKeepsTheLiveValue)
{
    // A live value distinct from both the file's value and the default, so the check shows which
    // one won.
    host.set ("tubeMix", 42.0f);
    ASSERT_TRUE (load (presetDocument ("<param id=\"tubeMix\" value=\"5\"/>" + param ("tapeMix", "7"))));
    // Following the completion rule above, the default goes into the lower-case node that applying
    // skips, so the live 42 stays. tapeMix in a proper PARAM still applies.
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 42.0f);
    EXPECT_FLOAT_EQ (host.value ("tapeMix"), 7.0f);
}

TEST_F (PresetLoading, EveryFactoryPresetLoads)
{
    // The folder where the library installs the embedded factory presets.
    const auto factory = library.getFactoryFolder();

    for (const auto& entry : buildEmbeddedPresetList())
    {
        SCOPED_TRACE (entry.fileName);
        // Every embedded preset must load from its installed copy.
        EXPECT_TRUE (library.loadPresetFile (factory.getChildFile (entry.fileName)));
    }

    // The last one loaded holds values well away from the defaults.
    EXPECT_FLOAT_EQ (host.value ("tubeMix"), 100.0f);
    EXPECT_FLOAT_EQ (host.value ("outLowCutFreq"), 120.0f);
    EXPECT_FLOAT_EQ (host.value ("outHighCutFreq"), 4292.0f);

    ASSERT_TRUE (library.loadPresetFile (factory.getChildFile ("FX Old Radio.qel")));
    // A tolerance instead of exact equality, because the stored decimal goes through float
    // conversion.
    EXPECT_NEAR (host.value ("outputGain"), -2.58f, 1.0e-5f);
    EXPECT_FLOAT_EQ (host.value ("outLowCutFreq"), 1036.0f);
    EXPECT_FLOAT_EQ (host.value ("outHighCutFreq"), 2032.0f);
    EXPECT_NEAR (host.value ("tubeMix"), 55.29f, 1.0e-4f);
}
