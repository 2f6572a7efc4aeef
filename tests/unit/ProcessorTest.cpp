/*
 * Checks the processor's answers to a host with no audio running: a single fixed program that
 * ignores selection and renaming, stereo input and output buses by default, and which pairs of bus
 * layouts it accepts. It also checks the setters for further settings, which clamp finite values
 * into a range and ignore non-finite ones. Further checks cover the silent meters and running
 * poller after construction, and that createEditor returns a fresh editor on each call.
 */
#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using Set = juce::AudioChannelSet;
} // namespace

TEST (Processor, FixedHostAnswers)
{
    VantorraVynAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vyn");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), nullptr) << "bypassOn is an ordinary parameter";
}

TEST (Processor, StartsStereoWithBothBuses)
{
    VantorraVynAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

TEST (Processor, BusLayouts)
{
    VantorraVynAudioProcessor processor;

    // Only matched mono or stereo pairs pass, so a disabled side, mismatched channel counts, more
    // channels, or two discrete channels in place of the stereo set are all refused.
    const struct
    {
        Set input, output;
        bool supported;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::discreteChannels (2), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        // Each case builds a layout with exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }
}

TEST (Processor, FurtherSettingsDefaults)
{
    VantorraVynAudioProcessor processor;
    EXPECT_FLOAT_EQ (processor.getTrafoDrive(), 90.0f);
    EXPECT_FALSE (processor.isV3Enabled());
    EXPECT_FLOAT_EQ (processor.getV3Amount(), 1.0f);
    EXPECT_TRUE (processor.isTanh27Enabled());
}

TEST (Processor, FurtherSettingsClampAndIgnoreNonFinite)
{
    VantorraVynAudioProcessor processor;

    // Drive clamps into 50 to 150, and a NaN or infinity leaves the last value. So NaN after 200
    // stays at 150, and NaN after -5 stays at 50. The cases run in order on one processor, so each
    // expectation depends on the case before.
    const struct
    {
        float input, expected;
    } driveCases[] = { { 10.0f, 50.0f }, { 50.0f, 50.0f }, { 120.0f, 120.0f }, { 200.0f, 150.0f },
                       { notANumber, 150.0f }, { inf, 150.0f }, { -inf, 150.0f }, { -5.0f, 50.0f }, { notANumber, 50.0f } };

    for (const auto& c : driveCases)
    {
        SCOPED_TRACE ("drive " + juce::String (c.input));
        processor.setTrafoDrive (c.input);
        EXPECT_FLOAT_EQ (processor.getTrafoDrive(), c.expected);
    }

    // Amount clamps into 0 to 5, and after 2.5 the NaN and both infinities leave 2.5 unchanged.
    const struct
    {
        float input, expected;
    } amountCases[] = { { -1.0f, 0.0f }, { 7.0f, 5.0f }, { 2.5f, 2.5f }, { notANumber, 2.5f }, { inf, 2.5f },
                        { -inf, 2.5f }, { 0.0f, 0.0f }, { 5.0f, 5.0f } };

    for (const auto& c : amountCases)
    {
        SCOPED_TRACE ("amount " + juce::String (c.input));
        processor.setV3Amount (c.input);
        EXPECT_FLOAT_EQ (processor.getV3Amount(), c.expected);
    }

    processor.setV3Enabled (true);
    EXPECT_TRUE (processor.isV3Enabled());
    processor.setTanh27Enabled (false);
    EXPECT_FALSE (processor.isTanh27Enabled());
}

TEST (Processor, MetersStartSilentAndPollerRuns)
{
    VantorraVynAudioProcessor processor;
    EXPECT_FLOAT_EQ (processor.getOutputMeterLevel (0), -100.0f);
    EXPECT_FLOAT_EQ (processor.getOutputMeterLevel (1), -100.0f);
    // Channel 7 also reads -100, so an index past the stereo pair gives the silent level.
    EXPECT_FLOAT_EQ (processor.getOutputMeterLevel (7), -100.0f);
    EXPECT_TRUE (processor.getPoller().isRunning());
}

TEST (Processor, EachCreateEditorCallMakesANewEditor)
{
    VantorraVynAudioProcessor processor;
    // The caller owns each returned editor through unique_ptr, and the first is destroyed before
    // the second is made, so a new editor is built after the old one is gone.
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    ASSERT_NE (first, nullptr);
    first.reset();
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    ASSERT_NE (second, nullptr);
}
