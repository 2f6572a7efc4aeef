// Paint cost of the widgets that repaint while the interface runs, one frame each, as the
// plug-in window draws them at 100 %: the output meter with both columns partly lit, and a knob
// with its embedded image and its value text drawn over it. Each frame paints into an image the
// size of the component with JUCE's software renderer.
//
// Run: build/<dir>/bench/vyn_bench --benchmark_filter=Paint

#include <ui/InteractiveSlider.h>
#include <ui/LEDBar.h>
#include <ui/PumboLookAndFeel.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct SteadyLevels : LEDBar::LevelSource
{
    float levelDb (int channel) const override { return channel == 0 ? -9.0f : -14.0f; }
    int blockCounter() const override { return ++counter; }
    int numOutputChannels() const override { return 2; }

    mutable int counter = 0;
};

void paintFrames (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }

    state.counters["frames_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void meterFrame (benchmark::State& state)
{
    SteadyLevels levels;
    LEDBar meter (levels);
    meter.stopTimer();
    meter.setBounds (0, 0, 48, 272); // as in the editor
    meter.setVisible (true);

    for (int i = 0; i < 60; ++i)
        meter.timerCallback();

    paintFrames (state, meter);
}

void knobFrame (benchmark::State& state)
{
    PumboLookAndFeel lookAndFeel;
    InteractiveSlider knob;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.63, juce::dontSendNotification);
    knob.getProperties().set ("knob_type", "red");
    knob.getProperties().set ("percentDisplay", true);
    knob.getProperties().set ("integerDisplay", true);
    knob.setTextValueSuffix ("%");
    knob.setBounds (0, 0, 128, 128); // the editor's large knobs
    knob.setValueFontHeight (22.0f);
    knob.setVisible (true);

    // A press and release: the value text is shown over the knob, as during the hold.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, centre, now, 1, false);
    knob.mouseDown (press);
    knob.mouseUp (press);
    knob.stopTimer();

    paintFrames (state, knob);
    knob.setLookAndFeel (nullptr);
}

BENCHMARK (meterFrame)->Name ("Paint/MeterFrame")->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (knobFrame)->Name ("Paint/KnobFrame")->Unit (benchmark::kMicrosecond)->MinTime (1.0);
} // namespace
