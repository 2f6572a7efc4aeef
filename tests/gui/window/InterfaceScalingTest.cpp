// The interface-scaling host in a real window: the size it asks the host for, the two-tick
// confirmation and the fall-back, lowering a step that no longer fits, and how the content and
// the resize button are scaled. The display's user area is set by the test, time by the clock.

#include "ScalingHostFixture.h"

namespace
{
using namespace vyn::test;
using InterfaceScaling = ScalingHostFixture;
} // namespace

// A stored percentage is read only when the editor opens; each case deletes the settings file
// first so that no case inherits the one before it, and `window.reset()` closes the editor so that
// the next `open()` reads the file again.
TEST_F (InterfaceScaling, StoredStepIsRequestedAtOpening)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });

    // Sizes are the 752 x 384 design times the stored step: 75 % gives 564 x 288, 150 % gives 1128
    // x 576 and 200 % gives 1504 x 768. No file, and the non-step "120", both give 100 %. The
    // design size stays 752 x 384 in every case.
    const struct
    {
        const char* stored;
        juce::Point<int> size;
    } cases[] = { { nullptr, { 752, 384 } }, { "75", { 564, 288 } }, { "150", { 1128, 576 } }, { "200", { 1504, 768 } }, { "120", { 752, 384 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "no file");
        settingsFile.deleteFile();

        if (c.stored != nullptr)
            storePercent (c.stored);

        open();
        EXPECT_EQ (editorSize(), c.size);
        EXPECT_EQ (surface().getDesignSize(), juce::Point<int> (752, 384));
        window.reset();
    }
}

TEST_F (InterfaceScaling, RequestsTheLargestFittingStepAtMostTheAskedOne)
{
    // 1000 x 700: 968 x 628 is available, so 100 % fits and 150 % does not.
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 1000, 700 });
    openConfirmed();

    const struct
    {
        int asked;
        juce::Point<int> size;
    } cases[] = { { 200, { 752, 384 } }, { 150, { 752, 384 } }, { 100, { 752, 384 } }, { 75, { 564, 288 } }, { 120, { 752, 384 } }, { 0, { 752, 384 } } };

    // Asking for 200 or 150 falls to 100, the largest step that fits 968 x 628. 75 is below that,
    // so it is kept. 120 and 0 are not steps, and both end at 100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        surface().applyScalePercent (c.asked, false);
        EXPECT_EQ (editorSize(), c.size);
    }

    // The second override narrows the user area while the first is still alive. At 300 x 200 not
    // even 75 % (564 x 288) fits, yet 75 is still requested.
    const qelRescale::ScopedUserAreaOverride tiny ({ 0, 0, 300, 200 });
    surface().applyScalePercent (200, false);
    EXPECT_EQ (surface().getRequestedPercent(), 75) << "nothing fits: the floor anyway";
    EXPECT_EQ (editorSize(), juce::Point<int> (564, 288));
}

// The fixture's clock stands in for time. `tickAfter` advances it and runs one timer tick, so the
// 400 ms here are exactly two ticks.
TEST_F (InterfaceScaling, PickedStepIsStoredOnlyAfterTwoConfirmingTicks)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_FALSE (settingsFile.existsAsFile()) << "the start-up request stores nothing";

    surface().applyScalePercent (150, true);
    EXPECT_EQ (editorSize(), juce::Point<int> (1128, 576));
    EXPECT_EQ (window->getWidth(), 1128) << "the host applied it at once";

    tickAfter (200);
    EXPECT_EQ (surface().getRequestedPercent(), 150);
    EXPECT_FALSE (settingsFile.existsAsFile()) << "seen once is not confirmed";

    tickAfter (200);
    // A requested percent of 0 means nothing is pending. The request is cleared at the same tick
    // at which it becomes current and is written to the file.
    EXPECT_EQ (surface().getRequestedPercent(), 0);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (filePercent(), 150);
}

