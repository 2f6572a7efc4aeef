#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace Lumbrex::rt
{
/** Holds a spin lock word (0 free, 1 held) for its lifetime. The slots' stored blocks use it for
    single block copies, always taken under slotLock, so it is almost never contended: one
    compare-and-swap, then a short burst of tight attempts, then one attempt per time slice. */
class ScopedSpinLock
{
public:
    static constexpr int tightAttempts = 20;

    explicit ScopedSpinLock (std::atomic<juce::int32>& lockWord) noexcept;
    ~ScopedSpinLock() { word.exchange (0, std::memory_order_release); }

private:
    bool tryTake() noexcept
    {
        juce::int32 expected = 0;
        return word.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<juce::int32>& word;
    JUCE_DECLARE_NON_COPYABLE (ScopedSpinLock)
};
} // namespace Lumbrex::rt
