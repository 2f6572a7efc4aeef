// The plug-in editor on a real processor, painted off screen: how its controls are built and
// bound, where they sit, what it paints, and how it follows the processor.

#include "EditorTestAccess.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <platform/Platform.h>
#include <core/EmbeddedResources.h>

#include <thread>

using namespace vyn::test;

namespace
{
/** Fresh preset folders (so the preset list is the factory set alone), the interface clock
    stood still, a processor and, once asked for, its editor. */
class EditorFixture : public ::testing::Test
{
protected:
    // The editor is not built here, so a test can set parameters or processor state first and then
    // call openEditor. All members, the processor included, are already constructed when this body
    // runs, in declaration order: folder, both paths, the folder override, the clock, then the
    // processor.
    EditorFixture()
    {
        // Both folders are created on disk here, inside the temporary folder that the override
        // points the platform layer at.
        appData.createDirectory();
        allUsers.createDirectory();
    }

    // The editor is released explicitly, while the processor, clock and folder override still
    // exist. The remaining members then go in reverse declaration order.
    ~EditorFixture() override
    {
        editor.reset();
    }

    // Any earlier editor and access pair is replaced. The access wrapper is built after the editor
    // because it takes the editor by reference. Returns the editor so a test can call it directly.
    VantorraVynAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<VantorraVynAudioProcessorEditor> (*processor);
        access = std::make_unique<VynEditorTestAccess> (*editor);
        return *editor;
    }

    // The access is released before the editor it refers to. The processor survives, so a later
    // openEditor builds a new editor on the same state, as the drive-knob test needs.
    void closeEditor()
    {
        access.reset();
        editor.reset();
    }

    // Dereferences the access wrapper. It is only valid between openEditor and closeEditor.
    VynEditorTestAccess& ed() { return *access; }

    // The reverse of setValue: reads the normalised value and converts it back to the parameter's
    // units. For example, a switch parameter reads as 0 or 1, which callers compare against 0.5.
    float valueOf (const char* id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // Converts from units to 0..1 and notifies the host. Listeners such as slider attachments
    // therefore hear the change as they would hear host automation.
    void setValue (const char* id, float valueInUnits)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueInUnits));
    }

    /** The processor's poller tick, the change message it may send, and the editor's tick. */
    void settle()
    {
        // Calls the poller's timer callback directly, so the test does not have to wait for the
        // real timer. The next call delivers any queued change message synchronously.
        processor->getPoller().timerCallback();
        processor->dispatchPendingMessages();

        // The editor tick only runs while an editor is open, so settle also works on a bare
        // processor.
        if (access != nullptr)
            access->tick();
    }

    // The preset display's text is padded with spaces. The tests expect a trailing "*" before the
    // last space when the preset has been modified, e.g. " Default * ".
    juce::String displayText() { return ed().presetDisplay().getButtonText(); }

    TemporaryFolder folder;
    juce::File appData { folder["AppData"] }, allUsers { folder["AllUsers"] };
    Lumbrex::platform::ScopedAppDataOverride appDataOverride { appData, allUsers };
    // Holds the interface clock still. Fades only move when a test advances it, through runTimer
    // or finishTransition-style loops.
    ScopedManualClock clock;
    // Built with the fixture. The AAX test replaces it with a processor made under a different
    // wrapper type.
    std::unique_ptr<VantorraVynAudioProcessor> processor = std::make_unique<VantorraVynAudioProcessor>();
    std::unique_ptr<VantorraVynAudioProcessorEditor> editor;
    std::unique_ptr<VynEditorTestAccess> access;
};

using EditorControls = EditorFixture;
using EditorLayout = EditorFixture;
using EditorPainting = EditorFixture;
using EditorFollowsProcessor = EditorFixture;
using EditorPresets = EditorFixture;
} // namespace

