// The preset menu inside its call-out: the rows it shows, sections that collapse and stay so,
// its size, hover and clicks, the disallowed delete row and the wheel.

#include "GuiTestSupport.h"
#include "InputDriving.h"
#include "TestSupport.h"

#include <presets/FactoryPresets.h>
#include <ui/ClickShield.h>
#include <ui/EmbeddedTypefaces.h>
#include <ui/PresetCalloutContent.h>

#include <memory>

using namespace vyn::test;
using QelDialog::PresetCalloutContent;
using Kind = PresetMenuItemKind;

namespace
{
// Builds a section header whose id is the folder name, which is the key the tests later look up in
// PresetSectionExpansion, and whose label is the folder in capitals.
PresetMenuItem header (const juce::String& folder) { return { Kind::sectionHeader, folder, folder.toUpperCase(), false }; }
PresetMenuItem preset (const juce::String& id, bool current = false)
{
    // The label is the part after the last slash of the id, so "Factory/F1" is shown as "F1" while
    // the callbacks still receive the full id.
    return { Kind::preset, id, id.fromLastOccurrenceOf ("/", false, false), current };
}

// Gives factoryPresets + userPresets + 5 rows: two headers plus separator, save and delete. For
// example, menu (12, 3) has 20 rows with the User header at row 13. A currentFactoryIndex of -1
// marks no preset as current.
std::vector<PresetMenuItem> menu (int factoryPresets, int userPresets, int currentFactoryIndex = -1)
{
    std::vector<PresetMenuItem> items { header ("Factory") };

    for (int i = 0; i < factoryPresets; ++i)
        items.push_back (preset ("Factory/F" + juce::String (i), i == currentFactoryIndex));

    items.push_back (header ("User"));

    for (int i = 0; i < userPresets; ++i)
        items.push_back (preset ("User/U" + juce::String (i)));

    items.push_back ({ Kind::separator, {}, {}, false });
    items.push_back ({ Kind::saveAction, {}, {}, false });
    items.push_back ({ Kind::deleteAction, {}, {}, false });
    return items;
}

// What the callbacks saw, in order.
struct Calls
{
    // Each callback appends one entry, so a test can compare the whole sequence of actions and the
    // close that follows them.
    juce::StringArray log;

    // A null sections pointer leaves the content to keep its own expansion map. The size is
    // computed here, so every test starts from a laid-out content that is 300 wide.
    std::unique_ptr<PresetCalloutContent> make (std::vector<PresetMenuItem> items, bool canDelete,
                                                PresetSectionExpansion* sections = nullptr)
    {
        auto content = std::make_unique<PresetCalloutContent> (
            std::move (items),
            [this] (const juce::String& id) { log.add ("select " + id); },
            [this] { log.add ("save"); },
            [this] { log.add ("delete"); },
            canDelete, sections,
            [this] { log.add ("close"); });
        // The width must be set before updateSize, because updateSize reads menuWidth when it
        // sizes the content.
        content->menuWidth = 300;
        content->updateSize();
        return content;
    }
};

// A row click as the list reports it to its model.
void clickRow (QelDialog::HoverListBox& list, int row)
{
    // The event names the list as both event and origin component and has a click count of 1.
    // Delivering it straight to the model skips hit-testing and hover, so any row index can be
    // tried, including one past the end.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &list, &list, juce::Time(), {}, juce::Time(), 1, false);
    list.getModel()->listBoxItemClicked (row, event);
}

// Equal but for the rounding of premultiplied pixels.
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    // Each channel may differ by up to 2, which absorbs premultiplication rounding without hiding
    // a wrong colour.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 2; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
}

// The offset is in pixels; divide by the row height of 28 to get the top row index.
int viewY (PresetCalloutContent& content) { return content.getList().getViewport()->getViewPositionY(); }

struct ScopedFactoryUpdateFailure
{
    // exchange installs the value and returns the old one, and the destructor puts that old value
    // back, so the global failure flag does not leak into later tests.
    explicit ScopedFactoryUpdateFailure (bool failed) : previous (factoryPresetsUpdateFailed.exchange (failed)) {}
    ~ScopedFactoryUpdateFailure() { factoryPresetsUpdateFailed.store (previous); }
    bool previous;
};

// Paints one row into its own image through the model. The selected flag is passed in directly, so
// selected looks can be checked without changing the list's selection.
juce::Image renderRow (PresetCalloutContent& content, int row, bool selected)
{
    return renderWith (300, PresetCalloutContent::rowHeight, [&] (juce::Graphics& g)
                       { content.paintListBoxItem (row, g, 300, PresetCalloutContent::rowHeight, selected); });
}
} // namespace

