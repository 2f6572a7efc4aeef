// The open and close transitions of in-window dialogs and the one backdrop that stacked dialogs
// share, stepped on the manual clock.

#include "GuiTestSupport.h"

#include <ui/ModalTransitionHost.h>

#include <memory>
#include <vector>

using namespace vyn::test;
using Lumbrex::ui::ModalTransitionHost;

namespace
{
// The panel is opaque white so it stands apart from the black backdrop in rendered images.
struct Panel : juce::Component
{
    Panel() { setSize (480, 180); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

// An editor-sized parent with any number of dialog hosts laid over it, oldest first.
struct DialogBackdrop : ::testing::Test
{
    // The clock moves only when advance is called, so each transition sees exact times.
    ScopedManualClock clock;
    juce::Component parent;
    // A slot becomes null when a completion resets its host, and every helper skips null slots.
    std::vector<std::unique_ptr<ModalTransitionHost>> hosts;

    DialogBackdrop() { parent.setSize (752, 384); }

    ModalTransitionHost& open()
    {
        // The host takes ownership of its panel. Deleting the host deletes the panel, as
        // ACompletionMayDeleteItsHost checks.
        hosts.push_back (std::make_unique<ModalTransitionHost> (std::make_unique<Panel>()));
        auto& host = *hosts.back();
        parent.addAndMakeVisible (host);
        host.setBounds (parent.getLocalBounds());
        // (752 - 480) / 2 = 136 and (384 - 180) / 2 = 102 centre the panel in the parent.
        host.getContent()->setTopLeftPosition (136, 102);
        // The transition begins only after the host is in the parent and has its bounds.
        host.beginOpenTransition();
        return host;
    }

    // Every running transition catches up with the clock, as a timer tick would.
    void tickAll()
    {
        for (auto& host : hosts)
            if (host != nullptr)
                host->tick();
    }

    void advance (double ms)
    {
        clock.advance (ms);
        tickAll();
    }

    // The scripted test expects exactly one owner after every step.
    int owners() const
    {
        int count = 0;

        for (auto& host : hosts)
            if (host != nullptr && host->ownsSharedBackdrop())
                ++count;

        return count;
    }

    // The dim of the backdrop on screen: that of its one painter.
    float shownDim() const
    {
        for (auto& host : hosts)
            if (host != nullptr && host->ownsSharedBackdrop())
                return host->getDim();

        return 0.0f;
    }
};
} // namespace

TEST_F (DialogBackdrop, OneDialogFadesInAndOutAlongSmoothstep)
{
    auto& host = open();
    auto& content = *host.getContent();

    struct Point { double atMs; float expected; };
    // An open takes 250 ms. Halfway, smoothstep(0.5) = 0.5 gives both the dim and the content
    // alpha.
    const Point opening[] = { { 0.0, 0.0f }, { 125.0, 0.5f }, { 250.0, 1.0f } };
    double now = 0.0;

    for (auto point : opening)
    {
        SCOPED_TRACE (point.atMs);
        // Each point is an absolute time, so the clock advances by the difference from the
        // previous one.
        advance (point.atMs - now);
        now = point.atMs;
        EXPECT_NEAR (host.getDim(), point.expected, 1e-5f);
        EXPECT_NEAR (content.getAlpha(), point.expected, 1.0f / 255.0f);
    }

    EXPECT_FALSE (host.isTimerRunning()) << "an open dialog costs nothing per frame";

    const auto openImage = renderComponent (parent);
    // Full dim is black at 0.55 alpha: 0.55 × 255 = 140.25, which rounds to 140.
    EXPECT_EQ (openImage.getPixelAt (10, 10).getAlpha(), juce::roundToInt (0.55f * 255.0f)) << "black at 55 %";
    EXPECT_EQ (openImage.getPixelAt (10, 10).getRed(), 0);
    // (376, 192) is the panel's centre: 136 + 240 and 102 + 90.
    EXPECT_EQ (openImage.getPixelAt (376, 192), juce::Colours::white) << "the content above the backdrop";

    int completions = 0;
    host.beginCloseTransition ([&] { ++completions; });
    EXPECT_FALSE (content.isEnabled()) << "no button can be pressed while it fades out";

    const Point closing[] = { { 0.0, 1.0f }, { 125.0, 0.5f }, { 250.0, 0.0f } };
    now = 0.0;

    for (auto point : closing)
    {
        SCOPED_TRACE (point.atMs);
        advance (point.atMs - now);
        now = point.atMs;
        EXPECT_NEAR (host.getDim(), point.expected, 1e-5f);
        EXPECT_NEAR (content.getAlpha(), point.expected, 1.0f / 255.0f);
        // The completion runs exactly when the 250 ms close ends, and only once.
        EXPECT_EQ (completions, point.atMs < 250.0 ? 0 : 1);
    }

    // More time after the close must not run the completion again.
    advance (100.0);
    EXPECT_EQ (completions, 1);
}

TEST_F (DialogBackdrop, ALoneDialogKeepsItsBackdropWhileItClosesSoTheDimFadesInsteadOfVanishing)
{
    auto& host = open();
    advance (250.0);
    host.beginCloseTransition ({});
    advance (125.0);

    EXPECT_TRUE (host.ownsSharedBackdrop());
    const auto image = renderComponent (parent);
    // Halfway through the close the backdrop is still painted, at 0.5 × 0.55 × 255 ≈ 70.
    EXPECT_NEAR (image.getPixelAt (10, 10).getAlpha(), 0.5f * 0.55f * 255.0f, 1.5f);
}

// Scripted stacks: after every step exactly one host paints the backdrop, and the dim on screen
// is what the script expects. A step that opens or closes a dialog must not move the dim at once.
TEST_F (DialogBackdrop, TheBackdropHasOneOwnerAndNeverJumps)
{
    enum Kind { openDialog, closeDialog, wait };
    // host is the index of the dialog to close, and ms is the wait. shownDim and owner are
    // expected after the step.
    struct Step { Kind kind; int host; double ms; float shownDim; int owner; };
    struct Script { const char* name; std::vector<Step> steps; };

    const Script scripts[] = {
        { "second over an open first",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 250, 1.0f, 0 },
            { openDialog, 1, 0, 1.0f, 1 }, { wait, 0, 125, 1.0f, 1 }, { wait, 0, 125, 1.0f, 1 } } },
        { "second while the first fades out",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 250, 1.0f, 0 }, { closeDialog, 0, 0, 1.0f, 0 },
            { wait, 0, 125, 0.5f, 0 }, { openDialog, 1, 0, 0.5f, 1 },
            { wait, 0, 125, 0.75f, 1 }, { wait, 0, 125, 1.0f, 1 }, { wait, 0, 250, 1.0f, 1 } } },
        { "top closes, the one beneath takes the backdrop back",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 250, 1.0f, 0 }, { openDialog, 1, 0, 1.0f, 1 },
            { wait, 0, 250, 1.0f, 1 }, { closeDialog, 1, 0, 1.0f, 0 }, { wait, 0, 250, 1.0f, 0 } } },
        { "top closes mid-open, the one beneath goes on at its level",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 125, 0.5f, 0 }, { openDialog, 1, 0, 0.5f, 1 },
            { wait, 0, 125, 0.75f, 1 }, { closeDialog, 1, 0, 0.75f, 0 }, { wait, 0, 250, 0.75f, 0 } } },
        { "the bottom one closes under an open top",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 250, 1.0f, 0 }, { openDialog, 1, 0, 1.0f, 1 },
            { closeDialog, 0, 0, 1.0f, 1 }, { wait, 0, 250, 1.0f, 1 } } },
        { "both close, the last keeps the backdrop and fades it out",
          { { openDialog, 0, 0, 0.0f, 0 }, { wait, 0, 250, 1.0f, 0 }, { openDialog, 1, 0, 1.0f, 1 },
            { closeDialog, 0, 0, 1.0f, 1 }, { closeDialog, 1, 0, 1.0f, 1 },
            { wait, 0, 125, 0.5f, 1 }, { wait, 0, 125, 0.0f, 1 } } },
    };

    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        // Clearing hosts destroys the previous script's dialogs, so each script starts with none.
        hosts.clear();

        for (size_t i = 0; i < script.steps.size(); ++i)
        {
            SCOPED_TRACE ("step " + std::to_string (i));
            const auto& step = script.steps[i];

            switch (step.kind)
            {
                case openDialog:  open(); break;
                // A host index counts dialogs in the order they were opened.
                case closeDialog: hosts[(size_t) step.host]->beginCloseTransition ({}); break;
                case wait:        advance (step.ms); break;
            }

            // An extra tick after every step would apply any immediate change, so the dim checks
            // below catch a jump.
            tickAll();
            EXPECT_EQ (owners(), 1);
            ASSERT_LT ((size_t) step.owner, hosts.size());
            EXPECT_TRUE (hosts[(size_t) step.owner]->ownsSharedBackdrop());
            EXPECT_NEAR (shownDim(), step.shownDim, 1e-4f);
        }
    }
}

