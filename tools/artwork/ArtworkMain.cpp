// Draws the plug-in's artwork: the four knob images and the editor background, as PNG files.
//
//     vyn_artwork <folder> [--preview]
//
// writes PUMBO_Knob_Red.png, PUMBO_Knob_Orange.png, PUMBO_Knob_Black.png, PUMBO_Knob_White.png
// and VYN_BG.png into the folder (resources/images holds the committed ones). --preview also
// writes preview.png: the background with knobs and top-row bars where the editor puts them, to
// judge the whole at a glance.
//
// Everything is drawn in the editor's design units (752 x 384) and rendered at twice that size,
// so the plug-in stays sharp up to 200 percent. The text uses the typefaces the plug-in embeds.

#include <core/EmbeddedResources.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>
#include <map>

namespace
{
using juce::Colour;
namespace Colours = juce::Colours;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Point;
using juce::Rectangle;

constexpr float designWidth = 752.0f;
constexpr float designHeight = 384.0f;
constexpr float renderScale = 2.0f;

constexpr float pi = juce::MathConstants<float>::pi;

// The knobs turn from 7 to 5 o'clock, JUCE's default rotary range; their images point straight
// up, which is the middle of that range.
constexpr float knobStartAngle = pi * 1.2f - 2.0f * pi;
constexpr float knobEndAngle = pi * 2.8f - 2.0f * pi;

// Shades shared with the interface: the light caption colour and the accent of the version label.
const Colour lightText (0xfff2f0e9);
// The light caption colour is reused for scale ticks, captions, the red, orange and black knob
// pointers, and the preview's bar text.
const Colour accent (0xffec5a37);

// Loads a typeface from font bytes held in memory. The jassert only fires in debug builds; in a
// release build a null pointer is returned to the caller as is.
juce::Typeface::Ptr typefaceFrom (const char* data, int size)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    jassert (typeface != nullptr);
    return typeface;
}

// Tracking is passed as JUCE's extra kerning factor, which is a proportion of the font height. At
// height 8 with 0.32, each letter gets about 2.6 units of extra spacing.
juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height, float tracking = 0.0f)
{
    juce::Font font (typeface);
    font.setHeight (height);
    font.setExtraKerningFactor (tracking);
    return font;
}

// The three embedded typefaces are created when a Typefaces is constructed. main builds a single
// one and hands it by reference to every function that draws text.
struct Typefaces
{
    juce::Typeface::Ptr medium = typefaceFrom (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize);
    juce::Typeface::Ptr bold = typefaceFrom (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize);
    juce::Typeface::Ptr black = typefaceFrom (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize);
};

//==============================================================================
// Knobs

struct KnobStyle
{
    Colour capTop, capBottom;       // the coloured cap, lit from above
    Colour skirtTop, skirtBottom;   // the knurled metal skirt around it
    Colour pointer;
    float knurlLight, knurlDark;    // alpha of the ridges' lit and shaded sides
    // The width in pixels is this factor times the image size. For a 256-pixel red knob, 0.036
    // gives about 9.2 pixels.
    float pointerWidth;             // relative to the image size
};

// Turns a centre and radius into the bounding box that fillEllipse expects.
void fillCircle (Graphics& g, Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

void strokeCircle (Graphics& g, Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f, thickness);
}

