#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <core/EmbeddedResources.h>
#include <processor/PluginProcessor.h>
#include <ui/DialogContents.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/PumboLookAndFeel.h>
#include <ui/QelGlobalLNF.h>

#include "FontFileCounter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace vyn::test;

namespace
{
using Getter = juce::Typeface::Ptr (*)();
using Maker = juce::Font (*) (float);

juce::Image renderText (const juce::Font& font, const juce::String& text = "Harmonic Vyn 0123")
{
    return renderWith (220, 40, [&] (juce::Graphics& g)
                       {
                           g.setColour (juce::Colours::white);
                           g.setFont (font);
                           g.drawText (text, 0, 0, 220, 40, juce::Justification::centredLeft, false);
                       });
}

juce::Image renderLabel (juce::Label& label)
{
    label.setSize (220, 40);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    return renderComponent (label);
}

int inkedPixels (const juce::Image& image)
{
    return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 128; });
}
} // namespace

TEST (EmbeddedTypefaces, LoadAndAreSharedAcrossCalls)
{
    const struct
    {
        Getter get;
        const char* family;
    } cases[] = {
        { getMontserratMediumTypeface, "Montserrat" },
        { getMontserratLightTypeface, "Montserrat" },
        { getMontserratBoldTypeface, "Montserrat" },
        { getJostBlackTypeface, "Jost" },
    };

    std::set<juce::Typeface*> distinct;

    for (const auto& c : cases)
    {
        const auto typeface = c.get();
        ASSERT_NE (typeface, nullptr);
        SCOPED_TRACE (typeface->getName() + " " + typeface->getStyle());
        EXPECT_TRUE (typeface->getName().startsWith (c.family));
        EXPECT_EQ (c.get(), typeface) << "the same object on every call";
        distinct.insert (typeface.get());
    }

    EXPECT_EQ (distinct.size(), 4u);
    EXPECT_EQ (getMontserratFamilyName(), "Montserrat");
    EXPECT_EQ (getMontserratLightFamilyName(), "Montserrat Light");
    EXPECT_EQ (getJostFamilyName(), "Jost");
    EXPECT_EQ (&getMontserratFamilyName(), &getMontserratFamilyName());
}

TEST (EmbeddedTypefaces, FontMakersBindTheirTypefaceAtTheHeight)
{
    const struct
    {
        const char* name;
        Maker make;
        Getter typeface;
        bool bold;
    } cases[] = {
        { "makeMontserratMediumFont", makeMontserratMediumFont, getMontserratMediumTypeface, false },
        { "makeMontserratMediumFontCopy", makeMontserratMediumFontCopy, getMontserratMediumTypeface, false },
        { "makeMontserratBoldFont", makeMontserratBoldFont, getMontserratBoldTypeface, true },
        { "makeMontserratBoldFontCopy", makeMontserratBoldFontCopy, getMontserratBoldTypeface, true },
        { "makeMontserratLightFont", makeMontserratLightFont, getMontserratLightTypeface, false },
        { "makeJostBlackFont", makeJostBlackFont, getJostBlackTypeface, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto font = c.make (17.5f);
        EXPECT_FLOAT_EQ (font.getHeight(), 17.5f);
        EXPECT_EQ (font.getTypefacePtr(), c.typeface());
        EXPECT_EQ (font.isBold(), c.bold);
        EXPECT_EQ (font.getTypefaceName(), c.typeface()->getName());
        EXPECT_EQ (font.getTypefaceStyle(), c.typeface()->getStyle());
    }

    // JUCE 7 has no per-font fallback switch: the copies are their namesakes.
    EXPECT_EQ (makeMontserratMediumFontCopy (12.0f), makeMontserratMediumFont (12.0f));
    EXPECT_EQ (makeMontserratBoldFontCopy (12.0f), makeMontserratBoldFont (12.0f));
}

TEST (EmbeddedTypefaces, EachRendersTextInItsOwnShapes)
{
    const Maker makers[] = { makeMontserratMediumFont, makeMontserratBoldFont, makeMontserratLightFont, makeJostBlackFont };
    std::vector<juce::Image> images;

    for (auto make : makers)
    {
        images.push_back (renderText (make (22.0f)));
        EXPECT_GT (inkedPixels (images.back()), 200);
    }

    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = i + 1; j < images.size(); ++j)
            EXPECT_FALSE (imagesMatch (images[i], images[j], 32, 50)) << i << " and " << j;

    // Heavier weights put down more ink.
    EXPECT_LT (inkedPixels (images[2]), inkedPixels (images[0]));
    EXPECT_LT (inkedPixels (images[0]), inkedPixels (images[1]));
}

