#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Lumbrex::ui
{
/** A transparent layer over its parent that shows one content component above a dimmed black
    backdrop, fading both in when it opens and out when it closes (250 ms, smoothstep).

    Stacked hosts share one backdrop: among the hosts under one parent exactly one paints it, so
    a dialog over a dialog never darkens the parent twice. A host that opens takes the backdrop
    over at the dim already on screen; a host that closes hands it to the topmost host that stays,
    or keeps it and fades it out when no other host is there.

    The host owns the content. Its owner positions it, adds it to a parent and deletes it, which
    may happen from inside the close completion. Message thread only. */
class ModalTransitionHost : public juce::Component,
                            public juce::Timer
{
public:
    static constexpr double transitionMs = 250.0;
    static constexpr int tickMs = 16;
    static constexpr float fullDimAlpha = 0.55f;

    /** Takes ownership of the content (may be null) and keeps it invisible until the open
        transition runs. */
    explicit ModalTransitionHost (std::unique_ptr<juce::Component> content);
    ~ModalTransitionHost() override;

    /** Starts the fade-in, taking the backdrop over from any other host under the same parent. */
    void beginOpenTransition();

    /** Starts the fade-out. The completion runs once, when the fade-out has ended; it may delete
        this host. A second request is ignored and its completion dropped without being run. */
    void beginCloseTransition (std::function<void()> completion);

    /** Advances the running transition to the clock's present time (the timer calls it). */
    void tick();

    bool isClosing() const noexcept { return closeRequested; }
    bool ownsSharedBackdrop() const noexcept { return ownsBackdrop; }
    float getDim() const noexcept { return dim; }
    juce::Component* getContent() const noexcept { return content.get(); }

    void paint (juce::Graphics& g) override;
    void timerCallback() override { tick(); }

private:
    std::unique_ptr<juce::Component> content;
    std::function<void()> completionCallback;
    double transitionStartMs = 0.0;
    float startContentAlpha = 0.0f;
    float startDim = 0.0f;
    float dim = 0.0f;
    bool closeRequested = false;
    bool ownsBackdrop = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
};

/** The smoothstep easing of dialog transitions: (3 - 2t) t squared, for t clamped to 0..1. */
float smoothstep (float t) noexcept;
} // namespace Lumbrex::ui
