// The AAX automation-gesture shield: which presses it claims, for which parameter, and that it
// does not exist outside AAX. The processor is made to run as AAX; the physical key state is set
// by the test; presses arrive as real mouse events on the window.

#include "GuiTestSupport.h"
#include "ParameterHost.h"

#include <platform/Platform.h>
#include <ui/AaxAutomation.h>
#include <ui/InterfaceScaling.h>

#include <set>

namespace
{
using namespace vyn::test;
using Lumbrex::platform::PhysicalKey;
using Wrapper = juce::AudioProcessor::WrapperType;

// Sets the wrapper type that the next constructed AudioProcessor reports, builds the host, then
// resets the type to undefined at once, so processors that later tests create without this helper
// are not taken for AAX ones.
std::unique_ptr<ParameterHost> makeProcessor (Wrapper wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<ParameterHost>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
    return processor;
}

// Counts the presses that reach it, so a test can tell whether a press landed on the control or
// was taken by the shield in front of it.
struct Control : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

struct TextField : juce::TextEditor
{
    // Counts the press and still hands it to TextEditor::mouseDown, so the field keeps its normal
    // caret and focus handling while the test checks that it got the press.
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++presses;
        juce::TextEditor::mouseDown (e);
    }

    int presses = 0;
};

struct MultiParameterControl : Control,
                                qelAaxAutomation::ParameterHitTest
{
    // Splits its width into halves: index 1 left of the middle and index 2 right of it. The test
    // below expects editor points 310 and 390 to give 1 and 2. With the control at x 300 and 100
    // wide, that only holds if p is in the control's own coordinates: local 10 < 50 gives 1, local
    // 90 gives 2.
    int getParameterIndexAt (juce::Point<int> p) override { return p.x < getWidth() / 2 ? 1 : 2; }
};

/** A product editor in miniature: tagged controls, a text field over one, a disabled panel. */
struct TestEditor : qelAaxAutomation::Editor
{
    // The layout in editor coordinates: knob 10..110 square, the text field at 20..100 by 160..190
    // over knobWithText, knobInPanel at 210..260 by 20..70 inside the disabled panel, and multi at
    // 300..400 by 150..200. The tests press and probe exactly these points.
    explicit TestEditor (ParameterHost& p) : qelAaxAutomation::Editor (p)
    {
        setSize (752, 384);

        for (auto* c : std::initializer_list<juce::Component*> { &knob, &knobWithText, &panel, &disabledKnob, &negative, &tooHigh, &plain, &multi })
            addAndMakeVisible (c);

        knob.setBounds (10, 10, 100, 100);
        knobWithText.setBounds (10, 150, 100, 100);
        knobWithText.addAndMakeVisible (textField);
        textField.setBounds (10, 10, 80, 30);
        panel.setBounds (200, 10, 100, 100);
        panel.addAndMakeVisible (knobInPanel);
        knobInPanel.setBounds (10, 10, 50, 50);
        // Disabling the panel also makes knobInPanel report disabled through its parent, although
        // knobInPanel itself is never disabled. The "control in a disabled panel" refusal relies
        // on this.
        panel.setEnabled (false);
        disabledKnob.setBounds (320, 10, 60, 60);
        disabledKnob.setEnabled (false);
        negative.setBounds (400, 10, 40, 40);
        tooHigh.setBounds (450, 10, 40, 40);
        plain.setBounds (200, 150, 50, 50);
        multi.setBounds (300, 150, 100, 50);

        qelAaxAutomation::tagParameterComponent (knob, p.state, "tubeMix");
        qelAaxAutomation::tagParameterComponent (knobWithText, p.state, "toneTilt");
        qelAaxAutomation::tagParameterComponent (knobInPanel, p.state, "tapeMix");
        qelAaxAutomation::tagParameterComponent (disabledKnob, p.state, "inputGain");
        qelAaxAutomation::tagParameterComponent (multi, p.state, "outputGain");
        // These two raw property values bypass tagParameterComponent, so they carry indices that
        // name no parameter: one below zero and one past the parameters.
        negative.getProperties().set (qelAaxAutomation::parameterProperty(), -1);
        tooHigh.getProperties().set (qelAaxAutomation::parameterProperty(), 999);
    }