TEST (EmbeddedTypefaces, PickedByFamilyName)
{
    const struct
    {
        juce::Font font;
        Getter expected;
    } cases[] = {
        { juce::Font ("MONTSERRAT LIGHT", 14.0f, juce::Font::plain), getMontserratLightTypeface },
        { juce::Font ("Montserrat Light", 14.0f, juce::Font::bold), getMontserratLightTypeface },
        { juce::Font ("Montserrat", 14.0f, juce::Font::bold), getMontserratBoldTypeface },
        { juce::Font ("montserrat", 14.0f, juce::Font::plain), getMontserratMediumTypeface },
        { juce::Font ("Montserrat", 14.0f, juce::Font::italic), getMontserratMediumTypeface },
        { juce::Font ("Jost", 14.0f, juce::Font::plain), getJostBlackTypeface },
        { juce::Font ("jost", 14.0f, juce::Font::bold), getJostBlackTypeface },
        { juce::Font ("Arial", 14.0f, juce::Font::plain), getMontserratMediumTypeface },
        { juce::Font ("Arial", 14.0f, juce::Font::bold), getMontserratMediumTypeface },
        { juce::Font (14.0f), getMontserratMediumTypeface },
    };

    QelGlobalLNF global;
    PumboLookAndFeel knobs;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName() + (c.font.isBold() ? " bold" : ""));
        EXPECT_EQ (pickEmbeddedTypeface (c.font), c.expected());
        EXPECT_EQ (global.getTypefaceForFont (c.font), c.expected());
        EXPECT_EQ (knobs.getTypefaceForFont (c.font), c.expected());
    }
}

// JUCE resolves a font without a typeface of its own through the default look-and-feel, not
// through the look-and-feel of the component drawing it. While the editor's look-and-feel exists
// such fonts must come out in Montserrat Medium all the same.
//
// JUCE 7 also caches laid-out text by font name, size and text (not by typeface), so each phase
// below draws texts of its own.
TEST (EmbeddedTypefaces, PlainLabelComesOutInMontserratMedium)
{
    ASSERT_FALSE (Lumbrex::ui::ScopedEmbeddedTypefaceDefault::isActive());
    const auto& juceDefault = juce::LookAndFeel::getDefaultLookAndFeel();

    const auto referenceLabel = [] (const juce::String& text)
    {
        juce::Label reference ("reference", text);
        reference.setFont (makeMontserratMediumFont (15.0f));
        return renderLabel (reference);
    };

    juce::Label before ("plain", "Before any editor 42");
    const auto beforeImage = renderLabel (before);
    ASSERT_FALSE (imagesMatch (beforeImage, referenceLabel ("Before any editor 42")))
        << "the system's font must differ for this test to tell";
    EXPECT_NE (juce::Font (15.0f).getTypefacePtr(), getMontserratMediumTypeface());

    {
        PumboLookAndFeel editorLookAndFeel;
        EXPECT_TRUE (Lumbrex::ui::ScopedEmbeddedTypefaceDefault::isActive());

        juce::Label plain ("plain", "Harmonic Vyn 0123");
        const auto plainImage = renderLabel (plain);
        saveForInspection (plainImage, "plain-label");
        EXPECT_TRUE (imagesMatch (plainImage, referenceLabel ("Harmonic Vyn 0123")));

        // Inside the editor, with the editor's look-and-feel inherited.
        juce::Component editor;
        editor.setLookAndFeel (&editorLookAndFeel);
        juce::Label child ("child", "Tube 12.50");
        editor.addAndMakeVisible (child);
        EXPECT_TRUE (imagesMatch (renderLabel (child), referenceLabel ("Tube 12.50")));
        editor.removeChildComponent (&child);
        editor.setLookAndFeel (nullptr);

        EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), getMontserratMediumTypeface());

        // A font whose style was changed loses its typeface; it comes back by its family name.
        auto restyled = makeMontserratMediumFont (15.0f);
        restyled.setBold (true);
        EXPECT_EQ (restyled.getTypefacePtr(), getMontserratBoldTypeface());

        // A second editor shares the default; closing it leaves the first one's in place.
        {
            PumboLookAndFeel second;
        }
        EXPECT_TRUE (Lumbrex::ui::ScopedEmbeddedTypefaceDefault::isActive());
        EXPECT_EQ (juce::Font (13.5f).getTypefacePtr(), getMontserratMediumTypeface());
    }

    // The last editor gone, JUCE's own default and its fonts are back.
    EXPECT_FALSE (Lumbrex::ui::ScopedEmbeddedTypefaceDefault::isActive());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &juceDefault);
    EXPECT_NE (juce::Font (14.0f).getTypefacePtr(), getMontserratMediumTypeface());
    juce::Label after ("plain", "Before any editor 42");
    EXPECT_TRUE (imagesMatch (renderLabel (after), beforeImage));
}

