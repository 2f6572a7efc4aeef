#pragma once

#include "ShadowPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A shadowed panel over its whole bounds that a group of controls sits on. */
class InfoPanel : public juce::Component
{
public:
    InfoPanel() = default;

    void paint (juce::Graphics& g) override;

private:
    SharedShadowImageCache shadowImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
