#pragma once

#include <state/ParameterDocument.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <vector>

// The state chunk the host saves: JUCE's binary XML wrapper around a "VYNStateV3_RESET" document
// with both snapshot slots ("STATE_A", "STATE_B", each a slot block in JUCE's base-64 text) and
// their metadata ("UI"). Everything read from a chunk is outside input: these helpers read it
// strictly and independently of the host's locale.

/** One slot as the chunk reader holds it until it commits. */
struct SlotSnapshot
{
    juce::MemoryBlock state;               // the slot's stored block, re-serialised after checking
    juce::ValueTree parameters;            // the slot's parameter tree
    juce::String presetId { document::defaultPresetId };
    std::vector<float> baseline;           // eleven values once read
    bool valid = false;                    // the slot was read completely
    bool dirty = false;                    // the slot's modified flag as read
};

namespace stateChunk
{
/** A real chunk is a few KiB; anything larger is refused before it is looked at. */
inline constexpr std::size_t maxChunkBytes = 1024 * 1024;

/** Longer preset ids, or ids with control characters, name no preset this plug-in writes. */
inline constexpr int maxPresetIdLength = 512;

/** A preset id read from a chunk: kept as it is, unless it is longer than maxPresetIdLength
    characters or holds a control character, in which case it is "Factory/Default". */
juce::String presetIdFromChunk (const juce::String& id);

/** A baseline list entry: a complete finite number with nothing around it (no white space). */
bool parseBaselineEntry (const juce::String& token, double& value);
} // namespace stateChunk
