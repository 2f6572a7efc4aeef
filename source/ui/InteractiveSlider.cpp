#include "InteractiveSlider.h"

#include "EmbeddedTypefaces.h"
#include "KeyboardFocusRouter.h"
#include "UiClock.h"

#include <core/NumberText.h>

#include <charconv>
#include <cmath>
#include <string>

//==============================================================================
bool parseSliderNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    // std::from_chars reads '.' whatever locale the host has set (strtod would stop at it under a
    // decimal-comma locale); it takes no '+', so that is dropped here.
    std::string digits;
    digits.reserve ((size_t) trimmed.length());
    int points = 0, commas = 0;

    for (int i = 0; i < trimmed.length(); ++i)
    {
        const auto c = trimmed[i];

        if (c >= '0' && c <= '9')
            digits += (char) c;
        else if (c == '.' || c == ',')
        {
            ++(c == '.' ? points : commas);
            digits += '.';
        }
        else if (i == 0 && c == '-')
            digits += '-';
        else if (! (i == 0 && c == '+'))
            return false;
    }

    if (points > 1 || commas > 1 || (points > 0 && commas > 0))
        return false;

    double parsed = 0.0;
    const auto* end = digits.data() + digits.size();
    const auto result = std::from_chars (digits.data(), end, parsed, std::chars_format::fixed);

    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

namespace
{
double roundHalfToEven (double x)
{
    if (std::abs (x - std::trunc (x)) == 0.5)
        return 2.0 * std::round (x * 0.5);

    return std::round (x);
}

/** number / scale cut toward zero to two decimals. Multiplying by 100 in binary turns 0.29 into
    28.999999999999996; when the typed number is exactly a whole number of hundredths (the nearest
    count of hundredths gives back the same double) that count is taken instead of the cut one. */
double truncateToHundredths (double number, double scale)
{
    const double factor = 100.0 / scale; // 100 or 1
    const double hundredths = number * factor;
    const double nearest = std::round (hundredths);
    const double kept = (nearest / factor == number) ? nearest : std::trunc (hundredths);
    return kept / 100.0;
}
} // namespace

namespace QelUI
{
DeferredInlineEditors::~DeferredInlineEditors()
{
    cancelPendingUpdate();
    flush();
}

void DeferredInlineEditors::add (std::unique_ptr<juce::Label> label)
{
    if (label == nullptr)
        return;

    labels.push_back (std::move (label));
    triggerAsyncUpdate();
}

void DeferredInlineEditors::flush()
{
    // Taken out first: a label's deletion must not find itself still in the list.
    auto finished = std::move (labels);
    labels.clear();

    for (auto& label : finished)
    {
        label->onEditorShow = nullptr;
        label->onEditorHide = nullptr;
        label.reset();
    }
}

void DeferredInlineEditors::handleAsyncUpdate()
{
    flush();
}
} // namespace QelUI

//==============================================================================
void InteractiveSlider::InlineEditLabel::InlineConfirmTextEditor::returnPressed()
{
    if (onConfirm != nullptr)
    {
        const auto confirm = onConfirm;
        confirm();
        return;
    }

    juce::TextEditor::returnPressed();
}

void InteractiveSlider::InlineEditLabel::InlineConfirmTextEditor::focusGained (FocusChangeType cause)
{
    lostWithWindow = false;
    juce::TextEditor::focusGained (cause);
}

void InteractiveSlider::InlineEditLabel::InlineConfirmTextEditor::focusLost (FocusChangeType cause)
{
    lostWithWindow = Lumbrex::ui::KeyboardFocusRouter::isWindowFocusLoss (cause);
    juce::TextEditor::focusLost (cause);
}

InteractiveSlider::InlineEditLabel::InlineEditLabel()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

