/*
 * Builds the content of the preset call-out menu: a ListBox whose model is PresetCalloutContent
 * and whose rows come from a flat item list. Section headers collapse or expand the presets that
 * follow them, and a click on a preset or action row runs the matching callback and then closes
 * the menu. items keeps the full list, while rows holds the currently visible subset; rebuildRows
 * regenerates rows from items and the section expansion map. That map belongs to the caller when
 * one is passed in, so expansion persists across openings. updateSize fits both this component and
 * its enclosing CallOutBox to the visible rows, and HoverListBox tracks the hovered row so
 * paintListBoxItem can highlight it.
 */
#include "PresetCalloutContent.h"

#include "ClickShield.h"
#include "EmbeddedTypefaces.h"
#include "ShadowPanel.h"

#include <presets/FactoryPresets.h>

namespace QelDialog
{
namespace
{
const juce::Colour white (0xffffffff);
const juce::Colour dark (0xff1c1c1c);
const juce::Colour hoverFill (0xd98e8e8e);
const juce::Colour panelBase (0xff4c4c4c);

// Headers and separators keep the menu open; presets, save and delete close it after acting.
bool closesTheMenu (PresetMenuItemKind kind)
{
    return kind == PresetMenuItemKind::preset || kind == PresetMenuItemKind::saveAction
        || kind == PresetMenuItemKind::deleteAction;
}
} // namespace

//==============================================================================
HoverListBox::HoverListBox (const juce::String& name)
    : juce::ListBox (name, nullptr)
{
}

// The listener is removed only when listenToRows attached it to a holder that still exists.
HoverListBox::~HoverListBox()
{
    if (rowMouseListenerAdded && rowHolder != nullptr)
        rowHolder->removeMouseListener (this);
}

void HoverListBox::listenToRows()
{
    // listenToRows runs from the constructor and from every resized, but attaches only once, as
    // soon as the viewport has a viewed component.
    if (rowMouseListenerAdded)
        return;

    if (auto* listViewport = getViewport())
    {
        if (auto* holder = listViewport->getViewedComponent())
        {
            // Rows are components of their own; this is how their mouse moves reach the list.
            holder->addMouseListener (this, true);
            rowHolder = holder;
            rowMouseListenerAdded = true;
        }
    }
}

void HoverListBox::updateHoverRow (const juce::MouseEvent& e)
{
    // Events from row components arrive in the row's coordinates, so they are converted to the
    // list's coordinates before the row lookup.
    const auto position = e.getEventRelativeTo (this).getPosition();
    const auto row = getRowContainingPosition (position.x, position.y);

    // Only a change of row repaints anything; both the old and the new row are repainted so the
    // highlight moves.
    if (row == hoverRow)
        return;

    const auto old = hoverRow;
    hoverRow = row;

    if (old >= 0)
        repaintRow (old);

    if (row >= 0)
        repaintRow (row);
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent& e)
{
    // Moving between rows exits one row component and enters the next; only leaving the list
    // itself clears the hover.
    if (reallyContains (e.getEventRelativeTo (this).getPosition(), false))
        return;

    // hoverRow is reset to -1 first so that the repaint draws the row without its highlight.
    if (hoverRow != -1)
    {
        const auto old = hoverRow;
        hoverRow = -1;
        repaintRow (old);
    }

    // The callback is copied before it is called, so it still runs if the call changes
    // onMouseExit.
    if (auto callback = onMouseExit)
        callback();
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The list hears its rows' events twice: once as they bubble up through the viewport, which
    // scrolls for them, and again as their deep mouse listener. Only the first may scroll.
    if (e.eventComponent != this)
        return;

    bool usedHorizontally = false;

    // A horizontal delta goes to the horizontal bar only when that bar is shown.
    if (! juce::approximatelyEqual (wheel.deltaX, 0.0f) && getHorizontalScrollBar().isVisible())
    {
        getHorizontalScrollBar().mouseWheelMove (e, wheel);
        usedHorizontally = true;
    }

    // A vertical delta with a visible vertical bar returns right away, so the event is not also
    // passed up.
    if (! juce::approximatelyEqual (wheel.deltaY, 0.0f) && getVerticalScrollBar().isVisible())
    {
        getVerticalScrollBar().mouseWheelMove (e, wheel);
        return;
    }

    // When neither bar took the wheel, Component's default handling passes the event on to the
    // parent.
    if (! usedHorizontally)
        juce::Component::mouseWheelMove (e, wheel);
}

void HoverListBox::resized()
{
    // The base layout runs first, so the viewport and its viewed component exist before
    // listenToRows looks for them.
    juce::ListBox::resized();
    listenToRows();
}

//==============================================================================
PresetCalloutContent::PresetCalloutContent (std::vector<PresetMenuItem> itemsToShow,
                                            std::function<void (const juce::String&)> selectCallback,
                                            std::function<void()> saveCallback,
                                            std::function<void()> deleteCallback,
                                            bool deleteAllowed,
                                            PresetSectionExpansion* expansion,
                                            std::function<void()> closeCallback)
    : rows (std::move (itemsToShow)),
      items (rows),
      sectionExpanded (expansion),
      onClose (std::move (closeCallback)),
      onSelect (std::move (selectCallback)),
      onSave (std::move (saveCallback)),
      onDelete (std::move (deleteCallback)),
      canDelete (deleteAllowed)
{
    setOpaque (false);

    addAndMakeVisible (list);
    list.setModel (this);
    list.setMultipleSelectionEnabled (false);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ffffff));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
    // Rows may not exist yet at this point; if so, the attachment happens on the list's first
    // resize.
    list.listenToRows();

    // A newly seen section starts expanded.
    for (const auto& item : items)
        if (item.kind == PresetMenuItemKind::sectionHeader)
            sections().emplace (sectionKey (item), true); // keeps an entry from an earlier opening

    rebuildRows();

    // The selection is set now, but scrolling waits for resized, when the list has real bounds.
    const auto current = currentPresetRow();

    if (current >= 0)
    {
        list.selectRow (current, true, true);
        scrollToCurrentPending = true;
    }

    setWantsKeyboardFocus (true);
}

