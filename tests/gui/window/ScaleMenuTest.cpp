// The size menu and the resize button, driven through real mouse and key events on the window
// where it matters, with the fades stepped on the interface clock.

#include "ScalingHostFixture.h"

namespace
{
using namespace vyn::test;
using Surface = qelRescale::Surface;

class ScaleMenu : public ScalingHostFixture
{
public:
    // Dereferences without a check, so it needs the fixture's window to exist and to have a peer.
    juce::ComponentPeer& peer() { return *window->getPeer(); }

    void mouse (juce::Point<int> at, bool down)
    {
        // Events go straight to the peer with timestamps 50 ms apart and increasing. A pressed
        // state carries only the left-button modifier; otherwise the event is a plain move.
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                 down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTime += 50);
    }

    /** A left click at a point of the window (design units at 100 %). */
    void click (juce::Point<int> at)
    {
        // A buttonless move comes first, so the press arrives where the mouse already is, as with
        // a real pointer.
        mouse (at, false);
        mouse (at, true);
        mouse (at, false);
    }

    void key (int keyCode) { peer().handleKeyPress (juce::KeyPress (keyCode)); }

    /** Keys reach only a focused window; the window manager grants the focus in its own time. */
    bool focusWindow()
    {
        // The window is asked to come to the front on every poll until the peer reports focus. It
        // returns false after 3000 ms so that callers can assert on it.
        return pumpMessagesUntil ([this]
        {
            if (! peer().isFocused())
                window->toFront (true);

            return peer().isFocused();
        }, 3000);
    }

    // The button's bounds are in window units at 100 %. Tests at other scales must scale this
    // point themselves.
    juce::Point<int> buttonCentre() { return surface().getResizeButton().getBounds().getCentre(); }

    /** The centre of row i of the open menu, in the window. */
    juce::Point<int> rowCentre (int i)
    {
        auto* box = surface().getMenuBox();
        // Rows are 32 high below 4 units of top padding, and x 40 is the middle of the 80-wide
        // box. Row 1, for example, is at box y + 4 + 32 + 16 = box y + 52.
        return { box->getX() + 40, box->getY() + 4 + 32 * i + 16 };
    }

    // The fades take 250 ms, going by the midpoints the tests read (alpha 0.5 at 125 ms, 0.6 at
    // 100 ms into a fade-out), so 300 ms always completes one.
    void finishFade() { runTimer (surface(), clock, 300); }

    std::vector<juce::String> rowNames()
    {
        std::vector<juce::String> names;

        // With no menu the list is empty, which lets tests compare rowNames against an empty
        // expectation.
        if (auto* menu = surface().getMenu())
            for (auto& row : menu->rows)
                names.push_back (row->getName());

        return names;
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

bool isOpening (Surface& s) { return s.getMenuState() == Surface::menuOpening; }
} // namespace

TEST_F (ScaleMenu, ShowsOneRowPerFittingStep)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> userArea;
        std::vector<juce::String> rows;
        bool enabled;
    } cases[] = {
        { "large display", { 0, 0, 3000, 2000 }, { "75%", "100%", "150%", "200%" }, true },
        { "1000 x 700", { 0, 0, 1000, 700 }, { "75%", "100%" }, true },
        { "nothing fits", { 0, 0, 300, 200 }, { "75%" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The override sets the display area the scale steps must fit into, for this case only.
        const qelRescale::ScopedUserAreaOverride display (c.userArea);
        open();

        // Confirmed, and where 100 % does not fit, lowered and confirmed again.
        for (int i = 0; i < 4; ++i)
            tickAfter (200);

        surface().showScaleMenu();
        ASSERT_TRUE (isOpening (surface()));
        EXPECT_EQ (rowNames(), c.rows);

        const auto n = (int) c.rows.size();
        auto& rows = surface().getMenu()->rows;

        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE (c.rows[(size_t) i]);
            // Rows stack 32 high under the 4-unit padding and span the full 80-unit width of the
            // box.
            EXPECT_EQ (rows[(size_t) i]->getBounds(), juce::Rectangle<int> (0, 4 + 32 * i, 80, 32));
            EXPECT_EQ (rows[(size_t) i]->isFirst(), i == 0);
            EXPECT_EQ (rows[(size_t) i]->isLast(), i == n - 1);
            EXPECT_EQ (rows[(size_t) i]->isEnabled(), c.enabled);
            EXPECT_EQ (rows[(size_t) i]->isCurrent(), rows[(size_t) i]->getStep() == surface().getCurrentPercent());
        }

        // The box sits left of the button, 8 units above the content's bottom edge.
        const auto h = n * 32 + 8;
        EXPECT_EQ (surface().getMenu()->getHeight(), h);
        // x = 716 − 84 puts the 80-wide box 4 units left of the button at x 716. With 4 rows, h =
        // 136 and y = 384 − 136 − 8 = 240.
        EXPECT_EQ (surface().getMenuBox()->getBounds(), juce::Rectangle<int> (716 - 84, 384 - h - 8, 80, h));
        EXPECT_EQ (surface().getMenuBox()->getParentComponent(), content) << "scaled with the content";
        // Dropping the window lets the next case open from scratch under its own display area.
        window.reset();
    }
}

