/*
 * Builds the contents of the product's modal dialogs: a header line with the product label and a
 * title, a centred message, pill-shaped BarButtons and, for text input, a styled single-line
 * field. Each content class sets its size in its constructor and positions its children in resized
 * through shared layout helpers with fixed margins. QelModalContent paints the rounded shadow
 * panel behind them. Return in the text field goes through QelDialogTextEditor's returnCallback to
 * onReturn, which may close the dialog, so each callback is copied before it runs.
 */
#include "DialogContents.h"

#include "EmbeddedTypefaces.h"
#include "ShadowPanel.h"

#include <cmath>

int measureTextWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    // A line width of 1e10 means the line is never curtailed, so the bounding box covers the whole
    // text; its width is rounded up.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getWidth());
}

namespace QelDialog
{
namespace
{
const juce::Colour headerColour (0xfff2f0e9);
const juce::Colour panelBackground (0xff4c4c4c);
const juce::Colour fieldBackground (0xff2d2d2d);
const juce::Colour accent (0xffd368ac);

constexpr int buttonWidth = 128;
constexpr int buttonHeight = 32;
constexpr int buttonGap = 20;
// Buttons start 54 px above the bottom, so a 32 px button ends 22 px above it.
constexpr int buttonBottomMargin = 54;
constexpr float captionHeight = 16.0f;

void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour,
                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

void setUpHeading (juce::Component& owner, juce::Label& header, juce::Label& title, Lumbrex::ui::ModalMessageLabel& message,
                   const juce::String& titleText, const juce::String& messageText)
{
    owner.addAndMakeVisible (header);
    setUpLabel (header, dialogHeaderText(), makeMontserratBoldFont (captionHeight), headerColour, juce::Justification::centredLeft);
    owner.addAndMakeVisible (title);
    setUpLabel (title, titleText, makeMontserratMediumFont (captionHeight), headerColour, juce::Justification::centredLeft);
    owner.addAndMakeVisible (message);
    setUpLabel (message, messageText, makeMontserratMediumFont (captionHeight), juce::Colours::white, juce::Justification::centred);
}

// The header line: "Lumbrex  |" measured in its own font, then the title right after it.
void layOutHeading (juce::Label& header, juce::Label& title, int width, int barHeight)
{
    // The heading bar keeps 12 px at each side, and 6 px above and below its labels.
    const auto barWidth = juce::jmax (width - 24, 0);
    const auto barH = juce::jmax (barHeight - 12, 0);
    // A 10 px gap follows the header, and the header is capped at the bar width so the title's
    // width never goes negative: with width 640 and a header of 90 px, the header takes 100 and
    // the title starts at x 112, 516 wide.
    const auto headerWidth = juce::jmin (measureTextWidth (header.getText(), header.getFont()) + 10, barWidth);
    header.setBounds (12, 6, headerWidth, barH);
    title.setBounds (12 + headerWidth, 6, barWidth - headerWidth, barH);
}

void layOutButtonPair (juce::Component& confirm, juce::Component& cancel, int width, int height)
{
    // The pair is 2 × 128 + 20 = 276 px wide and centred: at width 640, confirm starts at 182 and
    // cancel at 330.
    const auto x0 = (width - (2 * buttonWidth + buttonGap)) / 2;
    const auto y = height - buttonBottomMargin;
    confirm.setBounds (x0, y, buttonWidth, buttonHeight);
    cancel.setBounds (x0 + buttonWidth + buttonGap, y, buttonWidth, buttonHeight);
}

juce::String captionOr (const juce::String& caption, const char* fallback)
{
    return caption.isEmpty() ? juce::String (fallback) : caption;
}
} // namespace

const juce::String& dialogHeaderText()
{
    static const juce::String text ("Lumbrex  |");
    return text;
}

void styleDialogButton (BarButton& button)
{
    button.setOutlined (false);
    button.setLightText (true);
    button.setSolidStyle();
    button.setHoverBlend();
    button.setCornerSize (12.0f);
    button.setRoundedCorners (true, true, true, true);
}

//==============================================================================
QelModalContent::QelModalContent()
{
    dialogLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, panelBackground);
    // The panel's rounded corners and shadow leave parts of the bounds unpainted.
    setOpaque (false);
}

QelModalContent::~QelModalContent() = default;

void QelModalContent::paint (juce::Graphics& g)
{
    auto style = getDefaultShadowPanelStyle();
    style.cornerSize = cornerSize;
    drawShadowPanel (g, getLocalBounds().toFloat(), style, *shadowImages);
}

//==============================================================================
void QelDialogTextEditor::returnPressed()
{
    // With a callback set, Return goes only to it; otherwise TextEditor handles it as usual.
    if (returnCallback)
    {
        auto callback = returnCallback; // a copy: it may close the dialog and delete this field
        callback();
        return;
    }

    juce::TextEditor::returnPressed();
}

