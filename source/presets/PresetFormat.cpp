/*
 * Reads preset XML and turns it into parameter values. A document passes only if its root tag
 * matches the state's type and every child is a well-formed PARAM element with a known id and a
 * strict number; slotTreeFromXml then builds the tree. completeParameterTree clamps and snaps each
 * value, drops unknown or repeated ids, and adds defaults for missing parameters.
 * applyPresetDocument then swaps in the live bypass and pushes the values to the host. The tree
 * walks use explicit stacks, because outside trees may be arbitrarily deep.
 */
#include "PresetFormat.h"

#include "SafeXmlReader.h"

#include <processor/Parameters.h>
#include <processor/SlotTrees.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// A "value" read from a tree: text must be a strict number; a number the tree already holds is
// taken as it is. Turning a numeric property into text first would go through JUCE's number
// formatting, which follows the host's locale ("-6,5"), and lose the value.
bool readParamValue (const juce::var& property, double& value)
{
    if (property.isString())
        return parseStrictNumber (property.toString(), value);

    // A bool counts as a number, so true reads as 1.0; a stored NaN or infinity is refused.
    if (property.isDouble() || property.isInt() || property.isInt64() || property.isBool())
    {
        value = (double) property;
        return std::isfinite (value);
    }

    // Void, objects, arrays and methods are never values.
    return false;
}
} // namespace

// The default is normalised; it is clamped to 0..1, mapped into the range, then snapped. For a
// range of 0..10 with step 1 and a default of 0.25, that gives 2.5, which snaps to 3.
float defaultValueInUnits (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

// Surrounding whitespace is trimmed. The accepted form is an optional sign, digits with an
// optional fraction, and an optional exponent; anything else fails. So "5", ".5" and "5." pass,
// while "." and "+" fail.
bool parseStrictNumber (const juce::String& input, double& value)
{
    const auto text = input.trim();
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    // Integer and fraction digits are counted together, so a mantissa needs at least one digit on
    // either side of the point.
    int mantissaDigits = 0;

    while (isDigit (*p))
    {
        ++p;
        ++mantissaDigits;
    }

    if (*p == '.')
    {
        ++p;

        while (isDigit (*p))
        {
            ++p;
            ++mantissaDigits;
        }
    }

    if (mantissaDigits == 0)
        return false;

    // Only the sign and mantissa are kept verbatim; the exponent is rebuilt below.
    auto number = juce::String (text.getCharPointer(), p);

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const auto negative = *p == '-';

        if (*p == '+' || *p == '-')
            ++p;

        if (! isDigit (*p))
            return false;

        // Leading zeros are skipped, so they do not count against maxExponentDigits: "1e000005"
        // keeps "5".
        while (*p == '0')
            ++p;

        const auto digitsStart = p;

        while (isDigit (*p))
            ++p;

        // JUCE's reader keeps the exponent in an int that a long digit run overflows; far beyond
        // any double's range, more digits change nothing.
        constexpr int maxExponentDigits = 5;
        // An all-zero exponent leaves nothing and becomes "e0". A '+' sign is dropped, while '-'
        // is written back.
        const auto exponentDigits = juce::String (digitsStart, p);
        number << 'e' << (negative ? "-" : "")
               << (exponentDigits.isEmpty() ? juce::String ("0")
                   : exponentDigits.length() > maxExponentDigits ? juce::String ("99999") : exponentDigits);
    }

    // Trailing text such as "5dB", "0x10" or "nan" ends the parse here.
    if (! p.isEmpty())
        return false;

    // JUCE's reader is locale-independent, unlike strtod.
    value = number.getDoubleValue();
    return std::isfinite (value);
}

// Repeated ids pass only when their values are equal: "1" and "1.0" agree, while "1" and "2" fail.
// An element without children passes.
bool validateParameterChildren (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state)
{
    std::map<juce::String, double> seen;

    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (slotTree::paramType.toString()))
            return false;

        // Whitespace-only text never gets here: the parser drops it.
        if (child->getNumChildElements() != 0)
            return false;

        if (! child->hasAttribute (slotTree::idProperty.toString())
            || ! child->hasAttribute (slotTree::valueProperty.toString()))
            return false;

        const auto id = child->getStringAttribute (slotTree::idProperty.toString());

        if (id.isEmpty() || state.getParameter (id) == nullptr)
            return false;

        double value = 0.0;

        if (! parseStrictNumber (child->getStringAttribute (slotTree::valueProperty.toString()), value))
            return false;

        const auto [existing, inserted] = seen.emplace (id, value);

        if (! inserted && ! (existing->second == value))
            return false;
    }

    return true;
}