TEST_F (ScaleMenu, PaintsTheCurrentRowMarkAndTheBackground)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    surface().showScaleMenu();

    const auto image = renderComponent (*surface().getMenu());
    // With 4 rows the menu is 136 high. Rows occupy y 4 to 131, so y 1 and y 134 both fall in the
    // padding.
    EXPECT_EQ (image.getPixelAt (40, 1), juce::Colour (0xff383838)) << "padding above the first row";
    EXPECT_EQ (image.getPixelAt (40, 134), juce::Colour (0xff383838)) << "padding below the last row";
    // x 11 at the vertical centre of row 1 (y 52) is where the current-step mark is drawn.
    EXPECT_EQ (image.getPixelAt (11, 4 + 32 + 16), juce::Colour (0xffd366ac)) << "the 100% row is current";
    EXPECT_EQ (image.getPixelAt (11, 4 + 16), juce::Colour (0xff383838)) << "75% is not";
}

TEST_F (ScaleMenu, PickingARowThroughTheMouseStoresTheStepOnceShown)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();

    click (buttonCentre());
    ASSERT_TRUE (isOpening (surface()));
    EXPECT_TRUE (surface().getResizeButton().isMenuOpen());
    EXPECT_FLOAT_EQ (surface().getMenuBox()->getAlpha(), 0.0f);
    finishFade();
    ASSERT_EQ (surface().getMenuState(), Surface::menuOpen);
    EXPECT_FLOAT_EQ (surface().getMenuBox()->getAlpha(), 1.0f);

    click (rowCentre (0)); // 75%
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    EXPECT_EQ (surface().getRequestedPercent(), 75);
    // The editor resizes at once to 75 % of 752 × 384. The setting is stored only after the fade
    // ends.
    EXPECT_EQ (editorSize(), juce::Point<int> (564, 288));
    EXPECT_FALSE (settingsFile.existsAsFile());

    finishFade();
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    EXPECT_EQ (surface().getMenuBox(), nullptr);
    EXPECT_EQ (surface().getCurrentPercent(), 75);
    EXPECT_EQ (filePercent(), 75);
}

