#pragma once

#include "SimdFloat.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Biquads of the chain: one filter per chain channel, coefficient objects that are made once in
// prepare, shared by every filter of a role and afterwards only rewritten in place.
//
// The filters compute in double precision, coefficients and state alike; the audio going in and
// out stays float. The chain's low-frequency shapes (the transformer's resonance, the tone's low
// shelf, the tape's bumps) put their poles close to DC, closer the higher the rate, and in single
// precision their rounding adds noise that follows the signal: up to -72 dB at 192 kHz and -53 dB
// at 384 kHz, with the response near 20 Hz off by over half a decibel.

using BiquadCoefficients = juce::dsp::IIR::Coefficients<double>;

/** b0, b1, b2, a0, a1, a2, as juce::dsp::IIR::ArrayCoefficients<double> makes them. */
using BiquadArray = std::array<double, 6>;

/** A biquad per chain channel on one shared coefficient object: transposed direct form II with
    the arithmetic of juce::dsp::IIR::Filter<double>, fed and read as float. Both channels run in
    one loop (in the two lanes of a register where there is one), so the two recursions overlap
    instead of waiting on each other. */
class StereoBiquad
{
public:
    /** Points the filter at a coefficient object and clears its state. */
    void attach (const BiquadCoefficients::Ptr& sharedCoefficients) noexcept;

    const BiquadCoefficients::Ptr& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept;

    /** Filters the chain channels (one or two) in place. State values of magnitude 1e-8 or less
        are snapped to zero at the end, so decaying tails never reach denormal range. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** One sample of one channel. */
    float processSample (int channel, float x) noexcept { return (float) processSample (channel, (double) x); }

    /** One sample of one channel, in double precision, as a cascade hands it on. */
    double processSample (int channel, double x) noexcept;

    void snapToZero() noexcept;

    /** Runs the chain channels (one or two) through several filters in series, in place, then
        snaps each filter's tiny state to zero. The signal stays in double precision from the first
        filter to the last and is rounded to float only when it leaves: sample for sample the
        double-precision processSample of each filter in turn. beforeLast, when given, receives the
        signal (rounded to float) as it enters the last filter. Taken sample by sample, the
        recursions of the different filters overlap instead of each waiting on its own, which
        makes a cascade much faster. */
    template <size_t numPairs>
    static void processCascade (const std::array<StereoBiquad*, numPairs>& pairs, float* const* channels,
                                int numChannels, int numSamples, float* const* beforeLast = nullptr) noexcept;

    /** A filter taken into registers for a loop that runs it sample by sample among other work:
        step() is one sample of the chain channels in lanes 0 and 1 (lane 1 is ignored for one
        channel), with the arithmetic of process(). The destructor writes the state of the chain
        channels back and snaps tiny values to zero, as process() does at the end of a block. */
    class Runner
    {
    public:
        Runner (StereoBiquad& filterToRun, int numChannels) noexcept
            : pair (filterToRun), stereo (numChannels > 1)
        {
            const auto* c = pair.coefficients->getRawCoefficients();
            b0 = simd::Double2::broadcast (c[0]);
            b1 = simd::Double2::broadcast (c[1]);
            b2 = simd::Double2::broadcast (c[2]);
            a1 = simd::Double2::broadcast (c[3]);
            a2 = simd::Double2::broadcast (c[4]);
            s1 = pairOf (pair.state1);
            s2 = pairOf (pair.state2);
        }

        ~Runner()
        {
            pair.state1 = { s1.lane0(), stereo ? s1.lane1() : pair.state1[1] };
            pair.state2 = { s2.lane0(), stereo ? s2.lane1() : pair.state2[1] };
            pair.snapToZero();
        }

        /** Lanes 0 and 1 in, lanes 0 and 1 out (lanes 2 and 3 zero). */
        simd::Float4 step (simd::Float4 x) noexcept
        {
            const auto in = simd::Double2::fromFloats (x);
            const auto y = in * b0 + s1;
            s1 = in * b1 - y * a1 + s2;
            s2 = in * b2 - y * a2;
            return y.toFloats();
        }

    private:
        StereoBiquad& pair;
        const bool stereo;
        simd::Double2 b0, b1, b2, a1, a2, s1, s2;

        JUCE_DECLARE_NON_COPYABLE (Runner)
    };

private:
    static simd::Double2 pairOf (const std::array<double, 2>& values) noexcept;

    BiquadCoefficients::Ptr coefficients;
    std::array<double, 2> state1 {}, state2 {};
};

