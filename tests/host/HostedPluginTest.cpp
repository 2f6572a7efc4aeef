// Loads the built VST3 bundle the way a JUCE-based DAW does and checks what a host sees.

#include "HostedState.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// The bundle's path comes from the VYN_TEST_VST3_BUNDLE build definition.
const juce::File bundle { VYN_TEST_VST3_BUNDLE };

// What a host should see for one parameter; the texts are the host's getText at the default value
// and at the normalised ends 0 and 1.
struct ExpectedParameter
{
    const char* name;
    float defaultValue; // normalised
    const char* defaultText;
    const char* textAtZero;
    const char* textAtOne;
};

// The twelve parameters in layout order, then the bypass that the VST3 client adds.
const ExpectedParameter expectedParameters[] = {
    { "Bypass", 0.0f, "Off", "Off", "On" },
    { "Input", 0.5f, "0.00 dB", "-24.00 dB", "24.00 dB" },
    { "Output", 0.5f, "0.00 dB", "-24.00 dB", "24.00 dB" },
    { "TRAFO", 1.0f, "On", "Off", "On" },
    { "Output HPF", 0.0f, "Off", "Off", "20000 Hz" },
    { "Output LPF", 1.0f, "Off", "10 Hz", "Off" },
    { "Global Mix", 1.0f, "100%", "0%", "100%" },
    { "Limiter Mode", 0.5f, "SAFE", "OFF", "AGGRO" },
    { "Tone Post Tube/Tape", 0.0f, "Off", "Off", "On" },
    { "Tone", 0.5f, "50.00%", "0.00%", "100.00%" },
    { "TUBE", 0.0f, "0.00%", "0.00%", "100.00%" },
    { "TAPE", 0.0f, "0.00%", "0.00%", "100.00%" },
};

// Scans the bundle once per suite; each test then creates its own instances from the single
// description found.
class HostedPlugin : public ::testing::Test
{
protected:
    // Runs before the suite's first test. If the scan finds nothing, types stays empty and
    // createInstance returns null.
    static void SetUpTestSuite()
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, bundle.getFullPathName());
    }

    // Releases the shared description list and the format object at the end of the suite, before
    // static destruction.
    static void TearDownTestSuite()
    {
        types.clear();
        format.reset();
    }

    // Returns null when the scan found no type, which the callers' ASSERT_NE turns into a stopped
    // test; a non-empty error fails the test while the instance is still returned.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512)
    {
        if (types.isEmpty())
            return {};

        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> types;
};

// A layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST_F (HostedPlugin, BundleDescribesThePlugin)
{
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    // The bundle must describe exactly one plug-in.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Vyn");
    EXPECT_EQ (d.manufacturerName, "Lumbrex");
    EXPECT_EQ (d.version, "1.5.4");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedPlugin, ExposesTwelveParametersAndTheHostBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& params = instance->getParameters();
    // The twelve listed parameters plus the host bypass make thirteen.
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters) + 1);

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = params[i];
        SCOPED_TRACE (expected.name);

        // The length limit of 100 keeps a host from shortening the names.
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1e-6f);
        // A fresh instance starts with every parameter at its default.
        EXPECT_NEAR (p->getValue(), expected.defaultValue, 1e-6f);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (p->getText (0.0f, 100), expected.textAtZero);
        EXPECT_EQ (p->getText (1.0f, 100), expected.textAtOne);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    // The host's bypass is the extra thirteenth parameter, after the twelve in the table.
    EXPECT_EQ (hostBypass, params.getLast());
}

TEST_F (HostedPlugin, TextsConvertBackThroughTheHost)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();

    const struct
    {
        int index;
        const char* text;
        const char* shownAfter;
    } cases[] = {
        { 1, "+6 dB", "6.00 dB" },
        { 4, "1.5kHz", "1500 Hz" },
        { 5, "off", "Off" },
        { 6, "150%", "100%" },
        { 7, "aggro", "AGGRO" },
        { 9, "75", "75.00%" },
    };

    // Each text goes through getValueForText to a normalised value and back through getText:
    // "1.5kHz" on Output HPF reads back as "1500 Hz", and "150%" on Global Mix is held at the
    // range's end, "100%".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* p = params[c.index];
        EXPECT_EQ (p->getText (p->getValueForText (c.text), 100), c.shownAfter);
    }
}

