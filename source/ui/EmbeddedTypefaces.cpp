#include "EmbeddedTypefaces.h"

#include "JuceCompat.h"

#include <core/EmbeddedResources.h>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** An embedded font read by FreeType straight from memory.

    JUCE's own typeface for font data on these systems takes its FreeType face from the
    process-wide list of installed fonts, and making that list opens every font file on the
    machine: a third of a second on a plain system, seconds on a desktop full of fonts, all spent
    in the first editor window of a process. This typeface needs no list. It turns outlines,
    advances and kerning into glyphs exactly as JUCE's does, one character at a time as text asks
    for it, so text looks the same.

    One difference: a printable character the font lacks is left to JUCE's fallback typeface,
    where JUCE's own draws the font's empty box. Message thread only, as every typeface JUCE
    draws with. */
class MemoryFontTypeface final : public juce::CustomTypeface
{
public:
    MemoryFontTypeface (const void* data, size_t size)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = {};
            return;
        }

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
        {
            face = {};
            return;
        }

        if (FT_Select_Charmap (face, ft_encoding_unicode) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        unitsPerHeight = (float) (face->ascender - face->descender);
        setCharacteristics (face->family_name, face->style_name, (float) face->ascender / unitsPerHeight, L' ');
    }

    ~MemoryFontTypeface() override
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool isValid() const noexcept { return face != nullptr && unitsPerHeight > 0.0f; }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        if (! isValid())
            return false;

        const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

        // Control characters (line breaks, tabs) reach the typeface whenever text is laid out:
        // like JUCE's own typeface, give them the font's .notdef glyph (glyph 0) instead of
        // asking the fallback, which would build the list of the system's fonts for every
        // dialog with a line break.
        if (glyphIndex == 0 && ! isControlCharacter (character))
            return false;

        if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != ft_glyph_format_outline)
            return false;

        const auto scale = 1.0f / unitsPerHeight;
        juce::Path shape;

        if (! addOutline (shape, face->glyph->outline, scale))
            return false;

        addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerningAfter (character, glyphIndex);

        return true;
    }

private:
    static bool isControlCharacter (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0);
    }

    // Quadratic, cubic and straight segments as FreeType's outline tags describe them; the same
    // path JUCE's own typeface builds from an outline.
    static bool addOutline (juce::Path& shape, const FT_Outline& outline, float scaleX)
    {
        const auto scaleY = -scaleX;
        const auto* contours = outline.contours;
        const auto* tags = outline.tags;
        const auto* points = outline.points;

        for (int c = 0; c < outline.n_contours; ++c)
        {
            const int startPoint = c == 0 ? 0 : contours[c - 1] + 1;
            const int endPoint = contours[c];

            for (int p = startPoint; p <= endPoint; ++p)
            {
                auto x = scaleX * (float) points[p].x;
                auto y = scaleY * (float) points[p].y;

                if (p == startPoint)
                {
                    if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                    {
                        auto x2 = scaleX * (float) points[endPoint].x;
                        auto y2 = scaleY * (float) points[endPoint].y;

                        if (FT_CURVE_TAG (tags[endPoint]) != FT_Curve_Tag_On)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }

                        shape.startNewSubPath (x2, y2);
                    }
                    else
                    {
                        shape.startNewSubPath (x, y);
                    }
                }

                if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
                {
                    if (p != startPoint)
                        shape.lineTo (x, y);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                {
                    const int nextIndex = p == endPoint ? startPoint : p + 1;
                    auto x2 = scaleX * (float) points[nextIndex].x;
                    auto y2 = scaleY * (float) points[nextIndex].y;

                    if (FT_CURVE_TAG (tags[nextIndex]) == FT_Curve_Tag_Conic)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    else
                    {
                        ++p;
                    }

                    shape.quadraticTo (x, y, x2, y2);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
                {
                    const int next1 = p + 1;
                    const int next2 = p == endPoint - 1 ? startPoint : p + 2;

                    if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_Curve_Tag_Cubic
                        || FT_CURVE_TAG (tags[next2]) != FT_Curve_Tag_On)
                        return false;

                    shape.cubicTo (x, y,
                                   scaleX * (float) points[next1].x, scaleY * (float) points[next1].y,
                                   scaleX * (float) points[next2].x, scaleY * (float) points[next2].y);
                    p += 2;
                }
            }

            shape.closeSubPath();
        }

        return true;
    }

    // Every pair that starts with this character, against every character the font maps.
    void addKerningAfter (juce::juce_wchar character, FT_UInt glyphIndex)
    {
        FT_UInt rightGlyphIndex = 0;
        auto rightCharCode = FT_Get_First_Char (face, &rightGlyphIndex);

        while (rightGlyphIndex != 0)
        {
            FT_Vector kerning;

            if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, ft_kerning_unscaled, &kerning) == 0 && kerning.x != 0)
                addKerningPair (character, (juce::juce_wchar) rightCharCode, (float) kerning.x / unitsPerHeight);

            rightCharCode = FT_Get_Next_Char (face, rightCharCode, &rightGlyphIndex);
        }
    }

    FT_Library library {};
    FT_Face face {};
    float unitsPerHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (MemoryFontTypeface)
};
#endif

