#pragma once

// The few places where the JUCE version matters. The interface is written for JUCE 8's font
// options; JUCE 7 builds the same fonts by older means.

#include <juce_graphics/juce_graphics.h>

namespace Lumbrex::compat
{
/** A font of the given family, height and weight, bound to the typeface when there is one.

    JUCE 8 builds it from juce::FontOptions and can switch the font's fallback to other typefaces
    on or off. JUCE 7 has neither: the font is bound to the typeface and given the height, so the
    fallback flag makes no difference there. Without a typeface the font only names the family and
    the style, and JUCE resolves it through the default look-and-feel.

    Never change the style of a font bound to a typeface (setBold, setItalic, setTypefaceStyle):
    JUCE 7 then drops the typeface. Bind the typeface of the wanted weight instead. */
inline juce::Font makeFont (const juce::String& family, float height, bool bold,
                            const juce::Typeface::Ptr& typeface, bool fallbackEnabled)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions (family, height, bold ? juce::Font::bold : juce::Font::plain)
                       .withFallbackEnabled (fallbackEnabled);

    if (typeface != nullptr)
        options = options.withTypeface (typeface);

    return juce::Font (options);
#else
    juce::ignoreUnused (fallbackEnabled);

    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (family, height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}
} // namespace Lumbrex::compat
