/*
 * Tests for how the look-and-feel draws rotary knobs. A slider whose "knob_type" property names a
 * loaded image gets that image fitted as a centred square and turned by the slider position
 * between the start and end angles. Any other slider is drawn as LookAndFeel_V4 would draw it. A
 * subclass exposes knobImages so a test can swap in a red square with a white marker, and where
 * the marker lands in the rendered image shows the scale, the centring and the rotation. Helpers
 * render either the whole component or a direct drawRotarySlider call with chosen position and
 * angles.
 */
#include "GuiTestSupport.h"

#include <ui/PumboLookAndFeel.h>

#include <cmath>

using namespace vyn::test;

namespace
{
// Lets a test swap the knob images for ones whose geometry it knows.
struct TestKnobLookAndFeel : PumboLookAndFeel
{
    using PumboLookAndFeel::knobImages;
};

// An opaque red square with a white marker at the top centre: where the marker lands shows how
// the image was turned.
juce::Image markedSquare (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::white);
    // The marker is size / 5 wide and high, centred horizontally on the top edge. For size 200 it
    // covers x 80 to 120 and y 0 to 40, so its centre sits 80 pixels above the image centre.
    g.fillRect (size / 2 - size / 10, 0, size / 5, size / 5);
    return image;
}

// The slider has no text box, so the knob drawing gets the whole bounds of the slider.
struct Knob : juce::Slider
{
    Knob (int width, int height, const juce::var& type = {})
        : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    {
        setSize (width, height);
        setRange (0.0, 1.0);
        // Only renderComponent uses this value. drawKnob passes its own position, so for those
        // tests 0.3 plays no part.
        setValue (0.3, juce::dontSendNotification);

        // A void type leaves the property unset, which is not the same as an empty string. The
        // fallback test covers both.
        if (! type.isVoid())
            getProperties().set ("knob_type", type);
    }
};

// The slider's bounds are passed whole. The default angles of -2.5 and 2.5 radians are symmetric,
// so position 0.5 gives angle 0.
juce::Image drawKnob (juce::LookAndFeel& lookAndFeel, juce::Slider& slider, float position,
                      float startAngle = -2.5f, float endAngle = 2.5f)
{
    return renderWith (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g)
                       {
                           lookAndFeel.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(), position,
                                                         startAngle, endAngle, slider);
                       });
}

// The thresholds are loose so that resampled and anti-aliased pixels at the marker's edges still
// classify.
bool isWhite (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
} // namespace

TEST (KnobLookAndFeel, LoadsTheFourKnobImages)
{
    TestKnobLookAndFeel lookAndFeel;
    const std::pair<const char*, int> expected[] = { { "red", 256 }, { "orange", 256 }, { "black", 128 }, { "white", 128 } };
    // The map must hold exactly four entries, so an extra or a missing image fails here before the
    // per-type checks.
    ASSERT_EQ (lookAndFeel.knobImages.size(), std::size (expected));

    for (const auto& [type, size] : expected)
    {
        SCOPED_TRACE (type);
        // at() throws on a missing key, so a missing type fails the test instead of inserting an
        // empty image.
        const auto& image = lookAndFeel.knobImages.at (type);
        EXPECT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), size);
        EXPECT_EQ (image.getHeight(), size);
    }
}

