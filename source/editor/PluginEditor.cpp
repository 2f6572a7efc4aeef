/*
 * Builds the plugin window: knobs and buttons bound to the processor's parameters, the advanced,
 * extra-settings and information panels, the bypass overlay and the meter, all at fixed positions.
 * Parameter listener calls from any thread only go to the refresh state, which raises the poller;
 * on the message thread handleAsyncUpdate then takes each raised flag and refreshes the bypass
 * overlay, clip button, option buttons or preset display. A host state restore arrives through
 * changeListenerCallback and rereads both slots. Panels, callouts and dialogs share one stacking
 * order set by restackOverlays, and the destructor sets closing partway through so late callbacks
 * stop.
 */
#include "PluginEditor.h"

#include "ClipMode.h"

#include <core/EmbeddedResources.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/UiClock.h>

namespace
{
const juce::Colour white { 0xffffffff };
const juce::Colour black { 0xff000000 };

// Opacity of the bypass overlay while bypass is on; the constructor, handleAsyncUpdate and
// restackOverlays all bring it to this value.
constexpr float bypassOverlayAlpha = 0.8f;
// Fade lengths for state-menu callouts dismissed by dismissCallouts and for the advanced panel.
constexpr int calloutFadeMs = 250;
constexpr int panelFadeMs = 250;

/** Fill, text and hover colour of a bar button. */
struct ColourTriple
{
    // Packed ARGB values, turned into juce::Colour by applyButtonColours.
    juce::uint32 fill, text, hover;
};

// The off colours are the same dark fill and hover that getClipButtonColours uses for its default.
ColourTriple getToggleColours (bool on)
{
    return on ? ColourTriple { 0xffd368ac, 0xffffffff, 0xffdc91c2 } : ColourTriple { 0xff2d2d2d, 0xffffffff, 0xff4c4c4c };
}

ColourTriple getAccentToggleColours (bool on)
{
    return on ? ColourTriple { 0xffec5a37, 0xffffffff, 0xfff07b5f } : ColourTriple { 0xff2d2d2d, 0xffffffff, 0xff4c4c4c };
}

// Index 1 gives an orange fill with white text, index 2 the inverse, a white fill with orange
// text; 0 and any other value fall to the dark off colours.
ColourTriple getClipButtonColours (int index)
{
    switch (index)
    {
        case 1: return { 0xffec5a37, 0xffffffff, 0xfff07b5f };
        case 2: return { 0xffffffff, 0xffec5a37, 0xfff49c87 };
        default: return { 0xff2d2d2d, 0xffffffff, 0xff4c4c4c };
    }
}

void applyButtonColours (BarButton& button, ColourTriple colours)
{
    button.setCustomColours (juce::Colour (colours.fill), juce::Colour (colours.text));
    // The hover colour travels as the "hoverARGB" component property rather than as a button
    // colour, cast to int to fit in the property.
    button.getProperties().set ("hoverARGB", (int) colours.hover);
    button.repaint();
}

// Captions by clip mode index; refreshClipButton clamps the index to 0 to 2 before reading this
// table.
const char* const clipModeCaptions[] { "OFF", "SAFE", "AGGRO" };

/** A posted call of an editor operation that does nothing when the editor is gone by then. */
class EditorOperationMessage final : public juce::CallbackMessage
{
public:
    using Operation = void (VantorraVynAudioProcessorEditor::*)();

    // Holds a safe pointer, not a reference: the message may be delivered after the editor is
    // deleted, and messageCallback then does nothing.
    EditorOperationMessage (VantorraVynAudioProcessorEditor& e, Operation op) : editor (&e), operation (op) {}

    void messageCallback() override
    {
        if (auto* e = editor.getComponent())
            (e->*operation)();
    }

private:
    juce::Component::SafePointer<VantorraVynAudioProcessorEditor> editor;
    Operation operation;
};
} // namespace

//==============================================================================
juce::String VantorraVynAudioProcessorEditor::formatTwoDecimals (double value)
{
    // Two fixed decimals, used for every main knob's text: 0.5 shows as "0.50".
    return juce::String (value, 2);
}

