/*
 * Gives tests direct access to the editor's own members: references to its knobs, buttons, panels,
 * labels, overlays and helper objects, plain copies of its bookkeeping flags and counters, and a
 * lookup from a knob to its parameter attachment. The reference getters let a test change or
 * inspect a control in place, while the flag getters only report the current value. The accessor
 * stores a reference to the editor, so it must not be used once that editor is destroyed. tick
 * runs the poller's timer callback at once, so tests decide when a refresh happens instead of
 * waiting on a real timer.
 */
#pragma once

// Reaches into the editor for tests: its children, its slot cache and its bookkeeping.

#include <editor/PluginEditor.h>

struct VynEditorTestAccess
{
    using Editor = VantorraVynAudioProcessorEditor;

    // Only a reference is kept and nothing is owned, so creating or dropping an accessor has no
    // effect on the editor's lifetime.
    explicit VynEditorTestAccess (Editor& e) : editor (e) {}

    // The knob getters return references, so a test can set a value on the real slider and then
    // watch what the editor does.
    InteractiveSlider& tubeKnob() { return editor.tubeKnob; }
    InteractiveSlider& tapeKnob() { return editor.tapeKnob; }
    InteractiveSlider& inputKnob() { return editor.inputKnob; }
    InteractiveSlider& toneKnob() { return editor.toneKnob; }
    InteractiveSlider& outputKnob() { return editor.outputKnob; }
    InteractiveSlider& lowCutKnob() { return editor.lowCutKnob; }
    InteractiveSlider& mixKnob() { return editor.mixKnob; }
    InteractiveSlider& highCutKnob() { return editor.highCutKnob; }
    InteractiveSlider& v3AmountKnob() { return editor.v3AmountKnob; }
    InteractiveSlider& trafoDriveKnob() { return editor.trafoDriveKnob; }

    BarButton& presetDisplay() { return editor.presetDisplay; }
    BarButton& prevButton() { return editor.prevButton; }
    BarButton& nextButton() { return editor.nextButton; }
    BarButton& slotAButton() { return editor.slotAButton; }
    BarButton& slotBButton() { return editor.slotBButton; }
    BarButton& advancedButton() { return editor.advancedButton; }
    BarButton& bypassButton() { return editor.bypassButton; }
    BarButton& manualButton() { return editor.manualButton; }
    BarButton& websiteButton() { return editor.websiteButton; }
    BarButton& shortcutsButton() { return editor.shortcutsButton; }
    BarButton& clipButton() { return editor.clipButton; }
    BarButton& trafoButton() { return editor.trafoButton; }
    BarButton& toneButton() { return editor.toneButton; }
    BarButton& v3Button() { return editor.v3Button; }
    BarButton& tanh27Button() { return editor.tanh27Button; }

    InfoPanel& informationPanel() { return editor.informationPanel; }
    InfoPanel& advancedPanel() { return editor.advancedPanel; }
    InfoPanel& extraSettingsPanel() { return editor.extraSettingsPanel; }

    juce::Label& hpfLabel() { return editor.hpfLabel; }
    juce::Label& mixLabel() { return editor.mixLabel; }
    juce::Label& lpfLabel() { return editor.lpfLabel; }
    juce::Label& v3AmountLabel() { return editor.v3AmountLabel; }
    juce::Label& trafoLabel() { return editor.trafoLabel; }
    juce::Label& versionLabel() { return editor.versionLabel; }

    EphemeralOverlay& bypassOverlay() { return editor.bypassOverlay; }
    EphemeralOverlay& presetLoadFlash() { return editor.presetLoadFlash; }
    EphemeralOverlay& feedbackOverlay() { return editor.feedbackOverlay; }
    LEDBar& meter() { return editor.meter; }
    qelRescale::JoinedUnderlay& underlay() { return editor.underlay; }
    juce::ComponentAnimator& animator() { return editor.animator; }

    Lumbrex::rt::MessageThreadPoller& poller() { return editor.poller; }
    EditorRefreshState& refresh() { return editor.refresh; }
    std::vector<PresetListEntry>& presetList() { return editor.presetList; }
    bool presetListBuilt() const { return editor.presetListBuilt; }
    bool shownBypass() const { return editor.shownBypass; }
    bool isClosing() const { return editor.closing; }
    int openModalCount() const { return editor.openModalCount; }
    // Unwraps the editor's safe pointer, so this returns null once the top modal component has
    // been deleted.
    juce::Component* topModal() { return editor.topModal.getComponent(); }
    // Returns the safe pointer itself, not the component, so tests can check whether the call-out
    // still exists or clear it.
    juce::Component::SafePointer<juce::Component>& presetMenuBox() { return editor.presetMenuBox; }
    juce::Component::SafePointer<juce::Component>& stateMenuBox() { return editor.stateMenuBox; }
    // Returns the raw pointer held by the editor's smart pointer; it is null whenever the editor
    // holds none.
    TransparentCalloutLaf_Global* calloutLookAndFeel() { return editor.calloutLookAndFeel.get(); }
    PumboLookAndFeel& knobLookAndFeel() { return editor.knobLookAndFeel; }

    // Searches a fixed table of eight knob and attachment pairs. A knob that is not in the table,
    // such as v3AmountKnob or trafoDriveKnob, gives null, and so does a listed knob whose
    // attachment is currently empty.
    juce::SliderParameterAttachment* sliderAttachmentFor (const juce::Slider& slider)
    {
        // The table is rebuilt on every call from the editor's current pointers, so attachments
        // the editor has recreated since the last call are still found.
        const std::pair<const juce::Slider*, juce::SliderParameterAttachment*> pairs[] {
            { &editor.inputKnob, editor.inputAttachment.get() }, { &editor.toneKnob, editor.toneAttachment.get() },
            { &editor.outputKnob, editor.outputAttachment.get() }, { &editor.tubeKnob, editor.tubeAttachment.get() },
            { &editor.tapeKnob, editor.tapeAttachment.get() }, { &editor.lowCutKnob, editor.lowCutAttachment.get() },
            { &editor.mixKnob, editor.mixAttachment.get() }, { &editor.highCutKnob, editor.highCutAttachment.get() },
        };

        // Matches by address, so only the editor's own slider object counts; a copy or another
        // slider with the same settings does not match.
        for (const auto& [s, a] : pairs)
            if (s == &slider)
                return a;

        return nullptr;
    }

    /** One tick of the editor's poller, as its timer would run it. */
    void tick() { editor.poller.timerCallback(); }

    Editor& editor;
};
