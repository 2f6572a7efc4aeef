#pragma once

#include <core/StrictParsers.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The parameter document shared by preset files and the state chunk's slots: a root whose tag is
// the parameter state's type and one "PARAM" element per parameter, with "id" and "value" (in the
// parameter's own units). Checking and completing a document are the same for both users.

namespace document
{
/** The root's type: the parameter state's type. */
inline const juce::Identifier rootType { "VYNParamsV3_RESET" };
inline const juce::Identifier paramType { "PARAM" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };

/** On a stored slot tree: whether it was slot A's. A preset document never carries it. */
inline const juce::Identifier isStateAProperty { "isStateA" };

/** On the root: present once the cut-offs use their own off values (see
    migrateFilterOffSentinels); written with the value sentinelsVersion. */
inline const juce::Identifier sentinelsVersionProperty { "filterOffSentinelsVersion" };
inline constexpr int sentinelsVersion = 1;

/** The preset a slot names when it names no other. */
inline constexpr const char* defaultPresetId = "Factory/Default";
} // namespace document

/** The children of a parameter document, in order: each a "PARAM" (any letter case) without
    content, with an "id" naming a parameter of the state and a strict number as "value"; an id
    seen twice must come with an equal value. */
bool validateParameterChildren (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state);

/** True when the element's tag is the state's type (ignoring letter case) and its children pass
    validateParameterChildren. Root attributes are not checked. */
bool isValidParameterXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& state);

/** A parameter's default in its own units: its default normalised value, clamped to 0..1,
    converted with its range and snapped. */
float defaultValueInUnits (const juce::RangedAudioParameter& parameter);

/** Completes a parameter tree against the layout, in place: keeps the first "PARAM" of every
    known, not excluded id with its value clamped and snapped, drops the other "PARAM" children,
    keeps children of other types as they are, and appends every missing parameter with its
    default. Fails, leaving the tree as it was, when the type differs (letter case included) or a
    kept value is not a strict number. */
bool completeParameterTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state,
                            const juce::StringArray& excludedIds);

/** Sets "value" on the first direct child (of any type) whose "id" is the id; appends a "PARAM"
    child with that id first when there is none. */
void setParamValue (juce::ValueTree& tree, const juce::String& id, double value);

/** True when the tree or any tree below it is a "PARAM" (exact type) with exactly this id. */
bool hasParamWithId (const juce::ValueTree& tree, const juce::String& id);

/** Appends a "PARAM" child with the id and value unless hasParamWithId finds the id. */
void addParamIfMissing (juce::ValueTree& tree, const juce::String& id, double value);

/** Every "PARAM" node (exact type), the tree itself included, depth first in document order. */
void collectParamNodes (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& nodes);

/** Sets every parameter that a "PARAM" node of the tree names, except bypassOn, to its value
    (snapped), notifying the host. True when at least one was set. */
bool applyPresetTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);

/** Reads a preset file through the safe XML reader (at most 64 KiB, no declarations, bounded
    nesting). Null when it cannot be read or parsed. */
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file);

/** True when applyPresetDocument would accept the document: it passes the checks and can be
    completed against the layout. Nothing is applied. */
bool isLoadablePresetDocument (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& state);

/** Checks, completes and applies a parsed preset document; the live bypass is kept whatever the
    document holds. False, with the parameters untouched, when any check fails. */
bool applyPresetDocument (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& document);
