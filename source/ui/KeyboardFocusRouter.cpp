#include "KeyboardFocusRouter.h"

#include <algorithm>
#include <vector>

namespace Lumbrex::ui
{
namespace
{
/** Every router alive, so that a component can find the one of its window. Message thread only. */
std::vector<KeyboardFocusRouter*>& liveRouters()
{
    static std::vector<KeyboardFocusRouter*> routers;
    return routers;
}
} // namespace

KeyboardFocusRouter::KeyboardFocusRouter (juce::Component& rootToServe) : root (rootToServe)
{
    // A click where no child wants the keyboard gives it to the root instead of leaving it where
    // it was (an open text field) or nowhere: keys then reach the root's key listeners.
    root.setWantsKeyboardFocus (true);
    liveRouters().push_back (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    root.addMouseListener (this, true);
}

KeyboardFocusRouter::~KeyboardFocusRouter()
{
    root.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    auto& routers = liveRouters();
    routers.erase (std::remove (routers.begin(), routers.end(), this), routers.end());
}

bool KeyboardFocusRouter::isWindowFocusLoss (juce::Component::FocusChangeType cause) noexcept
{
    // JUCE's peer clears the focused component before telling it, with this cause, when the
    // window loses the focus; a focus move names the new component first, and giving the focus
    // away is reported as a direct change.
    return cause == juce::Component::focusChangedByMouseClick
           && juce::Component::getCurrentlyFocusedComponent() == nullptr;
}

bool KeyboardFocusRouter::routesFor (const juce::Component& component) const noexcept
{
    return &component == &root || root.isParentOf (&component);
}

void KeyboardFocusRouter::rootFocusChanged (juce::Component::FocusChangeType cause)
{
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
    {
        if (isWindowFocusLoss (cause))
        {
            // The window lost the keyboard. Whoever takes it before the window has it back is
            // the one to keep it.
            waitingForWindowFocus = true;
            pendingTarget = nullptr;
        }

        return;
    }

    // The keyboard came into the root while the window was without it: a click's own focus grab
    // (or the peer handing it back).
    noteFocusTakenMeanwhile();
}

void KeyboardFocusRouter::mouseDown (const juce::MouseEvent&)
{
    // Runs after the clicked component's own handling: the focus is where the click put it (a
    // click grabs for the top-level window first, then for the clicked component). The peer
    // hands the keyboard back only after this, when it sees the window focused again.
    noteFocusTakenMeanwhile();
}

void KeyboardFocusRouter::noteFocusTakenMeanwhile()
{
    if (! waitingForWindowFocus)
        return;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && routesFor (*focused))
        pendingTarget = focused;
}

void KeyboardFocusRouter::giveFocusTo (juce::Component& component)
{
    for (auto* router : liveRouters())
    {
        if (router->routesFor (component))
        {
            router->request (component);
            return;
        }
    }

    component.grabKeyboardFocus();
}

void KeyboardFocusRouter::request (juce::Component& component)
{
    if (waitingForWindowFocus)
        pendingTarget = &component;

    component.grabKeyboardFocus();
}

void KeyboardFocusRouter::stopWaiting() noexcept
{
    waitingForWindowFocus = false;
    pendingTarget = nullptr;
}

void KeyboardFocusRouter::globalFocusChanged (juce::Component* focused)
{
    if (! waitingForWindowFocus || focused == nullptr)
        return; // nothing to hand back, or the window is still without the keyboard

    if (! routesFor (*focused))
    {
        stopWaiting(); // the keyboard went to another window of the process
        return;
    }

    auto* peer = root.getPeer();
    auto* target = pendingTarget.getComponent();

    if (peer == nullptr || target == nullptr)
    {
        stopWaiting();
        return;
    }

    // What JUCE's peer gives the keyboard to when the window gets it back: the component that
    // had it when the window lost it, if it still wants it. Only the peer's own record is read
    // here; asking the X server which window is focused could touch a window the host has just
    // destroyed.
    auto* restored = peer->getLastFocusedSubcomponent();
    const bool peerRestores = restored != nullptr && restored != &peer->getComponent() && restored->getWantsKeyboardFocus();

    if (focused == target)
    {
        // The peer has not handed the keyboard back yet while it still may; wait for it.
        if (! (peerRestores && restored != target))
            stopWaiting();

        return;
    }

    stopWaiting();

    // The peer gave the keyboard back to the earlier component: it belongs to the later one.
    if (focused == restored && target->isShowing() && target->getWantsKeyboardFocus())
        target->grabKeyboardFocus();
}
} // namespace Lumbrex::ui
