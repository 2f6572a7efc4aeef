#pragma once

// The state a host saves for an instance of the built VST3, opened up for the host tests.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vyn::test
{
/** The host's saved state of a VST3 instance: JUCE's hosting wraps the component's state (our
    chunk, then the wrapper's own private data) in an XML document. These reach our chunk inside. */
struct HostedState
{
    explicit HostedState (const juce::MemoryBlock& saved)
        : document (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
    {
        if (document == nullptr)
            return;

        if (auto* component = document->getChildByName ("IComponent"))
        {
            juce::MemoryBlock bytes;

            if (bytes.fromBase64Encoding (component->getAllSubText()) && bytes.getSize() > 8)
            {
                // Our chunk is binary XML: magic, length, text, a terminating zero.
                const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (bytes.getData(), 4));
                const auto chunkSize = juce::jmin (bytes.getSize(), 8 + length + 1);
                chunk = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) chunkSize);
                wrapperData.append (juce::addBytesToPointer (bytes.getData(), chunkSize), bytes.getSize() - chunkSize);
            }
        }
    }

    /** The host's state again, with our chunk as it is now. */
    juce::MemoryBlock toHostState() const
    {
        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (*chunk, component);
        component.append (wrapperData.getData(), wrapperData.getSize());

        auto* element = document->getChildByName ("IComponent");
        element->deleteAllChildElements();
        element->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*document, state);
        return state;
    }

    std::unique_ptr<juce::XmlElement> document, chunk;
    juce::MemoryBlock wrapperData;
};
} // namespace vyn::test