TEST_F (DialogBackdrop, ASecondCloseDropsItsCompletionUnrunAndTheFirstRunsOnce)
{
    auto& host = open();
    advance (250.0);

    int first = 0, second = 0;
    // The sentinel's use count shows whether any copy of the second completion is still alive.
    auto sentinel = std::make_shared<int> (0);
    host.beginCloseTransition ([&] { ++first; });
    advance (100.0);
    host.beginCloseTransition ([&second, sentinel] { ++second; });
    // A count of 1 means the second completion and its captured sentinel were destroyed during the
    // call.
    EXPECT_EQ (sentinel.use_count(), 1) << "the second completion is destroyed at once";

    advance (100.0);
    // 200 of the 250 ms have passed since the first close, so t = 0.8.
    EXPECT_NEAR (host.getDim(), 1.0f - Lumbrex::ui::smoothstep (0.8f), 1e-5f) << "the first fade-out runs on undisturbed";
    advance (100.0);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
}

TEST_F (DialogBackdrop, ACompletionMayDeleteItsHost)
{
    auto& host = open();
    juce::Component::SafePointer<juce::Component> content (host.getContent());
    advance (250.0);

    // The completion deletes the very host that runs it.
    host.beginCloseTransition ([this] { hosts.front().reset(); });
    advance (250.0);

    EXPECT_EQ (hosts.front(), nullptr);
    EXPECT_EQ (content.getComponent(), nullptr) << "the host deletes its content";
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST (ModalTransition, SmoothstepEasesFromZeroToOne)
{
    struct Case { float t, expected; };
    // The values match 3t² - 2t³, for example 3 × 0.0625 - 2 × 0.015625 = 0.15625 at t = 0.25, and
    // t is clamped to 0 to 1.
    const Case cases[] = { { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.25f, 0.15625f }, { 0.5f, 0.5f }, { 0.75f, 0.84375f }, { 1.0f, 1.0f }, { 2.0f, 1.0f } };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.t);
        EXPECT_FLOAT_EQ (Lumbrex::ui::smoothstep (c.t), c.expected);
    }
}
