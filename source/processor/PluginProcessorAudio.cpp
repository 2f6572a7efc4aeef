// The processor's audio callbacks: the once-a-block parameter read and the host glue around the
// signal chain.

#include "PluginProcessor.h"

#include <parameters/CutoffMapping.h>

#include <cmath>
#include <string_view>

namespace
{
constexpr int minimumPreparedBlockSize = 32768;

constexpr size_t rawIndex (std::string_view id)
{
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (std::string_view (ParameterIds::all[i]) == id)
            return i;

    return ParameterIds::all.size();
}

// Positions of the parameters in rawParameterValues.
namespace raw
{
constexpr auto bypassOn = rawIndex (ParameterIds::bypassOn);
constexpr auto inputGain = rawIndex (ParameterIds::inputGain);
constexpr auto outputGain = rawIndex (ParameterIds::outputGain);
constexpr auto trafoOn = rawIndex (ParameterIds::trafoOn);
constexpr auto outLowCutFreq = rawIndex (ParameterIds::outLowCutFreq);
constexpr auto outHighCutFreq = rawIndex (ParameterIds::outHighCutFreq);
constexpr auto globalMix = rawIndex (ParameterIds::globalMix);
constexpr auto clipMode = rawIndex (ParameterIds::clipMode);
constexpr auto tonePost = rawIndex (ParameterIds::tonePost);
constexpr auto toneTilt = rawIndex (ParameterIds::toneTilt);
constexpr auto tubeMix = rawIndex (ParameterIds::tubeMix);
constexpr auto tapeMix = rawIndex (ParameterIds::tapeMix);

static_assert (bypassOn < ParameterIds::all.size() && inputGain < ParameterIds::all.size()
               && outputGain < ParameterIds::all.size() && trafoOn < ParameterIds::all.size()
               && outLowCutFreq < ParameterIds::all.size() && outHighCutFreq < ParameterIds::all.size()
               && globalMix < ParameterIds::all.size() && clipMode < ParameterIds::all.size()
               && tonePost < ParameterIds::all.size() && toneTilt < ParameterIds::all.size()
               && tubeMix < ParameterIds::all.size() && tapeMix < ParameterIds::all.size(),
               "every chain parameter has a raw value");
} // namespace raw
} // namespace

ChainSettings VantorraVynAudioProcessor::readChainSettings() const noexcept
{
    auto read = [this] (size_t index, float fallback)
    {
        const auto* value = rawParameterValues[index];
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };

    ChainSettings s;
    s.bypass = read (raw::bypassOn, 0.0f) > 0.5f;
    s.inputGainDb = read (raw::inputGain, 0.0f);
    s.outputGainDb = read (raw::outputGain, 0.0f);
    s.trafoOn = read (raw::trafoOn, 1.0f) > 0.5f;

    // The filters take a switch and a frequency; the parameters fold the switch into the value.
    const auto lowCut = read (raw::outLowCutFreq, cutoff::hpfOff);
    const auto highCut = read (raw::outHighCutFreq, cutoff::lpfOff);
    s.cutoffs = { cutoff::isHpfOn (lowCut), cutoff::hpfSettingHz (lowCut),
                  cutoff::isLpfOn (highCut), cutoff::lpfSettingHz (highCut) };

    s.mix = read (raw::globalMix, 100.0f) / 100.0f;
    s.clipMode = (int) read (raw::clipMode, (float) defaultClipMode);
    s.tonePost = read (raw::tonePost, 0.0f) > 0.5f;
    s.tilt = read (raw::toneTilt, ToneHold::neutral);
    s.tube = read (raw::tubeMix, 0.0f) / 100.0f;
    s.tape = read (raw::tapeMix, 0.0f) / 100.0f;

    s.trafoDrivePercent = trafoDrivePercent.load (std::memory_order_relaxed);
    s.v3Enabled = v3Enabled.load (std::memory_order_relaxed);
    const auto amount = v3Amount.load (std::memory_order_relaxed);
    s.v3Amount = s.v3Enabled && amount > 0.0f ? juce::jmin (amount, 5.0f) : 0.0f;
    s.curve = tanh27Enabled.load (std::memory_order_relaxed) ? SaturationCurve::rational : SaturationCurve::tanh;
    return s;
}

//==============================================================================
void VantorraVynAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The whole call holds the slot lock; the inactive snapshot slot is seeded once.
    const juce::ScopedLock slotGuard (getSlotLock());
    seedInactiveSlot();

    // Without a usable rate nothing can be designed; the processor stays unprepared and passes
    // audio through untouched.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
    {
        preparedBlockSize = 0;
        return;
    }

    preparedBlockSize = juce::jmax (maximumBlockSize, minimumPreparedBlockSize);
    chain.prepare ({ sampleRate, (juce::uint32) preparedBlockSize, 2 }, readChainSettings());
}

void VantorraVynAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto totalChannels = buffer.getNumChannels();

    if (preparedBlockSize <= 0 || numSamples <= 0 || totalChannels <= 0)
        return;

    // The chain works on two channels at most; any further channel comes out silent.
    const auto numChannels = juce::jmin (totalChannels, 2);

    for (int ch = 2; ch < totalChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    // Blocks longer than the host announced run as several complete blocks, each with the
    // parameters as they are when it starts.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);
        float* channels[2] = { buffer.getWritePointer (0, start),
                               numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr };

        chain.process (channels, numChannels, n, readChainSettings());
    }
}
