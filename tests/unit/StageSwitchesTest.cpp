/*
 * Checks two switches that are updated block by block and use a hold counted in samples.
 * TapeSwitch turns on at a value of 0.0015 or more. After a high value it stays on while the value
 * is between about 0.0008 and 0.0015, since a value there renews its hold. Below the lower level
 * it runs out a hold of 30 ms worth of samples, rounded, which each update reduces by the block
 * size. ToneHold counts a 23 ms hold down the same way once the tilt is back at 50. A new sample
 * rate changes the hold's length but leaves the running count alone.
 */
#include <dsp/StageSwitches.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (TapeSwitch, Hysteresis)
{
    const struct
    {
        const char* name;
        float before, after;
        bool expectedActive;
    } cases[] = {
        { "0.1 % after 0 stays off", 0.0f, 0.001f, false },
        { "0.1 % after 50 % stays on", 0.5f, 0.001f, true },
        { "0.15 % switches on", 0.0f, 0.0015f, true },
        { "0.07 % after 50 % goes off once the hold has run out", 0.5f, 0.0007f, false },
        { "0.08 % after 50 % stays on", 0.5f, 0.0008f, true },
        { "0.14 % after 0 stays off", 0.0f, 0.0014f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TapeSwitch tapeSwitch;
        // Right after prepare, the state follows the starting value alone: on exactly when it is
        // at least 0.0015.
        tapeSwitch.prepare (48000.0, c.before);
        EXPECT_EQ (tapeSwitch.isActive(), c.before >= 0.0015f);

        // Long enough for any hold to run out.
        for (int block = 0; block < 100; ++block)
            tapeSwitch.update (c.after, 512);

        EXPECT_EQ (tapeSwitch.isActive(), c.expectedActive);
    }
}

TEST (TapeSwitch, HoldRunsThirtyMillisecondsInWholeBlocks)
{
    const struct
    {
        double sampleRate;
        int blockSize;
        int blocksStillOn;   // blocks after the drop to 0 in which the stage is still on
    } cases[] = {
        { 48000.0, 512, 3 },     // hold 1440: 928, 416, 0, then off
        { 48000.0, 1440, 1 },
        { 48000.0, 1, 1440 },
        { 44100.0, 441, 3 },     // hold 1323
        { 96000.0, 4096, 1 },    // hold 2880
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize));
        TapeSwitch tapeSwitch;
        tapeSwitch.prepare (c.sampleRate, 0.5f);
        EXPECT_EQ (tapeSwitch.getHoldLength(), (int) std::round (0.03 * c.sampleRate));

        int blocksOn = 0;

        // A drop to 0 keeps the switch on through the block that brings the hold to 0 and turns it
        // off on the next one; at 44.1 kHz the hold of 1323 goes 882, 441, 0, then off.
        for (int block = 0; block < c.blocksStillOn + 10; ++block)
        {
            tapeSwitch.update (0.0f, c.blockSize);

            if (! tapeSwitch.isActive())
                break;

            ++blocksOn;
        }

        EXPECT_EQ (blocksOn, c.blocksStillOn);
    }
}

TEST (TapeSwitch, BetweenTheThresholdsTheHoldIsRenewed)
{
    TapeSwitch tapeSwitch;
    tapeSwitch.prepare (48000.0, 0.5f);
    tapeSwitch.update (0.0f, 1000);
    // One block at 0 leaves 1440 − 1000 = 440; a block at 0.001, between the two levels, sets the
    // hold back to the full 1440 instead of counting it down.
    EXPECT_EQ (tapeSwitch.getHoldSamples(), 440);
    tapeSwitch.update (0.001f, 1000);
    EXPECT_EQ (tapeSwitch.getHoldSamples(), 1440);
}

TEST (ToneHold, RunsTwentyThreeMillisecondsAfterTheTiltReturns)
{
    ToneHold hold;
    hold.setSampleRate (48000.0);
    // 0.023 × 48000 = 1104 samples.
    EXPECT_EQ (hold.getHoldLength(), 1104);

    EXPECT_TRUE (hold.update (false, 70.0f, 70.0f, 512));
    EXPECT_TRUE (hold.update (true, 50.0f, 50.0f, 512)) << "still ramping";
    EXPECT_TRUE (hold.update (false, 50.0f, 60.0f, 512)) << "heading away from neutral";
    EXPECT_EQ (hold.getHoldSamples(), 1104);

    // 50.00005 already counts as back at 50: update returns false, and the hold counts 1104 − 512
    // = 592, then 80, then stops at 0 instead of going below.
    EXPECT_FALSE (hold.update (false, 50.00005f, 50.0f, 512));
    EXPECT_EQ (hold.getHoldSamples(), 592);
    EXPECT_FALSE (hold.update (false, 50.0f, 50.0f, 512));
    EXPECT_EQ (hold.getHoldSamples(), 80);
    EXPECT_FALSE (hold.update (false, 50.0f, 50.0f, 512));
    EXPECT_EQ (hold.getHoldSamples(), 0);

    hold.setSampleRate (96000.0);
    EXPECT_EQ (hold.getHoldSamples(), 0) << "a new rate changes the length, not the count";
    EXPECT_EQ (hold.getHoldLength(), 2208);
}