TEST_F (HostedPlugin, ParameterValuesSetByTheHostReadBack)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();

    const struct
    {
        int index;
        float normalised;
        const char* text;
    } cases[] = {
        { 1, 0.75f, "12.00 dB" },
        { 3, 0.0f, "Off" },
        { 6, 0.5f, "50%" },
        { 7, 1.0f, "AGGRO" },
        { 10, 0.25f, "25.00%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* p = params[c.index];
        // Input spans −24 to +24 dB, so 0.75 maps to −24 + 0.75 × 48 = 12 dB; the normalised value
        // must also read back unchanged.
        p->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (p->getValue(), c.normalised, 1e-6f);
        EXPECT_EQ (p->getCurrentValueAsText(), c.text);
    }
}

TEST_F (HostedPlugin, AcceptsMonoAndStereoOnly)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    // Only matching mono/mono or stereo/stereo pairs are accepted; mixed pairs and a three-channel
    // LCR layout are refused.
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::createLCR(), Set::createLCR())));

    // Applying a layout changes the channel count the host sees, from 2 to 1 and back again.
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

// Three rates times four block sizes give twelve fresh instances, all measured against the first.
TEST_F (HostedPlugin, ProcessesAudioAtCommonRatesAndBlockSizes)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 17, 512, 4096 };
    // Stays zero until the first combination (44100 Hz, block size 1) sets it.
    float referencePeak = 0.0f;

    for (auto rate : rates)
    {
        for (auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples");
            auto instance = createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            // The phase step of a 1 kHz tone, 2π × 1000 / rate per sample, which is about 0.131
            // rad at 48 kHz.
            const auto increment = juce::MathConstants<double>::twoPi * 1000.0 / rate;
            float latePeak = 0.0f;
            bool finite = true;

            // About 0.2 s of a -6 dBFS sine; the peaks are measured once the input gain has
            // settled, over the second half.
            const auto blocks = juce::jmax (2, (int) (0.2 * rate) / blockSize);

            // The block count is 0.2 s of samples divided by the block size, with at least two
            // blocks: 44100 Hz with 512 samples gives 8820 / 512 = 17 blocks, and 4096 samples
            // gives 2.
            for (int b = 0; b < blocks; ++b)
            {
                // The phase carries on across blocks so that the sine runs on without a jump; both
                // channels get the same 0.5-amplitude sample.
                for (int i = 0; i < blockSize; ++i, phase += increment)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = buffer.getSample (ch, i);
                        // A single non-finite sample in any block is enough to fail the check.
                        finite = finite && std::isfinite (s);

                        // Only the second half counts: with 17 blocks the peak is taken from block
                        // 8 on.
                        if (b >= blocks / 2)
                            latePeak = juce::jmax (latePeak, std::abs (s));
                    }
            }

            instance->releaseResources();
            EXPECT_TRUE (finite);
            // The default sound is not a plain wire: a -6 dBFS tone leaves it more than half a
            // decibel away from where it came in. And it is one sound: every rate and block size
            // gives the same level.
            const auto changeDb = juce::Decibels::gainToDecibels (latePeak / 0.5f);
            // changeDb is 20·log10 of the late peak over 0.5; a peak of 0.6, for example, gives
            // about +1.6 dB and passes both bounds.
            EXPECT_GT (std::abs (changeDb), 0.5f) << "the chain shapes the signal";
            EXPECT_LT (std::abs (changeDb), 6.0f);

            if (referencePeak == 0.0f)
                referencePeak = latePeak;

            // Each combination's level must be within 0.1 dB of the first one's.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (latePeak / referencePeak), 0.0f, 0.1f)
                << "the same level as at " << rates[0] << " Hz";
        }
    }
}