InteractiveSlider::InlineEditLabel::~InlineEditLabel()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void InteractiveSlider::InlineEditLabel::globalFocusChanged (juce::Component*)
{
    // A field kept open through the window's loss of the keyboard hears nothing more when the
    // keyboard then comes back to another of our components: it was not the focused one any
    // more. It closes here, as on any move of the focus away from it.
    auto* field = dynamic_cast<InlineConfirmTextEditor*> (getCurrentTextEditor());
    auto* focused = juce::Component::getCurrentlyFocusedComponent(); // now, not when this was posted

    if (field != nullptr && field->lostFocusWithWindow() && focused != nullptr && focused != field)
        juce::Label::textEditorTextChanged (*field);
}

void InteractiveSlider::InlineEditLabel::textEditorTextChanged (juce::TextEditor& changed)
{
    // JUCE's label closes its field whenever the field is found without the keyboard. While the
    // window as a whole is without it (the user is in another window, or a window manager moved
    // the focus to the host's window for a moment) the field stays open with its text; the
    // window gives it the keyboard back. A move to another of our components still closes it.
    if (auto* field = dynamic_cast<InlineConfirmTextEditor*> (&changed);
        field != nullptr && field->lostFocusWithWindow() && juce::Component::getCurrentlyFocusedComponent() == nullptr)
        return;

    juce::Label::textEditorTextChanged (changed);
}

juce::TextEditor* InteractiveSlider::InlineEditLabel::createEditorComponent()
{
    auto* textEditor = new InlineConfirmTextEditor();

    for (int id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        textEditor->setColour (id, juce::Colours::transparentBlack);

    for (int id : { (int) juce::TextEditor::textColourId, (int) juce::TextEditor::highlightedTextColourId,
                    (int) juce::CaretComponent::caretColourId })
        textEditor->setColour (id, textColour);

    textEditor->setJustification (juce::Justification::centred);
    textEditor->setFont (valueFont);
    textEditor->applyFontToAllText (valueFont);
    textEditor->setMultiLine (false);
    textEditor->setScrollbarsShown (false);
    textEditor->setBorder ({});
    textEditor->setCaretVisible (true);
    return textEditor;
}

//==============================================================================
InteractiveSlider::InteractiveSlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

InteractiveSlider::~InteractiveSlider()
{
    stopTimer();
    closeInlineEditor();
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragExtent : dragExtent);
    proportionAtMouseDown = valueToProportionOfLength (getValue());
    dragStart = lastDragPosition = e.position;
    dragOffset = {};

    juce::Slider::mouseDown (e);
    showValueHighlight();
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    const int extent = e.mods.isShiftDown() ? fineDragExtent : dragExtent;

    if (extent != getMouseDragSensitivity())
    {
        reanchorDrag (e, extent);
        setMouseDragSensitivity (extent);
    }

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (e.position + dragOffset));

    lastDragPosition = e.position;
}

void InteractiveSlider::reanchorDrag (const juce::MouseEvent& e, int newExtent)
{
    // Which way JUCE measures an absolute drag for this style; other styles (and JUCE's velocity
    // mode, which its default keys Ctrl, Alt and Command switch on) do not sum from mouse-down.
    enum class Axis { none, x, y, both };
    auto axis = Axis::none;

    const auto style = getSliderStyle();

    if (style == RotaryHorizontalVerticalDrag)
        axis = Axis::both;
    else if (style == RotaryHorizontalDrag || ((style == LinearHorizontal || style == LinearBar) && ! getSliderSnapsToMousePosition()))
        axis = Axis::x;
    else if (style == RotaryVerticalDrag || ((style == LinearVertical || style == LinearBarVertical) && ! getSliderSnapsToMousePosition()))
        axis = Axis::y;


    const bool swapKeysDown = e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown();
    const bool absolute = getVelocityBasedMode() == (getVelocityModeIsSwappable() && swapKeysDown);

    if (axis == Axis::none || ! absolute)
        return;

    // JUCE computes proportionAtMouseDown + travel (seen position - dragStart) / extent. Shift the
    // seen positions so that, at the last position, that sum is the current value.
    const auto seen = lastDragPosition + dragOffset;
    const double travel = (axis == Axis::x)   ? seen.x - dragStart.x
                        : (axis == Axis::y)   ? dragStart.y - seen.y
                                              : (seen.x - dragStart.x) + (dragStart.y - seen.y);
    const double wanted = (valueToProportionOfLength (getValue()) - proportionAtMouseDown) * newExtent;
    const auto correction = (float) (wanted - travel);

    if (axis == Axis::y)
        dragOffset.y -= correction;
    else
        dragOffset.x += correction;
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    stopTimer();
    fadeActive = false;
    startTimer (holdMs);
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! inlineEditing)
        openInlineEditor();
}

void InteractiveSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (inlineEditing || valueHighlight <= 0.0f)
        return;

    const auto base = findColour (juce::Slider::textBoxTextColourId);
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) base.getAlpha() * valueHighlight));
    auto text = getTextFromValue (getValue());

    if (text == "-0.00")
        text = "0.00";

    g.setColour (base.withAlpha ((juce::uint8) alpha));
    g.setFont (getValueFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
double InteractiveSlider::displayScale() const
{
    const bool percent = getProperties()["percentDisplay"];
    const double minimum = getMinimum();
    const double maximum = juce::jmax (minimum, getMaximum());
    return (percent && minimum >= 0.0 && maximum <= 1.000000001) ? 100.0 : 1.0;
}

juce::String InteractiveSlider::getTextFromValue (double value)
{
    if (textFromValueFunction != nullptr)
        return textFromValueFunction (value);

    const double scaled = value * displayScale();
    juce::String text;

    if ((bool) getProperties()["integerDisplay"])
        text = juce::String ((juce::int64) roundHalfToEven (scaled));
    else
    {
        text = numberText::formatFixed (scaled, 2);

        if (text == "-0.00")
            text = "0.00";
    }

    const auto suffix = getTextValueSuffix();
    return suffix.isEmpty() ? text : text + suffix;
}

double InteractiveSlider::getValueFromText (const juce::String& input)
{
    auto text = input.trim();
    const auto suffix = getTextValueSuffix();

    if (suffix.isNotEmpty() && text.endsWithIgnoreCase (suffix))
        text = text.dropLastCharacters (suffix.length()).trim();

    if (text.endsWithChar ('%'))
        text = text.dropLastCharacters (1).trim();

    double number = 0.0;

    if (! parseSliderNumber (text, number))
        return getValue();

    const double scale = displayScale();
    const double value = (bool) getProperties()["integerDisplay"] ? roundHalfToEven (number) / scale
                                                                 : truncateToHundredths (number, scale);
    const double minimum = getMinimum();
    return juce::jlimit (minimum, juce::jmax (minimum, getMaximum()), value);
}

juce::Font InteractiveSlider::getValueFont() const
{
    const auto type = getProperties()["knob_type"].toString();
    return (type == "black" || type == "white") ? makeMontserratMediumFont (valueFontHeight)
                                                : makeJostBlackFont (valueFontHeight);
}

//==============================================================================
void InteractiveSlider::showValueHighlight()
{
    stopTimer();
    fadeActive = false;
    valueHighlight = 1.0f;
    repaint();
}

void InteractiveSlider::timerCallback()
{
    // The millisecond counter runs on from start-up whatever happens to the wall clock, so a
    // clock change can neither freeze nor skip the fade.
    const auto now = Lumbrex::ui::uiClock().getMillisecondCounter();

    if (! fadeActive)
    {
        fadeActive = true;
        fadeStartMs = now;
        startTimer (fadeTickMs);
        return;
    }

    const auto elapsed = now - fadeStartMs; // unsigned: right across the counter's wrap

    if (elapsed >= (juce::uint32) fadeMs)
    {
        stopTimer();
        valueHighlight = 0.0f;
        repaint();
        return;
    }

    valueHighlight = juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / (float) fadeMs);
    repaint();
}

