#pragma once

// The raised panel every surface of the interface is drawn as: two soft shadow layers, a
// translucent body gradient, a sheen at the top, a shade at the bottom and a thin border, all
// inside the panel's rounded rectangle.

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>
#include <vector>

/** How a panel looks. Colours are ARGB. */
struct ShadowPanelStyle
{
    juce::Colour shadow1Colour;   // only the alpha reaches the screen (see drawShadowLayer)
    int shadow1Radius = 0;        // blur radius in pixels
    float shadow1Spread = 0.0f;   // the layer's shape is the panel grown by this on every side
    float shadow1Offset = 0.0f;   // downward offset of the layer

    juce::Colour shadow2Colour;
    int shadow2Radius = 0;
    float shadow2Spread = 0.0f;
    float shadow2Offset = 0.0f;

    juce::Colour bodyTopColour;
    juce::Colour bodyBottomColour;
    juce::Colour borderColour;
    juce::Colour sheenColour;     // at the top of the upper sheen band
    juce::Colour shadeColour;     // at the bottom of the lower shade band

    float cornerSize = 18.0f;
    float borderThickness = 1.0f;
};

/** The standard dark panel. */
ShadowPanelStyle getDefaultShadowPanelStyle();

/** A panel derived from a base colour (the preset call-out passes FF4C4C4C). */
ShadowPanelStyle getTintedShadowPanelStyle (juce::Colour base);

/** What a blurred shadow image is cached under. Sizes are whole pixels and the corner size is
    kept in hundredths, so that the sub-pixel differences of one layout share an entry. */
struct ShadowImageKey
{
    int width = 1;        // at least 1
    int height = 1;       // at least 1
    int corner100 = 0;    // corner size x 100, rounded
    int radius = 2;       // at least 2
    juce::uint32 argb = 0;

    static ShadowImageKey make (int width, int height, float cornerSize, juce::Colour colour, int radius) noexcept;

    auto tie() const noexcept { return std::tie (width, height, corner100, radius, argb); }
    bool operator< (const ShadowImageKey& other) const noexcept { return tie() < other.tie(); }
    bool operator== (const ShadowImageKey& other) const noexcept { return tie() == other.tie(); }
};

/** Blurred shadow shapes, rendered once per key and kept. Message thread only: only the message
    thread paints.

    The panels share one through juce::SharedResourcePointer<ShadowImageCache>: every panel holds
    a pointer, so the cache and its images live while any panel does and are freed with the last
    (a host that unloads the plug-in gets the memory back). A separate cache serves tests and
    measurements that must start from nothing. */
class ShadowImageCache
{
public:
    /** The cached image for the key, rendered with renderShadowImage on a miss. */
    juce::Image get (int width, int height, float cornerSize, juce::Colour colour, int radius);

    size_t size() const noexcept { return images.size(); }
    std::vector<ShadowImageKey> keys() const;
    bool contains (const ShadowImageKey& key) const { return images.count (key) != 0; }

private:
    std::map<ShadowImageKey, juce::Image> images;

    JUCE_LEAK_DETECTOR (ShadowImageCache)
};

/** What a panel holds to paint from the shared cache. */
using SharedShadowImageCache = juce::SharedResourcePointer<ShadowImageCache>;

/** Draws the whole panel inside the rounded rectangle r (nothing outside it), with the shadow
    images from the cache. */
void drawShadowPanel (juce::Graphics& g, juce::Rectangle<float> r, const ShadowPanelStyle& style,
                      ShadowImageCache& cache);

/** The same from the shared cache, which keeps its images only while something holds it (every
    panel does); a panel passes the cache it holds instead. */
void drawShadowPanel (juce::Graphics& g, juce::Rectangle<float> r, const ShadowPanelStyle& style);

/** Draws one shadow layer: the panel's shape grown by spread and moved down by offset, blurred
    with the radius. The layer is filled with the graphics context's current fill through the
    alpha of the blurred image; the colour's alpha shapes it, its red, green and blue do not
    show. A transparent colour draws nothing. */
void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour colour,
                      int radius, float spread, float offset, ShadowImageCache& cache);

/** The same from the shared cache (see drawShadowPanel). */
void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour colour,
                      int radius, float spread, float offset);

/** The shared cache's image for the shape (see ShadowImageCache::get); kept only while something
    holds the cache. */
juce::Image getCachedShadowImage (int width, int height, float cornerSize, juce::Colour colour, int radius);

/** Renders one blurred shape: an ARGB image of (width + 2m) x (height + 2m) pixels, with
    m = max(2 * radius + 6, 6), holding the rounded rectangle (m, m, width, height) in the colour,
    blurred with the radius clamped to 2..254. */
juce::Image renderShadowImage (int width, int height, float cornerSize, juce::Colour colour, int radius);
