// What the editor's buttons do: the A/B switch, the option toggles, the clip mode, the panels,
// the shortcut preference and the web pages, with the white flash that acknowledges a click.

#include "PluginEditor.h"

#include "ClipMode.h"

namespace
{
constexpr float clickFeedbackPeak = 0.4f;
constexpr int feedbackRiseMs = 60;
constexpr int feedbackFallMs = 260;
// The repeat count showSlotFeedback passes; other flashes use showButtonFeedback's default.
constexpr int slotFeedbackRepeats = 2;
// The corner size for components that are not BarButtons, which carry their own corner settings.
constexpr float defaultFeedbackCorner = 12.0f;

const char* const manualPageAddress = "https://lumbrex.com/vyn/manual";
const char* const productPageAddress = "https://lumbrex.com/vyn";
} // namespace

// When set, web pages are handed to this function instead of the default browser.
std::function<void (const juce::URL&)> VantorraVynAudioProcessorEditor::webPageOpener;

namespace
{
void openWebPage (const char* address)
{
    const juce::URL page (address);

    // The operating system opens it; a failure is not reported.
    if (VantorraVynAudioProcessorEditor::webPageOpener)
        VantorraVynAudioProcessorEditor::webPageOpener (page);
    else
        page.launchInDefaultBrowser();
}
} // namespace

void VantorraVynAudioProcessorEditor::setUpControls()
{
    // Right-clicking a slot button opens the state menu for slot 0 or 1.
    slotAButton.onRightClick = [this] (const juce::MouseEvent&) { showStateMenu (0, slotAButton); };
    slotBButton.onRightClick = [this] (const juce::MouseEvent&) { showStateMenu (1, slotBButton); };

    // The information panel has no button of its own in the top row: the logo opens it.
    informationButton.addListener (this);
    addAndMakeVisible (informationButton);

    // The listener is added to the editor so single-key commands reach it; releaseControls removes
    // it again.
    keyListener = std::make_unique<InfoKeyListener> (*this);
    addKeyListener (keyListener.get());
}

void VantorraVynAudioProcessorEditor::releaseControls()
{
    informationButton.removeListener (this);

    // The null check makes a second call, or a call before setUpControls, do nothing.
    if (keyListener != nullptr)
    {
        removeKeyListener (keyListener.get());
        keyListener.reset();
    }
}

void VantorraVynAudioProcessorEditor::layOutControls()
{
    informationButton.setBounds (getInformationButtonBounds());
}

void VantorraVynAudioProcessorEditor::handleButtonClick (juce::Button* button)
{
    if (closing || button == nullptr)
        return;

    // Every BarButton except the preset display flashes before its action runs.
    if (button != &presetDisplay && dynamic_cast<BarButton*> (button) != nullptr)
        showButtonFeedback (*button, clickFeedbackPeak);

    if (button == &slotAButton)
        switchSlotFromEditor (0);
    else if (button == &slotBButton)
        switchSlotFromEditor (1);
    else if (button == &prevButton)
        stepPreset (PresetStep::previous);
    else if (button == &nextButton)
        stepPreset (PresetStep::next);
    else if (button == &presetDisplay)
        togglePresetMenu();
    else if (button == &manualButton)
        openWebPage (manualPageAddress);
    else if (button == &websiteButton)
        openWebPage (productPageAddress);
    else if (button == &shortcutsButton)
        toggleShortcutPreference();
    else if (button == &clipButton)
    {
        // Steps OFF to SAFE to AGGRO and back to OFF as one host gesture; the returned index is
        // not used here.
        cycleClipMode (vynProcessor.parameters, ParameterIds::clipMode);
        refreshClipButton();
    }
    else if (button == &v3Button)
    {
        vynProcessor.setV3Enabled (! vynProcessor.isV3Enabled());
        refreshOptionButtons();
    }
    else if (button == &tanh27Button)
    {
        vynProcessor.setTanh27Enabled (! vynProcessor.isTanh27Enabled());
        refreshOptionButtons();
    }
    else if (button == &informationButton)
        toggleInformationPanel();

    // advancedButton, bypassButton, trafoButton and toneButton: their click callback or
    // parameter attachment does the work.
}

