#include "ModalTransitionHost.h"

#include "UiClock.h"

namespace Lumbrex::ui
{
float smoothstep (float t) noexcept
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return (3.0f - 2.0f * t) * t * t;
}

ModalTransitionHost::ModalTransitionHost (std::unique_ptr<juce::Component> contentToOwn)
    : content (std::move (contentToOwn))
{
    setOpaque (false);
    setMouseClickGrabsKeyboardFocus (false);
    // The host covers the whole parent, so nothing beneath an open dialog can be clicked.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->setAlpha (0.0f);
    }
}

ModalTransitionHost::~ModalTransitionHost()
{
    stopTimer();

    // The dialog's look-and-feel belongs to the content, so let go of it before the content goes.
    setLookAndFeel (nullptr);

    completionCallback = nullptr;
    content.reset();
}

void ModalTransitionHost::beginOpenTransition()
{
    if (auto* parent = getParentComponent())
    {
        for (auto* child : parent->getChildren())
        {
            auto* other = dynamic_cast<ModalTransitionHost*> (child);

            if (other == nullptr || other == this || ! other->ownsBackdrop)
                continue;

            startDim = other->dim;
            other->ownsBackdrop = false;
            other->repaint();
        }
    }

    dim = startDim;
    transitionStartMs = uiClock().getMillisecondCounterHiRes();
    startTimer (tickMs);
}

void ModalTransitionHost::beginCloseTransition (std::function<void()> completion)
{
    if (closeRequested)
        return; // the completion is dropped here, unrun

    closeRequested = true;
    completionCallback = std::move (completion);
    startContentAlpha = content != nullptr ? content->getAlpha() : 0.0f;
    startDim = dim;

    // Hand the backdrop to the topmost host that stays open. With none, keep it: the backdrop
    // then fades out with this dialog instead of vanishing at once.
    if (ownsBackdrop)
    {
        if (auto* parent = getParentComponent())
        {
            for (int i = parent->getNumChildComponents(); --i >= 0;)
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));

                if (other == nullptr || other == this || other->closeRequested)
                    continue;

                other->ownsBackdrop = true;
                other->dim = dim;
                other->startDim = dim;
                ownsBackdrop = false;
                other->repaint();
                repaint();
                break;
            }
        }
    }

    if (content != nullptr)
        content->setEnabled (false);

    transitionStartMs = uiClock().getMillisecondCounterHiRes();
    startTimer (tickMs);
}

void ModalTransitionHost::tick()
{
    if (! isTimerRunning())
        return;

    const auto t = (float) juce::jlimit (0.0, 1.0, (uiClock().getMillisecondCounterHiRes() - transitionStartMs) / transitionMs);
    const auto s = smoothstep (t);

    if (content != nullptr)
        content->setAlpha (closeRequested ? (1.0f - s) * startContentAlpha : s);

    dim = closeRequested ? (1.0f - s) * startDim : startDim + (1.0f - startDim) * s;
    repaint();

    if (t < 1.0f)
        return;

    stopTimer();

    if (closeRequested)
    {
        // Moved out first: the completion may delete this host.
        auto completion = std::move (completionCallback);
        completionCallback = nullptr;

        if (completion)
            completion();
    }
}

void ModalTransitionHost::paint (juce::Graphics& g)
{
    if (ownsBackdrop)
        g.fillAll (juce::Colours::black.withAlpha (dim * fullDimAlpha));
}
} // namespace Lumbrex::ui
