#pragma once

#include "EditorRefreshState.h"
#include "MillisecondDeadline.h"
#include "PresetList.h"
#include "PresetStepping.h"

#include <processor/PluginProcessor.h>
#include <ui/AaxAutomation.h>
#include <ui/BarButton.h>
#include <ui/DelayedCallbacks.h>
#include <ui/EmbeddedDialogs.h>
#include <ui/EphemeralOverlay.h>
#include <ui/InfoPanel.h>
#include <ui/InteractiveSlider.h>
#include <ui/InterfaceScaling.h>
#include <ui/KeyboardFocusRouter.h>
#include <ui/LEDBar.h>
#include <ui/PumboLookAndFeel.h>
#include <ui/QelGlobalLNF.h>
#include <ui/ResizeOcclusionProvider.h>
#include <ui/ShortcutPreference.h>
#include <ui/HotspotButton.h>
#include <ui/QelStateMenu.h>

#include "PresetFlowRules.h"

#include <map>
#include <memory>
#include <vector>

/** The look-and-feel of the editor's call-outs: the content alone shows, without JUCE's arrow
    box around it. */
class TransparentCalloutLaf_Global : public QelGlobalLNF
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};

/** Turns the single-key shortcuts into editor commands. It holds the editor weakly: a host may
    keep a key listener longer than the component it was added to. */
class InfoKeyListener : public juce::KeyListener
{
public:
    explicit InfoKeyListener (juce::Component& editor);
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    juce::WeakReference<juce::Component> editor;
};

/** The plug-in's window content at its design size of 752 x 384; the scaling host shows it at
    the size the user chose. Everything here runs on the message thread, except parameterChanged,
    which only raises flags for the 16 ms poller. */
