// The dialogs' contents: sizes from the message, captions, where everything sits, and the name
// field's text and fonts.

#include "GuiTestSupport.h"

#include <ui/DialogContents.h>
#include <ui/EmbeddedTypefaces.h>

using namespace vyn::test;
using namespace QelDialog;

namespace
{
// A message whose label needs about the given number of lines at the confirm dialog's width.
juce::String messageOfLines (int lines)
{
    juce::StringArray parts;

    for (int i = 0; i < lines; ++i)
        parts.add ("Line " + juce::String (i + 1));

    return parts.joinIntoString ("\n");
}
} // namespace

TEST (DialogContents, ConfirmHeightFollowsTheMessageBetweenItsLimits)
{
    struct Case { int lines; };
    // One line and thirty lines are meant to land on the lower and upper limits, which the two
    // fixed checks after the loop pin to 180 and 360.
    const Case cases[] = { { 1 }, { 3 }, { 6 }, { 30 } };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.lines);
        ConfirmContent content ("Delete Preset", messageOfLines (c.lines), "Delete", "Cancel");
        // 452 is the dialog's 480 px width less 14 px on each side, the message label's own x and
        // width in the layout test.
        const auto needed = content.messageLabel.getTextHeightForWidth (452);
        EXPECT_EQ (content.getWidth(), 480);
        // The height is the text height plus 112 px for the header and the buttons, clamped to
        // 180..360; for example a needed height of 40 gives 152, which is raised to 180.
        EXPECT_EQ (content.getHeight(), juce::jlimit (180, 360, needed + 112));

        // Only when the clamp cuts the height short is there text left over, so only then must the
        // label scroll.
        if (needed + 112 > 360)
        {
            EXPECT_TRUE (content.messageLabel.isScrollBarShown()) << "the rest of the message scrolls";
        }
    }

    // Empty captions are accepted here, since the height depends only on the message.
    ConfirmContent small ("T", messageOfLines (1), "", "");
    EXPECT_EQ (small.getHeight(), 180);
    ConfirmContent large ("T", messageOfLines (30), "", "");
    EXPECT_EQ (large.getHeight(), 360);
}

TEST (DialogContents, CaptionsAreUpperCasedWithFallbacks)
{
    struct Case { juce::String confirm, cancel, shownConfirm, shownCancel; bool cancelVisible; };
    // The second and third cases cover the fallbacks: an empty confirm caption shows "OK", and an
    // empty cancel caption shows "CANCEL" on a hidden button.
    const Case cases[] = {
        { "Delete", "Cancel", "DELETE", "CANCEL", true },
        { "", "Keep", "OK", "KEEP", true },
        { "ok", "", "OK", "CANCEL", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.confirm + " / " + c.cancel);
        ConfirmContent content ("Title", "Message", c.confirm, c.cancel);
        EXPECT_EQ (content.confirmButton.getButtonText(), c.shownConfirm);
        EXPECT_EQ (content.cancelButton.getButtonText(), c.shownCancel);
        EXPECT_EQ (content.cancelButton.isVisible(), c.cancelVisible);
        // The header text stays the same whatever title is passed.
        EXPECT_EQ (content.headerLabel.getText(), "Lumbrex  |");
    }
}