bool isValidParameterXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state)
{
    // Tag comparisons ignore letter case, both here and for PARAM children.
    return element.getTagName().equalsIgnoreCase (state.state.getType().toString())
           && validateParameterChildren (element, state);
}

// Everything is done on a copy, so a failure leaves the tree untouched. Non-PARAM children stay as
// they are. The first PARAM child for each id wins, and later, unknown or excluded ones are
// removed.
bool completeParameterTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state,
                            const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return false;

    auto copy = tree.createCopy();
    juce::StringArray kept;

    // The index moves only past kept children, because removeChild shifts the next child into the
    // same slot.
    for (int index = 0; index < copy.getNumChildren();)
    {
        auto child = copy.getChild (index);

        if (child.getType() != slotTree::paramType)
        {
            ++index;
            continue;
        }

        const auto id = child.getProperty (slotTree::idProperty).toString();
        auto* parameter = state.getParameter (id);

        if (parameter == nullptr || excludedIds.contains (id) || kept.contains (id))
        {
            copy.removeChild (index, nullptr);
            continue;
        }

        double value = 0.0;

        if (! readParamValue (child.getProperty (slotTree::valueProperty), value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        // The value is clamped as a double before the cast, so a huge value cannot become an
        // infinite float. For a range of 0..1 with step 0.1, a value of 7 becomes 1.
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        child.setProperty (slotTree::valueProperty, (double) range.snapToLegalValue (clamped), nullptr);
        kept.add (id);
        ++index;
    }

    // Parameters that are not ranged get no default.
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

    // The tree is assigned only once every kept value has been read.
    tree = copy;
    return true;
}

void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    // This matches any direct child carrying the id, whatever its type; nested children are not
    // searched.
    auto child = tree.getChildWithProperty (slotTree::idProperty, id);

    if (! child.isValid())
    {
        child = juce::ValueTree (slotTree::paramType);
        child.setProperty (slotTree::idProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }

    child.setProperty (slotTree::valueProperty, value, nullptr);
}

// Children are pushed last to first, so nodes are visited in document order.
bool hasParamWithId (const juce::ValueTree& tree, const juce::String& id)
{
    // An explicit stack: the trees come from outside and may be deep.
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        if (node.getType() == slotTree::paramType && node.getProperty (slotTree::idProperty).toString() == id)
            return true;

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }

    return false;
}

// The search covers the whole tree, but a missing PARAM is appended at the top level.
void addParamIfMissing (juce::ValueTree& tree, const juce::String& id, double value)
{
    if (hasParamWithId (tree, id))
        return;

    juce::ValueTree child (slotTree::paramType);
    child.setProperty (slotTree::idProperty, id, nullptr);
    child.setProperty (slotTree::valueProperty, value, nullptr);
    tree.appendChild (child, nullptr);
}

void collectParamNodes (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& nodes)
{
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        if (! node.isValid())
            continue;

        if (node.getType() == slotTree::paramType)
            nodes.add (node);

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }
}

// Bypass is never set here. When an id repeats, the later node is applied last and wins.
bool applyPresetTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    juce::Array<juce::ValueTree> nodes;
    collectParamNodes (tree, nodes);

    bool anySet = false;

    for (const auto& node : nodes)
    {
        const auto id = node.getProperty (slotTree::idProperty).toString().trim();

        if (id.isEmpty() || id == ParameterIds::bypassOn)
            continue;

        auto* parameter = state.getParameter (id);
        double parsed = 0.0;

        if (parameter == nullptr || ! readParamValue (node.getProperty (slotTree::valueProperty), parsed))
            continue;

        // A double beyond float range becomes infinite and is skipped just below.
        const auto number = (float) parsed;

        if (! std::isfinite (number))
            continue;

        const auto& range = parameter->getNormalisableRange();
        // snapToLegalValue also clamps into the range.
        const auto value = range.snapToLegalValue (number);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        anySet = true;
    }

    return anySet;
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    return Lumbrex::xml::readXmlFile (file, Lumbrex::xml::presetFileLimits);
}

// Runs the same checks as applyPresetDocument on a local tree, leaving the parameters untouched.
bool isLoadablePresetDocument (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& state)
{
    if (! isValidParameterXml (document, state))
        return false;

    auto tree = slotTreeFromXml (document);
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

    tree.removeProperty (slotTree::isStateAProperty, nullptr);

    if (! completeParameterTree (tree, state, {}))
        return false;

    // The file's bypass never reaches the processor: the tree carries the live one.
    if (auto* bypass = state.getParameter (ParameterIds::bypassOn))
        setParamValue (tree, ParameterIds::bypassOn, (double) bypass->convertFrom0to1 (bypass->getValue()));

    // The result is ignored: a valid document counts as applied even when it sets no parameter.
    applyPresetTreeToParameters (state, tree);
    return true;
}
