/*
 * Renders components offscreen into software ARGB images and measures the pixels, then compares
 * images and reports the result as gtest assertions. Both renderComponent overloads size the image
 * from the component and the scale, and then paint through renderWith. averageColour, countPixels,
 * opaqueBounds and compareImages each read pixels one by one, and imagesMatch turns a comparison
 * into a pass or fail with a message. The timer helpers step a juce::Timer against a ManualClock
 * so that animations move in fixed, repeatable steps. giveKeyboardFocus keeps pumping messages
 * until the component, or one of its children, holds focus.
 */
#include "GuiTestSupport.h"

#include "TestSupport.h"

#include <cmath>

namespace vyn::test
{
juce::Image renderComponent (juce::Component& component, float scale)
{
    // Size is the component size times the scale, rounded: 100x40 at scale 1.5 gives a 150x60
    // image. The scale transform lets the component paint in its own coordinates. This overload
    // leaves the background transparent.
    return renderWith (juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale),
                       [&] (juce::Graphics& g)
                       {
                           g.addTransform (juce::AffineTransform::scale (scale));
                           // The second argument ignores the component's own alpha level, so a
                           // faded component is captured at full strength.
                           component.paintEntireComponent (g, true);
                       });
}

juce::Image renderComponent (juce::Component& component, juce::Colour background, float scale)
{
    return renderWith (juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale),
                       [&] (juce::Graphics& g)
                       {
                           // The fill comes before the transform, so it covers the whole image and
                           // not just the scaled component area.
                           g.fillAll (background);
                           g.addTransform (juce::AffineTransform::scale (scale));
                           component.paintEntireComponent (g, true);
                       });
}

juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // Each side is clamped to at least 1, so a zero-sized component still yields a usable 1x1
    // image. The true argument clears the image to transparent, and the software type keeps its
    // pixels readable by getPixelAt.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

float luminance (juce::Colour colour)
{
    // Applies the Rec. 709 luma weights to the stored channel values and ignores alpha. For
    // example, pure green gives 0.7152 and white gives 1.0.
    return 0.2126f * colour.getFloatRed() + 0.7152f * colour.getFloatGreen() + 0.0722f * colour.getFloatBlue();
}

juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    // The area is clipped to the image first. If nothing is left, the result is the default
    // colour, which is transparent black.
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return {};

    // Each channel is weighted by alpha, so transparent pixels do not pull the colour toward
    // black. For example, one opaque red pixel next to one fully transparent pixel averages to red
    // with alpha 0.5.
    double alpha = 0.0, red = 0.0, green = 0.0, blue = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const double a = pixel.getFloatAlpha();
            alpha += a;
            red += a * pixel.getFloatRed();
            green += a * pixel.getFloatGreen();
            blue += a * pixel.getFloatBlue();
        }

    // Guards the division by alpha when every pixel in the area is fully transparent.
    if (alpha <= 0.0)
        return juce::Colours::transparentBlack;

    // Alpha is averaged over all pixels in the area, while the colour channels are averaged only
    // over the alpha that was present.
    const double count = (double) area.getWidth() * area.getHeight();
    return juce::Colour::fromFloatRGBA ((float) (red / alpha), (float) (green / alpha), (float) (blue / alpha),
                                        (float) (alpha / count));
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    // Clipping to the image means an area outside it counts zero pixels and never reads out of
    // bounds.
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;

    return count;
}

juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alphaThreshold)
{
    // The starting values are deliberately inverted, so the first pixel over the threshold sets
    // all four edges.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    // If no pixel's alpha is strictly above the threshold, right is still -1 and the result is an
    // empty rectangle.
    if (right < 0)
        return {};

    // Adds 1 to turn the inclusive last column and row into exclusive edges. A single pixel at (3,
    // 4) gives a 1x1 rectangle at (3, 4).
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

PixelDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    PixelDifference result;

    // Images of different sizes are reported at once, without scanning any pixels.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    {
        result.sizesDiffer = true;
        return result;
    }

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            // A pixel's delta is its largest difference on any one channel, alpha included, in the
            // range 0 to 255.
            const int delta = juce::jmax (std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            result.largestDelta = juce::jmax (result.largestDelta, delta);

            if (delta > tolerance)
            {
                // Uses a post-increment, so firstAt records only the first out-of-tolerance pixel
                // in row-major order.
                if (result.differingPixels++ == 0)
                    result.firstAt = { x, y };
            }
        }

    return result;
}