//==============================================================================
void InteractiveSlider::setValueAsGesture (double newValue)
{
    // A host records automation only inside a change gesture, as for JUCE's own text box.
    juce::Slider::ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

void InteractiveSlider::openInlineEditor()
{
    closeInlineEditor();

    inlineEditing = true;
    valueHighlight = 0.0f;
    repaint();

    editStartValue = getValue();
    editCommitted = false;

    auto* label = new InlineEditLabel();
    label->textColour = findColour (juce::Slider::textBoxTextColourId);
    label->valueFont = getValueFont();
    addAndMakeVisible (label);
    inlineEditor = label;

    const int h = juce::roundToInt (label->valueFont.getHeight());
    label->setBounds (0, juce::jmax (0, (getHeight() - h - 2) / 2), getWidth(), h + 2);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, label->textColour);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (label->valueFont);
    label->setText ({}, juce::dontSendNotification);
    label->setEditable (true, true, true);

    label->showEditor();

    if (auto* editor = dynamic_cast<InlineEditLabel::InlineConfirmTextEditor*> (label->getCurrentTextEditor()))
    {
        Lumbrex::ui::KeyboardFocusRouter::giveFocusTo (*editor);
        editor->setCaretPosition (0);
        editor->setBorder ({});
        editor->setJustification (juce::Justification::centred);
        const auto top = juce::jmax (0, (int) std::round (((float) label->getHeight() - label->valueFont.getHeight()) * 0.5f));
        editor->setIndents (0, top);

        juce::Component::SafePointer<InlineEditLabel> safeLabel (label);
        juce::Component::SafePointer<InlineEditLabel::InlineConfirmTextEditor> safeEditor (editor);

        editor->onConfirm = [this, safeLabel, safeEditor]
        {
            if (safeLabel != nullptr && safeEditor != nullptr)
                confirmInlineEdit (safeEditor->getText().trim(), *safeLabel);
        };
    }

    juce::Component::SafePointer<InlineEditLabel> weakLabel (label);
    label->onEditorHide = [this, weakLabel] { finishInlineEdit (weakLabel.getComponent()); };
}

void InteractiveSlider::confirmInlineEdit (const juce::String& text, InlineEditLabel& label)
{
    const double old = getValue();
    const double v = getValueFromText (text);

    if (v != old || std::isnan (v) || std::isnan (old))
        setValueAsGesture (v);

    editCommitted = true;

    // This runs inside the text editor's own key handling: hiding the editor now would delete it
    // under that code. The value is applied already; the editor goes on the next message.
    juce::Component::SafePointer<InlineEditLabel> safeLabel (&label);
    juce::MessageManager::callAsync ([safeLabel]
                                     {
                                         if (safeLabel != nullptr)
                                             safeLabel->hideEditor (true);
                                     });
}

void InteractiveSlider::finishInlineEdit (InlineEditLabel* label)
{
    if (! editCommitted && getValue() != editStartValue)
        setValueAsGesture (editStartValue);

    stopTimer();
    inlineEditor = nullptr;
    inlineEditing = false;
    fadeActive = false;
    valueHighlight = 1.0f;
    repaint();
    startTimer (holdMs);

    if (label != nullptr)
    {
        // Runs inside the label's own editor-hiding code, so the label is deleted later.
        removeChildComponent (label);
        label->setVisible (false);
        deferredEditors.add (std::unique_ptr<juce::Label> (label));
    }
}

void InteractiveSlider::closeInlineEditor()
{
    if (auto* label = inlineEditor.getComponent())
    {
        label->onEditorHide = nullptr;
        label->setEditable (false, false, false);
        removeChildComponent (label);
        delete label;
        inlineEditor = nullptr;
    }

    if (inlineEditing)
    {
        inlineEditing = false;
        showValueHighlight();
    }
}
