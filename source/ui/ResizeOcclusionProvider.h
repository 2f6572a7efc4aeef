#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qelRescale
{
/** Implemented by a content editor that draws over the place of the scaling host's resize
    button: the button then neither draws nor takes clicks in that area. */
class ResizeOcclusionProvider
{
public:
    virtual ~ResizeOcclusionProvider() = default;

    /** In the content's coordinates; empty when nothing covers the button. */
    virtual juce::Rectangle<int> getOccludedArea() const = 0;
};
} // namespace qelRescale