TEST (PresetCallout, SizeFollowsTheVisibleRowsUpToTen)
{
    struct Case { int factory, user, expectedHeight; };
    // Height is rows × 28 plus 8, capped at ten rows. So 0 + 0 presets gives 5 rows and 148; 2 + 1
    // gives 8 rows and 232; 3 + 2 gives 10 rows and 288; and 18 + 2 gives 25 rows, still 288.
    const Case cases[] = { { 0, 0, 5 * 28 + 8 }, { 2, 1, 8 * 28 + 8 }, { 3, 2, 288 }, { 18, 2, 288 } };
    Calls calls;

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.factory) + " + " + juce::String (c.user));
        auto content = calls.make (menu (c.factory, c.user), true);
        EXPECT_EQ (content->getHeight(), c.expectedHeight);
        EXPECT_EQ (content->getWidth(), 300);
        // The list is inset by 4 on every side: 300 − 8 = 292 wide and 8 shorter than the content.
        EXPECT_EQ (content->getList().getBounds(), juce::Rectangle<int> (4, 4, 292, c.expectedHeight - 8));
    }
}

TEST (PresetCallout, OpensWithTheRowBeforeTheCurrentPresetAtTheTop)
{
    // The notice stays hidden, so the list keeps the full ten-row height that the expected scroll
    // limits rely on.
    ScopedFactoryUpdateFailure noFailure (false);
    Calls calls;

    struct Case { int current; int expectedTopRow; };
    // The current preset's row is its index + 1 because the Factory header sits at row 0. With 25
    // rows and ten visible, the top row can be at most 15, so current 17 ends at 15 rather than
    // 17.
    const Case cases[] = { { 0, 0 }, { 10, 10 }, { 17, 25 - 10 } }; // rows 1, 11, 18; the last as far as it scrolls

    for (auto c : cases)
    {
        SCOPED_TRACE (c.current);
        auto content = calls.make (menu (18, 2, c.current), true); // 25 rows
        content->resized();
        EXPECT_EQ (viewY (*content), c.expectedTopRow * 28);
        // Row current + 1 is selected because the Factory header shifts every preset down by one.
        EXPECT_TRUE (content->getList().isRowSelected (c.current + 1));
    }
}

TEST (PresetCallout, SectionsCollapseIntoTheCallersMapAndStaySo)
{
    Calls calls;
    PresetSectionExpansion sections;
    auto content = calls.make (menu (12, 3), true, &sections);
    // Building the content records every header's folder in the caller's map as expanded.
    EXPECT_EQ (sections, (PresetSectionExpansion { { "Factory", true }, { "User", true } }));

    const auto userHeader = 13;
    content->getList().getViewport()->setViewPosition (0, 6 * 28);
    clickRow (content->getList(), userHeader);
    EXPECT_EQ (sections["User"], false);
    // Collapsing User hides its 3 presets. Left are the Factory header, 12 presets and the User
    // header (13 + 1), plus separator, save and delete (3): 17 rows.
    EXPECT_EQ ((int) content->getRows().size(), 13 + 1 + 3);
    // The aim is to put header row 13 at the top. With 17 rows and ten visible the top can be at
    // most 7, so the view ends at 7 × 28.
    EXPECT_EQ (viewY (*content), 17 * 28 - 10 * 28) << "as close to the toggled header at the top as the list scrolls";

    clickRow (content->getList(), 0);
    EXPECT_EQ (sections["Factory"], false);
    // With both sections collapsed only five rows remain: the two headers, separator, save and
    // delete. That gives a height of 5 × 28 + 8 = 148.
    EXPECT_EQ ((int) content->getRows().size(), 5);
    EXPECT_EQ (content->getHeight(), 5 * 28 + 8) << "the call-out shrinks";
    EXPECT_TRUE (calls.log.isEmpty()) << "a header click closes nothing";

    auto reopened = calls.make (menu (12, 3), true, &sections);
    EXPECT_EQ ((int) reopened->getRows().size(), 5) << "the state survives closing and reopening";

    // Without a map the content keeps its own, for its own lifetime.
    auto own = calls.make (menu (12, 3), true, nullptr);
    clickRow (own->getList(), 0);
    // Factory collapsed in the content's own map leaves its header, the User header, 3 user
    // presets and the last three action rows: 8 rows.
    EXPECT_EQ ((int) own->getRows().size(), 1 + 1 + 3 + 3);
    EXPECT_EQ (sections["Factory"], false);
}

