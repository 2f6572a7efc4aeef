#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Lumbrex::ui
{
/** Swallows the clicks that land where a closing pop-up was, until the double-click interval
    has passed. JUCE counts clicks per window, so the second click of a double-click on a row
    that closes its pop-up would otherwise reach whatever lies beneath (a knob's text editor, a
    button) as a double-click of its own.

    While the pop-up is still showing, clicks pass through to it. The shield deletes itself when
    its time is up (read from uiClock) or when its parent goes. Message thread only. */
class ClickShield : public juce::Component,
                    private juce::Timer,
                    private juce::ComponentListener
{
public:
    /** Lays a shield over the pop-up's bounds in its parent. Does nothing for a pop-up without a
        parent. The returned shield deletes itself; hold it only through a SafePointer. */
    static ClickShield* cover (juce::Component& popup, int holdMs = juce::MouseEvent::getDoubleClickTimeout());

    ~ClickShield() override;

    /** Deletes the shield once its time is up (the timer calls it). */
    void tick();

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

private:
    ClickShield (juce::Component& popup, int holdMs);

    void timerCallback() override { tick(); }
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component::SafePointer<juce::Component> popup;
    juce::Component::SafePointer<juce::Component> watchedParent;
    double releaseAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickShield)
};
} // namespace Lumbrex::ui
