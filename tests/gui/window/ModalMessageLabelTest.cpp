// The dialogs' message label: its own wrapping and height, the scroll bar that appears only for a
// text taller than the label, and the wheel.

#include "GuiTestSupport.h"
#include "InputDriving.h"

#include <ui/EmbeddedTypefaces.h>
#include <ui/ModalMessageLabel.h>

using namespace vyn::test;
using Lumbrex::ui::ModalMessageLabel;

namespace
{
// One line at 452 px, used for the cases without a scroll bar.
const juce::String shortMessage ("Delete the preset?");
// Long enough to wrap many times at 300 px, and used three times over where the text must be much
// taller than the label.
const juce::String longMessage ("This message is long enough to need many lines in a narrow label, so that it cannot be shown "
                                "whole and has to scroll. It goes on and on, line after line, until it is far taller than "
                                "the label that shows it, which is what the scroll bar is for.");

// The text is white in Montserrat Medium at 16 pt, so `isText` can find it and the height limits
// below can use the 16 pt size.
struct Label : ModalMessageLabel
{
    Label (const juce::String& text, int width, int height)
    {
        setFont (makeMontserratMediumFont (16.0f));
        setColour (juce::Label::textColourId, juce::Colours::white);
        setText (text, juce::dontSendNotification);
        setSize (width, height);
    }
};

// It stands as the parent window and counts the wheel events that the labels pass up to it.
struct WheelCounter : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};



// The event names the label as both the target and the originator, with zero pressure and a click
// count of 1. Only the wheel details vary.
juce::MouseEvent eventOn (juce::Component& c)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time(), {}, juce::Time(), 1, false };
}

// Only opaque, bright pixels count as text, which matches the white text colour set in `Label`.
bool isText (juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() > 0.5f; }
} // namespace

TEST (ModalMessageLabel, HeightFollowsTheWrappedText)
{
    Label label (shortMessage, 452, 68);
    const auto oneLine = label.getTextHeightForWidth (452);
    // One line measures 16 to 26 px of glyphs plus 4 px of padding, which gives the 20 to 30 range
    // checked here.
    EXPECT_GE (oneLine, 16 + 4);
    EXPECT_LE (oneLine, 26 + 4);

    label.setText ("", juce::dontSendNotification);
    EXPECT_EQ (label.getTextHeightForWidth (452), 4) << "an empty text needs only the padding";

    label.setText (longMessage, juce::dontSendNotification);
    const auto wide = label.getTextHeightForWidth (452);
    const auto narrow = label.getTextHeightForWidth (200);
    EXPECT_GT (wide, 2 * (oneLine - 4));
    EXPECT_GT (narrow, wide) << "a narrower label wraps into more lines";
    // A width of 0 and a width of 10 give the same height, because both are laid out as width 1.
    EXPECT_EQ (label.getTextHeightForWidth (0), label.getTextHeightForWidth (10)) << "tiny widths lay out at width 1";
}

TEST (ModalMessageLabel, AWordLongerThanALineBreaksBetweenCharacters)
{
    // The 60 "W"s cannot fit on a 300 px line, so the name can only wrap if it is broken between
    // characters.
    const juce::String name ("Preset_" + juce::String::repeatedString ("W", 60));
    Label label ("Delete \"" + name + "\"?", 300, 200);

    const auto height = label.getTextHeightForWidth (300);
    EXPECT_GT (height, 3 * 16) << "the name takes several lines";

    const auto image = renderComponent (label);
    // The text area ends where the scroll-bar gutter begins, whether or not a bar is shown. No
    // text pixel may lie in the gutter.
    const auto textArea = 300 - ModalMessageLabel::scrollBarGutter;
    EXPECT_EQ (countPixels (image, { textArea, 0, 300 - textArea, 200 }, isText), 0) << "nothing runs past the text area";
    EXPECT_GT (countPixels (image, { textArea - 40, 0, 40, 200 }, isText), 0) << "the broken lines fill the width";

    EXPECT_EQ (Lumbrex::ui::breakOverlongWords ("short words stay", label.getFont(), 300.0f), "short words stay");
}