namespace
{
struct EmbeddedFont
{
    const char* name;
    const char* data;
    int size;
    Getter typeface;
};

const EmbeddedFont embeddedFonts[] = {
    { "Montserrat Medium", BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize, getMontserratMediumTypeface },
    { "Montserrat Light", BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize, getMontserratLightTypeface },
    { "Montserrat Bold", BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize, getMontserratBoldTypeface },
    { "Jost Black", BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize, getJostBlackTypeface },
};

/** Whether the font data maps the character to a glyph of its own. */
bool fontHasCharacter (const EmbeddedFont& font, juce::juce_wchar c)
{
    FT_Library library {};
    FT_Face face {};

    if (FT_Init_FreeType (&library) != 0)
        return false;

    bool found = false;

    if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (font.data), font.size, 0, &face) == 0)
    {
        FT_Select_Charmap (face, ft_encoding_unicode);
        found = FT_Get_Char_Index (face, (FT_ULong) c) != 0;
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return found;
}

/** Control characters that text layout hands to a typeface, then printable ASCII, Latin-1 and
    the punctuation that preset names and captions use: those of them the font has. */
juce::Array<juce::juce_wchar> charactersToCompare (const EmbeddedFont& font)
{
    juce::Array<juce::juce_wchar> characters { '\t', '\n', '\r' };

    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        characters.add (c);

    for (juce::juce_wchar c = 0xa0; c <= 0xff; ++c)
        characters.add (c);

    for (juce::juce_wchar c : { 0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2026, 0x20ac })
        characters.add (c);

    characters.removeIf ([&] (juce::juce_wchar c) { return c >= 0x20 && ! fontHasCharacter (font, c); });
    return characters;
}

/** JUCE's fallback typeface, as its typefaces ask for it. */
struct FallbackTypeface : juce::Typeface
{
    using juce::Typeface::getFallbackTypeface;
};

/** Exit codes of the fresh process below. */
enum FreshProcessResult
{
    noFontFileOpened = 0,
    fontFilesOpenedByTheInterface = 1,
    counterSeesNoFontLoading = 2
};

/** Runs in a fresh process: makes and paints what a user sees first (the editor at 100 % and
    200 %, a dialog with a text field, a pop-up menu item, a label in JUCE's default font) and
    tells whether any font file was opened meanwhile. Then it builds JUCE's list of the system's
    fonts on purpose, to prove that the counter sees such opening at all. */
[[noreturn]] void openInterfaceAndExit()
{
    int result = noFontFileOpened;

    {
        VantorraVynAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        renderComponent (*editor);
        renderComponent (*editor, 2.0f);

        QelDialog::PresetNameContent dialog ("SAVE PRESET", "Name the preset:", "My Preset");
        dialog.setSize (640, 224);
        renderComponent (dialog, 2.0f);

        renderWith (200, 30, [&] (juce::Graphics& g)
                    {
                        dialog.dialogLookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, false,
                                                                    "Select All", "Ctrl+A", nullptr, nullptr);
                    });

        juce::Label plain ("plain", "Default font 0123");
        plain.setSize (200, 30);
        renderComponent (plain);

        const auto opened = vyn::test::fontFilesOpened();
        std::fprintf (stderr, "font files opened by the interface: %d\n", opened);

        if (opened != 0)
            result = fontFilesOpenedByTheInterface;
    }

    if (result == noFontFileOpened)
    {
        const auto families = juce::Font::findAllTypefaceNames();
        std::fprintf (stderr, "font files opened for JUCE's list of %d families: %d\n", families.size(), vyn::test::fontFilesOpened());

        if (! families.isEmpty() && vyn::test::fontFilesOpened() == 0)
            result = counterSeesNoFontLoading;
    }

    std::fflush (stderr);
    testHome().deleteRecursively();   // _Exit skips the test main's clean-up
    std::_Exit (result);
}
} // namespace

// Opening the first window of a process must not wait for JUCE to read every font installed on
// the machine. The check needs a process in which nothing has drawn text yet, so it runs in a
// fresh one.
TEST (EmbeddedTypefacesDeathTest, FirstInterfaceOfAProcessOpensNoFontFile)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (openInterfaceAndExit(), testing::ExitedWithCode (noFontFileOpened), "font files opened by the interface: 0");
}

/** Runs in a fresh process: shuts JUCE's singletons down as JUCE does when the last plug-in
    instance goes, and tells whether the typefaces were let go (a debug build reports any object
    still alive at exit as a leak). */
[[noreturn]] void shutDownAndExit()
{
    const auto typeface = getMontserratMediumTypeface();
    const auto holdersBefore = typeface->getReferenceCount();
    juce::DeletedAtShutdown::deleteAll();
    const auto holdersAfter = typeface->getReferenceCount();
    const auto remade = getMontserratMediumTypeface();

    std::fprintf (stderr, "holders before %d, after %d, made anew %s\n", holdersBefore, holdersAfter,
                  remade != nullptr && remade != typeface ? "yes" : "no");
    std::fflush (stderr);
    testHome().deleteRecursively();
    std::_Exit (0);
}

