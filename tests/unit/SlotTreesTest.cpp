/*
 * Covers the helpers that keep parameter snapshots as trees of PARAM children, each with an id and
 * a value: normalising, copying one entry across trees, rewriting the filter values at their ends,
 * resetting to defaults, and converting to and from binary blocks and XML. Local helpers build
 * trees by hand and look up only direct PARAM children, so each test controls which entries are
 * nested. The filterOffSentinelsVersion property guards migration and survives normalising, and
 * normalising a second time must change nothing. Every reader is given broken, hostile or
 * oversized input and must return no tree, never a partial one.
 */
#include "PresetTestSupport.h"

#include <core/NumberText.h>
#include <state/ParameterDocument.h>
#include <state/SlotTrees.h>

#include <gtest/gtest.h>

namespace
{
juce::ValueTree param (const juce::String& id, const juce::var& value)
{
    juce::ValueTree node ("PARAM");
    node.setProperty ("id", id, nullptr);
    node.setProperty ("value", value, nullptr);
    return node;
}

// The root type is the slot documents' own, and children keep the order given.
juce::ValueTree slotTreeWith (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("VYNParamsV3_RESET");

    for (const auto& child : children)
        tree.appendChild (child, nullptr);

    return tree;
}

// Only direct children are searched. Tests rely on this to tell nested entries apart from
// top-level ones.
int countDirectParams (const juce::ValueTree& tree, const juce::String& id)
{
    int count = 0;

    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            ++count;

    return count;
}

// Returns the first matching entry's value, or a void var when there is none.
juce::var valueOf (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            return child["value"];

    return {};
}
} // namespace

TEST (SlotTrees, NormalisingRemovesStateFlagAndBypassAndAddsTonePost)
{
    // Two bypass entries and no tonePost. Normalising must remove both bypass entries and add one
    // tonePost with value 0.
    auto tree = slotTreeWith ({ param ("bypassOn", 1), param ("inputGain", 3.0), param ("bypassOn", 0) });
    tree.setProperty ("isStateA", 1, nullptr);
    tree.setProperty ("filterOffSentinelsVersion", 1, nullptr);

    normaliseSlotTree (tree);

    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_TRUE (tree.hasProperty ("filterOffSentinelsVersion"));
    EXPECT_EQ (countDirectParams (tree, "bypassOn"), 0) << "both bypass entries go";
    EXPECT_EQ (countDirectParams (tree, "tonePost"), 1);
    EXPECT_EQ ((double) valueOf (tree, "tonePost"), 0.0);
    EXPECT_EQ ((double) valueOf (tree, "inputGain"), 3.0);

    const auto once = tree.createCopy();
    normaliseSlotTree (tree);
    EXPECT_TRUE (tree.isEquivalentTo (once)) << "normalising a normalised tree changes nothing";
}

TEST (SlotTrees, NormalisingLooksOnlyAtDirectChildrenForBypassButEverywhereForTonePost)
{
    auto group = juce::ValueTree ("GROUP");
    group.appendChild (param ("bypassOn", 1), nullptr);
    group.appendChild (param ("tonePost", 1), nullptr);
    auto tree = slotTreeWith ({ group });

    normaliseSlotTree (tree);

    EXPECT_EQ (countDirectParams (tree.getChild (0), "bypassOn"), 1) << "a nested bypass stays";
    // The tonePost inside GROUP counts, so normalising adds no second one at the top level.
    EXPECT_EQ (countDirectParams (tree, "tonePost"), 0) << "a nested tonePost counts: no second one";
}

TEST (SlotTrees, CopyParamNodeReplacesTargetEntries)
{
    const auto source = slotTreeWith ({ param ("bypassOn", 1), param ("bypassOn", 0) });
    auto target = slotTreeWith ({ param ("bypassOn", 0), param ("inputGain", 2.0), param ("bypassOn", 0) });

    // Every bypassOn in the target is removed, and a copy of the source's first entry is appended.
    // The return value reports whether the source had one.
    EXPECT_TRUE (copyParamNode (source, target, "bypassOn"));
    EXPECT_EQ (countDirectParams (target, "bypassOn"), 1);
    EXPECT_EQ ((int) valueOf (target, "bypassOn"), 1) << "the source's first entry";
    EXPECT_EQ (target.getChild (target.getNumChildren() - 1)["id"].toString(), "bypassOn") << "appended last";

    // A deep copy: changing the source afterwards leaves the target alone.
    source.getChild (0).setProperty ("value", 0, nullptr);
    EXPECT_EQ ((int) valueOf (target, "bypassOn"), 1);

    const auto empty = slotTreeWith ({});
    EXPECT_FALSE (copyParamNode (empty, target, "bypassOn"));
    EXPECT_EQ (countDirectParams (target, "bypassOn"), 0) << "removed even when the source has none";
}

