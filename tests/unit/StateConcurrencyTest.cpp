// Every thread a host can use at once: audio processing, automation, state saving and restoring
// (hostile chunks mixed in) and the message thread working the slots. Run under ThreadSanitizer
// in CI; in every build it checks that the processor ends up consistent.

#include "SlotTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace juce
{
// JUCE's own single-message dispatch (plug-ins are built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace vyn::test;

namespace
{
/** Chunks another instance wrote, in different states, and chunks no instance would write. */
std::vector<juce::MemoryBlock> makeChunks()
{
    std::vector<juce::MemoryBlock> chunks;

    VantorraVynAudioProcessor other;
    other.prepareToPlay (44100.0, 128);
    chunks.push_back (chunkOf (other));

    setParameter (other, ParameterIds::tubeMix, 45.0f);
    other.captureSlotBaseline (0);
    setParameter (other, ParameterIds::inputGain, 5.0f);
    other.switchToSlotB();
    setParameter (other, ParameterIds::tapeMix, 80.0f);
    setParameter (other, ParameterIds::outLowCutFreq, 120.0f);
    setParameter (other, ParameterIds::bypassOn, 1.0f);
    chunks.push_back (chunkOf (other));

    auto xml = decodeChunk (chunks.back());
    setElementText (*xml, "STATE_A", "-1.");
    chunks.push_back (encodeChunk (*xml));
    setElementText (*xml, "STATE_B", "4294967295.");
    chunks.push_back (encodeChunk (*xml));

    const auto text = decodeChunk (chunks[1])->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    chunks.push_back (binaryXmlOf ("<!DOCTYPE VYNStateV3_RESET [<!ENTITY e \"x\">]>" + text));
    chunks.push_back (binaryXmlOf (text.replace ("</STATE_B>", "<a><b/></a></STATE_B>")));

    auto truncated = chunks[1];
    truncated.setSize (truncated.getSize() / 3);
    chunks.push_back (truncated);

    juce::Random random (7);
    juce::MemoryBlock noise (300, false);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    chunks.push_back (noise);

    return chunks;
}

/** The parameters of the active slot that must show as modified and those that must not, worked
    out in the parameters' own units from the resolution a user sets them with: a hundredth (of a
    decibel, of a percent for tube and tape), whole units for the tone, the mix, the choices and the
    cut-offs (all of a cut-off's off range being one setting). A difference within two steps of
    the resolution is left open, so that no rounding rule is restated here. */
struct ExpectedMask
{
    juce::uint32 dirty = 0, clean = 0;
};

ExpectedMask expectedMask (VantorraVynAudioProcessor& processor)
{
    const auto slot = (size_t) processor.getActiveSlot();
    ExpectedMask expected;

    for (size_t i = 0; i < ParameterIds::listened.size(); ++i)
    {
        const juce::String id (ParameterIds::listened[i]);
        const auto bit = 1u << i;

        if (! processor.slotHasBaseline[slot].load())
        {
            expected.clean |= bit;
            continue;
        }

        // The range's own conversion, without snapping: automation may leave a switch at any
        // normalised value, and the baseline holds it as it was.
        const auto& range = processor.parameters.getParameter (id)->getNormalisableRange();
        const auto live = (double) range.convertFrom0to1 (processor.parameters.getParameter (id)->getValue());
        const auto base = (double) range.convertFrom0to1 (processor.slotBaseline[slot][i].load());

        const auto whole = id == ParameterIds::toneTilt || id == ParameterIds::globalMix || id == ParameterIds::clipMode
                           || id == ParameterIds::trafoOn || id == ParameterIds::outLowCutFreq
                           || id == ParameterIds::outHighCutFreq;
        const auto resolution = whole ? 1.0 : 0.01;

        const auto isOff = [&id] (double hz)
        {
            return (id == ParameterIds::outLowCutFreq && hz < 9.5) || (id == ParameterIds::outHighCutFreq && hz >= 20000.5);
        };

        if (live == base || (isOff (live) && isOff (base)))
            expected.clean |= bit;
        else if (std::abs (live - base) >= 2.0 * resolution)
            expected.dirty |= bit;
    }

    return expected;
}

void expectNormalisedSlot (const juce::XmlElement* slot)
{
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getTagName(), "VYNParamsV3_RESET");
    EXPECT_FALSE (slot->hasAttribute ("isStateA"));
    EXPECT_EQ (countParams (*slot, ParameterIds::bypassOn), 0);
    EXPECT_EQ (countParams (*slot, ParameterIds::tonePost), 1);

    for (auto* child : slot->getChildIterator())
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value")));
}
} // namespace