// The poller's callback is handleAsyncUpdate, and the refresh state is given the same poller so
// its listener flags can wake it.
VantorraVynAudioProcessorEditor::VantorraVynAudioProcessorEditor (VantorraVynAudioProcessor& p)
    : qelAaxAutomation::Editor (p),
      poller ([this] { handleAsyncUpdate(); }),
      refresh (p, poller),
      vynProcessor (p),
      presetLibrary (&p.getPresetLibrary()),
      presetDisplay ("Default", makeMontserratMediumFont (17.0f)),
      prevButton ("<", makeMontserratMediumFont (18.0f)),
      nextButton (">", makeMontserratMediumFont (18.0f)),
      slotAButton ("A", makeMontserratMediumFont (18.0f)),
      slotBButton ("B", makeMontserratMediumFont (18.0f)),
      advancedButton ("+", makeMontserratMediumFont (23.0f)),
      bypassButton ("BYP", makeMontserratMediumFont (18.0f)),
      manualButton ("MANUAL", makeMontserratMediumFont (15.0f)),
      websiteButton ("WEBSITE", makeMontserratMediumFont (15.0f)),
      shortcutsButton ("SHORTCUTS", makeMontserratMediumFont (15.0f)),
      clipButton ("SAFE", makeMontserratMediumFont (15.0f)),
      trafoButton ("TRAFO", makeMontserratMediumFont (15.0f)),
      toneButton ("TONE: PRE", makeMontserratMediumFont (15.0f)),
      v3Button ("V3 OFF", makeMontserratMediumFont (15.0f)),
      tanh27Button ("TANH27 ON", makeMontserratMediumFont (15.0f)),
      meterSource (p),
      meter (meterSource)
{
    auto& tree = vynProcessor.parameters;

    // The editor's weak-reference anchor is made here, on the message thread, so that a safe
    // pointer taken on another thread (closePresetMenu, dismissCallouts) only shares it.
    juce::Component::SafePointer<juce::Component> { this };

    // Loads the shortcut flags and keeps the shortcuts button in step with later changes; the
    // destructor unsubscribes before anything else.
    qelUiShortcuts::loadAndSubscribe (vynProcessor, vynProcessor.shortcutFlagState, shortcutSubscription,
                                      [this] { refreshShortcutsButton(); });

    // The clip button gets only the automation tag, no attachment: its clicks go to the editor's
    // buttonClicked and its caption and colours come from refreshClipButton.
    qelAaxAutomation::tagParameterComponent (clipButton, tree, ParameterIds::clipMode);

    setLookAndFeel (&knobLookAndFeel);
    calloutLookAndFeel = std::make_unique<TransparentCalloutLaf_Global>();
    vynProcessor.addChangeListener (this);
    // An invalid image here makes paint return without drawing anything.
    background = juce::ImageCache::getFromMemory (BinaryData::VYN_BG_png, BinaryData::VYN_BG_pngSize);

    // The five main knobs.
    setUpKnob (tubeKnob, *this, "red", 26.0f, white);
    // Tube and tape read as percentages with two decimals.
    applyTwoDecimalPercentDisplay (tubeKnob);
    tubeAttachment = createSliderAttachment (ParameterIds::tubeMix, tubeKnob);

    setUpKnob (tapeKnob, *this, "orange", 26.0f, white);
    applyTwoDecimalPercentDisplay (tapeKnob);
    tapeAttachment = createSliderAttachment (ParameterIds::tapeMix, tapeKnob);

    setUpKnob (inputKnob, *this, "black", 14.0f, white);
    inputAttachment = createSliderAttachment (ParameterIds::inputGain, inputKnob);

    setUpKnob (toneKnob, *this, "white", 14.0f, white);
    applyIntegerPercentDisplay (toneKnob);
    toneAttachment = createSliderAttachment (ParameterIds::toneTilt, toneKnob);
    toneKnob.setColour (juce::Slider::textBoxTextColourId, black);

    setUpKnob (outputKnob, *this, "black", 14.0f, white);
    outputAttachment = createSliderAttachment (ParameterIds::outputGain, outputKnob);

    // Runs after the display helpers, so for these five knobs the suffix is cleared and the text
    // always comes from formatTwoDecimals, whatever the helpers set above.
    for (auto* knob : { &tubeKnob, &tapeKnob, &toneKnob, &inputKnob, &outputKnob })
    {
        knob->setTextValueSuffix ({});
        knob->textFromValueFunction = [] (double value) { return formatTwoDecimals (value); };
    }

    // The panels, hidden until opened.
    for (auto* panel : { &advancedPanel, &extraSettingsPanel, &informationPanel })
    {
        // Panels are children from the start and are only toggled visible, so opening one needs no
        // rebuilding of its controls.
        addAndMakeVisible (*panel);
        panel->setOpaque (false);
        panel->setVisible (false);
    }

    advancedPanel.addAndMakeVisible (clipButton);
    clipButton.addListener (this);
    // Option toggles flip on click and write their parameters through attachments; the advanced
    // panel holds them.
    addOptionToggle (trafoButton, ParameterIds::trafoOn, trafoAttachment);
    addOptionToggle (toneButton, ParameterIds::tonePost, tonePostAttachment);

    for (auto* button : { &manualButton, &websiteButton, &shortcutsButton })
    {
        informationPanel.addAndMakeVisible (*button);
        button->addListener (this);
    }

    // The advanced panel's knobs show the parameters' own texts.
    setUpKnob (lowCutKnob, advancedPanel, "white", 16.0f, white);
    applyIntegerDisplay (lowCutKnob);
    lowCutKnob.setColour (juce::Slider::textBoxTextColourId, black);
    lowCutAttachment = createSliderAttachment (ParameterIds::outLowCutFreq, lowCutKnob);

    setUpKnob (mixKnob, advancedPanel, "white", 16.0f, white);
    applyIntegerPercentDisplay (mixKnob);
    mixKnob.setColour (juce::Slider::textBoxTextColourId, black);
    mixAttachment = createSliderAttachment (ParameterIds::globalMix, mixKnob);

    setUpKnob (highCutKnob, advancedPanel, "white", 16.0f, white);
    applyIntegerDisplay (highCutKnob);
    highCutKnob.setColour (juce::Slider::textBoxTextColourId, black);
    highCutAttachment = createSliderAttachment (ParameterIds::outHighCutFreq, highCutKnob);

    addPanelLabel (hpfLabel, "hpf", advancedPanel, false);
    addPanelLabel (mixLabel, "mix", advancedPanel, false);
    addPanelLabel (lpfLabel, "lpf", advancedPanel, false);

    advancedPanel.addAndMakeVisible (versionLabel);
    // The caption is fixed at build time from the plugin's version macro.
    versionLabel.setText (juce::String ("Vyn v") + JucePlugin_VersionString, juce::dontSendNotification);
    versionLabel.setFont (makeMontserratBoldFont (16.0f));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffec5a37));
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);

    // The extra settings panel: the processor's further settings, which are no host parameters.
    // Both knobs start from what the processor holds and write only when the user moves them, so
    // opening the window neither changes the sound nor forgets the user's setting.
    setUpKnob (v3AmountKnob, extraSettingsPanel, "white", 14.0f, black);
    v3AmountKnob.getProperties().set ("valueSuffix", "x");
    // Runs 0 to 5 in steps of 0.01 with an "x" suffix; an alt double-click returns it to 1.0.
    v3AmountKnob.setRange (0.0, 5.0, 0.01);
    v3AmountKnob.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    v3AmountKnob.setValue (vynProcessor.getV3Amount(), juce::dontSendNotification);
    // The callback is attached after setValue, so the initial value set without notification never
    // reaches the processor.
    v3AmountKnob.onValueChange = [this] { vynProcessor.setV3Amount ((float) v3AmountKnob.getValue()); };

    setUpKnob (trafoDriveKnob, extraSettingsPanel, "white", 14.0f, black);
    applyIntegerPercentDisplay (trafoDriveKnob);
    // Runs 50 to 150 in whole steps, shown as an integer percentage.
    trafoDriveKnob.setRange (50.0, 150.0, 1.0);
    trafoDriveKnob.setValue (vynProcessor.getTrafoDrive(), juce::dontSendNotification);
    trafoDriveKnob.onValueChange = [this] { vynProcessor.setTrafoDrive ((float) trafoDriveKnob.getValue()); };

    for (auto* button : { &v3Button, &tanh27Button })
    {
        extraSettingsPanel.addAndMakeVisible (*button);
        button->addListener (this);
        // Without keyboard focus, a click on these leaves the focus where it was.
        button->setWantsKeyboardFocus (false);
    }

    // These labels let clicks through to whatever lies beneath; the advanced panel's labels do
    // not.
    addPanelLabel (v3AmountLabel, "v3 amt", extraSettingsPanel, true);
    addPanelLabel (trafoLabel, "trafo", extraSettingsPanel, true);

    // The top row.
    for (auto* button : { &prevButton, &nextButton })
    {
        addTopRowButton (*button, false);
        button->setLightText (true);
        button->setWantsKeyboardFocus (false);
    }

    addTopRowButton (presetDisplay, false);
    presetDisplay.setTextJustification (juce::Justification::centred);
    presetDisplay.setLightText (true);
    // Fires on mouse-down rather than on release.
    presetDisplay.setTriggeredOnMouseDown (true);
    presetDisplay.getProperties().set ("isPresetDisplay", true);

    addTopRowButton (slotAButton, false);
    addTopRowButton (slotBButton, false);
    // A and B start from the processor's isStateA; changeListenerCallback updates them after a
    // host restore.
    slotAButton.setSelected (vynProcessor.isStateA.load());
    slotBButton.setSelected (! vynProcessor.isStateA.load());

    // Advanced and bypass flip their toggle state on click; JUCE flips it before onClick runs, so
    // toggleAdvancedPanel sees the new state.
    addTopRowButton (advancedButton, true);
    advancedButton.onClick = [this] { toggleAdvancedPanel(); };
    addTopRowButton (bypassButton, true);

    for (auto* button : { &prevButton, &presetDisplay, &nextButton, &slotAButton, &slotBButton, &advancedButton, &bypassButton })
    {
        button->setFlatStyle();
        button->setOutlined (false);
        button->setCornerSize (12.0f);
        button->setRoundedCorners (true, true, true, true);
    }

    // Prev and A round only their left corners, next and B only their right, and the display
    // between prev and next is square, so each pair reads as one joined bar; the underlay draws
    // the seams between them.
    prevButton.setRoundedCorners (true, false, true, false);
    slotAButton.setRoundedCorners (true, false, true, false);
    nextButton.setRoundedCorners (false, true, false, true);
    slotBButton.setRoundedCorners (false, true, false, true);
    presetDisplay.setCornerSize (0.0f);
    presetDisplay.setRoundedCorners (false, false, false, false);

    for (auto* button : { &clipButton, &trafoButton, &toneButton, &v3Button, &tanh27Button, &manualButton,
                          &websiteButton, &shortcutsButton })
    {
        button->setSolidStyle();
        button->setOutlined (false);
        button->setCornerSize (12.0f);
        button->setRoundedCorners (true, true, true, true);
    }

    // The information buttons start in their off colours; the shortcuts button then gets its real
    // state on the next call.
    for (auto* button : { &manualButton, &websiteButton, &shortcutsButton })
        applyButtonColours (*button, getToggleColours (false));

    refreshShortcutsButton();

    // Bypass is the only top-row button bound to a parameter.
    bypassAttachment = createButtonAttachment (ParameterIds::bypassOn, bypassButton);

    // Overlays.
    addChildComponent (bypassOverlay);
    // The overlay dims the window but never takes clicks, so the controls under it still respond.
    bypassOverlay.setInterceptsMouseClicks (false, false);
    bypassOverlay.setOverlayColour (black);
    bypassOverlay.setCornerSize (0.0f);

    // Added hidden; flashPresetDisplay places it over the preset display on each successful load.
    addChildComponent (presetLoadFlash);
    presetLoadFlash.setOverlayColour (white);
    presetLoadFlash.setCornerSize (0.0f);
    presetLoadFlash.setRoundedCorners (false, false, false, false);

    addAndMakeVisible (meter);
    meter.setOpaque (false);

    // Presets and the slot cache.
    if (! presetListBuilt)
        refreshPresetList();

    // Each slot's preset id is copied from the processor. If either is empty, every empty one
    // takes the fallback and both are written back: slot 0 "X" and slot 1 empty leave slot 0 as it
    // is, give slot 1 the fallback and store both.
    refresh.setPresetId (0, vynProcessor.getSlotPresetId (0));
    refresh.setPresetId (1, vynProcessor.getSlotPresetId (1));

    if (refresh.getPresetId (0).isEmpty() || refresh.getPresetId (1).isEmpty())
    {
        const auto fallback = pickFallbackPresetId (presetList);

        for (int slot = 0; slot < EditorRefreshState::numSlots; ++slot)
        {
            if (refresh.getPresetId (slot).isEmpty())
                refresh.setPresetId (slot, fallback);

            vynProcessor.setSlotPresetId (slot, refresh.getPresetId (slot));
        }
    }

    refreshPresetDisplay();

    if (auto* bypass = tree.getParameter (ParameterIds::bypassOn))
    {
        // A normalised value above 0.5 means on. The overlay is set directly, without a fade, and
        // shownBypass matches it so the first poller tick does not fade it again.
        const auto on = bypass->getValue() > 0.5f;
        refresh.setBypassOn (on);
        shownBypass = on;
        bypassOverlay.setAlpha (on ? bypassOverlayAlpha : 0.0f);
        bypassOverlay.setVisible (on);
    }

    refreshClipButton();
    refreshOptionButtons();
    setUpControls();

    // Both slots are read before updatePresetModifiedState, which captures a baseline only for the
    // active slot and only when it lacks one.
    for (int slot = 0; slot < EditorRefreshState::numSlots; ++slot)
        refresh.readSlot (slot);

    updatePresetModifiedState (0);
    updatePresetModifiedState (1);

    // Listeners are added only after the cache is filled, and only for watched ids the tree
    // actually has; bypassOn is registered separately.
    for (const auto& id : refresh.getWatchedIds())
        if (tree.getParameter (id) != nullptr)
            tree.addParameterListener (id, this);

    tree.addParameterListener (ParameterIds::bypassOn, this);

    // setSize lays everything out through resized before the poller starts delivering refreshes.
    setSize (designWidth, designHeight);
    poller.start();

    // The underlay is added last and then sent behind prevButton, so it draws under the top row;
    // its bounds are set here because resized already ran, and resized keeps them in step
    // afterwards.
    underlay.pairs = { { { &prevButton, &presetDisplay }, { &presetDisplay, &nextButton }, { &slotAButton, &slotBButton } } };
    underlay.seamColour = juce::Colour (0xff383838);
    underlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (underlay);
    underlay.setBounds (0, 0, getWidth(), getHeight());
    underlay.toBehind (&prevButton);
}