class VantorraVynAudioProcessorEditor : public qelAaxAutomation::Editor,
                                        public qelRescale::ResizeOcclusionProvider,
                                        public juce::Button::Listener,
                                        public juce::ChangeListener,
                                        public juce::ComponentListener,
                                        public juce::AudioProcessorValueTreeState::Listener,
                                        public juce::AsyncUpdater,
                                        public QelDialog::DialogHostObserver
{
public:
    static constexpr int designWidth = 752;
    static constexpr int designHeight = 384;

    explicit VantorraVynAudioProcessorEditor (VantorraVynAudioProcessor& processor);
    ~VantorraVynAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Rectangle<int> getOccludedArea() const override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    // The refresh loop.
    void openSuppressWindow (int milliseconds) noexcept { refresh.openSuppressWindow (milliseconds); }
    bool isInSuppressWindow() noexcept { return refresh.isInSuppressWindow(); }
    void updatePresetModifiedState (int slot);
    void syncSlotBaseline (int slot);
    void requestPresetDisplayRefresh() noexcept { refresh.requestPresetRefresh(); }
    void restackOverlays();

    //==============================================================================
    // Presets.
    void refreshPresetList();
    void refreshPresetDisplay();
    void loadPreset (const juce::String& presetId);
    void stepPreset (PresetStep step);

    //==============================================================================
    // Option buttons and panels.
    void refreshOptionButtons();
    void refreshClipButton();
    void refreshShortcutsButton();
    void toggleAdvancedPanel();
    void toggleExtraSettingsPanel();

    //==============================================================================
    // Call-outs and dialogs. closePresetMenu and dismissCallouts may be called from any thread.
    void closePresetMenu();
    void dismissCallouts();
    void refreshMenuButtonHover();
    /** Dismisses a call-out whose fade has ended; all of them when given null. */
    void dismissFadedCallouts (juce::Component* only);
    void clearStaleButtonHover();
    void modalShown (juce::Component& host) override;
    void modalClosed (juce::Component& host) override;

    //==============================================================================
    // Buttons, menus, save and delete, keys (EditorControls.cpp, EditorPresetMenu.cpp,
    // EditorStateMenu.cpp, EditorPresetFlows.cpp, EditorKeyCommands.cpp).
    void showButtonFeedback (juce::Component& component, float peak, int repeats = 1);
    void showSlotFeedback (int slot);
    void toggleInformationPanel();
    void togglePresetMenu();
    bool isPresetMenuReopenBlocked() noexcept;
    void blockPresetMenuReopen() noexcept;
    void showPresetMenu();
    void showStateMenu (int slot, juce::Component& anchor);
    bool copyState (int slot);
    bool pasteState (int slot);
    void syncSlotFromProcessor (int slot);
    void showSavePresetDialog();
    void saveOrConfirmOverwrite (int result, const juce::String& enteredText);
    void writeUserPreset (const juce::String& sanitisedName);
    void deleteCurrentPreset();
    void performPresetDelete (int result, const juce::String& presetId);
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void handleCommandMessage (int commandId) override;
    bool areShortcutsEnabled() const noexcept;
    bool acceptsCommands() const noexcept;

    /** Opens the manual and product pages; tests replace it (null: the default browser). */
    static std::function<void (const juce::URL&)> webPageOpener;

    /** Where the information panel's opener lies: over the logo. */
    static juce::Rectangle<int> getInformationButtonBounds() noexcept { return { 16, 15, 140, 34 }; }

    /** Text of a value with exactly two decimals. */
    static juce::String formatTwoDecimals (double value);

private:
    friend struct VynEditorTestAccess;
    friend struct VynControlsTestAccess;

    void setUpControls();
    void releaseControls();
    void layOutControls();
    void handleButtonClick (juce::Button* button);
    void switchSlotFromEditor (int slot);
    void toggleShortcutPreference();
    void toggleBoolParameter (const char* parameterId);
    void showNotice (const presetFlows::Notice& notice);
    bool canSavePresets() const noexcept;

    /** The processor's meter fields as the LED meter reads them. */
    class MeterSource final : public LEDBar::LevelSource
    {
    public:
        explicit MeterSource (const VantorraVynAudioProcessor& p) : owner (p) {}
        float levelDb (int channel) const override { return owner.getOutputMeterLevel (channel); }
        int blockCounter() const override { return owner.getMeterBlockCounter(); }
        int numOutputChannels() const override { return owner.getTotalNumOutputChannels(); }

    private:
        const VantorraVynAudioProcessor& owner;
    };

    void setUpKnob (InteractiveSlider& knob, juce::Component& parent, const juce::String& knobType,
                    float valueFontHeight, juce::Colour textColour);
    static void applyTwoDecimalPercentDisplay (InteractiveSlider& knob);
    static void applyIntegerPercentDisplay (InteractiveSlider& knob);
    static void applyIntegerDisplay (InteractiveSlider& knob);
    static void setDisplaySuffix (InteractiveSlider& knob, const juce::String& suffix);
    std::unique_ptr<juce::SliderParameterAttachment> createSliderAttachment (const juce::String& parameterId, juce::Slider& slider);
    std::unique_ptr<juce::ButtonParameterAttachment> createButtonAttachment (const juce::String& parameterId, juce::Button& button);
    void addTopRowButton (BarButton& button, bool togglesOnClick);
    void addOptionToggle (BarButton& button, const juce::String& parameterId,
                          std::unique_ptr<juce::ButtonParameterAttachment>& attachment);
    void addPanelLabel (juce::Label& label, const juce::String& text, juce::Component& parent, bool passClicksThrough);

    void releaseCallbacksAndListeners();
    void releaseAttachments();

    void flashPresetDisplay();
    void bringOpenDialogToFront();
    bool isDialogOpen() const noexcept { return openModalCount > 0 && topModal != nullptr; }
    void showLoadFailedNotice();
    int getClipModeIndex() const;
    bool getBoolParameter (const char* parameterId) const;

    /** Runs the operation now when on the message thread, else posts it there. */
    void runOnMessageThread (void (VantorraVynAudioProcessorEditor::*operation)());

    std::array<BarButton*, 3> menuRowButtons() noexcept { return { &prevButton, &presetDisplay, &nextButton }; }

    //==============================================================================
    // Members, in the order they are built; destroyed in reverse.
    Lumbrex::rt::MessageThreadPoller poller;
    EditorRefreshState refresh;   // the slot cache, the watched ids, the suppress window, the refresh flags
    VantorraVynAudioProcessor& vynProcessor;
    PumboLookAndFeel knobLookAndFeel;
    juce::Image background;
    juce::Image scaledBackground;
    float scaledBackgroundScale = 0.0f;
    PresetLibrary* presetLibrary = nullptr;
    std::vector<PresetListEntry> presetList;
    bool presetListBuilt = false;
    std::map<juce::String, bool> presetSectionExpanded;
    int openModalCount = 0;
    juce::Component::SafePointer<juce::Component> topModal;
    std::vector<juce::Component::SafePointer<juce::Component>> openModals;
    InteractiveSlider tubeKnob, tapeKnob, inputKnob, toneKnob, outputKnob, lowCutKnob, mixKnob, highCutKnob;
    juce::Component::SafePointer<juce::Component> presetMenuBox, stateMenuBox;
    // Call-outs that were closed and are fading out: each is dismissed when its fade ends, or
    // when the editor goes, whichever comes first.
    std::vector<juce::Component::SafePointer<juce::Component>> fadingCallouts;
    Lumbrex::ui::DelayedCallbacks delayedCalls;
    MillisecondDeadline presetMenuReopenDeadline;
    std::unique_ptr<juce::KeyListener> keyListener;
    Lumbrex::ui::KeyboardFocusRouter focusRouter { *this };
    std::unique_ptr<TransparentCalloutLaf_Global> calloutLookAndFeel;
    std::atomic<bool> closing { false };   // read by closePresetMenu and dismissCallouts on any thread
    BarButton presetDisplay, prevButton, nextButton, slotAButton, slotBButton, advancedButton, bypassButton;
    InfoPanel informationPanel;
    InfoPanel advancedPanel, extraSettingsPanel;
    BarButton manualButton, websiteButton, shortcutsButton, clipButton, trafoButton, toneButton, v3Button, tanh27Button;
    InteractiveSlider v3AmountKnob;
    juce::Label v3AmountLabel;
    InteractiveSlider trafoDriveKnob;
    juce::Label trafoLabel;
    qelUiShortcuts::Subscription shortcutSubscription;
    std::unique_ptr<juce::SliderParameterAttachment> inputAttachment, toneAttachment, outputAttachment, tubeAttachment,
        tapeAttachment, lowCutAttachment, mixAttachment, highCutAttachment;
    juce::Label hpfLabel, mixLabel, lpfLabel;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, trafoAttachment, tonePostAttachment;
    EphemeralOverlay bypassOverlay, presetLoadFlash, feedbackOverlay;
    bool shownBypass = false;
    MeterSource meterSource;
    LEDBar meter;
    juce::Label versionLabel;
    juce::ComponentAnimator animator;
    bool extraPanelShown = false;
    qelRescale::JoinedUnderlay underlay;
    HotspotButton informationButton { "information" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorraVynAudioProcessorEditor)
};
