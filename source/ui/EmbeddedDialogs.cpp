/*
 * Builds the two in-window dialogs from shared steps. A factory makes the content, a wire function
 * connects its buttons to the close function, and an adapter turns the result into the caller's
 * callback. `showEmbeddedDialog` runs these in that order. After the fade-out,
 * `disposeEmbeddedDialog` removes the host.
 */
#include "EmbeddedDialogs.h"

namespace QelDialog
{
namespace
{
void useDialogLookAndFeel (QelModalContent& content, juce::Component& host)
{
    // The look-and-feel is set only when the host does not already use this content's
    // look-and-feel.
    if (&host.getLookAndFeel() != &content.dialogLookAndFeel)
        host.setLookAndFeel (&content.dialogLookAndFeel);
}
} // namespace

void disposeEmbeddedDialog (const juce::WeakReference<juce::Component>& parent,
                            const juce::WeakReference<juce::Component>& host)
{
    auto* dialogHost = dynamic_cast<EmbeddedDialogHost*> (host.get());

    if (dialogHost == nullptr)
        return;

    // The host is about to die together with its content, which owns this look-and-feel, so the
    // host drops its pointer to it first.
    dialogHost->setLookAndFeel (nullptr);

    // The observer is told while the host is still a child of the parent, as `DialogHostObserver`
    // promises.
    if (auto* observer = dynamic_cast<DialogHostObserver*> (parent.get()))
        observer->modalClosed (*dialogHost);

    if (host.get() == nullptr)
        return; // the observer took it away itself

    if (auto* owner = parent.get())
        owner->removeChildComponent (dialogHost);

    // The host owns the content, so this also deletes the dialog's content.
    delete dialogHost;
}

ConfirmContent* makeConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmCaption, const juce::String& cancelCaption)
{
    return new ConfirmContent (title, message, confirmCaption, cancelCaption);
}

void wireConfirmButtons (ConfirmContent* content, juce::Component* host, std::function<void (int)> close)
{
    if (content == nullptr || host == nullptr)
        return;

    // Each button gives its fixed result to the shared close function. Only the first call of any
    // copy acts, so a second click during the fade-out does nothing.
    content->confirmButton.onClick = [close] { close (1); };
    content->cancelButton.onClick = [close] { close (0); };
    useDialogLookAndFeel (*content, *host);
}

void showConfirmDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                        const juce::String& confirmCaption, const juce::String& cancelCaption,
                        std::function<void (int)> onResult)
{
    showEmbeddedDialog<ConfirmContent> (
        parent,
        [=] { return makeConfirmContent (title, message, confirmCaption, cancelCaption); },
        &wireConfirmButtons,
        [onResult = std::move (onResult)] (ConfirmContent*, int result)
        {
            // An empty caller callback is skipped, and the call goes through a local copy.
            if (auto callback = onResult)
                callback (result);
        });
}

PresetNameContent* makePresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
{
    return new PresetNameContent (title, message, initialText);
}

void wirePresetNameButtons (PresetNameContent* content, juce::Component* host, std::function<void (int)> close)
{
    if (content == nullptr || host == nullptr)
        return;

    content->confirmButton.onClick = [close] { close (1); };
    content->cancelButton.onClick = [close] { close (0); };
    useDialogLookAndFeel (*content, *host);

    auto& field = content->textEditor;
    Lumbrex::ui::KeyboardFocusRouter::giveFocusTo (field);
    field.setCaretPosition (0);
    field.setHighlightedRegion ({ 0, field.getText().length() }); // typing replaces the default name

    // Return in the field closes with 1, the same as the save button.
    content->onReturn = [close] { close (1); };
}

void deliverPresetNameResult (const std::function<void (int, const juce::String&)>& onResult, PresetNameContent* content, int result)
{
    if (! onResult)
        return;

    auto callback = onResult;
    // The text is read when close is first called, before the fade-out deletes the content.
    // Escape, for example, delivers 0 with whatever the field holds. A null content delivers an
    // empty string.
    callback (result, content != nullptr ? content->textEditor.getText() : juce::String());
}

void showPresetNameDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                           const juce::String& initialText, std::function<void (int, const juce::String&)> onResult)
{
    showEmbeddedDialog<PresetNameContent> (
        parent,
        [=] { return makePresetNameContent (title, message, initialText); },
        &wirePresetNameButtons,
        [onResult = std::move (onResult)] (PresetNameContent* content, int result)
        {
            deliverPresetNameResult (onResult, content, result);
        });
}
} // namespace QelDialog
