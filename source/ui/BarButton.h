#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The text button of the interface: a flat bar with optional per-corner rounding that eases a
    highlight in and out over 250 ms on hover.

    Three colour styles: plain (grey bar, white hover outline), flat (darker bar that lightens
    with the highlight) and solid (dark bar, or custom colours, that blends towards a hover
    colour). Owners style it through the setters and these component properties:
    - "hoverARGB" (int, ARGB): the solid style's hover colour; setting it also turns the blend on.
    - "isPresetDisplay" (bool): the caption is centred over the whole width.
    - "menuHoverLock" (bool): leaving the button keeps the highlight up.

    A right-button press never clicks the button: it raises the highlight and runs onRightClick.
    Keys always pass on to the parent. */
class BarButton : public juce::Button,
                  public juce::Timer
{
public:
    BarButton (const juce::String& name, const juce::Font& captionFont);
    ~BarButton() override;

    /** Run on a right-button press, with that press. */
    std::function<void (const juce::MouseEvent&)> onRightClick;

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Fill and caption colours of the solid style. */
    void setCustomColours (juce::Colour fill, juce::Colour caption);

    void setRoundedCorners (bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
    /** Top-left, top-right, bottom-left, bottom-right. */
    std::array<bool, 4> getRoundedCorners() const noexcept { return roundedCorners; }
    /** True when the corner size is above 0 and at least one corner is rounded. */
    bool hasRoundedCorners() const noexcept;

    void setCornerSize (float newCornerSize);
    float getCornerSize() const noexcept { return cornerSize; }

    void setFlatStyle();
    void setSolidStyle();
    void setHoverBlend();
    void setOutlined (bool shouldBeOutlined);
    void setLightText (bool shouldUseLightText);
    void setTextJustification (juce::Justification justification);
    void setTextInset (int inset);

    /** Eases the highlight from where it is to the target (clamped to 0..1) over 250 ms. */
    void animateHighlightTo (float target);
    void highlightOn() { animateHighlightTo (1.0f); }
    void highlightOff() { animateHighlightTo (0.0f); }

    float getHighlight() const noexcept { return highlight; }
    bool isHighlightAnimating() const noexcept { return isTimerRunning(); }

    /** What paintButton draws with, for the current state and highlight. */
    juce::Colour getFillColour() const;
    juce::Colour getCaptionColour() const;
    juce::Rectangle<int> getCaptionArea() const;
    juce::Justification getCaptionJustification() const;

    /** One animation step; the timer calls it every 16 ms. Time comes from the interface clock. */
    void timerCallback() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr int highlightDurationMs = 250;

private:
    juce::Path makeShape (juce::Rectangle<float> area, float corner) const;
    bool hasHoverColour() const;
    bool highlightShows() const;

    juce::Font font;
    bool selected = false;
    bool outlined = false;
    bool lightText = false;
    float cornerSize = 12.0f;
    std::array<bool, 4> roundedCorners { true, true, true, true };
    bool solidStyle = false;
    bool flatStyle = false;
    bool hoverBlend = false;
    bool customColoursSet = false;
    juce::Colour customFill, customText;
    bool rightPress = false;
    float highlight = 0.0f;
    float highlightStart = 0.0f;
    float highlightTarget = 0.0f;
    juce::uint32 highlightStartTime = 0;
    juce::Justification textJustification = juce::Justification::centred;
    int textInset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