VantorraVynAudioProcessorEditor::~VantorraVynAudioProcessorEditor()
{
    // The shortcut subscription and the poller go first, so neither can call into the editor while
    // it is torn down.
    shortcutSubscription.unsubscribe();

    poller.stop();
    poller.clear();

    // Dialogs go first, so that none of their callbacks can reach a half-destroyed editor.
    auto dialogs = std::move (openModals);
    // A moved-from vector is only valid, not necessarily empty, so it is cleared explicitly; the
    // modal count and top dialog follow.
    openModals.clear();
    openModalCount = 0;
    topModal = nullptr;

    for (auto& dialog : dialogs)
    {
        if (auto* host = dialog.getComponent())
        {
            // Each dialog loses its look-and-feel before it is removed and deleted.
            host->setLookAndFeel (nullptr);
            removeChildComponent (host);
            delete host;
        }
    }

    // Set after the dialogs are gone and before callouts are dismissed: from here dismissCallouts
    // closes boxes at once instead of fading them, runOnMessageThread posts nothing, and every
    // callback that checks closing returns early.
    closing = true;

    // Pending delayed calls capture this, so they are cancelled; dismissFadedCallouts with nullptr
    // then dismisses every box still fading.
    delayedCalls.cancelAll();
    dismissCallouts();
    dismissFadedCallouts (nullptr);
    // Both the editor's own animator and the desktop animator finish their animations at once.
    animator.cancelAllAnimations (true);
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    cancelPendingUpdate();

    // Callbacks and button listeners are released before the controls and attachments they belong
    // to.
    releaseCallbacksAndListeners();
    releaseControls();
    releaseAttachments();

    // Closes any text editor a knob has open.
    for (auto* knob : { &tubeKnob, &tapeKnob, &inputKnob, &toneKnob, &outputKnob, &lowCutKnob, &mixKnob, &highCutKnob })
        knob->closeInlineEditor();

    vynProcessor.removeChangeListener (this);

    // Mirrors the registrations made in the constructor.
    for (const auto& id : refresh.getWatchedIds())
        vynProcessor.parameters.removeParameterListener (id, this);

    vynProcessor.parameters.removeParameterListener (ParameterIds::bypassOn, this);

    if (keyListener != nullptr)
    {
        removeKeyListener (keyListener.get());
        keyListener.reset();
    }

    // The preset menu box stops reporting to the editor and drops its look-and-feel before it is
    // closed.
    if (auto* box = presetMenuBox.getComponent())
    {
        box->removeComponentListener (this);
        box->setLookAndFeel (nullptr);
        closePresetMenu();
    }

    stateMenuBox = nullptr;

    // The callout look-and-feel is released only now, after every box has dropped it; the editor's
    // own look-and-feel is cleared last.
    calloutLookAndFeel.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void VantorraVynAudioProcessorEditor::setUpKnob (InteractiveSlider& knob, juce::Component& parent, const juce::String& knobType,
                                                 float valueFontHeight, juce::Colour textColour)
{
    // Every knob is a rotary drag with no JUCE text box; the knob_type property carries the colour
    // name passed in.
    parent.addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.getProperties().set ("knob_type", knobType);
    knob.setValueFontHeight (valueFontHeight);
    knob.setColour (juce::Slider::textBoxTextColourId, textColour);
}

void VantorraVynAudioProcessorEditor::setDisplaySuffix (InteractiveSlider& knob, const juce::String& suffix)
{
    // The suffix is set only when it changes, but the text is always rebuilt and repainted, since
    // the decimals or display properties may have changed.
    if (knob.getTextValueSuffix() != suffix)
        knob.setTextValueSuffix (suffix);

    knob.updateText();
    knob.repaint();
}

void VantorraVynAudioProcessorEditor::applyTwoDecimalPercentDisplay (InteractiveSlider& knob)
{
    // Each of the three display helpers sets both properties every time, so a later call fully
    // replaces an earlier one.
    knob.setNumDecimalPlacesToDisplay (2);
    knob.getProperties().set ("integerDisplay", false);
    knob.getProperties().set ("percentDisplay", true);
    setDisplaySuffix (knob, {});
}

void VantorraVynAudioProcessorEditor::applyIntegerPercentDisplay (InteractiveSlider& knob)
{
    knob.setNumDecimalPlacesToDisplay (0);
    knob.getProperties().set ("integerDisplay", true);
    knob.getProperties().set ("percentDisplay", true);
    setDisplaySuffix (knob, "%");
}

void VantorraVynAudioProcessorEditor::applyIntegerDisplay (InteractiveSlider& knob)
{
    knob.setNumDecimalPlacesToDisplay (0);
    knob.getProperties().set ("integerDisplay", true);
    knob.getProperties().set ("percentDisplay", false);
    setDisplaySuffix (knob, {});
}

std::unique_ptr<juce::SliderParameterAttachment>
    VantorraVynAudioProcessorEditor::createSliderAttachment (const juce::String& parameterId, juce::Slider& slider)
{
    // Returns null when the tree has no such parameter; the automation tag is applied in either
    // case.
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    if (auto* parameter = vynProcessor.parameters.getParameter (parameterId))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);

    qelAaxAutomation::tagParameterComponent (slider, vynProcessor.parameters, parameterId);
    return attachment;
}

