/*
 * Checks, completes and applies parameter documents. validateParameterChildren and
 * isValidParameterXml reject malformed XML, and slotTreeFromXml turns accepted XML into a tree.
 * completeParameterTree then clamps and fills that tree against the processor's layout, and
 * applyPresetTreeToParameters pushes its values to the host. applyPresetDocument runs these steps
 * in that order and only touches parameters once every check has passed; isLoadablePresetDocument
 * runs the same checks without applying anything. Searches over outside trees use explicit stacks.
 */
#include "ParameterDocument.h"

#include "SlotTrees.h"

#include <core/SafeXmlReader.h>
#include <parameters/Parameters.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
// A "value" read from a tree: text must be a strict number; a number the tree already holds is
// taken as it is. Turning a numeric property into text first would go through JUCE's number
// formatting, which follows the host's locale ("-6,5"), and lose the value.
bool readParamValue (const juce::var& property, double& value)
{
    // Text goes through the strict parser. A property that is already numeric is cast directly,
    // and a bool becomes 0 or 1.
    if (property.isString())
        return parseStrictNumber (property.toString(), value);

    if (property.isDouble() || property.isInt() || property.isInt64() || property.isBool())
    {
        value = (double) property;
        // Rejects NaN and infinity even when they are held as numbers.
        return std::isfinite (value);
    }

    // Any other kind of property, such as void, an array or binary data, fails.
    return false;
}
} // namespace

float defaultValueInUnits (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // Example: a normalised default of 1.2 is clamped to 1, so the result is the range's end,
    // snapped.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

bool validateParameterChildren (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state)
{
    // Parsed values by id, used to detect an id that appears twice.
    std::map<juce::String, double> seen;

    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (document::paramType.toString()))
            return false;

        // Whitespace-only text never gets here: the parser drops it.
        if (child->getNumChildElements() != 0)
            return false;

        if (! child->hasAttribute (document::idProperty.toString())
            || ! child->hasAttribute (document::valueProperty.toString()))
            return false;

        const auto id = child->getStringAttribute (document::idProperty.toString());

        if (id.isEmpty() || state.getParameter (id) == nullptr)
            return false;

        double value = 0.0;

        // Checked before the duplicate test, so there is always a parsed value to compare.
        if (! parseStrictNumber (child->getStringAttribute (document::valueProperty.toString()), value))
            return false;

        const auto [existing, inserted] = seen.emplace (id, value);

        // Parsed numbers are compared, not their text. For one id, value="1" twice passes, while
        // "1" and "2" fail.
        if (! inserted && ! (existing->second == value))
            return false;
    }

    // An element with no children passes.
    return true;
}

bool isValidParameterXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state)
{
    return element.getTagName().equalsIgnoreCase (state.state.getType().toString())
           && validateParameterChildren (element, state);
}

