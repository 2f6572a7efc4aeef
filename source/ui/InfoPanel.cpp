/*
 * Fills its bounds with a shadow panel using 12-pixel corners.
 */
#include "InfoPanel.h"

void InfoPanel::paint (juce::Graphics& g)
{
    auto style = getDefaultShadowPanelStyle();
    style.cornerSize = 12.0f;
    drawShadowPanel (g, getLocalBounds().toFloat(), style, *shadowImages);
}
