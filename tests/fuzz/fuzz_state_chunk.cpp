// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged or hostile session
// would, then saves the state again. Nothing may crash, throw, hang, leak or allocate without
// bound, and whatever the processor then writes must be a chunk its own reader accepts, with
// normalised slots and every parameter finite and in range.

#include <core/SafeXmlReader.h>
#include <core/StrictParsers.h>
#include <platform/Platform.h>
#include <processor/PluginProcessor.h>
#include <processor/StateChunk.h>
#include <state/ParameterDocument.h>
#include <state/SlotTrees.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
/** A private home for the preset library, so that fuzzing never touches the user's folders. */
juce::File makeScratchFolder()
{
    char pattern[] = "/tmp/vyn-fuzz-state-XXXXXX";
    const char* created = mkdtemp (pattern);

    if (created == nullptr)
        std::abort();

    return juce::File (created);
}

struct FuzzEnvironment
{
    FuzzEnvironment()
        : scratch (makeScratchFolder()),
          folders (scratch.getChildFile ("AppData"), scratch.getChildFile ("AllUsers")),
          processor (std::make_unique<VantorraVynAudioProcessor>())
    {
        processor->prepareToPlay (48000.0, 512);
        processor->getStateInformation (startState);
    }

    ~FuzzEnvironment()
    {
        processor.reset();
        scratch.deleteRecursively();
    }

    juce::File scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    Lumbrex::platform::ScopedAppDataOverride folders;
    std::unique_ptr<VantorraVynAudioProcessor> processor;
    juce::MemoryBlock startState;
};

FuzzEnvironment& environment()
{
    static FuzzEnvironment instance;
    return instance;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkSlot (const juce::XmlElement& chunk, const char* name, const juce::AudioProcessorValueTreeState& state)
{
    const auto* element = chunk.getChildByName (name);
    check (element != nullptr);

    juce::MemoryBlock block;
    check (decodeBase64Block (element->getAllSubText(), block, stateChunk::maxChunkBytes));
    check (block.getSize() <= slotTree::maxSlotBlockBytes);

    const auto slot = parseSlotBlock (block);
    check (slot != nullptr);
    check (isValidParameterXml (*slot, state));

    // Nothing that came along with a chunk survives: the marker is the root's only attribute,
    // "id" and "value" are an entry's only ones.
    check (slot->getNumAttributes() == 1 && slot->hasAttribute ("filterOffSentinelsVersion"));
    check (slot->getStringAttribute ("filterOffSentinelsVersion").containsOnly ("-0123456789"));

    int tonePostEntries = 0;

    for (auto* child : slot->getChildIterator())
    {
        check (child->getNumAttributes() == 2 && child->hasAttribute ("id") && child->hasAttribute ("value"));
        check (child->getStringAttribute ("id") != ParameterIds::bypassOn);
        tonePostEntries += child->getStringAttribute ("id") == ParameterIds::tonePost ? 1 : 0;
    }

    check (tonePostEntries == 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& env = environment();
    auto& processor = *env.processor;

    // Every input starts from the same state.
    processor.setStateInformation (env.startState.getData(), (int) env.startState.getSize());

    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto chunk = Lumbrex::xml::parseBinaryXml (saved.getData(), saved.getSize(), slotTree::documentLimits);
    check (chunk != nullptr);
    check (chunk->getTagName() == "VYNStateV3_RESET");
    checkSlot (*chunk, "STATE_A", processor.parameters);
    checkSlot (*chunk, "STATE_B", processor.parameters);

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        check (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    for (auto& slot : processor.slotBaseline)
        for (auto& value : slot)
            check (std::isfinite (value.load()) && value.load() >= 0.0f && value.load() <= 1.0f);

    const auto active = (size_t) processor.getActiveSlot();
    check (! processor.isInSuppressWindow());
    check (processor.slotHasBaseline[active].load());

    // What the processor wrote, it reads back to the same document.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    const auto reread = Lumbrex::xml::parseBinaryXml (again.getData(), again.getSize(), slotTree::documentLimits);
    check (reread != nullptr && reread->isEquivalentTo (chunk.get(), false));

    return 0;
}
