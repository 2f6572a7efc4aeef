#include "GuiTestSupport.h"

#include <ui/EmbeddedTypefaces.h>
#include <ui/PumboLookAndFeel.h>
#include <ui/QelGlobalLNF.h>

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
