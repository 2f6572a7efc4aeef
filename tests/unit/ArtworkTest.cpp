/*
 * Checks the embedded artwork by decoding each PNG straight from the binary resources. The tests
 * cover each image's size and alpha channel, clear corners and an opaque body on every knob, a
 * knob pointer aimed straight up, and a fully opaque background. knobImages lists each knob with
 * its square side and is shared by the knob tests.
 */
#include <core/EmbeddedResources.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// An unknown resource name gives an invalid Image, so the callers' assertions fail instead of
// reading null data.
juce::Image decode (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// Relative luminance from the Rec. 709 weights on channels in 0..1, used to compare the pointer
// with the cap.
float luminance (juce::Colour colour)
{
    return 0.2126f * colour.getFloatRed() + 0.7152f * colour.getFloatGreen() + 0.0722f * colour.getFloatBlue();
}

struct KnobImage
{
    const char* resourceName;
    int size;
};

constexpr KnobImage knobImages[] = {
    { "PUMBO_Knob_Red_png", 256 },
    { "PUMBO_Knob_Orange_png", 256 },
    { "PUMBO_Knob_Black_png", 128 },
    { "PUMBO_Knob_White_png", 128 },
};
} // namespace

TEST (Artwork, ImagesDecodeToTheirSizesWithAlpha)
{
    struct Case
    {
        const char* resourceName;
        int width, height;
    };

    const Case cases[] = {
        { "PUMBO_Knob_Red_png", 256, 256 },   { "PUMBO_Knob_Orange_png", 256, 256 },
        { "PUMBO_Knob_Black_png", 128, 128 }, { "PUMBO_Knob_White_png", 128, 128 },
        { "VYN_BG_png", 1504, 768 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resourceName);
        const auto image = decode (c.resourceName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (Artwork, KnobsHaveClearCornersAndASolidBody)
{
    for (const auto& knob : knobImages)
    {
        SCOPED_TRACE (knob.resourceName);
        const auto image = decode (knob.resourceName);
        ASSERT_EQ (image.getWidth(), knob.size);
        const int last = knob.size - 1;

        // The four corners and two points 4 px in along the diagonal must be fully transparent.
        for (auto [x, y] : { std::pair { 0, 0 }, { last, 0 }, { 0, last }, { last, last }, { 4, 4 }, { last - 4, last - 4 } })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

        // The body is opaque out to most of the image's half width.
        const int c = knob.size / 2;

        // For a 256 px knob, c is 128 and the offset is 102, so pixels (26,128), (230,128) and
        // (128,230) must be opaque along with the centre.
        for (auto [x, y] : { std::pair { c, c }, { c - knob.size * 2 / 5, c }, { c + knob.size * 2 / 5, c }, { c, c + knob.size * 2 / 5 } })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    }
}

TEST (Artwork, KnobPointerPointsStraightUp)
{
    // Around a circle through the pointer, the pixel that stands out most from the cap must be the
    // one straight above the centre: the images show the middle of the knob's range.
    for (const auto& knob : knobImages)
    {
        SCOPED_TRACE (knob.resourceName);
        const auto image = decode (knob.resourceName);
        ASSERT_TRUE (image.isValid());

        const float c = (float) knob.size * 0.5f;
        // For a 256 px knob the sampling circle has a radius of 66.56 px, so it passes through the
        // pointer and not the body's edge.
        const float radius = (float) knob.size * 0.26f;
        std::vector<float> samples;

        for (int degree = 0; degree < 360; ++degree)
        {
            const float angle = juce::degreesToRadians ((float) degree);
            // x grows with sin and y shrinks with cos, so degree 0 is straight up and angles run
            // clockwise on screen, where y points down.
            const auto pixel = image.getPixelAt (juce::roundToInt (c + radius * std::sin (angle)),
                                                 juce::roundToInt (c - radius * std::cos (angle)));
            samples.push_back (luminance (pixel));
        }

        auto sorted = samples;
        // nth_element puts the 181st of 360 values in its sorted place without a full sort. That
        // median stands for the cap's usual brightness.
        std::nth_element (sorted.begin(), sorted.begin() + 180, sorted.end());
        const float median = sorted[180];

        int strongest = 0;

        // A strict comparison keeps the earliest degree when two samples tie.
        for (int degree = 1; degree < 360; ++degree)
            if (std::abs (samples[(size_t) degree] - median) > std::abs (samples[(size_t) strongest] - median))
                strongest = degree;

        // The pointer may be off by up to 3 degrees on either side of 0, which wraps to 357..359.
        EXPECT_TRUE (strongest <= 3 || strongest >= 357) << "strongest contrast at " << strongest << " degrees";
        EXPECT_GT (std::abs (samples[0] - median), 0.35f) << "the pointer must be clearly visible";
    }
}

TEST (Artwork, BackgroundIsOpaque)
{
    const auto image = decode ("VYN_BG_png");
    ASSERT_TRUE (image.isValid());

    // Samples every 7th pixel on each axis. The ASSERT stops at the first clear pixel instead of
    // flooding the log.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}