void verticalGradient (Graphics& g, Colour top, Colour bottom, float y0, float y1)
{
    g.setGradientFill (ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
}

// Paints one knob into a transparent square image. Every length is a fraction of size, so the 256
// and 128 versions keep the same proportions. Layers go from back to front, each painting over the
// last: shadow, skirt, knurling, rim, groove, cap, rings, dome shading, cap edge, pointer. The
// pointer is drawn straight up, and the plug-in rotates the image for the knob's value.
Image drawKnob (int size, const KnobStyle& style)
{
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);

    const auto s = (float) size;
    const Point<float> c (s * 0.5f, s * 0.5f);
    const float skirtRadius = s * 0.44f;
    const float capRadius = s * 0.345f;

    // Contact shadow, a little below the knob; it ends before the image edge so the corners
    // stay clear.
    {
        // This is a radial gradient centred 0.025 s below the middle. The stops at 0.80 and 0.92
        // keep it fairly dense until close to its radius, so the shadow has a soft but short
        // falloff.
        ColourGradient shadow (Colours::black.withAlpha (0.55f), c.x, c.y + s * 0.025f,
                               Colours::transparentBlack, c.x, c.y + s * 0.025f + s * 0.485f, true);
        shadow.addColour (0.80, Colours::black.withAlpha (0.42f));
        shadow.addColour (0.92, Colours::black.withAlpha (0.12f));
        g.setGradientFill (shadow);
        fillCircle (g, { c.x, c.y + s * 0.025f }, s * 0.485f);
    }

    // Skirt: turned metal with fine knurling.
    verticalGradient (g, style.skirtTop, style.skirtBottom, c.y - skirtRadius, c.y + skirtRadius);
    fillCircle (g, c, skirtRadius);

    {
        // 120 ridges are spaced 3 degrees apart and alternate by index: even ones are light, odd
        // ones dark. The band runs from 0.385 s out to just inside the skirt edge.
        constexpr int ridges = 120;
        const float inner = s * 0.385f;
        const float outer = skirtRadius - s * 0.004f;

        for (int i = 0; i < ridges; ++i)
        {
            const float angle = 2.0f * pi * (float) i / (float) ridges;
            const auto direction = Point<float> (std::sin (angle), -std::cos (angle));
            // Ridges facing the light from above are brighter.
            const float facing = 0.5f + 0.5f * -direction.y;
            g.setColour ((i % 2 == 0 ? Colours::white.withAlpha (style.knurlLight * (0.35f + 0.65f * facing))
                                     : Colours::black.withAlpha (style.knurlDark)));
            g.drawLine ({ c + direction * inner, c + direction * outer }, s * 0.0065f);
        }
    }

    // Rim light on the skirt's edge.
    {
        // The gradient fades to nothing at 0.2 skirt radii below the centre, so only the upper
        // part of the stroked ring catches light.
        ColourGradient rim (Colours::white.withAlpha (0.38f), c.x, c.y - skirtRadius,
                            Colours::white.withAlpha (0.0f), c.x, c.y + skirtRadius * 0.2f, false);
        g.setGradientFill (rim);
        strokeCircle (g, c, skirtRadius - s * 0.003f, s * 0.006f);
    }

    // Groove between skirt and cap.
    g.setColour (Colours::black.withAlpha (0.55f));
    // Two dark discs are drawn slightly larger than the cap, the second shifted 0.008 s downward.
    // The cap painted next covers their middle, leaving a dark ring that is heavier below.
    fillCircle (g, c, capRadius + s * 0.022f);
    g.setColour (Colours::black.withAlpha (0.35f));
    fillCircle (g, { c.x, c.y + s * 0.008f }, capRadius + s * 0.01f);

    // Cap.
    verticalGradient (g, style.capTop, style.capBottom, c.y - capRadius, c.y + capRadius);
    fillCircle (g, c, capRadius);

    // Spun finish: faint concentric rings.
    {
        // The seed comes from the size and the cap colour. Each run therefore draws the same rings
        // for a given knob, while different styles and sizes get different patterns.
        juce::Random random (size * 31 + (int) style.capTop.getARGB());

        // Rings start at 0.02 s and step 0.0085 s until 0.01 s inside the cap. For a 256-pixel
        // knob that means a cap radius of 88.32, steps of 2.176 from 5.12, and roughly 38 rings.
        for (float r = s * 0.02f; r < capRadius - s * 0.01f; r += s * 0.0085f)
        {
            g.setColour ((random.nextBool() ? Colours::white : Colours::black).withAlpha (0.025f + 0.03f * random.nextFloat()));
            strokeCircle (g, c, r, s * 0.003f);
        }
    }

    // Soft top light and a darker lower rim give the cap its dome.
    {
        ColourGradient light (Colours::white.withAlpha (0.30f), c.x, c.y - capRadius * 0.95f,
                              Colours::white.withAlpha (0.0f), c.x, c.y + capRadius * 0.15f, false);
        g.setGradientFill (light);
        fillCircle (g, c, capRadius);

        // A radial gradient that stays transparent out to 78 percent of the cap radius, then
        // darkens to 0.22 at the edge. This gives the dome its darker rim all the way round.
        ColourGradient shade (Colours::black.withAlpha (0.0f), c.x, c.y,
                              Colours::black.withAlpha (0.0f), c.x, c.y + capRadius, true);
        shade.addColour (0.78, Colours::black.withAlpha (0.0f));
        shade.addColour (1.0, Colours::black.withAlpha (0.22f));
        g.setGradientFill (shade);
        fillCircle (g, c, capRadius);
    }

    {
        // A stroked ring that runs from light at the top to dark at the bottom, outlining the cap.
        ColourGradient edge (Colours::white.withAlpha (0.55f), c.x, c.y - capRadius,
                             Colours::black.withAlpha (0.35f), c.x, c.y + capRadius, false);
        g.setGradientFill (edge);
        strokeCircle (g, c, capRadius - s * 0.004f, s * 0.008f);
    }

    // Pointer: a bar on the cap and a notch through the skirt, both straight up.
    const float width = s * style.pointerWidth;
    // For a 256-pixel knob the bar runs from y 47.36 to y 83.2. The notch starts 0.392 s above the
    // centre, which is outside the groove (0.367 s), so it cuts only through the knurled band.
    const juce::Line<float> bar ({ c.x, c.y - capRadius + s * 0.03f }, { c.x, c.y - s * 0.175f });
    const juce::Line<float> notch ({ c.x, c.y - s * 0.392f }, { c.x, c.y - skirtRadius + s * 0.006f });
    // Rounded caps extend each stroke by half its width past both ends.
    const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Builds a single-segment path so that the stroke type's curved joint and rounded end caps are
    // used.
    auto strokeLine = [&g] (juce::Line<float> line, const juce::PathStrokeType& type)
    {
        juce::Path path;
        path.startNewSubPath (line.getStart());
        path.lineTo (line.getEnd());
        g.strokePath (path, type);
    };

    // The dark copy of the bar is drawn first, and the coloured bar then goes on top 0.004 s
    // higher, so the shadow shows just below it. Bright pointers get the stronger 0.35 shadow; the
    // white knob's dark pointer falls below 0.5 brightness and gets 0.18.
    g.setColour (Colours::black.withAlpha (style.pointer.getPerceivedBrightness() > 0.5f ? 0.35f : 0.18f));
    strokeLine (bar.withShortenedStart (0.0f), stroke);
    g.setColour (style.pointer);
    strokeLine ({ bar.getStart().translated (0.0f, -s * 0.004f), bar.getEnd().translated (0.0f, -s * 0.004f) }, stroke);
    // The notch is stroked at 60 percent of the bar's width.
    strokeLine (notch, juce::PathStrokeType (width * 0.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    return image;
}

//==============================================================================
// Background

struct Knob
{
    // Bounds are in design units and match the knob images' placement in the editor. The large
    // flag selects the scale sizes, the 0/100 labels and the caption style.
    Rectangle<float> bounds;
    const char* caption;
    // A knob whose large flag is false is told apart by its caption, and "TONE" is compared as a
    // string.
    bool large;
};

// The main knobs, where the editor places them.
const Knob mainKnobs[] = {
    { { 48, 144, 128, 128 }, "TUBE", true },
    { { 208, 144, 128, 128 }, "TAPE", true },
    { { 368, 176, 64, 64 }, "TONE", false },
    { { 448, 120, 64, 64 }, "INPUT", false },
    { { 448, 232, 64, 64 }, "OUTPUT", false },
};

// The three plates the knobs and the meter sit in.
const Rectangle<float> saturationPlate (20, 76, 330, 280);
// The plates are 280 units tall, from y 76 to 356, just below the top bar's shadow, which ends at
// 76.
const Rectangle<float> tonePlate (358, 76, 242, 280);
const Rectangle<float> outputPlate (608, 76, 128, 280);

// The LED block of the output meter (648, 72, 48 x 272): nine 17-unit LEDs on an 18.5 pitch,
// centred in the meter.
constexpr float meterLedTop = 72.0f + 53.5f;
constexpr float meterLedPitch = 18.5f;
constexpr float meterLedSize = 17.0f;
constexpr float meterLedLeft = 648.0f + 6.25f;
constexpr float meterBlockWidth = 2.0f * meterLedSize + 1.5f;

// LED 0 is the bottom and LED 8 the top. Their centres come out at 282 and 134 respectively.
float ledCentreY (int led) { return meterLedTop + (float) (8 - led) * meterLedPitch + meterLedSize * 0.5f; }

// The last argument turns ellipsis off, so text too wide for its area is not shortened with dots.
void drawText (Graphics& g, const juce::String& text, const juce::Font& font, Colour colour,
               Rectangle<float> area, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

// Engraved text: a dark line above and a faint light line below the letters.
void drawEngravedText (Graphics& g, const juce::String& text, const juce::Font& font, Colour colour,
                       Rectangle<float> area, juce::Justification justification)
{
    // The dark copy is drawn half a unit higher first. The letters in their own colour then cover
    // most of it, so only a thin dark edge shows above them.
    drawText (g, text, font, Colours::black.withAlpha (0.55f), area.translated (0.0f, -0.5f), justification);
    drawText (g, text, font, colour, area, justification);
}

// Draws one recessed plate. The clip is changed only inside the saved-state block, so whatever is
// drawn after the plate is not clipped to its shape.
void drawPlate (Graphics& g, Rectangle<float> r)
{
    constexpr float corner = 12.0f;

    // Recessed into the faceplate: darker body, shadow along the top inner edge, light along the
    // bottom outer edge.
    g.setColour (Colours::white.withAlpha (0.045f));
    // A faint light copy sits one unit lower under the body, leaving a highlight along the bottom
    // edge.
    g.fillRoundedRectangle (r.translated (0.0f, 1.0f), corner);

    verticalGradient (g, Colour (0xff17181b), Colour (0xff1c1d20), r.getY(), r.getBottom());
    g.fillRoundedRectangle (r, corner);

    {
        Graphics::ScopedSaveState state (g);
        juce::Path shape;
        shape.addRoundedRectangle (r, corner);
        g.reduceClipRegion (shape);

        // A 10-unit shadow falls from the top edge into the plate. The rounded clip keeps it
        // inside the corners.
        verticalGradient (g, Colours::black.withAlpha (0.45f), Colours::black.withAlpha (0.0f), r.getY(), r.getY() + 10.0f);
        g.fillRect (r.withHeight (10.0f));

        // A gentle pool of light in the upper half.
        ColourGradient glow (Colours::white.withAlpha (0.035f), r.getCentreX(), r.getY() + r.getHeight() * 0.35f,
                             Colours::white.withAlpha (0.0f), r.getCentreX() + r.getWidth() * 0.6f, r.getY() + r.getHeight() * 0.35f, true);
        // The radial glow is centred at 35 percent of the plate's height and its radius is 60
        // percent of the plate's width.
        g.setGradientFill (glow);
        g.fillRect (r);
    }

    g.setColour (Colours::black.withAlpha (0.6f));
    // The outline is drawn 0.25 units inside the plate so the 0.75-wide stroke sits mostly within
    // its edge.
    g.drawRoundedRectangle (r.reduced (0.25f), corner, 0.75f);
}

void drawPlateHeader (Graphics& g, const Typefaces& typefaces, Rectangle<float> plate, const juce::String& text)
{
    const auto font = fontFrom (typefaces.bold, 8.0f, 0.32f);
    const float y = plate.getY() + 13.0f;
    const float textWidth = font.getStringWidthFloat (text);
    const float cx = plate.getCentreX();

    // The text box is the measured string width plus 4 units of padding on each side, 12 tall and
    // centred on y.
    drawText (g, text, font, Colour (0xff85878d), { cx - textWidth * 0.5f - 4.0f, y - 6.0f, textWidth + 8.0f, 12.0f },
              juce::Justification::centred);

    // Hairlines either side of the header.
    const float gap = textWidth * 0.5f + 10.0f;
    // Each hairline starts 10 units beyond the text and ends at the smaller of 70 units further
    // out or 18 units inside the plate edge. On the 128-wide output plate the limit is 46 from the
    // centre, and if that leaves less than 6 units of line, none is drawn.
    const float reach = juce::jmin (plate.getWidth() * 0.5f - 18.0f, gap + 70.0f);

    if (reach > gap + 6.0f)
    {
        for (auto side : { -1.0f, 1.0f })
        {
            const float a = cx + side * gap;
            const float b = cx + side * reach;
            ColourGradient line (Colours::white.withAlpha (0.16f), a, y, Colours::white.withAlpha (0.0f), b, y, false);
            g.setGradientFill (line);
            // min and max keep the left-hand rectangle's width positive even though a lies to the
            // right of b there. The gradient still fades outward, away from the text.
            g.fillRect (Rectangle<float>::leftTopRightBottom (juce::jmin (a, b), y - 0.25f, juce::jmax (a, b), y + 0.5f));
        }
    }
}

// Angle 0 points straight up and angles grow clockwise, which matches the knob angles. For
// example, pi/2 gives the point directly to the right of the centre.
Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    return centre + Point<float> (std::sin (angle), -std::cos (angle)) * radius;
}

// Draws what sits behind and around one knob in the background: the socket, the scale, the end
// labels and the caption. All measures come from the knob's width in design units.
void drawKnobSurround (Graphics& g, const Typefaces& typefaces, const Knob& knob)
{
    const auto c = knob.bounds.getCentre();
    const float size = knob.bounds.getWidth();
    // 0.44 is the skirt radius that drawKnob uses, so the socket follows the knob's outline. For a
    // 128-unit knob the body radius is 56.32.
    const float body = size * 0.44f;

    // The socket the knob sits in.
    {
        ColourGradient socket (Colours::black.withAlpha (0.55f), c.x, c.y, Colours::black.withAlpha (0.0f),
                               c.x, c.y + body + size * 0.11f, true);
        socket.addColour (0.82, Colours::black.withAlpha (0.42f));
        g.setGradientFill (socket);
        // For a 128 knob the socket's radius is 56.32 + 14.08 = 70.4.
        fillCircle (g, c, body + size * 0.11f);

        ColourGradient lip (Colours::black.withAlpha (0.5f), c.x, c.y - body, Colours::white.withAlpha (0.08f), c.x, c.y + body, false);
        g.setGradientFill (lip);
        strokeCircle (g, c, body + size * 0.045f, 0.8f);
    }

    // Scale: eleven ticks, the ends and the middle longer and brighter.
    const float inner = body + (knob.large ? 9.0f : 6.0f);
    const float minorOuter = inner + (knob.large ? 4.0f : 3.0f);
    const float majorOuter = inner + (knob.large ? 7.0f : 5.0f);

    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i == 0 || i == 5 || i == 10;
        // The ticks are 28.8 degrees apart. Tick 5 lands at angle 0, straight up, which is where
        // the knob images point.
        const float angle = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / 10.0f;
        g.setColour (lightText.withAlpha (major ? 0.62f : 0.30f));
        g.drawLine ({ onCircle (c, inner, angle), onCircle (c, major ? majorOuter : minorOuter, angle) },
                    major ? 1.3f : 0.9f);
    }

    // A thin arc joins the ticks.
    {
        juce::Path arc;
        // The arc uses the same clockwise-from-top angles as onCircle and lies 2 units inside
        // where the ticks start.
        arc.addCentredArc (c.x, c.y, inner - 2.0f, inner - 2.0f, 0.0f, knobStartAngle, knobEndAngle, true);
        g.setColour (lightText.withAlpha (0.10f));
        g.strokePath (arc, juce::PathStrokeType (0.75f));
    }

    const auto scaleFont = fontFrom (typefaces.medium, knob.large ? 8.0f : 7.0f, 0.05f);
    const auto scaleColour = Colour (0xff7e8086);

    if (knob.large)
    {
        // Both large knobs blend from 0 to 100 percent.
        const float labelRadius = majorOuter + 8.0f;
        // Each label is centred in a 24 x 10 box, 8 units beyond the major ticks' ends, at the two
        // end angles.
        const auto left = onCircle (c, labelRadius, knobStartAngle);
        const auto right = onCircle (c, labelRadius, knobEndAngle);
        drawText (g, "0", scaleFont, scaleColour, { left.x - 12.0f, left.y - 5.0f, 24.0f, 10.0f }, juce::Justification::centred);
        drawText (g, "100", scaleFont, scaleColour, { right.x - 12.0f, right.y - 5.0f, 24.0f, 10.0f }, juce::Justification::centred);
    }

    // The caption: under the large knobs and the tone knob, to the right of input and output.
    const juce::String caption (knob.caption);

    if (knob.large)
    {
        const auto font = fontFrom (typefaces.bold, 14.0f, 0.30f);
        drawEngravedText (g, caption, font, lightText.withAlpha (0.92f),
                          { c.x - 60.0f, knob.bounds.getBottom() + 18.0f, 120.0f, 18.0f }, juce::Justification::centred);
    }
    else if (caption == "TONE")
    {
        const auto font = fontFrom (typefaces.bold, 10.5f, 0.28f);
        drawEngravedText (g, caption, font, lightText.withAlpha (0.9f),
                          { c.x - 40.0f, knob.bounds.getBottom() + 14.0f, 80.0f, 14.0f }, juce::Justification::centred);

        const auto signFont = fontFrom (typefaces.bold, 9.0f);
        const auto minus = onCircle (c, majorOuter + 6.0f, knobStartAngle);
        const auto plus = onCircle (c, majorOuter + 6.0f, knobEndAngle);
        // The minus sign is written as UTF-8 bytes, so fromUTF8 is needed for them to be read as a
        // single character.
        drawText (g, juce::String::fromUTF8 ("\xe2\x80\x93"), signFont, scaleColour, { minus.x - 6.0f, minus.y - 5.0f, 12.0f, 10.0f }, juce::Justification::centred);
        drawText (g, "+", signFont, scaleColour, { plus.x - 6.0f, plus.y - 5.0f, 12.0f, 10.0f }, juce::Justification::centred);
    }
    else
    {
        const auto font = fontFrom (typefaces.bold, 10.5f, 0.28f);
        const float x = knob.bounds.getRight() + 12.0f;
        drawEngravedText (g, caption, font, lightText.withAlpha (0.9f), { x, c.y - 11.0f, 80.0f, 14.0f },
                          juce::Justification::centredLeft);
        // The dB line sits just below the caption, which is centred 4 units above the knob's
        // centre.
        drawText (g, "dB", fontFrom (typefaces.medium, 7.5f, 0.12f), scaleColour, { x, c.y + 3.0f, 80.0f, 10.0f },
                  juce::Justification::centredLeft);
    }
}

// Draws the meter's fixed parts: the well the LEDs sit in, a threshold label and side ticks for
// each LED row, and the channel and unit labels. Rows line up with the LEDs in the preview because
// both use ledCentreY and the same constants.
void drawMeterScale (Graphics& g, const Typefaces& typefaces)
{
    // The LEDs' thresholds in dBFS, bottom to top.
    const char* labels[] = { "-50", "-40", "-30", "-24", "-18", "-12", "-7", "-3", "0" };
    // The labels are indexed by LED number, so labels[0] belongs to the bottom row.
    const auto font = fontFrom (typefaces.medium, 7.5f, 0.04f);

    // A dark well behind the LEDs.
    const Rectangle<float> well (meterLedLeft - 5.0f, meterLedTop - 5.0f, meterBlockWidth + 10.0f,
                                 9.0f * meterLedSize + 8.0f * 1.5f + 10.0f);
    g.setColour (Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (well.translated (0.0f, 1.0f), 5.0f);
    g.setColour (Colour (0xff0e0f10));
    g.fillRoundedRectangle (well, 5.0f);
    verticalGradient (g, Colours::black.withAlpha (0.6f), Colours::black.withAlpha (0.0f), well.getY(), well.getY() + 6.0f);
    g.fillRoundedRectangle (well.withHeight (6.0f), 5.0f);

    for (int led = 0; led < 9; ++led)
    {
        const float y = ledCentreY (led);
        // Labels for LEDs 5 to 8, "-12" and above, use the brighter grey.
        const bool hot = led >= 5;
        drawText (g, labels[led], font, hot ? Colour (0xffa9abb0) : Colour (0xff7e8086),
                  { 610.0f, y - 5.0f, 30.0f, 10.0f }, juce::Justification::centredRight);

        g.setColour (lightText.withAlpha (0.22f));
        // Short ticks sit at each LED row, one on each side of the well.
        g.fillRect (Rectangle<float> (well.getX() - 4.5f, y - 0.35f, 3.0f, 0.7f));
        g.fillRect (Rectangle<float> (well.getRight() + 1.5f, y - 0.35f, 3.0f, 0.7f));
    }

    const auto channelFont = fontFrom (typefaces.bold, 8.0f, 0.1f);
    // The well ends at 295.5, so the L and R labels start at 301.5, each centred over its LED
    // column.
    const float labelY = well.getBottom() + 6.0f;
    drawText (g, "L", channelFont, Colour (0xff8e9096), { meterLedLeft, labelY, meterLedSize, 10.0f }, juce::Justification::centred);
    drawText (g, "R", channelFont, Colour (0xff8e9096), { meterLedLeft + meterLedSize + 1.5f, labelY, meterLedSize, 10.0f },
              juce::Justification::centred);
    drawText (g, "dBFS", fontFrom (typefaces.medium, 7.0f, 0.12f), Colour (0xff6e7076),
              { 640.0f, labelY + 16.0f, 64.0f, 10.0f }, juce::Justification::centred);
}

// Paints the 64-unit top bar: its shading, the lip and the shadow onto the faceplate, the slots
// behind the top-row controls, and the mark with its brand lines. drawBackground calls it last.
void drawTopBar (Graphics& g, const Typefaces& typefaces)
{
    const Rectangle<float> bar (0, 0, designWidth, 64);

    verticalGradient (g, Colour (0xff1b1c1f), Colour (0xff131416), 0.0f, 64.0f);
    g.fillRect (bar);

    // Light catches the top edge; a crisp lip separates the bar from the faceplate below.
    g.setColour (Colours::white.withAlpha (0.05f));
    g.fillRect (Rectangle<float> (0.0f, 0.0f, designWidth, 0.75f));
    g.setColour (Colours::black.withAlpha (0.8f));
    // The lines at 63.25 and 64 form the lip. The shadow below runs to y 76, where the plates
    // begin.
    g.fillRect (Rectangle<float> (0.0f, 63.25f, designWidth, 0.75f));
    g.setColour (Colours::white.withAlpha (0.07f));
    g.fillRect (Rectangle<float> (0.0f, 64.0f, designWidth, 0.75f));
    verticalGradient (g, Colours::black.withAlpha (0.32f), Colours::black.withAlpha (0.0f), 64.75f, 76.0f);
    g.fillRect (Rectangle<float> (0.0f, 64.75f, designWidth, 11.25f));

    // Recessed slots behind the top row: "<", preset, ">" | A B | + | BYP.
    const Rectangle<float> slots[] = {
        Rectangle<float>::leftTopRightBottom (172, 15, 516, 49),
        Rectangle<float>::leftTopRightBottom (528, 15, 596, 49),
        Rectangle<float>::leftTopRightBottom (608, 15, 642, 49),
        Rectangle<float>::leftTopRightBottom (654, 15, 704, 49),
    };

    // Each slot is expanded by 3 units. It gets a faint light copy 0.75 lower and then a
    // near-black fill, which makes it look recessed.
    for (auto slot : slots)
    {
        const auto r = slot.expanded (3.0f);
        g.setColour (Colours::white.withAlpha (0.055f));
        g.fillRoundedRectangle (r.translated (0.0f, 0.75f), 15.0f);
        g.setColour (Colour (0xff0b0c0d));
        g.fillRoundedRectangle (r, 15.0f);
    }

    // Product mark.
    const auto mark = fontFrom (typefaces.black, 36.0f, 0.06f);
    const Rectangle<float> markArea (20.0f, 12.0f, 90.0f, 40.0f);
    // The black copy, one unit lower, is the mark's drop shadow.
    drawText (g, "VYN", mark, Colours::black.withAlpha (0.6f), markArea.translated (0.0f, 1.0f), juce::Justification::centredLeft);
    {
        ColourGradient face (Colour (0xfffbfaf6), 0.0f, 18.0f, Colour (0xffc9c7c0), 0.0f, 46.0f, false);
        g.setGradientFill (face);
        g.setFont (mark);
        // The face is drawn with g.drawText directly because the drawText helper would replace the
        // gradient fill with a solid colour.
        g.drawText ("VYN", markArea, juce::Justification::centredLeft, false);
    }

    const float markWidth = mark.getStringWidthFloat ("VYN");
    // The accent block and the brand lines start 8 units after the measured width of the mark, so
    // they follow the mark if its font changes.
    const float x = 20.0f + markWidth + 8.0f;

    // A small accent block marks the brand line.
    g.setColour (accent);
    g.fillRoundedRectangle (x, 21.0f, 2.5f, 22.0f, 1.0f);

    drawText (g, "LUMBREX", fontFrom (typefaces.bold, 8.0f, 0.32f), accent, { x + 8.0f, 20.0f, 80.0f, 11.0f },
              juce::Justification::centredLeft);
    drawText (g, "HARMONIC", fontFrom (typefaces.medium, 7.5f, 0.22f), Colour (0xff9a9ca1), { x + 8.0f, 31.0f, 80.0f, 7.0f },
              juce::Justification::centredLeft);
    drawText (g, "COLOUR", fontFrom (typefaces.medium, 7.5f, 0.22f), Colour (0xff9a9ca1), { x + 8.0f, 38.0f, 80.0f, 7.0f },
              juce::Justification::centredLeft);
}

// Writes straight into the pixels of an area of the image. The same delta goes onto red, green and
// blue, clamped to 0 to 255, and alpha is left untouched.
void addGrain (Image& image, juce::Rectangle<int> area, float amount, int seed)
{
    // Fine horizontal brushing: each row drifts slowly in brightness, with a little noise.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    juce::Random random (seed);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // With amount 2.2, rowBias lies within plus or minus 1.1 and each streak within plus or
        // minus 0.66. The shift is rounded, so a channel moves by 2 levels at most.
        const float rowBias = (random.nextFloat() - 0.5f) * amount;
        float streak = 0.0f;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // A new streak is drawn at each absolute x that is a multiple of 64. If the area does
            // not start on such a column, its first pixels keep a streak of 0.
            if ((x & 63) == 0)
                streak = (random.nextFloat() - 0.5f) * amount * 0.6f;

            const float delta = rowBias + streak;
            const auto colour = pixels.getPixelColour (x, y);
            const auto shift = [delta] (juce::uint8 v)
            { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v + delta)); };
            pixels.setPixelColour (x, y, Colour (shift (colour.getRed()), shift (colour.getGreen()), shift (colour.getBlue()), colour.getAlpha()));
        }
    }
}