//==============================================================================
TEST_F (EditorControls, KnobsAreStyledAndBound)
{
    // Every row of the table below is checked for styling. Only rows that name a parameter are
    // also checked for binding.
    openEditor();

    // Each row holds a knob, the component it must sit in, its parameter id, its knob_type
    // property, value-font height, text colour as an ARGB word, the integer and percent display
    // flags, and its text suffix.
    const struct
    {
        const char* name;
        InteractiveSlider& knob;
        juce::Component& parent;
        const char* parameterId;   // null: not a parameter
        const char* knobType;
        float fontHeight;
        juce::uint32 textColour;
        bool integerDisplay, percentDisplay;
        const char* suffix;
    } knobs[] = {
        { "tube", ed().tubeKnob(), *editor, ParameterIds::tubeMix, "red", 26.0f, 0xffffffff, false, true, "" },
        { "tape", ed().tapeKnob(), *editor, ParameterIds::tapeMix, "orange", 26.0f, 0xffffffff, false, true, "" },
        { "input", ed().inputKnob(), *editor, ParameterIds::inputGain, "black", 14.0f, 0xffffffff, false, false, "" },
        { "tone", ed().toneKnob(), *editor, ParameterIds::toneTilt, "white", 14.0f, 0xff000000, true, true, "" },
        { "output", ed().outputKnob(), *editor, ParameterIds::outputGain, "black", 14.0f, 0xffffffff, false, false, "" },
        { "low cut", ed().lowCutKnob(), ed().advancedPanel(), ParameterIds::outLowCutFreq, "white", 16.0f, 0xff000000, true, false, "" },
        { "mix", ed().mixKnob(), ed().advancedPanel(), ParameterIds::globalMix, "white", 16.0f, 0xff000000, true, true, "%" },
        { "high cut", ed().highCutKnob(), ed().advancedPanel(), ParameterIds::outHighCutFreq, "white", 16.0f, 0xff000000, true, false, "" },
        { "v3 amount", ed().v3AmountKnob(), ed().extraSettingsPanel(), nullptr, "white", 14.0f, 0xff000000, false, false, "" },
        { "drive", ed().trafoDriveKnob(), ed().extraSettingsPanel(), nullptr, "white", 14.0f, 0xff000000, true, true, "%" },
    };

    // Each knob is checked in turn, and SCOPED_TRACE tags any failure with the row's name.
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.name);
        EXPECT_EQ (k.knob.getParentComponent(), &k.parent);
        EXPECT_TRUE (k.knob.isVisible());
        EXPECT_EQ (k.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (k.knob.getProperties()["knob_type"].toString(), k.knobType);
        EXPECT_FLOAT_EQ (k.knob.getValueFont().getHeight(), k.fontHeight);
        EXPECT_EQ (k.knob.findColour (juce::Slider::textBoxTextColourId).getARGB(), k.textColour);
        EXPECT_EQ ((bool) k.knob.getProperties()["integerDisplay"], k.integerDisplay);
        EXPECT_EQ ((bool) k.knob.getProperties()["percentDisplay"], k.percentDisplay);
        EXPECT_EQ (k.knob.getTextValueSuffix(), k.suffix);
        // All knobs must share the editor's one knob look-and-feel, compared by address.
        EXPECT_EQ (&k.knob.getLookAndFeel(), &ed().knobLookAndFeel());

        // Knobs without a parameter have no attachment, so the binding checks are skipped for
        // them.
        if (k.parameterId == nullptr)
            continue;

        auto* parameter = processor->parameters.getParameter (k.parameterId);
        ASSERT_NE (ed().sliderAttachmentFor (k.knob), nullptr);
        // The knob's range must equal the parameter's normalisable range, and its value must equal
        // the parameter's current value in units.
        const auto range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (k.knob.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (k.knob.getMaximum(), range.end);
        EXPECT_NEAR (k.knob.getValue(), parameter->convertFrom0to1 (parameter->getValue()), 1.0e-6);

        // Bound both ways: the knob moves the parameter, the parameter moves the knob.
        const auto target = range.convertFrom0to1 (0.25f);
        // Moves the knob to a quarter of the range with a synchronous notification, so the
        // attachment writes the parameter before the next line runs. The expected value is snapped
        // first, so stepped parameters compare with their nearest legal value.
        k.knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (parameter->getValue(), range.convertTo0to1 (range.snapToLegalValue (target)), 1.0e-4f);
        // The other direction: setting the parameter to 0.75 normalised must move the knob to the
        // same value in units.
        parameter->setValueNotifyingHost (0.75f);
        EXPECT_NEAR (k.knob.getValue(), parameter->convertFrom0to1 (0.75f), 1.0e-3);
    }
}

// Values are set before the editor opens, so they are what the editor reads when it is built.
TEST_F (EditorControls, KnobTextsShowTwoDecimalsOrTheParametersText)
{
    setValue (ParameterIds::inputGain, 0.0f);
    setValue (ParameterIds::outputGain, -3.5f);
    setValue (ParameterIds::tubeMix, 0.42f);
    setValue (ParameterIds::toneTilt, 64.0f);
    setValue (ParameterIds::globalMix, 80.0f);
    setValue (ParameterIds::outLowCutFreq, 0.0f);
    setValue (ParameterIds::outHighCutFreq, 20001.0f);
    // The V3 amount is processor state rather than a parameter, so it is set through its setter.
    processor->setV3Amount (2.5f);
    openEditor();

    // For the cut and mix knobs the expected text is taken from the parameter itself, not from a
    // fixed string.
    auto* lowCut = processor->parameters.getParameter (ParameterIds::outLowCutFreq);
    auto* highCut = processor->parameters.getParameter (ParameterIds::outHighCutFreq);
    auto* mix = processor->parameters.getParameter (ParameterIds::globalMix);

    const struct
    {
        const char* name;
        InteractiveSlider& knob;
        juce::String expected;
    } texts[] = {
        { "input gain of 0 dB", ed().inputKnob(), "0.00" },
        { "output gain", ed().outputKnob(), "-3.50" },
        { "tube mix, no suffix", ed().tubeKnob(), "0.42" },
        { "tone, two decimals too", ed().toneKnob(), "64.00" },
        { "low cut off: the parameter's text", ed().lowCutKnob(), lowCut->getCurrentValueAsText() },
        { "high cut off: the parameter's text", ed().highCutKnob(), highCut->getCurrentValueAsText() },
        { "mix: the parameter's text", ed().mixKnob(), mix->getCurrentValueAsText() },
    };

    // Each knob must format its own current value as the row expects.
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.name);
        EXPECT_EQ (t.knob.getTextFromValue (t.knob.getValue()), t.expected);
    }

    // The V3 amount knob runs up to 5 in steps of 0.01 and shows an "x" suffix taken from a
    // component property.
    EXPECT_DOUBLE_EQ (ed().v3AmountKnob().getValue(), 2.5);
    EXPECT_DOUBLE_EQ (ed().v3AmountKnob().getInterval(), 0.01);
    EXPECT_DOUBLE_EQ (ed().v3AmountKnob().getMaximum(), 5.0);
    EXPECT_EQ (ed().v3AmountKnob().getProperties()["valueSuffix"].toString(), "x");
    // The drive knob spans 50 to 150 in whole steps. A value of 90 must format as "90%".
    EXPECT_DOUBLE_EQ (ed().trafoDriveKnob().getMinimum(), 50.0);
    EXPECT_DOUBLE_EQ (ed().trafoDriveKnob().getMaximum(), 150.0);
    EXPECT_DOUBLE_EQ (ed().trafoDriveKnob().getInterval(), 1.0);
    EXPECT_EQ (ed().trafoDriveKnob().getTextFromValue (90.0), "90%");

    // Moving the V3 knob changes the processor at once.
    ed().v3AmountKnob().setValue (3.1, juce::sendNotificationSync);
    // A synchronous move of the knob reaches the processor setter before this check.
    EXPECT_FLOAT_EQ (processor->getV3Amount(), 3.1f);
}

