/*
 * Paints a bar with a fill, optionally rounded corners, a caption, an optional outline and, in the
 * plain style, a white highlight edge, all chosen from style flags and the current highlight.
 * Hover and presses call animateHighlightTo, which records a start value and time; a 16 ms timer
 * then eases highlight towards the target along a smoothstep curve and repaints only when the
 * change is visible. Owners style it through setters and component properties that are read at
 * every paint. A right press is handled here and never reaches juce::Button.
 */
#include "BarButton.h"

#include "UiClock.h"

namespace
{
const juce::Colour solidBaseFill { 0xff2d2d2d };
const juce::Colour solidBaseText { 0xffffffff };
const juce::Colour solidDefaultHover { 0xffd368ac };
const juce::Colour flatFillFrom { 0xff383838 };
const juce::Colour flatFillTo { 0xff4c4c4c };
const juce::Colour plainFill { 0xff4c4c4c };
const juce::Colour lightCaption { 0xfff2f0e9 };
const juce::Colour darkCaption { 0xff1c1c1c };

const juce::Identifier hoverArgbProperty { "hoverARGB" };
const juce::Identifier presetDisplayProperty { "isPresetDisplay" };
const juce::Identifier menuHoverLockProperty { "menuHoverLock" };

// Highlights at or below this count as off, so rounding residue left by the easing neither blends
// colours nor draws an edge.
constexpr float visibleHighlight = 0.001f;
} // namespace

BarButton::BarButton (const juce::String& name, const juce::Font& captionFont)
    : juce::Button (name), font (captionFont)
{
}

BarButton::~BarButton()
{
    stopTimer();
}

void BarButton::setSelected (bool shouldBeSelected)
{
    // Setting the same value skips the repaint.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void BarButton::setCustomColours (juce::Colour fill, juce::Colour caption)
{
    customFill = fill;
    customText = caption;
    customColoursSet = true;
    repaint();
}

void BarButton::setRoundedCorners (bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    roundedCorners = { topLeft, topRight, bottomLeft, bottomRight };
    repaint();
}

bool BarButton::hasRoundedCorners() const noexcept
{
    return cornerSize > 0.0f && (roundedCorners[0] || roundedCorners[1] || roundedCorners[2] || roundedCorners[3]);
}

void BarButton::setCornerSize (float newCornerSize)
{
    cornerSize = newCornerSize;
    repaint();
}

void BarButton::setFlatStyle()
{
    flatStyle = true;
    repaint();
}

// Unlike the setters above, these do not repaint; a change shows at the next repaint.
void BarButton::setSolidStyle() { solidStyle = true; }
void BarButton::setHoverBlend() { hoverBlend = true; }
void BarButton::setOutlined (bool shouldBeOutlined) { outlined = shouldBeOutlined; }
void BarButton::setLightText (bool shouldUseLightText) { lightText = shouldUseLightText; }
void BarButton::setTextJustification (juce::Justification justification) { textJustification = justification; }
void BarButton::setTextInset (int inset) { textInset = inset; }

void BarButton::animateHighlightTo (float target)
{
    // The animation starts from the current value, so reversing halfway continues from there
    // instead of jumping.
    highlightStart = highlight;
    highlightTarget = juce::jlimit (0.0f, 1.0f, target);
    highlightStartTime = Lumbrex::ui::uiClock().getMillisecondCounter();
    startTimer (16);
}

void BarButton::timerCallback()
{
    // Unsigned difference: correct across the counter's wrap.
    const auto elapsed = Lumbrex::ui::uiClock().getMillisecondCounter() - highlightStartTime;
    // Fraction of the 250 ms elapsed, clamped: 125 ms gives 0.5.
    const float t = juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) highlightDurationMs);
    const float previous = highlight;
    // Smoothstep 3t² − 2t³: going from 0 to 1, t = 0.25 gives 0.15625 and t = 0.5 gives 0.5.
    highlight = highlightStart + (highlightTarget - highlightStart) * (3.0f - 2.0f * t) * t * t;

    if (t >= 1.0f)
        stopTimer();

    // Frames that change nothing on screen are not repainted.
    if (highlight != previous && highlightShows())
        repaint();
}

bool BarButton::hasHoverColour() const
{
    // Only the presence of the property counts, not its value.
    return getProperties().contains (hoverArgbProperty);
}

bool BarButton::highlightShows() const
{
    // A solid bar without a hover colour looks the same at every highlight; a disabled flat bar
    // too. Their animation frames are not painted.
    if (solidStyle)
        return hoverBlend || hasHoverColour();

    if (flatStyle)
        return isEnabled();

    return true;
}