PresetCalloutContent::~PresetCalloutContent()
{
    // The model is detached first so the list makes no calls into this object while it is being
    // destroyed.
    list.setModel (nullptr);
    onClose = nullptr;
    onSelect = nullptr;
    onSave = nullptr;
    onDelete = nullptr;
}

const juce::String& PresetCalloutContent::factoryUpdateNotice()
{
    static const juce::String text ("Some factory presets couldn't be updated. If this continues, contact support.");
    return text;
}

PresetSectionExpansion& PresetCalloutContent::sections()
{
    // With no external map, expansion lasts only as long as this content.
    return sectionExpanded != nullptr ? *sectionExpanded : ownSectionExpanded;
}

const PresetSectionExpansion& PresetCalloutContent::sections() const
{
    return sectionExpanded != nullptr ? *sectionExpanded : ownSectionExpanded;
}

juce::String PresetCalloutContent::sectionKey (const PresetMenuItem& header)
{
    // A header with an empty id is keyed by its label, so two such headers with the same label
    // share one expansion state.
    return header.id.isNotEmpty() ? header.id : header.label;
}

bool PresetCalloutContent::isSectionExpanded (const PresetMenuItem& header) const
{
    const auto& map = sections();
    const auto found = map.find (sectionKey (header));
    // A section missing from the map counts as expanded.
    return found == map.end() || found->second;
}

void PresetCalloutContent::toggleSection (const PresetMenuItem& header)
{
    const auto key = sectionKey (header);
    sections()[key] = ! isSectionExpanded (header);
    // The key is saved so that rebuildRows scrolls the toggled header to the top of the view.
    pendingSectionKey = key;
    rebuildRows();
}

int PresetCalloutContent::currentPresetRow() const
{
    // The index refers to visible rows, so it is -1 when the current preset is hidden in a
    // collapsed section.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == PresetMenuItemKind::preset && rows[i].isCurrent)
            return (int) i;

    return -1;
}