TEST (PresetCallout, PresetsBeforeAnyHeaderAreShown)
{
    Calls calls;
    std::vector<PresetMenuItem> items { preset ("Loose"), header ("User"), preset ("User/A") };
    // User starts collapsed, so "User/A" is hidden, while "Loose" comes before any header and
    // stays visible.
    PresetSectionExpansion sections { { "User", false } };
    auto content = calls.make (items, true, &sections);

    ASSERT_EQ ((int) content->getRows().size(), 2);
    EXPECT_EQ (content->getRows()[0].id, "Loose");
    EXPECT_EQ (content->getRows()[1].kind, Kind::sectionHeader);
}

TEST (PresetCallout, EachRowRunsItsActionThenCloses)
{
    struct Case { const char* name; int row; bool canDelete; juce::StringArray expected; };
    // menu (2, 1): 0 header, 1-2 presets, 3 header, 4 preset, 5 separator, 6 save, 7 delete
    const Case cases[] = {
        { "preset", 2, true, { "select Factory/F1", "close" } },
        { "save", 6, true, { "save", "close" } },
        { "delete allowed", 7, true, { "delete", "close" } },
        { "delete not allowed", 7, false, { "close" } },
        { "separator", 5, true, {} },
        { "outside the rows", 8, true, {} },
    };

    // A fresh Calls for each case starts every log empty. The separator and row 8, which is past
    // the last row 7, produce no action and no close.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Calls calls;
        auto content = calls.make (menu (2, 1), c.canDelete);
        clickRow (content->getList(), c.row);
        EXPECT_EQ (calls.log, c.expected);
    }
}

TEST (PresetCallout, EmptyCallbacksDoNothingAndTheCloseStillFollows)
{
    int closes = 0;
    // Save and delete are empty functions here, and so is select. Rows 1, 6 and 7 must each skip
    // their missing action yet still call close, which gives 3 closes.
    PresetCalloutContent content (menu (2, 1), {}, {}, {}, true, nullptr, [&] { ++closes; });

    for (auto row : { 1, 6, 7 })
        EXPECT_NO_THROW (clickRow (content.getList(), row));

    EXPECT_EQ (closes, 3);

    PresetCalloutContent noClose (menu (2, 1), {}, {}, {}, true, nullptr, {});
    EXPECT_NO_THROW (clickRow (noClose.getList(), 1)) << "an empty close function is not called";
}

TEST (PresetCallout, AnActionMayDeleteTheContent)
{
    juce::Component parent;
    std::unique_ptr<PresetCalloutContent> content;
    int closes = 0;
    // The select and save callbacks destroy the content from inside its own click handling. The
    // close afterwards must not run on the freed object, so closes stays 0.
    content = std::make_unique<PresetCalloutContent> (
        menu (2, 1), [&] (const juce::String&) { content.reset(); }, [&] { content.reset(); }, std::function<void()>(), true, nullptr,
        [&] { ++closes; });
    parent.addAndMakeVisible (*content);

    clickRow (content->getList(), 1);
    EXPECT_EQ (content, nullptr);
    EXPECT_EQ (closes, 0) << "nothing is left to close";
}

TEST (PresetCallout, ADisallowedDeleteRowIsDarkAndNeverSelectedLooking)
{
    ScopedManualClock clock;
    Calls calls;
    auto disallowed = calls.make (menu (2, 1), false);
    auto allowed = calls.make (menu (2, 1), true);
    const auto deleteRow = 7;
    const auto isDarkText = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.2f; };
    const auto isWhiteText = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.9f; };
    // The text region spans x 10 to 209. The pixel at (250, 14) lies to its right and so samples
    // only the row background.
    const juce::Rectangle<int> text (10, 0, 200, 28);

    const auto plain = renderRow (*disallowed, deleteRow, false);
    EXPECT_GT (countPixels (plain, text, isDarkText), 30);
    EXPECT_EQ (countPixels (plain, text, isWhiteText), 0);
    EXPECT_EQ (plain.getPixelAt (250, 14).getAlpha(), 0) << "no background";

    const auto selected = renderRow (*disallowed, deleteRow, true);
    EXPECT_EQ (selected.getPixelAt (250, 14).getAlpha(), 0) << "never the dark fill of a selected row";

    const auto selectedAllowed = renderRow (*allowed, deleteRow, true);
    EXPECT_TRUE (near (selectedAllowed.getPixelAt (250, 14), juce::Colour (0xff1c1c1c)));
    EXPECT_GT (countPixels (selectedAllowed, text, isWhiteText), 30);

    // Under the mouse it gets the hover fill.
    TestWindow window (320, 320);
    window.addAndMakeVisible (*disallowed);
    disallowed->setTopLeftPosition (0, 0);
    MouseDriver mouse (window.peer());
    // y = 4 (list inset) + 7 × 28 + 14 = 214, the vertical middle of the delete row in content
    // coordinates placed at the window origin.
    mouse.moveTo ({ 100.0f, 4.0f + deleteRow * 28.0f + 14.0f });
    ASSERT_EQ (disallowed->getList().getHoverRow(), deleteRow);
    const auto hovered = renderRow (*disallowed, deleteRow, false);
    EXPECT_TRUE (near (hovered.getPixelAt (250, 14), juce::Colour (0xd98e8e8e)));
}