// Each button is checked for its caption, parent, visibility, whether a click toggles it, and its
// corner size.
TEST_F (EditorControls, ButtonsAndLabelsAreBuiltAndStyled)
{
    openEditor();

    const struct
    {
        const char* caption;
        BarButton& button;
        juce::Component& parent;
        float fontHeight;
        bool toggles;
    } buttons[] = {
        { " Default ", ed().presetDisplay(), *editor, 17.0f, false },
        { "<", ed().prevButton(), *editor, 18.0f, false },
        { ">", ed().nextButton(), *editor, 18.0f, false },
        { "A", ed().slotAButton(), *editor, 18.0f, false },
        { "B", ed().slotBButton(), *editor, 18.0f, false },
        { "+", ed().advancedButton(), *editor, 23.0f, true },
        { "BYP", ed().bypassButton(), *editor, 18.0f, true },
        { "SAFE", ed().clipButton(), ed().advancedPanel(), 15.0f, false },
        { "TRAFO", ed().trafoButton(), ed().advancedPanel(), 15.0f, true },
        { "TONE: PRE", ed().toneButton(), ed().advancedPanel(), 15.0f, true },
        { "V3 OFF", ed().v3Button(), ed().extraSettingsPanel(), 15.0f, false },
        { "TANH27 ON", ed().tanh27Button(), ed().extraSettingsPanel(), 15.0f, false },
        { "MANUAL", ed().manualButton(), ed().informationPanel(), 15.0f, false },
        { "WEBSITE", ed().websiteButton(), ed().informationPanel(), 15.0f, false },
        { "SHORTCUTS", ed().shortcutsButton(), ed().informationPanel(), 15.0f, false },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.caption);
        EXPECT_EQ (b.button.getButtonText(), b.caption);
        EXPECT_EQ (b.button.getParentComponent(), &b.parent);
        EXPECT_TRUE (b.button.isVisible());
        EXPECT_EQ (b.button.getClickingTogglesState(), b.toggles);
        // The preset display has square corners (size 0); every other button in the table uses 12.
        EXPECT_FLOAT_EQ (b.button.getCornerSize(), &b.button == &ed().presetDisplay() ? 0.0f : 12.0f);
    }

    using Corners = std::array<bool, 4>;
    // The joined pairs round opposite sides: the left member rounds corners one and three, the
    // right member rounds corners two and four. The display rounds none and bypass rounds all
    // four.
    EXPECT_EQ (ed().prevButton().getRoundedCorners(), (Corners { true, false, true, false }));
    EXPECT_EQ (ed().slotAButton().getRoundedCorners(), (Corners { true, false, true, false }));
    EXPECT_EQ (ed().nextButton().getRoundedCorners(), (Corners { false, true, false, true }));
    EXPECT_EQ (ed().slotBButton().getRoundedCorners(), (Corners { false, true, false, true }));
    EXPECT_EQ (ed().presetDisplay().getRoundedCorners(), (Corners { false, false, false, false }));
    EXPECT_EQ (ed().bypassButton().getRoundedCorners(), (Corners { true, true, true, true }));
    // The preset display is marked by a component property and fires on mouse-down rather than on
    // release.
    EXPECT_TRUE ((bool) ed().presetDisplay().getProperties()["isPresetDisplay"]);
    EXPECT_TRUE (ed().presetDisplay().getTriggeredOnMouseDown());
    // The step buttons never take keyboard focus.
    EXPECT_FALSE (ed().prevButton().getWantsKeyboardFocus());
    EXPECT_FALSE (ed().nextButton().getWantsKeyboardFocus());
    // Slot A starts as the selected slot.
    EXPECT_TRUE (ed().slotAButton().isSelected());
    EXPECT_FALSE (ed().slotBButton().isSelected());

    // Every label must show its text at height 16, centred. The labels differ in whether they take
    // mouse clicks themselves.
    const struct
    {
        const char* text;
        juce::Label& label;
        juce::Component& parent;
        bool interceptsClicks;
    } labels[] = {
        { "hpf", ed().hpfLabel(), ed().advancedPanel(), true },
        { "mix", ed().mixLabel(), ed().advancedPanel(), true },
        { "lpf", ed().lpfLabel(), ed().advancedPanel(), true },
        { "v3 amt", ed().v3AmountLabel(), ed().extraSettingsPanel(), false },
        { "trafo", ed().trafoLabel(), ed().extraSettingsPanel(), false },
        { "Vyn v1.5.4", ed().versionLabel(), ed().advancedPanel(), false },
    };

    for (const auto& l : labels)
    {
        SCOPED_TRACE (l.text);
        EXPECT_EQ (l.label.getText(), l.text);
        EXPECT_EQ (l.label.getParentComponent(), &l.parent);
        EXPECT_FLOAT_EQ (l.label.getFont().getHeight(), 16.0f);
        EXPECT_EQ (l.label.getJustificationType(), juce::Justification::centred);
        // getInterceptsMouseClicks fills both flags, but only the label's own flag is compared.
        bool self = false, children = false;
        l.label.getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, l.interceptsClicks);
    }

    // Colours are compared as ARGB words: the version label has its own colour, while the hpf
    // label is opaque white.
    EXPECT_EQ (ed().versionLabel().findColour (juce::Label::textColourId).getARGB(), 0xffec5a37u);
    EXPECT_EQ (ed().hpfLabel().findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
}