std::unique_ptr<juce::ButtonParameterAttachment>
    VantorraVynAudioProcessorEditor::createButtonAttachment (const juce::String& parameterId, juce::Button& button)
{
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    if (auto* parameter = vynProcessor.parameters.getParameter (parameterId))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button);

    qelAaxAutomation::tagParameterComponent (button, vynProcessor.parameters, parameterId);
    return attachment;
}

void VantorraVynAudioProcessorEditor::addTopRowButton (BarButton& button, bool togglesOnClick)
{
    addAndMakeVisible (button);
    button.addListener (this);

    if (togglesOnClick)
        button.setClickingTogglesState (true);
}

void VantorraVynAudioProcessorEditor::addOptionToggle (BarButton& button, const juce::String& parameterId,
                                                       std::unique_ptr<juce::ButtonParameterAttachment>& attachment)
{
    advancedPanel.addAndMakeVisible (button);
    button.addListener (this);
    button.setClickingTogglesState (true);
    // The old attachment is destroyed before the new one is made, so two attachments never drive
    // the button at once.
    attachment.reset();
    attachment = createButtonAttachment (parameterId, button);
}

void VantorraVynAudioProcessorEditor::addPanelLabel (juce::Label& label, const juce::String& text, juce::Component& parent,
                                                     bool passClicksThrough)
{
    parent.addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeMontserratMediumFont (16.0f));
    label.setColour (juce::Label::textColourId, white);
    label.setJustificationType (juce::Justification::centred);

    if (passClicksThrough)
        label.setInterceptsMouseClicks (false, false);
}

