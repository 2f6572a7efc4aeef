#pragma once

// Helpers of the GUI tests: paint a component into an image, compare and measure pixels, save
// an image to look at, and step timers and animations without waiting.
//
// The tests run on the message thread with a display (Xvfb in CI). They never pump the message
// loop while a component's timer runs unless they mean to: a timer only fires when a test calls
// fireTimer or runTimer, so every tick happens at a known time of the ManualClock.

#include <ui/UiClock.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

namespace vyn::test
{
//==============================================================================
// Painting

/** The component painted as on screen (its children included) into a transparent ARGB image of
    its size times the scale. It need not be visible or on the desktop. */
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** The same over an opaque background colour. */
juce::Image renderComponent (juce::Component& component, juce::Colour background, float scale = 1.0f);

/** A transparent ARGB image painted by the function. */
juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** The first component of the type below the root, searched depth-first; null when there is none. */
template <typename Type>
Type* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }

    return nullptr;
}

//==============================================================================
// Pixels

float luminance (juce::Colour colour);

/** Average colour (alpha-weighted channels, straight alpha) over the area, clipped to the image. */
juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area);

/** The number of pixels in the area for which the predicate holds. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate);

/** The smallest rectangle holding every pixel with an alpha above the threshold; empty when none. */
juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alphaThreshold = 0);

struct PixelDifference
{
    int differingPixels = 0;   // pixels with a channel further apart than the tolerance
    int largestDelta = 0;      // largest channel difference found (0..255)
    juce::Point<int> firstAt;  // first differing pixel in reading order
    bool sizesDiffer = false;
};

/** Compares two images channel by channel (ARGB, straight alpha). */
PixelDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance = 0);

/** For EXPECT_TRUE: succeeds when at most maxDifferingPixels pixels differ by more than the
    tolerance, and describes the difference otherwise. */
::testing::AssertionResult imagesMatch (const juce::Image& a, const juce::Image& b, int tolerance = 0,
                                        int maxDifferingPixels = 0);

/** Writes the image as "<name>.png" into the gui-output folder beside the test executable, for a
    person to look at; returns the file. */
juce::File saveForInspection (const juce::Image& image, const juce::String& name);

//==============================================================================
// Time

/** A clock that stands still until the test moves it. Starts at an arbitrary non-zero time. */
class ManualClock : public Lumbrex::ui::Clock
{
public:
    juce::uint32 getMillisecondCounter() override { return (juce::uint32) (juce::int64) nowMs; }
    double getMillisecondCounterHiRes() override { return nowMs; }
    juce::int64 currentTimeMillis() override { return wallClockStartMs + (juce::int64) nowMs; }

    void advance (double milliseconds) { nowMs += milliseconds; }
    double now() const noexcept { return nowMs; }

private:
    double nowMs = 100000.0;
    static constexpr juce::int64 wallClockStartMs = 1700000000000;
};

/** A ManualClock that is the interface clock (Lumbrex::ui::uiClock) while it exists. */
class ScopedManualClock : public ManualClock
{
public:
    ScopedManualClock() = default;

private:
    Lumbrex::ui::ScopedClockOverride installed { *this };
};

/** Gives the component (on the desktop, or inside a component that is) the keyboard focus and
    waits for the window system to confirm it. Under a window manager a new window is mapped
    asynchronously and refuses the focus until then, so the request is repeated while messages
    are pumped. Returns false when the focus did not arrive within the time limit. */
bool giveKeyboardFocus (juce::Component& component, int timeLimitMs = 3000);

/** Calls the timer's callback once, as a tick of the message loop would. */
void fireTimer (juce::Timer& timer);

/** Moves the clock on by the timer's interval and fires it, tick after tick, while the timer
    runs and until the given time has passed. A callback may change the interval or stop the
    timer. Returns the number of ticks fired. */
int runTimer (juce::Timer& timer, ManualClock& clock, double forMilliseconds);
} // namespace vyn::test