// For each toggle, one click must flip the parameter, and setting the parameter back must flip the
// button back.
TEST_F (EditorControls, BypassAndOptionTogglesFollowTheirParameters)
{
    openEditor();

    const struct
    {
        const char* id;
        BarButton& button;
    } toggles[] = {
        { ParameterIds::bypassOn, ed().bypassButton() },
        { ParameterIds::trafoOn, ed().trafoButton() },
        { ParameterIds::tonePost, ed().toneButton() },
    };

    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.id);
        // The parameter's current state, read in units against 0.5, is the state the button must
        // show at the start.
        const auto before = valueOf (t.id) > 0.5f;
        EXPECT_EQ (t.button.getToggleState(), before);
        // triggerClick handles the click through a posted message, so the parameter change is
        // awaited by pumping messages for up to 3 seconds.
        t.button.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (valueOf (t.id) > 0.5f) != before; }, 3000));
        // Restores the original value through the parameter, testing the parameter-to-button
        // direction.
        setValue (t.id, before ? 1.0f : 0.0f);
        EXPECT_EQ (t.button.getToggleState(), before);
    }
}

TEST_F (EditorControls, DriveKnobStartsFromTheProcessorAndOpeningWritesNothing)
{
    // These four settings are processor state, not parameters, so they are set before the editor
    // exists.
    processor->setTrafoDrive (123.0f);
    processor->setV3Amount (1.7f);
    processor->setV3Enabled (true);
    processor->setTanh27Enabled (false);

    juce::MemoryBlock chunkBefore;
    processor->getStateInformation (chunkBefore);
    // The normalised value of every id in ParameterIds::all is recorded, to be compared one by one
    // and exactly after opening.
    std::vector<float> valuesBefore;

    for (const auto* id : ParameterIds::all)
        valuesBefore.push_back (processor->parameters.getParameter (id)->getValue());

    // Opening must read the processor's drive and options without writing any parameter or
    // processor setting.
    openEditor();

    EXPECT_DOUBLE_EQ (ed().trafoDriveKnob().getValue(), 123.0);
    EXPECT_EQ (ed().trafoDriveKnob().getTextFromValue (ed().trafoDriveKnob().getValue()), "123%");
    EXPECT_FLOAT_EQ (processor->getTrafoDrive(), 123.0f);
    EXPECT_FLOAT_EQ (processor->getV3Amount(), 1.7f);
    EXPECT_TRUE (processor->isV3Enabled());
    EXPECT_FALSE (processor->isTanh27Enabled());

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        EXPECT_EQ (processor->parameters.getParameter (ParameterIds::all[i])->getValue(), valuesBefore[i]) << ParameterIds::all[i];

    // The user's drive survives closing and opening the window.
    ed().trafoDriveKnob().setValue (141.0, juce::sendNotificationSync);
    // The knob writes the drive into the processor synchronously. Since the value lives there, a
    // reopened editor must show 141.
    EXPECT_FLOAT_EQ (processor->getTrafoDrive(), 141.0f);
    closeEditor();
    openEditor();
    EXPECT_DOUBLE_EQ (ed().trafoDriveKnob().getValue(), 141.0);
    EXPECT_FLOAT_EQ (processor->getTrafoDrive(), 141.0f);

    // A processor that never had an editor keeps its construction value.
    VantorraVynAudioProcessor fresh;
    // A processor that never had an editor still holds its default drive of 90.
    EXPECT_FLOAT_EQ (fresh.getTrafoDrive(), 90.0f);
}

// Slot 1 is given an empty id before opening. Both the processor and the editor's refresh state
// must then report the fallback id for it.
TEST_F (EditorControls, EmptySlotIdsGetTheFallbackInEditorAndProcessor)
{
    processor->setSlotPresetId (1, {});
    openEditor();

    EXPECT_EQ (processor->getSlotPresetId (0), "Factory/Default");
    EXPECT_EQ (processor->getSlotPresetId (1), "Factory/Default");
    EXPECT_EQ (ed().refresh().getPresetId (1), "Factory/Default");
}