juce::Colour BarButton::getFillColour() const
{
    if (solidStyle)
    {
        auto fill = customColoursSet ? customFill : solidBaseFill;
        const bool hasProperty = hasHoverColour();
        // The ARGB colour is stored as an int var, so an opaque colour such as 0xffd368ac is
        // negative; the cast back to uint32 restores its bits.
        const auto hover = hasProperty ? juce::Colour ((juce::uint32) (int) getProperties()[hoverArgbProperty])
                                       : solidDefaultHover;

        // A highlight of 0.5 gives the midpoint between the fill and the hover colour.
        if ((hoverBlend || hasProperty) && highlight > visibleHighlight)
            fill = fill.interpolatedWith (hover, juce::jlimit (0.0f, 1.0f, highlight));

        return fill;
    }

    if (flatStyle)
    {
        // A disabled flat bar always uses the darker end, whatever the highlight, matching
        // highlightShows.
        const float b = isEnabled() ? juce::jlimit (0.0f, 1.0f, highlight) : 0.0f;
        return flatFillFrom.interpolatedWith (flatFillTo, b);
    }

    // The plain style shows hover only through the white edge in paintButton, not through its
    // fill.
    return plainFill;
}

juce::Colour BarButton::getCaptionColour() const
{
    if (solidStyle)
    {
        // Light text overrides the custom caption colour.
        if (lightText)
            return solidBaseText;

        return customColoursSet ? customText : solidBaseText;
    }

    if (flatStyle && ! isEnabled())
        return darkCaption;

    // Plain and enabled flat bars get the light caption when toggled, selected or asked for light
    // text.
    return (getToggleState() || selected || lightText) ? lightCaption : darkCaption;
}

juce::Rectangle<int> BarButton::getCaptionArea() const
{
    // One pixel is kept free at each side.
    const int innerWidth = juce::jmax (getWidth() - 2, 0);
    const bool presetDisplay = (bool) getProperties()[presetDisplayProperty];

    // The inset applies at both sides: width 100 with inset 10 gives x 11 and width 78. A preset
    // display ignores the inset.
    if (textInset > 0 && ! presetDisplay)
        return { textInset + 1, 0, juce::jmax (juce::jmax (innerWidth - textInset, 0) - textInset, 0), getHeight() };

    return { 1, 0, innerWidth, getHeight() };
}

juce::Justification BarButton::getCaptionJustification() const
{
    return (bool) getProperties()[presetDisplayProperty] ? juce::Justification (juce::Justification::centred)
                                                         : textJustification;
}

juce::Path BarButton::makeShape (juce::Rectangle<float> area, float corner) const
{
    juce::Path shape;

    // Fill, outline and highlight edge all use these corner flags, so their outlines match.
    if (hasRoundedCorners())
        shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                                   roundedCorners[0], roundedCorners[1], roundedCorners[2], roundedCorners[3]);
    else
        shape.addRectangle (area);

    return shape;
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (getFillColour());
    g.fillPath (makeShape ({ 0.0f, 0.0f, width, height }, cornerSize));

    g.setColour (getCaptionColour());
    g.setFont (font);
    // The last argument lets a caption too long for the area end with an ellipsis.
    g.drawText (getButtonText(), getCaptionArea(), getCaptionJustification(), true);

    if (outlined)
    {
        g.setColour (darkCaption);
        // A 2 px stroke on a rectangle inset by 1 px stays inside the bounds, and the corner
        // shrinks by 1 to follow the fill's curve.
        g.strokePath (makeShape ({ 1.0f, 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f) },
                                 juce::jmax (cornerSize - 1.0f, 0.0f)),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Only the plain style draws the highlight as a white edge, with highlight as its alpha.
    if (! solidStyle && ! flatStyle && highlight > visibleHighlight)
    {
        g.setColour (juce::Colours::white.withAlpha (highlight));
        // The half-pixel offset centres the 1 px line on a pixel row.
        const juce::Rectangle<float> edge (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f));

        if (hasRoundedCorners())
            g.strokePath (makeShape (edge, juce::jmax (cornerSize - 0.5f, 0.0f)),
                          juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        else
            g.drawRect (edge, 1.0f);
    }
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateHighlightTo (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    // With the lock set, for example while a menu belonging to the button is open, the highlight
    // stays up after the pointer leaves.
    if (! (bool) getProperties()[menuHoverLockProperty])
        animateHighlightTo (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The flag lets mouseDrag and mouseUp keep the rest of a right press away from
        // juce::Button.
        rightPress = true;
        animateHighlightTo (1.0f);

        // The action may delete this button (a menu row closing its menu): copy it and touch
        // nothing afterwards.
        if (onRightClick)
        {
            auto action = onRightClick;
            action (e);
        }

        return;
    }

    rightPress = false;
    // Only a left or other non-right press goes through juce::Button's own down and click
    // handling.
    juce::Button::mouseDown (e);
    animateHighlightTo (1.0f);
}

void BarButton::mouseDrag (const juce::MouseEvent& e)
{
    // A right press never holds the button down, so dragging it must not either.
    if (rightPress)
        return;

    juce::Button::mouseDrag (e);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (rightPress)
    {
        // The flag is cleared for the next press; the highlight stays up until the pointer leaves.
        rightPress = false;
        return;
    }

    juce::Button::mouseUp (e);
}

bool BarButton::keyPressed (const juce::KeyPress&)
{
    // Returning false keeps juce::Button from acting on any key and passes every key on.
    return false;
}
