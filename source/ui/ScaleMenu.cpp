// The parts of the scaling host that the user touches: the resize button, the size menu in its
// call-out box, and the seam painter of joined buttons.

#include "InterfaceScaling.h"

#include "UiClock.h"

namespace qelRescale
{
namespace
{
// The length of every fade here: the resize button's glow, the rows' hover fill and the menu's
// alpha. Progress is elapsed time over this, clamped to 1.
constexpr double fadeMs = 250.0;
// The timer interval while a fade runs, about sixty ticks a second.
constexpr int fadeTickMs = 16;
// The slower interval the surface timer is restarted at once a menu fade has finished.
constexpr int idleTimerMs = 200;
// With n rows the menu is n * 32 + 2 * 4 pixels high; five steps give 168.
constexpr int menuWidth = 80;
constexpr int rowHeight = 32;
constexpr int menuPadding = 4;

const juce::Colour menuBackground { 0xff383838 };
const juce::Colour rowHoverColour { 0xff4c4c4c };
const juce::Colour currentMarkColour { 0xffd366ac };
const juce::Colour currentTextColour { 0xfff2f0e9 };
const juce::Colour otherTextColour { 0xffa0a0a0 };

// The high-resolution clock times the button's and the menu's fades; rows use the
// whole-millisecond counter instead.
double nowHiRes()
{
    return Lumbrex::ui::uiClock().getMillisecondCounterHiRes();
}
} // namespace

//==============================================================================
Surface::ResizeButton::ResizeButton()
    : juce::Button ("Interface size")
{
    // Two corner brackets, each with a diagonal towards its corner, drawn in coordinates from 4 to
    // 20; paintButton scales the path to fit, so only its proportions matter.
    glyph.startNewSubPath (4.0f, 10.0f);
    glyph.lineTo (4.0f, 4.0f);
    glyph.lineTo (10.0f, 4.0f);
    glyph.startNewSubPath (4.0f, 4.0f);
    glyph.lineTo (10.0f, 10.0f);
    glyph.startNewSubPath (20.0f, 14.0f);
    glyph.lineTo (20.0f, 20.0f);
    glyph.lineTo (14.0f, 20.0f);
    glyph.startNewSubPath (20.0f, 20.0f);
    glyph.lineTo (14.0f, 14.0f);
}

Surface::ResizeButton::~ResizeButton()
{
    // Stops any running fade so no tick reaches a button being destroyed.
    stopTimer();
}

// The provider's area is in the content's coordinates; translating by the button's position
// assumes the content is the button's parent. The result is clipped to the button and is empty
// without a provider or an overlap.
juce::Rectangle<int> Surface::ResizeButton::getOccludedLocalArea() const
{
    if (occlusionProvider == nullptr)
        return {};

    // For example, area (100, 50, 20, 20) and a button at (110, 40) give (-10, 10, 20, 20), which
    // the intersection cuts to (0, 10, 10, 20).
    const auto area = occlusionProvider->getOccludedArea().translated (-getX(), -getY());
    return area.getIntersection (getLocalBounds());
}

void Surface::ResizeButton::updateHoverAmount()
{
    // Linear from hoverStart to hoverTarget; 125 ms into a fade from 0 to 1 gives 0.5.
    const auto p = juce::jlimit (0.0, 1.0, (nowHiRes() - hoverStartTime) / fadeMs);
    hoverAmount = hoverStart + (hoverTarget - hoverStart) * (float) p;
}

void Surface::ResizeButton::setHoverTarget()
{
    // Updating first freezes the glow where it is now, so a reversed fade starts from the visible
    // amount rather than from the old start.
    updateHoverAmount();

    // The glow is on while the menu is open, the pointer is over the button or a child, or the
    // button is held down.
    const auto target = (menuOpen || isMouseOver (true) || isDown()) ? 1.0f : 0.0f;

    // An unchanged target leaves the fade clock alone; paintButton calls this on every paint, and
    // restarting would stall the fade.
    if (target == hoverTarget)
        return;

    hoverStart = hoverAmount;
    hoverTarget = target;
    hoverStartTime = nowHiRes();
    startTimer (fadeTickMs);
}

void Surface::ResizeButton::timerCallback()
{
    updateHoverAmount();
    repaint();

    // The tick that crosses fadeMs has already clamped to the target, so stopping here leaves the
    // exact end value.
    if (nowHiRes() - hoverStartTime >= fadeMs)
        stopTimer();
}

bool Surface::ResizeButton::hitTest (int x, int y)
{
    // Points under covering content fall through, so clicks there reach whatever draws over the
    // button.
    if (getOccludedLocalArea().contains (x, y))
        return false;

    return juce::Button::hitTest (x, y);
}

void Surface::ResizeButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setHoverTarget();
}

void Surface::ResizeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    setHoverTarget();
}

