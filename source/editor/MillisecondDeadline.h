#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A deadline on the 32-bit millisecond counter, which wraps after about 49.7 days. Comparisons
    are made on the signed distance between counter values, so a deadline set just before the
    wrap still ends a moment after it. 0 means no deadline; an expired deadline is cleared when it
    is next looked at, so that it cannot come back to life once the counter has gone round. A
    deadline never lies more than an hour ahead: one that seems to is a passed one that nobody
    looked at for weeks, and counts as passed.

    Lock-free: any thread may test it while the message thread opens or closes it. */
class MillisecondDeadline
{
public:
    static constexpr juce::int32 longestWaitMs = 60 * 60 * 1000;

    /** How far a is after b: positive when a is later, negative when it is earlier. */
    static juce::int32 distance (juce::uint32 a, juce::uint32 b) noexcept
    {
        const auto d = a - b;
        return d < 0x80000000u ? (juce::int32) d : -(juce::int32) (~d) - 1;
    }

    /** Moves the deadline to now + milliseconds (at least 1) unless it already lies later:
        a shorter request never cuts a longer one short. */
    void extend (juce::uint32 now, int milliseconds) noexcept
    {
        auto target = now + (juce::uint32) juce::jlimit (1, (int) longestWaitMs, milliseconds);

        if (target == 0)
            target = 1;

        auto current = deadline.load();

        while (! liesAhead (current, now) || distance (current, target) < 0)
            if (deadline.compare_exchange_weak (current, target))
                return;
    }

    /** Sets the deadline to now + milliseconds (at least 1), earlier or later than before. */
    void set (juce::uint32 now, int milliseconds) noexcept
    {
        const auto target = now + (juce::uint32) juce::jlimit (1, (int) longestWaitMs, milliseconds);
        deadline.store (target != 0 ? target : 1);
    }

    /** True while the counter has not yet reached the deadline. */
    bool isPending (juce::uint32 now) noexcept
    {
        auto current = deadline.load();

        if (current == 0)
            return false;

        if (liesAhead (current, now))
            return true;

        deadline.compare_exchange_strong (current, 0);
        return false;
    }

    void clear() noexcept { deadline.store (0); }

    /** The stored counter value, 0 when none. */
    juce::uint32 get() const noexcept { return deadline.load(); }

private:
    static bool liesAhead (juce::uint32 value, juce::uint32 now) noexcept
    {
        if (value == 0)
            return false;

        const auto ahead = distance (value, now);
        return ahead > 0 && ahead <= longestWaitMs;
    }

    std::atomic<juce::uint32> deadline { 0 };
};