void PresetCalloutContent::rebuildRows()
{
    auto* viewport = list.getViewport();
    // The view position is saved before the rows change, so toggling a section does not jump the
    // list.
    auto position = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();

    rows.clear();
    // Presets before the first header are always shown. Each header then sets the visibility of
    // the presets up to the next header.
    bool showPresets = true;

    for (const auto& item : items)
    {
        if (item.kind == PresetMenuItemKind::sectionHeader)
        {
            rows.push_back (item);
            showPresets = isSectionExpanded (item);
        }
        else if (item.kind != PresetMenuItemKind::preset || showPresets)
        {
            rows.push_back (item);
        }
    }

    // The list must know the new row count before updateSize measures it.
    list.updateContent();
    updateSize();

    if (pendingSectionKey.isNotEmpty())
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].kind == PresetMenuItemKind::sectionHeader && sectionKey (rows[i]) == pendingSectionKey)
            {
                // A header at visible row 6 moves the view top to 6 * rowHeight.
                position.y = (int) i * rowHeight;
                break;
            }
        }

        pendingSectionKey.clear();
    }

    if (viewport != nullptr)
        viewport->setViewPosition (position);

    const auto current = currentPresetRow();

    // The current preset is selected again if visible; otherwise no row stays selected.
    if (current >= 0)
        list.selectRow (current, true, true);
    else
        list.deselectAllRows();

    repaint();
}

void PresetCalloutContent::updateSize()
{
    // The 8 px added equals the 4 px inset that resized leaves at the top and at the bottom; more
    // rows than maxVisibleRows scroll.
    const auto height = rowHeight * juce::jmin ((int) rows.size(), maxVisibleRows) + 8;
    // A menuWidth of zero or less keeps the current width.
    const auto width = menuWidth > 0 ? menuWidth : getWidth();

    if (getWidth() != width || getHeight() != height)
        setSize (width, height);

    // Outside a CallOutBox only this component is resized.
    auto* box = findParentComponentOfClass<juce::CallOutBox>();

    if (box == nullptr)
        return;

    if (box->getWidth() != width || box->getHeight() != height)
        box->setSize (width, height);

    // The box is pinned to the anchor only when both coordinates are zero or more.
    if (anchorX >= 0 && anchorY >= 0)
    {
        const juce::Point<int> anchor (anchorX, anchorY);
        box->setTopLeftPosition (anchor);

        // The box places itself again once it has been laid out; put it back where it belongs.
        delayedCalls.callAfterDelay (1, [safeBox = juce::Component::SafePointer<juce::Component> (box), anchor]
        {
            // The SafePointer lets the delayed call do nothing if the box has been deleted by
            // then.
            if (safeBox != nullptr)
                safeBox->setTopLeftPosition (anchor);
        });
    }
}

void PresetCalloutContent::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 8, 0);
    const auto innerHeight = juce::jmax (getHeight() - 8, 0);

    // The flag is read on every resize, so the notice appears or disappears with the next layout.
    if (factoryPresetsUpdateFailed.load())
    {
        // JUCE 7 resolves a font without a typeface through the default look-and-feel only, so
        // the notice is given the embedded typeface itself.
        addAndMakeVisible (noticeLabel);
        noticeLabel.setFont (makeMontserratMediumFont (14.0f));
        noticeLabel.setColour (juce::Label::textColourId, white);
        noticeLabel.setText (factoryUpdateNotice(), juce::dontSendNotification);

        // The notice takes at most half of the inner height; with an inner height of 300 it gets
        // up to 150 px, and the list gets the rest.
        const auto noticeHeight = juce::jmin (noticeLabel.getTextHeightForWidth (innerWidth), innerHeight / 2, innerHeight);
        noticeLabel.setBounds (4, 4, innerWidth, noticeHeight);
        list.setBounds (4, noticeHeight + 4, innerWidth, innerHeight - noticeHeight);
    }
    else
    {
        noticeLabel.setVisible (false);
        list.setBounds (4, 4, innerWidth, innerHeight);
    }

    // The flag is cleared at once, so the scroll happens only on the first resize after
    // construction.
    if (scrollToCurrentPending)
    {
        scrollToCurrentPending = false;
        const auto current = currentPresetRow();

        if (current >= 0)
        {
            list.selectRow (current, true, true);

            // The current row is placed one row below the top; for row 5 the view starts at 4 *
            // rowHeight, leaving the preset above it visible.
            if (auto* viewport = list.getViewport())
                viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (current - 1, 0) * rowHeight);
            else
                list.scrollToEnsureRowIsOnscreen (current);
        }
    }
}