void VantorraVynAudioProcessorEditor::releaseCallbacksAndListeners()
{
    // Clears every lambda that captures this and detaches the editor from the buttons it listens
    // to.
    v3AmountKnob.onValueChange = nullptr;
    trafoDriveKnob.onValueChange = nullptr;
    slotAButton.onRightClick = nullptr;
    slotBButton.onRightClick = nullptr;
    advancedButton.onClick = nullptr;

    for (auto* button : { &presetDisplay, &prevButton, &nextButton, &slotAButton, &slotBButton, &advancedButton, &bypassButton,
                          &manualButton, &websiteButton, &shortcutsButton, &clipButton, &trafoButton, &toneButton, &v3Button,
                          &tanh27Button })
        button->removeListener (this);
}

void VantorraVynAudioProcessorEditor::releaseAttachments()
{
    // Resetting detaches each attachment from its parameter before the controls are released.
    for (auto* attachment : { &inputAttachment, &toneAttachment, &outputAttachment, &tubeAttachment, &tapeAttachment,
                              &lowCutAttachment, &mixAttachment, &highCutAttachment })
        attachment->reset();

    for (auto* attachment : { &bypassAttachment, &trafoAttachment, &tonePostAttachment })
        attachment->reset();
}

//==============================================================================
void VantorraVynAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! background.isValid())
        return;

    // The background is resampled once per display scale, not on every paint: afterwards each
    // paint only copies the part that needs it.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = getLocalBounds();

    // Rebuilds the cache when it is missing or when the scale or size changes: a 700 by 400 editor
    // at scale 1.5 needs a 1050 by 600 image.
    if (! scaledBackground.isValid() || scaledBackgroundScale != scale
        || scaledBackground.getWidth() != juce::roundToInt ((float) area.getWidth() * scale)
        || scaledBackground.getHeight() != juce::roundToInt ((float) area.getHeight() * scale))
    {
        // At least one pixel each way, so an empty editor still gets a valid image.
        const auto w = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
        const auto h = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));
        scaledBackground = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics cache (scaledBackground);
        cache.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // fillDestination scales the background to cover the whole image, cropping rather than
        // stretching.
        const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                                   .getTransformToFit (background.getBounds().toFloat(), juce::Rectangle<float> ((float) w, (float) h));
        cache.drawImageTransformed (background, placement);
        scaledBackgroundScale = scale;
    }

    // Drawn at the inverse scale, so each cached pixel lands on one physical pixel.
    g.drawImageTransformed (scaledBackground, juce::AffineTransform::scale (1.0f / scaledBackgroundScale));
}

void VantorraVynAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    underlay.setBounds (0, 0, w, h);
    underlay.repaint();
    layOutControls();

    // The top row is laid out right to left from the bypass button: at width 760, bypass sits at
    // 662, advanced at 616, B at 570, A at 536 touching B, next at 490, and the preset display
    // fills 206 to 490 between prev and next.
    constexpr int rowY = 15, rowH = 34;
    prevButton.setBounds (172, rowY, 34, rowH);
    bypassButton.setBounds (w - 98, rowY, 50, rowH);
    advancedButton.setBounds (bypassButton.getX() - 46, rowY, 34, rowH);
    slotBButton.setBounds (advancedButton.getX() - 46, rowY, 34, rowH);
    slotAButton.setBounds (slotBButton.getX() - 34, rowY, 34, rowH);
    nextButton.setBounds (slotAButton.getX() - 46, rowY, 34, rowH);
    presetDisplay.setBounds (206, rowY, nextButton.getX() - 206, rowH);

    tubeKnob.setBounds (48, 144, 128, 128);
    tapeKnob.setBounds (208, 144, 128, 128);
    toneKnob.setBounds (368, 176, 64, 64);
    inputKnob.setBounds (448, 120, 64, 64);
    outputKnob.setBounds (448, 232, 64, 64);

    // Panel children use coordinates inside their own panel.
    informationPanel.setBounds (8, 72, 240, 288);
    manualButton.setBounds (56, 152, 128, 32);
    websiteButton.setBounds (56, 192, 128, 32);
    shortcutsButton.setBounds (56, 232, 128, 32);

    advancedPanel.setBounds (504, 72, 240, 296);
    // The extra settings panel takes the advanced panel's place, and its controls reuse the same
    // positions inside it.
    extraSettingsPanel.setBounds (advancedPanel.getBounds());

    clipButton.setBounds (56, 24, 128, 32);
    trafoButton.setBounds (56, 64, 128, 32);
    toneButton.setBounds (56, 104, 128, 32);
    lowCutKnob.setBounds (16, 152, 64, 64);
    mixKnob.setBounds (88, 152, 64, 64);
    highCutKnob.setBounds (160, 152, 64, 64);
    hpfLabel.setBounds (16, 224, 64, 16);
    mixLabel.setBounds (88, 224, 64, 16);
    lpfLabel.setBounds (160, 224, 64, 16);

    v3Button.setBounds (56, 24, 128, 32);
    tanh27Button.setBounds (56, 64, 128, 32);
    v3AmountKnob.setBounds (16, 152, 64, 64);
    v3AmountLabel.setBounds (16, 224, 64, 16);
    trafoDriveKnob.setBounds (160, 152, 64, 64);
    trafoLabel.setBounds (160, 224, 64, 16);

    versionLabel.setBounds (16, 256, 208, 16);
    meter.setBounds (648, 72, 48, 272);
    // Covers everything below the 64-pixel top band; jmax keeps the height from going negative.
    bypassOverlay.setBounds (0, 64, w, juce::jmax (h - 64, 0));

    // An open dialog is resized to fill the window and kept on top.
    if (isDialogOpen())
    {
        topModal->setBounds (0, 0, w, h);
        topModal->toFront (false);
    }
}

