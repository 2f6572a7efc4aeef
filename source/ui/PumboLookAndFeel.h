#pragma once

#include "QelGlobalLNF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The editor's look-and-feel: draws text in the embedded typefaces and every rotary knob as one
    of the embedded knob images, chosen by the slider's "knob_type" property ("red", "orange",
    "black" or "white"). A knob without a known type is drawn as LookAndFeel_V4 draws it.

    While one exists, fonts without a typeface of their own resolve to the embedded typefaces too
    (see Lumbrex::ui::ScopedEmbeddedTypefaceDefault). */
class PumboLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PumboLookAndFeel();
    ~PumboLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The knob image fitted to the slider's shorter side, centred, and turned about its own
        centre by the slider's position between the start and end angles. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

protected:
    std::map<juce::String, juce::Image> knobImages;

private:
    Lumbrex::ui::ScopedEmbeddedTypefaceDefault embeddedTypefaceDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PumboLookAndFeel)
};