TEST_F (EditorControls, AaxBuildTagsEveryBoundControlWithItsParameterIndex)
{
    // Processors made on this thread while it lives run as the given plug-in format.
    struct ScopedWrapperType
    {
        // Sets the wrapper type for the next processor made on this thread, and resets it to
        // undefined when the scope ends, so later tests get plain processors.
        explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
        ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };

    // Scans the processor's parameters for one whose paramID matches and returns its index, or -1
    // when none matches.
    const auto indexOf = [] (juce::AudioProcessor& p, const char* id)
    {
        for (auto* parameter : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == id)
                return parameter->getParameterIndex();

        return -1;
    };

    {
        // Anything but AAX: no tags.
        openEditor();
        // The first processor was made before any wrapper type was set, so its editor adds no AAX
        // property.
        EXPECT_FALSE (ed().tubeKnob().getProperties().contains (qelAaxAutomation::parameterProperty()));
        closeEditor();
    }

    ScopedWrapperType aax (juce::AudioProcessor::wrapperType_AAX);
    // The old editor is dropped before its processor is replaced, so it never outlives the
    // processor it was built on.
    editor.reset();
    processor = std::make_unique<VantorraVynAudioProcessor>();
    // The new processor must have picked up the AAX wrapper type set above.
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_AAX);
    openEditor();

    // Twelve parameter-bound controls, knobs and buttons, each paired with its parameter id.
    const struct
    {
        juce::Component& control;
        const char* id;
    } tagged[] = {
        { ed().tubeKnob(), ParameterIds::tubeMix }, { ed().tapeKnob(), ParameterIds::tapeMix },
        { ed().inputKnob(), ParameterIds::inputGain }, { ed().toneKnob(), ParameterIds::toneTilt },
        { ed().outputKnob(), ParameterIds::outputGain }, { ed().lowCutKnob(), ParameterIds::outLowCutFreq },
        { ed().mixKnob(), ParameterIds::globalMix }, { ed().highCutKnob(), ParameterIds::outHighCutFreq },
        { ed().bypassButton(), ParameterIds::bypassOn }, { ed().trafoButton(), ParameterIds::trafoOn },
        { ed().toneButton(), ParameterIds::tonePost }, { ed().clipButton(), ParameterIds::clipMode },
    };

    for (const auto& t : tagged)
    {
        SCOPED_TRACE (t.id);
        // The expected tag is the parameter's index in this processor, found by id; the row fails
        // if no parameter has that id.
        const auto expected = indexOf (*processor, t.id);
        ASSERT_GE (expected, 0);
        EXPECT_EQ ((int) t.control.getProperties()[qelAaxAutomation::parameterProperty()], expected);
    }

    // The V3 amount and drive knobs have no parameter, so they carry no tag.
    EXPECT_FALSE (ed().v3AmountKnob().getProperties().contains (qelAaxAutomation::parameterProperty()));
    EXPECT_FALSE (ed().trafoDriveKnob().getProperties().contains (qelAaxAutomation::parameterProperty()));
}

//==============================================================================
TEST_F (EditorLayout, EveryChildSitsWhereItBelongs)
{
    openEditor();
    // The editor opens at 752 by 384, the size the table below assumes.
    ASSERT_EQ (editor->getWidth(), 752);
    ASSERT_EQ (editor->getHeight(), 384);

    using R = juce::Rectangle<int>;
    // Bounds are relative to each child's parent, so the controls inside the panels are placed in
    // panel coordinates. The advanced and extra-settings panels share one rectangle.
    const struct
    {
        const char* name;
        juce::Component& child;
        R bounds;
    } table[] = {
        { "underlay", ed().underlay(), { 0, 0, 752, 384 } },
        { "<", ed().prevButton(), { 172, 15, 34, 34 } },
        { "preset display", ed().presetDisplay(), { 206, 15, 276, 34 } },
        { ">", ed().nextButton(), { 482, 15, 34, 34 } },
        { "A", ed().slotAButton(), { 528, 15, 34, 34 } },
        { "B", ed().slotBButton(), { 562, 15, 34, 34 } },
        { "+", ed().advancedButton(), { 608, 15, 34, 34 } },
        { "BYP", ed().bypassButton(), { 654, 15, 50, 34 } },
        { "tube", ed().tubeKnob(), { 48, 144, 128, 128 } },
        { "tape", ed().tapeKnob(), { 208, 144, 128, 128 } },
        { "tone", ed().toneKnob(), { 368, 176, 64, 64 } },
        { "input", ed().inputKnob(), { 448, 120, 64, 64 } },
        { "output", ed().outputKnob(), { 448, 232, 64, 64 } },
        { "information panel", ed().informationPanel(), { 8, 72, 240, 288 } },
        { "advanced panel", ed().advancedPanel(), { 504, 72, 240, 296 } },
        { "extra settings panel", ed().extraSettingsPanel(), { 504, 72, 240, 296 } },
        { "meter", ed().meter(), { 648, 72, 48, 272 } },
        { "bypass overlay", ed().bypassOverlay(), { 0, 64, 752, 320 } },
        { "manual", ed().manualButton(), { 56, 152, 128, 32 } },
        { "website", ed().websiteButton(), { 56, 192, 128, 32 } },
        { "shortcuts", ed().shortcutsButton(), { 56, 232, 128, 32 } },
        { "clip", ed().clipButton(), { 56, 24, 128, 32 } },
        { "trafo", ed().trafoButton(), { 56, 64, 128, 32 } },
        { "tone position", ed().toneButton(), { 56, 104, 128, 32 } },
        { "low cut", ed().lowCutKnob(), { 16, 152, 64, 64 } },
        { "mix", ed().mixKnob(), { 88, 152, 64, 64 } },
        { "high cut", ed().highCutKnob(), { 160, 152, 64, 64 } },
        { "hpf label", ed().hpfLabel(), { 16, 224, 64, 16 } },
        { "mix label", ed().mixLabel(), { 88, 224, 64, 16 } },
        { "lpf label", ed().lpfLabel(), { 160, 224, 64, 16 } },
        { "version", ed().versionLabel(), { 16, 256, 208, 16 } },
        { "V3", ed().v3Button(), { 56, 24, 128, 32 } },
        { "TANH27", ed().tanh27Button(), { 56, 64, 128, 32 } },
        { "v3 amount", ed().v3AmountKnob(), { 16, 152, 64, 64 } },
        { "v3 amount label", ed().v3AmountLabel(), { 16, 224, 64, 16 } },
        { "drive", ed().trafoDriveKnob(), { 160, 152, 64, 64 } },
        { "drive label", ed().trafoLabel(), { 160, 224, 64, 16 } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.child.getBounds(), row.bounds);
    }

    // The joined pairs touch, and the underlay lies directly behind the top row.
    EXPECT_EQ (ed().prevButton().getRight(), ed().presetDisplay().getX());
    EXPECT_EQ (ed().presetDisplay().getRight(), ed().nextButton().getX());
    EXPECT_EQ (ed().slotAButton().getRight(), ed().slotBButton().getX());
    // The underlay sits directly before the previous button in child order, so it is painted
    // immediately behind the top row.
    EXPECT_EQ (editor->getIndexOfChildComponent (&ed().underlay()) + 1, editor->getIndexOfChildComponent (&ed().prevButton()));

    // A low editor leaves the bypass overlay no height.
    editor->setSize (752, 60);
    // The overlay starts at y 64, so at a height of 60 its height comes out as 0 rather than
    // negative.
    EXPECT_EQ (ed().bypassOverlay().getBounds(), R (0, 64, 752, 0));
    // The top row's x positions do not depend on the editor's height.
    EXPECT_EQ (ed().bypassButton().getX(), 654);
}