TEST_F (InterfaceScaling, RefusedSizeIsRevertedAfter1500msWithoutStoring)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();

    // With `followsRequests` off, the window keeps its 752 x 384 size while the editor asks for
    // 1128 x 576. The request then waits to be confirmed and is never confirmed.
    window->followsRequests = false;
    surface().applyScalePercent (150, true);
    EXPECT_EQ (editorSize(), juce::Point<int> (1128, 576));

    // Seven ticks take the clock to 1400 ms with the request still pending. The next tick, at 1600
    // ms, is the first one past the limit.
    for (int elapsed = 200; elapsed <= 1400; elapsed += 200)
    {
        tickAfter (200);
        ASSERT_EQ (surface().getRequestedPercent(), 150) << elapsed << " ms";
    }

    tickAfter (200); // 1600 ms
    EXPECT_EQ (surface().getRequestedPercent(), 0);
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (editorSize(), juce::Point<int> (752, 384)) << "back to what the host showed";
    EXPECT_FALSE (settingsFile.existsAsFile());
}

TEST_F (InterfaceScaling, StepThatNoLongerFitsIsLoweredWithoutRewritingTheFile)
{
    // At start-up the window is not showing, so the stored 150 is requested anyway.
    storePercent ("150");
    const auto before = fileContent();
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 1000, 700 });
    open();
    ASSERT_EQ (editorSize(), juce::Point<int> (1128, 576));

    // The first tick only sees the 150 %. The second confirms it, finds that 1128 x 576 is larger
    // than the 968 x 628 free, and asks for 100 % in the same pass.
    tickAfter (200);
    EXPECT_EQ (surface().getRequestedPercent(), 150);
    tickAfter (200);
    EXPECT_EQ (surface().getCurrentPercent(), 150) << "confirmed";
    EXPECT_EQ (surface().getRequestedPercent(), 100) << "and lowered on the same tick";
    EXPECT_EQ (editorSize(), juce::Point<int> (752, 384));

    // Two more ticks confirm the lowered 100 %, yet the file still holds the "150" that
    // `storePercent` wrote.
    tickAfter (200);
    tickAfter (200);
    EXPECT_EQ (surface().getCurrentPercent(), 100);
    EXPECT_EQ (fileContent(), before) << "the file keeps the user's pick";
}

TEST_F (InterfaceScaling, MovingToASmallerDisplayLowersOnceAndClosesTheMenu)
{
    // The display override lives in an `std::optional` so that it can be swapped part-way through.
    // `reset()` destroys the first override before `emplace` makes the second, so the two never
    // exist together.
    std::optional<qelRescale::ScopedUserAreaOverride> display;
    display.emplace (juce::Rectangle<int> { 0, 0, 3000, 2000 });
    storePercent ("200");
    open();
    tickAfter (200);
    tickAfter (200);
    ASSERT_EQ (surface().getCurrentPercent(), 200);

    surface().showScaleMenu();
    ASSERT_EQ (surface().getMenuState(), qelRescale::Surface::menuOpening);

    display.reset();
    display.emplace (juce::Rectangle<int> { 0, 0, 1300, 800 }); // fits 150 (1128 x 576), not 200
    // A single 16 ms tick is enough for the editor to notice the smaller area. On that tick it
    // starts closing the scale menu and asks for 150 %, the largest step that still fits.
    tickAfter (16);
    EXPECT_EQ (surface().getMenuState(), qelRescale::Surface::menuClosing);
    EXPECT_EQ (surface().getRequestedPercent(), 150);
    EXPECT_EQ (editorSize(), juce::Point<int> (1128, 576));

    // A full second of ticks confirms 150 %. The requested percent stays 0 and the file keeps 200.
    runTimer (surface(), clock, 1000);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    EXPECT_EQ (surface().getRequestedPercent(), 0) << "lowered once, not further";
    EXPECT_EQ (filePercent(), 200);
}