void VantorraVynAudioProcessorEditor::switchSlotFromEditor (int slot)
{
    // The suppress window opens before the switch, so the parameter changes the switch causes
    // don't mark the slot as modified.
    openSuppressWindow (EditorRefreshState::slotSwitchWindowMs);

    if (slot == 0)
        vynProcessor.switchToSlotA();
    else
        vynProcessor.switchToSlotB();

    // The selection follows the slot that the refresh state reports after the switch, not the slot
    // that was asked for, and each button changes only where it differs.
    const auto active = refresh.getActiveSlot();

    if (slotAButton.isSelected() != (active == 0))
        slotAButton.setSelected (active == 0);

    if (slotBButton.isSelected() != (active == 1))
        slotBButton.setSelected (active == 1);

    updatePresetModifiedState (active);
    refreshPresetDisplay();
}

void VantorraVynAudioProcessorEditor::toggleShortcutPreference()
{
    auto& word = vynProcessor.shortcutFlagState;
    // Bit 0 set means shortcuts are on (see areShortcutsEnabled), so the new setting is the
    // inverse of the current bit.
    const auto enabled = (word.load() & 1u) == 0;

    // The word changes even when the file cannot be written; this session follows the word.
    qelUiShortcuts::writeFlag (word, qelUiShortcuts::getPreferenceFile (qelUiShortcuts::productName), enabled);

    // Outside the standalone build, the other subscribers to the word are told of the change.
    if (vynProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        qelUiShortcuts::notifySubscribers (&word, qelUiShortcuts::productName, (int) vynProcessor.wrapperType, enabled);

    refreshShortcutsButton();
}

void VantorraVynAudioProcessorEditor::toggleInformationPanel()
{
    if (closing)
        return;

    // Showing the panel brings it to the front without taking focus; restackOverlays then puts the
    // overlays back in order for both outcomes.
    const auto show = ! informationPanel.isVisible();
    informationPanel.setVisible (show);

    if (show)
        informationPanel.toFront (false);

    restackOverlays();
}

void VantorraVynAudioProcessorEditor::showButtonFeedback (juce::Component& component, float peak, int repeats)
{
    feedbackOverlay.setOverlayColour (juce::Colours::white);

    if (auto* bar = dynamic_cast<BarButton*> (&component))
    {
        const auto corners = bar->getRoundedCorners();
        feedbackOverlay.setCornerSize (bar->getCornerSize());
        feedbackOverlay.setRoundedCorners (corners[0], corners[1], corners[2], corners[3]);
    }
    else
    {
        feedbackOverlay.setCornerSize (defaultFeedbackCorner);
        feedbackOverlay.setRoundedCorners (true, true, true, true);
    }

    // The overlay moves into the clicked component's parent, so that the component's bounds, which
    // are in that parent's coordinates, line up; a component without a parent uses the editor.
    auto* parent = component.getParentComponent() != nullptr ? component.getParentComponent() : this;

    if (feedbackOverlay.getParentComponent() != parent)
    {
        if (auto* oldParent = feedbackOverlay.getParentComponent())
            oldParent->removeChildComponent (&feedbackOverlay);

        parent->addAndMakeVisible (feedbackOverlay);
    }

    feedbackOverlay.setBounds (component.getBounds());
    feedbackOverlay.toFront (false);
    // The peak is limited to 0..1 first, so a peak of 1.3 flashes at 1.0.
    feedbackOverlay.flash (feedbackRiseMs, feedbackFallMs, juce::jlimit (0.0f, 1.0f, peak), repeats);

    // The flash never covers an open dialog.
    bringOpenDialogToFront();
}

void VantorraVynAudioProcessorEditor::showSlotFeedback (int slot)
{
    // Any slot other than 0 or 1 means the inactive one: with slot 0 active, a slot of -1 flashes
    // slot B.
    if (slot != 0 && slot != 1)
        slot = refresh.getActiveSlot() == 0 ? 1 : 0;

    showButtonFeedback (slot == 0 ? slotAButton : slotBButton, clickFeedbackPeak, slotFeedbackRepeats);
}
