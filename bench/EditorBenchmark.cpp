// The editor's cost on the message thread: from construction to its first full paint, and a full
// repaint, each at 100 % and 200 % (the scaling host draws the editor through a transform, as
// here). Painting goes into a software image, as JUCE renders on Linux and Windows.
//
// Run: build/<dir>/bench/vyn_bench --benchmark_filter=Editor

#include <editor/PluginEditor.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void paintWhole (juce::Component& editor, juce::Image& target, float scale)
{
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, true);
}

juce::Image imageFor (float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (752 * scale), juce::roundToInt (384 * scale), true);
}

void EditorConstructionToFirstPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VantorraVynAudioProcessor processor;
    auto image = imageFor (scale);

    for (auto _ : state)
    {
        auto editor = std::make_unique<VantorraVynAudioProcessorEditor> (processor);
        paintWhole (*editor, image, scale);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void EditorFullRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    VantorraVynAudioProcessor processor;
    auto image = imageFor (scale);
    VantorraVynAudioProcessorEditor editor (processor);
    paintWhole (editor, image, scale);   // caches filled, as after the first paint on screen

    for (auto _ : state)
    {
        paintWhole (editor, image, scale);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (EditorConstructionToFirstPaint)->ArgName ("percent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorFullRepaint)->ArgName ("percent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
