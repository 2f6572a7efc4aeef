#include "QelGlobalLNF.h"

#include "EmbeddedTypefaces.h"

juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font)
{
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
