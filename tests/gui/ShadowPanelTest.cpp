// Shadow panels: the two styles, which blurred images a panel asks the cache for, and what the
// panel puts on screen (only inside its rounded rectangle, shadow layers in the context's fill).

#include "GuiTestSupport.h"

#include <ui/DialogContents.h>
#include <ui/EphemeralOverlay.h>
#include <ui/InfoPanel.h>
#include <ui/PresetCalloutContent.h>
#include <ui/ShadowPanel.h>

#include <algorithm>
#include <optional>

using namespace vyn::test;

namespace
{
std::string describe (const ShadowImageKey& key)
{
    // A key prints as (width, height, corner in hundredths, radius, colour in hex), so failures
    // read in the same form as the expected lists.
    return juce::String::formatted ("(%d, %d, %d, %d, ", key.width, key.height, key.corner100, key.radius).toStdString()
           + juce::String::toHexString ((juce::int64) key.argb).toUpperCase().toStdString() + ")";
}

std::vector<std::string> describe (std::vector<ShadowImageKey> keys)
{
    std::vector<std::string> result;

    for (const auto& key : keys)
        result.push_back (describe (key));

    // The list is sorted so the order of cache entries plays no part in the comparison.
    std::sort (result.begin(), result.end());
    return result;
}

ShadowPanelStyle withCorner (ShadowPanelStyle style, float corner)
{
    style.cornerSize = corner;
    return style;
}

/** A style whose body, sheen, shade and border are invisible: only the shadow layers draw. */
ShadowPanelStyle shadowsOnly (ShadowPanelStyle style)
{
    // Only the four body and edge colours are cleared. The shadow layers keep their own colours
    // and geometry.
    style.bodyTopColour = style.bodyBottomColour = juce::Colours::transparentBlack;
    style.borderColour = style.sheenColour = style.shadeColour = juce::Colours::transparentBlack;
    return style;
}

} // namespace

TEST (ShadowPanelStyles, StandardStyle)
{
    const auto style = getDefaultShadowPanelStyle();
    // Both shadow layers are pure black, and only their alpha differs.
    EXPECT_EQ (style.shadow1Colour.getARGB(), 0x7a000000u);
    EXPECT_EQ (style.shadow1Radius, 52);
    EXPECT_EQ (style.shadow1Spread, 8.0f);
    EXPECT_EQ (style.shadow1Offset, 16.0f);
    EXPECT_EQ (style.shadow2Colour.getARGB(), 0x3b000000u);
    EXPECT_EQ (style.shadow2Radius, 32);
    EXPECT_EQ (style.shadow2Spread, 4.0f);
    EXPECT_EQ (style.shadow2Offset, 5.0f);
    EXPECT_EQ (style.bodyTopColour, juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f));
    EXPECT_EQ (style.bodyBottomColour, juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f));
    EXPECT_EQ (style.borderColour, juce::Colours::white.withAlpha (0.2f));
    EXPECT_EQ (style.sheenColour, juce::Colours::white.withAlpha (0.1f));
    EXPECT_EQ (style.shadeColour.getARGB(), 0x3d000000u);
    EXPECT_EQ (style.cornerSize, 18.0f);
    EXPECT_EQ (style.borderThickness, 1.0f);
}

