#include "DelayedCallbacks.h"

#include <algorithm>
#include <utility>

namespace Lumbrex::ui
{
class DelayedCallbacks::Pending final : public juce::Timer
{
public:
    Pending (DelayedCallbacks& ownerToUse, std::function<void()> callbackToUse)
        : owner (ownerToUse), callback (std::move (callbackToUse))
    {
    }

    ~Pending() override { stopTimer(); }

    void timerCallback() override { owner.fire (*this); }

    std::function<void()> takeCallback() { return std::move (callback); }

private:
    DelayedCallbacks& owner;
    std::function<void()> callback;
};

DelayedCallbacks::DelayedCallbacks() = default;

DelayedCallbacks::~DelayedCallbacks()
{
    cancelAll();
}

void DelayedCallbacks::callAfterDelay (int milliseconds, std::function<void()> callback)
{
    if (callback == nullptr)
        return;

    pending.push_back (std::make_unique<Pending> (*this, std::move (callback)));
    pending.back()->startTimer (juce::jmax (1, milliseconds));
}

void DelayedCallbacks::cancelAll()
{
    // Moved out first: a timer's destructor must not find itself in a list being torn down.
    auto dropped = std::move (pending);
    pending.clear();
}

void DelayedCallbacks::fire (Pending& call)
{
    // The call is taken out and its timer deleted before it runs: JUCE allows a timer to go from
    // inside its own callback, and the callback itself may delete this object.
    auto callback = call.takeCallback();

    const auto it = std::find_if (pending.begin(), pending.end(), [&call] (const auto& p) { return p.get() == &call; });

    if (it != pending.end())
        pending.erase (it);

    if (callback != nullptr)
        callback();
}
} // namespace Lumbrex::ui