juce::Rectangle<int> VantorraVynAudioProcessorEditor::getOccludedArea() const
{
    // Both right-hand panels lie over the resize button's corner; either covers it while it is
    // shown or still fading.
    juce::Rectangle<int> area;

    // Union of the panels that are visible or still animating; empty when neither is.
    for (const auto* panel : { &advancedPanel, &extraSettingsPanel })
        if (panel->isVisible() || animator.isAnimating (const_cast<InfoPanel*> (panel)))
            area = area.isEmpty() ? panel->getBounds() : area.getUnion (panel->getBounds());

    return area;
}

//==============================================================================
void VantorraVynAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    handleButtonClick (button);
}

void VantorraVynAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the processor's own broadcasts count, and none once closing has been set.
    if (closing || source != &vynProcessor)
        return;

    // The host may have restored a whole state (its undo, its own preset browser, a compare
    // button): take both slots from the processor as they are now, without writing anything back.
    refresh.readAllSlots();
    slotAButton.setSelected (refresh.getActiveSlot() == 0);
    slotBButton.setSelected (refresh.getActiveSlot() == 1);

    refreshClipButton();
    refreshOptionButtons();
    refreshPresetDisplay();
    repaint();
}

void VantorraVynAudioProcessorEditor::parameterChanged (const juce::String& parameterId, float newValue)
{
    // Can run on any thread, so it only forwards to the refresh state.
    refresh.parameterChanged (parameterId, newValue);
}

void VantorraVynAudioProcessorEditor::handleAsyncUpdate()
{
    if (closing)
        return;

    if (refresh.takeBypassChange())
    {
        const auto on = refresh.isBypassOn();

        // The overlay fades only when the state differs from what is shown; restacking still runs
        // on every bypass flag so the overlay keeps its place among the others.
        if (on != shownBypass)
        {
            shownBypass = on;

            if (on)
                bypassOverlay.fadeIn (bypassOverlayAlpha);
            else
                bypassOverlay.fadeOut();
        }

        restackOverlays();
    }

    if (refresh.takeClipChange())
        refreshClipButton();

    if (refresh.takeButtonsChange())
        refreshOptionButtons();

    if (refresh.takePresetChange())
        refreshPresetDisplay();
}

void VantorraVynAudioProcessorEditor::updatePresetModifiedState (int slot)
{
    if (slot != 0 && slot != 1)
        return;

    // An empty id takes the fallback preset, or defaultPresetId when the list gives none, and is
    // written to both the cache and the processor before the baseline is checked.
    if (refresh.getPresetId (slot).isEmpty())
    {
        if (! presetListBuilt)
            refreshPresetList();

        auto id = pickFallbackPresetId (presetList);

        if (id.isEmpty())
            id = VantorraVynAudioProcessor::defaultPresetId;

        refresh.setPresetId (slot, id);
        vynProcessor.setSlotPresetId (slot, id);
    }

    // captureBaselineIfMissing leaves a non-active slot alone; readSlot then copies whatever
    // baseline and modified flag the processor holds.
    refresh.captureBaselineIfMissing (slot);
    refresh.readSlot (slot);
    refreshPresetDisplay();
}

void VantorraVynAudioProcessorEditor::syncSlotBaseline (int slot)
{
    if (slot != 0 && slot != 1)
        return;

    refresh.syncSlotBaseline (slot);
}

void VantorraVynAudioProcessorEditor::restackOverlays()
{
    // Nothing here takes the keyboard focus: restacking runs on every bypass change, automation
    // included, and must not pull the focus out of a dialog's text field or away from the host.
    if (openModalCount > 0)
    {
        // While any dialog is open the overlay is hidden at once, with its timer stopped.
        bypassOverlay.stopTimer();
        bypassOverlay.setAlpha (0.0f);
        bypassOverlay.setVisible (false);
    }
    else if (shownBypass && ! bypassOverlay.isVisible())
    {
        // A dialog hid it; now that none is open it dims the window again.
        bypassOverlay.fadeIn (bypassOverlayAlpha);
    }

    // Each toFront lifts above the ones before, so from bottom to top the order is overlay,
    // advanced panel, extra settings panel, callouts, information panel, open dialog.
    if (bypassOverlay.isVisible())
        bypassOverlay.toFront (false);

    if (advancedPanel.isVisible())
        advancedPanel.toFront (false);

    if (extraSettingsPanel.isVisible())
        extraSettingsPanel.toFront (false);

    for (auto* box : { presetMenuBox.getComponent(), stateMenuBox.getComponent() })
        if (dynamic_cast<juce::CallOutBox*> (box) != nullptr && box->isShowing())
            box->toFront (false);

    if (informationPanel.isVisible())
        informationPanel.toFront (false);

    if (isDialogOpen())
        topModal->toFront (false);
}

//==============================================================================
void VantorraVynAudioProcessorEditor::refreshPresetList()
{
    // Without a library the list stays unbuilt and empty.
    if (presetLibrary == nullptr)
        return;

    presetList = buildPresetList (*presetLibrary);
    presetListBuilt = true;
}

void VantorraVynAudioProcessorEditor::refreshPresetDisplay()
{
    const auto slot = refresh.getActiveSlot();
    auto id = refresh.getPresetId (slot);

    // A missing id is replaced in the cache only, not in the processor.
    if (id.isEmpty())
    {
        if (! presetListBuilt)
            refreshPresetList();

        id = pickFallbackPresetId (presetList);
        refresh.setPresetId (slot, id);
    }

    juce::String folder, name;
    // Shows the name part when the id splits, otherwise the whole id; a modified slot adds " *"
    // and a space pads each end.
    auto shown = splitPresetId (id, folder, name) ? name : id;

    if (refresh.isModified (slot))
        shown << " *";

    presetDisplay.setButtonText (" " + shown + " ");
}

