// Runs the processor as a host would: stereo blocks of a fixed size, parameters set between
// blocks, each processBlock call timed on its own. Reports, per scenario, the time per stereo
// frame, the real-time factor on one core and the slowest block against the median one (with the
// 99.9th percentile and the share of blocks over three times the median beside it, since on a
// shared or virtual machine single blocks are also slowed by things outside the process).
//
// Run: build/<dir>/bench/vyn_bench [--benchmark_filter=...]
//
// The Construction scenarios time building a processor (what a host waits for when it opens an
// instance) in a home that holds presets of the earlier product, for the first instance in a
// process and for the ones after it.

#include "ParameterSettings.h"
#include "TestSupport.h"

#include <platform/Platform.h>
#include <core/EmbeddedResources.h>
#include <processor/PluginProcessor.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using vyn::test::setParameter;
using vyn::test::setParameters;

void defaults (VantorraVynAudioProcessor&) {}

void bypassed (VantorraVynAudioProcessor& processor)
{
    setParameter (processor, ParameterIds::bypassOn, 1.0f);
}

/** Every stage in, both output filters, "SAFE" and V3 at full amount. The scenarios that use it
    also move the tone EQ between its positions every 30 ms, so that the pass runs twice during
    each 15 ms crossfade (in two of every three blocks of 512 samples). */
void everythingOn (VantorraVynAudioProcessor& processor, bool rational)
{
    setParameters (processor, { { ParameterIds::inputGain, 6.0f },
                                { ParameterIds::outputGain, -3.0f },
                                { ParameterIds::trafoOn, 1.0f },
                                { ParameterIds::toneTilt, 75.0f },
                                { ParameterIds::tubeMix, 100.0f },
                                { ParameterIds::tapeMix, 100.0f },
                                { ParameterIds::outLowCutFreq, 40.0f },
                                { ParameterIds::outHighCutFreq, 15000.0f },
                                { ParameterIds::clipMode, 1.0f },
                                { ParameterIds::globalMix, 80.0f } });
    processor.setTrafoDrive (150.0f);
    processor.setV3Enabled (true);
    processor.setV3Amount (5.0f);
    processor.setTanh27Enabled (rational);
}

void everythingOnTanh (VantorraVynAudioProcessor& processor) { everythingOn (processor, false); }
void everythingOnRational (VantorraVynAudioProcessor& processor) { everythingOn (processor, true); }

struct Scenario
{
    std::function<void (VantorraVynAudioProcessor&)> setUp;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool automateTapeAndTilt = false;
    bool toggleTonePost = false;   // moves the tone EQ between its positions every 30 ms
};

constexpr double tonePostTogglePeriod = 0.03;

/** One second of programme-like input: a low tone under broadband noise, about -10 dBFS peak. */
juce::AudioBuffer<float> makeInput (double sampleRate)
{
    const auto length = (int) sampleRate;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (42);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / sampleRate + ch)
                                        + 0.06f * (2.0f * random.nextFloat() - 1.0f));

    return input;
}

void runScenario (benchmark::State& state, const Scenario& scenario)
{
    VantorraVynAudioProcessor processor;
    scenario.setUp (processor);
    processor.prepareToPlay (scenario.sampleRate, scenario.blockSize);
    processor.getTapeDriftRandom().setSeed (1);

    auto* tape = processor.parameters.getParameter (ParameterIds::tapeMix);
    auto* tilt = processor.parameters.getParameter (ParameterIds::toneTilt);
    auto* tonePost = processor.parameters.getParameter (ParameterIds::tonePost);

    const auto input = makeInput (scenario.sampleRate);
    juce::AudioBuffer<float> block (2, scenario.blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    long long blockIndex = 0;

    auto nextBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < scenario.blockSize; ++i)
                block.setSample (ch, i, input.getSample (ch, (position + i) % input.getNumSamples()));
        }

        position = (position + scenario.blockSize) % input.getNumSamples();

        if (scenario.automateTapeAndTilt)
        {
            // Slow sweeps over the whole range, as drawn automation does: about 0.3 and 0.5 Hz.
            const auto t = (double) blockIndex * scenario.blockSize / scenario.sampleRate;
            tape->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.3 * t)));
            tilt->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t)));
        }

        if (scenario.toggleTonePost)
        {
            const auto t = (double) blockIndex * scenario.blockSize / scenario.sampleRate;
            const auto post = ((long long) (t / tonePostTogglePeriod)) % 2 == 1;
            tonePost->setValueNotifyingHost (post ? 1.0f : 0.0f);
        }

        ++blockIndex;
    };

    // Settle for a second of audio before measuring.
    for (int i = 0; i < (int) (scenario.sampleRate / scenario.blockSize) + 1; ++i)
    {
        nextBlock();
        processor.processBlock (block, midi);
    }

    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 22);

    for (auto _ : state)
    {
        nextBlock();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);

        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back (elapsed);
    }

    if (blockSeconds.empty())
        return;

    double total = 0.0;

    for (auto s : blockSeconds)
        total += s;

    const auto mean = total / (double) blockSeconds.size();
    auto sorted = blockSeconds;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    const auto p999 = sorted[std::min (sorted.size() - 1, sorted.size() * 999 / 1000)];
    const auto slowest = sorted.back();
    const auto blockDuration = scenario.blockSize / scenario.sampleRate;

    state.counters["ns_per_frame"] = mean * 1.0e9 / scenario.blockSize;
    state.counters["median_ns_per_frame"] = median * 1.0e9 / scenario.blockSize;
    state.counters["realtime_x"] = blockDuration / mean;
    state.counters["p999_over_median"] = p999 / median;
    state.counters["max_over_median"] = slowest / median;
    state.counters["over_3x_median_pct"] = 100.0 * (double) std::count_if (blockSeconds.begin(), blockSeconds.end(),
                                                                          [median] (double s) { return s > 3.0 * median; })
                                           / (double) blockSeconds.size();
    state.SetItemsProcessed ((int64_t) state.iterations() * scenario.blockSize);
}