void Surface::ResizeButton::mouseDown (const juce::MouseEvent& e)
{
    // Records that the press began on this button; dragging and clicking are both gated on it.
    pressStartedHere = true;
    juce::Button::mouseDown (e);
}

void Surface::ResizeButton::mouseDrag (const juce::MouseEvent& e)
{
    // A drag from a press that began elsewhere is ignored, so it cannot make the button look
    // pressed.
    if (pressStartedHere)
        juce::Button::mouseDrag (e);
}

void Surface::ResizeButton::mouseUp (const juce::MouseEvent& e)
{
    // A release that did not start here (the menu closed under the pointer) never clicks.
    if (pressStartedHere)
    {
        pressStartedHere = false;
        juce::Button::mouseUp (e);
    }
    else
    {
        // Skipping the base mouseUp prevents the click; the state is set directly from where the
        // pointer is.
        setState (isMouseOver (true) ? buttonOver : buttonNormal);
    }

    // Re-evaluated after either branch, since the button may no longer be down.
    setHoverTarget();
}

void Surface::ResizeButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Refreshing here also catches changes, such as the menu opening, that arrive without a mouse
    // event.
    setHoverTarget();

    juce::Graphics::ScopedSaveState saved (g);
    const auto occluded = getOccludedLocalArea();

    // Clipping out the covered part keeps the button from drawing under the content; the saved
    // state restores the clip afterwards.
    if (! occluded.isEmpty())
        g.excludeClipRegion (occluded);

    // A 6-pixel inset; jmax keeps the size non-negative on buttons smaller than 12 pixels.
    const juce::Rectangle<float> destination (6.0f, 6.0f, (float) juce::jmax (getWidth() - 12, 0),
                                              (float) juce::jmax (getHeight() - 12, 0));
    // The expansion is half the 1.75 stroke width, so the stroke's outer edge still lands inside
    // the destination after fitting.
    const auto source = glyph.getBounds().expanded (0.875f);
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (source, destination);

    // Alpha runs from 0.72 at rest to 1.0 at full glow; halfway gives 0.86.
    g.setColour (juce::Colours::white.withAlpha (0.72f + 0.28f * hoverAmount));
    g.strokePath (glyph, juce::PathStrokeType (1.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  transform);
}

//==============================================================================
Surface::Row::Row (int stepToShow, bool isCurrent, bool isFirst, bool isLast, juce::Font rowFont)
    : juce::Button (juce::String (stepToShow) + "%"),
      step (stepToShow),
      current (isCurrent),
      first (isFirst),
      last (isLast),
      font (rowFont)
{
    // A row with focus would click on Return; the box takes the keys instead.
    setWantsKeyboardFocus (false);
    // The box keeps focus for itself so that it receives Escape.
    setMouseClickGrabsKeyboardFocus (false);
}

void Surface::Row::startHoverFade (float target)
{
    // Starting from the current amount makes a quick exit in mid-fade reverse smoothly instead of
    // jumping.
    hoverStart = hoverAmount;
    hoverTarget = target;
    hoverStartTime = Lumbrex::ui::uiClock().getMillisecondCounter();
    startTimer (fadeTickMs);
}

void Surface::Row::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    startHoverFade (1.0f);
}

void Surface::Row::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    startHoverFade (0.0f);
}

void Surface::Row::timerCallback()
{
    // The counter difference cannot be negative, so only the upper end needs clamping; the timer
    // stops on the tick that reaches 1.
    const auto elapsed = Lumbrex::ui::uiClock().getMillisecondCounter() - hoverStartTime;
    const auto t = juce::jmin ((double) elapsed / fadeMs, 1.0);
    hoverAmount = hoverStart + (hoverTarget - hoverStart) * (float) t;
    repaint();

    if (t >= 1.0)
        stopTimer();
}

void Surface::Row::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (hoverAmount > 0.0f)
    {
        // Exactly 255 at full hover; otherwise rounded, so 0.5 gives 128.
        const auto alpha = hoverAmount >= 1.0f ? 255 : juce::roundToInt (hoverAmount * 255.0f);
        g.setColour (rowHoverColour.withAlpha ((juce::uint8) alpha));

        juce::Path shape;
        // Only the first row rounds its top corners and only the last its bottom ones, so the
        // hover fill follows the menu's ends while middle rows stay square.
        shape.addRoundedRectangle (0.0f, 0.0f, w, h, 12.0f, 12.0f, first, first, last, last);
        g.fillPath (shape);
    }

    if (current)
    {
        g.setColour (currentMarkColour);
        // A 2 x 16 bar at x = 10, centred vertically; in a 32-pixel row its top is at 8.
        g.fillRoundedRectangle (10.0f, (h - 16.0f) * 0.5f, 2.0f, 16.0f, 1.0f);
    }

    g.setColour (current ? currentTextColour : otherTextColour);
    g.setFont (font);
    // The caption is the button's name, set to the step with a percent sign, such as "125%".
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

