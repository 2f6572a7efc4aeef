#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace Lumbrex::rt
{
/** Turns requests raised on any thread into work on the message thread without posting
    messages or taking locks: raising is one atomic store, and each timer tick runs the
    callback at most once if anything was raised since the previous tick. */
class MessageThreadPoller final : private juce::Timer
{
public:
    static constexpr int periodMs = 16;

    explicit MessageThreadPoller (std::function<void()> work);
    ~MessageThreadPoller() override;

    /** Starts ticking. The owner calls this once everything the callback touches exists. */
    void start() { startTimer (periodMs); }
    void stop() { stopTimer(); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** Any thread, lock-free and allocation-free. */
    void raise() noexcept { flag.store (true, std::memory_order_release); }

    /** Clears a raised request without running it. */
    void clear() noexcept { flag.store (false, std::memory_order_release); }

    /** One tick, as the timer runs it (message thread). Public so that tests can step it. */
    void timerCallback() override;

private:
    std::function<void()> callback;
    std::atomic<bool> flag { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
};
} // namespace Lumbrex::rt

/** A requester's own pending flag paired with the poller that must wake for it. The pending
    flag is set first, so the callback always finds the work it was woken for. */
struct PollerRequest
{
    std::atomic<bool>* pending = nullptr;
    Lumbrex::rt::MessageThreadPoller* poller = nullptr;

    void raise() const noexcept
    {
        if (pending != nullptr)
            pending->store (true, std::memory_order_release);

        if (poller != nullptr)
            poller->raise();
    }
};