TEST (PresetCallout, TheCurrentPresetIsMarkedAndHoverFollowsTheMouse)
{
    Calls calls;
    auto content = calls.make (menu (3, 1, 1), true);
    const auto current = renderRow (*content, 2, true);
    EXPECT_TRUE (near (current.getPixelAt (250, 14), juce::Colour (0xff1c1c1c))) << "dark fill";
    // The region x 12 to 23, y 6 to 21 sits left of the label, where the check mark of the current
    // row is drawn.
    EXPECT_GT (countPixels (current, { 12, 6, 12, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.9f && c.getAlpha() > 200; }), 5)
        << "a check mark";

    TestWindow window (320, 320);
    window.addAndMakeVisible (*content);
    content->setTopLeftPosition (0, 0);
    MouseDriver mouse (window.peer());

    // y = 4 + 28 + 10 = 42 lands inside row 1, the first factory preset.
    mouse.moveTo ({ 100.0f, 4.0f + 1 * 28.0f + 10.0f });
    EXPECT_EQ (content->getList().getHoverRow(), 1);
    EXPECT_TRUE (near (renderRow (*content, 1, false).getPixelAt (250, 14), juce::Colour (0xd98e8e8e)));
    EXPECT_EQ (renderRow (*content, 0, false).getPixelAt (250, 14).getAlpha(), 0) << "headers never get the hover fill";

    mouse.moveTo ({ 100.0f, 4.0f + 3 * 28.0f + 10.0f });
    EXPECT_EQ (content->getList().getHoverRow(), 3);

    // The list ends at x 296 and the 9-row content at y 260, so this point is outside both and the
    // hover must be cleared.
    mouse.moveTo ({ 310.0f, 300.0f });
    EXPECT_EQ (content->getList().getHoverRow(), -1) << "leaving the list clears the hover";
}

TEST (PresetCallout, OneWheelNotchScrollsTheListOnce)
{
    TestWindow window (700, 320);
    Calls calls;
    auto content = calls.make (menu (18, 2), true);
    window.addAndMakeVisible (*content);
    content->setTopLeftPosition (0, 0);

    // The same rows in a plain list box: how far one notch scrolls a list.
    struct Rows : juce::ListBoxModel
    {
        // Same row count as menu (18, 2) and same row height. The bounds below give it the same
        // 292 × 280 visible area as the callout's list.
        int getNumRows() override { return 25; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } rows;
    juce::ListBox plain ("plain", &rows);
    plain.setRowHeight (28);
    window.addAndMakeVisible (plain);
    plain.setBounds (350, 4, 292, 280);

    // A scroll bar tells its viewport of a move asynchronously, so the messages are let through
    // after every notch before the positions are read.
    MouseDriver mouse (window.peer());
    const auto notch = [&] (float x)
    {
        mouse.wheel ({ x, 100.0f }, -0.25f);
        pumpMessagesFor (50);
    };

    notch (500.0f);
    const auto expected = plain.getViewport()->getViewPositionY();
    ASSERT_GT (expected, 0);

    // x 100 lies over the callout's list, while x 500 lies over the plain list; each notch scrolls
    // only the list under the mouse.
    notch (100.0f);
    EXPECT_EQ (viewY (*content), expected);

    notch (100.0f);
    notch (500.0f);
    // A second notch on each list checks that the scrolling stays equal as it accumulates, and not
    // just for the first step.
    EXPECT_EQ (viewY (*content), plain.getViewport()->getViewPositionY());
}

TEST (PresetCallout, TheNoticeTakesAtMostHalfTheInnerHeightInTheEmbeddedTypeface)
{
    ScopedFactoryUpdateFailure failed (true);
    Calls calls;
    auto content = calls.make (menu (0, 0), true); // 5 rows: 148 high, 140 inside
    content->resized();

    auto& notice = content->getNoticeLabel();
    ASSERT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), PresetCalloutContent::factoryUpdateNotice());
    EXPECT_EQ (notice.getFont().getTypefacePtr(), getMontserratMediumTypeface()) << "JUCE 7 would not find it through a look-and-feel";
    // 70 is half of the 140-pixel inner height. The notice is its wrapped text height at the list
    // width of 292, but never more than that.
    EXPECT_LE (notice.getHeight(), 70);
    EXPECT_EQ (notice.getHeight(), juce::jmin (notice.getTextHeightForWidth (292), 70));
    EXPECT_EQ (content->getList().getY(), 4 + notice.getHeight());
    // The list takes what the notice leaves, ending at the 4-pixel inset below the 140 inner
    // height.
    EXPECT_EQ (content->getList().getBottom(), 4 + 140);

    const auto image = renderComponent (notice);
    EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() > 0.8f; }), 100)
        << "white text";
}

