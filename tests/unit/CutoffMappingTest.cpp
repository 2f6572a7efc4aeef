/*
 * Table tests for the cutoff mappings. They cover high-pass and low-pass conversion between
 * normalised values and Hz, snapping to legal values, the round trip through the ranges built by
 * makeHpfRange and makeLpfRange, the on tests, and the effective cutoff at a given sample rate.
 * Each filter has an off value at one end. The high-pass is 0 Hz below 0.02 normalised, and the
 * low-pass is 20001 Hz above 0.98. Every real value snaps to whole Hz between 10 and 20000.
 */
#include <parameters/CutoffMapping.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct MapCase
{
    float input;
    float expected;
    float tolerance;
};

// Each case is traced with the function name and its input to 6 decimals. A tolerance of 0 asks
// for the exact value.
void checkTable (const char* what, float (*fn) (float), std::initializer_list<MapCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (what) + "(" + juce::String (c.input, 6) + ")");
        EXPECT_NEAR (fn (c.input), c.expected, c.tolerance);
    }
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (CutoffMapping, HighPassFromNormalised)
{
    // Everything below 0.02 is the off value 0 Hz. From 0.02 the scale starts at 10 Hz, passes 200
    // Hz at 0.51 and ends at 20 kHz. Inputs outside 0..1 clamp.
    checkTable ("hpfFrom0To1", cutoff::hpfFrom0To1,
                { { 0.0f, 0.0f, 0.0f }, { 0.01f, 0.0f, 0.0f }, { 0.0199f, 0.0f, 0.0f },
                  { 0.02f, 10.0f, 1e-3f }, { 0.25f, 99.18f, 0.01f }, { 0.51f, 200.0f, 0.01f },
                  { 0.75f, 1908.19f, 0.05f }, { 1.0f, 20000.0f, 0.01f },
                  { -1.0f, 0.0f, 0.0f }, { 2.0f, 20000.0f, 0.01f } });
}

TEST (CutoffMapping, HighPassToNormalised)
{
    // 9.4 Hz rounds below the 10 Hz floor and so maps to the off position 0. 30 kHz clamps to 1.
    checkTable ("hpfTo0To1", cutoff::hpfTo0To1,
                { { 0.0f, 0.0f, 0.0f }, { 9.4f, 0.0f, 0.0f }, { 10.0f, 0.02f, 1e-6f },
                  { 100.0f, 0.2521f, 1e-4f }, { 200.0f, 0.51f, 1e-6f }, { 1000.0f, 0.6812f, 1e-4f },
                  { 20000.0f, 1.0f, 1e-6f }, { 30000.0f, 1.0f, 1e-6f } });
}

TEST (CutoffMapping, LowPassFromNormalised)
{
    // 0.98 is 20 kHz. Anything above it, even 0.9801, is exactly the off value 20001 Hz.
    checkTable ("lpfFrom0To1", cutoff::lpfFrom0To1,
                { { 0.0f, 10.0f, 1e-4f }, { 0.25f, 1025.31f, 0.01f }, { 0.49f, 2000.0f, 0.01f },
                  { 0.75f, 6786.44f, 0.05f }, { 0.98f, 20000.0f, 0.01f }, { 0.9801f, 20001.0f, 0.0f },
                  { 1.0f, 20001.0f, 0.0f } });
}

TEST (CutoffMapping, LowPassToNormalised)
{
    checkTable ("lpfTo0To1", cutoff::lpfTo0To1,
                { { 10.0f, 0.0f, 1e-6f }, { 3.0f, 0.0f, 1e-6f }, { 1000.0f, 0.2438f, 1e-4f },
                  { 2000.0f, 0.49f, 1e-6f }, { 8000.0f, 0.7850f, 1e-4f }, { 20000.0f, 0.98f, 1e-6f },
                  { 20000.6f, 1.0f, 0.0f }, { 20001.0f, 1.0f, 0.0f } });
}

