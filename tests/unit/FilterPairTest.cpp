/*
 * Checks that a FilterPair reading coefficients shared with its owner filters each channel exactly
 * as a separate juce::dsp::IIR::Filter would, even when the shared coefficients are rewritten
 * between blocks without a reset. It also checks that assignBiquad rewrites the coefficient
 * storage in place and that decayed state is flushed to exact zeros. The input comes from a seeded
 * noise helper, so every run is repeatable.
 */
#include <dsp/FilterPair.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Uniform values in [-1, 1) from juce::Random with a fixed seed, so the processed copy and the
// reference copy start from identical samples.
std::vector<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = 2.0f * random.nextFloat() - 1.0f;

    return samples;
}
} // namespace

TEST (FilterPair, MatchesJucesBiquadOnEachChannel)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    constexpr double fs = 44100.0;

    // A shape change half way: the pair follows its shared coefficients without a reset.
    const BiquadArray shapes[] = { Design::makePeakFilter (fs, 1500.0f, 0.707f, 2.0f),
                                   Design::makeHighShelf (fs, 6000.0f, 0.707f, 0.5f) };

    for (auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        // The pair reads the shared object, while each reference filter gets its own copy of the
        // same shape, so the switch at sample 500 has to be made on both sides by hand.
        auto shared = makeBiquad (shapes[0]);
        FilterPair pair;
        pair.attach (shared);

        std::array<juce::dsp::IIR::Filter<float>, 2> reference;

        for (auto& filter : reference)
            filter.coefficients = makeBiquad (shapes[0]);

        std::vector<float> signals[2] = { noise (1000, 1), noise (1000, 2) };
        // The expected signals start as copies of the input and are filtered in place by the
        // reference.
        std::vector<float> expected[2] = { signals[0], signals[1] };

        // Ten blocks of 100 samples. The switch at 500 falls on a block boundary, so both sides
        // change coefficients before the same sample and keep their filter state.
        for (int start = 0; start < 1000; start += 100)
        {
            if (start == 500)
            {
                assignBiquad (*shared, shapes[1]);

                for (auto& filter : reference)
                    *filter.coefficients = shapes[1];
            }

            // Both pointers are always built, but in a mono run the pair only receives the first.
            float* channels[2] = { signals[0].data() + start, signals[1].data() + start };
            pair.process (channels, numChannels, 100);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = start; i < start + 100; ++i)
                    expected[ch][(size_t) i] = reference[(size_t) ch].processSample (expected[ch][(size_t) i]);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t i = 0; i < 1000; ++i)
                ASSERT_NEAR (signals[ch][i], expected[ch][i], 1.0e-6f) << "channel " << ch << ", sample " << i;

        if (numChannels == 1)
            EXPECT_EQ (signals[1], noise (1000, 2)) << "a mono run leaves the second channel alone";
    }
}

TEST (FilterPair, AssigningKeepsTheStorage)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    auto shared = makeBiquad (Design::makeLowShelf (48000.0, 100.0f, 0.707f, 1.0f));
    // Keep the address of the array before reassigning; assignBiquad must write into it rather
    // than replace it.
    const auto* storage = shared->getRawCoefficients();

    assignBiquad (*shared, Design::makeLowShelf (48000.0, 100.0f, 0.707f, 8.0f));
    EXPECT_EQ (shared->getRawCoefficients(), storage);
    EXPECT_EQ (shared->coefficients.size(), 5);
    // 5 Hz is far below the 100 Hz shelf, so the magnitude there shows the new shelf gain of 8
    // rather than the old gain of 1.
    EXPECT_NEAR (shared->getMagnitudeForFrequency (5.0, 48000.0), 8.0, 0.1);
}

TEST (FilterPair, DecayingStateSnapsToZero)
{
    FilterPair pair;
    pair.attach (makeBiquad (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (48000.0, 1000.0f, 0.707f)));

    // A unit impulse followed by 0.1 s at 48 kHz, long enough for the low-pass state to decay
    // towards zero.
    std::vector<float> signal (4800, 0.0f);
    signal[0] = 1.0f;
    float* channels[] = { signal.data() };
    pair.process (channels, 1, 4800);

    std::vector<float> silence (16, 0.0f);
    float* next[] = { silence.data() };
    pair.process (next, 1, 16);
    // Exact equality is used, so any state left over would show up as tiny non-zero samples.
    EXPECT_EQ (silence, std::vector<float> (16, 0.0f)) << "the state was flushed, not left to decay into denormals";
}
