#pragma once

// The smallest processor that owns the plug-in's parameter layout, for tests and fuzz targets that
// need a parameter state without the whole plug-in.

#include "ParameterSettings.h"

#include <parameters/Parameters.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyn::test
{
/** The smallest processor that can own the plug-in's parameter layout. */
class ParameterHost final : public juce::AudioProcessor
{
public:
    ParameterHost() : state (*this, nullptr, "VYNParamsV3_RESET", makeParameterLayout())
    {
        state.state.setProperty ("filterOffSentinelsVersion", 1, nullptr);
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** A parameter's value in its own units. */
    float value (const char* id) const
    {
        auto* parameter = state.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void set (const char* id, float valueInUnits) { vyn::test::setParameter (state, id, valueInUnits); }

    juce::AudioProcessorValueTreeState state;
};
} // namespace vyn::test
