#pragma once

#include <juce_core/juce_core.h>

namespace Lumbrex::ui
{
/** The time source of the interface's animations, fades and deadlines. Components read the time
    through uiClock() rather than juce::Time, so that tests can replace it and step animations
    exactly (see ScopedClockOverride). */
class Clock
{
public:
    virtual ~Clock() = default;

    /** As juce::Time::getMillisecondCounter. */
    virtual juce::uint32 getMillisecondCounter() = 0;
    /** As juce::Time::getMillisecondCounterHiRes. */
    virtual double getMillisecondCounterHiRes() = 0;
    /** As juce::Time::currentTimeMillis (wall-clock time). */
    virtual juce::int64 currentTimeMillis() = 0;
};

/** The system clock, unless a ScopedClockOverride is in force. */
Clock& uiClock();

/** Makes uiClock() return the given clock while this object exists. For tests; message thread
    only. Overrides nest. */
class ScopedClockOverride
{
public:
    explicit ScopedClockOverride (Clock& clock);
    ~ScopedClockOverride();

private:
    Clock* previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedClockOverride)
};
} // namespace Lumbrex::ui
