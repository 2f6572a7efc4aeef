// The shield that keeps the second click of a double-click on a closing pop-up from reaching the
// control beneath it.

#include "GuiTestSupport.h"
#include "InputDriving.h"

#include <ui/ClickShield.h>

#include <memory>

using namespace vyn::test;
using Lumbrex::ui::ClickShield;

namespace
{
// Stands beneath the whole window. It counts each press it gets and keeps the highest click count
// among them, so a test can see whether any click, single or double, got through.
struct Control : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++presses;
        maxClicks = juce::jmax (maxClicks, e.getNumberOfClicks());
    }

    int presses = 0, maxClicks = 0;
};

// A pop-up that closes on its first press and leaves a shield behind, as a menu row does.
struct Popup : juce::Component
{
    // Runs after the shield is placed. The fixture makes it delete this pop-up, so mouseDown
    // copies it into a local before calling it; the callable stays alive while the object that
    // held it is destroyed.
    std::function<void()> onPress;
    void mouseDown (const juce::MouseEvent&) override
    {
        // The shield is made first, while the pop-up still has a parent and bounds to copy. After
        // the press this object may already be gone.
        ClickShield::cover (*this);
        if (auto press = onPress)
            press();
    }
};

// Members are built in order. The manual clock comes before anything that reads time, the control
// is added before the pop-up so the pop-up lies above it, and the mouse driver needs the window's
// peer.
struct ClickShieldInAWindow : ::testing::Test
{
    ScopedManualClock clock;
    TestWindow window { 300, 200 };
    Control control;
    std::unique_ptr<Popup> popup = std::make_unique<Popup>();
    MouseDriver mouse { window.peer() };

    ClickShieldInAWindow()
    {
        window.addAndMakeVisible (control);
        control.setBounds (0, 0, 300, 200);
        window.addAndMakeVisible (*popup);
        popup->setBounds (50, 50, 100, 60);
        popup->onPress = [this] { popup.reset(); };
    }

    // Looks only among the window's direct children, where the shield is expected to sit as a
    // sibling of the control.
    ClickShield* findShield()
    {
        for (auto* child : window.getChildren())
            if (auto* shield = dynamic_cast<ClickShield*> (child))
                return shield;

        return nullptr;
    }
};
} // namespace

TEST_F (ClickShieldInAWindow, TheSecondClickOfADoubleClickStopsWhereThePopupWas)
{
    // (80, 70) lies inside the pop-up's bounds of 50..150 by 50..110, so this press lands on the
    // pop-up, and its callback deletes it.
    mouse.click ({ 80.0f, 70.0f });
    ASSERT_EQ (popup, nullptr) << "the first click closed the pop-up";

    mouse.click ({ 80.0f, 70.0f });
    EXPECT_EQ (control.presses, 0) << "the control beneath never sees the double-click";

    // (250, 150) lies outside those bounds, so the shield does not stop this click.
    mouse.click ({ 250.0f, 150.0f });
    EXPECT_EQ (control.presses, 1) << "outside the pop-up's area clicks go through";

    auto* shield = findShield();
    ASSERT_NE (shield, nullptr);
    juce::Component::SafePointer<juce::Component> safeShield (shield);
    // One millisecond short of the double-click timeout, the shield's tick still keeps it.
    clock.advance (juce::MouseEvent::getDoubleClickTimeout() - 1);
    shield->tick();
    ASSERT_NE (safeShield.getComponent(), nullptr) << "still inside the double-click interval";

    clock.advance (1);
    shield->tick();
    EXPECT_EQ (safeShield.getComponent(), nullptr) << "gone once the interval has passed";

    mouse.pause();
    mouse.click ({ 80.0f, 70.0f });
    EXPECT_EQ (control.presses, 2);
}

// Here the press callback no longer deletes the pop-up. Each press still covers it, yet both
// clicks reach it and none reach the control.
TEST_F (ClickShieldInAWindow, ClicksReachThePopupWhileItIsStillShowing)
{
    int pressesOnPopup = 0;
    popup->onPress = [&] { ++pressesOnPopup; };

    mouse.click ({ 80.0f, 70.0f });
    mouse.pause();
    mouse.click ({ 80.0f, 70.0f });
    EXPECT_EQ (pressesOnPopup, 2);
    EXPECT_EQ (control.presses, 0);
}

TEST (ClickShield, GoesWithItsParent)
{
    ScopedManualClock clock;
    auto parent = std::make_unique<juce::Component>();
    juce::Component popup;
    parent->addAndMakeVisible (popup);
    popup.setBounds (10, 10, 20, 20);

    // The shield takes the covered component's bounds within its parent. The SafePointer shows
    // when the shield is deleted.
    juce::Component::SafePointer<juce::Component> shield (ClickShield::cover (popup));
    ASSERT_NE (shield.getComponent(), nullptr);
    EXPECT_EQ (shield->getBounds(), popup.getBounds());

    // Deleting the parent takes the shield with it.
    parent.reset();
    EXPECT_EQ (shield.getComponent(), nullptr);

    juce::Component orphan;
    EXPECT_EQ (ClickShield::cover (orphan), nullptr) << "nothing to cover outside a parent";
}
