#pragma once

// The four typefaces compiled into the plug-in, and the fonts the interface is drawn with.

#include <juce_graphics/juce_graphics.h>

/** The typefaces are created from their embedded TrueType data on first use and then shared by
    the whole process until JUCE shuts down, which releases them (fonts that still hold one keep
    it until they go). Until then every call returns the same object, or null when it could not
    be created. Safe to call from any thread. */
juce::Typeface::Ptr getMontserratMediumTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getJostBlackTypeface();

/** Creates all four typefaces if they do not exist yet. */
void preloadEmbeddedTypefaces();

const juce::String& getMontserratFamilyName();      // "Montserrat"
const juce::String& getMontserratLightFamilyName(); // "Montserrat Light"
const juce::String& getJostFamilyName();            // "Jost"

/** Fonts of the given height bound to the embedded typefaces (or, when one could not be
    created, naming its family). The ...Copy makers differ from their namesakes only in the
    font-fallback flag, which JUCE 7 does not have: there they make the same fonts. */
juce::Font makeMontserratMediumFont (float height);
juce::Font makeMontserratMediumFontCopy (float height);
juce::Font makeMontserratBoldFont (float height);
juce::Font makeMontserratBoldFontCopy (float height);
juce::Font makeMontserratLightFont (float height);
juce::Font makeJostBlackFont (float height);

/** The embedded typeface for a font, chosen by its family name (in any letter case): Jost Black
    for Jost, Montserrat Light for Montserrat Light, Montserrat Bold for a bold Montserrat, and
    Montserrat Medium for everything else. */
juce::Typeface::Ptr pickEmbeddedTypeface (const juce::Font& font);