TEST (DialogContents, ConfirmLayout)
{
    ConfirmContent notice ("We couldn't save", "Short", "OK", "");
    // resized is called after setSize so that the bounds below are checked for exactly these two
    // heights.
    notice.setSize (480, 180);
    notice.resized();
    // At height 180 the buttons sit 22 px above the bottom edge (180 - 32 - 22 = 126), and the
    // message ends 12 px above them (46 + 68 = 114).
    EXPECT_EQ (notice.messageLabel.getBounds(), juce::Rectangle<int> (14, 46, 452, 68));
    // With the cancel caption empty, the one button is centred: (480 - 128) / 2 = 176.
    EXPECT_EQ (notice.confirmButton.getBounds(), juce::Rectangle<int> (176, 126, 128, 32)) << "one centred button";

    ConfirmContent question ("Delete Preset", "Short", "Delete", "Cancel");
    question.setSize (480, 200);
    question.resized();
    // Two 128 px buttons with a 20 px gap are 276 wide, centred at (480 - 276) / 2 = 102, with the
    // second at 102 + 128 + 20 = 250; at height 200 they move down to 146, and the message grows
    // to 88.
    EXPECT_EQ (question.confirmButton.getBounds(), juce::Rectangle<int> (102, 146, 128, 32));
    EXPECT_EQ (question.cancelButton.getBounds(), juce::Rectangle<int> (250, 146, 128, 32));
    EXPECT_EQ (question.messageLabel.getBounds(), juce::Rectangle<int> (14, 46, 452, 88));

    const auto headerWidth = measureTextWidth ("Lumbrex  |", makeMontserratBoldFont (16.0f));
    // The lower bound makes sure a real width was measured, so the bounds below are not compared
    // against a zero width.
    EXPECT_GT (headerWidth, 50);
    // The header label is its text width plus 10 px of padding, 28 high at (12, 6).
    EXPECT_EQ (question.headerLabel.getBounds(), juce::Rectangle<int> (12, 6, headerWidth + 10, 28));
    EXPECT_EQ (question.titleLabel.getX(), 12 + headerWidth + 10) << "the title starts 10 px after the header text";
    EXPECT_EQ (question.titleLabel.getRight(), 480 - 12);

    // At zero size the layout must not throw, and the message width ends at 0 instead of going
    // negative.
    question.setSize (0, 0);
    EXPECT_NO_THROW (question.resized());
    EXPECT_EQ (question.messageLabel.getWidth(), 0);
}

TEST (DialogContents, MeasuredWidthIgnoresSurroundingSpaceAndGrowsWithTheText)
{
    const auto font = makeMontserratMediumFont (16.0f);
    // Empty text measures 0, and spaces around the text are trimmed before measuring.
    EXPECT_EQ (measureTextWidth ("", font), 0);
    EXPECT_EQ (measureTextWidth ("  Word  ", font), measureTextWidth ("Word", font));
    EXPECT_GT (measureTextWidth ("Wider words", font), measureTextWidth ("Wider", font));
    // Doubling the font size is expected to more than half again the width of the same word.
    EXPECT_GT (measureTextWidth ("Word", makeMontserratMediumFont (32.0f)), measureTextWidth ("Word", font) * 3 / 2);
}

TEST (DialogContents, PresetNameLayoutFollowsTheMeasuredMessage)
{
    struct Case { const char* message; };
    const Case cases[] = { { "Enter a name for the new preset" }, { "Two\nlines" }, { "One\ntwo\nthree\nfour lines" } };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.message);
        PresetNameContent content ("Save Preset", c.message, "Default");
        // The content sets its own size of 640 x 224 when it is built, before any setSize call.
        ASSERT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 640, 224));
        content.resized();

        // 616 is 640 less the 12 px margin on each side, the label's x.
        const auto th = content.messageLabel.getTextHeightForWidth (616);
        // The message block is the text height plus 12, clamped to 36..48; a text height of 23
        // gives 35, which is raised to 36.
        const auto block = juce::jlimit (36, 48, th + 12);
        // Whatever 224 px leaves after 48 px at the top, the block and 94 px for the field and
        // buttons is split in two and put above; with a 36 px block this is (224 - 48 - 36 - 94) /
        // 2 = 23, and the zero floor keeps a tall block from moving up.
        const auto offset = juce::jmax ((224 - 48 - block - 94) / 2, 0);
        EXPECT_EQ (content.messageLabel.getBounds(), juce::Rectangle<int> (12, 54 + offset, 616, block - 12));
        // The field starts 2 px below the end of the block (56 + offset + block), so it moves
        // together with the message.
        EXPECT_EQ (content.textEditor.getBounds(), juce::Rectangle<int> (24, 56 + offset + block, 592, 32));
        // The buttons are fixed at y 170 whatever the message, centred as (640 - 276) / 2 = 182.
        EXPECT_EQ (content.confirmButton.getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
        EXPECT_EQ (content.cancelButton.getBounds(), juce::Rectangle<int> (330, 170, 128, 32));
        EXPECT_EQ (content.confirmButton.getButtonText(), "SAVE");
        EXPECT_EQ (content.cancelButton.getButtonText(), "CANCEL");
    }

    // One line of Montserrat 15 is 23 high with its padding: the layout in numbers.
    PresetNameContent content ("Save Preset", "Enter a name for the new preset", "Default");
    // Checked only when the font gives this line height, so other text metrics skip the check
    // instead of failing it; traced, 23 gives block 36, offset 23, label y 54 + 23 = 77 with
    // height 24, and field y 56 + 23 + 36 = 115.
    if (content.messageLabel.getTextHeightForWidth (616) == 23)
    {
        EXPECT_EQ (content.messageLabel.getBounds(), juce::Rectangle<int> (12, 77, 616, 24));
        EXPECT_EQ (content.textEditor.getBounds(), juce::Rectangle<int> (24, 115, 592, 32));
    }
}