TEST_F (HostedPlugin, EditorOpensAndCloses)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // The second round opens a new editor after the first has been destroyed.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The messages are pumped so the window can be laid out before its size is read.
        vyn::test::pumpMessagesFor (200);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        editor.reset();
        vyn::test::pumpMessagesFor (50);
        // Once the editor is gone and its messages are handled, the instance reports no active
        // editor.
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

TEST_F (HostedPlugin, SavesChangesAndRestoresTheState)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();

    // Bypass on, input +12 dB, limiter AGGRO, tube 25 %.
    const std::pair<int, float> saved[] = { { 0, 1.0f }, { 1, 0.75f }, { 7, 1.0f }, { 10, 0.25f } };
    // Each changed value differs from its saved one, so a restore that fails to apply shows up.
    const std::pair<int, float> changed[] = { { 0, 0.0f }, { 1, 0.2f }, { 7, 0.0f }, { 10, 0.9f } };

    for (const auto& [index, value] : saved)
        params[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // HostedState unpacks the host's state block; chunk is the plug-in's own XML element inside
    // it.
    const vyn::test::HostedState hosted (state);
    ASSERT_NE (hosted.chunk, nullptr);
    EXPECT_EQ (hosted.chunk->getTagName(), "VYNStateV3_RESET");
    // Setting parameter 0 to 1 shows up in the chunk as globalBypassOn = "1".
    EXPECT_EQ (hosted.chunk->getStringAttribute ("globalBypassOn"), "1");

    for (const auto& [index, value] : changed)
        params[index]->setValueNotifyingHost (value);

    // The saved state overwrites the changed values on the same instance.
    instance->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [index, value] : saved)
    {
        SCOPED_TRACE (index);
        EXPECT_NEAR (params[index]->getValue(), value, 1e-6f);
    }

    // A new instance restored from the same state starts where the first one was.
    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    // A second, untouched instance is restored from the same block.
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [index, value] : saved)
    {
        SCOPED_TRACE (index);
        EXPECT_NEAR (second->getParameters()[index]->getValue(), value, 1e-6f);
    }
}

TEST_F (HostedPlugin, RestoresAChunkWithSlotBActive)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[10]->setValueNotifyingHost (0.25f); // tube 25 % in slot A

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    vyn::test::HostedState hosted (state);
    ASSERT_NE (hosted.chunk, nullptr);

    // Slot B: tube 80 %, input +6 dB, tilt 30 %; and B is the active slot.
    juce::XmlElement slotB ("VYNParamsV3_RESET");
    // The slot uses the same root tag and attribute as the preset files the plug-in reads.
    slotB.setAttribute ("filterOffSentinelsVersion", 1);

    // The values are in display units: tube 80 %, input +6 dB, tone 30 %.
    for (const auto& [id, value] : { std::pair<const char*, const char*> { "tubeMix", "80.0" }, { "inputGain", "6.0" }, { "toneTilt", "30.0" } })
    {
        auto* param = slotB.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock slotBlock;
    // The slot is packed into JUCE's binary XML form and stored as base64 text inside STATE_B,
    // replacing what the chunk held there.
    juce::AudioProcessor::copyXmlToBinary (slotB, slotBlock);
    auto* stateB = hosted.chunk->getChildByName ("STATE_B");
    ASSERT_NE (stateB, nullptr);
    stateB->deleteAllChildElements();
    stateB->addTextElement (slotBlock.toBase64Encoding());
    // "0" makes B the active slot.
    hosted.chunk->setAttribute ("isStateA", "0");

    // Packs the edited chunk back into a block a host would hand over.
    const auto edited = hosted.toHostState();
    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (edited.getData(), (int) edited.getSize());

    const auto& params = restored->getParameters();
    EXPECT_NEAR (params[10]->getValue(), 0.8f, 1e-6f);
    // +6 dB on the −24 to +24 dB range gives (6 + 24) / 48 = 0.625.
    EXPECT_NEAR (params[1]->getValue(), 0.625f, 1e-6f);
    EXPECT_NEAR (params[9]->getValue(), 0.3f, 1e-6f);
    // TAPE is not in slot B, so it takes its default of 0.
    EXPECT_NEAR (params[11]->getValue(), 0.0f, 1e-6f) << "not in the slot: its default";

    // Saved again, the instance still has B active and A as it was.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    const vyn::test::HostedState reread (again);
    ASSERT_NE (reread.chunk, nullptr);
    EXPECT_EQ (reread.chunk->getStringAttribute ("isStateA"), "0");

    juce::MemoryBlock slotA;
    // Slot A is decoded back from STATE_A's base64 text; its tube value must still be the 25 % set
    // before saving.
    ASSERT_TRUE (slotA.fromBase64Encoding (reread.chunk->getChildByName ("STATE_A")->getAllSubText()));
    const auto slotAXml = juce::AudioProcessor::getXmlFromBinary (slotA.getData(), (int) slotA.getSize());
    ASSERT_NE (slotAXml, nullptr);
    EXPECT_EQ (slotAXml->getChildByAttribute ("id", "tubeMix")->getDoubleAttribute ("value"), 25.0);
}