void VantorraVynAudioProcessorEditor::stepPreset (PresetStep step)
{
    if (! presetListBuilt)
        refreshPresetList();

    if (presetLibrary == nullptr || presetList.empty())
        return;

    // The step starts from the active slot's id; a negative result loads nothing.
    const auto index = findSteppedPresetIndex (presetList, refresh.getPresetId (refresh.getActiveSlot()), step);

    if (index >= 0)
        loadPreset (presetList[(size_t) index].id);
}

void VantorraVynAudioProcessorEditor::loadPreset (const juce::String& requestedId)
{
    // The slot lock is held for the whole load, including the flash callback and the button
    // refreshes that follow.
    const juce::ScopedLock slotGuard (vynProcessor.getSlotLock());

    if (presetLibrary == nullptr)
        return;

    auto id = requestedId;

    // An empty request means the fallback preset; if that is empty too, the file is left
    // default-constructed.
    if (id.isEmpty())
    {
        if (! presetListBuilt)
            refreshPresetList();

        id = pickFallbackPresetId (presetList);
    }

    const auto file = id.isNotEmpty() ? presetLibrary->resolvePresetFile (id) : juce::File();

    // The preset menu closes before the load starts.
    if (presetMenuBox != nullptr)
        closePresetMenu();

    const auto loaded = refresh.loadPresetIntoActiveSlot (*presetLibrary, id, file, [this]
    {
        flashPresetDisplay();
        bringOpenDialogToFront();
    });

    // On failure the buttons and display are left as they were and a dialog reports it.
    if (! loaded)
    {
        showLoadFailedNotice();
        return;
    }

    refreshClipButton();
    refreshOptionButtons();
    refreshPresetDisplay();
}

void VantorraVynAudioProcessorEditor::flashPresetDisplay()
{
    // Follows the display's current bounds each time and is raised above it before flashing.
    presetLoadFlash.setBounds (presetDisplay.getBounds());
    presetLoadFlash.toFront (false);
    presetLoadFlash.flash (50, 300, 0.4f, 1);
}

void VantorraVynAudioProcessorEditor::bringOpenDialogToFront()
{
    if (isDialogOpen())
        topModal->toFront (false);
}

//==============================================================================
int VantorraVynAudioProcessorEditor::getClipModeIndex() const
{
    // The scope operator calls the free function of the same name rather than this member.
    return ::getClipModeIndex (vynProcessor.parameters, ParameterIds::clipMode);
}

bool VantorraVynAudioProcessorEditor::getBoolParameter (const char* parameterId) const
{
    auto* parameter = vynProcessor.parameters.getParameter (parameterId);
    // A missing parameter reads as off; a normalised value above 0.5 is on.
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

void VantorraVynAudioProcessorEditor::refreshClipButton()
{
    const auto index = getClipModeIndex();
    // The raw index is kept as a property; only the caption index is clamped, so the table is
    // never read out of range.
    clipButton.getProperties().set ("modeIndex", index);
    clipButton.setButtonText (clipModeCaptions[juce::jlimit (0, 2, index)]);
    applyButtonColours (clipButton, getClipButtonColours (index));
}

void VantorraVynAudioProcessorEditor::refreshOptionButtons()
{
    applyButtonColours (trafoButton, getAccentToggleColours (getBoolParameter (ParameterIds::trafoOn)));

    const auto post = getBoolParameter (ParameterIds::tonePost);
    toneButton.setButtonText (post ? "TONE: POST" : "TONE: PRE");
    applyButtonColours (toneButton, getAccentToggleColours (post));

    const auto v3 = vynProcessor.isV3Enabled();
    v3Button.setButtonText (v3 ? "V3 ON" : "V3 OFF");
    applyButtonColours (v3Button, getAccentToggleColours (v3));

    // Set without notification, so refreshing never writes the amount back to the processor.
    v3AmountKnob.setValue (vynProcessor.getV3Amount(), juce::dontSendNotification);

    const auto tanh27 = vynProcessor.isTanh27Enabled();
    tanh27Button.setButtonText (tanh27 ? "TANH27 ON" : "TANH27");
    applyButtonColours (tanh27Button, getAccentToggleColours (tanh27));
}

void VantorraVynAudioProcessorEditor::refreshShortcutsButton()
{
    // Bit 0 of the shared shortcut flags is the enabled state.
    const auto enabled = (vynProcessor.shortcutFlagState.load() & 1u) != 0;
    shortcutsButton.setToggleState (enabled, juce::dontSendNotification);
    applyButtonColours (shortcutsButton, getToggleColours (enabled));
}

void VantorraVynAudioProcessorEditor::toggleAdvancedPanel()
{
    // The toggle state has already flipped by the time onClick runs, so on means the panel is
    // opening. Closing starts the fade while the panel still shows, then hides it; getOccludedArea
    // keeps counting it while the animator runs.
    const auto on = advancedButton.getToggleState();
    advancedButton.setButtonText (on ? "-" : "+");

    if (on)
    {
        advancedPanel.toFront (false);
        advancedPanel.setVisible (true);
        animator.fadeIn (&advancedPanel, panelFadeMs);
    }
    else
    {
        if (advancedPanel.isShowing())
            animator.fadeOut (&advancedPanel, panelFadeMs);

        advancedPanel.setVisible (false);
    }

    restackOverlays();
}

void VantorraVynAudioProcessorEditor::toggleExtraSettingsPanel()
{
    // No fade here: the extra panel just shows or hides, following its own flag.
    extraPanelShown = ! extraPanelShown;
    extraSettingsPanel.setVisible (extraPanelShown);

    if (extraPanelShown)
        extraSettingsPanel.toFront (false);

    restackOverlays();
}

//==============================================================================
void VantorraVynAudioProcessorEditor::runOnMessageThread (void (VantorraVynAudioProcessorEditor::*operation)())
{
    // With no message manager the call is dropped; off the message thread it is posted, unless
    // closing, as a message that checks the editor still exists; on it, the call runs directly.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    if (! messageManager->isThisTheMessageThread())
    {
        if (! closing)
            (new EditorOperationMessage (*this, operation))->post();

        return;
    }

    (this->*operation)();
}

void VantorraVynAudioProcessorEditor::closePresetMenu()
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager == nullptr || ! messageManager->isThisTheMessageThread())
    {
        runOnMessageThread (&VantorraVynAudioProcessorEditor::closePresetMenu);
        return;
    }

    if (auto* box = dynamic_cast<juce::CallOutBox*> (presetMenuBox.getComponent()))
    {
        // Any running fade of the box ends at its final state, and the listener is removed before
        // dismissing so componentBeingDeleted is not called back for it.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        box->removeComponentListener (this);

        box->setLookAndFeel (nullptr);
        box->dismiss();
    }

    presetMenuBox = nullptr;

    // Hover locks are cleared on the menu row buttons; while closing they are only repainted,
    // otherwise the buttons not under the mouse lose their highlight.
    for (auto* button : menuRowButtons())
        button->getProperties().set ("menuHoverLock", false);

    if (closing)
    {
        for (auto* button : menuRowButtons())
            button->repaint();
    }
    else
    {
        clearStaleButtonHover();
    }
}

