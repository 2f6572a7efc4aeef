// The face-less button over the logo: invisible at rest, a faint glow under the mouse.

#include "GuiTestSupport.h"

#include <ui/HotspotButton.h>

#include <gtest/gtest.h>

using namespace vyn::test;

TEST (HotspotButton, GlowsOnlyUnderTheMouse)
{
    HotspotButton button ("logo");
    button.setBounds (0, 0, 140, 34);

    struct Case
    {
        const char* name;
        bool over;
        bool down;
        float alpha;
    };

    const Case cases[] {
        { "at rest", false, false, 0.0f },
        { "under the mouse", true, false, HotspotButton::hoverAlpha },
        { "held down", true, true, HotspotButton::downAlpha },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = renderWith (140, 34, [&] (juce::Graphics& g) { button.paintButton (g, c.over, c.down); });

        // The centre shows the glow (white at the given opacity); the corners stay clear.
        const auto centre = image.getPixelAt (70, 17);
        EXPECT_NEAR (centre.getFloatAlpha(), c.alpha, 0.01f);

        if (c.alpha > 0.0f)
        {
            EXPECT_EQ (centre.getRed(), 255);
        }

        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    }
}

TEST (HotspotButton, ShowsItCanBeClickedAndTakesNoFocus)
{
    HotspotButton button ("logo");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE (button.getWantsKeyboardFocus());
}
