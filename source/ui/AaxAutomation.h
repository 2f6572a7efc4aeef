#pragma once

// The base class of the product editor. In the AAX deliverable it lays a transparent shield over
// its children that claims a press made with the host's automation chord over a control tagged
// with a parameter, so that the host learns which parameter the press was for. In any other
// build there is no shield and it behaves like juce::AudioProcessorEditor.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qelAaxAutomation
{
/** The property that tagParameterComponent sets on a control: the host parameter's index. */
const juce::Identifier& parameterProperty();

/** For a component that maps points to several parameters itself; takes precedence over the
    property. */
class ParameterHitTest
{
public:
    virtual ~ParameterHitTest() = default;
    virtual int getParameterIndexAt (juce::Point<int> localPoint) = 0;
};

/** 0 unless Ctrl and a Windows key are held without Shift and with neither the right nor the
    middle button down; then 2 with Alt, 1 without. Reads the physical key state. */
int readAutomationModifiers();

/** In an AAX processor: tags the component with the index of the parameter when it exists and is
    automatable (and removes an older tag otherwise). Elsewhere does nothing. */
void tagParameterComponent (juce::Component& component, juce::AudioProcessorValueTreeState& state,
                            const juce::String& parameterId);

class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (juce::AudioProcessor& processor);
    ~Editor() override;

    int getControlParameterIndex (juce::Component& component) override;

    class GestureShield : public juce::Component,
                          public juce::ComponentListener
    {
    public:
        explicit GestureShield (Editor& owner);

        struct Found
        {
            bool found = false;
            int index = -1;
        };

        /** The parameter under a point in the shield's coordinates. */
        Found findParameterAt (juce::Point<int> point);
        int getParameterIndex() const noexcept { return parameterIndex; }

        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
        void mouseDoubleClick (const juce::MouseEvent&) override {}

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentChildrenChanged (juce::Component&) override;

    private:
        int validate (int index) const;

        int parameterIndex = -1;
        Editor* owner;
        bool busy = false;
        bool restacking = false;
    };

    /** Null unless the processor runs as AAX. */
    GestureShield* getGestureShield() const noexcept { return shield.get(); }

private:
    std::unique_ptr<GestureShield> shield;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace qelAaxAutomation