TEST_F (ScaleMenu, EveryClosePathFadesOutAndDeletesTheBox)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    // Focus is needed for the Escape case, because keys reach only a focused window.
    ASSERT_TRUE (focusWindow());

    const struct
    {
        const char* name;
        std::function<void (ScaleMenu&)> close;
    } cases[] = {
        { "button action", [] (ScaleMenu& t) { t.surface().getResizeButton().onClick(); } },
        { "Escape", [] (ScaleMenu& t) { t.key (juce::KeyPress::escapeKey); } },
        { "click outside the box", [] (ScaleMenu& t) { t.click ({ 100, 100 }); } },
        { "click on the button while modal", [] (ScaleMenu& t) { t.click (t.buttonCentre()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        surface().showScaleMenu();
        finishFade();
        ASSERT_EQ (surface().getMenuState(), Surface::menuOpen);

        c.close (*this);
        EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
        EXPECT_FALSE (surface().getResizeButton().isMenuOpen());
        EXPECT_EQ (surface().getRequestedPercent(), 0) << "nothing picked";
        EXPECT_EQ (content->clicks, 0) << "the click that closes goes nowhere else";

        // Halfway through the 250 ms fade-out the alpha is 0.5, which shows the close fades rather
        // than jumps.
        tickAfter (125);
        EXPECT_NEAR (surface().getMenuBox()->getAlpha(), 0.5f, 0.01f);
        finishFade();
        EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
        EXPECT_EQ (surface().getMenuBox(), nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        // Once the menu is gone the surface timer is back at its 200 ms interval.
        EXPECT_EQ (surface().getTimerInterval(), 200);
    }
}

TEST_F (ScaleMenu, ReopeningDuringTheFadeOutReusesTheBoxFromItsAlpha)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    surface().showScaleMenu();
    finishFade();

    auto* box = surface().getMenuBox();
    auto* firstRow = surface().getMenu()->rows.front().get();
    surface().closeScaleMenu();
    tickAfter (100);
    const auto alpha = box->getAlpha();
    // 100 ms into the fade-out: 1 − 100/250 = 0.6.
    EXPECT_NEAR (alpha, 0.6f, 0.01f);

    surface().getResizeButton().onClick();
    EXPECT_TRUE (isOpening (surface()));
    EXPECT_EQ (surface().getMenuBox(), box);
    EXPECT_EQ (surface().getMenu()->rows.front().get(), firstRow);
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->isModal (box));

    tickAfter (0);
    EXPECT_NEAR (box->getAlpha(), alpha, 0.01f) << "no jump back to 0";
    tickAfter (125);
    // The fade-in starts from the current alpha, so 125 ms later it is 0.6 + 0.4 × 0.5 = 0.8.
    EXPECT_NEAR (box->getAlpha(), alpha + (1.0f - alpha) * 0.5f, 0.01f);
    finishFade();
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpen);

    // The asynchronous end of the modal state of the first close must not close the new menu.
    pumpMessagesFor (20);
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->isModal (box));
}

TEST_F (ScaleMenu, ReturnPicksNothingAndEscapeStillCloses)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    ASSERT_TRUE (focusWindow());
    click (buttonCentre());
    finishFade();
    EXPECT_TRUE (surface().getMenuBox()->hasKeyboardFocus (false)) << "the box takes the keys";

    // Only the box holds the focus, so neither Return nor Space can act on a row.
    for (auto& row : surface().getMenu()->rows)
        EXPECT_FALSE (row->hasKeyboardFocus (false)) << row->getName();

    key (juce::KeyPress::returnKey);
    key (juce::KeyPress::spaceKey);
    EXPECT_EQ (surface().getRequestedPercent(), 0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpen);
    EXPECT_FALSE (surface().getMenuBox()->keyPressed (juce::KeyPress ('a'))) << "other keys pass on";

    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    finishFade();
    // Extra ticks give any pending confirmation time to happen before the test checks that nothing
    // was stored or resized.
    tickAfter (200);
    tickAfter (200);
    EXPECT_FALSE (settingsFile.existsAsFile());
    EXPECT_EQ (editorSize(), juce::Point<int> (752, 384));
}

TEST_F (ScaleMenu, ButtonDoesNothingWhileAStepIsUnconfirmed)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    surface().applyScalePercent (75, true);
    // At 75 % the window shows everything scaled by 3/4, so the button centre (730, 364) becomes
    // window point (547, 273).
    click (surface().getResizeButton().getBoundsInParent().getCentre() * 3 / 4);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    EXPECT_EQ (surface().getMenuBox(), nullptr);
}

