#pragma once

#include "DelayedCallbacks.h"
#include "ModalMessageLabel.h"
#include "ShadowPanel.h"

#include <functional>
#include <map>
#include <vector>

/** What a row of the preset menu is. */
enum class PresetMenuItemKind
{
    sectionHeader = 0, // a folder heading; a click expands or collapses the folder
    preset = 1,        // one preset; a click loads it
    separator = 2,     // a thin line, no action
    saveAction = 3,    // "Save Preset"
    deleteAction = 4   // "Delete Current Preset"
};

/** One row of the preset menu, as the editor builds it. */
struct PresetMenuItem
{
    PresetMenuItemKind kind = PresetMenuItemKind::preset;
    juce::String id;     // header: the folder (its section key); preset: the id a click loads
    juce::String label;  // the text of headers and presets; empty for the other rows
    bool isCurrent = false;
};

/** Which sections of the preset menu are expanded, by section key; an absent key counts as
    expanded. The editor keeps one for its lifetime, so a collapsed folder stays collapsed. */
using PresetSectionExpansion = std::map<juce::String, bool>;

namespace QelDialog
{
/** A list box that knows which row is under the mouse, also while the mouse is over a row's own
    component. */
class HoverListBox : public juce::ListBox
{
public:
    explicit HoverListBox (const juce::String& name);
    ~HoverListBox() override;

    int getHoverRow() const noexcept { return hoverRow; }

    /** Listens to the rows' mouse events once the viewport has its content. */
    void listenToRows();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    std::function<void()> onMouseExit;

private:
    void updateHoverRow (const juce::MouseEvent& e);

    bool rowMouseListenerAdded = false;
    juce::Component::SafePointer<juce::Component> rowHolder;
    int hoverRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
};

/** The preset menu inside its call-out: folder sections that collapse, the presets, a separator
    and the save and delete actions, with a notice above the list when the factory presets could
    not be updated. A row action runs its callback and then closes the call-out; either callback
    may delete this content. */
class PresetCalloutContent : public juce::Component,
                             public juce::ListBoxModel
{
public:
    static constexpr int rowHeight = 28;
    static constexpr int maxVisibleRows = 10;
    static constexpr float cornerSize = 12.0f;

    PresetCalloutContent (std::vector<PresetMenuItem> items,
                          std::function<void (const juce::String&)> onSelect,
                          std::function<void()> onSave,
                          std::function<void()> onDelete,
                          bool canDelete,
                          PresetSectionExpansion* sectionExpanded,
                          std::function<void()> onClose);
    ~PresetCalloutContent() override;

    // Where the caller wants the call-out's top-left corner (-1: no wish), and its width
    // (0 or less: keep the current one).
    int anchorX = -1;
    int anchorY = -1;
    int menuWidth = 0;

    bool isSectionExpanded (const PresetMenuItem& header) const;
    void toggleSection (const PresetMenuItem& header);
    void rebuildRows();
    void updateSize();

    const std::vector<PresetMenuItem>& getRows() const noexcept { return rows; }
    HoverListBox& getList() noexcept { return list; }
    Lumbrex::ui::ModalMessageLabel& getNoticeLabel() noexcept { return noticeLabel; }

    static const juce::String& factoryUpdateNotice();

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

private:
    PresetSectionExpansion& sections();
    const PresetSectionExpansion& sections() const;
    static juce::String sectionKey (const PresetMenuItem& header);
    int currentPresetRow() const;
    static void closeIfAlive (const juce::WeakReference<juce::Component>& content);

    Lumbrex::ui::ModalMessageLabel noticeLabel;
    std::vector<PresetMenuItem> rows;
    std::vector<PresetMenuItem> items;
    PresetSectionExpansion* sectionExpanded = nullptr;
    PresetSectionExpansion ownSectionExpanded;
    std::function<void()> onClose;
    std::function<void (const juce::String&)> onSelect;
    std::function<void()> onSave;
    std::function<void()> onDelete;
    bool canDelete = false;
    bool scrollToCurrentPending = false;
    juce::String pendingSectionKey;
    HoverListBox list { "PresetList" };
    Lumbrex::ui::DelayedCallbacks delayedCalls;
    SharedShadowImageCache shadowImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
};

/** The check mark of the current preset and the folder icon of a section header. */
void drawCheckMark (juce::Graphics& g, float x, float y, float w, float h);
void drawFolderIcon (juce::Graphics& g, float x, float y, float w, float h, float opacity);
} // namespace QelDialog
