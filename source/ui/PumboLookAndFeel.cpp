/*
 * Draws the editor's text in the embedded typefaces and each rotary knob as an embedded knob
 * image. The constructor decodes four PNG images into a map keyed by colour name. drawRotarySlider
 * looks up the slider's "knob_type" property in that map and hands the knob to LookAndFeel_V4 when
 * the key is missing or the image is unusable. getTypefaceForFont tries an embedded typeface
 * before asking JUCE.
 */
#include "PumboLookAndFeel.h"

#include "EmbeddedTypefaces.h"

#include <core/EmbeddedResources.h>

PumboLookAndFeel::PumboLookAndFeel()
{
    preloadEmbeddedTypefaces();

    const std::pair<const char*, std::pair<const char*, int>> images[] = {
        { "red", { BinaryData::PUMBO_Knob_Red_png, BinaryData::PUMBO_Knob_Red_pngSize } },
        { "orange", { BinaryData::PUMBO_Knob_Orange_png, BinaryData::PUMBO_Knob_Orange_pngSize } },
        { "black", { BinaryData::PUMBO_Knob_Black_png, BinaryData::PUMBO_Knob_Black_pngSize } },
        { "white", { BinaryData::PUMBO_Knob_White_png, BinaryData::PUMBO_Knob_White_pngSize } },
    };

    // If decoding fails, the map still gets an entry, holding an invalid image; drawRotarySlider
    // treats that entry like an unknown type.
    for (const auto& [key, data] : images)
        knobImages[key] = juce::ImageCache::getFromMemory (data.first, data.second);
}

PumboLookAndFeel::~PumboLookAndFeel() = default;

juce::Typeface::Ptr PumboLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    preloadEmbeddedTypefaces();

    // Null comes back for JUCE's fallback-font request, which then reaches LookAndFeel_V4 below.
    if (auto typeface = embeddedTypefaceForFont (font))
        return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void PumboLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    const auto type = slider.getProperties()["knob_type"].toString();
    const auto found = knobImages.find (type);

    // Rejecting zero-sized images also keeps the divisions in the scale below from dividing by
    // zero.
    if (found == knobImages.end() || ! found->second.isValid() || found->second.getWidth() < 1
        || found->second.getHeight() < 1)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                                rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto& image = found->second;
    const auto imageWidth = (float) image.getWidth();
    const auto imageHeight = (float) image.getHeight();
    const auto sliderWidth = (float) slider.getWidth();
    const auto sliderHeight = (float) slider.getHeight();

    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // Fits the image to the slider's shorter side: a 100×80 slider and a 200×200 image give
    // min(0.4, 0.5) = 0.4, so the image is drawn at 80×80.
    const float scale = juce::jmin (sliderHeight / imageHeight, sliderWidth / imageWidth);

    // The image is turned about its own centre before scaling, then centred in the slider's own
    // bounds; the x and y arguments are not used. In the 100×80 example the image moves by (100 −
    // 80) / 2 = 10 horizontally and by 0 vertically.
    const auto transform = juce::AffineTransform::rotation (angle, imageWidth * 0.5f, imageHeight * 0.5f)
                               .scaled (scale)
                               .translated ((sliderWidth - scale * imageWidth) * 0.5f,
                                            (sliderHeight - scale * imageHeight) * 0.5f);

    if (! g.isClipEmpty())
        g.drawImageTransformed (image, transform);
}