TEST_F (ScaleMenu, ReleaseOverTheButtonClicksOnlyAPressThatStartedThere)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();

    // Pressed on the content, dragged onto the button and released there.
    mouse ({ 600, 370 }, false);
    // The press starts on the content at (600, 370), then drags onto the button and releases
    // there.
    mouse ({ 600, 370 }, true);
    mouse (buttonCentre(), true);
    mouse (buttonCentre(), false);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);

    // The press on the button closes the open menu; its release must not reopen it.
    surface().showScaleMenu();
    finishFade();
    // The press alone closes the open menu, and the release after the fade must leave it closed.
    mouse (buttonCentre(), true);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    finishFade();
    mouse (buttonCentre(), false);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
}

TEST_F (ScaleMenu, CoveredPartOfTheButtonBelongsToTheContent)
{
    const qelRescale::ScopedUserAreaOverride display ({ 0, 0, 3000, 2000 });
    openConfirmed();
    // The button covers 716 to 743 by 350 to 377 in window units, so this area is its upper 14
    // rows, local (0, 0, 28, 14).
    content->occluded = { 716, 350, 28, 14 }; // the button's top half
    auto& button = surface().getResizeButton();

    EXPECT_FALSE (button.hitTest (14, 5));
    EXPECT_TRUE (button.hitTest (14, 20));
    EXPECT_EQ (button.getOccludedLocalArea(), juce::Rectangle<int> (0, 0, 28, 14));

    // Window y 355 is local y 5 in the covered half, so the content takes the click. y 372 is
    // local y 22, so the button opens the menu.
    click ({ 730, 355 });
    EXPECT_EQ (content->clicks, 1);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);

    click ({ 730, 372 });
    EXPECT_EQ (content->clicks, 1);
    EXPECT_TRUE (isOpening (surface()));

    // "Bright" here just means mostly opaque, that is any drawn glyph pixel.
    const auto isBright = [] (juce::Colour c) { return c.getAlpha() > 100; };
    const auto image = renderComponent (button);
    EXPECT_EQ (countPixels (image, { 0, 0, 28, 14 }, isBright), 0) << "no glyph where the content draws";
    EXPECT_GT (countPixels (image, { 0, 14, 28, 14 }, isBright), 10);

    // An area elsewhere covers nothing of the button.
    content->occluded = { 0, 0, 100, 100 };
    // An area that does not touch the button reports an empty local region.
    EXPECT_TRUE (button.getOccludedLocalArea().isEmpty());
}

TEST (JoinedUnderlay, PaintsASeamOnlyBetweenExactlyJoinedPairs)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> right;
        bool seam;
    } cases[] = {
        { "joined", { 206, 10, 50, 20 }, true },
        { "one pixel taller", { 206, 10, 50, 21 }, false },
        { "one pixel lower", { 206, 11, 50, 20 }, false },
        { "a pixel apart", { 207, 10, 50, 20 }, false },
        { "overlapping", { 205, 10, 50, 20 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent, left, right;
        qelRescale::JoinedUnderlay underlay;
        parent.setSize (300, 40);
        parent.addAndMakeVisible (underlay);
        parent.addAndMakeVisible (left);
        parent.addAndMakeVisible (right);
        underlay.setBounds (parent.getLocalBounds());
        // The left component spans x 100 to 205, so a joined right neighbour must start at exactly
        // 206 with the same y and height.
        left.setBounds (100, 10, 106, 20);
        right.setBounds (c.right);
        underlay.pairs[1] = { &left, &right };
        underlay.seamColour = juce::Colours::red;

        const auto image = renderComponent (underlay);
        const auto isSeam = [] (juce::Colour p) { return p == juce::Colours::red; };
        // The seam is two columns, x 205 and 206, over the 20 rows y 10 to 29: 40 pixels. Any
        // mismatch in position or size gives none.
        EXPECT_EQ (countPixels (image, image.getBounds(), isSeam), c.seam ? 2 * 20 : 0);

        if (c.seam)
        {
            EXPECT_TRUE (isSeam (image.getPixelAt (205, 10)));
            EXPECT_TRUE (isSeam (image.getPixelAt (206, 29)));
            EXPECT_FALSE (isSeam (image.getPixelAt (204, 15)));
            EXPECT_FALSE (isSeam (image.getPixelAt (207, 15)));
        }
    }
}
