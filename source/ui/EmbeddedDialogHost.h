#pragma once

#include "ModalTransitionHost.h"

#include <functional>

namespace QelDialog
{
class QelModalContent;

/** Told when an in-window dialog appears over the component that implements it, and when it has
    gone again. The entry points look for it on the dialog's parent, so the parent (the editor)
    keeps its own list of open dialogs without the dialogs knowing what it is. */
class DialogHostObserver
{
public:
    virtual ~DialogHostObserver() = default;

    /** Right after the host has been laid over the parent and has started to open. */
    virtual void modalShown (juce::Component& host) = 0;

    /** After the host's fade-out, before it is removed from the parent and deleted. */
    virtual void modalClosed (juce::Component& host) = 0;
};

/** A dialog host that centres its content and turns keys into a result: Escape gives 0, Return
    gives 1 where the content accepts it (Ctrl+Return always). While a dialog is up it keeps
    every key to itself, so nothing behind it (the editor's shortcuts above all) acts on a key
    meant for the dialog; Tab moves the focus among the dialog's own controls only. */
class EmbeddedDialogHost : public Lumbrex::ui::ModalTransitionHost
{
public:
    static constexpr int fallbackWidth = 640;
    static constexpr int fallbackHeight = 384;

    /** The host owns the content (may be null). */
    EmbeddedDialogHost (QelModalContent* content, std::function<void (int)> onResult);
    ~EmbeddedDialogHost() override;

    void setResultCallback (std::function<void (int)> callback);

    QelModalContent* getDialogContent() const noexcept { return dialogContent; }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    QelModalContent* dialogContent = nullptr;
    std::function<void (int)> onResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
} // namespace QelDialog
