/*
 * Draws dialog text fields as rounded rectangles with a white outline that shows only while the
 * field is focused. It also gives pop-up menus Montserrat Medium at JUCE's default menu-font
 * height.
 */
#include "QelDialogLookAndFeel.h"

#include "EmbeddedTypefaces.h"

void QelDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void QelDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    if (! editor.hasKeyboardFocus (true))
        return;

    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize);
    g.setColour (juce::Colours::white);
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}

juce::Font QelDialogLookAndFeel::getPopupMenuFont()
{
    return makeMontserratMediumFont (juce::LookAndFeel_V4::getPopupMenuFont().getHeight());
}
