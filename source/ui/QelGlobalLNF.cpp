#include "QelGlobalLNF.h"

#include "EmbeddedTypefaces.h"

namespace
{
// JUCE looks up its fallback typeface, which draws the characters a typeface lacks, through the
// default look-and-feel with a font made from the fallback name and style. Answered with an
// embedded typeface it would lack the same characters; JUCE's own answer has a chance to hold
// them (and only then builds its list of the system's fonts).
bool isFallbackFontRequest (const juce::Font& font)
{
    const juce::Font fallback (juce::Font::getFallbackFontName(), juce::Font::getFallbackFontStyle(), 10.0f);
    return font.getTypefaceName() == fallback.getTypefaceName() && font.getTypefaceStyle() == fallback.getTypefaceStyle();
}
} // namespace

juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font)
{
    if (isFallbackFontRequest (font))
        return nullptr;

    if (auto typeface = pickEmbeddedTypeface (font))
        return typeface;

    return getMontserratMediumTypeface();
}

juce::Typeface::Ptr QelGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    if (auto typeface = embeddedTypefaceForFont (font))
        return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

namespace Lumbrex::ui
{
namespace
{
struct DefaultState
{
    int users = 0;
    std::unique_ptr<QelGlobalLNF> lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previous;
};

DefaultState& defaultState()
{
    static DefaultState state;
    return state;
}
} // namespace

ScopedEmbeddedTypefaceDefault::ScopedEmbeddedTypefaceDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& state = defaultState();

    if (state.users++ > 0)
        return;

    state.previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    state.lookAndFeel = std::make_unique<QelGlobalLNF>();
    juce::LookAndFeel::setDefaultLookAndFeel (state.lookAndFeel.get());
    juce::Typeface::clearTypefaceCache();
}

ScopedEmbeddedTypefaceDefault::~ScopedEmbeddedTypefaceDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& state = defaultState();

    if (--state.users > 0)
        return;

    // The default must be handed back before its object goes.
    juce::LookAndFeel::setDefaultLookAndFeel (state.previous.get());
    state.previous = nullptr;
    state.lookAndFeel.reset();
    juce::Typeface::clearTypefaceCache();
}

bool ScopedEmbeddedTypefaceDefault::isActive()
{
    return defaultState().users > 0;
}
} // namespace Lumbrex::ui
