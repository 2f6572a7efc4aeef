#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Lumbrex::ui
{
/** Routes the keyboard inside one window's content (the editor): the one place that decides
    which of our components has the keyboard when the window as a whole loses and regains it.

    JUCE's X11 peer treats the window losing the X focus as every component losing it: the
    focused component gets focusLost as if a click had moved the focus, and when the window gets
    the focus back the peer gives it to whatever was focused when it went, silently overriding a
    component that took or asked for the focus in between. Window managers that focus the
    top-level window on every press (openbox) move the X focus from an embedded plug-in window to
    the host's and back around each click, so without this the focus after a click is the one
    from before it, and an open text field closes.

    The router
    - makes the root itself take the keyboard when a click lands where nothing else wants it, so
      that keys always have a target inside the window (the root's key listeners see them);
    - remembers the component that took or asked for the keyboard while the window was without
      it, and gives the keyboard back to it when the peer hands it to the earlier component.

    It knows the window's state only from JUCE's focus callbacks, and never asks the X server
    about other windows: a host may destroy its windows at any moment. Message thread only. */
class KeyboardFocusRouter : private juce::FocusChangeListener,
                            private juce::MouseListener
{
public:
    explicit KeyboardFocusRouter (juce::Component& root);
    ~KeyboardFocusRouter() override;

    /** The root's focusOfChildComponentChanged must call this. */
    void rootFocusChanged (juce::Component::FocusChangeType cause);

    /** Gives the component the keyboard now, and keeps it its own should the window be without
        the keyboard at this moment and get it back later. Components of ours ask for the
        keyboard through this, not through grabKeyboardFocus; outside a routed window it is a
        plain grabKeyboardFocus. */
    static void giveFocusTo (juce::Component& component);

    /** Whether a focus loss reported with this cause is the whole window losing the keyboard
        rather than the focus moving to another component. Valid inside focusLost. */
    static bool isWindowFocusLoss (juce::Component::FocusChangeType cause) noexcept;

    /** The component the keyboard will be given back to, or null (for tests). */
    juce::Component* getPendingTarget() const noexcept { return pendingTarget.getComponent(); }
    bool isWaitingForWindowFocus() const noexcept { return waitingForWindowFocus; }

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void noteFocusTakenMeanwhile();
    bool routesFor (const juce::Component& component) const noexcept;
    void request (juce::Component& component);
    void stopWaiting() noexcept;

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> pendingTarget;
    bool waitingForWindowFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusRouter)
};
} // namespace Lumbrex::ui
