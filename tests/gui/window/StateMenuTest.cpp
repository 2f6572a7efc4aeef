// The A/B slot menu: each item runs its own action and then the dismissal, a disabled paste does
// neither, and the menu may be deleted from inside either callback.

#include "GuiTestSupport.h"
#include "InputDriving.h"

#include <ui/QelStateMenu.h>

#include <memory>

using namespace vyn::test;
using QelDialog::QelStateMenu;

namespace
{
// Each test gets a fresh 200 × 160 window; the menu itself is built by make, or by hand where a
// test needs callbacks make cannot give.
struct StateMenu : ::testing::Test
{
    TestWindow window { 200, 160 };
    // The names of the callbacks in the order they ran; the tests compare it with the sequence
    // they expect, and "dismiss" stands for the dismissal callback.
    juce::StringArray log;
    std::unique_ptr<QelStateMenu> menu;
    // Declared after window on purpose: members are built in declaration order, so the window
    // already exists when the driver takes its peer.
    MouseDriver mouse { window.peer() };

    // Replaces any earlier menu. The optional extras run after the logging of every item action or
    // of the dismissal, which lets a test delete the menu from inside either callback.
    void make (bool canPaste, std::function<void()> extraAfterAction = {}, std::function<void()> extraAfterDismiss = {})
    {
        // Makes one item action per name; the name is a string literal, so the captured pointer
        // stays valid for the menu's whole life.
        const auto action = [this, extraAfterAction] (const char* name)
        {
            return [this, name, extraAfterAction]
            {
                log.add (name);
                if (extraAfterAction)
                    extraAfterAction();
            };
        };

        // Arguments in order: the title, whether paste is enabled, the four item actions in row
        // order (first, copy, paste, reset), then the dismissal.
        menu = std::make_unique<QelStateMenu> ("Copy A to B", canPaste, action ("first"), action ("copy"), action ("paste"),
                                               action ("reset"),
                                               [this, extraAfterDismiss]
                                               {
                                                   log.add ("dismiss");
                                                   if (extraAfterDismiss)
                                                       extraAfterDismiss();
                                               });
        window.addAndMakeVisible (*menu);
        // At 128 px high each of the four rows is 32 px, which the row clicks and the layout test
        // rely on.
        menu->setBounds (0, 0, 160, 128);
    }

    void clickRow (int row)
    {
        mouse.pause();
        // Clicks the centre of a 32 px row: x 80 is the middle of the 160 px width, and row 2
        // gives y 2 × 32 + 16 = 80.
        mouse.click ({ 80.0f, (float) row * 32.0f + 16.0f });
    }
};
} // namespace

TEST_F (StateMenu, EveryItemRunsItsActionThenTheDismissal)
{
    struct Case { int row; const char* action; };
    const Case cases[] = { { 0, "first" }, { 1, "copy" }, { 2, "paste" }, { 3, "reset" } };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.action);
        // Each case builds a new menu, so a click never lands on a menu left over from the case
        // before.
        make (true);
        clickRow (c.row);
        EXPECT_EQ (log, juce::StringArray (c.action, "dismiss"));
        // Cleared so that the next case's log holds only its own two entries.
        log.clear();
    }
}

TEST_F (StateMenu, ADisabledPasteIsDarkAndDoesNothing)
{
    make (false);
    EXPECT_FALSE (menu->pasteButton.isEnabled());
    clickRow (2);
    EXPECT_TRUE (log.isEmpty()) << "neither the paste action nor the dismissal";

    const auto image = renderComponent (*menu);
    const auto isLightText = [] (juce::Colour c) { return c.getBrightness() > 0.8f; };
    const auto isDarkText = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.15f; };
    // The paste row spans y 64 to 96; the area starts 16 px in to leave the rounded edge out. The
    // dark test also asks for near-opaque pixels so that transparent ones are not counted.
    EXPECT_EQ (countPixels (image, { 16, 64, 120, 32 }, isLightText), 0);
    EXPECT_GT (countPixels (image, { 16, 64, 120, 32 }, isDarkText), 20);
    // The copy row (y 32 to 64) is the enabled counterpart the disabled row is compared with.
    EXPECT_GT (countPixels (image, { 16, 32, 120, 32 }, isLightText), 20) << "an enabled item's caption is light";
}

TEST_F (StateMenu, FourRowsInOneRoundedColumn)
{
    make (true);
    EXPECT_EQ (menu->firstItemButton.getBounds(), juce::Rectangle<int> (0, 0, 160, 32));
    EXPECT_EQ (menu->copyButton.getBounds(), juce::Rectangle<int> (0, 32, 160, 32));
    EXPECT_EQ (menu->pasteButton.getBounds(), juce::Rectangle<int> (0, 64, 160, 32));
    EXPECT_EQ (menu->resetButton.getBounds(), juce::Rectangle<int> (0, 96, 160, 32));

    const auto image = renderComponent (*menu);
    const auto corner = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    // Outer corner pixels are fully transparent, while (0, 33), just inside the copy row, is
    // opaque: only the column as a whole has rounded corners.
    EXPECT_EQ (corner (0, 0), 0) << "top rounded";
    EXPECT_EQ (corner (159, 127), 0) << "bottom rounded";
    EXPECT_GT (corner (0, 33), 250) << "square between items";
    EXPECT_GT (corner (159, 95), 250);

    // At 70 px the first two rows keep 32 px each, paste gets 70 − 64 = 6 px, and reset gets
    // nothing.
    menu->setBounds (0, 0, 160, 70);
    EXPECT_EQ (menu->pasteButton.getHeight(), 6) << "a smaller menu cuts the lower items off";
    EXPECT_EQ (menu->resetButton.getHeight(), 0);
}

TEST_F (StateMenu, MayBeDeletedFromInsideItsCallbacks)
{
    // The copy action deletes the menu just after it logs, so the dismissal that would follow must
    // be skipped.
    make (true, [this] { menu.reset(); });
    clickRow (1);
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (log, juce::StringArray ("copy")) << "the dismissal of a deleted menu is not run";

    log.clear();
    // Here the deletion happens in the dismissal, after both callbacks have already logged.
    make (true, {}, [this] { menu.reset(); });
    clickRow (3);
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (log, juce::StringArray ("reset", "dismiss"));
}

TEST_F (StateMenu, EmptyCallbacksDoNothing)
{
    // Every callback is empty; clicking each of the four rows must neither fail nor crash.
    menu = std::make_unique<QelStateMenu> ("Copy B to A", true, nullptr, nullptr, nullptr, nullptr, nullptr);
    window.addAndMakeVisible (*menu);
    menu->setBounds (0, 0, 160, 128);

    for (int row = 0; row < 4; ++row)
        EXPECT_NO_THROW (clickRow (row));

    int dismissals = 0;
    // Assigning destroys the previous menu; this one has an empty reset action but a counting
    // dismissal.
    menu = std::make_unique<QelStateMenu> ("Copy B to A", true, nullptr, nullptr, nullptr, nullptr, [&] { ++dismissals; });
    window.addAndMakeVisible (*menu);
    menu->setBounds (0, 0, 160, 128);
    clickRow (0);
    EXPECT_EQ (dismissals, 1) << "the dismissal runs after an empty action";
}
