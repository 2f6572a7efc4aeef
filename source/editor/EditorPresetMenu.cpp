// The preset menu: a call-out hanging below the top row with the presets in sections and the
// save and delete actions.

#include "PluginEditor.h"

#include "PresetMenuRows.h"

#include <ui/UiClock.h>

void VantorraVynAudioProcessorEditor::togglePresetMenu()
{
    if (closing)
        return;

    // Closing also starts a short block on reopening; while it is pending, a toggle does nothing.
    if (presetMenuBox != nullptr)
    {
        closePresetMenu();
        blockPresetMenuReopen();
    }
    else if (! isPresetMenuReopenBlocked())
    {
        showPresetMenu();
    }
}

bool VantorraVynAudioProcessorEditor::isPresetMenuReopenBlocked() noexcept
{
    // Pending until the deadline set by blockPresetMenuReopen passes on the UI clock.
    return presetMenuReopenDeadline.isPending (Lumbrex::ui::uiClock().getMillisecondCounter());
}

void VantorraVynAudioProcessorEditor::blockPresetMenuReopen() noexcept
{
    presetMenuReopenDeadline.set (Lumbrex::ui::uiClock().getMillisecondCounter(), presetMenu::reopenGuardMs);
}

void VantorraVynAudioProcessorEditor::showPresetMenu()
{
    dismissCallouts();

    if (closing)
        return;

    if (! presetListBuilt)
        refreshPresetList();

    const auto activeId = refresh.getPresetId (refresh.getActiveSlot());
    // The rows come from the grouped list with the active preset marked; the height counts only
    // the rows visible under the current section expansion.
    auto rows = presetMenu::buildRows (groupPresetEntries (presetList), activeId);
    const auto height = presetMenu::heightForVisibleRows (presetMenu::countVisibleRows (rows, presetSectionExpanded));
    // Factory presets can't be deleted, so the delete action is offered only for other presets.
    const auto canDelete = ! isFactoryPresetId (activeId);

    const juce::Component::SafePointer<VantorraVynAudioProcessorEditor> self (this);

    // Each callback holds a SafePointer, so a callback that fires after the editor is gone does
    // nothing.
    auto onSelect = [self] (const juce::String& id)
    {
        if (auto* editor = self.getComponent())
            editor->loadPreset (id);
    };

    auto onSave = [self]
    {
        if (auto* editor = self.getComponent())
        {
            if (editor->presetMenuBox != nullptr)
                editor->closePresetMenu();

            // self is checked once more after the menu closes, before the dialog opens.
            if (self != nullptr)
                editor->showSavePresetDialog();
        }
    };

    auto onDelete = [self]
    {
        if (auto* editor = self.getComponent())
        {
            if (editor->presetMenuBox != nullptr)
                editor->closePresetMenu();

            if (self != nullptr)
                editor->deleteCurrentPreset();
        }
    };

    auto onClose = [self]
    {
        if (auto* editor = self.getComponent())
            editor->closePresetMenu();
    };

    for (auto* button : menuRowButtons())
    {
        // While the menu is open, each top-row button is marked with the hover lock and its
        // highlight is taken to full.
        button->getProperties().set ("menuHoverLock", true);
        button->animateHighlightTo (1.0f);
    }

    // The menu spans from the previous button's left edge to the next button's right edge, and
    // hangs just below the display.
    const auto x = prevButton.getX();
    const auto y = presetDisplay.getBottom() + presetMenu::gapBelowDisplay;
    const auto width = nextButton.getRight() - x;

    auto content = std::make_unique<QelDialog::PresetCalloutContent> (std::move (rows), std::move (onSelect), std::move (onSave),
                                                                      std::move (onDelete), canDelete, &presetSectionExpanded,
                                                                      std::move (onClose));
    content->anchorX = x;
    content->anchorY = y;
    content->menuWidth = width;
    content->setSize (width, height);

    // The call-out takes ownership of the content; its target rectangle is one pixel tall, at the
    // menu's top edge.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { x, y, width, 1 }, this);

    if (&box.getLookAndFeel() != calloutLookAndFeel.get())
        box.setLookAndFeel (calloutLookAndFeel.get());

    box.setArrowSize (0.0f);
    box.addComponentListener (this);
    box.setSize (width, height);
    box.setTopLeftPosition (x, y);

    // The box places itself once more when it has laid out its content; put it back.
    const juce::Component::SafePointer<juce::Component> safeBox (&box);
    // One millisecond later the box is moved back to x, y, provided it still exists.
    delayedCalls.callAfterDelay (1, [safeBox, x, y]
    {
        if (auto* b = safeBox.getComponent())
            b->setTopLeftPosition (x, y);
    });

    // The box starts fully transparent and fades in.
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, presetMenu::fadeInMs);

    // Kept so that toggling and restacking know the menu is open.
    presetMenuBox = &box;
    restackOverlays();
}
