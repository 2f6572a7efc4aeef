#include "EmbeddedDialogHost.h"

#include "DialogContents.h"

namespace QelDialog
{
EmbeddedDialogHost::EmbeddedDialogHost (QelModalContent* contentToOwn, std::function<void (int)> callback)
    : ModalTransitionHost (std::unique_ptr<juce::Component> (contentToOwn)),
      dialogContent (contentToOwn),
      onResult (std::move (callback))
{
    // Tab and the focus that follows it stay among the dialog's controls; they never wander to
    // the controls the dialog covers.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

EmbeddedDialogHost::~EmbeddedDialogHost()
{
    onResult = nullptr;
}

void EmbeddedDialogHost::setResultCallback (std::function<void (int)> callback)
{
    onResult = std::move (callback);
}

bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
{
    if (isClosing())
        return true;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (auto callback = onResult) // a copy: the callback may close and delete this host
            callback (0);

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey) && dialogContent != nullptr
        && (dialogContent->acceptsReturnKey() || key.getModifiers().isCtrlDown()))
    {
        if (auto callback = onResult)
            callback (1);

        return true;
    }

    // Every other key ends here too: the parents and their key listeners never see it.
    return true;
}

void EmbeddedDialogHost::resized()
{
    if (dialogContent == nullptr)
        return;

    auto w = dialogContent->getWidth();
    auto h = dialogContent->getHeight();

    if (w <= 0)
        w = fallbackWidth;

    if (h <= 0)
        h = fallbackHeight;

    dialogContent->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}
} // namespace QelDialog
