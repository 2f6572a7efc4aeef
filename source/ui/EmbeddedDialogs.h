#pragma once

// The two ways the editor opens an in-window dialog. Both return at once; the result arrives
// later, once, on the message thread, while the dialog fades out. Nothing blocks.

#include "DialogContents.h"
#include "EmbeddedDialogHost.h"
#include "KeyboardFocusRouter.h"

#include <functional>
#include <memory>

namespace QelDialog
{
/** Removes a dialog whose fade-out has ended: tells the parent's observer, takes the host off
    the parent and deletes it with its content. The host is deleted even when the parent is gone
    (then no one is told). */
void disposeEmbeddedDialog (const juce::WeakReference<juce::Component>& parent,
                            const juce::WeakReference<juce::Component>& host);

/** The dialog's close function: only its first call, of whichever copy, acts. It starts the
    fade-out and hands the result to the adapter at once, unless the parent or host is gone. */
template <typename Content>
std::function<void (int)> makeCloseFunction (const juce::WeakReference<juce::Component>& parent,
                                             const juce::WeakReference<juce::Component>& content,
                                             const juce::WeakReference<juce::Component>& host,
                                             std::function<void (Content*, int)> deliverResult)
{
    auto closedFlag = std::make_shared<bool> (false);

    return [parent, content, host, deliverResult = std::move (deliverResult), closedFlag] (int result)
    {
        if (std::exchange (*closedFlag, true))
            return;

        auto* dialogHost = dynamic_cast<EmbeddedDialogHost*> (host.get());

        if (dialogHost == nullptr || parent.get() == nullptr)
            return;

        dialogHost->beginCloseTransition ([parent, host] { disposeEmbeddedDialog (parent, host); });

        // Copies: this function lives in the dialog's own buttons, and the callback may open a
        // dialog, close the editor or anything else.
        auto deliver = deliverResult;

        if (deliver && content.get() != nullptr)
            deliver (dynamic_cast<Content*> (content.get()), result);
    };
}

/** Shows the content made by the factory over the whole parent, fading in. The shown callback
    connects the content's controls to the close function; the adapter turns the result into the
    caller's callback. Nothing happens for a null parent, an empty factory or a null content. */
template <typename Content>
void showEmbeddedDialog (juce::Component* parent,
                         std::function<Content*()> makeContent,
                         std::function<void (Content*, juce::Component*, std::function<void (int)>)> onShown,
                         std::function<void (Content*, int)> deliverResult)
{
    if (parent == nullptr || ! makeContent)
        return;

    auto* content = makeContent();

    if (content == nullptr)
        return;

    const juce::WeakReference<juce::Component> parentRef (parent);
    const juce::WeakReference<juce::Component> contentRef (content);

    auto* host = new EmbeddedDialogHost (content, {});
    const juce::WeakReference<juce::Component> hostRef (host);

    const auto close = makeCloseFunction<Content> (parentRef, contentRef, hostRef, std::move (deliverResult));
    host->setResultCallback (close);

    host->setVisible (true);
    parent->addChildComponent (host);
    host->setBounds (parent->getLocalBounds());
    host->toFront (true);
    Lumbrex::ui::KeyboardFocusRouter::giveFocusTo (*host);

    if (auto* observer = dynamic_cast<DialogHostObserver*> (parent))
        observer->modalShown (*host);

    if (auto* stillThere = dynamic_cast<EmbeddedDialogHost*> (hostRef.get()))
        stillThere->beginOpenTransition();

    if (onShown && contentRef.get() != nullptr)
        onShown (content, host, close);
}

/** A message with a confirm and a cancel button: 1 for confirm (or Return), 0 for cancel (or
    Escape). An empty confirm caption shows "OK"; an empty cancel caption makes a one-button
    notice. */
void showConfirmDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                        const juce::String& confirmCaption, const juce::String& cancelCaption,
                        std::function<void (int)> onResult);

/** Asks for a preset name, the initial text selected: 1 for "SAVE" (or Return), 0 for "CANCEL"
    (or Escape), each with the field's text at that moment. */
void showPresetNameDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                           const juce::String& initialText, std::function<void (int, const juce::String&)> onResult);

// The pieces the two entry points are made of.
ConfirmContent* makeConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmCaption, const juce::String& cancelCaption);
void wireConfirmButtons (ConfirmContent* content, juce::Component* host, std::function<void (int)> close);
PresetNameContent* makePresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);
void wirePresetNameButtons (PresetNameContent* content, juce::Component* host, std::function<void (int)> close);
void deliverPresetNameResult (const std::function<void (int, const juce::String&)>& onResult, PresetNameContent* content, int result);
} // namespace QelDialog
