// The A/B state menu behind a right-click on A or B, and the clipboard it copies to and pastes
// from.

#include "PluginEditor.h"

#include "StateClipboard.h"

namespace
{
// The menu's fixed size; the lift moves the anchor area 12 pixels up before the callout is placed,
// and the fade-in lasts 250 ms.
constexpr int stateMenuWidth = 160;
constexpr int stateMenuHeight = 128;
constexpr int stateMenuLift = 12;
constexpr int stateMenuFadeMs = 250;
} // namespace

// Each of the five menu actions captures a safe pointer to the editor, so a click that arrives
// after the editor is deleted does nothing.
void VantorraVynAudioProcessorEditor::showStateMenu (int slot, juce::Component& anchor)
{
    if (closing)
        return;

    // Slot is forced to 0 or 1 and other is its partner: slot 0 gives other 1 and the caption
    // "Copy A to B".
    slot = juce::jlimit (0, 1, slot);
    const auto other = 1 - slot;

    if (stateMenuBox != nullptr && stateMenuBox->isShowing())
        dismissCallouts();

    if (presetMenuBox != nullptr)
        closePresetMenu();

    // Whether paste is offered is decided once, here, and handed to the menu as a plain flag.
    const auto canPaste = stateClipboard::canPaste (vynProcessor, getStateClipboard());
    const juce::Component::SafePointer<VantorraVynAudioProcessorEditor> self (this);

    auto copySlot = [self, slot, other]
    {
        if (auto* editor = self.getComponent())
        {
            // Only the target slot is reread, since copying leaves the source slot unchanged.
            if (editor->vynProcessor.copySlot (slot, other))
            {
                editor->syncSlotFromProcessor (other);
                editor->showSlotFeedback (other);
            }
        }
    };

    auto copyState = [self, slot]
    {
        if (auto* editor = self.getComponent())
            if (editor->copyState (slot))
                editor->showSlotFeedback (slot);
    };

    auto pasteState = [self, slot]
    {
        if (auto* editor = self.getComponent())
            if (editor->pasteState (slot))
                editor->showSlotFeedback (slot);
    };

    auto reset = [self, slot]
    {
        if (auto* editor = self.getComponent())
        {
            if (editor->vynProcessor.resetSlotToDefault (slot))
            {
                editor->syncSlotFromProcessor (slot);
                editor->showSlotFeedback (slot);
            }
        }
    };

    auto dismiss = [self]
    {
        if (auto* editor = self.getComponent())
            editor->dismissCallouts();
    };

    auto menu = std::make_unique<QelDialog::QelStateMenu> (slot == 0 ? "Copy A to B" : "Copy B to A", canPaste, std::move (copySlot),
                                                           std::move (copyState), std::move (pasteState), std::move (reset),
                                                           std::move (dismiss));
    menu->setSize (stateMenuWidth, stateMenuHeight);

    // The anchor's bounds are in its parent's coordinates, so they are mapped into the editor's
    // before the lift.
    const auto area = getLocalArea (anchor.getParentComponent(), anchor.getBounds()).translated (0, -stateMenuLift);
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (menu), area, this);

    if (&box.getLookAndFeel() != calloutLookAndFeel.get())
        box.setLookAndFeel (calloutLookAndFeel.get());

    box.setArrowSize (0.0f);
    box.addComponentListener (this);
    // Starts transparent so the desktop animator can fade it in from nothing.
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, stateMenuFadeMs);

    // Kept so dismissCallouts and componentBeingDeleted can find the box; restacking then puts it
    // above the panels.
    stateMenuBox = &box;
    restackOverlays();
}

bool VantorraVynAudioProcessorEditor::copyState (int slot)
{
    return stateClipboard::copySlot (vynProcessor, slot, getStateClipboard());
}

bool VantorraVynAudioProcessorEditor::pasteState (int slot)
{
    if (! stateClipboard::pasteIntoSlot (vynProcessor, slot, getStateClipboard()))
        return false;

    syncSlotFromProcessor (slot);
    return true;
}

// The preset id goes into the cache first and readSlot follows, because refreshPresetDisplay reads
// both the id and the modified flag of the active slot.
void VantorraVynAudioProcessorEditor::syncSlotFromProcessor (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    refresh.setPresetId (slot, vynProcessor.getSlotPresetId (slot));
    refresh.readSlot (slot);
    refreshPresetDisplay();
}
