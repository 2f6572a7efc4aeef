#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace Lumbrex::ui
{
/** Short interface delays that belong to their owner. juce::Timer::callAfterDelay keeps its timer
    until it fires, whoever has gone meanwhile; a call held here is dropped with its owner (or by
    cancelAll), so nothing waits in JUCE's timer list for a component that no longer exists, nor
    past the end of the process. Message thread only. */
class DelayedCallbacks
{
public:
    DelayedCallbacks();
    ~DelayedCallbacks();

    /** Calls the callback once, on the message thread, after about this many milliseconds,
        unless this object goes or cancelAll is called first. The callback may destroy this
        object. */
    void callAfterDelay (int milliseconds, std::function<void()> callback);

    /** Drops every call that has not run yet. */
    void cancelAll();

    int getNumPending() const noexcept { return (int) pending.size(); }

private:
    class Pending;
    void fire (Pending& call);

    std::vector<std::unique_ptr<Pending>> pending;

    JUCE_DECLARE_NON_COPYABLE (DelayedCallbacks)
};
} // namespace Lumbrex::ui