//==============================================================================
ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                const juce::String& confirmCaption, const juce::String& cancelCaption)
    : confirmButton (captionOr (confirmCaption, "OK"), makeMontserratMediumFont (captionHeight)),
      cancelButton (captionOr (cancelCaption, "CANCEL"), makeMontserratMediumFont (captionHeight))
{
    setUpHeading (*this, headerLabel, titleLabel, messageLabel, title, message);

    addAndMakeVisible (confirmButton);
    confirmButton.setButtonText (captionOr (confirmCaption, "OK").toUpperCase());
    styleDialogButton (confirmButton);

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (captionOr (cancelCaption, "CANCEL").toUpperCase());
    styleDialogButton (cancelButton);

    // An empty cancel caption hides the cancel button, and resized then centres the confirm button
    // alone.
    if (cancelCaption.isEmpty())
        cancelButton.setVisible (false);

    // The message is measured at the same 28 px narrower width that resized gives it; 112 px are
    // added for the heading and buttons, and the height is clamped to minHeight..maxHeight.
    const auto messageHeight = messageLabel.getTextHeightForWidth (width - 28);
    setSize (width, juce::jlimit (minHeight, maxHeight, messageHeight + 112));
}

void ConfirmContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, 40);
    layOutHeading (headerLabel, titleLabel, w, top);

    // The message runs from the heading to 100 px above the bottom: with height 200, top 40 gives
    // a 100 px block and a label 88 px high at y 46.
    const auto block = juce::jmin (h - top, juce::jmax (h - 100, 0));
    messageLabel.setBounds (14, top + 6, juce::jmax (w - 28, 0), juce::jmax (block - 12, 0));

    if (cancelButton.isVisible())
        layOutButtonPair (confirmButton, cancelButton, w, h);
    else
        confirmButton.setBounds ((w - buttonWidth) / 2, h - buttonBottomMargin, buttonWidth, buttonHeight);
}

//==============================================================================
TextInputContent::TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : confirmButton ({}, makeMontserratMediumFont (captionHeight)),
      cancelButton ("CANCEL", makeMontserratMediumFont (captionHeight))
{
    setUpHeading (*this, headerLabel, titleLabel, messageLabel, title, message);

    addAndMakeVisible (textEditor);
    textEditor.setMultiLine (false, false);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setPopupMenuEnabled (true);
    textEditor.setFont (makeMontserratMediumFont (captionHeight));
    textEditor.applyFontToAllText (makeMontserratMediumFont (captionHeight));
    textEditor.setText (initialText, true);
    textEditor.setJustification (juce::Justification::centred);
    textEditor.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x42));
    textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::CaretComponent::caretColourId, accent);
    textEditor.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    textEditor.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
    // Return in the field runs onReturn instead of clicking a button; with onReturn empty it does
    // nothing.
    textEditor.returnCallback = [this]
    {
        if (auto callback = onReturn) // a copy: it may close the dialog and delete this content
            callback();
    };

    addAndMakeVisible (confirmButton);
    // The confirm button starts with no caption; PresetNameContent sets it to SAVE.
    styleDialogButton (confirmButton);
    addAndMakeVisible (cancelButton);
    styleDialogButton (cancelButton);

    setSize (640, 384);
}

void TextInputContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, 48);
    layOutHeading (headerLabel, titleLabel, w, top);

    const auto th = messageLabel.getTextHeightForWidth (w - 24);
    // The message block, 12 px of padding included, stays between 40 and 80 px high.
    const auto block = juce::jmin (h - top, juce::jlimit (40, 80, th + 12));
    messageLabel.setBounds (12, top + 6, juce::jmax (w - 24, 0), juce::jmax (block - 12, 0));

    const auto rest = h - top - block;
    // The field takes what remains after the message, minus 72 px for the buttons and another 12:
    // with height 384 and a 40 px block, 296 remains and the field is 212 px high.
    textEditor.setBounds (24, top + 6 + block, juce::jmax (w - 48, 0), juce::jmax (juce::jmin (rest, juce::jmax (rest - 72, 0)) - 12, 0));

    layOutButtonPair (confirmButton, cancelButton, w, h);
}

//==============================================================================
PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : TextInputContent (title, message, initialText)
{
    setSize (640, 224);
    messageLabel.setFont (makeMontserratMediumFont (15.0f));
    messageLabel.resized();
    messageLabel.repaint();
    confirmButton.setButtonText ("SAVE");
}

void PresetNameContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, 48);
    layOutHeading (headerLabel, titleLabel, w, top);

    const auto th = messageLabel.getTextHeightForWidth (w - 24);
    // The message block here stays between 36 and 48 px high.
    const auto block = juce::jlimit (36, 48, th + 12);
    // The message and the 32 px field are centred vertically in the space above the buttons:
    // height 224 with a 36 px block gives an offset of (224 − 48 − 36 − 94) / 2 = 23.
    const auto offset = juce::jmax ((h - top - block - 94) / 2, 0);

    messageLabel.setBounds (12, top + 6 + offset, juce::jmax (w - 24, 0), juce::jmax (block - 12, 0));
    // The field has a fixed height of 32 px, directly below the message block.
    textEditor.setBounds (24, top + 8 + offset + block, juce::jmax (w - 48, 0), 32);
    layOutButtonPair (confirmButton, cancelButton, w, h);
}
} // namespace QelDialog
