// The background as the editor draws it at its design size: scaled to fill 752 x 384 from the
// 1504 x 768 image. The render is saved to gui-output/ for a person to look at.

#include "GuiTestSupport.h"

#include <core/EmbeddedResources.h>

using namespace vyn::test;

namespace
{
juce::Image renderBackground (int width, int height)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::VYN_BG_png, BinaryData::VYN_BG_pngSize);

    return renderWith (width, height, [&] (juce::Graphics& g)
                       {
                           const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                                                      .getTransformToFit (background.getBounds().toFloat(),
                                                                          juce::Rectangle<float> ((float) width, (float) height));
                           g.drawImageTransformed (background, placement);
                       });
}

int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels (image, area, [] (juce::Colour c) { return luminance (c) > 0.6f; });
}
} // namespace

TEST (BackgroundArtwork, FillsTheEditorAtItsDesignSize)
{
    const auto image = renderBackground (752, 384);
    saveForInspection (image, "background-752x384");

    // Opaque throughout (JUCE's resampling leaves the last column a shade short of full alpha).
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() < 250; }), 0);

    // The top bar behind the preset row is darker than the faceplate below it.
    const auto bar = luminance (averageColour (image, { 716, 4, 30, 50 }));
    const auto faceplate = luminance (averageColour (image, { 601, 150, 6, 100 }));
    EXPECT_LT (bar + 0.03f, faceplate);
}

TEST (BackgroundArtwork, CarriesTheMarkAndCaptionsWhereTheLayoutPutsThem)
{
    const auto image = renderBackground (752, 384);

    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
    } captions[] = {
        { "product mark", { 20, 14, 70, 36 } },
        { "TUBE under the tube knob (48, 144, 128 x 128)", { 72, 290, 80, 18 } },
        { "TAPE under the tape knob (208, 144, 128 x 128)", { 232, 290, 80, 18 } },
        { "TONE under the tone knob (368, 176, 64 x 64)", { 368, 254, 64, 14 } },
        { "INPUT beside the input knob (448, 120, 64 x 64)", { 524, 141, 70, 14 } },
        { "OUTPUT beside the output knob (448, 232, 64 x 64)", { 524, 253, 76, 14 } },
    };

    for (const auto& caption : captions)
    {
        SCOPED_TRACE (caption.what);
        EXPECT_GT (brightPixels (image, caption.area), 20);
    }

    // Where the knobs, the meter and the top-row buttons go, the background stays calm: they
    // draw themselves there.
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
    } clear[] = {
        { "tube knob centre", { 92, 188, 40, 40 } },
        { "tape knob centre", { 252, 188, 40, 40 } },
        { "meter LEDs", { 656, 128, 32, 160 } },
        { "preset display", { 210, 18, 268, 28 } },
        { "below the saturation captions", { 40, 316, 280, 30 } },
    };

    for (const auto& area : clear)
    {
        SCOPED_TRACE (area.what);
        EXPECT_EQ (brightPixels (image, area.area), 0);
    }
}

TEST (BackgroundArtwork, StaysSharpAtTwiceTheSize)
{
    // At 200 percent the image is drawn one to one.
    const auto image = renderBackground (1504, 768);
    const auto original = juce::ImageCache::getFromMemory (BinaryData::VYN_BG_png, BinaryData::VYN_BG_pngSize);
    EXPECT_TRUE (imagesMatch (image, original.convertedToFormat (juce::Image::ARGB), 1));
}
