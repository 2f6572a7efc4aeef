#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Lumbrex::ui
{
/** The message of a dialog: wrapped to the label's width (by character where a word is longer
    than a line), centred, and centred vertically when it fits. A taller text shows a thin scroll
    bar at the right edge and scrolls with the mouse wheel. Not editable.

    The right 14 px are kept free for the 10 px scroll bar and a gap, whether it shows or not. */
class ModalMessageLabel : public juce::Label,
                          private juce::ScrollBar::Listener
{
public:
    static constexpr int scrollBarGutter = 14;
    static constexpr int scrollBarWidth = 10;
    static constexpr int heightPadding = 4;
    static constexpr double wheelStep = 140.0;
    static constexpr double smoothWheelStep = 512.0;

    ModalMessageLabel();
    ~ModalMessageLabel() override;

    /** The height that shows the whole text at the given width. */
    int getTextHeightForWidth (int width) const;

    bool isScrollBarShown() const { return scrollBar.isVisible(); }
    double getScrollPosition() const { return scrollBar.getCurrentRangeStart(); }
    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

protected:
    void textWasChanged() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }

    juce::TextLayout layoutFor (int textWidth) const;
    int textAreaWidth (int width) const noexcept { return juce::jmax (width - scrollBarGutter, 1); }

    juce::TextLayout layout;
    float layoutHeight = 0.0f;
    juce::ScrollBar scrollBar { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
};

/** The text with every word that is wider than maxWidth in the font split by line breaks into
    pieces that fit, so that a layout which wraps only between words still keeps it inside the
    width. Pieces hold at least one character. */
juce::String breakOverlongWords (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace Lumbrex::ui