TEST (CutoffMapping, Snapping)
{
    // High-pass snapping rounds to whole Hz. A result below 10 becomes off (0), 9.5 rounds up to
    // 10, NaN turns off, and huge values or infinity clamp to 20000.
    checkTable ("hpfSnap", cutoff::hpfSnap,
                { { 9.5f, 10.0f, 0.0f }, { 9.4f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, { 123.5f, 124.0f, 0.0f },
                  { 25000.0f, 20000.0f, 0.0f }, { notANumber, 0.0f, 0.0f }, { inf, 20000.0f, 0.0f }, { 1e30f, 20000.0f, 0.0f } });
    // Low-pass snapping turns NaN and huge values into off (20001), and lifts anything below 10 Hz
    // to 10.
    checkTable ("lpfSnap", cutoff::lpfSnap,
                { { 20000.4f, 20000.0f, 0.0f }, { 20000.5f, 20001.0f, 0.0f }, { 3.0f, 10.0f, 0.0f },
                  { 440.4f, 440.0f, 0.0f }, { -inf, 10.0f, 0.0f }, { notANumber, 20001.0f, 0.0f }, { 1e30f, 20001.0f, 0.0f } });
}

TEST (CutoffMapping, EveryWholeHertzSurvivesTheRoundTrip)
{
    const auto hpf = cutoff::makeHpfRange();
    const auto lpf = cutoff::makeLpfRange();

    // Every whole Hz from 10 to 20000 must go to normalised and back, then snap to itself. ASSERT
    // stops at the first failure of the 19991.
    for (int hz = 10; hz <= 20000; ++hz)
    {
        const auto f = (float) hz;
        ASSERT_EQ (hpf.snapToLegalValue (hpf.convertFrom0to1 (hpf.convertTo0to1 (f))), f) << "high-pass " << hz;
        ASSERT_EQ (lpf.snapToLegalValue (lpf.convertFrom0to1 (lpf.convertTo0to1 (f))), f) << "low-pass " << hz;
    }

    // The off values must also survive the round trip exactly.
    EXPECT_EQ (hpf.convertFrom0to1 (hpf.convertTo0to1 (0.0f)), 0.0f);
    EXPECT_EQ (lpf.convertFrom0to1 (lpf.convertTo0to1 (20001.0f)), 20001.0f);
}

TEST (CutoffMapping, OnTestsAndEffectiveCutoffs)
{
    // The on tests round first: 9.5 Hz rounds to 10 and turns the high-pass on, while 20000.5
    // rounds to 20001 and turns the low-pass off.
    EXPECT_FALSE (cutoff::isHpfOn (0.0f));
    EXPECT_FALSE (cutoff::isHpfOn (9.4f));
    EXPECT_TRUE (cutoff::isHpfOn (9.5f));
    EXPECT_TRUE (cutoff::isLpfOn (20000.0f));
    EXPECT_FALSE (cutoff::isLpfOn (20001.0f));
    EXPECT_FALSE (cutoff::isLpfOn (20000.5f));

    // The expected values cap the low-pass at 0.49 times the rate. At 32000 Hz that is 15680 Hz,
    // and at 22050 Hz it is 10804.5 Hz. A NaN setting gives the high-pass's resting 10 Hz and the
    // low-pass's 20 kHz.
    const struct
    {
        float setting;
        double sampleRate;
        float hpf, lpf;
    } cases[] = {
        // Off: the high-pass rests at 10 Hz, the low-pass runs at 20 kHz or the rate's limit.
        { 0.0f, 44100.0, 10.0f, 10.0f },
        { 20001.0f, 44100.0, 20000.0f, 20000.0f },
        { 20001.0f, 32000.0, 15680.0f, 15680.0f },
        { 1000.4f, 48000.0, 1000.0f, 1000.0f },
        { 18000.0f, 32000.0, 15680.0f, 15680.0f },
        { 15000.0f, 32000.0, 15000.0f, 15000.0f },
        { 20000.0f, 22050.0, 10804.5f, 10804.5f },
        { 20000.0f, 96000.0, 20000.0f, 20000.0f },
        { notANumber, 48000.0, 10.0f, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setting) + " Hz at " + juce::String (c.sampleRate));
        EXPECT_FLOAT_EQ (cutoff::hpfEffectiveCutoff (c.setting, c.sampleRate), c.hpf);
        // 0 is the high-pass's off value only. The low-pass gets 10 Hz instead, so both columns
        // can expect 10.
        const auto lpfSetting = c.setting == 0.0f ? 10.0f : c.setting;
        EXPECT_FLOAT_EQ (cutoff::lpfEffectiveCutoff (lpfSetting, c.sampleRate), c.lpf);
    }

    EXPECT_FLOAT_EQ (cutoff::hpfEffectiveCutoff (0.0f, 44100.0), 10.0f);
    EXPECT_FALSE (cutoff::isHpfOn (0.0f));
}
