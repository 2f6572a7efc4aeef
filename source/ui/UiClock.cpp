/*
 * uiClock() answers from the system clock unless a ScopedClockOverride has installed another
 * clock. Each override swaps in its clock on construction and restores the one it replaced on
 * destruction, so overrides nest when destroyed in reverse order.
 */
#include "UiClock.h"

#include <atomic>

namespace Lumbrex::ui
{
namespace
{
class SystemClock final : public Clock
{
public:
    juce::uint32 getMillisecondCounter() override { return juce::Time::getMillisecondCounter(); }
    double getMillisecondCounterHiRes() override { return juce::Time::getMillisecondCounterHiRes(); }
    juce::int64 currentTimeMillis() override { return juce::Time::currentTimeMillis(); }
};

SystemClock systemClock;
// Null means no override is in force.
std::atomic<Clock*> currentClock { nullptr };
} // namespace

Clock& uiClock()
{
    auto* clock = currentClock.load (std::memory_order_acquire);
    return clock != nullptr ? *clock : systemClock;
}

ScopedClockOverride::ScopedClockOverride (Clock& clock)
    : previous (currentClock.exchange (&clock, std::memory_order_acq_rel))
{
}

ScopedClockOverride::~ScopedClockOverride()
{
    currentClock.store (previous, std::memory_order_release);
}
} // namespace Lumbrex::ui