TEST_F (HostedPlugin, EditorSurvivesHostResizesWhileAudioRuns)
{
    // The plug-in remembers 75 % in its settings file (below the test's home, which the loaded
    // module shares), so the host's window must open at that size: the request crossed the
    // plug-in boundary.
    const auto settings = vyn::test::testHome().getChildFile ("Lumbrex").getChildFile ("Rescale-VYN.settings");
    // Writes a settings file before the instance exists, so that the plug-in reads 75 % when its
    // editor opens.
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                           "  <VALUE name=\"percent\" val=\"75\"/>\n</PROPERTIES>\n"));

    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    // The atomics are shared between the audio thread and the message thread running the checks.
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (! stop.load())
        {
            // A phase step of 0.05 rad per sample is about 382 Hz at 48 kHz, with an amplitude of
            // 0.5.
            for (int i = 0; i < 256; ++i, phase += 0.05)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (s);
                    // A separate load and store, which is enough because only the audio thread
                    // ever writes the peak.
                    peak = juce::jmax (peak.load(), std::abs (s));
                }

            ++blocks;
            // Yields instead of sleeping, so blocks follow one another as fast as the thread is
            // scheduled.
            std::this_thread::yield();
        }
    });

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);

        // 75 % of the 752 × 384 design size is 564 × 288.
        EXPECT_TRUE (vyn::test::pumpMessagesUntil ([&] { return editor->getWidth() == 564 && editor->getHeight() == 288; }, 3000))
            << "opened at " << editor->getWidth() << " x " << editor->getHeight();

        // The host drags its window to each step's size and back; the plug-in keeps working.
        const juce::Point<int> sizes[] = { { 752, 384 }, { 1128, 576 }, { 1504, 768 }, { 300, 150 }, { 564, 288 } };

        // The sizes are 100, 150 and 200 % of the design size, a 300 × 150 that matches no step,
        // and finally back to 75 %.
        for (const auto size : sizes)
        {
            SCOPED_TRACE (size.toString());
            const auto blocksBefore = blocks.load();
            editor->setSize (size.x, size.y);
            vyn::test::pumpMessagesFor (450); // the plug-in's confirmation runs on 200 ms ticks
            EXPECT_NE (editor->getPeer(), nullptr);
            EXPECT_GT (editor->getWidth(), 0);
            // The block counter must advance during each resize, so the audio thread kept
            // processing.
            EXPECT_GT (blocks.load(), blocksBefore) << "audio keeps running";
        }

        editor.reset();
        vyn::test::pumpMessagesFor (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    const auto blocksAfterClose = blocks.load();
    // After the editor closes, the audio thread must run at least ten more blocks within two
    // seconds.
    EXPECT_TRUE (vyn::test::pumpMessagesUntil ([&] { return blocks.load() > blocksAfterClose + 10; }, 2000));
    stop = true;
    audio.join();
    instance->releaseResources();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (peak.load(), 0.1f);
    EXPECT_LT (peak.load(), 1.0f);
    // The stored 75 % must survive all the resizes: a resize by the host writes nothing to the
    // settings file.
    EXPECT_TRUE (settings.loadFileAsString().contains ("val=\"75\"")) << "host resizes store nothing";
    settings.deleteFile();
}