// The background is 1504 x 768 pixels and starts transparent. The faceplate is filled first, grain
// is added to those pixels, and everything else is then painted on top in design units.
Image drawBackground (const Typefaces& typefaces)
{
    Image image (Image::ARGB, (int) (designWidth * renderScale), (int) (designHeight * renderScale), true);

    {
        // This Graphics lives in its own block and is gone before addGrain opens the pixel data.
        Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (renderScale));

        // Faceplate: dark graphite, a touch lighter behind the controls.
        verticalGradient (g, Colour (0xff2a2b2f), Colour (0xff1e1f22), 64.0f, designHeight);
        g.fillRect (Rectangle<float> (0.0f, 0.0f, designWidth, designHeight));
    }

    // Because grain is applied before the plates, text and top bar, only the faceplate shows the
    // brushing, plus whatever shows through later translucent layers. The fixed seed makes every
    // run identical.
    addGrain (image, { 0, 0, image.getWidth(), image.getHeight() }, 2.2f, 7);

    Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (renderScale));

    {
        // Radial light centred at (300, 170) with a radius of 460, kept below the top bar.
        ColourGradient light (Colours::white.withAlpha (0.05f), 300.0f, 170.0f,
                              Colours::white.withAlpha (0.0f), 760.0f, 170.0f, true);
        g.setGradientFill (light);
        g.fillRect (Rectangle<float> (0.0f, 64.0f, designWidth, designHeight - 64.0f));

        // Darker towards the lower edge and the sides.
        verticalGradient (g, Colours::black.withAlpha (0.0f), Colours::black.withAlpha (0.28f), 300.0f, designHeight);
        // The lower edge darkens from y 300 down to the bottom.
        g.fillRect (Rectangle<float> (0.0f, 300.0f, designWidth, designHeight - 300.0f));

        for (auto side : { 0.0f, 1.0f })
        {
            const float edge = side * designWidth;
            const float inside = edge + (side == 0.0f ? 40.0f : -40.0f);
            ColourGradient vignette (Colours::black.withAlpha (0.22f), edge, 0.0f, Colours::black.withAlpha (0.0f), inside, 0.0f, false);
            g.setGradientFill (vignette);
            // Each side vignette is 40 units wide and starts at y 64. min and max keep the
            // right-hand rectangle's width positive.
            g.fillRect (Rectangle<float>::leftTopRightBottom (juce::jmin (edge, inside), 64.0f, juce::jmax (edge, inside), designHeight));
        }
    }

    // The order matters: plates first, then their headers, the knob surrounds, the meter and
    // finally the top bar, each painting over what came before.
    drawPlate (g, saturationPlate);
    drawPlate (g, tonePlate);
    drawPlate (g, outputPlate);

    drawPlateHeader (g, typefaces, saturationPlate, "SATURATION");
    drawPlateHeader (g, typefaces, tonePlate, "TONE & GAIN");
    drawPlateHeader (g, typefaces, outputPlate, "OUTPUT");

    for (const auto& knob : mainKnobs)
        drawKnobSurround (g, typefaces, knob);

    drawMeterScale (g, typefaces);
    drawTopBar (g, typefaces);

    return image;
}