//==============================================================================
TEST_F (EditorPainting, BackgroundFillsTheEditorAtEveryScale)
{
    openEditor();
    // The reference background comes from the embedded image data.
    const auto image = juce::ImageCache::getFromMemory (BinaryData::VYN_BG_png, BinaryData::VYN_BG_pngSize);

    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        // The render size is rounded to whole pixels, e.g. scale 1.5 gives 1128 by 576.
        const auto w = juce::roundToInt (752 * scale), h = juce::roundToInt (384 * scale);

        // The editor's own paint, without its children.
        const auto painted = renderWith (w, h, [&] (juce::Graphics& g)
        {
            // Only the editor's own paint runs under the scale transform; its children are left
            // out.
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paint (g);
        });

        // The reference stretches the image to fill w by h with high-quality resampling.
        const auto direct = renderWith (w, h, [&] (juce::Graphics& g)
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                                               .getTransformToFit (image.getBounds().toFloat(), { (float) w, (float) h }));
        });

        saveForInspection (painted, "editor-background-" + juce::String (scale));

        // The two renders must match within tolerance 3. The last argument grows with the pixel
        // count: at scale 1 it is 752 × 384 / 500, which is 577.
        EXPECT_TRUE (imagesMatch (painted, direct, 3, w * h / 500));

        // Opaque across the editor, corners included.
        for (const auto point : { juce::Point<int> (1, 1), { w - 2, 1 }, { 1, h - 2 }, { w - 2, h - 2 }, { w / 2, h / 2 } })
            EXPECT_GE (painted.getPixelAt (point.x, point.y).getAlpha(), 250) << point.toString();

        // The dark top bar behind the preset row and the brighter faceplate under the knobs.
        const auto bar = luminance (averageColour (painted, juce::Rectangle<int> (716, 4, 30, 50) * scale));
        const auto plate = luminance (averageColour (painted, juce::Rectangle<int> (300, 300, 100, 40) * scale));
        EXPECT_LT (bar, plate);
    }
}

TEST_F (EditorPainting, WholeEditorShowsItsControls)
{
    // Bypass is turned off before the editor is built, so the first render has no overlay.
    setValue (ParameterIds::bypassOn, 0.0f);
    openEditor();
    // Unlike the previous test, this render includes the children.
    const auto image = renderComponent (*editor);
    saveForInspection (image, "editor-100");

    // The preset row is drawn over the background: the flat bar's grey between "<" and ">".
    const auto row = averageColour (image, { 220, 20, 20, 8 });
    EXPECT_NEAR (row.getRed(), 0x38, 12);
    EXPECT_NEAR (row.getGreen(), 0x38, 12);

    // Without bypass nothing dims the knobs.
    const auto knobArea = juce::Rectangle<int> (48, 144, 128, 128);
    const auto bright = luminance (averageColour (image, knobArea));

    // The editor is rebuilt with bypass already on. No timer is run before rendering, yet the knob
    // area must already be below half its earlier brightness.
    closeEditor();
    setValue (ParameterIds::bypassOn, 1.0f);
    openEditor();
    const auto dimmed = renderComponent (*editor);
    saveForInspection (dimmed, "editor-100-bypassed");
    EXPECT_LT (luminance (averageColour (dimmed, knobArea)), bright * 0.5f);
    // The overlay begins at y 64, so the sampled row above it must keep its brightness.
    EXPECT_NEAR (luminance (averageColour (dimmed, { 220, 20, 20, 8 })), luminance (row), 0.02f) << "the top row stays clear";
}

