#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button without a face of its own, laid over artwork that already shows what it is (a logo):
    the pointing-hand cursor and a faint rounded glow while the mouse is over it tell the user it
    can be clicked. */
class HotspotButton : public juce::Button
{
public:
    explicit HotspotButton (const juce::String& name);

    /** The glow's opacity while the mouse is over the button, and while it is held down. */
    static constexpr float hoverAlpha = 0.06f;
    static constexpr float downAlpha = 0.12f;
    static constexpr float cornerSize = 8.0f;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HotspotButton)
};