    Control knob, knobWithText, panel, knobInPanel, disabledKnob, negative, tooHigh, plain;
    MultiParameterControl multi;
    TextField textField;
};

class GestureShield : public ::testing::Test
{
public:
    // The processor member is initialised before this body runs, in declaration order, so the
    // editor is built on a host that already reports AAX.
    GestureShield()
    {
        editor = std::make_unique<TestEditor> (*processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // Destroys the editor first, while the processor it was built on and any key override still
    // exist; left to the defaults, the key override would be destroyed before the editor.
    ~GestureShield() override { editor.reset(); }

    int indexOf (const char* id) { return processor->state.getParameter (id)->getParameterIndex(); }
    qelAaxAutomation::Editor::GestureShield& shield() { return *editor->getGestureShield(); }

    // The previous override is destroyed before the new one is made, so two never exist at once.
    // The lambda captures the set by value, so it stays valid after the caller's set is gone.
    void holdKeys (std::set<PhysicalKey> keys)
    {
        held.reset();
        held = std::make_unique<Lumbrex::platform::ScopedKeyStateOverride> ([keys] (PhysicalKey k) { return keys.count (k) > 0; });
    }

    /** A left press and release on the window, as the user makes it. */
    void press (juce::Point<int> at)
    {
        auto* peer = editor->getPeer();
        const auto pos = at.toFloat();
        // Move, press, release, each 50 ms after the last, with pressure 1 and orientation 0. The
        // time field keeps growing across calls, so events never go backwards.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, {}, 1.0f, 0.0f, time += 50);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 50);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, {}, 1.0f, 0.0f, time += 50);
    }

    std::unique_ptr<ParameterHost> processor = makeProcessor (Wrapper::wrapperType_AAX);
    std::unique_ptr<TestEditor> editor;
    std::unique_ptr<Lumbrex::platform::ScopedKeyStateOverride> held;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The combination that the first test expects to be claimed: Ctrl, the left Windows key and the
// left mouse button physically held.
const std::set<PhysicalKey> chord { PhysicalKey::control, PhysicalKey::leftWindows, PhysicalKey::leftMouseButton };

// Adds the extra keys, then removes the unwanted ones, so a key given in both lists ends up
// absent. For example chordWith ({ rightWindows }, { leftWindows }) gives Ctrl, right Windows and
// the left button.
std::set<PhysicalKey> chordWith (std::initializer_list<PhysicalKey> extra, std::initializer_list<PhysicalKey> without = {})
{
    auto keys = chord;
    keys.insert (extra);

    for (auto k : without)
        keys.erase (k);

    return keys;
}
} // namespace

// The table separates two readings. One is the modifier value from readAutomationModifiers: 1 for
// the plain chord, 2 with Alt, 0 when Shift or another button is added. The other is whether the
// shield claims the press. "left button not physically down" still reads 1 yet is not claimed, so
// the claim also needs the physical left button.
TEST_F (GestureShield, ChordDecidesWhoGetsThePressOnATaggedKnob)
{
    using K = PhysicalKey;

    const struct
    {
        const char* name;
        std::set<PhysicalKey> keys;
        int modifiers;
        bool claimed;
    } cases[] = {
        { "Ctrl + left Windows", chord, 1, true },
        { "Ctrl + right Windows", chordWith ({ K::rightWindows }, { K::leftWindows }), 1, true },
        { "with Alt", chordWith ({ K::alt }), 2, true },
        { "with Shift", chordWith ({ K::shift }), 0, false },
        { "right button down", chordWith ({ K::rightMouseButton }), 0, false },
        { "middle button down", chordWith ({ K::middleMouseButton }), 0, false },
        { "no Windows key", chordWith ({}, { K::leftWindows }), 0, false },
        { "no Ctrl", chordWith ({}, { K::control }), 0, false },
        { "left button not physically down", chordWith ({}, { K::leftMouseButton }), 1, false },
        { "nothing held", {}, 0, false },
    };

    // Each case probes (60,60), inside the tagged knob. It then presses there and checks by the
    // knob's counter that the press went to the shield or to the knob, never both.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        holdKeys (c.keys);
        EXPECT_EQ (qelAaxAutomation::readAutomationModifiers(), c.modifiers);
        EXPECT_EQ (shield().hitTest (60, 60), c.claimed);

        const auto pressesBefore = editor->knob.presses;
        press ({ 60, 60 });
        EXPECT_EQ (editor->knob.presses - pressesBefore, c.claimed ? 0 : 1) << "the knob gets what the shield leaves";
        // The host asks about the component that got the press: the shield with its parameter,
        // or the knob, which names none.
        if (c.claimed)
        {
            EXPECT_EQ (editor->getControlParameterIndex (shield()), indexOf ("tubeMix"));
        }

        // Whatever the keys, the knob itself reports no parameter, so only a press taken by the
        // shield yields tubeMix.
        EXPECT_EQ (editor->getControlParameterIndex (editor->knob), -1);
    }
}

// Each refused point lies inside one described control: (40,170) in the text field, (230,40) in
// knobInPanel, (340,30) in disabledKnob, (220,170) in plain. (700,300) hits no child at all.
TEST_F (GestureShield, ClaimsNothingOverTextFieldsDisabledOrUntaggedControlsOrWhileModal)
{
    holdKeys (chord);

    const struct
    {
        const char* name;
        juce::Point<int> at;
    } refusals[] = {
        { "text field over a tagged knob", { 40, 170 } },
        { "control in a disabled panel", { 230, 40 } },
        { "disabled control", { 340, 30 } },
        { "untagged control", { 220, 170 } },
        { "bare editor", { 700, 300 } },
    };

    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.name);
        EXPECT_FALSE (shield().hitTest (r.at.x, r.at.y));
    }

    // With the shield refusing there, the press reaches the field on top and not the knob beneath
    // it. (60,230) lies inside knobWithText but below the field, which ends at y 190.
    press ({ 40, 170 });
    EXPECT_EQ (editor->knobWithText.presses, 0) << "the text field took the press";
    EXPECT_EQ (editor->textField.presses, 1);

    // The knob around the text field is still claimed outside the field.
    EXPECT_TRUE (shield().hitTest (60, 230));

    juce::Component dialog;
    editor->addAndMakeVisible (dialog);
    dialog.setBounds (600, 300, 50, 50);
    // Entering modal state without taking focus. The same point that was claimed before is refused
    // while the dialog is modal, and claimed again after it exits.
    dialog.enterModalState (false);
    EXPECT_FALSE (shield().hitTest (60, 60)) << "a modal dialog is up";
    dialog.exitModalState (0);
    EXPECT_TRUE (shield().hitTest (60, 60));
}

