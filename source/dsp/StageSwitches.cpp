/*
 * Holds are counted in whole blocks: each update either refills the hold to its full length or
 * lowers it by the block size, floored at zero, and TapeSwitch turns off only once the hold has
 * run out.
 */
#include "StageSwitches.h"

#include <algorithm>
#include <cmath>

int holdLengthFor (double seconds, double sampleRate) noexcept
{
    return std::max (1, (int) std::round (seconds * sampleRate));
}

void TapeSwitch::prepare (double sampleRate, float amount) noexcept
{
    holdLength = holdLengthFor (holdSeconds, sampleRate);
    active = amount >= onThreshold;
    holdSamples = active ? holdLength : 0;
}

void TapeSwitch::update (float amount, int numSamples) noexcept
{
    if (amount >= onThreshold)
    {
        active = true;
        holdSamples = holdLength;
    }
    else if (amount <= offThreshold)
    {
        // Off comes one block after the count reaches zero: a 1323-sample hold (30 ms at 44.1 kHz)
        // with 512-sample blocks reaches zero on the third quiet block and switches off on the
        // fourth.
        if (holdSamples > 0)
            holdSamples = std::max (0, holdSamples - numSamples);
        else
            active = false;
    }
    else if (active)
    {
        holdSamples = holdLength;
    }
}

void ToneHold::setSampleRate (double sampleRate) noexcept
{
    holdLength = holdLengthFor (holdSeconds, sampleRate);
}

bool ToneHold::update (bool tiltRamping, float currentTilt, float targetTilt, int numSamples) noexcept
{
    if (tiltRamping || std::abs (currentTilt - neutral) > tolerance || std::abs (targetTilt - neutral) > tolerance)
    {
        holdSamples = holdLength;
        return true;
    }

    if (holdSamples > 0)
        holdSamples = std::max (0, holdSamples - numSamples);

    return false;
}
