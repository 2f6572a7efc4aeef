#pragma once

// Records the repaints a component asks for. JUCE routes every repaint of a component through its
// cached image, when it has one, before anything reaches the window: this one only counts them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyn::test
{
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on the component, which owns it; valid while the component lives. */
    static RepaintRecorder& attach (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        recorder->clear(); // installing it repaints the component once
        return *recorder;
    }

    int count() const noexcept { return (int) areas.size(); }
    void clear() { areas.clear(); }

    /** True when every recorded repaint covered exactly the component's own bounds. */
    bool allWholeComponent() const
    {
        for (const auto& area : areas)
            if (area != owner.getLocalBounds())
                return false;

        return true;
    }

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }

    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};
} // namespace vyn::test