void PresetCalloutContent::paint (juce::Graphics& g)
{
    auto style = getTintedShadowPanelStyle (panelBase);
    style.cornerSize = cornerSize;
    drawShadowPanel (g, getLocalBounds().toFloat(), style, *shadowImages);
}

int PresetCalloutContent::getNumRows()
{
    return (int) rows.size();
}

void PresetCalloutContent::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool rowIsSelected)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    const auto& item = rows[(size_t) row];
    const auto kind = item.kind;

    juce::Colour background = juce::Colours::transparentBlack;

    // The current preset is highlighted first; save, and delete when allowed, are highlighted when
    // selected; other menu-closing rows are highlighted only on hover.
    if (kind == PresetMenuItemKind::preset && item.isCurrent)
        background = dark;
    else if ((kind == PresetMenuItemKind::saveAction && rowIsSelected)
             || (kind == PresetMenuItemKind::deleteAction && rowIsSelected && canDelete))
        background = dark;
    else if (closesTheMenu (kind) && row == list.getHoverRow())
        background = hoverFill;

    if (! background.isTransparent())
    {
        g.setColour (background);
        // The fill is inset 4 px on each side and 2 px at top and bottom, so adjacent highlights
        // stay apart.
        g.fillRoundedRectangle (4.0f, 2.0f, (float) juce::jmax (w - 8, 0), (float) juce::jmax (h - 4, 0), cornerSize);
    }

    // o is the row width minus a 20 px margin; text and icons are placed within it.
    const auto o = juce::jmax (w - 20, 0);
    const auto fullHeight = juce::jmax (h, 0);

    switch (kind)
    {
        case PresetMenuItemKind::sectionHeader:
            g.setFont (makeMontserratBoldFont (18.0f));
            g.setColour (white);
            // The label stops 26 px short of o, which leaves room for the folder icon drawn at o -
            // 10.
            g.drawText (item.label, 10, 0, o - juce::jmin (o, 26), fullHeight, juce::Justification::centredLeft, true);
            // An expanded section draws its icon at 0.9 opacity and a collapsed one at 0.45.
            drawFolderIcon (g, (float) (o - 10), 6.0f, 20.0f, (float) juce::jmax (h - 12, 0), isSectionExpanded (item) ? 0.9f : 0.45f);
            break;

        case PresetMenuItemKind::preset:
            g.setFont (makeMontserratMediumFont (17.0f));
            g.setColour (white);

            if (item.isCurrent)
            {
                const auto mark = juce::jmin (o, 16);
                drawCheckMark (g, 12.0f, 6.0f, (float) juce::jmax (mark - 4, 0), (float) juce::jmax (h - 12, 0));
                g.setColour (white);
                // drawCheckMark sets its own colour, so white is set again before the label is
                // drawn.
                g.drawText ("  " + item.label, mark + 10, 0, o - mark, fullHeight, juce::Justification::centredLeft, true);
            }
            else
            {
                // The leading spaces push the text of unchecked presets roughly to where checked
                // labels start.
                g.drawText ("       " + item.label, 10, 0, o, fullHeight, juce::Justification::centredLeft, true);
            }
            break;

        case PresetMenuItemKind::separator:
            g.setColour (juce::Colours::black);
            g.drawLine (8.0f, (float) h / 2.0f, (float) (w - 8), (float) h / 2.0f, 1.0f);
            break;

        case PresetMenuItemKind::saveAction:
            g.setFont (makeMontserratMediumFont (17.0f));
            g.setColour (white);
            g.drawText ("Save Preset", 10, 0, o, fullHeight, juce::Justification::centredLeft, true);
            break;

        case PresetMenuItemKind::deleteAction:
            g.setFont (makeMontserratMediumFont (17.0f));
            // Deletion that is not allowed is shown in the dark colour; the click still closes the
            // menu.
            g.setColour (canDelete ? white : dark);
            g.drawText ("Delete Current Preset", 10, 0, o, fullHeight, juce::Justification::centredLeft, true);
            break;
    }
}

