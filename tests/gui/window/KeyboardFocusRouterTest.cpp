// The keyboard inside a routed window when the window as a whole loses the focus and gets it
// back. The window's peer is told of the loss and the gain as the X11 peer tells it (the real X
// path, with a window manager moving the focus, is in the host test); clicks and keys go through
// the peer as the windowing system's do.

#include "InputDriving.h"

#include <ui/KeyboardFocusRouter.h>

#include <gtest/gtest.h>

using namespace vyn::test;
using Lumbrex::ui::KeyboardFocusRouter;

namespace
{
/** Takes the keyboard when asked, and counts the keys it gets. */
struct FocusTarget : juce::Component
{
    FocusTarget() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

    int keys = 0;
};

/** The routed content: two components that take the keyboard and a plain area. */
struct Content : juce::Component
{
    Content()
    {
        for (auto* c : { (juce::Component*) &first, (juce::Component*) &second, &plain })
            addAndMakeVisible (c);

        first.setBounds (10, 10, 60, 40);
        second.setBounds (80, 10, 60, 40);
        plain.setBounds (10, 80, 130, 60);
    }

    void focusOfChildComponentChanged (FocusChangeType cause) override { router.rootFocusChanged (cause); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

    FocusTarget first, second;
    juce::Component plain;
    int keys = 0;
    KeyboardFocusRouter router { *this };
};

class FocusRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.addAndMakeVisible (content);
        content.setBounds (window.getLocalBounds());
        ASSERT_TRUE (giveKeyboardFocus (content.first));
    }

    /** The peer's view of the window losing the X focus, then getting it back, with whatever the
        test does in between. */
    void loseAndRegain (const std::function<void()>& meanwhile)
    {
        window.peer().handleFocusLoss();
        meanwhile();
        window.peer().handleFocusGain();
        pumpMessagesFor (50); // the router hears of focus changes on a later message
    }

    TestWindow window { 150, 150 };
    Content content;
};
} // namespace

TEST_F (FocusRouting, KeyboardGoesWhereItWasTakenWhileTheWindowWasWithoutIt)
{
    MouseDriver mouse (window.peer());

    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        juce::Component* expected;
    } cases[] = {
        { "nothing", [] {}, &content.first },
        { "a click on the second", [&] { mouse.pause(); mouse.click ({ 110.0f, 30.0f }); }, &content.second },
        { "the second asks for it", [&] { KeyboardFocusRouter::giveFocusTo (content.second); }, &content.second },
        { "a click on a plain area", [&] { mouse.pause(); mouse.click ({ 70.0f, 110.0f }); }, &content },
        { "a click on the second, which then gives it to the first",
          [&]
          {
              mouse.pause();
              mouse.click ({ 110.0f, 30.0f });
              KeyboardFocusRouter::giveFocusTo (content.first);
          },
          &content.first },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (giveKeyboardFocus (content.first));
        loseAndRegain (c.meanwhile);
        EXPECT_TRUE (c.expected->hasKeyboardFocus (false))
            << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? "another component" : "nothing");
        EXPECT_FALSE (content.router.isWaitingForWindowFocus());

        // Keys go there.
        const auto before = content.first.keys + content.second.keys + content.keys;
        EXPECT_TRUE (pressKey (window, juce::KeyPress ('x', {}, 'x')));
        EXPECT_EQ (content.first.keys + content.second.keys + content.keys, before + 1);
    }
}

TEST_F (FocusRouting, FocusMovesWhileTheWindowHasTheKeyboardAreLeftAlone)
{
    // No loss: a click and a request move the focus at once, and nothing puts it back later.
    MouseDriver mouse (window.peer());
    mouse.click ({ 110.0f, 30.0f });
    pumpMessagesFor (50);
    EXPECT_TRUE (content.second.hasKeyboardFocus (false));

    KeyboardFocusRouter::giveFocusTo (content.first);
    pumpMessagesFor (50);
    EXPECT_TRUE (content.first.hasKeyboardFocus (false));

    mouse.pause();
    mouse.click ({ 70.0f, 110.0f });
    pumpMessagesFor (50);
    EXPECT_TRUE (content.hasKeyboardFocus (false)) << "a plain area gives the keyboard to the content";
}

TEST (FocusRoutingOutsideARoutedWindow, GiveFocusToIsAPlainGrab)
{
    TestWindow window (100, 100);
    FocusTarget target;
    window.addAndMakeVisible (target);
    target.setBounds (10, 10, 50, 50);
    ASSERT_TRUE (giveKeyboardFocus (window));

    KeyboardFocusRouter::giveFocusTo (target);
    EXPECT_TRUE (target.hasKeyboardFocus (false));
}