TEST_F (HostedPlugin, EditorKnobFollowsHostAutomationWhileAudioRuns)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto* tube = instance->getParameters()[10];
    ASSERT_EQ (tube->getName (100), "TUBE");
    // TUBE is set to 0 before playback so the first snapshot shows the knob at its minimum.
    tube->setValueNotifyingHost (0.0f);
    instance->prepareToPlay (sampleRate, blockSize);

    // The host's audio thread: a quiet sine, block after block, with the automation of the TUBE
    // parameter applied between blocks as a host's automation lane does.
    std::atomic<bool> running { true };
    // −1 means no automation value is waiting; exchange takes a value and resets the slot, so each
    // value is applied once, between two blocks.
    std::atomic<float> automatedTube { -1.0f };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running.load())
        {
            // setValue, not setValueNotifyingHost: the change comes from the host's side, as
            // automation does.
            if (const auto value = automatedTube.exchange (-1.0f); value >= 0.0f)
                tube->setValue (value);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (float) (0.1 * std::sin (phase));
                // A 220 Hz tone at amplitude 0.1, the same on both channels.
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate;
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            instance->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));   // the pace of an audio callback
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (0);
    editor->setVisible (true);
    vyn::test::pumpMessagesFor (600);
    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 384);

    // A snapshot of the native window, that is the pixels as painted on screen.
    const auto snapshot = [&] { return juce::createSnapshotOfNativeWindow (editor->getPeer()->getNativeHandle()); };
    // The areas are in window pixels at the design size of 752 × 384.
    const auto tubeKnob = juce::Rectangle<int> (48, 144, 128, 128);
    const auto tapeKnob = juce::Rectangle<int> (208, 144, 128, 128);
    const auto presetName = juce::Rectangle<int> (206, 15, 276, 34);
    // Counts the pixels whose brightness differs by more than 0.1 between two images.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.1f)
                    ++count;

        return count;
    };

    const auto before = snapshot();
    ASSERT_TRUE (before.isValid());
    // The width check keeps every measured area inside the snapshot.
    ASSERT_GE (before.getWidth(), 752);

    // Posts the value to the audio thread, which applies it before its next block.
    automatedTube = 1.0f;
    juce::Image after;
    const auto knobMoved = vyn::test::pumpMessagesUntil ([&]
    {
        after = snapshot();
        // Both have to hold: the parameter has reached the value, and more than 500 of the knob's
        // 16384 pixels have changed.
        return tube->getValue() > 0.99f && differingPixels (before, after, tubeKnob) > 500;
    }, 5000);

    EXPECT_TRUE (knobMoved) << "the TUBE knob turned with the automation";
    // Fewer than 50 changed pixels in the TAPE area show that only the automated knob redrew.
    EXPECT_LT (differingPixels (before, after, tapeKnob), 50) << "the TAPE knob stayed where it was";

    const auto markedModified = vyn::test::pumpMessagesUntil ([&] { return differingPixels (before, snapshot(), presetName) > 20; }, 5000);
    EXPECT_TRUE (markedModified) << "the preset name gained its modified mark";

    automatedTube = 0.0f;
    const auto knobBack = vyn::test::pumpMessagesUntil ([&]
    {
        const auto now = snapshot();
        // The knob and the name area must both come back close to the first snapshot.
        return differingPixels (before, now, tubeKnob) < 50 && differingPixels (before, now, presetName) < 5;
    }, 5000);
    EXPECT_TRUE (knobBack) << "and turned back, the mark gone";

    // The editor is destroyed while audio still runs; only then is the audio thread stopped and
    // joined, and the resources released.
    editor.reset();
    running = false;
    audio.join();
    instance->releaseResources();
}
