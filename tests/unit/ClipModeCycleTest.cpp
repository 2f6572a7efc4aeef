// Cycling the clip mode: the order of the modes, one host gesture per step.

#include "SlotTestSupport.h"

#include <editor/ClipMode.h>

#include <gtest/gtest.h>

namespace
{
/** Counts what a host sees of the clip-mode parameter. */
struct GestureRecorder : juce::AudioProcessorListener
{
    // Registers with the processor for its whole life and unregisters in the destructor, so it
    // must not outlive the processor.
    explicit GestureRecorder (juce::AudioProcessor& p, int index) : processor (p), parameterIndex (index)
    {
        processor.addListener (this);
    }
    ~GestureRecorder() override { processor.removeListener (this); }

    // Only the watched index counts. Each change adds "v" inside a gesture and "!" outside one, so
    // a stray change shows in the string.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index == parameterIndex)
            events += inGesture ? "v" : "!";   // a change outside a gesture is a fault
    }
    // "(" opens the gesture that the following changes belong to.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
        {
            events += "(";
            inGesture = true;
        }
    }
    // ")" closes it. Changes after this show as "!".
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
        {
            events += ")";
            inGesture = false;
        }
    }
    // Required by the listener interface and not recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int parameterIndex;
    bool inGesture = false;
    juce::String events;
};
} // namespace

TEST (ClipModeCycle, StepTableWithGestures)
{
    VantorraVynAudioProcessor processor;
    auto& tree = processor.parameters;
    auto* parameter = tree.getParameter (ParameterIds::clipMode);
    ASSERT_NE (parameter, nullptr);

    struct Case
    {
        int from;
        int to;
        const char* caption;
    };

    const Case cases[] {
        { 0, 1, "SAFE" },
        { 1, 2, "AGGRO" },
        { 2, 0, "OFF" },   // wraps
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        // The start mode is set before the recorder exists, so this setup change is not part of
        // the recorded string.
        vyn::test::setParameter (processor, ParameterIds::clipMode, (float) c.from);
        ASSERT_EQ (getClipModeIndex (tree, ParameterIds::clipMode), c.from);

        GestureRecorder recorder (processor, parameter->getParameterIndex());
        EXPECT_EQ (cycleClipMode (tree, ParameterIds::clipMode), c.to);

        // "(v)" means begin, exactly one change, then end.
        EXPECT_EQ (recorder.events, "(v)") << "one gesture around one change";
        EXPECT_EQ (getClipModeIndex (tree, ParameterIds::clipMode), c.to);
        EXPECT_EQ (clipModeCaption (c.to), c.caption);
    }
}

TEST (ClipModeCycle, MissingParameterChangesNothing)
{
    VantorraVynAudioProcessor processor;
    GestureRecorder recorder (processor, -1);

    // An unknown id reads as mode 0. Cycling it returns 1, the next mode, but the reading
    // afterwards shows that nothing changed.
    EXPECT_EQ (getClipModeIndex (processor.parameters, "noSuchParameter"), 0);
    EXPECT_EQ (cycleClipMode (processor.parameters, "noSuchParameter"), 1);
    EXPECT_EQ (getClipModeIndex (processor.parameters, "noSuchParameter"), 0);
}

TEST (ClipModeCycle, CaptionsOutsideTheRangeAreLimited)
{
    // Captions clamp: anything below 0 gets the first caption and anything above 2 gets the last.
    EXPECT_EQ (clipModeCaption (-3), "OFF");
    EXPECT_EQ (clipModeCaption (7), "AGGRO");
}
