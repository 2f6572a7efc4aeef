/*
 * Prepares slot parameter trees for storage and converts them to and from JUCE's binary XML.
 * normaliseSlotTree strips a tree down to its parameter entries and the sentinel marker.
 * slotTreeToXml and slotTreeFromXml convert trees with explicit work lists instead of recursion,
 * writing binary properties as "base64:" attributes and decoding them under a size cap.
 * parseSlotBlock and isStorableSlotBlock apply the slot block limits. migrateFilterOffSentinels
 * rewrites old cut-off end values to the off values once per tree, recording this with a root
 * marker.
 */
#include "SlotTrees.h"

#include "ParameterDocument.h"

#include <core/NumberText.h>
#include <core/StrictParsers.h>
#include <parameters/CutoffMapping.h>
#include <parameters/Parameters.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// How close a stored cut-off must be to a range end to count as the old off value. It is compared
// in float, after the stored value is cast.
constexpr float sentinelTolerance = 0.0001f;

// The type must match exactly: a "param" in another letter case is not treated as an entry here.
bool isParamWithId (const juce::ValueTree& node, const juce::String& id)
{
    return node.getType() == document::paramType && node.getProperty (document::idProperty).toString() == id;
}
} // namespace

void normaliseSlotTree (juce::ValueTree& tree)
{
    // Whatever else a document brought along would be stored, made live and written into every
    // later chunk and user preset; JUCE's writer may even escape it to six times its size.
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName (i); name != document::sentinelsVersionProperty)
            tree.removeProperty (name, nullptr);

    // Only the marker's presence counts: as a number it carries nothing else.
    if (tree.hasProperty (document::sentinelsVersionProperty))
    {
        // Example: a marker read from text as "1" is stored back as the integer 1. A value that is
        // not an int is reduced to its leading integer.
        const auto marker = tree.getProperty (document::sentinelsVersionProperty);
        tree.setProperty (document::sentinelsVersionProperty,
                          marker.isInt() ? (int) marker : parseLeadingInteger (marker.toString()), nullptr);
    }

    // Entries in any letter case: the document check accepts them all as parameter entries.
    for (auto child : tree)
    {
        if (! child.getType().toString().equalsIgnoreCase (document::paramType.toString()))
            continue;

        // Walks backwards, since removing a property shifts the indices after it.
        for (int i = child.getNumProperties(); --i >= 0;)
            if (const auto name = child.getPropertyName (i); name != document::idProperty && name != document::valueProperty)
                child.removeProperty (name, nullptr);
    }

    // Direct bypass entries are dropped, and tonePost is added at 0 when the tree has none
    // anywhere.
    removeParamNodes (tree, ParameterIds::bypassOn);
    addParamIfMissing (tree, ParameterIds::tonePost, 0.0);
}

// Removes direct children of any type other than exact PARAM, including other letter cases. Walks
// backwards so removals don't shift unvisited children.
void removeForeignEntries (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getType() != document::paramType)
            tree.removeChild (i, nullptr);
}

void removeParamNodes (juce::ValueTree& tree, const juce::String& id)
{
    // Walks direct children backwards so a removal never shifts a child not yet visited. Deeper
    // nodes are left alone.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isParamWithId (tree.getChild (i), id))
            tree.removeChild (i, nullptr);
}

// Afterwards the target holds at most one entry for the id: a copy of the source's first direct
// match. When the source has none, false is returned and the target is left with none.
bool copyParamNode (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& id)
{
    removeParamNodes (target, id);

    for (const auto& child : source)
    {
        if (isParamWithId (child, id))
        {
            target.appendChild (child.createCopy(), nullptr);
            return true;
        }
    }

    return false;
}

void resetTreeToDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state)
{
    // An explicit stack rather than recursion: a pasted or restored tree is outside input. Every
    // node is handled on its own, so the visiting order does not matter.
    std::vector<juce::ValueTree> parents { tree };

    while (! parents.empty())
    {
        const auto parent = parents.back();
        parents.pop_back();

        for (auto child : parent)
        {
            // Only children are examined, so the root itself is never reset. Every child is still
            // pushed so its own children are visited.
            if (child.getType() == document::paramType)
            {
                if (auto* parameter = state.getParameter (child.getProperty (document::idProperty).toString()))
                    child.setProperty (document::valueProperty, (double) defaultValueInUnits (*parameter), nullptr);
            }

            parents.push_back (child);
        }
    }
}

bool treeToBinary (const juce::ValueTree& tree, juce::MemoryBlock& out)
{
    // Cleared first so every failing path leaves out empty.
    out.reset();

    if (! tree.isValid())
        return false;

    // Goes through slotTreeToXml, so doubles are written with numberText::formatDocumentNumber
    // rather than the var's own text.
    const auto xml = slotTreeToXml (tree);

    if (xml == nullptr)
        return false;

    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return ! out.isEmpty();
}