TEST (SlotTrees, MigrationOfFilterOffSentinels)
{
    // Each case traces one value. A low-cut of 10, given as a number or as text within 5e-5 of it,
    // becomes 0, but 10.001 does not. A high-cut of exactly 20000 becomes 20001. Other ids are
    // left alone, and every tree is marked with 1.
    const struct
    {
        const char* id;
        juce::var stored;
        double expected;
    } cases[] = {
        { "outLowCutFreq", 10.0, 0.0 },
        { "outLowCutFreq", "10.00005", 0.0 },
        { "outLowCutFreq", 10.001, 10.001 },
        { "outLowCutFreq", 250.0, 250.0 },
        { "outHighCutFreq", 20000.0, 20001.0 },
        { "outHighCutFreq", "20000.0", 20001.0 },
        { "outHighCutFreq", 19999.0, 19999.0 },
        { "inputGain", 10.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.stored.toString());
        auto tree = slotTreeWith ({ param (c.id, c.stored) });
        migrateFilterOffSentinels (tree);
        EXPECT_NEAR ((double) valueOf (tree, c.id), c.expected, 1e-9);
        EXPECT_EQ ((int) tree["filterOffSentinelsVersion"], 1);
    }
}

TEST (SlotTrees, MigrationRunsOnlyOnUnmarkedTreesAndReachesNestedEntries)
{
    // A marker that is present stops migration even when its value is 0.
    auto marked = slotTreeWith ({ param ("outLowCutFreq", 10.0) });
    marked.setProperty ("filterOffSentinelsVersion", 0, nullptr);
    migrateFilterOffSentinels (marked);
    EXPECT_EQ ((double) valueOf (marked, "outLowCutFreq"), 10.0) << "a property of 0 still marks the tree";
    EXPECT_EQ ((int) marked["filterOffSentinelsVersion"], 0);

    auto nothingToDo = slotTreeWith ({ param ("tubeMix", 20.0) });
    migrateFilterOffSentinels (nothingToDo);
    EXPECT_EQ ((int) nothingToDo["filterOffSentinelsVersion"], 1) << "marked even when no value matched";

    auto group = juce::ValueTree ("GROUP");
    group.appendChild (param ("outHighCutFreq", 20000.0), nullptr);
    auto nested = slotTreeWith ({ group });
    rewriteFilterOffSentinels (nested);
    EXPECT_EQ ((double) valueOf (nested.getChild (0), "outHighCutFreq"), 20001.0);

    // An invalid tree must come through migration unchanged.
    juce::ValueTree invalid;
    migrateFilterOffSentinels (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST (SlotTrees, ResetSetsKnownParametersToTheirDefaults)
{
    // The host supplies the parameter state that gives each id its default.
    vyn::test::ParameterHost host;
    auto group = juce::ValueTree ("GROUP");
    group.appendChild (param ("tubeMix", 80.0), nullptr);
    auto tree = slotTreeWith ({ param ("outHighCutFreq", 5000.0), param ("inputGain", -6.0), param ("unknownId", 42.0),
                                group });
    tree.setProperty ("filterOffSentinelsVersion", 1, nullptr);

    resetTreeToDefaults (tree, host.state);

    EXPECT_EQ ((double) valueOf (tree, "outHighCutFreq"), 20001.0) << "the low-pass default is off";
    EXPECT_EQ ((double) valueOf (tree, "inputGain"), 0.0);
    EXPECT_EQ ((double) valueOf (tree, "unknownId"), 42.0) << "not a parameter: kept";
    EXPECT_EQ ((double) valueOf (tree.getChild (3), "tubeMix"), 0.0) << "nested entries are reset too";
    EXPECT_EQ ((int) tree["filterOffSentinelsVersion"], 1);
}

TEST (SlotTrees, BinaryRoundTripAndRefusals)
{
    auto tree = slotTreeWith ({ param ("inputGain", 1.5), param ("tonePost", 1) });
    juce::MemoryBlock block;
    // The tree is converted to binary and read back, and it must keep its type and values.
    ASSERT_TRUE (treeToBinary (tree, block));

    const auto back = slotTreeFromBlock (block);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getType().toString(), "VYNParamsV3_RESET");
    EXPECT_EQ ((double) valueOf (back, "inputGain"), 1.5);

    EXPECT_FALSE (treeToBinary (juce::ValueTree(), block));
    EXPECT_TRUE (block.isEmpty()) << "an invalid tree empties the block";

    // Blocks that are not slot documents: nothing, random bytes, a declaration, nesting deeper
    // than a slot document has (an empty element included), a processing instruction inside the
    // root (JUCE's parser never returns from one followed by text), and a document over the size
    // limit.
    auto wrap = [] (const juce::String& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return b;
    };

    const juce::MemoryBlock refused[] = {
        {},
        juce::MemoryBlock ("not xml at all", 14),
        wrap ("<!DOCTYPE x [<!ENTITY e \"v\">]><VYNParamsV3_RESET/>"),
        wrap ("<VYNParamsV3_RESET><PARAM><X></X></PARAM></VYNParamsV3_RESET>"),
        wrap ("<VYNParamsV3_RESET><PARAM id=\"tubeMix\" value=\"1\"><X/></PARAM></VYNParamsV3_RESET>"),
        wrap ("<VYNParamsV3_RESET><?pi x?>text</VYNParamsV3_RESET>"),
        wrap ("<VYNParamsV3_RESET a=\"" + juce::String::repeatedString ("x", 1024 * 1024) + "\"/>"),
    };

    // Each refused block must give a null element from parseSlotBlock and an invalid tree from
    // slotTreeFromBlock.
    for (size_t i = 0; i < std::size (refused); ++i)
    {
        SCOPED_TRACE ((int) i);
        EXPECT_EQ (parseSlotBlock (refused[i]), nullptr);
        EXPECT_FALSE (slotTreeFromBlock (refused[i]).isValid());
    }
}

TEST (SlotTrees, NumbersAreWrittenTheSameInEveryLocale)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 100.0, "100.0" }, { -6.0, "-6.0" }, { 0.0, "0.0" }, { 20001.0, "20001.0" }, { 0.1, "0.1" },
        { (double) 0.3f, "0.30000001192092896" }, { 1.0e-7, "1e-07" }, { -2.580000400543213, "-2.580000400543213" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = numberText::formatDocumentNumber (c.value);
        EXPECT_EQ (text, c.text);

        double back = 0.0;
        ASSERT_TRUE (parseStrictNumber (text, back));
        EXPECT_EQ (back, c.value) << "reads back exactly";
    }

    // The same XML as JUCE's own writer gives for what both write alike.
    auto tree = slotTreeWith ({ param ("inputGain", 3.0), param ("tonePost", 1), param ("name", "text") });
    tree.setProperty ("filterOffSentinelsVersion", 1, nullptr);
    auto group = juce::ValueTree ("GROUP");
    group.appendChild (param ("tubeMix", 20.0), nullptr);
    tree.appendChild (group, nullptr);
    // The custom writer's output must match JUCE's createXml output text for text, and an invalid
    // tree gives null.
    EXPECT_EQ (slotTreeToXml (tree)->toString(), tree.createXml()->toString());
    EXPECT_EQ (slotTreeToXml (juce::ValueTree()), nullptr);
}

