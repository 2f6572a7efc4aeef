/*
 * Renders the raised panel from a style. Each shadow layer is a rounded rectangle drawn into a
 * transparent ARGB image with a margin around it, stack-blurred, and cached under its whole-pixel
 * size, corner in hundredths, clamped radius and colour. Drawing a layer clips the context to that
 * image's alpha and fills the current colour through it. drawShadowPanel clips to the panel
 * outline and then paints, in order, both shadow layers, the body gradient, the top sheen, the
 * bottom shade and the border. The overloads without a cache argument use the shared cache, which
 * lives only while something holds it.
 */
#include "ShadowPanel.h"

#include "StackBlur.h"

namespace
{
// Moves the channel towards white by the keep fraction; for example 55 with keep 0.5 gives 255 -
// 200 * 0.5 = 155.
juce::uint8 channelToward (int value, double keep)
{
    // 255 - (255 - v) * keep: the channel moved towards white, truncated.
    return (juce::uint8) (int) (255.0 - (255.0 - value) * keep);
}

// Moves the channel towards black; for example 200 with keep 0.5 gives 100.
juce::uint8 channelScaled (int value, double keep)
{
    return (juce::uint8) (int) (value * keep);
}

// Room around the shape for the blur to spread into; radius 52 gives 110 pixels. The jmax only
// matters for negative radii: -3 gives 0, which becomes 6.
int shadowMargin (int radius) noexcept
{
    return juce::jmax (2 * radius + 6, 6);
}
} // namespace

ShadowPanelStyle getDefaultShadowPanelStyle()
{
    ShadowPanelStyle style;
    style.shadow1Colour = juce::Colour (0x7a000000);
    style.shadow1Radius = 52;
    style.shadow1Spread = 8.0f;
    style.shadow1Offset = 16.0f;
    style.shadow2Colour = juce::Colour (0x3b000000);
    style.shadow2Radius = 32;
    style.shadow2Spread = 4.0f;
    style.shadow2Offset = 5.0f;
    style.bodyTopColour = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    style.bodyBottomColour = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    style.borderColour = juce::Colours::white.withAlpha (0.2f);
    style.sheenColour = juce::Colours::white.withAlpha (0.1f);
    style.shadeColour = juce::Colour (0x3d000000);
    style.cornerSize = 18.0f;
    style.borderThickness = 1.0f;
    return style;
}

// Only the second shadow and the two body colours follow the base's red, green and blue, each
// channel truncated; every alpha is fixed, and the base's own alpha is not read.
ShadowPanelStyle getTintedShadowPanelStyle (juce::Colour base)
{
    constexpr double lightKeep = 0.8064516;
    constexpr double bodyTopKeep = 0.862069;

    const int red = base.getRed(), green = base.getGreen(), blue = base.getBlue();

    ShadowPanelStyle style;
    style.shadow1Colour = juce::Colour (0x4c000000);
    style.shadow1Radius = 36;
    style.shadow1Spread = 5.0f;
    style.shadow1Offset = 10.0f;
    style.shadow2Colour = juce::Colour (channelToward (red, lightKeep), channelToward (green, lightKeep),
                                        channelToward (blue, lightKeep), (juce::uint8) 0x24);
    style.shadow2Radius = 24;
    style.shadow2Spread = 2.0f;
    style.shadow2Offset = 2.0f;
    style.bodyTopColour = juce::Colour (channelToward (red, bodyTopKeep), channelToward (green, bodyTopKeep),
                                        channelToward (blue, bodyTopKeep), (juce::uint8) 0xe6);
    style.bodyBottomColour = juce::Colour (channelScaled (red, lightKeep), channelScaled (green, lightKeep),
                                           channelScaled (blue, lightKeep), (juce::uint8) 0xd6);
    style.borderColour = juce::Colour (0x2effffff);
    style.sheenColour = juce::Colour (0x08ffffff);
    style.shadeColour = juce::Colour (0x2e000000);
    style.cornerSize = 18.0f;
    style.borderThickness = 1.0f;
    return style;
}

// Applies the same clamps as renderShadowImage and drawShadowLayer, so inputs that render
// identically share one key; corner sizes 18.0 and 18.004 both become 1800.
ShadowImageKey ShadowImageKey::make (int width, int height, float cornerSize, juce::Colour colour, int radius) noexcept
{
    ShadowImageKey key;
    key.width = juce::jmax (1, width);
    key.height = juce::jmax (1, height);
    key.corner100 = juce::roundToInt (cornerSize * 100.0f);
    key.radius = juce::jmax (2, radius);
    key.argb = colour.getARGB();
    return key;
}

// On a miss the image is rendered from the key's clamped width, height and radius but the
// unrounded corner size. Entries are never evicted; they go only when the cache itself is
// destroyed.
juce::Image ShadowImageCache::get (int width, int height, float cornerSize, juce::Colour colour, int radius)
{
    const auto key = ShadowImageKey::make (width, height, cornerSize, colour, radius);

    if (const auto found = images.find (key); found != images.end())
        return found->second;

    auto image = renderShadowImage (key.width, key.height, cornerSize, colour, key.radius);
    // juce::Image is reference-counted, so the cached entry and the returned image share pixels.
    images.emplace (key, image);
    return image;
}

std::vector<ShadowImageKey> ShadowImageCache::keys() const
{
    std::vector<ShadowImageKey> result;
    result.reserve (images.size());

    for (const auto& entry : images)
        result.push_back (entry.first);

    return result;
}