bool completeParameterTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state,
                            const juce::StringArray& excludedIds)
{
    // The type is compared exactly here, whereas isValidParameterXml ignores letter case.
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return false;

    // Works on a copy so a failure part way through leaves the caller's tree untouched. The copy
    // replaces the tree only at the end.
    auto copy = tree.createCopy();
    juce::StringArray kept;

    // The index advances only when a child stays; after a removal, the next child has slid into
    // the same slot.
    for (int index = 0; index < copy.getNumChildren();)
    {
        auto child = copy.getChild (index);

        if (child.getType() != document::paramType)
        {
            ++index;
            continue;
        }

        const auto id = child.getProperty (document::idProperty).toString();
        auto* parameter = state.getParameter (id);

        // Drops ids the state doesn't know, excluded ids, and every repeat after the first entry
        // for an id.
        if (parameter == nullptr || excludedIds.contains (id) || kept.contains (id))
        {
            copy.removeChild (index, nullptr);
            continue;
        }

        double value = 0.0;

        // One unreadable value fails the whole tree rather than being replaced by a default.
        if (! readParamValue (child.getProperty (document::valueProperty), value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        // Clamped in double before the float cast. Example: with range 0..10, a value of 12.5
        // stores 10 and -3 stores 0, each then snapped.
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        child.setProperty (document::valueProperty, (double) range.snapToLegalValue (clamped), nullptr);
        kept.add (id);
        ++index;
    }

    // Second pass: every ranged parameter that is neither excluded nor kept gets its default
    // appended. Non-ranged parameters are skipped.
    for (auto* processorParameter : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameter);

        if (parameter == nullptr)
            continue;

        const auto id = parameter->getParameterID();

        if (excludedIds.contains (id) || kept.contains (id))
            continue;

        setParamValue (copy, id, (double) defaultValueInUnits (*parameter));
    }

    // ValueTree assignment makes the caller's handle refer to the completed copy.
    tree = copy;
    return true;
}

void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    // Searches direct children only, matching by id whatever their type.
    auto child = tree.getChildWithProperty (document::idProperty, id);

    if (! child.isValid())
    {
        child = juce::ValueTree (document::paramType);
        child.setProperty (document::idProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }

    child.setProperty (document::valueProperty, value, nullptr);
}

bool hasParamWithId (const juce::ValueTree& tree, const juce::String& id)
{
    // An explicit stack: the trees come from outside and may be deep.
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        if (node.getType() == document::paramType && node.getProperty (document::idProperty).toString() == id)
            return true;

        // Children are pushed last-first so they pop in document order, giving a depth-first
        // pre-order search.
        for (int i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }

    return false;
}

void addParamIfMissing (juce::ValueTree& tree, const juce::String& id, double value)
{
    // The search is deep, but the new entry is appended directly under the tree.
    if (hasParamWithId (tree, id))
        return;

    juce::ValueTree child (document::paramType);
    child.setProperty (document::idProperty, id, nullptr);
    child.setProperty (document::valueProperty, value, nullptr);
    tree.appendChild (child, nullptr);
}

void collectParamNodes (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& nodes)
{
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        // Guards against an invalid tree, such as the one a failed conversion returns.
        if (! node.isValid())
            continue;

        if (node.getType() == document::paramType)
            nodes.add (node);

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }
}

bool applyPresetTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    juce::Array<juce::ValueTree> nodes;
    collectParamNodes (tree, nodes);

    bool anySet = false;

    for (const auto& node : nodes)
    {
        // The id is trimmed before lookup. An empty id or bypassOn is skipped, so bypass is never
        // set from a tree.
        const auto id = node.getProperty (document::idProperty).toString().trim();

        if (id.isEmpty() || id == ParameterIds::bypassOn)
            continue;

        auto* parameter = state.getParameter (id);
        double parsed = 0.0;

        // Unknown ids and unreadable values are skipped silently and not reported.
        if (parameter == nullptr || ! readParamValue (node.getProperty (document::valueProperty), parsed))
            continue;

        // A double beyond float's range becomes infinite here, e.g. 1e39, and the next check skips
        // it.
        const auto number = (float) parsed;

        if (! std::isfinite (number))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto value = range.snapToLegalValue (number);
        // Nodes are applied in document order, so when an id appears twice the later node's value
        // is what remains.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        anySet = true;
    }

    // False when nothing was applied, e.g. for a tree with no usable entries.
    return anySet;
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    return Lumbrex::xml::readXmlFile (file, Lumbrex::xml::presetFileLimits);
}

bool isLoadablePresetDocument (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& state)
{
    if (! isValidParameterXml (document, state))
        return false;

    auto tree = slotTreeFromXml (document);
    // Runs the same checks as applyPresetDocument on a throwaway tree. The flag removal and bypass
    // steps there cannot make it fail.
    return tree.isValid() && completeParameterTree (tree, state, {});
}

bool applyPresetDocument (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& document)
{
    if (! isValidParameterXml (document, state))
        return false;

    // Not juce::ValueTree::fromXml: it believes the byte count of any "base64:" attribute.
    auto tree = slotTreeFromXml (document);

    if (! tree.isValid())
        return false;

    tree.removeProperty (document::isStateAProperty, nullptr);

    if (! completeParameterTree (tree, state, {}))
        return false;

    // The file's bypass never reaches the processor: the tree carries the live one.
    if (auto* bypass = state.getParameter (ParameterIds::bypassOn))
        setParamValue (tree, ParameterIds::bypassOn, (double) bypass->convertFrom0to1 (bypass->getValue()));

    // The result is ignored: success means the document passed every check, whether or not any
    // value changed.
    applyPresetTreeToParameters (state, tree);
    return true;
}