TEST (SlotTrees, TreesFromXmlMatchJuceWithoutTrustingBase64Counts)
{
    const auto document = juce::parseXML ("<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\" base64:blob=\"3.8HRO\">"
                                          "<PARAM id=\"inputGain\" value=\"1.5\"/>text<GROUP a=\"b\"><PARAM id=\"tubeMix\" value=\"2\"/>"
                                          "<PARAM id=\"tapeMix\" value=\"3\"/></GROUP><PARAM id=\"tonePost\" value=\"1\"/>"
                                          "</VYNParamsV3_RESET>");
    ASSERT_NE (document, nullptr);
    const auto tree = slotTreeFromXml (*document);
    EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*document)));
    // The test expects the base64 attribute to decode to a 3-byte binary property named without
    // its prefix, as JUCE's reader stores it.
    ASSERT_NE (tree["blob"].getBinaryData(), nullptr);
    EXPECT_EQ (tree["blob"].getBinaryData()->getSize(), 3u);
    EXPECT_EQ (tree.getChild (1).getChild (1)["id"].toString(), "tapeMix") << "children keep their order";

    // Counts JUCE's reader would believe: refused, and the attribute stays text.
    for (auto* count : { "-1.", "4294967295.", "2000000000.", "100." })
    {
        SCOPED_TRACE (count);
        juce::XmlElement xml ("VYNParamsV3_RESET");
        xml.setAttribute ("base64:pad", count);
        const auto hostile = slotTreeFromXml (xml);
        EXPECT_EQ (hostile.getProperty ("base64:pad").toString(), count);
        EXPECT_FALSE (hostile.hasProperty ("pad"));
    }

    const std::unique_ptr<juce::XmlElement> text (juce::XmlElement::createTextElement ("text"));
    // A bare text element is not a tree, so the result is invalid.
    EXPECT_FALSE (slotTreeFromXml (*text).isValid());
}

