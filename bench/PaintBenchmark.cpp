// Paint cost of interface pieces that redraw during animations, one frame per iteration, into a
// software image as the plug-in window's renderer does at 100 %.
//
// Run: taskset -c 7 build/<dir>/bench/vyn_bench --benchmark_filter=Paint

#include <ui/BarButton.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/InfoPanel.h>
#include <ui/ShadowPanel.h>
#include <ui/UiClock.h>

#include <benchmark/benchmark.h>

namespace
{
/** Moves on by one 16 ms frame each time the test asks. */
class FrameClock : public Lumbrex::ui::Clock
{
public:
    juce::uint32 getMillisecondCounter() override { return (juce::uint32) nowMs; }
    double getMillisecondCounterHiRes() override { return nowMs; }
    juce::int64 currentTimeMillis() override { return (juce::int64) nowMs; }

    void nextFrame() { nowMs += 16.0; }

private:
    double nowMs = 1000.0;
};

juce::Image makeFrame (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** One frame of a 250 x 167 information panel whose shadow images are already cached. */
void paintShadowPanelCached (benchmark::State& state)
{
    InfoPanel panel;
    panel.setSize (250, 167);
    auto frame = makeFrame (250, 167);

    {
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, true); // fills the cache
    }

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

/** The same panel painted the first time: both shadow layers blurred, as on a cache miss. */
void paintShadowPanelFirstTime (benchmark::State& state)
{
    auto style = getDefaultShadowPanelStyle();
    style.cornerSize = 12.0f;
    auto frame = makeFrame (250, 167);

    for (auto _ : state)
    {
        ShadowImageCache emptyCache;
        juce::Graphics g (frame);
        drawShadowPanel (g, { 0.0f, 0.0f, 250.0f, 167.0f }, style, emptyCache);
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

/** The same panel without its two shadow layers: what the gradients, bands and border cost,
    beside the masked shadow fills of the cached frame. */
void paintShadowPanelWithoutShadows (benchmark::State& state)
{
    auto style = getDefaultShadowPanelStyle();
    style.cornerSize = 12.0f;
    style.shadow1Colour = style.shadow2Colour = juce::Colours::transparentBlack;
    auto frame = makeFrame (250, 167);
    ShadowImageCache unusedCache;

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        drawShadowPanel (g, { 0.0f, 0.0f, 250.0f, 167.0f }, style, unusedCache);
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

/** One frame of a bar button's hover animation: the timer's step, then the paint it asks for.
    The caption and button are the size of the editor's option buttons. */
void paintBarButtonHighlightFrame (benchmark::State& state, void (*style) (BarButton&))
{
    FrameClock clock;
    Lumbrex::ui::ScopedClockOverride clockOverride (clock);

    BarButton button ("TRANSFORMER", makeMontserratBoldFont (13.0f));
    button.setSize (128, 30);
    style (button);
    auto frame = makeFrame (128, 30);
    float target = 1.0f;

    for (auto _ : state)
    {
        if (! button.isTimerRunning())
        {
            button.animateHighlightTo (target);
            target = 1.0f - target;
        }

        clock.nextFrame();
        button.timerCallback();

        juce::Graphics g (frame);
        button.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

void plainStyle (BarButton&) {}
void flatStyle (BarButton& button) { button.setFlatStyle(); }
void solidStyle (BarButton& button)
{
    button.setSolidStyle();
    button.getProperties().set ("hoverARGB", (int) 0xffdc91c2);
}

BENCHMARK (paintShadowPanelCached)->Name ("Paint/ShadowPanel/250x167/Cached")->Unit (benchmark::kMicrosecond);
BENCHMARK (paintShadowPanelFirstTime)->Name ("Paint/ShadowPanel/250x167/FirstTime")->Unit (benchmark::kMicrosecond);
BENCHMARK (paintShadowPanelWithoutShadows)->Name ("Paint/ShadowPanel/250x167/WithoutShadowLayers")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintBarButtonHighlightFrame, Plain, plainStyle)->Name ("Paint/BarButton/HighlightFrame/Plain")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintBarButtonHighlightFrame, Flat, flatStyle)->Name ("Paint/BarButton/HighlightFrame/Flat")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintBarButtonHighlightFrame, Solid, solidStyle)->Name ("Paint/BarButton/HighlightFrame/Solid")->Unit (benchmark::kMicrosecond);
} // namespace
