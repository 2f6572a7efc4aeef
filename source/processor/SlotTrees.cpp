/*
 * Helpers for slot parameter trees. They clean a tree before it is stored, move single parameter
 * entries between trees, reset values to the layout's defaults, and serialise trees to and from
 * JUCE's binary XML. They also run a one-time migration that moves the filter cut-offs to their
 * own off values, keyed on a marker property on the root. Tree walks use explicit stacks rather
 * than recursion, so deep outside trees cannot exhaust the call stack.
 */
#include "SlotTrees.h"

#include "CutoffMapping.h"
#include "Parameters.h"

#include <presets/PresetFormat.h>

#include <cmath>
#include <vector>

namespace
{
// How close a stored cut-off must be to a range end to count as the old off value. It is compared
// in float, after the stored value is cast.
constexpr float sentinelTolerance = 0.0001f;

// The type must match exactly: a "param" in another letter case is not treated as an entry here.
bool isParamWithId (const juce::ValueTree& node, const juce::String& id)
{
    return node.getType() == slotTree::paramType && node.getProperty (slotTree::idProperty).toString() == id;
}
} // namespace

// The slot-A flag and every direct bypass entry are dropped, so neither is stored with the slot. A
// tree with no tonePost entry anywhere gets one at 0.
void normaliseSlotTree (juce::ValueTree& tree)
{
    tree.removeProperty (slotTree::isStateAProperty, nullptr);
    removeParamNodes (tree, ParameterIds::bypassOn);
    addParamIfMissing (tree, ParameterIds::tonePost, 0.0);
}

// Walks direct children backwards so a removal never shifts a child not yet visited. Deeper nodes
// are left alone.
void removeParamNodes (juce::ValueTree& tree, const juce::String& id)
{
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
            // Only children are examined, so the root itself is never reset. Children of every
            // node, PARAM or not, are still pushed.
            if (child.getType() == slotTree::paramType)
            {
                if (auto* parameter = state.getParameter (child.getProperty (slotTree::idProperty).toString()))
                {
                    const auto& range = parameter->getNormalisableRange();
                    // The normalised default is clamped to 0..1 before conversion, so even a
                    // default outside that span maps onto the range.
                    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
                    const auto value = range.snapToLegalValue (range.convertFrom0to1 (normalised));
                    child.setProperty (slotTree::valueProperty, (double) value, nullptr);
                }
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

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    // An empty result counts as failure as well.
    return ! out.isEmpty();
}

void migrateFilterOffSentinels (juce::ValueTree& tree)
{
    // The marker makes this run once per tree. After it, a cut-off sitting at the range end is a
    // real setting and is left as it is.
    if (! tree.isValid() || tree.hasProperty (slotTree::sentinelsVersionProperty))
        return;

    rewriteFilterOffSentinels (tree);
    tree.setProperty (slotTree::sentinelsVersionProperty, 1, nullptr);
}

void rewriteFilterOffSentinels (juce::ValueTree& node)
{
    // The starting node is checked too, unlike in resetTreeToDefaults.
    std::vector<juce::ValueTree> pending { node };

    while (! pending.empty())
    {
        auto current = pending.back();
        pending.pop_back();

        if (current.getType() == slotTree::paramType)
        {
            const auto id = current.getProperty (slotTree::idProperty).toString();
            const auto x = (float) current.getProperty (slotTree::valueProperty);

            // Example: a low cut stored within the tolerance of cutoff::minHz becomes
            // cutoff::hpfOff, and a high cut at cutoff::maxHz becomes cutoff::lpfOff. Any other
            // value stays as it is.
            if (id == ParameterIds::outLowCutFreq && std::abs (x - cutoff::minHz) <= sentinelTolerance)
                current.setProperty (slotTree::valueProperty, (double) cutoff::hpfOff, nullptr);
            else if (id == ParameterIds::outHighCutFreq && std::abs (x - cutoff::maxHz) <= sentinelTolerance)
                current.setProperty (slotTree::valueProperty, (double) cutoff::lpfOff, nullptr);
        }

        for (const auto& child : current)
            pending.push_back (child);
    }
}

std::unique_ptr<juce::XmlElement> parseSlotBlock (const juce::MemoryBlock& block)
{
    return Lumbrex::xml::parseBinaryXml (block.getData(), block.getSize(), slotTree::documentLimits);
}

juce::ValueTree slotTreeFromBlock (const juce::MemoryBlock& block)
{
    // A block that parseSlotBlock rejects gives an invalid tree.
    if (const auto xml = parseSlotBlock (block))
        return juce::ValueTree::fromXml (*xml);

    return {};
}
