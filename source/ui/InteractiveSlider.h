#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Reads a number as the user types it into a knob: decimal digits with at most one '.' or one
    ',' (never both; a ',' is read as the decimal point) and a sign only in front. The whole text
    (trimmed) must be read, independent of the process's locale, and the result must be finite.
    Returns false, leaving `value` alone, for anything else ("1e3", "1.2.3", "--1", ""). */
bool parseSliderNumber (const juce::String& text, double& value);

namespace QelUI
{
/** Labels whose editing has finished and that must not be deleted inside their own editor-hiding
    code. They are deleted on a later message, or when this object goes. */
class DeferredInlineEditors : private juce::AsyncUpdater
{
public:
    DeferredInlineEditors() = default;
    ~DeferredInlineEditors() override;

    /** Takes the label and deletes it on a later message. */
    void add (std::unique_ptr<juce::Label> label);

    /** Deletes every queued label now. */
    void flush();

    bool isEmpty() const noexcept { return labels.empty(); }

private:
    void handleAsyncUpdate() override;

    std::vector<std::unique_ptr<juce::Label>> labels;

    JUCE_DECLARE_NON_COPYABLE (DeferredInlineEditors)
};
} // namespace QelUI

/** The plug-in's knob. On top of JUCE's slider it writes its value across itself while held and
    for 2.5 s after release (then fades it out over 0.5 s), makes drags eight times finer while
    Shift is held, and opens a text field on double-click in which a new value can be typed
    (Return applies it; Escape or a click elsewhere puts back the value the knob had).

    The editor styles it through component properties: "knob_type" (the value font: Montserrat
    Medium for "black" and "white", Jost Black otherwise), "integerDisplay" (shown and read as a
    whole number) and "percentDisplay" (a 0..1 range shown and read in percent). */
class InteractiveSlider : public juce::Slider, public juce::Timer
{
public:
    /** The text field of an inline edit: a label whose editor confirms on Return. */
    class InlineEditLabel : public juce::Label,
                            private juce::FocusChangeListener
    {
    public:
        InlineEditLabel();
        ~InlineEditLabel() override;

        class InlineConfirmTextEditor : public juce::TextEditor
        {
        public:
            /** Runs on Return instead of the label's own handling. It must not delete this editor
                synchronously: the editor's key handling is still on the stack. */
            std::function<void()> onConfirm;

            void returnPressed() override;
            void focusGained (FocusChangeType cause) override;
            void focusLost (FocusChangeType cause) override;

            /** The field last lost the keyboard with the whole window, not to another component. */
            bool lostFocusWithWindow() const noexcept { return lostWithWindow; }

        private:
            bool lostWithWindow = false;
        };

        juce::Colour textColour;
        juce::Font valueFont;

    protected:
        juce::TextEditor* createEditorComponent() override;
        void textEditorTextChanged (juce::TextEditor& changed) override;

    private:
        void globalFocusChanged (juce::Component* focusedComponent) override;
    };

    InteractiveSlider();
    ~InteractiveSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    /** The hold and fade of the value text; public so that tests can step it. */
    void timerCallback() override;

    juce::Font getValueFont() const;
    void setValueFontHeight (float height) { valueFontHeight = height; repaint(); }

    /** Opacity of the value text, 0..1. */
    float getValueHighlight() const noexcept { return valueHighlight; }
    bool isInlineEditing() const noexcept { return inlineEditing; }
    /** The open inline editor's label, or null. */
    InlineEditLabel* getInlineEditor() const noexcept { return inlineEditor.getComponent(); }

    static constexpr int dragExtent = 500;        // pixels for the full range
    static constexpr int fineDragExtent = 4000;   // the same while Shift is held
    static constexpr int holdMs = 2500;
    static constexpr int fadeMs = 500;
    static constexpr int fadeTickMs = 33;

    /** Removes an open inline editor at once, without applying or restoring a value (the
        editor closes them before it goes). */
    void closeInlineEditor();

private:
    void showValueHighlight();
    void openInlineEditor();
    void confirmInlineEdit (const juce::String& text, InlineEditLabel& label);
    void finishInlineEdit (InlineEditLabel* label);
    void setValueAsGesture (double newValue);
    double displayScale() const;
    void reanchorDrag (const juce::MouseEvent& e, int newExtent);

    juce::Component::SafePointer<InlineEditLabel> inlineEditor;
    QelUI::DeferredInlineEditors deferredEditors;
    bool fadeActive = false;
    juce::uint32 fadeStartMs = 0;
    float valueHighlight = 0.0f;
    bool inlineEditing = false;
    float valueFontHeight = 18.0f;
    double editStartValue = 0.0;
    bool editCommitted = false;

    // JUCE measures a drag from the mouse-down position and value at one sensitivity. When the
    // sensitivity changes mid-drag the positions handed to JUCE are shifted so that its sum starts
    // again from the value and position at that moment.
    juce::Point<float> dragStart, lastDragPosition, dragOffset;
    double proportionAtMouseDown = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