/** Keeps a corner or centre frequency at 0.45 x the sample rate at most: a biquad designed
    at or beyond Nyquist is unstable or meaningless, which low host rates would otherwise cause. */
float limitBelowNyquist (float frequency, double sampleRate) noexcept;

/** A new coefficient object for a biquad. Allocates: prepare only. */
BiquadCoefficients::Ptr makeBiquad (const BiquadArray& values);

/** Rewrites an existing biquad coefficient object in place, normalised by a0. No allocation,
    so it is safe on the audio thread; every filter sharing the object uses the new values from
    its next sample on, with its state untouched. */
void assignBiquad (BiquadCoefficients& target, const BiquadArray& values) noexcept;

//==============================================================================
inline simd::Double2 StereoBiquad::pairOf (const std::array<double, 2>& values) noexcept
{
#if VYN_SIMD_SSE2
    return { _mm_loadu_pd (values.data()) };
#else
    return { values };
#endif
}

template <size_t numPairs>
void StereoBiquad::processCascade (const std::array<StereoBiquad*, numPairs>& pairs, float* const* channels,
                                 int numChannels, int numSamples, float* const* beforeLast) noexcept
{
    if (numChannels >= 2)
    {
        // Both channels in the lanes of one register: the arithmetic of each lane is that of
        // the single-channel loop below.
        using simd::Double2;
        using simd::Float4;

        // Working copies, so that the compiler keeps them out of the filters and in registers.
        std::array<Double2, numPairs> b0, b1, b2, a1, a2, s1, s2;

        for (size_t k = 0; k < numPairs; ++k)
        {
            jassert (pairs[k]->coefficients != nullptr && pairs[k]->coefficients->coefficients.size() == 5);
            const auto* c = pairs[k]->coefficients->getRawCoefficients();
            b0[k] = Double2::broadcast (c[0]);
            b1[k] = Double2::broadcast (c[1]);
            b2[k] = Double2::broadcast (c[2]);
            a1[k] = Double2::broadcast (c[3]);
            a2[k] = Double2::broadcast (c[4]);
            s1[k] = pairOf (pairs[k]->state1);
            s2[k] = pairOf (pairs[k]->state2);
        }

        auto* left = channels[0];
        auto* right = channels[1];

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = Double2::fromFloats (Float4::pair (left[i], right[i]));

            for (size_t k = 0; k < numPairs; ++k)
            {
                if (k == numPairs - 1 && beforeLast != nullptr)
                {
                    const auto tap = x.toFloats();
                    beforeLast[0][i] = tap.lane0();
                    beforeLast[1][i] = tap.lane1();
                }

                const auto y = x * b0[k] + s1[k];
                s1[k] = x * b1[k] - y * a1[k] + s2[k];
                s2[k] = x * b2[k] - y * a2[k];
                x = y;
            }

            const auto out = x.toFloats();
            left[i] = out.lane0();
            right[i] = out.lane1();
        }

        for (size_t k = 0; k < numPairs; ++k)
        {
            auto& pair = *pairs[k];
            pair.state1 = { s1[k].lane0(), s1[k].lane1() };
            pair.state2 = { s2[k].lane0(), s2[k].lane1() };
            pair.snapToZero();
        }
    }
    else if (numChannels == 1)
    {
        std::array<double, numPairs> b0, b1, b2, a1, a2, s1, s2;

        for (size_t k = 0; k < numPairs; ++k)
        {
            jassert (pairs[k]->coefficients != nullptr && pairs[k]->coefficients->coefficients.size() == 5);
            const auto* c = pairs[k]->coefficients->getRawCoefficients();
            b0[k] = c[0];
            b1[k] = c[1];
            b2[k] = c[2];
            a1[k] = c[3];
            a2[k] = c[4];
            s1[k] = pairs[k]->state1[0];
            s2[k] = pairs[k]->state2[0];
        }

        auto* samples = channels[0];

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = (double) samples[i];

            for (size_t k = 0; k < numPairs; ++k)
            {
                if (k == numPairs - 1 && beforeLast != nullptr)
                    beforeLast[0][i] = (float) x;

                const auto y = x * b0[k] + s1[k];
                s1[k] = x * b1[k] - y * a1[k] + s2[k];
                s2[k] = x * b2[k] - y * a2[k];
                x = y;
            }

            samples[i] = (float) x;
        }

        for (size_t k = 0; k < numPairs; ++k)
        {
            auto& pair = *pairs[k];
            pair.state1[0] = s1[k];
            pair.state2[0] = s2[k];
            pair.snapToZero();
        }
    }
}