//==============================================================================
constexpr int legacyPresetCount = 3000;

/** A fresh temporary home whose earlier-product user folder holds legacyPresetCount small
    presets (copies of the shipped default, as a user's own presets would be). */
std::unique_ptr<vyn::test::ScopedTemporaryHome> makeHomeWithLegacyPresets()
{
    auto home = std::make_unique<vyn::test::ScopedTemporaryHome> ("vyn-bench-legacy");
    const auto legacyUser = home->get().getChildFile ("AppData/Lumbrex/Lumbrex VYN/Presets/User");
    legacyUser.createDirectory();

    int size = 0;
    const auto* preset = BinaryData::getNamedResource ("Default_qel", size);

    for (int i = 0; i < legacyPresetCount; ++i)
        legacyUser.getChildFile ("Legacy " + juce::String (i) + ".qel").replaceWithData (preset, (size_t) size);

    return home;
}

double secondsToConstruct()
{
    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<VantorraVynAudioProcessor>();
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize (processor.get());
    return elapsed;
}

/** Each iteration gets a home of its own and is the first construction of the process there. */
void constructFirstWithLegacyPresets (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto home = makeHomeWithLegacyPresets();
        resetLegacyPresetsMigratedForTests();
        state.SetIterationTime (secondsToConstruct());
    }
}

/** One instance is built first; the timed ones are the later instances of a session. */
void constructLaterWithLegacyPresets (benchmark::State& state)
{
    const auto home = makeHomeWithLegacyPresets();
    resetLegacyPresetsMigratedForTests();
    secondsToConstruct();

    for (auto _ : state)
        state.SetIterationTime (secondsToConstruct());
}

/** For comparison: later instances in a home without legacy presets. */
void constructLaterInEmptyHome (benchmark::State& state)
{
    vyn::test::ScopedTemporaryHome home ("vyn-bench-empty");
    secondsToConstruct();

    for (auto _ : state)
        state.SetIterationTime (secondsToConstruct());
}

void registerConstruction()
{
    benchmark::RegisterBenchmark ("Construction/FirstWithLegacyPresets", constructFirstWithLegacyPresets)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (5);
    benchmark::RegisterBenchmark ("Construction/LaterWithLegacyPresets", constructLaterWithLegacyPresets)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (20);
    benchmark::RegisterBenchmark ("Construction/LaterInEmptyHome", constructLaterInEmptyHome)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (20);
}

void registerScenario (const char* name, Scenario scenario)
{
    benchmark::RegisterBenchmark (name, [scenario] (benchmark::State& state) { runScenario (state, scenario); })
        ->UseManualTime()
        ->Unit (benchmark::kMicrosecond)
        ->MinTime (1.0);
}

void registerAll()
{
    registerScenario ("Defaults", { defaults });
    registerScenario ("Bypass", { bypassed });
    registerScenario ("EverythingOn/Tanh", { everythingOnTanh, 48000.0, 512, false, true });
    registerScenario ("EverythingOn/Rational", { everythingOnRational, 48000.0, 512, false, true });
    registerScenario ("Automation/TapeAndTilt", { defaults, 48000.0, 512, true });
    registerScenario ("Defaults/Block32", { defaults, 48000.0, 32 });
    registerScenario ("Defaults/Block4096", { defaults, 48000.0, 4096 });
    registerScenario ("EverythingOn/Block32", { everythingOnRational, 48000.0, 32, false, true });
    registerScenario ("EverythingOn/Block4096", { everythingOnRational, 48000.0, 4096, false, true });
    registerScenario ("Defaults/96kHz", { defaults, 96000.0, 512 });
    registerScenario ("EverythingOn/96kHz", { everythingOnRational, 96000.0, 512, false, true });
    registerConstruction();
}
} // namespace

int main (int argc, char** argv)
{
    // The processor may touch per-user folders: run in a temporary home, never the user's own.
    vyn::test::ScopedTemporaryHome home ("vyn-bench-home");

    if (! home.isValid())
        return 2;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
