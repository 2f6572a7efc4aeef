#pragma once

#include "BarButton.h"

#include <functional>

namespace QelDialog
{
/** The A/B slot menu: four items in one rounded column ("Copy A to B" or its reverse, "Copy
    state", "Paste state", "Reset to default"). A click runs the item's action and then the
    dismiss action; either may be empty. The menu knows nothing of slots or clipboards, and its
    owner (a call-out) may delete it from inside either action. */
class QelStateMenu : public juce::Component
{
public:
    static constexpr int itemHeight = 32;

    QelStateMenu (const juce::String& firstItemCaption, bool canPaste,
                  std::function<void()> firstItemAction, std::function<void()> copyAction,
                  std::function<void()> pasteAction, std::function<void()> resetAction,
                  std::function<void()> dismissAction);
    ~QelStateMenu() override;

    void resized() override;

    BarButton firstItemButton;
    BarButton copyButton;
    BarButton pasteButton;
    BarButton resetButton;

private:
    void addItemButton (BarButton& button, std::function<void()> action,
                        bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);

    std::function<void()> onDismiss;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelStateMenu)
};
} // namespace QelDialog
