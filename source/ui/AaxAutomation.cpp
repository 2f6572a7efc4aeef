/*
 * In a processor running as AAX, Editor lays a GestureShield over its children and
 * tagParameterComponent marks controls with their host parameter index. The shield claims a point
 * only while the left button and the automation chord are physically down and no modal component
 * is up. It then walks from the component under the point towards the editor, looking for a
 * ParameterHitTest or the tag property. mouseDown stores the validated index, and
 * getControlParameterIndex reports it for the shield. A component listener keeps the shield sized
 * to the editor and in front of later children.
 */
#include "AaxAutomation.h"

#include <platform/Platform.h>

namespace qelAaxAutomation
{
namespace
{
using Lumbrex::platform::isPhysicalKeyDown;
using Lumbrex::platform::PhysicalKey;

bool runsAsAax (const juce::AudioProcessor& processor) noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AAX;
}

// Created once, before any editor can exist.
const juce::Identifier& propertyIdentifier = parameterProperty();
} // namespace

const juce::Identifier& parameterProperty()
{
    // A function-local static exists from its first call, so the namespace-scope reference can
    // bind to it whatever the order of static initialisation.
    static const juce::Identifier identifier { "qelAaxAutomationParameter" };
    return identifier;
}

int readAutomationModifiers()
{
    // Ctrl plus either Windows key is required, and Shift or a right or middle button cancels it:
    // Ctrl+Win gives 1, Ctrl+Win+Alt gives 2, Ctrl+Win+Shift gives 0.
    const bool chord = isPhysicalKeyDown (PhysicalKey::control)
                    && (isPhysicalKeyDown (PhysicalKey::leftWindows) || isPhysicalKeyDown (PhysicalKey::rightWindows))
                    && ! isPhysicalKeyDown (PhysicalKey::shift)
                    && ! isPhysicalKeyDown (PhysicalKey::rightMouseButton)
                    && ! isPhysicalKeyDown (PhysicalKey::middleMouseButton);

    if (! chord)
        return 0;

    return isPhysicalKeyDown (PhysicalKey::alt) ? 2 : 1;
}

void tagParameterComponent (juce::Component& component, juce::AudioProcessorValueTreeState& state,
                            const juce::String& parameterId)
{
    if (! runsAsAax (state.processor))
        return;

    auto& properties = component.getProperties();
    // Removed first, so a control re-tagged with a missing or non-automatable parameter keeps no
    // stale index.
    properties.remove (propertyIdentifier);

    if (auto* parameter = state.getParameter (parameterId); parameter != nullptr && parameter->isAutomatable())
        properties.set (propertyIdentifier, parameter->getParameterIndex());
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    // Outside AAX the shield stays null, so getControlParameterIndex always returns -1 and the
    // destructor has nothing to undo.
    if (! runsAsAax (processorToEdit))
        return;

    shield = std::make_unique<GestureShield> (*this);
    shield->setInterceptsMouseClicks (true, false);
    shield->setWantsKeyboardFocus (false);
    shield->setMouseClickGrabsKeyboardFocus (false);
    shield->setAccessible (false);
    addAndMakeVisible (*shield);
    shield->setBounds (0, 0, getWidth(), getHeight());
    addComponentListener (shield.get());
}

Editor::~Editor()
{
    if (shield != nullptr)
    {
        removeComponentListener (shield.get());
        shield.reset();
    }
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    // Only the shield, which took the chorded press, maps to a parameter; any other component
    // gives -1.
    if (shield != nullptr && &component == shield.get())
        return shield->getParameterIndex();

    return -1;
}

//==============================================================================
Editor::GestureShield::GestureShield (Editor& editor)
    : owner (&editor)
{
}

int Editor::GestureShield::validate (int index) const
{
    const auto& parameters = owner->processor.getParameters();

    // An index taken from a tag or a ParameterHitTest may be out of range or name a parameter that
    // cannot be automated: with 30 parameters, an index of 40 gives -1.
    if (index < 0 || index >= parameters.size() || ! parameters[index]->isAutomatable())
        return -1;

    return index;
}

Editor::GestureShield::Found Editor::GestureShield::findParameterAt (juce::Point<int> point)
{
    // getComponentAt calls hitTest on the children, the shield included; while busy, the shield's
    // hitTest returns false, so the search finds what lies beneath and does not recurse into
    // itself.
    const juce::ScopedValueSetter<bool> searching (busy, true);

    const auto inOwner = owner->getLocalPoint (this, point);
    auto* hit = owner->getComponentAt (inOwner);

    if (hit == nullptr)
        return {};

    // Text fields (a knob's inline value editor) always get their clicks.
    for (auto* c = hit; c != nullptr && c != owner; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return {};

    // Nearest component first, stopping below the editor and at the first disabled component, so a
    // disabled control is never claimed.
    for (auto* c = hit; c != nullptr && c != owner && c->isEnabled(); c = c->getParentComponent())
    {
        if (auto* custom = dynamic_cast<ParameterHitTest*> (c))
            return { true, validate (custom->getParameterIndexAt (c->getLocalPoint (this, point))) };

        // found stays true even when validate gives -1: the shield still takes the press, so the
        // control does not react to a chorded click, and mouseDown stores -1.
        if (const auto* value = c->getProperties().getVarPointer (propertyIdentifier))
            return { true, validate ((int) *value) };
    }

    return {};
}

bool Editor::GestureShield::hitTest (int x, int y)
{
    // Physical key state is read because hitTest also runs on hover, when no press exists yet.
    if (busy || ! isPhysicalKeyDown (PhysicalKey::leftMouseButton) || readAutomationModifiers() == 0
        || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    return findParameterAt ({ x, y }).found;
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so an unclaimed press leaves -1 and not the previous index.
    parameterIndex = -1;

    if (readAutomationModifiers() == 0)
        return;

    const auto& mods = e.mods;

    if (! mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
        return;

    const auto result = findParameterAt (e.getPosition());
    parameterIndex = result.found ? result.index : -1;
}

void Editor::GestureShield::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (0, 0, owner->getWidth(), owner->getHeight());
}

void Editor::GestureShield::componentChildrenChanged (juce::Component&)
{
    // toFront reorders the editor's children, which can notify this listener again; the flag stops
    // that recursion.
    if (restacking)
        return;

    const juce::ScopedValueSetter<bool> restack (restacking, true);
    toFront (false);
}
} // namespace qelAaxAutomation