juce::Typeface::Ptr createTypeface (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

#if JUCE_LINUX || JUCE_BSD
    // The embedded data lives as long as the process: the face reads it in place.
    auto typeface = std::make_unique<MemoryFontTypeface> (data, (size_t) size);
    return typeface->isValid() ? juce::Typeface::Ptr (typeface.release()) : nullptr;
#else
    // Elsewhere JUCE hands font data to the system's own font engine, which keeps no list to build.
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
#endif
}

/** The four typefaces, made together on first use. JUCE deletes the store when it shuts down
    (in a plug-in, when the last instance goes), so that a host that unloads the plug-in gets the
    memory back and a debug build reports no leaked typeface; a font still holding one keeps it
    alive until the font goes, and a later call makes the store anew. */
class EmbeddedTypefaceStore final : private juce::DeletedAtShutdown
{
public:
    EmbeddedTypefaceStore() = default;
    ~EmbeddedTypefaceStore() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr montserratMedium { createTypeface (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize) };
    const juce::Typeface::Ptr montserratLight { createTypeface (BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize) };
    const juce::Typeface::Ptr montserratBold { createTypeface (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize) };
    const juce::Typeface::Ptr jostBlack { createTypeface (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize) };

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaceStore, false)

private:
    JUCE_DECLARE_NON_COPYABLE (EmbeddedTypefaceStore)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaceStore)
} // namespace

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    return EmbeddedTypefaceStore::getInstance()->montserratMedium;
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    return EmbeddedTypefaceStore::getInstance()->montserratLight;
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    return EmbeddedTypefaceStore::getInstance()->montserratBold;
}

juce::Typeface::Ptr getJostBlackTypeface()
{
    return EmbeddedTypefaceStore::getInstance()->jostBlack;
}

void preloadEmbeddedTypefaces()
{
    EmbeddedTypefaceStore::getInstance();
}

const juce::String& getMontserratFamilyName()
{
    static const juce::String name ("Montserrat");
    return name;
}

const juce::String& getMontserratLightFamilyName()
{
    static const juce::String name ("Montserrat Light");
    return name;
}

const juce::String& getJostFamilyName()
{
    static const juce::String name ("Jost");
    return name;
}

juce::Font makeMontserratMediumFont (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getMontserratFamilyName(), height, false, getMontserratMediumTypeface(), false);
}

juce::Font makeMontserratMediumFontCopy (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getMontserratFamilyName(), height, false, getMontserratMediumTypeface(), true);
}

juce::Font makeMontserratBoldFont (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getMontserratFamilyName(), height, true, getMontserratBoldTypeface(), false);
}

juce::Font makeMontserratBoldFontCopy (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getMontserratFamilyName(), height, true, getMontserratBoldTypeface(), true);
}

juce::Font makeMontserratLightFont (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getMontserratLightFamilyName(), height, false, getMontserratLightTypeface(), true);
}

juce::Font makeJostBlackFont (float height)
{
    preloadEmbeddedTypefaces();
    return Lumbrex::compat::makeFont (getJostFamilyName(), height, false, getJostBlackTypeface(), false);
}

juce::Typeface::Ptr pickEmbeddedTypeface (const juce::Font& font)
{
    preloadEmbeddedTypefaces();

    const auto name = font.getTypefaceName();

    if (! name.containsIgnoreCase ("montserrat"))
        return name.containsIgnoreCase ("jost") ? getJostBlackTypeface() : getMontserratMediumTypeface();

    if (name.containsIgnoreCase ("light"))
        return getMontserratLightTypeface();

    return font.isBold() ? getMontserratBoldTypeface() : getMontserratMediumTypeface();
}
