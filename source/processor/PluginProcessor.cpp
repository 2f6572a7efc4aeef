/*
 * Sets up the processor with stereo input and output buses, its parameter tree, and a poller that
 * runs handleAsyncUpdate on the message thread. The factory default preset is loaded before any
 * parameter listener is registered, and only then are the listened parameters hooked up and the
 * poller started. The destructor undoes this in reverse: it stops the poller, drops pending
 * notifications and removes the listeners. The remaining methods clamp the settings that are not
 * host parameters and restrict the supported bus layouts.
 */
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float silentMeterDb = -100.0f;
} // namespace

VantorraVynAudioProcessor::VantorraVynAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VYNParamsV3_RESET", createParameterLayout()),
      poller ([this] { handleAsyncUpdate(); })
{
    // Presets and state written from this tree carry the marker, so that loading can tell
    // state that already uses the cut-off off values from state that needs migrating.
    parameters.state.setProperty ("filterOffSentinelsVersion", 1, nullptr);

    presetLibrary = std::make_unique<PresetLibrary> (parameters, "Vyn");

    setTrafoDrive (90.0f);

    // Before the listeners are registered, so the default neither marks a slot modified nor
    // asks for a recompute. A missing or unreadable file leaves the layout defaults.
    if (const auto defaultPreset = presetLibrary->resolvePresetFile ("Factory/Default"); defaultPreset.existsAsFile())
        presetLibrary->loadPresetFile (defaultPreset);

    setSlotPresetId (0, defaultPresetId);
    setSlotPresetId (1, defaultPresetId);

    // Every slot starts without a baseline, so parameterChanged returns before comparing anything
    // until a baseline is captured.
    for (size_t slot = 0; slot < (size_t) numSlots; ++slot)
    {
        slotDirty[slot].store (false);
        slotHasBaseline[slot].store (false);
        slotDirtyMask[slot].store (0);

        for (auto& value : slotBaseline[slot])
            value.store (0.0f);
    }

    // The pointers are cached once so that readChainSettings reads atomics without looking up ids;
    // a null entry makes it use its fallback.
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        rawParameterValues[i] = parameters.getRawParameterValue (ParameterIds::all[i]);

    for (size_t i = 0; i < ParameterIds::listened.size(); ++i)
    {
        listenedParameterIds[i] = ParameterIds::listened[i];
        listenedParameters[i] = parameters.getParameter (listenedParameterIds[i]);
        listenedCompareRules[i] = dirtyTracking::compareRuleFor (listenedParameterIds[i]);

        // Only ids that resolve to a parameter get a listener; the destructor removes listeners by
        // id for every non-empty id.
        if (listenedParameters[i] != nullptr)
            parameters.addParameterListener (listenedParameterIds[i], this);
    }

    for (auto& meter : outputMeterDb)
        meter.store (silentMeterDb);

    // Started last, so a tick cannot reach handleAsyncUpdate before the listeners and slot state
    // are set up.
    poller.start();
}

VantorraVynAudioProcessor::~VantorraVynAudioProcessor()
{
    // Stopped before the pending flags are cleared, so no tick can run the callback while the
    // processor is being torn down.
    poller.stop();
    poller.clear();
    cancelPendingUpdate();
    stateChangedPending.store (false);

    for (auto& id : listenedParameterIds)
        if (id.isNotEmpty())
            parameters.removeParameterListener (id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout VantorraVynAudioProcessor::createParameterLayout()
{
    return makeParameterLayout();
}

//==============================================================================
void VantorraVynAudioProcessor::setTrafoDrive (float percent)
{
    // A non-finite value is ignored and the previous drive stays, while finite values are clamped,
    // for example 200 becomes 150.
    if (! std::isfinite (percent))
        return;

    trafoDrivePercent.store (juce::jlimit (50.0f, 150.0f, percent));
}

void VantorraVynAudioProcessor::setV3Amount (float amount)
{
    if (! std::isfinite (amount))
        return;

    // Clamped to 0..5, for example 7 is stored as 5.
    v3Amount.store (juce::jlimit (0.0f, 5.0f, amount));
}

float VantorraVynAudioProcessor::getOutputMeterLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, (int) outputMeterDb.size())
               ? outputMeterDb[(size_t) channel].load (std::memory_order_relaxed)
               : silentMeterDb;
}

//==============================================================================
bool VantorraVynAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto outputChannels = output.size();

    // Only mono or stereo is accepted, and the input must match the output, so mono in with stereo
    // out is rejected.
    if (outputChannels < 1 || outputChannels > 2)
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void VantorraVynAudioProcessor::releaseResources()
{
    // A change notification raised but not yet sent is dropped; nothing is freed.
    cancelPendingUpdate();
    stateChangedPending.store (false);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorraVynAudioProcessor();
}
