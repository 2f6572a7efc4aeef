#pragma once

#include "QelGlobalLNF.h"

/** The look-and-feel of the in-window dialogs: the embedded typefaces, a rounded text field with
    a white outline only while it has the keyboard focus, and no window frame or title bar. */
class QelDialogLookAndFeel : public QelGlobalLNF
{
public:
    QelDialogLookAndFeel() = default;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** The text field's pop-up menu. JUCE 7 asks only the default look-and-feel for the typeface
        of a font that has none, so the menu is given the embedded one here. */
    juce::Font getPopupMenuFont() override;

    void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*, bool) override {}

private:
    static constexpr float cornerSize = 12.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDialogLookAndFeel)
};