TEST (DialogContents, TheNameFieldShowsItsTextCentredOnARoundedBar)
{
    PresetNameContent content ("Save Preset", "Enter a name for the new preset", "Default");
    // The dialog's own look-and-feel styles the field; it is cleared at the end, before the
    // content and the look-and-feel it owns are destroyed.
    content.setLookAndFeel (&content.dialogLookAndFeel);
    auto& field = content.textEditor;
    EXPECT_EQ (field.getText(), "Default");
    EXPECT_FALSE (field.isMultiLine());
    EXPECT_EQ (field.getFont().getTypefacePtr(), getMontserratMediumTypeface());

    const auto image = renderComponent (field);
    // The fully transparent top-left corner shows the bar is rounded.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded";
    // (5, 16) lies at mid-height to the left of any text, so it shows the bar's fill.
    EXPECT_EQ (image.getPixelAt (5, 16), juce::Colour (0xff2d2d2d));
    // Pixels brighter than 0.8 count as text drawn on the dark fill.
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.8f; };
    // The 592 px field is split into two 296 px halves, and text in both halves shows it crosses
    // the centre.
    const auto left = countPixels (image, { 0, 0, 296, 32 }, isText);
    const auto right = countPixels (image, { 296, 0, 296, 32 }, isText);
    EXPECT_GT (left, 10);
    EXPECT_GT (right, 10) << "the text sits across the centre";
    // No text in the first 150 px shows the name is centred, not aligned to the left.
    EXPECT_EQ (countPixels (image, { 0, 0, 150, 32 }, isText), 0) << "not at the left edge";

    content.setLookAndFeel (nullptr);
}

TEST (DialogContents, TheFieldsPopupMenuUsesTheEmbeddedTypeface)
{
    QelDialogLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefacePtr(), getMontserratMediumTypeface());

    // Drawn through the look-and-feel, a menu item comes out exactly as the same text in
    // Montserrat, and not as in JUCE's default typeface.
    const auto drawItem = [&] (juce::LookAndFeel& lnf)
    {
        // Draws one active, unhighlighted item without a tick, submenu, icon or colour into a 200
        // x 24 image.
        return renderWith (200, 24, [&] (juce::Graphics& g)
        {
            lnf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, false, false, "Select All", {}, nullptr, nullptr);
        });
    };

    juce::LookAndFeel_V4 plainLookAndFeel;
    const auto embedded = drawItem (lookAndFeel);
    const auto plain = drawItem (plainLookAndFeel);
    // Rendering the same item through the stock look-and-feel and finding the images differ shows
    // the embedded font is used for drawing, not only returned by getPopupMenuFont.
    EXPECT_FALSE (imagesMatch (embedded, plain, 16, 20)) << "the text differs from the default typeface's";
}
