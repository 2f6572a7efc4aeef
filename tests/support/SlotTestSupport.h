#pragma once

// Shared by the snapshot-slot, dirty-tracking and state-chunk tests: parameter access (from
// ParameterSettings.h), a change-message counter, poller ticks, and chunk decoding and encoding
// done with JUCE's own functions (independent of the code under test).

#include "ParameterSettings.h"
#include "TestSupport.h"

#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>

namespace vyn::test
{
inline int listenedIndex (const char* id)
{
    for (size_t i = 0; i < ParameterIds::listened.size(); ++i)
        if (juce::String (ParameterIds::listened[i]) == id)
            return (int) i;

    return -1;
}

/** Text wrapped the way juce::AudioProcessor::copyXmlToBinary wraps XML, without checking it:
    for feeding hand-written (and hostile) documents to the readers. */
inline juce::MemoryBlock binaryXmlOf (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return block;
}

/** One poller tick, as the timer would run it. */
inline void tick (VantorraVynAudioProcessor& processor)
{
    processor.getPoller().timerCallback();
}

/** Counts the change messages the processor sends to its listener (the editor, in the plug-in). */
class ChangeCounter : public juce::ChangeListener
{
public:
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers what has been posted, then gives the total so far. */
    int delivered()
    {
        pumpMessagesFor (30);
        return count.load();
    }

    std::atomic<int> count { 0 };

private:
    juce::ChangeBroadcaster& broadcaster;
};

inline juce::MemoryBlock chunkOf (VantorraVynAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (VantorraVynAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

inline std::unique_ptr<juce::XmlElement> decodeChunk (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

inline juce::MemoryBlock encodeChunk (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** The slot document inside a chunk's "STATE_A" or "STATE_B" element. */
inline std::unique_ptr<juce::XmlElement> decodeSlot (const juce::XmlElement& chunk, const char* elementName)
{
    const auto* element = chunk.getChildByName (elementName);

    if (element == nullptr)
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (element->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** A slot document as a chunk stores it. */
inline juce::String encodeSlot (const juce::XmlElement& slot)
{
    return encodeChunk (slot).toBase64Encoding();
}

/** Replaces the text of a chunk element. */
inline void setElementText (juce::XmlElement& chunk, const char* elementName, const juce::String& text)
{
    auto* element = chunk.getChildByName (elementName);

    if (element == nullptr)
        element = chunk.createNewChildElement (elementName);

    element->deleteAllChildElements();
    element->addTextElement (text);
}

/** A slot document: the usual root with the given PARAM values (in units). */
inline std::unique_ptr<juce::XmlElement> slotDocument (std::initializer_list<std::pair<const char*, juce::String>> values,
                                                       bool withSentinelMarker = true)
{
    auto xml = std::make_unique<juce::XmlElement> ("VYNParamsV3_RESET");

    if (withSentinelMarker)
        xml->setAttribute ("filterOffSentinelsVersion", 1);

    for (const auto& [id, value] : values)
    {
        auto* param = xml->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    return xml;
}

/** The value of a PARAM in a slot document, or NaN. */
inline double paramIn (const juce::XmlElement& slot, const char* id)
{
    for (auto* child : slot.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");

    return std::numeric_limits<double>::quiet_NaN();
}

inline int countParams (const juce::XmlElement& slot, const char* id)
{
    int count = 0;

    for (auto* child : slot.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            ++count;

    return count;
}

/** A slot block (binary XML), as getSlotStateAsBinary gives one. */
inline juce::MemoryBlock slotBlock (const juce::XmlElement& slot)
{
    return encodeChunk (slot);
}

inline std::unique_ptr<juce::XmlElement> slotXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace vyn::test