TEST (ShadowPanelStyles, TintedStyleColoursFollowTheBase)
{
    struct Case
    {
        juce::uint32 base, shadow2, bodyTop, bodyBottom;
    };

    // Channels: shadow 2 and body top move towards white (keeping 0.8064516 and 0.862069 of the
    // distance), the body bottom is scaled by 0.8064516; all truncated. The base's alpha plays
    // no part.
    const Case cases[] {
        { 0xff4c4c4c, 0x246e6e6e, 0xe6646464, 0xd63d3d3d },
        { 0xffffffff, 0x24ffffff, 0xe6ffffff, 0xd6cdcdcd },
        { 0xff000000, 0x24313131, 0xe6232323, 0xd6000000 },
        { 0xff102030, 0x243e4b58, 0xe6303e4c, 0xd60c1926 },
        { 0x00102030, 0x243e4b58, 0xe6303e4c, 0xd60c1926 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.base).toStdString());
        const auto style = getTintedShadowPanelStyle (juce::Colour (c.base));
        EXPECT_EQ (style.shadow2Colour.getARGB(), c.shadow2);
        EXPECT_EQ (style.bodyTopColour.getARGB(), c.bodyTop);
        EXPECT_EQ (style.bodyBottomColour.getARGB(), c.bodyBottom);

        // Every tinted style uses the same layer geometry and edge colours, whatever the base.
        EXPECT_EQ (style.shadow1Colour.getARGB(), 0x4c000000u);
        EXPECT_EQ (style.shadow1Radius, 36);
        EXPECT_EQ (style.shadow1Spread, 5.0f);
        EXPECT_EQ (style.shadow1Offset, 10.0f);
        EXPECT_EQ (style.shadow2Radius, 24);
        EXPECT_EQ (style.shadow2Spread, 2.0f);
        EXPECT_EQ (style.shadow2Offset, 2.0f);
        EXPECT_EQ (style.borderColour.getARGB(), 0x2effffffu);
        EXPECT_EQ (style.sheenColour.getARGB(), 0x08ffffffu);
        EXPECT_EQ (style.shadeColour.getARGB(), 0x2e000000u);
        EXPECT_EQ (style.cornerSize, 18.0f);
        EXPECT_EQ (style.borderThickness, 1.0f);
    }
}

