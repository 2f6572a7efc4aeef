/*
 * A four-item call-out menu of flat buttons: a caller-captioned first item, then copy, paste and
 * reset. Each click runs that button's action and then the dismiss callback. Only the first
 * button's top corners and the last button's bottom corners are rounded, so the stack reads as one
 * rounded panel.
 */
#include "QelStateMenu.h"

#include "EmbeddedTypefaces.h"

namespace QelDialog
{
QelStateMenu::QelStateMenu (const juce::String& firstItemCaption, bool canPaste,
                            std::function<void()> firstItemAction, std::function<void()> copyAction,
                            std::function<void()> pasteAction, std::function<void()> resetAction,
                            std::function<void()> dismissAction)
    : firstItemButton (firstItemCaption, makeMontserratMediumFont (18.0f)),
      copyButton ("Copy state", makeMontserratMediumFont (18.0f)),
      pasteButton ("Paste state", makeMontserratMediumFont (18.0f)),
      resetButton ("Reset to default", makeMontserratMediumFont (18.0f)),
      onDismiss (std::move (dismissAction))
{
    setOpaque (false);

    addItemButton (firstItemButton, std::move (firstItemAction), true, true, false, false);
    addItemButton (copyButton, std::move (copyAction), false, false, false, false);
    addItemButton (pasteButton, std::move (pasteAction), false, false, false, false);
    addItemButton (resetButton, std::move (resetAction), false, false, true, true);

    // A disabled button takes no clicks, so the paste action cannot run while canPaste is false.
    pasteButton.setEnabled (canPaste);
}

QelStateMenu::~QelStateMenu()
{
    // A SafePointer to this menu still reads non-null until the Component base is destroyed, so
    // emptying onDismiss keeps a click handler from running it during teardown.
    onDismiss = nullptr;
}

void QelStateMenu::addItemButton (BarButton& button, std::function<void()> action,
                                  bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    addAndMakeVisible (button);
    button.setOutlined (false);
    button.setLightText (true);
    button.setTextJustification (juce::Justification::centredLeft);
    button.setTextInset (16);
    button.setFlatStyle();
    button.setCornerSize (12.0f);
    button.setRoundedCorners (topLeft, topRight, bottomLeft, bottomRight);

    button.onClick = [safeMenu = juce::Component::SafePointer<QelStateMenu> (this), action = std::move (action)]
    {
        // The action may close the call-out and delete this menu, and with it the button and this
        // very function: work on copies only, and on the menu only while it is still there.
        auto menu = safeMenu;
        auto run = action;

        if (run)
            run();

        // Copying onDismiss before the call keeps it alive even if dismissing deletes the menu.
        if (menu != nullptr)
            if (auto dismiss = menu->onDismiss)
                dismiss();
    };

    button.getProperties().set ("qelStateMenuButton", true);
}

void QelStateMenu::resized()
{
    auto area = getLocalBounds();

    // Each button takes itemHeight from the top, capped by what is left. For example, a height of
    // 100 with an itemHeight of 30 gives 30, 30, 30 and 10.
    for (auto* button : { &firstItemButton, &copyButton, &pasteButton, &resetButton })
        button->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), itemHeight)));
}
} // namespace QelDialog
