#pragma once

// Stages that switch themselves out at rest keep running for a short hold after their control
// returned to rest, so that ringing filters and fades finish before the stage stops.

/** The tape stage's switch: on once the amount reaches 0.0015, off again only after the amount
    has stayed at 0.0007 or below for 30 ms (counted in whole blocks). Between the two
    thresholds it keeps its state. */
class TapeSwitch
{
public:
    static constexpr float onThreshold = 0.0015f;
    static constexpr float offThreshold = 0.0007f;
    static constexpr double holdSeconds = 0.03;

    /** Sets the hold length for the rate and the switch to its resting state for the amount. */
    void prepare (double sampleRate, float amount) noexcept;

    /** One block of n samples with the block's amount. */
    void update (float amount, int numSamples) noexcept;

    bool isActive() const noexcept { return active; }
    int getHoldSamples() const noexcept { return holdSamples; }
    int getHoldLength() const noexcept { return holdLength; }

private:
    bool active = false;
    int holdSamples = 0;
    int holdLength = 1;
};

/** The tone EQ's activity: active while the tilt is away from neutral or still moving, then for
    a hold of 23 ms (counted in whole blocks) so that the filters' ringing decays. The hold count
    survives a re-prepare; only the length follows the rate. */
class ToneHold
{
public:
    static constexpr float neutral = 50.0f;
    static constexpr float tolerance = 0.0001f;
    static constexpr double holdSeconds = 0.023;

    void setSampleRate (double sampleRate) noexcept;

    /** One block; returns whether the tone EQ is active (the hold may still run when not). */
    bool update (bool tiltRamping, float currentTilt, float targetTilt, int numSamples) noexcept;

    int getHoldSamples() const noexcept { return holdSamples; }
    int getHoldLength() const noexcept { return holdLength; }

private:
    int holdSamples = 0;
    int holdLength = 1;
};

/** Samples in a duration, rounded to the nearest whole sample (halves away from zero), at least 1. */
int holdLengthFor (double seconds, double sampleRate) noexcept;