void Surface::Menu::paint (juce::Graphics& g)
{
    // The rows paint their own hover fill over this flat background.
    g.fillAll (menuBackground);
}

//==============================================================================
Surface::MenuBox::MenuBox (Menu& menuToShow, juce::Rectangle<int> pointTo, juce::Component* parent, Surface& owner)
    : juce::CallOutBox (menuToShow, pointTo, parent),
      surface (&owner)
{
    // The box takes keyboard focus because the rows refuse it, so Escape still reaches keyPressed.
    setWantsKeyboardFocus (true);
}

bool Surface::MenuBox::keyPressed (const juce::KeyPress& key)
{
    // Escape starts the fading close; every other key returns false and passes on.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        surface->closeScaleMenu();
        return true;
    }

    return false;
}

void Surface::MenuBox::inputAttemptWhenModal()
{
    // Any use of another component while the box is modal closes the menu with a fade.
    surface->closeScaleMenu();
}

//==============================================================================
void Surface::showScaleMenu()
{
    // No menu opens while requestedPercent is non-zero.
    if (requestedPercent != 0)
        return;

    // Another modal component takes precedence; only the menu's own box may already be modal.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != menuBox.get())
        return;

    // Guards re-entry. A closing menu may be reopened, reversing its fade from the current alpha.
    if (menuState == menuOpening || menuState == menuOpen)
        return;

    // Only steps that fit are listed; if none fit, the first step is shown alone (its row disabled
    // below), so the menu is never empty.
    std::vector<int> steps;

    for (auto step : scaleSteps)
        if (scaleStepFits (step))
            steps.push_back (step);

    if (steps.empty())
        steps.push_back (scaleSteps.front());

    // An existing box is reused only when its rows match the list caption for caption, for example
    // a closing menu reopened with the same steps.
    bool reuse = menuBox != nullptr && menu != nullptr && menu->rows.size() == steps.size();

    for (size_t i = 0; reuse && i < steps.size(); ++i)
        reuse = menu->rows[i]->getName() == juce::String (steps[i]) + "%";

    if (! reuse)
    {
        // Any old box is torn down at once, before its replacement is built.
        dismissScaleMenu();

        auto newMenu = std::make_unique<Menu>();
        const auto n = (int) steps.size();
        newMenu->setSize (menuWidth, n * rowHeight + 2 * menuPadding);

        for (int i = 0; i < n; ++i)
        {
            const auto step = steps[(size_t) i];
            // The first and last flags shape the hover corners; current marks the row for the
            // active percent.
            auto row = std::make_unique<Row> (step, step == currentPercent, i == 0, i == n - 1, menuFont);
            row->setEnabled (scaleStepFits (step));
            row->setBounds (0, menuPadding + rowHeight * i, menuWidth, rowHeight);
            // Clicking closes the menu first and then applies the step. The surface is looked up
            // again and the step rechecked, because the fit may have changed since the menu was
            // built.
            row->onClick = [safeSurface = juce::Component::SafePointer<Surface> (this), step]
            {
                if (auto* s = safeSurface.getComponent(); s != nullptr && (s->menuState == menuOpening || s->menuState == menuOpen))
                    s->closeScaleMenu();

                if (auto* s = safeSurface.getComponent(); s != nullptr && s->scaleStepFits (step))
                    s->applyScalePercent (step, true);
            };
            newMenu->addAndMakeVisible (*row);
            newMenu->rows.push_back (std::move (row));
        }

        menu = std::move (newMenu);
        // The box points at the resize button in the content's coordinates, and menuBoxRef mirrors
        // the owning pointer.
        menuBox = std::make_unique<MenuBox> (*menu, resizeButton.getBounds(), content.get(), *this);
        menuBoxRef = menuBox.get();

        // dismissScaleMenu clears this look-and-feel before the box is destroyed.
        if (&menuBox->getLookAndFeel() != &menuLook)
            menuBox->setLookAndFeel (&menuLook);

        // With no arrow, positionScaleMenu decides the final placement.
        menuBox->setArrowSize (0.0f);
        menuBox->addComponentListener (this);
        positionScaleMenu();
        // The box starts transparent for the fade-in.
        menuBox->setAlpha (0.0f);
    }

    // Refreshed on every show, reused or new, because the current percent and the fits may have
    // changed while the menu was hidden.
    for (auto& row : menu->rows)
    {
        row->setCurrent (row->getStep() == currentPercent);
        row->repaint();
        row->setEnabled (scaleStepFits (row->getStep()));
    }

    menuBox->setInterceptsMouseClicks (true, true);
    menuBox->setVisible (true);

    // A reused box can still be modal, because a close only exits modal state later, from the
    // message loop.
    if (! juce::ModalComponentManager::getInstance()->isModal (menuBox.get()))
        menuBox->enterModalState (true, nullptr, false);

    // The menu stays opening until advanceMenuFade completes the fade.
    menuState = menuOpening;
    resizeButton.setMenuOpen (true);
    resizeButton.setHoverTarget();
    resizeButton.repaint();
    fadeScaleMenuTo (1.0f);
}

