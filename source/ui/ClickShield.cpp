/*
 * cover creates the shield as a child of the pop-up's parent, in front and over the pop-up's
 * bounds, and registers it as that parent's listener. A 16 ms timer polls uiClock and deletes the
 * shield once the hold time ends; deletion of the parent deletes it too, and the destructor
 * removes the listener.
 */
#include "ClickShield.h"

#include "UiClock.h"

namespace Lumbrex::ui
{
ClickShield* ClickShield::cover (juce::Component& popup, int holdMs)
{
    auto* parent = popup.getParentComponent();

    if (parent == nullptr)
        return nullptr;

    auto* shield = new ClickShield (popup, holdMs);
    parent->addAndMakeVisible (shield);
    shield->setBounds (popup.getBounds());
    shield->toFront (false);
    parent->addComponentListener (shield);
    shield->watchedParent = parent;
    return shield;
}

ClickShield::ClickShield (juce::Component& popupToCover, int holdMs)
    : popup (&popupToCover),
      releaseAtMs (uiClock().getMillisecondCounterHiRes() + holdMs)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    startTimer (16);
}

ClickShield::~ClickShield()
{
    stopTimer();

    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);
}

void ClickShield::tick()
{
    if (uiClock().getMillisecondCounterHiRes() >= releaseAtMs)
        delete this;
}

bool ClickShield::hitTest (int, int)
{
    // A point is claimed only once the pop-up is gone or no longer showing; while it shows, clicks
    // reach it.
    return popup == nullptr || ! popup->isShowing();
}

void ClickShield::componentBeingDeleted (juce::Component&)
{
    delete this;
}
} // namespace Lumbrex::ui
