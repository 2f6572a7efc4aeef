#pragma once

// The one way tests and the benchmark set parameters: in each parameter's own units, through
// the host-facing call, singly or as a table of settings; and reading them back.

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace vyn::test
{
/** A parameter and its value in the parameter's own units (dB, %, Hz, 0/1 for switches). */
struct ParameterSetting
{
    const char* id;
    float value;
};

/** Sets one parameter as a host's automation would. An id the layout does not have is a fault in
    the caller, so it throws rather than leaving the setting silently unapplied. */
inline void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float valueInUnits)
{
    auto* parameter = state.getParameter (id);

    if (parameter == nullptr)
        throw std::invalid_argument (std::string ("no parameter with the id ") + id);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueInUnits));
}

/** Applies a table of settings in order. */
inline void setParameters (juce::AudioProcessorValueTreeState& state, std::initializer_list<ParameterSetting> settings)
{
    for (const auto& setting : settings)
        setParameter (state, setting.id, setting.value);
}

/** The same for the processor, or anything else that holds its parameters in a member called
    parameters. */
template <typename Processor>
void setParameter (Processor& processor, const char* id, float valueInUnits)
{
    setParameter (processor.parameters, id, valueInUnits);
}

template <typename Processor>
void setParameters (Processor& processor, std::initializer_list<ParameterSetting> settings)
{
    setParameters (processor.parameters, settings);
}

/** A parameter's value in its own units. */
template <typename Processor>
float valueOf (Processor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** A parameter's value as the host sees it, 0..1. */
template <typename Processor>
float normalisedOf (Processor& processor, const char* id)
{
    return processor.parameters.getParameter (id)->getValue();
}

/** A parameter's default in its own units. */
template <typename Processor>
float defaultOf (Processor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}
} // namespace vyn::test
