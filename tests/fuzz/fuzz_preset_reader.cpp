// Feeds arbitrary bytes through everything a preset file meets on its way to the parameters: the
// safe XML reader, the document check, completion and applying. Nothing may crash, hang, leak or
// overflow the stack, and nothing the reader accepts may nest deeper than its limit.

#include "ParameterHost.h"

#include <core/SafeXmlReader.h>
#include <parameters/Parameters.h>
#include <state/ParameterDocument.h>
#include <state/SlotTrees.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct FuzzEnvironment
{
    juce::ScopedJuceInitialiser_GUI juce;
    vyn::test::ParameterHost host;
};

FuzzEnvironment& environment()
{
    static FuzzEnvironment instance;
    return instance;
}

int depthOf (const juce::XmlElement& root)
{
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    int deepest = 0;

    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();

        if (element->isTextElement())
            continue;

        deepest = juce::jmax (deepest, depth);

        for (auto* child : element->getChildIterator())
            pending.emplace_back (child, depth + 1);
    }

    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& env = environment();
    const auto& limits = Lumbrex::xml::presetFileLimits;

    const auto document = Lumbrex::xml::parseXml (data, size, limits);

    if (document == nullptr)
        return 0;

    if (depthOf (*document) > limits.maxDepth)
        std::abort();

    applyPresetDocument (env.host.state, *document);

    // The same path the state chunk takes for its slots: the document becomes a tree, and the
    // tree is written back. (JUCE's single-line writer cannot write text followed by nested
    // elements, which a tree never holds.)
    juce::MemoryBlock block;
    treeToBinary (slotTreeFromXml (*document), block);

    if (Lumbrex::xml::parseBinaryXml (block.getData(), block.getSize(), { 1 << 20, limits.maxDepth }) == nullptr)
        std::abort(); // what was accepted once, written back by JUCE, must be accepted again

    return 0;
}
