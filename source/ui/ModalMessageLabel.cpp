/*
 * Shows a dialog message as a centred, wrapped TextLayout that scrolls vertically when it is
 * taller than the label. The layout is rebuilt on every resize, text change and colour change, and
 * layoutHeight is cached beside it. The ScrollBar's range start is then the one scroll state that
 * paint, the wheel handler and the scroll bar's own dragging share. breakOverlongWords inserts
 * line breaks into words too wide for a line before the text reaches the layout.
 */
#include "ModalMessageLabel.h"

#include <cmath>

namespace Lumbrex::ui
{
namespace
{
// The layout is given this height so that it never cuts lines off; only the width constrains it.
constexpr float unboundedHeight = 10000000.0f;

// The height of the lines' union, which is what the text really covers; an empty layout has none.
float linesHeight (const juce::TextLayout& layout)
{
    // The lines' Y bounds are used instead of the layout's own height, because those bounds span
    // only the space that drawn lines take up.
    if (layout.getNumLines() == 0)
        return 0.0f;

    auto bounds = layout.getLine (0).getLineBoundsY();

    for (int i = 1; i < layout.getNumLines(); ++i)
        bounds = bounds.getUnionWith (layout.getLine (i).getLineBoundsY());

    return bounds.getLength();
}
} // namespace

juce::String breakOverlongWords (const juce::String& text, const juce::Font& font, float maxWidth)
{
    // Text that fits on one line in full is returned unchanged, which avoids measuring each word.
    if (text.isEmpty() || font.getStringWidthFloat (text) <= maxWidth)
        return text;

    juce::String result;
    juce::String word;

    const auto flushWord = [&]
    {
        if (word.isEmpty())
            return;

        if (font.getStringWidthFloat (word) <= maxWidth)
        {
            result << word;
        }
        else
        {
            juce::String piece;

            for (auto p = word.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto extended = piece + juce::String::charToString (*p);

                // Because the piece must be non-empty, a single character wider than maxWidth
                // still becomes a one-character piece; the loop never emits an empty line. With
                // room for three characters, "ABCDEFG" becomes "ABC\nDEF\nG".
                if (piece.isNotEmpty() && font.getStringWidthFloat (extended) > maxWidth)
                {
                    result << piece << "\n";
                    piece = juce::String::charToString (*p);
                }
                else
                {
                    piece = extended;
                }
            }

            result << piece;
        }

        word.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Whitespace ends a word and is copied through as it is, so existing spaces and line
        // breaks survive.
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            flushWord();
            result << juce::String::charToString (c);
        }
        else
        {
            word << juce::String::charToString (c);
        }
    }

    flushWord();
    return result;
}

ModalMessageLabel::ModalMessageLabel()
{
    // The label's own squashing and editing are turned off; paint draws from the cached layout,
    // not through Label's text drawing.
    setMinimumHorizontalScale (1.0f);
    setEditable (false, false, false);
    setWantsKeyboardFocus (false);

    addChildComponent (scrollBar);
    // The scroll bar starts hidden and only resized makes it visible, when the text overflows.
    scrollBar.setAutoHide (true);
    scrollBar.setSingleStepSize (20.0);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel()
{
    scrollBar.removeListener (this);
}

juce::TextLayout ModalMessageLabel::layoutFor (int textWidth) const
{
    // JUCE 7 lays text out only between words, whatever wrap mode is asked for, so words wider
    // than a line are broken up first; otherwise a long preset name runs past the edge.
    const auto labelFont = getFont();
    const auto text = breakOverlongWords (getText(), labelFont, (float) textWidth);

    juce::AttributedString message;
    message.setJustification (juce::Justification::centred);
    message.setWordWrap (juce::AttributedString::byChar);
    message.append (text, labelFont, findColour (juce::Label::textColourId));

    juce::TextLayout result;
    result.createLayout (message, (float) textWidth, unboundedHeight);
    return result;
}

int ModalMessageLabel::getTextHeightForWidth (int width) const
{
    // For a width of 300 the text area is 286 px; lines spanning 37.2 px round up to 38, and with
    // the padding the result is 42.
    return (int) std::ceil (linesHeight (layoutFor (textAreaWidth (width)))) + heightPadding;
}

void ModalMessageLabel::resized()
{
    layout = layoutFor (textAreaWidth (getWidth()));
    layoutHeight = linesHeight (layout);

    const auto height = getHeight();
    scrollBar.setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, height);
    // With a 196 px layout and a height of 120, the limits are 0 to 200 and the visible range is
    // 120, so the text can scroll by up to 80 px.
    scrollBar.setRangeLimits (0.0, juce::jmax ((double) layoutHeight + heightPadding, (double) height));
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) height);
    scrollBar.setVisible (layoutHeight + (float) heightPadding > (float) height);
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    g.reduceClipRegion (0, 0, juce::jmax (width - scrollBarGutter, 0), height);

    // While scrolling, the text is shifted up by the scroll position; otherwise it is centred
    // vertically, but never starts above the top.
    const auto y = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                         : juce::jmax (((float) height - layoutHeight) * 0.5f, 0.0f);

    layout.draw (g, { 0.0f, y, (float) textAreaWidth (width), layoutHeight });
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Dropped, not passed on, while the text fits: the dialog beneath has nothing to scroll.
    if (! scrollBar.isVisible())
        return;

    const auto step = wheel.isSmooth ? smoothWheelStep : wheelStep;
    // A positive deltaY (wheel moved up) lowers the range start and so scrolls toward the top of
    // the text.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart() - wheel.deltaY * step, scrollBar.getCurrentRangeSize());
}

void ModalMessageLabel::textWasChanged()
{
    // A new message starts at its top; the scroll is reset before resized recomputes the range
    // limits.
    scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRangeSize());
    resized();
    repaint();
}

void ModalMessageLabel::colourChanged()
{
    // The text colour is built into the AttributedString, so a colour change needs a new layout,
    // not just a repaint.
    resized();
    repaint();
}
} // namespace Lumbrex::ui