void VantorraVynAudioProcessorEditor::dismissCallouts()
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager == nullptr || ! messageManager->isThisTheMessageThread())
    {
        runOnMessageThread (&VantorraVynAudioProcessorEditor::dismissCallouts);
        return;
    }

    if (auto* box = dynamic_cast<juce::CallOutBox*> (stateMenuBox.getComponent()))
    {
        auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
        // The box stops listening and taking clicks at once, whichever way it is then closed.
        desktopAnimator.cancelAnimation (box, false);
        box->removeComponentListener (this);
        box->setInterceptsMouseClicks (false, false);

        if (closing)
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }
        else
        {
            desktopAnimator.fadeOut (box, calloutFadeMs);

            // The fade runs on a snapshot, so the box needs the editor's look-and-feel no longer;
            // dropping it now keeps a box that outlives the editor from drawing with a deleted one.
            box->setLookAndFeel (nullptr);

            // The box stays in fadingCallouts until the delayed call dismisses it after the fade
            // length; if the editor closes first, the destructor dismisses all remaining ones.
            const juce::Component::SafePointer<juce::Component> fading (box);
            fadingCallouts.push_back (fading);
            delayedCalls.callAfterDelay (calloutFadeMs, [this, fading]
            {
                if (auto* faded = fading.getComponent())
                    dismissFadedCallouts (faded);
            });
        }
    }

    stateMenuBox = nullptr;
}

void VantorraVynAudioProcessorEditor::dismissFadedCallouts (juce::Component* only)
{
    // Taken out of the list before any is dismissed: dismissing runs JUCE's modal bookkeeping.
    std::vector<juce::Component::SafePointer<juce::Component>> boxes;

    // Passing nullptr takes every entry; otherwise only the given box. Entries whose box is
    // already gone are dropped either way.
    for (auto it = fadingCallouts.begin(); it != fadingCallouts.end();)
    {
        if (it->getComponent() == nullptr || only == nullptr || it->getComponent() == only)
        {
            boxes.push_back (*it);
            it = fadingCallouts.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (auto& safeBox : boxes)
    {
        if (auto* box = dynamic_cast<juce::CallOutBox*> (safeBox.getComponent()))
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }
    }
}

void VantorraVynAudioProcessorEditor::refreshMenuButtonHover()
{
    // Nothing changes while the preset menu box is showing.
    if (auto* box = dynamic_cast<juce::CallOutBox*> (presetMenuBox.getComponent()); box != nullptr && box->isShowing())
        return;

    for (auto* button : menuRowButtons())
        button->getProperties().set ("menuHoverLock", false);

    clearStaleButtonHover();
}

void VantorraVynAudioProcessorEditor::clearStaleButtonHover()
{
    const auto mouse = juce::Desktop::getMousePosition();

    // Only buttons the mouse is not over fade out; the one under the mouse keeps its highlight.
    for (auto* button : menuRowButtons())
        if (! button->getScreenBounds().contains (mouse))
            button->animateHighlightTo (0.0f);
}

void VantorraVynAudioProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    // Called for callout boxes the editor listens to; once closing, the destructor handles them
    // itself.
    if (closing)
        return;

    if (&component == presetMenuBox.getComponent())
        presetMenuBox = nullptr;

    if (&component == stateMenuBox.getComponent())
        stateMenuBox = nullptr;

    refreshMenuButtonHover();
}

void VantorraVynAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    if (closing || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    // Deferred by a millisecond so the hover refresh runs after the visibility change has been
    // handled.
    delayedCalls.callAfterDelay (1, [this] { refreshMenuButtonHover(); });
}

void VantorraVynAudioProcessorEditor::modalShown (juce::Component& host)
{
    // The newest dialog becomes the top one and is added to the list; modalClosed hands the top to
    // the last remaining entry.
    topModal = &host;
    openModals.emplace_back (&host);
    openModalCount = (int) openModals.size();

    if (auto* dialog = topModal.getComponent())
    {
        // The one moment a dialog takes the focus: when it opens.
        dialog->setBounds (0, 0, getWidth(), getHeight());
        dialog->toFront (true);
        Lumbrex::ui::KeyboardFocusRouter::giveFocusTo (*dialog);
    }
}

void VantorraVynAudioProcessorEditor::modalClosed (juce::Component& host)
{
    // Removes the closed dialog and any entries whose component is already gone.
    openModals.erase (std::remove_if (openModals.begin(), openModals.end(),
                                      [&host] (const juce::Component::SafePointer<juce::Component>& entry)
                                      { return entry == nullptr || entry.getComponent() == &host; }),
                      openModals.end());

    topModal = openModals.empty() ? nullptr : openModals.back().getComponent();
    openModalCount = (int) openModals.size();
    // Restacking shows the bypass overlay again once no dialog is left and bypass is still on.
    restackOverlays();
}

void VantorraVynAudioProcessorEditor::showLoadFailedNotice()
{
    // The result callback ignores the answer; the dialog only informs.
    QelDialog::showConfirmDialog (this, "Preset not loaded", "We couldn't load this preset. Please try again.", "OK", {},
                                  [] (int) {});
}
