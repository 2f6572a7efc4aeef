#pragma once

// The interface-scaling host: the editor the host sees. It shows the product editor (the content,
// laid out for one design size) at one of four interface-size steps, asks the host for the
// matching window size, and remembers a step the user picked once the host has really shown it.

#include "ResizeOcclusionProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace qelRescale
{
/** The interface-size steps in percent, ascending. 100 is the default, 75 the floor. */
inline constexpr std::array<int, 4> scaleSteps { 75, 100, 150, 200 };

bool isScaleStep (int percent) noexcept;

/** The options of the interface-size settings file for an application name such as
    "Rescale-VYN". */
juce::PropertiesFile::Options getSettingsOptions (const juce::String& applicationName);

/** The stored step: "percent" of the settings file, or 100 when the file is missing, unreadable or
    holds anything but one of the steps. */
int readStoredPercent (const juce::String& applicationName);

/** Replaces the display user area that the fit test sees while it lives (message thread only), so
    that tests can put the interface on a display of any size. Overrides nest. */
class ScopedUserAreaOverride
{
public:
    explicit ScopedUserAreaOverride (juce::Rectangle<int> userArea);
    ~ScopedUserAreaOverride();

private:
    std::optional<juce::Rectangle<int>> previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedUserAreaOverride)
};

//==============================================================================
/** Shows the content scaled to the outer editor, owns the resize button and the size menu, and
    runs the request-and-confirm cycle with the host. */
class Surface : public juce::Component,
                public juce::Timer,
                public juce::ComponentListener
{
public:
    using SizeCallback = std::function<void (int width, int height)>;

    Surface (std::unique_ptr<juce::AudioProcessorEditor> content, const juce::String& id, juce::Font menuFont,
             SizeCallback sizeCallback);
    ~Surface() override;

    //==============================================================================
    class ResizeButton : public juce::Button,
                         public juce::Timer
    {
    public:
        ResizeButton();
        ~ResizeButton() override;

        void setOcclusionProvider (ResizeOcclusionProvider* provider) noexcept { occlusionProvider = provider; }
        void setMenuOpen (bool isOpen) noexcept { menuOpen = isOpen; }
        bool isMenuOpen() const noexcept { return menuOpen; }

        /** The part of the button that the content draws over, in the button's coordinates. */
        juce::Rectangle<int> getOccludedLocalArea() const;

        void updateHoverAmount();
        void setHoverTarget();
        float getHoverAmount() const noexcept { return hoverAmount; }

        bool hitTest (int x, int y) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void timerCallback() override;

    private:
        ResizeOcclusionProvider* occlusionProvider = nullptr;
        juce::Path glyph;
        bool pressStartedHere = false;
        bool menuOpen = false;
        float hoverAmount = 0.0f, hoverStart = 0.0f, hoverTarget = 0.0f;
        double hoverStartTime = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeButton)
    };

    /** One step of the size menu. */
    class Row : public juce::Button,
                public juce::Timer
    {
    public:
        Row (int step, bool isCurrent, bool isFirst, bool isLast, juce::Font font);

        int getStep() const noexcept { return step; }
        void setCurrent (bool isCurrent) noexcept { current = isCurrent; }
        bool isCurrent() const noexcept { return current; }
        bool isFirst() const noexcept { return first; }
        bool isLast() const noexcept { return last; }
        float getHoverAmount() const noexcept { return hoverAmount; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void timerCallback() override;

    private:
        void startHoverFade (float target);

        int step;
        bool current, first, last;
        juce::Font font;
        float hoverAmount = 0.0f, hoverStart = 0.0f, hoverTarget = 0.0f;
        juce::uint32 hoverStartTime = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    class Menu : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        std::vector<std::unique_ptr<Row>> rows;
    };

    class MenuBox : public juce::CallOutBox
    {
    public:
        MenuBox (Menu& menu, juce::Rectangle<int> pointTo, juce::Component* parent, Surface& owner);
        bool keyPressed (const juce::KeyPress&) override;
        void inputAttemptWhenModal() override;

    private:
        Surface* surface;
    };

    class MenuLook : public juce::LookAndFeel_V4
    {
    public:
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
    };

    enum MenuState
    {
        menuClosed = 0,
        menuOpening = 1,
        menuOpen = 2,
        menuClosing = 3
    };

    //==============================================================================
    bool scaleStepFits (int percent) const;
    int getHostAppliedPercent() const;
    void applyScalePercent (int percent, bool storeOnConfirmation);

    void showScaleMenu();
    void closeScaleMenu();
    void dismissScaleMenu();
    void fadeScaleMenuTo (float targetAlpha);
    void positionScaleMenu();

    void resized() override;
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    //==============================================================================
    juce::AudioProcessorEditor* getContent() const noexcept { return content.get(); }
    ResizeButton& getResizeButton() noexcept { return resizeButton; }
    MenuBox* getMenuBox() const noexcept { return menuBox.get(); }
    Menu* getMenu() const noexcept { return menu.get(); }
    int getMenuState() const noexcept { return menuState; }
    const juce::String& getApplicationName() const noexcept { return applicationName; }
    int getStoredPercent() const noexcept { return storedPercent; }
    int getCurrentPercent() const noexcept { return currentPercent; }
    int getRequestedPercent() const noexcept { return requestedPercent; }
    juce::Point<int> getDesignSize() const noexcept { return { designWidth, designHeight }; }

private:
    void advanceMenuFade();
    void callSizeCallbackFor (int percent);
    std::optional<juce::Rectangle<int>> userAreaForStepTest() const;

    MenuLook menuLook;
    std::unique_ptr<juce::AudioProcessorEditor> content;
    juce::String applicationName;
    juce::Font menuFont;
    SizeCallback sizeCallback;
    ResizeButton resizeButton;
    int menuState = menuClosed;
    float menuFadeStart = 0.0f, menuFadeTarget = 0.0f;
    double menuFadeStartTime = 0.0;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<MenuBox> menuBox;
    juce::WeakReference<juce::Component> menuBoxRef;
    int storedPercent = 100;
    int currentPercent = 0;
    int requestedPercent = 0;
    int designWidth = 0, designHeight = 0;
    bool storeOnConfirm = false;
    bool confirmationSeen = false;
    bool downgradePending = false;
    juce::uint32 requestTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surface)
};

//==============================================================================
/** The editor the host receives. It owns the Surface, which owns the product editor. */
class Editor : public juce::AudioProcessorEditor,
               public juce::Timer
{
public:
    /** Takes ownership of the content. The id names the settings file ("Rescale-" + id). */
    Editor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor> content,
            const juce::String& id, juce::Font menuFont);
    ~Editor() override;

    void resized() override;
    void setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo) override;
    int getControlParameterIndex (juce::Component&) override;
    bool supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable) override;
    void timerCallback() override;

    Surface& getSurface() noexcept { return surface; }

private:
    Surface surface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

//==============================================================================
/** Paints the seams between buttons that are joined edge to edge. It shares its parent with the
    paired components, lies at that parent's origin and behind them; the owner fills in the pairs. */
class JoinedUnderlay : public juce::Component
{
public:
    struct Pair
    {
        juce::Component* left = nullptr;
        juce::Component* right = nullptr;
    };

    void paint (juce::Graphics&) override;

    std::array<Pair, 3> pairs {};
    juce::Colour seamColour { 0x00000000 };
};
} // namespace qelRescale