TEST (ModalMessageLabel, TextThatFitsIsCentredWithoutAScrollBar)
{
    Label label (shortMessage, 452, 68);
    EXPECT_FALSE (label.isScrollBarShown());

    const auto image = renderComponent (label);
    const auto text = opaqueBounds (image, 100);
    ASSERT_FALSE (text.isEmpty());
    // Text that fits is centred within the width minus the gutter, and vertically within the
    // label's height: 68 / 2 = 34.
    EXPECT_NEAR (text.getCentreX(), (452 - ModalMessageLabel::scrollBarGutter) / 2, 3);
    EXPECT_NEAR (text.getCentreY(), 34, 3);
}

TEST (ModalMessageLabel, TallTextScrollsFromItsTop)
{
    Label label (longMessage + " " + longMessage + " " + longMessage, 300, 60);
    ASSERT_GT (label.getTextHeightForWidth (300) - 60, 100) << "room to scroll";
    ASSERT_TRUE (label.isScrollBarShown());
    // The 10 px bar takes the right edge over the full height, and its range is the whole text
    // height.
    EXPECT_EQ (label.getScrollBar().getBounds(), juce::Rectangle<int> (290, 0, 10, 60));
    EXPECT_DOUBLE_EQ (label.getScrollBar().getMaximumRangeLimit(), (double) label.getTextHeightForWidth (300));

    const auto top = renderComponent (label);
    EXPECT_LT (opaqueBounds (top, 100).getY(), 6) << "the text starts at the top, not centred";

    struct Case { float deltaY; bool smooth; double expectedStart; };
    // The steps add up from the top. A plain −0.1 scrolls 14 px, or 140 px per unit, so 0.05
    // scrolls 7 px back. A smooth −0.1 scrolls 51.2 px. This gives 14, then 65.2, then 58.2. A
    // +1.0 would overshoot, so it stops at 0.
    const Case cases[] = { { -0.1f, false, 14.0 }, { -0.1f, true, 14.0 + 51.2 }, { 0.05f, false, 65.2 - 7.0 }, { 1.0f, false, 0.0 } };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.deltaY) + (c.smooth ? " smooth" : ""));
        label.mouseWheelMove (eventOn (label),
                              wheelDetails (c.deltaY, c.smooth));
        EXPECT_NEAR (label.getScrollPosition(), c.expectedStart, 1e-3);
    }

    label.mouseWheelMove (eventOn (label),
                          wheelDetails (-0.5f, false));
    ASSERT_GT (label.getScrollPosition(), 0.0);
    label.setText (shortMessage + " " + longMessage, juce::dontSendNotification);
    EXPECT_EQ (label.getScrollPosition(), 0.0) << "a new message starts at its top";
}

TEST (ModalMessageLabel, RealWheelEventsScrollTallTextAndAreDroppedOverTextThatFits)
{
    WheelCounter window;
    window.setSize (320, 200);
    Label tall (longMessage, 300, 60);
    Label fitting (shortMessage, 300, 60);
    window.addAndMakeVisible (tall);
    window.addAndMakeVisible (fitting);
    tall.setTopLeftPosition (0, 0);
    fitting.setTopLeftPosition (0, 100);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    auto time = juce::Time::currentTimeMillis();
    // The mouse is moved first so that the peer knows which label is under it when the wheel event
    // arrives.
    peer->handleMouseEvent (mouse, { 100.0f, 30.0f }, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    // The wheel event goes through the real peer and reaches the tall label with the same 14 px
    // step as a direct call.
    peer->handleMouseWheel (mouse, { 100.0f, 30.0f }, time + 10, wheelDetails (-0.1f, false));
    EXPECT_NEAR (tall.getScrollPosition(), 14.0, 1e-3);

    peer->handleMouseEvent (mouse, { 100.0f, 130.0f }, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
    peer->handleMouseWheel (mouse, { 100.0f, 130.0f }, time + 30, wheelDetails (-0.1f, false));
    // The fitting label has nothing to scroll and still keeps the wheel from its parent, so the
    // count stays at 0.
    EXPECT_EQ (window.wheels, 0) << "neither label passes the wheel on";

    window.removeFromDesktop();
}
