#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel that draws JUCE's own text in the embedded typefaces. Base of the dialog
    and call-out look-and-feels. */
class QelGlobalLNF : public juce::LookAndFeel_V4
{
public:
    QelGlobalLNF() = default;

    /** The embedded typeface for the font (embeddedTypefaceForFont), else JUCE's own choice. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelGlobalLNF)
};

/** The typeface lookup shared by the interface's look-and-feels: pickEmbeddedTypeface, then
    Montserrat Medium; null when no embedded typeface could be created, and for the font through
    which JUCE asks for its fallback typeface, which the caller leaves to JUCE. */
juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font);

namespace Lumbrex::ui
{
/** JUCE resolves every font that carries no typeface of its own (a default label's or text
    editor's font, a font whose style was changed) through the process's default look-and-feel,
    never through the look-and-feel of the component that draws it. While at least one of these
    objects exists, the default look-and-feel is a QelGlobalLNF, so those fonts come out in the
    embedded typefaces as well; when the last one goes, the previous default returns. JUCE's
    typeface cache is cleared at both moments so that no font keeps a typeface resolved under
    the other default.

    The plug-in's own JUCE is private to its module, so this reaches only this plug-in's windows.
    JUCE 7 also keeps laid-out lines of text in a cache keyed by font name, size and text, which
    cannot be cleared: text drawn in a default font before the first editor opened keeps its old
    spacing until it drops out of that cache. Nothing in the plug-in draws text without an editor.
    Message thread only. */
class ScopedEmbeddedTypefaceDefault
{
public:
    ScopedEmbeddedTypefaceDefault();
    ~ScopedEmbeddedTypefaceDefault();

    /** Whether the embedded typefaces are currently served by the default look-and-feel. */
    static bool isActive();

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedEmbeddedTypefaceDefault)
};
} // namespace Lumbrex::ui