void PresetCalloutContent::closeIfAlive (const juce::WeakReference<juce::Component>& content)
{
    // The weak reference is null if a callback has already deleted this content, so closing is
    // skipped rather than called on a destroyed object.
    if (auto* alive = dynamic_cast<PresetCalloutContent*> (content.get()))
        if (auto close = alive->onClose) // a copy: closing deletes the content
            close();
}

void PresetCalloutContent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    const auto item = rows[(size_t) row]; // a copy: the rows go with the content
    // The weak reference is taken before any callback runs, because a callback may delete this
    // content.
    const juce::WeakReference<juce::Component> self (this);

    if (closesTheMenu (item.kind))
    {
        // The second click of a double-click must not fall through to the control beneath once
        // the call-out is gone.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            Lumbrex::ui::ClickShield::cover (*box);
        else
            Lumbrex::ui::ClickShield::cover (*this);
    }

    switch (item.kind)
    {
        case PresetMenuItemKind::sectionHeader:
            // toggleSection reselects the current preset; the deselect after it leaves no row
            // selected after a header click.
            toggleSection (item);
            list.deselectAllRows();
            break;

        case PresetMenuItemKind::separator:
            list.deselectAllRows();
            break;

        case PresetMenuItemKind::preset:
        {
            list.selectRow (row, true, true);
            // The callback is copied so it stays valid even if calling it destroys this content.
            auto select = onSelect;

            if (select)
                select (item.id);

            closeIfAlive (self);
            break;
        }

        case PresetMenuItemKind::saveAction:
        {
            auto save = onSave;

            if (save)
                save();

            closeIfAlive (self);
            break;
        }

        case PresetMenuItemKind::deleteAction:
        {
            // The callback runs only when deletion is allowed, but the menu closes either way.
            if (canDelete)
            {
                auto remove = onDelete;

                if (remove)
                    remove();
            }

            closeIfAlive (self);
            break;
        }
    }
}

//==============================================================================
void drawCheckMark (juce::Graphics& g, float x, float y, float w, float h)
{
    // The tick is three points given as fractions of the box, stroked 2 px wide with rounded joins
    // and ends.
    juce::Path mark;
    mark.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    mark.lineTo (x + 0.4f * w, y + 0.8f * h);
    mark.lineTo (x + 0.85f * w, y + 0.2f * h);
    g.setColour (white);
    g.strokePath (mark, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFolderIcon (juce::Graphics& g, float x, float y, float w, float h, float opacity)
{
    // The icon is a square of side min(w, h) centred in the box. With w = 20 and h = 18, m is 18,
    // x0 is x + 1, and r is min(3.24, 3) = 3.
    const auto m = juce::jmin (w, h);
    const auto r = juce::jmin (0.18f * m, 3.0f);
    const auto x0 = x + (w - m) * 0.5f;
    const auto y0 = y + (h - m) * 0.5f;
    const auto bodyTop = y0 + 0.33f * m;

    juce::Path icon;
    icon.startNewSubPath (x0 + r, bodyTop);
    icon.lineTo (x0 + 0.1f * m, bodyTop);
    // The tab rises to 18% of the side between 20% and 65% across, above a body that starts at
    // 33%.
    icon.lineTo (x0 + 0.2f * m, y0 + 0.18f * m);
    icon.lineTo (x0 + 0.65f * m, y0 + 0.18f * m);
    icon.lineTo (x0 + 0.75f * m, bodyTop);
    icon.lineTo (x0 + m - r, bodyTop);
    icon.quadraticTo (x0 + m, bodyTop, x0 + m, bodyTop + r);
    icon.lineTo (x0 + m, y0 + m - r);
    icon.quadraticTo (x0 + m, y0 + m, x0 + m - r, y0 + m);
    icon.lineTo (x0 + r, y0 + m);
    icon.quadraticTo (x0, y0 + m, x0, y0 + m - r);
    icon.lineTo (x0, bodyTop + r);
    icon.quadraticTo (x0, bodyTop, x0 + r, bodyTop);
    icon.closeSubPath();

    g.setColour (white.withAlpha (opacity));
    g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace QelDialog
