/*
 * Acquires the lock word: one compare-and-swap, a fixed burst of tight retries, then retries that
 * yield the thread each time.
 */
#include "SlotSpinLock.h"

#include <platform/Platform.h>

namespace Lumbrex::rt
{
ScopedSpinLock::ScopedSpinLock (std::atomic<juce::int32>& lockWord) noexcept : word (lockWord)
{
    if (tryTake())
        return;

    for (int attempt = 0; attempt < tightAttempts; ++attempt)
        if (tryTake())
            return;

    while (! tryTake())
        Lumbrex::platform::yieldThread();
}
} // namespace Lumbrex::rt