//==============================================================================
TEST_F (EditorFollowsProcessor, ParameterChangesFromAnotherThreadReachTheDisplay)
{
    setValue (ParameterIds::bypassOn, 0.0f);
    openEditor();
    ASSERT_FALSE (ed().bypassOverlay().isVisible());

    // Writes 50 alternating values from a second thread and then the final ones. Only the last
    // values must show after a single tick on the test thread.
    std::thread automation ([this]
    {
        for (int i = 0; i < 50; ++i)
        {
            setValue (ParameterIds::clipMode, (float) (i % 3));
            setValue (ParameterIds::tonePost, (float) (i & 1));
        }

        setValue (ParameterIds::clipMode, 2.0f);
        setValue (ParameterIds::tonePost, 1.0f);
        setValue (ParameterIds::bypassOn, 1.0f);
    });
    // The thread finishes before the tick, so every write has already happened when the editor
    // looks.
    automation.join();

    ed().tick();
    // Clip mode 2 reads "AGGRO" and a tone-post value of 1 reads "TONE: POST".
    EXPECT_EQ (ed().clipButton().getButtonText(), "AGGRO");
    EXPECT_EQ (ed().toneButton().getButtonText(), "TONE: POST");
    EXPECT_TRUE (ed().bypassOverlay().isVisible());
    // Over 300 ms of interface clock, the overlay fades up to an alpha near 0.8.
    runTimer (ed().bypassOverlay(), clock, 300);
    EXPECT_NEAR (ed().bypassOverlay().getAlpha(), 0.8f, 0.01f);

    setValue (ParameterIds::bypassOn, 0.0f);
    ed().tick();
    // With bypass off, the same 300 ms fade ends with the overlay hidden.
    runTimer (ed().bypassOverlay(), clock, 300);
    EXPECT_FALSE (ed().bypassOverlay().isVisible());
}

TEST_F (EditorFollowsProcessor, OnlyTheChangedDisplaysAreRefreshed)
{
    openEditor();
    // The marker texts reveal which buttons a tick rewrites.
    ed().clipButton().setButtonText ("marker");
    ed().toneButton().setButtonText ("marker");

    // A knob parameter change must leave both option buttons untouched.
    setValue (ParameterIds::tubeMix, 0.3f);
    ed().tick();
    EXPECT_EQ (ed().clipButton().getButtonText(), "marker") << "a knob refreshes no button";
    EXPECT_EQ (ed().toneButton().getButtonText(), "marker");

    // A clip-mode change rewrites only the clip button, here to "OFF" for mode 0.
    setValue (ParameterIds::clipMode, 0.0f);
    ed().tick();
    EXPECT_EQ (ed().clipButton().getButtonText(), "OFF");
    EXPECT_EQ (ed().toneButton().getButtonText(), "marker");
}

TEST_F (EditorFollowsProcessor, ModifiedMarkFollowsAutomationSlotSwitchesAndLoads)
{
    openEditor();
    EXPECT_EQ (displayText(), " Default ");
    // Opening gives the active slot A a baseline to compare against; slot B gets none.
    ASSERT_TRUE (processor->slotHasBaseline[0].load()) << "the active slot got its reference on opening";
    EXPECT_FALSE (processor->slotHasBaseline[1].load()) << "the inactive one did not";

    // Automation from the host.
    setValue (ParameterIds::tubeMix, 0.77f);
    // Host automation of tube mix adds the modified mark after one settle.
    settle();
    EXPECT_EQ (displayText(), " Default * ");

    // Entry 3 of slot 0's baseline is taken as tube mix's normalised reference. Setting it back to
    // that value clears the mark.
    setValue (ParameterIds::tubeMix, processor->parameters.getParameter (ParameterIds::tubeMix)
                                         ->convertFrom0to1 (processor->slotBaseline[0][3].load()));
    settle();
    EXPECT_EQ (displayText(), " Default ");

    // A switch made outside the editor (the host's compare, say).
    setValue (ParameterIds::tubeMix, 0.5f);
    settle();
    processor->setSlotPresetId (1, "Factory/Vox Presence");
    processor->switchToSlotB();
    settle();
    // B shows its own name unmarked, and the selected slot button follows the switch.
    EXPECT_EQ (displayText(), " Vox Presence ");
    EXPECT_TRUE (ed().slotBButton().isSelected());
    EXPECT_FALSE (ed().slotAButton().isSelected());

    // Switching back shows A's mark again, because A's change was kept.
    processor->switchToSlotA();
    settle();
    EXPECT_EQ (displayText(), " Default * ");
    EXPECT_TRUE (ed().slotAButton().isSelected());

    // A load clears the mark.
    editor->loadPreset ("Factory/Bass Presence");
    settle();
    EXPECT_EQ (displayText(), " Bass Presence ");
    setValue (ParameterIds::inputGain, 4.0f);
    settle();
    EXPECT_EQ (displayText(), " Bass Presence * ");
}

