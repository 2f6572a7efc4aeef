/*
 * Checks two things about QelDialogLookAndFeel. It must draw a text editor as a rounded bar in the
 * editor's own background colour, with a white outline only while the editor has keyboard focus.
 * It must also map fonts onto the embedded Montserrat typefaces. A Field puts the editor on the
 * desktop next to a second focusable component, so focus can move on and off it. Renders of the
 * editor alone are then checked pixel by pixel.
 */
#include "GuiTestSupport.h"
#include "InputDriving.h"

#include "TestSupport.h"
#include <ui/EmbeddedTypefaces.h>
#include <ui/QelDialogLookAndFeel.h>

using namespace vyn::test;

namespace
{
const juce::Colour fieldColour (0xff2d2d2d);

// Hosts the editor under the dialog look-and-feel, together with a second component that takes
// keyboard focus, so focus can be moved off the editor again.
struct Field : juce::Component
{
    explicit Field (juce::LookAndFeel& dialogLookAndFeel)
    {
        setLookAndFeel (&dialogLookAndFeel);
        // The background is set to fieldColour so that pixels inside the bar can be compared with
        // it exactly.
        editor.setColour (juce::TextEditor::backgroundColourId, fieldColour);
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor.setBounds (10, 10, 200, 32);
        addAndMakeVisible (editor);
        addAndMakeVisible (other);
        other.setWantsKeyboardFocus (true);
        other.setBounds (0, 50, 10, 10);
        setSize (220, 60);
    }

    // Clears the look-and-feel before the component goes, so no component still points at it when
    // it is destroyed.
    ~Field() override { setLookAndFeel (nullptr); }

    juce::Image renderField() { return renderComponent (editor); }

    juce::TextEditor editor;
    juce::Component other;
};

int whitePixels (const juce::Image& image)
{
    // Near-white means red above 220 and alpha above 200. fieldColour, with red 0x2d (45), never
    // counts.
    return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getRed() > 220 && c.getAlpha() > 200; });
}
} // namespace

TEST (DialogLookAndFeel, TextFieldIsARoundedBarOutlinedOnlyWithFocus)
{
    QelDialogLookAndFeel lookAndFeel;
    Field field (lookAndFeel);
    field.addToDesktop (0);
    field.setVisible (true);

    const auto unfocused = field.renderField();
    // Reads the corner at (0,0), the middle of the 200 by 32 bar at (100,16), and its top edge at
    // (100,0), where an outline would be drawn.
    EXPECT_EQ (unfocused.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners";
    EXPECT_EQ (unfocused.getPixelAt (100, 16), fieldColour);
    EXPECT_EQ (unfocused.getPixelAt (100, 0), fieldColour) << "no outline without the focus";
    EXPECT_EQ (whitePixels (unfocused), 0);

    ASSERT_TRUE (giveKeyboardFocus (field.editor));
    const auto focused = field.renderField();
    EXPECT_GT (whitePixels (focused), 400) << "a white outline all round";
    EXPECT_GT (luminance (focused.getPixelAt (100, 0)), 0.8f);
    EXPECT_GT (luminance (focused.getPixelAt (0, 16)), 0.8f);
    EXPECT_EQ (focused.getPixelAt (100, 16), fieldColour);

    ASSERT_TRUE (giveKeyboardFocus (field.other));
    EXPECT_FALSE (field.editor.hasKeyboardFocus (true));
    // Once focus moves to the other component, the render is back to the unfocused one, pixel for
    // pixel.
    EXPECT_TRUE (imagesMatch (field.renderField(), unfocused));

    field.removeFromDesktop();
}

TEST (DialogLookAndFeel, DrawsTextInTheEmbeddedTypefaces)
{
    QelDialogLookAndFeel lookAndFeel;
    // A plain font asked for by another family name resolves to the embedded Medium face, and a
    // bold font resolves to the Bold face.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Arial", 15.0f, juce::Font::plain)), getMontserratMediumTypeface());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Montserrat", 15.0f, juce::Font::bold)), getMontserratBoldTypeface());
}