TEST (StateConcurrency, HostThreadsAndTheMessageThreadTogether)
{
    const auto chunks = makeChunks();

    VantorraVynAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automationSteps { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (2);

        while (! stop.load())
        {
            const auto index = (size_t) random.nextInt ((int) ParameterIds::all.size());
            processor.parameters.getParameter (ParameterIds::all[index])->setValueNotifyingHost (random.nextFloat());
            ++automationSteps;
            std::this_thread::yield();
        }
    });

    std::thread state ([&]
    {
        juce::Random random (3);

        for (int round = 0; round < 400; ++round)
        {
            if (random.nextBool())
            {
                const auto saved = chunkOf (processor);
                restore (processor, saved);
            }
            else
            {
                restore (processor, chunks[(size_t) random.nextInt ((int) chunks.size())]);
            }
        }
    });

    // This thread is the message thread: slot operations, poller ticks and the queue.
    juce::Random random (4);
    juce::MemoryBlock clipboard;

    for (int round = 0; round < 500; ++round)
    {
        switch (random.nextInt (9))
        {
            case 0: processor.switchToSlotA(); break;
            case 1: processor.switchToSlotB(); break;
            case 2: processor.copySlot (random.nextInt (3) - 1, random.nextInt (3)); break;
            case 3: processor.resetSlotToDefault (random.nextInt (2)); break;
            case 4: processor.captureSlotBaseline (processor.getActiveSlot()); break;
            case 5: processor.getSlotStateAsBinary (random.nextInt (2), clipboard); break;
            case 6: processor.setSlotStateFromBinary (random.nextInt (2), clipboard); break;
            case 7: { juce::MemoryBlock live; processor.captureLiveSlotState (live); break; }
            default: processor.captureBaselineIfMissing (random.nextInt (2)); break;
        }

        tick (processor);
        juce::dispatchNextMessageOnSystemQueue (true);
    }

    state.join();
    stop = true;
    audio.join();
    automation.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (automationSteps.load(), 0);

    // Settled: the request the last change raised is served by the next tick.
    tick (processor);
    const auto active = (size_t) processor.getActiveSlot();
    const auto mask = processor.slotDirtyMask[active].load();
    const auto expected = expectedMask (processor);
    EXPECT_EQ (mask & expected.dirty, expected.dirty) << "parameters far from the baseline count as modified";
    EXPECT_EQ (mask & expected.clean, 0u) << "parameters at the baseline do not";
    EXPECT_EQ (processor.slotDirty[active].load(), processor.slotDirtyMask[active].load() != 0);
    EXPECT_FALSE (processor.isInSuppressWindow());

    const auto xml = decodeChunk (chunkOf (processor));
    ASSERT_NE (xml, nullptr);
    expectNormalisedSlot (decodeSlot (*xml, "STATE_A").get());
    expectNormalisedSlot (decodeSlot (*xml, "STATE_B").get());

    for (auto* id : ParameterIds::all)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const auto value = valueOf (processor, id);
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
        EXPECT_GE (value, range.start);
        EXPECT_LE (value, range.end);
    }

    for (size_t slot = 0; slot < 2; ++slot)
        for (auto& value : processor.slotBaseline[slot])
        {
            EXPECT_TRUE (std::isfinite (value.load()));
            EXPECT_GE (value.load(), 0.0f);
            EXPECT_LE (value.load(), 1.0f);
        }

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (std::isfinite (processor.getOutputMeterLevel (ch)));
}