std::unique_ptr<juce::XmlElement> slotTreeToXml (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    // Builds one element holding the node's properties; the loop below attaches its children.
    auto makeElement = [] (const juce::ValueTree& node)
    {
        auto element = std::make_unique<juce::XmlElement> (node.getType());

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node.getProperty (name);

            // Binary properties become a "base64:" attribute that slotTreeFromXml decodes again.
            // Doubles go through the document number formatter, and anything else is written as
            // its text.
            if (auto* binary = value.getBinaryData())
                element->setAttribute ("base64:" + name.toString(), binary->toBase64Encoding());
            else if (value.isDouble())
                element->setAttribute (name, numberText::formatDocumentNumber ((double) value));
            else
                element->setAttribute (name, value.toString());
        }

        return element;
    };

    auto root = makeElement (tree);

    // Children in order, without recursion: each pending node knows the element to join.
    std::vector<std::pair<juce::ValueTree, juce::XmlElement*>> pending;

    // Children are pushed last-first so each one pops, and joins its parent, in document order.
    for (int i = tree.getNumChildren(); --i >= 0;)
        pending.emplace_back (tree.getChild (i), root.get());

    while (! pending.empty())
    {
        auto [node, parent] = pending.back();
        pending.pop_back();

        // Ownership passes to the parent element, and root ultimately owns every element built.
        auto* element = makeElement (node).release();
        parent->addChildElement (element);

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.emplace_back (node.getChild (i), element);
    }

    return root;
}

void migrateFilterOffSentinels (juce::ValueTree& tree)
{
    // The marker makes this run once per tree: afterwards, a cut-off at the range end is a real
    // setting. normaliseSlotTree keeps the marker, so it survives storage.
    if (! tree.isValid() || tree.hasProperty (document::sentinelsVersionProperty))
        return;

    rewriteFilterOffSentinels (tree);
    tree.setProperty (document::sentinelsVersionProperty, document::sentinelsVersion, nullptr);
}

void rewriteFilterOffSentinels (juce::ValueTree& node)
{
    // The starting node is checked too, unlike in resetTreeToDefaults.
    std::vector<juce::ValueTree> pending { node };

    while (! pending.empty())
    {
        auto current = pending.back();
        pending.pop_back();

        if (current.getType() == document::paramType)
        {
            const auto id = current.getProperty (document::idProperty).toString();
            // Read as float, so the tolerance is applied in float.
            const auto x = (float) current.getProperty (document::valueProperty);

            // Example: a low cut within the tolerance of cutoff::minHz becomes cutoff::hpfOff, and
            // a high cut at cutoff::maxHz becomes cutoff::lpfOff. Any other value stays as it is.
            if (id == ParameterIds::outLowCutFreq && std::abs (x - cutoff::minHz) <= sentinelTolerance)
                current.setProperty (document::valueProperty, (double) cutoff::hpfOff, nullptr);
            else if (id == ParameterIds::outHighCutFreq && std::abs (x - cutoff::maxHz) <= sentinelTolerance)
                current.setProperty (document::valueProperty, (double) cutoff::lpfOff, nullptr);
        }

        for (const auto& child : current)
            pending.push_back (child);
    }
}

std::unique_ptr<juce::XmlElement> parseSlotBlock (const juce::MemoryBlock& block)
{
    return Lumbrex::xml::parseBinaryXml (block.getData(), block.getSize(), slotTree::documentLimits);
}

bool isStorableSlotBlock (const juce::MemoryBlock& block)
{
    // Size is checked before parsing, so an oversized block is never parsed.
    return ! block.isEmpty() && block.getSize() <= slotTree::maxSlotBlockBytes && parseSlotBlock (block) != nullptr;
}

juce::ValueTree slotTreeFromXml (const juce::XmlElement& xml)
{
    // A text root yields an invalid tree.
    if (xml.isTextElement())
        return {};

    auto makeNode = [] (const juce::XmlElement& element)
    {
        juce::ValueTree node (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            const auto& value = element.getAttributeValue (i);

            // substring (7) drops the "base64:" prefix. A value that fails to decode within the
            // document byte limit falls through and is kept as text under its full attribute name.
            if (name.startsWith ("base64:"))
            {
                juce::MemoryBlock data;

                if (decodeBase64Block (value, data, slotTree::documentLimits.maxBytes))
                {
                    node.setProperty (name.substring (7), juce::var (data), nullptr);
                    continue;
                }
            }

            node.setProperty (name, value, nullptr);
        }

        return node;
    };

    auto root = makeNode (xml);
    // Pairs of element and the node it joins, consumed front to back by index rather than as a
    // stack.
    std::vector<std::pair<const juce::XmlElement*, juce::ValueTree>> pending;

    for (auto* child = xml.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        pending.emplace_back (child, root);

    // Front to back: each node is appended to its parent in document order.
    for (size_t next = 0; next < pending.size(); ++next)
    {
        // Copied out rather than referenced, because the emplace_back calls below may reallocate
        // the vector.
        const auto [element, parent] = pending[next];

        // Text content is dropped, never becoming a node.
        if (element->isTextElement())
            continue;

        auto node = makeNode (*element);
        // A non-const handle to the same shared node, needed in order to append.
        auto parentNode = parent;
        parentNode.appendChild (node, nullptr);

        for (auto* child = element->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            pending.emplace_back (child, node);
    }

    return root;
}

juce::ValueTree slotTreeFromBlock (const juce::MemoryBlock& block)
{
    // Returns an invalid tree when parseSlotBlock rejects the block.
    if (const auto xml = parseSlotBlock (block))
        return slotTreeFromXml (*xml);

    return {};
}