TEST (EmbeddedTypefacesDeathTest, ReleasedWhenJuceShutsDownAndMadeAnewAfterwards)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (shutDownAndExit(), testing::ExitedWithCode (0), "holders before 2, after 1, made anew yes");
}

// The typefaces read by FreeType from the embedded data must draw exactly what JUCE's own
// typeface for the same data draws: the same outlines, advances, kerning and metrics.
TEST (EmbeddedTypefaces, GlyphsAdvancesAndKerningAreThoseOfJuceOwnTypeface)
{
    for (const auto& font : embeddedFonts)
    {
        SCOPED_TRACE (font.name);
        const auto characters = charactersToCompare (font);
        EXPECT_GT (characters.size(), 150);
        const auto ours = font.typeface();
        const auto juces = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (ours->getName(), juces->getName());
        EXPECT_EQ (ours->getStyle(), juces->getStyle());
        EXPECT_EQ (ours->getAscent(), juces->getAscent());
        EXPECT_EQ (ours->getDescent(), juces->getDescent());

        juce::String differentOutlines, differentAdvances;
        int differentPairs = 0;

        for (auto c : characters)
        {
            juce::Path ourPath, jucePath;
            ours->getOutlineForGlyph ((int) c, ourPath);
            juces->getOutlineForGlyph ((int) c, jucePath);

            if (ourPath != jucePath)
                differentOutlines << juce::String::toHexString ((int) c) << " ";

            const auto text = juce::String::charToString (c);

            if (ours->getStringWidth (text) != juces->getStringWidth (text))
                differentAdvances << juce::String::toHexString ((int) c) << " ";
        }

        // Every ordered pair of printable ASCII characters, laid out as text.
        for (juce::juce_wchar first = 0x20; first < 0x7f; ++first)
        {
            for (juce::juce_wchar second = 0x20; second < 0x7f; ++second)
            {
                const auto pair = juce::String::charToString (first) + juce::String::charToString (second);
                juce::Array<int> ourGlyphs, juceGlyphs;
                juce::Array<float> ourOffsets, juceOffsets;
                ours->getGlyphPositions (pair, ourGlyphs, ourOffsets);
                juces->getGlyphPositions (pair, juceGlyphs, juceOffsets);

                if (ourGlyphs != juceGlyphs || ourOffsets != juceOffsets)
                    ++differentPairs;
            }
        }

        EXPECT_EQ (differentOutlines, juce::String());
        EXPECT_EQ (differentAdvances, juce::String());
        EXPECT_EQ (differentPairs, 0);
    }
}

// A character the embedded typefaces lack (a preset named in another script) is drawn by JUCE's
// fallback typeface, also while the editor's look-and-feel answers for JUCE's default fonts.
TEST (EmbeddedTypefaces, MissingCharactersComeFromJuceFallbackTypeface)
{
    PumboLookAndFeel editorLookAndFeel;
    ASSERT_TRUE (Lumbrex::ui::ScopedEmbeddedTypefaceDefault::isActive());

    const auto fallback = FallbackTypeface::getFallbackTypeface();
    ASSERT_NE (fallback, nullptr);

    for (const auto& font : embeddedFonts)
        EXPECT_NE (fallback, font.typeface()) << font.name << " cannot stand in for characters the embedded typefaces lack";

    for (const juce::juce_wchar missing : { (juce::juce_wchar) 0x0628, (juce::juce_wchar) 0x4e2d, (juce::juce_wchar) 0x1f600 })
    {
        const auto text = juce::String::charToString (missing);
        SCOPED_TRACE (juce::String::toHexString ((int) missing));

        for (const auto& font : embeddedFonts)
        {
            SCOPED_TRACE (font.name);
            juce::Array<int> glyphs, fallbackGlyphs;
            juce::Array<float> offsets, fallbackOffsets;
            font.typeface()->getGlyphPositions (text, glyphs, offsets);
            fallback->getGlyphPositions (text, fallbackGlyphs, fallbackOffsets);

            EXPECT_EQ (glyphs, fallbackGlyphs);
            EXPECT_EQ (offsets, fallbackOffsets);
        }
    }

    // Where the fallback has the glyph, it is drawn, in the embedded font's place in the line.
    const auto arabic = juce::String::charToString ((juce::juce_wchar) 0x0628);

    if (fallback->getStringWidth (arabic) > 0.0f)
    {
        const auto line = "A" + arabic + "B";
        EXPECT_GT (inkedPixels (renderText (makeMontserratMediumFont (22.0f), line)),
                   inkedPixels (renderText (makeMontserratMediumFont (22.0f), "AB")));
    }
}