TEST (PresetCallout, ADoubleClickOnAPresetRowLoadsOnceAndNothingBeneathSeesTheSecondClick)
{
    // Fills the whole window underneath the callout and counts any press or double-click that
    // falls through to it.
    struct Control : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseDoubleClick (const juce::MouseEvent&) override { ++doubleClicks; }
        int presses = 0, doubleClicks = 0;
    };

    ScopedManualClock clock;
    TestWindow window (752, 384);
    Control control;
    window.addAndMakeVisible (control);
    control.setBounds (window.getLocalBounds());

    juce::StringArray log;
    std::unique_ptr<juce::CallOutBox> box;
    std::unique_ptr<PresetCalloutContent> owned;

    // Closing dismisses the box; JUCE deletes it, and the content with it, a moment later.
    owned = std::make_unique<PresetCalloutContent> (
        menu (2, 1), [&] (const juce::String& id) { log.add ("select " + id); }, std::function<void()>(),
        std::function<void()>(), true, nullptr,
        [&]
        {
            log.add ("close");
            // Both resets are posted to the message queue rather than run at once, so the content
            // and its box are destroyed only after the click handling has returned.
            juce::MessageManager::callAsync ([&] { box.reset(); owned.reset(); });
        });
    owned->menuWidth = 300;
    owned->updateSize();
    box = std::make_unique<juce::CallOutBox> (*owned, juce::Rectangle<int> (100, 40, 300, 1), &window);

    const auto row = owned->getList().getRowPosition (1, false);
    // The centre of row 1 is converted from the list's screen position into window coordinates,
    // the frame the mouse driver uses.
    const auto target = (owned->getList().getScreenBounds().getTopLeft() + row.getCentre() - window.getScreenPosition()).toFloat();

    MouseDriver mouse (window.peer());
    mouse.click (target);
    EXPECT_EQ (log, juce::StringArray ("select Factory/F0", "close"));
    // Waits up to 2000 ms for the posted reset, so the second click lands after the callout is
    // gone.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box == nullptr; }, 2000));

    mouse.click (target); // the second click of the double-click, where the row was
    EXPECT_EQ (control.presses, 0);
    EXPECT_EQ (control.doubleClicks, 0);
    EXPECT_EQ (log.size(), 2) << "loaded once";
}

TEST (PresetCallout, PlacesItsCallOutAtTheAnchorAndAgainAMomentLater)
{
    TestWindow window (752, 384);
    Calls calls;
    auto content = calls.make (menu (2, 1), true);
    juce::CallOutBox box (*content, { 300, 200, 100, 1 }, &window);

    content->anchorX = 20;
    content->anchorY = 50;
    content->menuWidth = 320;
    content->updateSize();
    // The box moves to the anchor at (20, 50) with the new width 320 and the 8-row height 8 × 28 +
    // 8 = 232.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (20, 50, 320, 8 * 28 + 8));
    EXPECT_EQ (content->getBounds().getWidth(), 320);

    box.setTopLeftPosition (200, 200); // as the box does when it lays itself out
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getPosition() == juce::Point<int> (20, 50); }, 2000));

    // Collapsing a section shrinks the box where it stands.
    clickRow (content->getList(), 0);
    // Collapsing Factory drops its header's 2 presets, leaving 6 rows, so 6 × 28 + 8 = 176 high.
    // The top-left stays at the anchor.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (20, 50, 320, 6 * 28 + 8));

    // The deferred placement of that resize runs too, and leaves the box where it is.
    pumpMessagesFor (50);
    EXPECT_EQ (box.getPosition(), juce::Point<int> (20, 50));
}
