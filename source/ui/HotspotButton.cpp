/*
 * Draws a faint white rounded glow only while the button is hovered or pressed.
 */
#include "HotspotButton.h"

HotspotButton::HotspotButton (const juce::String& name) : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

void HotspotButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Pressing outranks hovering. With neither, nothing is drawn, so the artwork shows through.
    const auto alpha = shouldDrawButtonAsDown ? downAlpha : (shouldDrawButtonAsHighlighted ? hoverAlpha : 0.0f);

    if (alpha <= 0.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
}