void Surface::closeScaleMenu()
{
    // Repeated calls do nothing, as does a call with no box or a menu already closing.
    if (menuBox == nullptr || menuState == menuClosed || menuState == menuClosing)
        return;

    menuState = menuClosing;
    // The fading box stops taking clicks at once.
    menuBox->setInterceptsMouseClicks (false, false);
    resizeButton.setMenuOpen (false);
    resizeButton.setHoverTarget();
    resizeButton.repaint();
    fadeScaleMenuTo (0.0f);

    // Leaving modal state is deferred to the message loop. It is skipped if the menu was reopened
    // (no longer closing) or dismissed in the meantime; the box itself is deleted when the fade
    // completes.
    juce::MessageManager::callAsync ([safeSurface = juce::Component::SafePointer<Surface> (this)]
    {
        if (auto* s = safeSurface.getComponent(); s != nullptr && s->menuState == menuClosing && s->menuBox != nullptr)
            s->menuBox->exitModalState (0);
    });
}

void Surface::dismissScaleMenu()
{
    if (menuBox != nullptr)
    {
        // The listener goes first, so hiding and deleting the box do not call back into the
        // surface.
        menuBox->removeComponentListener (this);

        menuBox->setLookAndFeel (nullptr);

        menuBox->exitModalState (0);
        menuBox->setVisible (false);
    }

    // Both pointers are cleared together, before the box and its menu are destroyed.
    menuBoxRef = nullptr;
    menuBox.reset();
    menu.reset();

    // Whatever the earlier state, the result is closed with the button's glow fading out.
    menuState = menuClosed;
    resizeButton.setMenuOpen (false);
    resizeButton.setHoverTarget();
    resizeButton.repaint();
}

void Surface::fadeScaleMenuTo (float targetAlpha)
{
    if (menuBox == nullptr)
        return;

    // Starting from the current alpha keeps a reversed fade continuous. The fade shares the
    // surface's own timer.
    menuFadeStart = menuBox->getAlpha();
    menuFadeTarget = targetAlpha;
    menuFadeStartTime = nowHiRes();
    startTimer (fadeTickMs);
}

void Surface::advanceMenuFade()
{
    // Expects a box to exist. Alpha follows the same linear curve as the button's glow.
    const auto p = juce::jlimit (0.0, 1.0, (nowHiRes() - menuFadeStartTime) / fadeMs);
    menuBox->setAlpha (menuFadeStart + (menuFadeTarget - menuFadeStart) * (float) p);

    if (p < 1.0)
        return;

    // A finished fade-out destroys the box; a finished fade-in marks the menu open.
    if (menuState == menuClosing)
        dismissScaleMenu();
    else
        menuState = menuOpen;

    startTimer (idleTimerMs);
}

void Surface::positionScaleMenu()
{
    if (menuBox == nullptr)
        return;

    const auto h = menuBox->getHeight();
    // The box's left edge is 84 pixels left of the button and its bottom 8 pixels above the
    // content's bottom; with the button at x = 500 it sits at 416, so its 80-pixel width ends 4
    // pixels short of the button.
    const juce::Rectangle<int> wanted (resizeButton.getX() - 84, content->getHeight() - h - 8, menuWidth, h);
    const auto current = menuBox->getBounds();

    // Bounds are set only when x, y or width change, so repeated calls leave the box alone; height
    // is not compared.
    if (current.getX() != wanted.getX() || current.getY() != wanted.getY() || current.getWidth() != wanted.getWidth())
        menuBox->setBounds (wanted);
}

//==============================================================================
void JoinedUnderlay::paint (juce::Graphics& g)
{
    // A 2-pixel seam is painted straddling the shared edge of each pair of buttons that meet edge
    // to edge at the same top and height.
    g.setColour (seamColour);

    for (const auto& pair : pairs)
    {
        // Pairs with either button missing are skipped.
        if (pair.left == nullptr || pair.right == nullptr)
            continue;

        const auto l = pair.left->getBoundsInParent();
        const auto r = pair.right->getBoundsInParent();

        // For left (0, 0, 40, 24) and right (40, 0, 40, 24) this fills (39, 0, 2, 24).
        if (l.getRight() == r.getX() && l.getY() == r.getY() && l.getHeight() == r.getHeight())
            g.fillRect (l.getRight() - 1, l.getY(), 2, l.getHeight());
    }
}
} // namespace qelRescale
