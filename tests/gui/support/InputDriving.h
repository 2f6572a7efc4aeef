#pragma once

// Real input for GUI tests: mouse and key events delivered through a window's peer, as the
// operating system's events are, so that JUCE's own routing (hit tests, modal checks, click
// counting, key propagation) runs as it does for a user.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyn::test
{
/** A vertical wheel movement as a mouse or a trackpad (smooth) reports it. */
inline juce::MouseWheelDetails wheelDetails (float deltaY, bool smooth = false)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = smooth;
    details.isInertial = false;
    return details;
}

/** A top-level window on the desktop for the test's lifetime. */
struct TestWindow : juce::Component
{
    TestWindow (int width, int height)
    {
        setSize (width, height);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~TestWindow() override { removeFromDesktop(); }

    juce::ComponentPeer& peer() { return *getPeer(); }
};

/** Drives the main mouse through a peer. Event times advance by themselves; click() twice within
    the double-click interval makes a double-click, as JUCE counts it. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::ComponentPeer& p) : peer (p) {}

    void moveTo (juce::Point<float> position) { send (position, {}); }

    void press (juce::Point<float> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        send (position, {});
        send (position, button);
    }

    void release (juce::Point<float> position) { send (position, {}); }

    void click (juce::Point<float> position)
    {
        press (position);
        release (position);
    }

    void wheel (juce::Point<float> position, float deltaY, bool smooth = false)
    {
        send (position, {});
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, nextTime(),
                               wheelDetails (deltaY, smooth));
    }

    /** Lets more than the double-click interval pass between events. */
    void pause() { time += 2000; }

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return time += 10; }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** A key press as the window's peer delivers it: to the focused component, then up through its
    parents and their key listeners until one uses it. Returns whether one did. */
inline bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    return window.getPeer()->handleKeyPress (key);
}
} // namespace vyn::test