TEST_F (InterfaceScaling, ContentAndButtonAreScaledTogether)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    storePercent ("150");
    open();
    ASSERT_EQ (editorSize(), juce::Point<int> (1128, 576));

    // Scaling is done by transform, not by layout. The content keeps its 752 x 384 bounds and is
    // drawn at 1.5 times that size.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 752, 384)) << "the content keeps its design size";
    EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (1.5f));
    auto& button = surface().getResizeButton();
    // The button sits at 716, 350 in design units, 8 px from the right edge and 6 px from the
    // bottom. Times 1.5 this gives 1074, 525 and 42 x 42, the area checked below.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (716, 350, 28, 28));
    EXPECT_EQ (button.getTransform(), juce::AffineTransform::scale (1.5f));

    // Magenta shows wherever nothing is drawn, so content colour at the far corner proves that the
    // scaled design covers the whole 1128 x 576.
    const auto image = renderComponent (editor(), juce::Colours::magenta);
    const auto isContent = [] (juce::Colour c) { return c == juce::Colour (contentArgb); };
    const auto isBright = [] (juce::Colour c) { return luminance (c) > 0.5f; };

    // The design fills the window to its far corner; the glyph sits in the scaled button.
    EXPECT_TRUE (isContent (image.getPixelAt (1, 1)));
    EXPECT_TRUE (isContent (image.getPixelAt (1126, 574)));
    EXPECT_TRUE (isContent (image.getPixelAt (1000, 300)));
    EXPECT_GT (countPixels (image, { 1074, 525, 42, 42 }, isBright), 40);
    // There must be no bright pixel above or to the left of the scaled button's area. This keeps
    // the glyph inside that area.
    EXPECT_EQ (countPixels (image, { 0, 0, 1070, 520 }, isBright), 0);
}

// These sizes are not fixed by the editor's own request: wider, taller, thinner and the exact 150
// % size. Each one must letterbox the design and never crop it.
TEST_F (InterfaceScaling, HostSizedWindowShowsTheWholeDesignAndTheButton)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();

    const juce::Point<int> sizes[] = { { 900, 500 }, { 1600, 400 }, { 400, 900 }, { 1128, 576 } };

    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        window->resizeFromHost (size.x, size.y);

        const auto shown = surface().getLocalArea (content, content->getLocalBounds());
        EXPECT_TRUE (surface().getLocalBounds().contains (shown)) << "never cropped: " << shown.toString();
        // The shown rectangle touches one edge, with one pixel of slack for rounding. The ratio
        // check allows 0.02 around 752 / 384 = 1.958.
        EXPECT_TRUE (shown.getWidth() >= size.x - 1 || shown.getHeight() >= size.y - 1) << "touches one edge";
        EXPECT_NEAR ((double) shown.getWidth() / shown.getHeight(), 752.0 / 384.0, 0.02) << "never stretched";

        auto& button = surface().getResizeButton();
        const auto buttonArea = surface().getLocalArea (&button, button.getLocalBounds());
        EXPECT_TRUE (surface().getLocalBounds().contains (buttonArea)) << "the button stays reachable";
    }
}

TEST_F (InterfaceScaling, EmptySurfaceKeepsAnInvertibleTransform)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();

    // Each of these sizes has at least one zero side, which would give a zero scale. Both
    // transforms must still be invertible. A tick runs after each size so that the pending request
    // is processed while the window is that size.
    const juce::Point<int> sizes[] = { { 0, 0 }, { 0, 384 }, { 752, 0 } };

    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        window->resizeFromHost (size.x, size.y);
        EXPECT_FALSE (content->getTransform().isSingularity());
        EXPECT_FALSE (surface().getResizeButton().getTransform().isSingularity());
        tickAfter (200);
    }

    window->resizeFromHost (752, 384);
    EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (1.0f));
}

TEST_F (InterfaceScaling, ContentThatChangesItsSizeRerunsTheRequest)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    storePercent ("150");
    open();
    tickAfter (200);
    tickAfter (200);

    // A change in the content's own size becomes the new design size. It is rescaled at the
    // current 150 %: 800 x 400 becomes 1200 x 600.
    content->setSize (800, 400);
    EXPECT_EQ (surface().getDesignSize(), juce::Point<int> (800, 400));
    EXPECT_EQ (editorSize(), juce::Point<int> (1200, 600));
    EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (1.5f));
}

TEST_F (InterfaceScaling, HostContextReachesTheContent)
{
    openConfirmed();

    struct Context : juce::AudioProcessorEditorHostContext
    {
        std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter*) const override { return {}; }
    } context;

    // The context is handed on only when the editor's timer fires, not when it is set. The pointer
    // is cleared before the local `context` goes out of scope.
    editor().setHostContext (&context);
    EXPECT_EQ (content->getHostContext(), nullptr);
    fireTimer (editor());
    EXPECT_EQ (content->getHostContext(), &context);
    editor().setHostContext (nullptr);
    fireTimer (editor());
}
