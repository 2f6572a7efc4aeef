#include "EmbeddedTypefaces.h"

#include "JuceCompat.h"

#include <core/EmbeddedResources.h>

namespace
{
juce::Typeface::Ptr createTypeface (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Deliberately never deleted: fonts anywhere in the process may hold these typefaces until it
// ends, later than any static destructor could safely run.
juce::Typeface::Ptr& makeShared (const char* data, int size)
{
    return *new juce::Typeface::Ptr (createTypeface (data, size));
}
} // namespace

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    static auto* typeface = &makeShared (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize);
    return *typeface;
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    static auto* typeface = &makeShared (BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize);
    return *typeface;
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    static auto* typeface = &makeShared (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize);
    return *typeface;
}

juce::Typeface::Ptr getJostBlackTypeface()
{
    static auto* typeface = &makeShared (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize);
    return *typeface;
}

void preloadEmbeddedTypefaces()
{
    getMontserratMediumTypeface();
    getMontserratLightTypeface();
    getMontserratBoldTypeface();
    getJostBlackTypeface();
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
