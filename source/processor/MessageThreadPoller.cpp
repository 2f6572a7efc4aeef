#include "MessageThreadPoller.h"

namespace Lumbrex::rt
{
MessageThreadPoller::MessageThreadPoller (std::function<void()> work)
    : callback (std::move (work))
{
    jassert (callback != nullptr);
}

MessageThreadPoller::~MessageThreadPoller()
{
    // The timer must be dead before the callback goes, or a tick could run a destroyed lambda.
    stopTimer();
    flag.store (false, std::memory_order_release);
    callback = nullptr;
}

void MessageThreadPoller::timerCallback()
{
    if (flag.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
} // namespace Lumbrex::rt