TEST (KnobLookAndFeel, KnobsWithoutAKnownImageAreDrawnByLookAndFeelV4)
{
    TestKnobLookAndFeel knobs;
    // This key exists but its image is invalid, and the knob must still fall back instead of
    // drawing nothing.
    knobs.knobImages["broken"] = juce::Image();
    juce::LookAndFeel_V4 standard;

    // "Red" checks that the lookup is case-sensitive, and "" checks that an empty string matches
    // no image.
    for (const juce::var& type : { juce::var(), juce::var ("green"), juce::var (""), juce::var ("Red"), juce::var ("broken") })
    {
        SCOPED_TRACE (type.toString());
        Knob knob (64, 64, type);

        // The same knob is rendered first with LookAndFeel_V4 as the reference and then with the
        // tested look-and-feel. The look-and-feel is cleared before the locals go out of scope.
        knob.setLookAndFeel (&standard);
        const auto expected = renderComponent (knob);
        knob.setLookAndFeel (&knobs);
        const auto drawn = renderComponent (knob);
        knob.setLookAndFeel (nullptr);

        // This guards against an empty match: the reference must actually have drawn more than 100
        // pixels.
        EXPECT_GT (countPixels (expected, expected.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 100);
        EXPECT_TRUE (imagesMatch (drawn, expected));
    }
}

TEST (KnobLookAndFeel, ImageIsFittedAndCentred)
{
    TestKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImages["red"] = markedSquare (200);

    // 200 x 200 into 64 x 64: scaled by 0.32, filling the knob exactly.
    Knob square (64, 64, "red");
    // The angle is -2.5 + 0.5 × 5 = 0, so the marker should stay at the top.
    const auto image = drawKnob (lookAndFeel, square, 0.5f);
    EXPECT_EQ (opaqueBounds (image, 128), juce::Rectangle<int> (0, 0, 64, 64));
    EXPECT_TRUE (isWhite (image.getPixelAt (32, 5))) << "the marker stays at the top: position 0.5 is not rotated";
    EXPECT_TRUE (isRed (image.getPixelAt (32, 58)));
    EXPECT_TRUE (isRed (image.getPixelAt (5, 32)));
    // The marker is 40 image pixels wide and high, 12.8 here.
    EXPECT_NEAR (countPixels (image, image.getBounds(), isWhite), 12.8 * 12.8, 30.0);

    // A wide slider: fitted to its height and centred horizontally, whatever x and y say.
    Knob wide (128, 64, "red");
    // The rectangle passed (7, 3, 50, 20) is ignored. The slider's own 128 x 64 bounds give a
    // 64-pixel square at x 32 to 96.
    const auto wideImage = renderWith (128, 64, [&] (juce::Graphics& g)
                                       { lookAndFeel.drawRotarySlider (g, 7, 3, 50, 20, 0.5f, -2.5f, 2.5f, wide); });
    EXPECT_EQ (opaqueBounds (wideImage, 128), juce::Rectangle<int> (32, 0, 64, 64));
    EXPECT_EQ (wideImage.getPixelAt (10, 32).getAlpha(), 0);
    EXPECT_TRUE (isWhite (wideImage.getPixelAt (64, 5)));

    // A tall one: fitted to its width and centred vertically.
    Knob tall (40, 100, "red");
    // For a 40 x 100 slider the side is 40, and the top is (100 - 40) / 2 = 30.
    EXPECT_EQ (opaqueBounds (drawKnob (lookAndFeel, tall, 0.5f), 128), juce::Rectangle<int> (0, 30, 40, 40));
}

TEST (KnobLookAndFeel, ImageTurnsWithThePosition)
{
    TestKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImages["black"] = markedSquare (200);
    Knob knob (64, 64, "black");

    // The marker's centre sits 80 image pixels above the image centre: 25.6 here.
    const auto markerAt = [] (float angle)
    { return juce::Point<float> (32.0f + 25.6f * std::sin (angle), 32.0f - 25.6f * std::cos (angle)); };

    // Each case expects angle = start + position × (end - start). For example, -2.5 + 0.75 × 5 =
    // 1.25, and 3.7699 + 0.5 × 5.0266 ≈ 6.2832, which is a full turn back to the top.
    const struct
    {
        float position, start, end, expectedAngle;
    } cases[] = {
        { 0.0f, -2.5f, 2.5f, -2.5f },
        { 1.0f, -2.5f, 2.5f, 2.5f },
        { 0.75f, -2.5f, 2.5f, 1.25f },
        { 0.5f, 3.7699f, 8.7965f, 6.2832f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image = drawKnob (lookAndFeel, knob, c.position, c.start, c.end);
        const auto marker = markerAt (c.expectedAngle).roundToInt();
        EXPECT_TRUE (isWhite (image.getPixelAt (marker.x, marker.y)));
        // The whole 5 x 5 patch around the marker's centre must be opaque, not just one pixel.
        EXPECT_EQ (averageColour (image, { marker.x - 2, marker.y - 2, 5, 5 }).getAlpha(), 255);

        // remainder folds the angle into [-π, π]. For the full-turn case it is near 0, so the
        // check that the marker left the top is skipped.
        if (std::abs (std::remainder (c.expectedAngle, juce::MathConstants<float>::twoPi)) > 0.5f)
        {
            EXPECT_FALSE (isWhite (image.getPixelAt (32, 5))) << "the marker left the top";
        }
    }
}

TEST (KnobLookAndFeel, RealKnobImagesSitInsideTheKnob)
{
    PumboLookAndFeel lookAndFeel;

    for (const char* type : { "red", "orange", "black", "white" })
    {
        SCOPED_TRACE (type);
        Knob knob (64, 64, type);
        knob.setLookAndFeel (&lookAndFeel);
        const auto image = renderComponent (knob);
        knob.setLookAndFeel (nullptr);

        // The shipped images are used here. Whatever opaqueBounds finds at threshold 250 must be
        // centred within one pixel and wider than 48 of the 64 pixels.
        const auto body = opaqueBounds (image, 250);
        EXPECT_NEAR (body.getCentreX(), 32, 1);
        EXPECT_NEAR (body.getCentreY(), 32, 1);
        EXPECT_GT (body.getWidth(), 48);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (63, 63).getAlpha(), 0);
    }
}