::testing::AssertionResult imagesMatch (const juce::Image& a, const juce::Image& b, int tolerance, int maxDifferingPixels)
{
    const auto difference = compareImages (a, b, tolerance);

    if (difference.sizesDiffer)
        return ::testing::AssertionFailure() << "sizes differ: " << a.getWidth() << "x" << a.getHeight() << " and "
                                             << b.getWidth() << "x" << b.getHeight();

    // The failure message shows both images' colours at the first differing pixel. Up to
    // maxDifferingPixels pixels may differ and the check still passes.
    if (difference.differingPixels > maxDifferingPixels)
        return ::testing::AssertionFailure()
               << difference.differingPixels << " pixels differ by more than " << tolerance << " (largest "
               << difference.largestDelta << ", first at " << difference.firstAt.x << ", " << difference.firstAt.y
               << ": " << a.getPixelAt (difference.firstAt.x, difference.firstAt.y).toDisplayString (true) << " vs "
               << b.getPixelAt (difference.firstAt.x, difference.firstAt.y).toDisplayString (true) << ")";

    // The success result still carries the count of differing pixels, so gtest output shows how
    // close the match was.
    return ::testing::AssertionSuccess() << difference.differingPixels << " pixels differ";
}

juce::File saveForInspection (const juce::Image& image, const juce::String& name)
{
    // Output goes to a gui-output folder next to the test executable, which is created if it does
    // not exist.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("gui-output");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // The old file is deleted first because juce::FileOutputStream appends to an existing file
    // instead of replacing it.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    // A write failure is recorded without stopping the test, and the path is returned either way.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();

    return file;
}

void fireTimer (juce::Timer& timer)
{
    // Calls the callback directly, without the message thread's timer, so the test controls
    // exactly when each tick happens.
    timer.timerCallback();
}

// Ticks at the timer's own interval until the next tick would pass forMilliseconds, or until the
// callback stops the timer. With a 16 ms interval and 50 ms, it ticks at 16, 32 and 48 and returns
// 3. The interval is read again on each pass, so an interval the callback changes takes effect.
int runTimer (juce::Timer& timer, ManualClock& clock, double forMilliseconds)
{
    int ticks = 0;
    double elapsed = 0.0;

    while (timer.isTimerRunning())
    {
        // Clamped to 1 ms, so a zero interval still moves the clock forward and the loop ends.
        const int interval = juce::jmax (1, timer.getTimerInterval());

        if (elapsed + interval > forMilliseconds + 1.0e-9)
            break;

        // The clock moves before the callback runs, so the callback sees the time of its own tick.
        clock.advance (interval);
        elapsed += interval;
        fireTimer (timer);
        ++ticks;
    }

    return ticks;
}
} // namespace vyn::test

namespace vyn::test
{
// hasKeyboardFocus(true) also counts focus held by a child. A window that is on the desktop is
// brought to the front before focus is grabbed.
bool giveKeyboardFocus (juce::Component& component, int timeLimitMs)
{
    return pumpMessagesUntil ([&component]
                              {
                                  if (component.hasKeyboardFocus (true))
                                      return true;

                                  if (auto* top = component.getTopLevelComponent(); top != nullptr && top->isOnDesktop())
                                      top->toFront (true);

                                  component.grabKeyboardFocus();
                                  // Checks again right after grabbing, because focus may only
                                  // settle once later messages have been processed, which is why
                                  // the check sits inside the message pump.
                                  return component.hasKeyboardFocus (true);
                              },
                              timeLimitMs);
}
} // namespace vyn::test
