/*
 * Shows a product editor scaled to one of the scale steps, asks the host for the matching window
 * size, and saves the step once the host really shows it. applyScalePercent picks the largest step
 * that fits the display and sends its size through sizeCallback. It also records the request.
 * Surface's timer then compares what the host applied with that request, every idleTimerMs. The
 * request is confirmed after two matching ticks in a row, or treated as refused after
 * refusalTimeoutMs. Editor owns the Surface, passes parameter queries to the content, and keeps
 * passing the host context on to it.
 */
#include "InterfaceScaling.h"

#include "UiClock.h"

namespace qelRescale
{
namespace
{
constexpr int idleTimerMs = 200;
// How long a request may go unmatched by the host's window before the host is taken to have
// refused it.
constexpr juce::uint32 refusalTimeoutMs = 1500;
const juce::Identifier percentKey { "percent" };

// A function-local static shared by every Surface. It stays empty unless a ScopedUserAreaOverride
// is alive.
std::optional<juce::Rectangle<int>>& userAreaOverride()
{
    static std::optional<juce::Rectangle<int>> area;
    return area;
}
} // namespace

bool isScaleStep (int percent) noexcept
{
    for (auto step : scaleSteps)
        if (step == percent)
            return true;

    return false;
}

juce::PropertiesFile::Options getSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = "Lumbrex";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// Reads the file on each call. Any value that is not a step, such as 125, falls back to 100.
int readStoredPercent (const juce::String& applicationName)
{
    juce::PropertiesFile settings (getSettingsOptions (applicationName));
    const auto percent = settings.getIntValue (percentKey, 100);
    return isScaleStep (percent) ? percent : 100;
}

ScopedUserAreaOverride::ScopedUserAreaOverride (juce::Rectangle<int> userArea)
    : previous (userAreaOverride())
{
    // The constructor keeps the earlier override and the destructor puts it back, so nested
    // overrides unwind in reverse order.
    userAreaOverride() = userArea;
}

ScopedUserAreaOverride::~ScopedUserAreaOverride()
{
    userAreaOverride() = previous;
}

//==============================================================================
Surface::Surface (std::unique_ptr<juce::AudioProcessorEditor> contentToShow, const juce::String& id,
                  juce::Font font, SizeCallback callback)
    : content (std::move (contentToShow)),
      applicationName ("Rescale-" + id),
      menuFont (font),
      sizeCallback (std::move (callback))
{
    jassert (content != nullptr && sizeCallback != nullptr);

    addAndMakeVisible (*content);
    content->setTopLeftPosition (0, 0);
    // The design size is the content's own size, read once here. componentMovedOrResized updates
    // it whenever the content resizes itself.
    designWidth = content->getWidth();
    designHeight = content->getHeight();
    content->addComponentListener (this);

    addAndMakeVisible (resizeButton);
    // The cast yields null when the content does not implement ResizeOcclusionProvider.
    resizeButton.setOcclusionProvider (dynamic_cast<ResizeOcclusionProvider*> (content.get()));
    resizeButton.setWantsKeyboardFocus (false);
    resizeButton.onClick = [this]
    {
        if (menuState == menuOpening || menuState == menuOpen)
            closeScaleMenu();
        else
            showScaleMenu();
    };
    resizeButton.setTooltip ("Interface size");

    // Only read here; the Editor's constructor then applies this step.
    storedPercent = readStoredPercent (applicationName);
    startTimer (idleTimerMs);
}

Surface::~Surface()
{
    // The timer is stopped and the menu dismissed first, so no tick or menu callback reaches a
    // Surface that is being torn down. The listener is removed while the content still exists.
    stopTimer();
    dismissScaleMenu();
    content->removeComponentListener (this);
    resizeButton.onClick = nullptr;
    removeChildComponent (content.get());
}

//==============================================================================
std::optional<juce::Rectangle<int>> Surface::userAreaForStepTest() const
{
    // A live override takes precedence over the display the window is on.
    if (auto& area = userAreaOverride())
        return area;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        return display->userArea;

    return std::nullopt;
}

bool Surface::scaleStepFits (int percent) const
{
    // Before the window shows, nothing is known about the display: every step passes.
    if (! isShowing() || getPeer() == nullptr)
        return true;

    const auto screenBounds = getScreenBounds();

    if (screenBounds.getWidth() <= 0 || screenBounds.getHeight() <= 0)
        return true;

    const auto userArea = userAreaForStepTest();

    if (! userArea.has_value())
        return true;

    // The scale is the window's on-screen width per local pixel, covering any transform between
    // them. Worked example: design 800x500, scale 1, user area 1280x800 leaves 1248x728. 150 %
    // needs 1200x750, so it fails on height (72800 < 75000).
    const double scale = getWidth() < 1 ? 1.0 : (double) screenBounds.getWidth() / (double) getWidth();
    const double availableWidth = juce::jmax (userArea->getWidth() - 32, 0);
    const double availableHeight = juce::jmax (userArea->getHeight() - 72, 0);

    return availableWidth * 100.0 >= (double) percent * designWidth * scale
        && availableHeight * 100.0 >= (double) percent * designHeight * scale;
}

int Surface::getHostAppliedPercent() const
{
    // Expects the layout host window > outer editor > Surface. A result of 0 means no step matches
    // the current size.
    auto* outer = getParentComponent();
    auto* hostWindow = outer != nullptr ? outer->getParentComponent() : nullptr;

    if (outer == nullptr || hostWindow == nullptr || getPeer() == nullptr)
        return 0;

    auto width = outer->getWidth(), height = outer->getHeight();

    if (dynamic_cast<juce::AudioProcessorEditor*> (outer) != nullptr)
    {
        // What the host's window really holds, whatever transform lies between the two.
        const auto shown = outer->getLocalArea (hostWindow, hostWindow->getLocalBounds());
        width = shown.getWidth();
        height = shown.getHeight();
    }

    for (auto step : scaleSteps)
    {
        // The same integer truncation as callSizeCallbackFor, so a size the host applied exactly
        // compares equal.
        const auto a = designWidth * step / 100;
        const auto b = step * designHeight / 100;

        // The host's visible area may be off by one pixel from rounding, but the outer editor's
        // own size must match the step exactly.
        if (std::abs (a - width) <= 1 && std::abs (b - height) <= 1 && a == outer->getWidth() && b == outer->getHeight())
            return step;
    }

    return 0;
}

void Surface::callSizeCallbackFor (int percent)
{
    sizeCallback (percent * designWidth / 100, percent * designHeight / 100);
}

void Surface::applyScalePercent (int percent, bool storeOnConfirmation)
{
    if (! isScaleStep (percent))
        percent = 100;

    int result = 0;

    // Steps are ascending, so the last one that passes is the largest fitting step at or below the
    // request. For example, a request of 200 where only 100 fits gives 100; when nothing fits, the
    // result is 75.
    for (auto step : scaleSteps)
        if (step <= percent && scaleStepFits (step))
            result = step;

    if (result == 0)
        result = scaleSteps.front();

    requestedPercent = result;
    storeOnConfirm = storeOnConfirmation;
    confirmationSeen = false;
    requestTime = Lumbrex::ui::uiClock().getMillisecondCounter();

    callSizeCallbackFor (result);
}

//==============================================================================
void Surface::resized()
{
    // A host that shrinks or minimises the window to nothing would make the scale singular, and
    // every later mapping through the transform would divide by zero.
    if (content->getWidth() <= 0 || content->getHeight() <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The smaller ratio keeps the content whole in both directions. For example, an 800x500
    // content in a 1200x750 surface gives k = 1.5.
    const auto k = juce::jmin ((float) getHeight() / (float) content->getHeight(),
                               (float) getWidth() / (float) content->getWidth());

    content->setTopLeftPosition (0, 0);
    content->setScaleFactor (k);
    resizeButton.setTransform (juce::AffineTransform::scale (k));
    // The bounds are in unscaled content coordinates, and the button's transform scales them with
    // the content.
    resizeButton.setBounds (content->getWidth() - 36, content->getHeight() - 34, 28, 28);
}

void Surface::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (menuBox != nullptr && &component == menuBox.get())
    {
        positionScaleMenu();
        return;
    }

    if (&component != content.get() || ! wasResized)
        return;

    // setScaleFactor leaves getWidth unchanged, so only a real change of the content's own size
    // gets past this check.
    if (content->getWidth() == designWidth && content->getHeight() == designHeight)
        return;

    designWidth = content->getWidth();
    designHeight = content->getHeight();
    dismissScaleMenu();
    startTimer (idleTimerMs);

    // The step kept is the pending request first, then the confirmed step, then the stored one.
    const auto percent = requestedPercent != 0 ? requestedPercent
                       : currentPercent != 0   ? currentPercent
                                               : storedPercent;
    applyScalePercent (percent, storeOnConfirm);
    resized();
}

void Surface::timerCallback()
{
    if (menuBox != nullptr && ! isShowing())
    {
        dismissScaleMenu();
        startTimer (idleTimerMs);
    }

    if (menuBox != nullptr && (menuState == menuOpening || menuState == menuClosing))
        advanceMenuFade();

    // The call-out box stopped being modal without going through the fade, so it is closed here.
    if (menuBox != nullptr && menuState == menuOpen
        && ! juce::ModalComponentManager::getInstance()->isModal (menuBox.get()))
        closeScaleMenu();

    if (! isShowing() || getPeer() == nullptr)
        return;

    const auto applied = getHostAppliedPercent();

    if (requestedPercent != 0)
    {
        if (applied == requestedPercent)
        {
            // The first matching tick only marks the match. A second one in a row confirms it, so
            // a brief passing size is not taken as accepted. A mismatch in between resets the
            // mark.
            if (! confirmationSeen)
            {
                confirmationSeen = true;
                return;
            }

            currentPercent = storedPercent = applied;
            requestedPercent = 0;

            if (storeOnConfirm)
            {
                juce::PropertiesFile settings (getSettingsOptions (applicationName));
                settings.setValue (percentKey, applied);
                settings.saveIfNeeded();
            }

            storeOnConfirm = false;
        }
        else
        {
            confirmationSeen = false;

            // Unsigned subtraction gives the right elapsed time even when the millisecond counter
            // wraps.
            if (Lumbrex::ui::uiClock().getMillisecondCounter() - requestTime < refusalTimeoutMs)
                return;

            requestedPercent = 0;
            storeOnConfirm = false;

            // After a refusal, the surface adopts the step the host is showing and asks again for
            // the last confirmed size.
            if (applied != 0)
                currentPercent = applied;

            if (currentPercent != 0)
                callSizeCallbackFor (currentPercent);
        }
    }
    else if (applied != 0)
    {
        currentPercent = applied;
    }

    // The confirmed step no longer fits, for example after the window moved to a smaller display.
    // A step down is requested once, without storing, so the user's saved choice survives.
    // downgradePending blocks repeats until a fitting step is current.
    if (currentPercent > scaleSteps.front() && ! scaleStepFits (currentPercent) && ! downgradePending)
    {
        downgradePending = true;
        closeScaleMenu();
        applyScalePercent (currentPercent, false);
        return;
    }

    if (currentPercent != 0 && scaleStepFits (currentPercent))
        downgradePending = false;
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToEdit, std::unique_ptr<juce::AudioProcessorEditor> content,
                const juce::String& id, juce::Font menuFont)
    : juce::AudioProcessorEditor (processorToEdit),
      surface (std::move (content), id, menuFont, [this] (int width, int height) { setSize (width, height); })
{
    addAndMakeVisible (surface);
    // The restored step is applied without writing it back to the settings file.
    surface.applyScalePercent (surface.getStoredPercent(), false);
    startTimer (idleTimerMs);
}

Editor::~Editor()
{
    stopTimer();
}

void Editor::resized()
{
    surface.setBounds (0, 0, getWidth(), getHeight());
}

void Editor::setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
{
    surface.getContent()->setControlHighlight (info);
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    return surface.getContent()->getControlParameterIndex (component);
}

bool Editor::supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable)
{
    return surface.getContent()->supportsHostMIDIControllerPresence (hostMIDIControllerIsAvailable);
}

void Editor::timerCallback()
{
    // The host sets its context on the editor it received; the content asks the host through it.
    surface.getContent()->setHostContext (getHostContext());
}
} // namespace qelRescale