// Holds the shared cache only for this call: if nothing else holds it, the cache is created here
// and freed on return, so nothing is kept for the next call.
juce::Image getCachedShadowImage (int width, int height, float cornerSize, juce::Colour colour, int radius)
{
    const SharedShadowImageCache cache;
    return cache->get (width, height, cornerSize, colour, radius);
}

juce::Image renderShadowImage (int width, int height, float cornerSize, juce::Colour colour, int radius)
{
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    const int margin = shadowMargin (radius);

    // The final true clears the image to transparent, so only the shape carries alpha.
    juce::Image image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin, true);

    // An image that could not be allocated is returned as it is, unblurred.
    if (! image.isValid())
        return image;

    {
        // The Graphics is scoped so its drawing is finished before the blur reads the pixels.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) margin, (float) margin, (float) width, (float) height, cornerSize);
    }

    // A radius of 0 or less leaves the shape sharp; otherwise it is clamped to
    // 2..stackBlurMaxRadius.
    if (image.getWidth() > 0 && image.getHeight() > 0 && radius > 0)
        stackBlurImage (image, juce::jlimit (2, stackBlurMaxRadius, radius));

    return image;
}

void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour colour, int radius,
                      float spread, float offset, ShadowImageCache& cache)
{
    if (colour.getAlpha() == 0)
        return;

    // The same minimum of 2 as the key, so the margin computed here equals the one the image was
    // rendered with.
    radius = juce::jmax (2, radius);
    const int margin = shadowMargin (radius);

    // The shape is the panel grown by spread on each side; a 200-pixel-wide panel with spread 8
    // gives a 216-pixel shape.
    const int width = juce::jmax (1, juce::roundToInt (juce::jmax (r.getWidth() + 2.0f * spread, 0.0f)));
    const int height = juce::jmax (1, juce::roundToInt (juce::jmax (r.getHeight() + 2.0f * spread, 0.0f)));

    const auto image = cache.get (width, height, cornerSize, colour, radius);

    // Offset moves only the vertical position. The shape sits at (margin, margin) inside the
    // image, so the translation below puts it at (x0, y0).
    const int x0 = juce::roundToInt (r.getX() - spread);
    const int y0 = juce::roundToInt (r.getY() - spread + offset);

    if (! image.isValid() || g.isClipEmpty())
        return;

    // The image only masks: the layer takes the context's current fill, which the panel's
    // callers leave at the default, black.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (image, juce::AffineTransform::translation ((float) (x0 - margin), (float) (y0 - margin)));
    g.fillAll();
}

void drawShadowPanel (juce::Graphics& g, juce::Rectangle<float> r, const ShadowPanelStyle& style,
                      ShadowImageCache& cache)
{
    const float corner = style.cornerSize;

    juce::Path outline;
    outline.addRoundedRectangle (r, corner);

    juce::Graphics::ScopedSaveState state (g);
    // Every following step, the shadow layers included, is clipped to the outline, so nothing is
    // drawn outside the panel.
    g.reduceClipRegion (outline);

    drawShadowLayer (g, r, corner, style.shadow1Colour, style.shadow1Radius, style.shadow1Spread,
                     style.shadow1Offset, cache);
    drawShadowLayer (g, r, corner, style.shadow2Colour, style.shadow2Radius, style.shadow2Spread,
                     style.shadow2Offset, cache);

    g.setGradientFill (juce::ColourGradient (style.bodyTopColour, r.getX(), r.getY(), style.bodyBottomColour,
                                             r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);

    // The sheen and shade fill an inner rectangle inset by 1.5 pixels on every side; jmax keeps
    // its size non-negative for tiny panels.
    const float left = r.getX() + 1.5f;
    const float top = r.getY() + 1.5f;
    const float innerWidth = juce::jmax (r.getWidth() - 3.0f, 0.0f);
    const float innerHeight = juce::jmax (r.getHeight() - 3.0f, 0.0f);
    const float centreX = left + innerWidth * 0.5f;

    // The sheen covers the top 46% of the panel, capped at the inner height; a 100-pixel panel
    // gets a 46-pixel band fading to transparent.
    const float sheenHeight = juce::jmin (innerHeight, r.getHeight() * 0.46f);
    g.setGradientFill (juce::ColourGradient (style.sheenColour, centreX, top, style.sheenColour.withAlpha (0.0f),
                                             centreX, top + sheenHeight, false));
    g.fillRect (juce::Rectangle<float> (left, top, innerWidth, sheenHeight));

    // The shade ends at the inner bottom; for a 100-pixel panel the inner height is 97, so the
    // 52-pixel band starts 45 pixels below the inner top.
    const float shadeHeight = juce::jmin (innerHeight, r.getHeight() * 0.52f);
    const float shadeTop = top + innerHeight - shadeHeight;
    g.setGradientFill (juce::ColourGradient (style.shadeColour.withAlpha (0.0f), centreX, shadeTop, style.shadeColour,
                                             centreX, shadeTop + shadeHeight, false));
    g.fillRect (juce::Rectangle<float> (left, shadeTop, innerWidth, shadeHeight));

    g.setColour (style.borderColour);
    // The half-pixel inset centres a 1-pixel stroke on whole pixels inside the panel edge.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f), corner, style.borderThickness);
}

// Holds the shared cache for this one call.
void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour colour, int radius,
                      float spread, float offset)
{
    const SharedShadowImageCache cache;
    drawShadowLayer (g, r, cornerSize, colour, radius, spread, offset, *cache);
}

// Holds the shared cache for this one call.
void drawShadowPanel (juce::Graphics& g, juce::Rectangle<float> r, const ShadowPanelStyle& style)
{
    const SharedShadowImageCache cache;
    drawShadowPanel (g, r, style, *cache);
}