TEST (SlotTrees, ProcessingInstructionsOnlyBeforeTheDocumentElement)
{
    // JUCE's parser never returns from an instruction inside an element that text follows. The
    // plug-in never writes one there, so the reader refuses every instruction inside the root.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        { "<?xml version=\"1.0\"?><?pi x?><r><a/></r>", true },
        { "<?xml version=\"1.0\"?><r><?pi x?><a/></r>", false },
        { "<r><?pi x?></r>", false },
        { "<r>text<?pi x?></r>", false },
        { "<r><?pi x?>text</r>", false },
        { "<r><!-- c --><?pi x?>text</r>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Only the first case, where the instruction comes before the root, may pass. Cases that
        // pass must also parse under the slot document limits.
        EXPECT_EQ (Lumbrex::xml::isSafeXmlText (c.text, 2), c.accepted);

        if (c.accepted)
        {
            EXPECT_NE (Lumbrex::xml::parseXml (c.text, std::strlen (c.text), slotTree::documentLimits), nullptr);
        }
    }
}

TEST (PresetDocumentTrees, BinaryAttributesNeverAllocateWhatTheyClaim)
{
    // A preset file goes through the same tree building as a slot document.
    vyn::test::ParameterHost host;

    for (auto* count : { "4294967295.", "2000000000.", "-1." })
    {
        SCOPED_TRACE (count);
        const auto document = juce::parseXML ("<VYNParamsV3_RESET base64:x=\"" + juce::String (count)
                                              + "\"><PARAM id=\"tubeMix\" value=\"5\"/></VYNParamsV3_RESET>");
        ASSERT_NE (document, nullptr);
        bool applied = false;
        // Each of these counts must leave the preset applied: no exception, a true result, and
        // tubeMix at 5. The host is reset to 0 before the next count.
        EXPECT_NO_THROW (applied = applyPresetDocument (host.state, *document));
        EXPECT_TRUE (applied);
        EXPECT_FLOAT_EQ (host.value ("tubeMix"), 5.0f);
        host.set ("tubeMix", 0.0f);
    }
}

TEST (SlotTrees, NormalisingKeepsOnlyTheMarkerOnTheRootAndIdAndValueOnEntries)
{
    auto entry = param ("inputGain", 3.0);
    entry.setProperty ("note", "anything", nullptr);
    auto lowerCase = juce::ValueTree ("param");
    lowerCase.setProperty ("id", "tubeMix", nullptr);
    lowerCase.setProperty ("value", "5", nullptr);
    lowerCase.setProperty ("more", 1, nullptr);
    auto group = juce::ValueTree ("GROUP");
    group.setProperty ("name", "kept", nullptr);

    auto tree = slotTreeWith ({ entry, lowerCase, group });
    tree.setProperty ("junk", "x", nullptr);
    tree.setProperty ("base64:more", "1.A", nullptr);

    // The marker comes out as an int in every case. 1 stays 1, while the text "0" and a long run
    // of quotes both become 0.
    const struct
    {
        const char* name;
        juce::var marker; // void: none
        juce::var expected;
    } cases[] = {
        { "no marker", {}, {} },
        { "marker 1", 1, 1 },
        { "marker 0", "0", 0 },
        { "marker as long text", juce::String::repeatedString ("\"", 1000), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto copy = tree.createCopy();

        if (! c.marker.isVoid())
            copy.setProperty ("filterOffSentinelsVersion", c.marker, nullptr);

        normaliseSlotTree (copy);

        EXPECT_EQ (copy.getNumProperties(), c.marker.isVoid() ? 0 : 1);

        if (! c.marker.isVoid())
        {
            EXPECT_TRUE (copy["filterOffSentinelsVersion"].isInt());
            EXPECT_EQ ((int) copy["filterOffSentinelsVersion"], (int) c.expected) << "only its presence counts";
        }

        // Entries of type PARAM and of lower-case "param" keep only id and value, and those values
        // keep their types (3.0 as a double, "5" as text). Other properties on the root and on the
        // entries are dropped.
        for (int i = 0; i < 2; ++i)
        {
            const auto child = copy.getChild (i);
            ASSERT_EQ (child.getNumProperties(), 2) << child.getType().toString();
            EXPECT_TRUE (child.hasProperty ("id") && child.hasProperty ("value"));
        }

        EXPECT_EQ (copy.getChild (0)["value"], juce::var (3.0));
        EXPECT_EQ (copy.getChild (1)["value"], juce::var ("5"));
        // The GROUP child is not an entry, so its own properties are kept.
        EXPECT_EQ (copy.getChild (2)["name"], juce::var ("kept")) << "not a parameter entry";

        const auto once = copy.createCopy();
        normaliseSlotTree (copy);
        EXPECT_TRUE (copy.isEquivalentTo (once));
    }
}