//==============================================================================

const KnobStyle redKnob { Colour (0xffe5533c), Colour (0xffa3231a), Colour (0xff4a4b50), Colour (0xff151618),
                          lightText, 0.10f, 0.30f, 0.036f };
const KnobStyle orangeKnob { Colour (0xfffaa148), Colour (0xffd1661b), Colour (0xff4a4b50), Colour (0xff151618),
                             lightText, 0.10f, 0.30f, 0.036f };
const KnobStyle blackKnob { Colour (0xff46474c), Colour (0xff1c1d20), Colour (0xff36373b), Colour (0xff0e0f10),
                            lightText, 0.08f, 0.35f, 0.052f };
// The white knob's dark pointer gives it the lighter pointer shadow in drawKnob.
const KnobStyle whiteKnob { Colour (0xfffbfbf8), Colour (0xffc9cac7), Colour (0xffd9d9d5), Colour (0xff7d7e82),
                            Colour (0xff1c1c1c), 0.20f, 0.16f, 0.052f };

// The old file is deleted first, because JUCE's FileOutputStream writes on from the end of an
// existing file. The function returns false if the stream did not open or the PNG encoding failed.
bool writePng (const Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// The background with knobs and plain top-row bars laid where the editor puts them.
Image drawPreview (const Image& background, const Typefaces& typefaces, const std::map<juce::String, Image>& knobs)
{
    // Works on a copy, so the background that was already written stays untouched.
    Image preview = background.createCopy();
    Graphics g (preview);
    g.addTransform (juce::AffineTransform::scale (renderScale));
    g.setImageResamplingQuality (Graphics::highResamplingQuality);

    // Each main knob is paired with a key into the knob image map. positions runs in parallel
    // through index, one value per knob.
    const std::pair<Knob, const char*> placed[] = {
        { mainKnobs[0], "red" }, { mainKnobs[1], "orange" }, { mainKnobs[2], "white" },
        { mainKnobs[3], "black" }, { mainKnobs[4], "black" },
    };
    const float positions[] = { 0.35f, 0.6f, 0.5f, 0.5f, 0.42f };
    int index = 0;

    for (const auto& [knob, type] : placed)
    {
        const auto& image = knobs.at (type);
        // A position of 0.35 gives -144 + 0.35 x 288 = -43.2 degrees.
        const float angle = knobStartAngle + positions[index++] * (knobEndAngle - knobStartAngle);
        // TUBE is 128 units wide and its image 256 pixels, so k is 0.5. The small knobs are 64
        // over 128, also 0.5. After the renderScale transform each image lands at exactly one
        // pixel per pixel.
        const float k = knob.bounds.getWidth() / (float) image.getWidth();
        // The image is rotated about its own centre in image pixels first, then scaled into design
        // units, then moved to the knob's top-left corner.
        g.drawImageTransformed (image, juce::AffineTransform::rotation (angle, image.getWidth() * 0.5f, image.getHeight() * 0.5f)
                                           .scaled (k)
                                           .translated (knob.bounds.getX(), knob.bounds.getY()));
    }

    // These rectangles fill the slots drawn in drawTopBar. For example, "<", the preset and ">"
    // together cover the first slot, from 172 to 516.
    const std::pair<Rectangle<float>, const char*> bars[] = {
        { { 172, 15, 34, 34 }, "<" }, { { 206, 15, 276, 34 }, "Default" }, { { 482, 15, 34, 34 }, ">" },
        { { 528, 15, 34, 34 }, "A" }, { { 562, 15, 34, 34 }, "B" }, { { 608, 15, 34, 34 }, "+" }, { { 654, 15, 50, 34 }, "BYP" },
    };

    for (const auto& [r, text] : bars)
    {
        g.setColour (Colour (0xff383838));
        g.fillRect (r);
        // "B" is drawn in dark text and every other bar in the light caption colour.
        drawText (g, text, fontFrom (typefaces.medium, 17.0f), juce::String (text) == "B" ? Colour (0xff1c1c1c) : lightText, r,
                  juce::Justification::centred);
    }

    // LEDs, some lit.
    for (int led = 0; led < 9; ++led)
        for (int column = 0; column < 2; ++column)
        {
            // Same row geometry as ledCentreY. The right column is offset by 17 + 1.5 units.
            const Rectangle<float> r (meterLedLeft + (float) column * (meterLedSize + 1.5f),
                                      meterLedTop + (float) (8 - led) * meterLedPitch, meterLedSize, meterLedSize);
            g.setColour (Colour (0xe64c4c4c));
            g.fillRect (r);
            const Colour on = led == 8 ? Colour (0xffbe1e2d) : led >= 5 ? Colour (0xfff15a29) : Colours::white;

            // The left column lights LEDs 0 to 4, with LED 4 at half strength. The right column
            // lights 0 to 5, with LED 5 at half.
            if (led < 5 + column)
            {
                g.setColour (on.withAlpha (led == 4 + column ? 0.5f : 1.0f));
                g.fillRect (r);
            }
        }

    return preview;
}
} // namespace

