#pragma once

#include "BarButton.h"
#include "ModalMessageLabel.h"
#include "QelDialogLookAndFeel.h"
#include "ShadowPanel.h"

#include <functional>

/** The width in pixels that the text takes on one line in the font: the bounding box of its
    glyphs without surrounding whitespace, rounded up. */
int measureTextWidth (const juce::String& text, const juce::Font& font);

namespace QelDialog
{
/** The common base of dialog contents: a rounded shadow panel that owns the dialogs'
    look-and-feel. The entry points install that look-and-feel on the host, which drops it again
    before the content is deleted. */
class QelModalContent : public juce::Component
{
public:
    static constexpr float cornerSize = 12.0f;

    QelModalContent();
    ~QelModalContent() override;

    /** Whether Return confirms the dialog (Ctrl+Return always does). */
    virtual bool acceptsReturnKey() { return true; }

    void paint (juce::Graphics& g) override;

    QelDialogLookAndFeel dialogLookAndFeel;

private:
    SharedShadowImageCache shadowImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelModalContent)
};

/** The header text every dialog starts with. */
const juce::String& dialogHeaderText();

/** The text field of the input dialogs: Return runs its callback instead of JUCE's command. */
class QelDialogTextEditor : public juce::TextEditor
{
public:
    QelDialogTextEditor() = default;

    void returnPressed() override;

    std::function<void()> returnCallback;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDialogTextEditor)
};

/** A message with one or two buttons. An empty confirm caption shows "OK"; an empty cancel
    caption hides the cancel button and leaves a one-button notice. Sizes itself to its message
    (480 wide, 180 to 360 high). */
class ConfirmContent : public QelModalContent
{
public:
    static constexpr int width = 480;
    static constexpr int minHeight = 180;
    static constexpr int maxHeight = 360;

    ConfirmContent (const juce::String& title, const juce::String& message,
                    const juce::String& confirmCaption, const juce::String& cancelCaption);

    void resized() override;

    juce::Label headerLabel;
    juce::Label titleLabel;
    Lumbrex::ui::ModalMessageLabel messageLabel;
    BarButton confirmButton;
    BarButton cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
};

/** A message, a one-line text field and two buttons. Return in the field runs onReturn. */
class TextInputContent : public QelModalContent
{
public:
    TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    bool acceptsReturnKey() override { return true; }
    void resized() override;

    std::function<void()> onReturn;
    juce::Label headerLabel;
    juce::Label titleLabel;
    Lumbrex::ui::ModalMessageLabel messageLabel;
    QelDialogTextEditor textEditor;
    BarButton confirmButton;
    BarButton cancelButton;

protected:
    void layOutTopBar (int barHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputContent)
};

/** The dialog that asks for a preset's name: 640 x 224, "SAVE" and "CANCEL". */
class PresetNameContent : public TextInputContent
{
public:
    PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameContent)
};

/** The styling every dialog button shares. */
void styleDialogButton (BarButton& button);
} // namespace QelDialog