TEST (ShadowImageCacheKeys, OneEntryPerLayerSizeCornerRadiusAndColour)
{
    auto transparentFirst = getDefaultShadowPanelStyle();
    // An alpha of 0 should make the first layer skip the cache altogether.
    transparentFirst.shadow1Colour = juce::Colour (0x00ff0000);

    auto smallRadii = getDefaultShadowPanelStyle();
    smallRadii.shadow1Radius = 0;
    smallRadii.shadow2Radius = 1;

    struct Case
    {
        const char* name;
        juce::Rectangle<float> panel;
        ShadowPanelStyle style;
        std::vector<std::string> keys;
    };

    // A 240 x 296 panel gets key sizes of panel + 2 × spread: 240 + 16 = 256 for the outer layer
    // (spread 8) and 240 + 8 = 248 for the inner layer (spread 4). The offset is not part of the
    // key.
    const auto standard12 = withCorner (getDefaultShadowPanelStyle(), 12.0f);

    // The corner is kept in hundredths, so 12 becomes 1200 and 12.004 also rounds to 1200. The
    // tinted spreads of 5 and 2 give 210 and 204 for a 200-pixel width. The default corner of 18
    // gives 1800.
    const Case cases[] {
        { "standard 240 x 296", { 0, 0, 240, 296 }, standard12,
          { "(248, 304, 1200, 32, 3B000000)", "(256, 312, 1200, 52, 7A000000)" } },
        { "standard 250 x 167", { 0, 0, 250, 167 }, standard12,
          { "(258, 175, 1200, 32, 3B000000)", "(266, 183, 1200, 52, 7A000000)" } },
        { "sub-pixel position and size round to the same entries", { 0.3f, 0.7f, 240.4f, 295.6f },
          withCorner (getDefaultShadowPanelStyle(), 12.004f),
          { "(248, 304, 1200, 32, 3B000000)", "(256, 312, 1200, 52, 7A000000)" } },
        { "corner in hundredths", { 0, 0, 240, 296 }, withCorner (getDefaultShadowPanelStyle(), 12.5f),
          { "(248, 304, 1250, 32, 3B000000)", "(256, 312, 1250, 52, 7A000000)" } },
        { "tinted call-out", { 0, 0, 200, 100 }, withCorner (getTintedShadowPanelStyle (juce::Colour (0xff4c4c4c)), 12.0f),
          { "(204, 104, 1200, 24, 246E6E6E)", "(210, 110, 1200, 36, 4C000000)" } },
        { "a transparent layer is skipped", { 0, 0, 100, 60 }, transparentFirst, { "(108, 68, 1800, 32, 3B000000)" } },
        { "radii below 2 count as 2", { 0, 0, 100, 60 }, smallRadii,
          { "(108, 68, 1800, 2, 3B000000)", "(116, 76, 1800, 2, 7A000000)" } },
        { "a panel smaller than nothing still has a 1-pixel shape", { 0, 0, 0, 0 },
          withCorner (shadowsOnly (getDefaultShadowPanelStyle()), 0.0f),
          { "(16, 16, 0, 52, 7A000000)", "(8, 8, 0, 32, 3B000000)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShadowImageCache cache;
        const auto paint = [&] (juce::Graphics& g) { drawShadowPanel (g, c.panel, c.style, cache); };

        // The first paint fills the cache. The two paints after it must add no entries.
        renderWith (320, 340, paint);
        EXPECT_EQ (describe (cache.keys()), c.keys);

        const auto imagesAfterFirstPaint = cache.size();
        renderWith (320, 340, paint);
        renderWith (320, 340, paint);
        EXPECT_EQ (cache.size(), imagesAfterFirstPaint) << "a later paint rendered a shadow again";
    }
}

TEST (ShadowImageCacheKeys, SameKeyGivesTheSameImage)
{
    ShadowImageCache cache;
    const auto first = cache.get (100, 50, 12.0f, juce::Colour (0x7a000000), 52);
    // 12.001 rounds to the same 1200 hundredths, so the same image is returned, sharing its pixel
    // data.
    const auto again = cache.get (100, 50, 12.001f, juce::Colour (0x7a000000), 52);
    EXPECT_EQ (first.getPixelData(), again.getPixelData());
    EXPECT_EQ (cache.size(), 1u);

    // The colour is part of the key, so a new colour makes a second entry.
    const auto otherColour = cache.get (100, 50, 12.0f, juce::Colour (0x7aff0000), 52);
    EXPECT_NE (first.getPixelData(), otherColour.getPixelData());
    EXPECT_EQ (cache.size(), 2u);
}

// Every kind of panel paints from one shared cache. It lives while any panel does, so that panels
// opened later find their shadows rendered, and goes with its images when the last panel goes,
// so that nothing of it outlives a closed editor or an unloaded plug-in.
TEST (ShadowImageCacheLifetime, PanelsShareOneCacheThatGoesWithTheLastPanel)
{
    // These are the keys an InfoPanel of 240 x 296 should produce, with corner 12 and spreads 8
    // and 4.
    const auto outerShadow = ShadowImageKey::make (256, 312, 12.0f, juce::Colour (0x7a000000), 52);
    const auto innerShadow = ShadowImageKey::make (248, 304, 12.0f, juce::Colour (0x3b000000), 32);

    juce::Image keptByTheTest;
    {
        auto first = std::make_unique<InfoPanel>();
        auto second = std::make_unique<InfoPanel>();
        first->setSize (240, 296);
        second->setSize (240, 296);

        renderComponent (*first);

        {
            // Taking a handle adds a reference: two panels plus this handle make 3.
            const SharedShadowImageCache cache;
            EXPECT_EQ (cache.getReferenceCount(), 3) << "each panel holds the cache";
            EXPECT_TRUE (cache->contains (outerShadow));
            EXPECT_TRUE (cache->contains (innerShadow));
            const auto size = cache->size();

            renderComponent (*second);
            renderComponent (*first);
            EXPECT_EQ (cache->size(), size) << "the second panel rendered its shadows again";

            // A get with an existing key returns the cached image instead of rendering a new one.
            keptByTheTest = cache->get (240 + 16, 296 + 16, 12.0f, juce::Colour (0x7a000000), 52);
            EXPECT_EQ (keptByTheTest.getReferenceCount(), 2) << "the cache's entry and the test's copy";
        }

        // One panel left keeps everything.
        first.reset();
        {
            const SharedShadowImageCache cache;
            EXPECT_EQ (cache.getReferenceCount(), 2);
            EXPECT_TRUE (cache->contains (outerShadow));
        }
        // One panel still holds the cache, so the cache's entry still references the image.
        EXPECT_EQ (keptByTheTest.getReferenceCount(), 2);
    }

    // The last panel gone, the cache has let go of its images; the next user starts afresh.
    EXPECT_EQ (keptByTheTest.getReferenceCount(), 1);
    // With no holder left, a new handle starts an empty cache that it alone holds.
    const SharedShadowImageCache afterwards;
    EXPECT_EQ (afterwards.getReferenceCount(), 1);
    EXPECT_EQ (afterwards->size(), 0u);
}

TEST (ShadowImageCacheLifetime, EveryKindOfPanelHoldsTheSharedCache)
{
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> make;
    } panels[] = {
        { "information panel", [] () -> std::unique_ptr<juce::Component> { return std::make_unique<InfoPanel>(); } },
        { "dialog", [] () -> std::unique_ptr<juce::Component>
          { return std::make_unique<QelDialog::ConfirmContent> ("TITLE", "Message", "OK", "CANCEL"); } },
        { "preset call-out", [] () -> std::unique_ptr<juce::Component>
          {
              // Empty items and null callbacks are enough to build the call-out for this check.
              return std::make_unique<QelDialog::PresetCalloutContent> (std::vector<PresetMenuItem> {}, nullptr, nullptr, nullptr,
                                                             false, nullptr, nullptr);
          } },
        { "overlay", [] () -> std::unique_ptr<juce::Component>
          {
              auto overlay = std::make_unique<EphemeralOverlay>();
              overlay->setShadowPanelMode (true);
              return overlay;
          } },
    };

    for (const auto& panel : panels)
    {
        SCOPED_TRACE (panel.name);
        juce::Image shadow;
        {
            auto component = panel.make();
            component->setSize (200, 120);
            renderComponent (*component);

            const SharedShadowImageCache cache;
            // The count of 2 is the panel plus this handle.
            EXPECT_EQ (cache.getReferenceCount(), 2) << "the panel holds the cache";
            ASSERT_FALSE (cache->keys().empty()) << "the panel painted its shadows from the shared cache";
            const auto key = cache->keys().front();
            // The key's fields are fed back into get, with the corner converted back from
            // hundredths, so the existing entry is returned.
            shadow = cache->get (key.width, key.height, (float) key.corner100 / 100.0f, juce::Colour (key.argb), key.radius);
        }

        // Once the panel is gone, only the test's copy holds the image.
        EXPECT_EQ (shadow.getReferenceCount(), 1) << "the cache went with the panel";
    }
}

TEST (ShadowImages, RenderedShapeSitsInsideItsMargin)
{
    struct Case
    {
        int radius, margin;
    };

    // In each case the margin is 2 × radius + 6: 10, 70 and 110.
    const Case cases[] { { 2, 10 }, { 32, 70 }, { 52, 110 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.radius);
        const auto image = renderShadowImage (60, 40, 12.0f, juce::Colour (0xff000000), c.radius);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (image.getWidth(), 60 + 2 * c.margin);
        EXPECT_EQ (image.getHeight(), 40 + 2 * c.margin);

        // The blur fades out within the margin and is symmetric about the shape's centre.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() / 2).getAlpha(), 0);
        const int cx = c.margin + 30, cy = c.margin + 20;
        EXPECT_GT (image.getPixelAt (cx, cy).getAlpha(), 0);
        // The pixels just outside the left and right edges, and likewise the top and bottom edges,
        // match within 1, which shows the blur is symmetric.
        EXPECT_NEAR (image.getPixelAt (c.margin - 1, cy).getAlpha(),
                     image.getPixelAt (c.margin + 60, cy).getAlpha(), 1);
        EXPECT_NEAR (image.getPixelAt (cx, c.margin - 1).getAlpha(),
                     image.getPixelAt (cx, c.margin + 40).getAlpha(), 1);
    }

    // Radius 0 is rendered (and placed, below) as radius 2.
    const auto zero = renderShadowImage (60, 40, 12.0f, juce::Colour (0xff000000), 0);
    EXPECT_EQ (zero.getWidth(), 60 + 2 * 6);
}

TEST (ShadowImages, LayerLandsOnTheGrownAndOffsetShape)
{
    // Radius 1 counts as 2 (margin 10). With full alpha the blurred shape's middle stays solid,
    // and its half-alpha edge lies on the grown, offset rectangle.
    ShadowImageCache cache;
    const juce::Rectangle<float> panel (30, 20, 60, 40);
    const float spread = 4.0f, offset = 6.0f;

    const auto image = renderWith (160, 120, [&] (juce::Graphics& g)
                                   { drawShadowLayer (g, panel, 0.0f, juce::Colour (0xff000000), 1, spread, offset, cache); });

    // 60 + 2 × 4 = 68 and 40 + 2 × 4 = 48, with corner 0 and radius 1 stored as 2.
    ASSERT_EQ (describe (cache.keys()), std::vector<std::string> { "(68, 48, 0, 2, FF000000)" });

    const auto shape = panel.expanded (spread).translated (0.0f, offset).toNearestInt(); // 26, 22, 68, 48
    EXPECT_EQ (image.getPixelAt (shape.getCentreX(), shape.getCentreY()).getAlpha(), 255);
    // The blurred edge lands near half alpha. The wide tolerance allows for the blur's profile.
    EXPECT_NEAR (image.getPixelAt (shape.getX(), shape.getCentreY()).getAlpha(), 160, 40);
    EXPECT_NEAR (image.getPixelAt (shape.getRight() - 1, shape.getCentreY()).getAlpha(), 160, 40);
    EXPECT_NEAR (image.getPixelAt (shape.getCentreX(), shape.getY()).getAlpha(), 160, 40);
    EXPECT_NEAR (image.getPixelAt (shape.getCentreX(), shape.getBottom() - 1).getAlpha(), 160, 40);
    // Drawn pixels reach 2 pixels beyond the shape, one blur radius.
    EXPECT_EQ (opaqueBounds (image), shape.expanded (2));
}

TEST (ShadowPanelPainting, NothingOutsideTheRoundedRectangle)
{
    struct Case
    {
        const char* name;
        ShadowPanelStyle style;
        juce::Rectangle<float> panel;
    };

    const Case cases[] {
        { "standard, corner 12", withCorner (getDefaultShadowPanelStyle(), 12.0f), { 20, 15, 200, 130 } },
        { "standard, corner 18", getDefaultShadowPanelStyle(), { 20.5f, 15.25f, 120, 90 } },
        { "tinted, corner 12", withCorner (getTintedShadowPanelStyle (juce::Colour (0xff4c4c4c)), 12.0f), { 10, 30, 230, 100 } },
        { "shadow layers only", shadowsOnly (getDefaultShadowPanelStyle()), { 20, 15, 200, 130 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShadowImageCache cache;
        const auto image = renderWith (260, 180, [&] (juce::Graphics& g) { drawShadowPanel (g, c.panel, c.style, cache); });

        // Every pixel the rounded rectangle touches at all, anti-aliased edges included.
        const auto touched = renderWith (260, 180, [&] (juce::Graphics& g)
                                         {
                                             g.setColour (juce::Colours::white);
                                             g.fillRoundedRectangle (c.panel, c.style.cornerSize);
                                         });

        int outsideDrawn = 0, insideDrawn = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (image.getPixelAt (x, y).getAlpha() == 0)
                    continue;

                // A drawn pixel that the mask leaves untouched counts as drawn outside the panel.
                if (touched.getPixelAt (x, y).getAlpha() == 0)
                    ++outsideDrawn;
                else
                    ++insideDrawn;
            }

        EXPECT_EQ (outsideDrawn, 0);
        EXPECT_GT (insideDrawn, 0);

        // The panel's own bounding-box corners are outside its rounded corners.
        const auto box = c.panel.getSmallestIntegerContainer();
        EXPECT_EQ (image.getPixelAt (box.getX(), box.getY()).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (box.getRight() - 1, box.getBottom() - 1).getAlpha(), 0);
    }
}

TEST (ShadowPanelPainting, ShadowLayersTakeTheContextFillNotTheirOwnColour)
{
    // Only the alpha of a layer's colour reaches the screen. The tinted style's second layer is
    // light grey, yet with the default fill every shadow pixel is black.
    const auto style = shadowsOnly (withCorner (getTintedShadowPanelStyle (juce::Colour (0xff4c4c4c)), 12.0f));
    const juce::Rectangle<float> panel (10, 10, 200, 120);

    struct Case
    {
        const char* name;
        std::optional<juce::Colour> contextColour;
        juce::Colour expected;
    };

    const Case cases[] {
        { "default fill", std::nullopt, juce::Colours::black },
        { "caller's red", juce::Colours::red, juce::Colours::red },
        { "caller's blue", juce::Colour (0xff2040ff), juce::Colour (0xff2040ff) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShadowImageCache cache;
        const auto image = renderWith (220, 140, [&] (juce::Graphics& g)
                                       {
                                           if (c.contextColour)
                                               g.setColour (*c.contextColour);

                                           drawShadowPanel (g, panel, style, cache);
                                       });

        // The layers are offset downwards, so their shadow shows near the panel's bottom (y 120,
        // inside 10 to 130).
        const auto bottomMiddle = image.getPixelAt (110, 120);
        // This ASSERT makes sure there is enough alpha for the colour comparison to mean anything.
        ASSERT_GT (bottomMiddle.getAlpha(), 20);
        EXPECT_NEAR (bottomMiddle.getRed(), c.expected.getRed(), 4);
        EXPECT_NEAR (bottomMiddle.getGreen(), c.expected.getGreen(), 4);
        EXPECT_NEAR (bottomMiddle.getBlue(), c.expected.getBlue(), 4);
    }
}

TEST (ShadowPanelPainting, LayerWithoutAlphaDrawsNothing)
{
    ShadowImageCache cache;
    const auto image = renderWith (100, 80, [&] (juce::Graphics& g)
                                   {
                                       drawShadowLayer (g, { 10, 10, 60, 40 }, 8.0f, juce::Colour (0x00000000), 12, 2.0f, 3.0f, cache);
                                   });

    EXPECT_TRUE (opaqueBounds (image).isEmpty());
    // A layer with zero alpha neither draws nor adds a cache entry.
    EXPECT_EQ (cache.size(), 0u);
}

TEST (InfoPanel, PaintsADarkTranslucentPanelWithALightBorder)
{
    InfoPanel panel;
    panel.setSize (240, 160);
    const auto image = renderComponent (panel);

    // Outside the 12-pixel corner arcs nothing is drawn.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (239, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 159).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (239, 159).getAlpha(), 0);

    // The body is dark and mostly opaque; the border at the left edge is lighter than the body
    // beside it.
    const auto centre = image.getPixelAt (120, 80);
    EXPECT_GT (centre.getAlpha(), 200);
    EXPECT_LT (luminance (centre), 0.1f);
    // The pixel at x 0 is the border, and x 4 is the body beside it.
    EXPECT_GT (luminance (image.getPixelAt (0, 80)), luminance (image.getPixelAt (4, 80)) + 0.05f);

    // Sheen at the top, shade and shadows at the bottom.
    EXPECT_LT (luminance (image.getPixelAt (120, 150)), luminance (image.getPixelAt (120, 8)));
}