// Exits with 2 on a usage error, 1 if the folder cannot be created or any write fails, and 0
// otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyn_artwork <output folder> [--preview]\n";
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    // Only the second argument is checked for --preview.
    const bool preview = argc > 2 && juce::String (argv[2]) == "--preview";

    // createDirectory reports success when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const Typefaces typefaces;
    // The large knobs are 256 pixels and the small ones 128, twice their 128 and 64 unit sizes in
    // the design.
    std::map<juce::String, Image> knobs {
        { "red", drawKnob (256, redKnob) },
        { "orange", drawKnob (256, orangeKnob) },
        { "black", drawKnob (128, blackKnob) },
        { "white", drawKnob (128, whiteKnob) },
    };

    const auto background = drawBackground (typefaces);

    // These point into the map and the local background, both of which outlive the loop below.
    const std::pair<const char*, const Image*> outputs[] = {
        { "PUMBO_Knob_Red.png", &knobs["red"] },
        { "PUMBO_Knob_Orange.png", &knobs["orange"] },
        { "PUMBO_Knob_Black.png", &knobs["black"] },
        { "PUMBO_Knob_White.png", &knobs["white"] },
        { "VYN_BG.png", &background },
    };

    // Writing stops at the first failure, and the files written before it are left in place.
    for (const auto& [name, image] : outputs)
    {
        if (! writePng (*image, folder.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }

    // A failed preview write returns 1 without a message.
    if (preview && ! writePng (drawPreview (background, typefaces, knobs), folder.getChildFile ("preview.png")))
        return 1;

    return 0;
}
