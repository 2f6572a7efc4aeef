#pragma once

#include "ParameterDocument.h"

#include <core/SafeXmlReader.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>

// A snapshot slot's parameters travel as a slot tree: a copy of the parameter tree (type
// "VYNParamsV3_RESET", "PARAM" children with "id" and "value"). These functions work on trees
// owned by the caller, take no lock and never use an undo manager.

namespace slotTree
{
/** The state chunk and the slot documents inside it: a real chunk is a few KiB, and neither
    document nests deeper than a root with childless children. */
inline constexpr Lumbrex::xml::Limits documentLimits { 1024 * 1024, 2 };

/** A stored slot block: a real one is about 600 bytes. Both slots of a chunk, in base 64, stay
    far below the chunk's own limit. */
inline constexpr std::size_t maxSlotBlockBytes = 64 * 1024;
} // namespace slotTree

/** Removes every root property except "filterOffSentinelsVersion" (which becomes an integer),
    every property except "id" and "value" of the direct PARAM children (in any letter case) and
    every direct "bypassOn" PARAM, and appends a "tonePost" PARAM with value 0 when the tree holds
    none anywhere. Normalising twice changes nothing. */
void normaliseSlotTree (juce::ValueTree& tree);

/** Removes every direct child whose type is not exactly "PARAM". The document check takes an
    entry's tag in any letter case, but a slot read from a chunk keeps only the document's own
    entries: anything else would travel into every later chunk beside the entry that completion
    adds for the same id. Run it before completion, so that completion adds those ids back. */
void removeForeignEntries (juce::ValueTree& tree);

/** Replaces the target's direct PARAM children with this id by a deep copy of the source's first
    direct PARAM with it. False, with the target's entries still removed, when the source has none. */
bool copyParamNode (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& id);

/** Removes every direct child that is a PARAM with exactly this id; deeper trees are left alone. */
void removeParamNodes (juce::ValueTree& tree, const juce::String& id);

/** Sets the "value" of every PARAM below the root that names a parameter of the state to that
    parameter's default (in its own units, snapped). Other entries and root properties stay. */
void resetTreeToDefaults (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& state);

/** The tree as binary XML (juce::AudioProcessor::copyXmlToBinary). False, with out emptied, when
    the tree is invalid. Numbers are written by slotTreeToXml, whatever locale the host set. */
bool treeToBinary (const juce::ValueTree& tree, juce::MemoryBlock& out);

/** Trees written before the cut-offs had their own off values used the ends of the ranges for
    off. A valid tree without "filterOffSentinelsVersion" is rewritten and then marked with 1; a
    tree with the property (whatever its value) is left alone. */
void migrateFilterOffSentinels (juce::ValueTree& tree);

/** In the node and every node below it: an outLowCutFreq PARAM within 0.0001 of 10 Hz becomes 0
    (off), an outHighCutFreq PARAM within 0.0001 of 20000 Hz becomes 20001 (off). */
void rewriteFilterOffSentinels (juce::ValueTree& node);

/** The tree as XML, as juce::ValueTree::createXml makes it, except that numbers are always written
    with a '.' and no digit grouping: JUCE formats them through the process's global C++ locale,
    and a host that sets one with a decimal comma would otherwise write values no reader accepts. */
std::unique_ptr<juce::XmlElement> slotTreeToXml (const juce::ValueTree& tree);

/** juce::ValueTree::fromXml without its two hazards for outside input: it recurses once per
    nesting level, and it decodes every "base64:" attribute with juce::MemoryBlock's base-64
    reader, which allocates whatever byte count the text claims (or throws). Here the tree is
    built with a loop, and such an attribute becomes binary data only when the strict block
    decoder accepts it (at most the document limit); otherwise it stays text, as JUCE keeps an
    attribute it cannot decode. Text elements are skipped. */
juce::ValueTree slotTreeFromXml (const juce::XmlElement& xml);

/** destination becomes a copy of source. juce::MemoryBlock's copy assignment hands memcpy null
    pointers when the source is empty; copy construction does not. */
inline void copyBlock (const juce::MemoryBlock& source, juce::MemoryBlock& destination)
{
    destination = juce::MemoryBlock (source);
}

/** Reads a stored slot block (binary XML) through the safe reader with the state documents'
    limits. Null for an empty, oversized, hostile or malformed block. */
std::unique_ptr<juce::XmlElement> parseSlotBlock (const juce::MemoryBlock& block);

/** True when a block may be stored in a slot: not empty, at most maxSlotBlockBytes, and
    parseSlotBlock reads it. */
bool isStorableSlotBlock (const juce::MemoryBlock& block);

/** parseSlotBlock turned into a tree (slotTreeFromXml); an invalid tree when the block does not
    parse. */
juce::ValueTree slotTreeFromBlock (const juce::MemoryBlock& block);
