/*
 * Pins down the saturation curves used by the DSP code. For both the rational and tanh shapes it
 * checks known scalar values, odd symmetry, monotonicity and the bound of ±1. It also checks
 * fastTanh against double-precision tanh, the drive scaling inside saturateCurve, and the tube and
 * tape amount-to-drive mappings. Finally it checks that the four-lane SIMD saturate reproduces the
 * scalar result bit for bit. The tests share no state.
 */
#include <dsp/DriveCurves.h>
#include <dsp/Saturator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

TEST (Saturator, KnownValues)
{
    const struct
    {
        float x;
        SaturationCurve curve;
        float expected;
    } cases[] = {
        { 0.0f, SaturationCurve::rational, 0.0f },
        { 0.0f, SaturationCurve::tanh, 0.0f },
        { 1.0f, SaturationCurve::rational, 28.0f / 36.0f },
        { -0.5f, SaturationCurve::rational, -0.5f * 27.25f / 29.25f },
        { 3.0f, SaturationCurve::rational, 1.0f },
        { -3.0f, SaturationCurve::rational, -1.0f },
        { 5.0f, SaturationCurve::rational, 1.0f },
        { -1.0e30f, SaturationCurve::rational, -1.0f },
        { 1.0f, SaturationCurve::tanh, std::tanh (1.0f) },
        { -2.0f, SaturationCurve::tanh, std::tanh (-2.0f) },
        { 20.0f, SaturationCurve::tanh, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + (c.curve == SaturationCurve::rational ? " rational" : " tanh"));
        EXPECT_NEAR (saturate (c.x, c.curve), c.expected, 1.0e-7f);
    }
}

TEST (Saturator, OddMonotonicAndBounded)
{
    for (auto curve : { SaturationCurve::rational, SaturationCurve::tanh })
    {
        SCOPED_TRACE (curve == SaturationCurve::rational ? "rational" : "tanh");
        // Seeding with the value at -10 makes the first comparison one of equality, so the loop's
        // first step cannot fail on the seed.
        float previous = saturate (-10.0f, curve);

        for (int i = -10000; i <= 10000; ++i)
        {
            const auto x = (float) i * 0.001f;
            const auto y = saturate (x, curve);
            // Exact equality, not nearness: negating the input must flip only the sign bit of the
            // result.
            ASSERT_EQ (saturate (-x, curve), -y) << x;
            ASSERT_GE (y, previous - 2.0e-7f) << x; // rounding may wobble by an ulp on the flat top
            ASSERT_LE (std::abs (y), 1.0f) << x;
            previous = y;
        }
    }
}

TEST (Saturator, TanhIsSinglePrecisionTanh)
{
    double worst = 0.0;

    // Steps of 0.0001 over ±30 cover both the curved middle and the saturated tails, about 600 001
    // points.
    for (int i = -300000; i <= 300000; ++i)
    {
        const auto x = (float) i * 0.0001f;
        const auto reference = std::tanh ((double) x);
        const auto error = std::abs ((double) fastTanh (x) - reference);
        // The floor of 1e-30 keeps the scale above zero at x = 0, where the reference is 0 and the
        // division would otherwise be by zero.
        const auto ulp = std::max (std::abs (reference), 1.0e-30) * 5.96e-8; // 2^-24 relative
        worst = std::max (worst, error / ulp);
    }

    EXPECT_LT (worst, 4.0) << "worst error in float ulps";
    // A tiny input must come back unchanged, and large or infinite inputs must land exactly on ±1.
    EXPECT_EQ (fastTanh (1.0e-30f), 1.0e-30f);
    EXPECT_EQ (fastTanh (100.0f), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
}

TEST (Saturator, CurveDrivesByTenTimesTheAmountPlusOne)
{
    for (auto amount : { 0.0f, 0.3f, 1.0f })
        for (auto x : { -0.2f, 0.05f, 0.4f })
            EXPECT_EQ (saturateCurve (x, amount, SaturationCurve::rational), saturate (x * (10.0f * amount + 1.0f), SaturationCurve::rational));
}

TEST (DriveCurves, TubeAndTapeAmountsToDrive)
{
    const struct
    {
        float amount, tube, tape;
    } cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 0.25f, 0.1625f, 0.24f },
        { 0.5f, 0.325f, 0.48f },
        { 0.75f, 0.8125f, 1.0f },   // tape: 1.92 x 0.625 = 1.2, clamped
        { 1.0f, 1.0f, 1.0f },       // tube: 1.3 x 1.0, clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        EXPECT_NEAR (tubeDriveCurve (c.amount), c.tube, 1.0e-6f);
        EXPECT_NEAR (tapeDriveCurve (c.amount), c.tape, 1.0e-6f);
    }
}

TEST (Saturator, FourLanesMatchTheScalarCurveBitForBit)
{
    // Every region of both curves: the Pade range of the tanh and beyond it (where the lanes are
    // taken one by one), the rational curve's clamps, signed zeros, infinities and NaN.
    std::vector<float> values;

    // A step of 0.0137 does not divide the range evenly, so the sampled points land off round
    // values across all of ±12.
    for (float x = -12.0f; x <= 12.0f; x += 0.0137f)
        values.push_back (x);

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // 2.0 and the next float above it make the lanes agree on either side of 2.0. The value 1e-40
    // is subnormal.
    for (auto special : { 0.0f, -0.0f, 2.0f, -2.0f, std::nextafter (2.0f, 3.0f), 3.0f, -3.0f, 9.0f, 1.0e-40f,
                          -1.0e30f, 1.0e30f, inf, -inf, nan })
        values.push_back (special);

    // Padding to a multiple of four means each load of four floats stays within the vector.
    while (values.size() % 4 != 0)
        values.push_back (0.5f);

    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    for (const auto curve : { SaturationCurve::rational, SaturationCurve::tanh })
    {
        SCOPED_TRACE (curve == SaturationCurve::rational ? "rational" : "tanh");

        for (size_t i = 0; i < values.size(); i += 4)
        {
            std::array<float, 4> lanes;
            saturate (simd::Float4::load (values.data() + i), curve).store (lanes.data());

            for (size_t lane = 0; lane < 4; ++lane)
            {
                const auto x = values[i + lane];
                const auto expected = saturate (x, curve);
                // Bit comparison also separates +0 from -0. NaN is the one exception, because any
                // NaN is accepted whatever its bits.
                EXPECT_TRUE (sameBits (lanes[lane], expected) || (std::isnan (expected) && std::isnan (lanes[lane])))
                    << "x = " << x << ": " << lanes[lane] << " instead of " << expected;
            }
        }
    }
}