TEST_F (EditorFollowsProcessor, StateRestoredByTheHostIsShownAndNotWrittenBack)
{
    // The saved state holds two named slots with B active and a baseline captured for B.
    VantorraVynAudioProcessor saved;
    saved.setSlotPresetId (0, "Factory/Vox Presence");
    saved.setSlotPresetId (1, "Factory/Drums Big Rooms");
    saved.switchToSlotB();
    saved.captureSlotBaseline (1);
    auto* tube = saved.parameters.getParameter (ParameterIds::tubeMix);
    // Tube mix is moved to the far side of 0.5 from wherever it stood, so it surely differs from
    // B's baseline.
    tube->setValueNotifyingHost (tube->getValue() > 0.5f ? 0.1f : 0.9f);
    // The poller tick is what marks slot B as modified, which the assertion then checks.
    saved.getPoller().timerCallback();
    ASSERT_TRUE (saved.slotDirty[1].load());
    juce::MemoryBlock chunk;
    saved.getStateInformation (chunk);

    openEditor();
    ASSERT_EQ (displayText(), " Default ");

    // The restore and the processor's own poller follow-up both happen before the editor is told
    // anything. The state read afterwards is the reference for the final comparison.
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor->getPoller().timerCallback();   // the processor's own follow-up, before the editor hears of it
    juce::MemoryBlock restored;
    processor->getStateInformation (restored);

    // Only now does the editor hear of the change, through the queued message and its tick.
    processor->dispatchPendingMessages();
    ed().tick();

    // The restored active slot, its modified mark and both slot ids must all appear in the editor.
    EXPECT_EQ (displayText(), " Drums Big Rooms * ");
    EXPECT_TRUE (ed().slotBButton().isSelected());
    EXPECT_FALSE (ed().slotAButton().isSelected());
    EXPECT_EQ (ed().refresh().getPresetId (0), "Factory/Vox Presence");
    EXPECT_EQ (ed().refresh().getPresetId (1), "Factory/Drums Big Rooms");

    juce::MemoryBlock afterEditor;
    processor->getStateInformation (afterEditor);
    // The state after the editor's refresh must equal the snapshot byte for byte.
    EXPECT_EQ (restored, afterEditor) << "the editor wrote nothing back";
}

//==============================================================================
TEST_F (EditorPresets, LoadNamesTheSlotFlashesAndKeepsBypass)
{
    setValue (ParameterIds::bypassOn, 1.0f);
    openEditor();

    // The load goes into the active slot A and must leave bypass on.
    editor->loadPreset ("Factory/Guitars Warm Tone");
    EXPECT_EQ (displayText(), " Guitars Warm Tone ");
    EXPECT_EQ (processor->getSlotPresetId (0), "Factory/Guitars Warm Tone");
    EXPECT_GT (valueOf (ParameterIds::bypassOn), 0.5f);

    auto& flash = ed().presetLoadFlash();
    EXPECT_TRUE (flash.isVisible());
    // The flash covers the preset display exactly and is the editor's last, and so frontmost,
    // child.
    EXPECT_EQ (flash.getBounds(), ed().presetDisplay().getBounds());
    EXPECT_EQ (editor->getIndexOfChildComponent (&flash), editor->getNumChildComponents() - 1) << "frontmost";
    // The flash must hide once 1000 ms of interface clock has run.
    runTimer (flash, clock, 1000);
    EXPECT_FALSE (flash.isVisible());
}

TEST_F (EditorPresets, StepsThroughTheFlatListWithWrapAround)
{
    openEditor();
    // The preset list is built when the editor opens. With fresh folders it holds only the factory
    // set, sorted from Bass Huge Low End to Vox Tube Saturation.
    ASSERT_TRUE (ed().presetListBuilt());
    ASSERT_FALSE (ed().presetList().empty());
    const auto first = ed().presetList().front().id;
    const auto last = ed().presetList().back().id;
    ASSERT_EQ (first, "Factory/Bass Huge Low End");
    ASSERT_EQ (last, "Factory/Vox Tube Saturation");

    // Each row sets a starting id, takes one step and names where it must land. The list wraps at
    // both ends.
    const struct
    {
        const char* from;
        PresetStep step;
        const char* to;
    } steps[] = {
        { "Factory/Default", PresetStep::next, "Factory/Drums Big Rooms" },
        { "Factory/Default", PresetStep::previous, "Factory/Bass Presence" },
        { "Factory/Vox Tube Saturation", PresetStep::next, "Factory/Bass Huge Low End" },
        { "Factory/Bass Huge Low End", PresetStep::previous, "Factory/Vox Tube Saturation" },
        { "User/Not There", PresetStep::next, "Factory/Bass Mr Crunchy" },
        { "User/Not There", PresetStep::previous, "Factory/Vox Tube Saturation" },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.from) + (s.step == PresetStep::next ? " next" : " previous"));
        // The starting id is set in the editor's refresh state, and stepPreset steps from there.
        ed().refresh().setPresetId (0, s.from);
        editor->stepPreset (s.step);
        // The step must reach both the processor's slot and the editor's own record of it.
        EXPECT_EQ (processor->getSlotPresetId (0), s.to);
        EXPECT_EQ (ed().refresh().getPresetId (0), s.to);
    }
}