// Both invalid tags are found as tagged controls but report index -1.
TEST_F (GestureShield, InvalidIndicesAreClaimedButReportNoParameter)
{
    holdKeys (chord);

    const struct
    {
        const char* name;
        juce::Point<int> at;
    } cases[] = { { "negative", { 420, 30 } }, { "beyond the parameters", { 470, 30 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = shield().findParameterAt (c.at);
        EXPECT_TRUE (found.found);
        EXPECT_EQ (found.index, -1);

        // A press on the knob first sets the reported parameter to tubeMix. It is an ASSERT so
        // that the following press on the invalid control proves the value is cleared rather than
        // never set.
        press ({ 60, 60 });
        ASSERT_EQ (editor->getControlParameterIndex (shield()), indexOf ("tubeMix"));
        press (c.at);
        EXPECT_EQ (editor->getControlParameterIndex (shield()), -1) << "reset at every press";
    }
}

TEST_F (GestureShield, ComponentsThatMapPointsThemselvesTakePrecedence)
{
    holdKeys (chord);
    // multi is also tagged with outputGain, yet its own point mapping decides the index.
    EXPECT_EQ (shield().findParameterAt ({ 310, 170 }).index, 1) << "not the tag's outputGain";
    EXPECT_EQ (shield().findParameterAt ({ 390, 170 }).index, 2);
}

TEST_F (GestureShield, StaysFrontMostAndCoversTheEditor)
{
    // The shield fills the editor. After another child is added it is still the last child, in
    // front of everything, and it follows a resize to 800 by 400.
    EXPECT_EQ (shield().getBounds(), editor->getLocalBounds());

    juce::Component later;
    editor->addAndMakeVisible (later);
    EXPECT_EQ (editor->getChildren().getLast(), &shield());

    editor->setSize (800, 400);
    EXPECT_EQ (shield().getBounds(), juce::Rectangle<int> (0, 0, 800, 400));
    EXPECT_FALSE (shield().getWantsKeyboardFocus());
    // The local component is removed from the editor before it goes out of scope.
    editor->removeChildComponent (&later);
}

TEST_F (GestureShield, OuterScalingEditorReportsTheShieldsParameter)
{
    // The fixture's editor is destroyed so that only the wrapped editor exists for this processor.
    // The outer editor takes ownership of the content, and inner stays usable through it.
    editor.reset();
    auto content = std::make_unique<TestEditor> (*processor);
    auto* inner = content.get();
    qelRescale::Editor outer (*processor, std::move (content), "VYN", juce::Font (18.0f));
    outer.addToDesktop (0);
    outer.setVisible (true);

    holdKeys (chord);
    auto* peer = outer.getPeer();
    // A press and release at (60,60) in the outer window's coordinates, with no move before it.
    // The knob's zero count shows that the shield inside the scaled content took the press.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 60.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 50);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 60.0f, 60.0f }, {}, 1.0f, 0.0f, time += 50);

    EXPECT_EQ (inner->knob.presses, 0);
    EXPECT_EQ (outer.getControlParameterIndex (*inner->getGestureShield()), indexOf ("tubeMix"));
}

TEST (GestureShieldOutsideAax, DoesNotExist)
{
    // For every non-AAX wrapper the constructor's tagParameterComponent calls leave no property,
    // no shield is made, and every child reports -1. The enum is cast to int only to print it in
    // the trace.
    for (const auto wrapper : { Wrapper::wrapperType_VST3, Wrapper::wrapperType_Undefined, Wrapper::wrapperType_Standalone })
    {
        SCOPED_TRACE ((int) wrapper);
        auto processor = makeProcessor (wrapper);
        TestEditor editor (*processor);
        EXPECT_EQ (editor.getGestureShield(), nullptr);
        EXPECT_FALSE (editor.knob.getProperties().contains (qelAaxAutomation::parameterProperty()));

        for (auto* child : editor.getChildren())
            EXPECT_EQ (editor.getControlParameterIndex (*child), -1);
    }
}

TEST (GestureShieldTagging, TagsOnlyExistingParametersAndReplacesOldTags)
{
    auto processor = makeProcessor (Wrapper::wrapperType_AAX);
    juce::Component control;
    const auto& property = qelAaxAutomation::parameterProperty();

    qelAaxAutomation::tagParameterComponent (control, processor->state, "tapeMix");
    EXPECT_EQ ((int) control.getProperties()[property], processor->state.getParameter ("tapeMix")->getParameterIndex());

    // Tagging with a name the state does not know removes the tag from the previous call, rather
    // than leaving it in place.
    qelAaxAutomation::tagParameterComponent (control, processor->state, "noSuchParameter");
    EXPECT_FALSE (control.getProperties().contains (property));
}
