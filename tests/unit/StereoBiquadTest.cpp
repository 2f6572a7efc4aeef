/*
 * Tests for StereoBiquad, which runs one or two channels through biquad coefficients it shares
 * with other pairs through makeBiquad and attach. Each test holds it to a reference: JUCE's
 * double-precision IIR filter for each channel, its own per-sample processSample chained by hand,
 * or the exact steady-state gain and phase of the design. assignBiquad rewrites shared
 * coefficients between blocks, and attached pairs must follow without a reset. Other checks cover
 * the decayed state that process snaps to zero, the rounding of cascades and runners, and that a
 * mono call leaves the second buffer untouched.
 */
#include <dsp/StereoBiquad.h>
#include <dsp/TapeStage.h>
#include <dsp/ToneEq.h>
#include <dsp/TransformerStage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// White noise in [-1, 1) that depends only on the seed, so two calls with the same seed give equal
// vectors. The mono checks rely on this to compare an untouched channel with a fresh copy.
std::vector<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = 2.0f * random.nextFloat() - 1.0f;

    return samples;
}
} // namespace

TEST (StereoBiquad, MatchesJucesDoubleBiquadOnEachChannel)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    // Ten blocks of 100 samples; the shape switches at sample 500, between two process calls.
    constexpr double fs = 44100.0;

    // A shape change half way: the pair follows its shared coefficients without a reset.
    const BiquadArray shapes[] = { Design::makePeakFilter (fs, 1500.0f, 0.707f, 2.0f),
                                   Design::makeHighShelf (fs, 6000.0f, 0.707f, 0.5f) };

    // Mono and stereo take the same path; with one channel the second buffer is passed but must
    // not be touched.
    for (auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        // The pair reads this shared object, so rewriting it in place later reaches the pair. The
        // reference filters each get their own copy of the same design.
        auto shared = makeBiquad (shapes[0]);
        StereoBiquad pair;
        pair.attach (shared);

        // The reference runs each channel through JUCE's filter in double precision, one sample at
        // a time.
        std::array<juce::dsp::IIR::Filter<double>, 2> reference;

        for (auto& filter : reference)
            filter.coefficients = makeBiquad (shapes[0]);

        std::vector<float> signals[2] = { noise (1000, 1), noise (1000, 2) };
        // expected starts as a copy of the input and the reference filters it in place.
        std::vector<float> expected[2] = { signals[0], signals[1] };

        for (int start = 0; start < 1000; start += 100)
        {
            // Both sides switch shape before the block starting at 500 is processed. The pair gets
            // the change through assignBiquad on the shared object; each reference filter gets its
            // coefficients overwritten.
            if (start == 500)
            {
                assignBiquad (*shared, shapes[1]);

                for (auto& filter : reference)
                    *filter.coefficients = shapes[1];
            }

            // Offsetting by start hands each process call only its own 100 samples.
            float* channels[2] = { signals[0].data() + start, signals[1].data() + start };
            pair.process (channels, numChannels, 100);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = start; i < start + 100; ++i)
                    expected[ch][(size_t) i] = (float) reference[(size_t) ch].processSample ((double) expected[ch][(size_t) i]);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t i = 0; i < 1000; ++i)
                ASSERT_EQ (signals[ch][i], expected[ch][i]) << "channel " << ch << ", sample " << i;

        if (numChannels == 1)
        {
            // Seed 2 regenerates the untouched input, so any write to the second buffer shows up
            // here.
            EXPECT_EQ (signals[1], noise (1000, 2)) << "a mono run leaves the second channel alone";
        }
    }
}

// Anything that keeps the raw coefficient pointer must see new values after assignBiquad, so the
// storage may not move.
TEST (StereoBiquad, AssigningKeepsTheStorage)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    auto shared = makeBiquad (Design::makeLowShelf (48000.0, 100.0f, 0.707f, 1.0f));
    const auto* storage = shared->getRawCoefficients();

    assignBiquad (*shared, Design::makeLowShelf (48000.0, 100.0f, 0.707f, 8.0f));
    EXPECT_EQ (shared->getRawCoefficients(), storage);
    // Five stored values: the normalised biquad form.
    EXPECT_EQ (shared->coefficients.size(), 5);
    // Far below the 100 Hz corner the low shelf's gain is its shelf gain. A reading of 8 rather
    // than 1 shows the new design reached the existing storage.
    EXPECT_NEAR (shared->getMagnitudeForFrequency (5.0, 48000.0), 8.0, 0.1);
}

// After 4800 samples (0.1 s at 48 kHz) an impulse through a 1 kHz low-pass has decayed to tiny
// values. Silence in the next call comes out exactly zero only if the state was zeroed at the end
// of the first call.
TEST (StereoBiquad, DecayingStateSnapsToZero)
{
    StereoBiquad pair;
    pair.attach (makeBiquad (juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (48000.0, 1000.0f, 0.707f)));

    std::vector<float> signal (4800, 0.0f);
    signal[0] = 1.0f;
    float* channels[] = { signal.data() };
    pair.process (channels, 1, 4800);

    std::vector<float> silence (16, 0.0f);
    float* next[] = { silence.data() };
    pair.process (next, 1, 16);
    EXPECT_EQ (silence, std::vector<float> (16, 0.0f)) << "the state was flushed, not left to decay into denormals";
}

TEST (StereoBiquad, CascadeAndRunnerMatchThePairsInTurn)
{
    // Run sample by sample, several pairs in series give exactly what each pair gives in turn:
    // a cascade hands the signal on in double precision and the tap before the last pair sees
    // that pair's input; runners, each a pair on its own, hand on float samples, as process does.
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    // 1000 samples in four blocks of 250.
    constexpr double fs = 48000.0;
    constexpr int blockSize = 250;
    const BiquadArray shapes[] = { Design::makeLowShelf (fs, 100.0f, 0.707f, 8.0f), Design::makePeakFilter (fs, 1500.0f, 0.7f, 2.0f),
                                   Design::makeHighPass (fs, 700.0f, 0.707f) };

    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        // Four sets of three pairs. Pairs at the same index share one coefficient object but keep
        // separate state.
        std::array<StereoBiquad, 3> inDouble, inFloat, cascaded, run;

        for (size_t k = 0; k < 3; ++k)
        {
            const auto shared = makeBiquad (shapes[k]);
            inDouble[k].attach (shared);
            inFloat[k].attach (shared);
            cascaded[k].attach (shared);
            run[k].attach (shared);
        }

        const std::vector<float> input[2] = { noise (1000, 3), noise (1000, 4) };
        std::vector<float> expectedCascade[2] = { input[0], input[1] };
        std::vector<float> expectedRunner[2] = { input[0], input[1] };
        std::vector<float> expectedTap[2] = { std::vector<float> (1000), std::vector<float> (1000) };
        std::vector<float> viaCascade[2] = { input[0], input[1] };
        std::vector<float> viaRunner[2] = { input[0], input[1] };
        std::vector<float> tap[2] = { std::vector<float> (1000), std::vector<float> (1000) };

        for (int start = 0; start < 1000; start += blockSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                for (auto i = (size_t) start; i < (size_t) (start + blockSize); ++i)
                {
                    // The double chain passes doubles between pairs. intoLast is the last pair's
                    // input, which the cascade's tap must reproduce.
                    const auto intoLast = inDouble[1].processSample (ch, inDouble[0].processSample (ch, (double) input[ch][i]));
                    expectedTap[ch][i] = (float) intoLast;
                    expectedCascade[ch][i] = (float) inDouble[2].processSample (ch, intoLast);
                    // The float chain rounds to float between pairs, as separate process calls or
                    // runners do.
                    expectedRunner[ch][i] = inFloat[2].processSample (ch, inFloat[1].processSample (ch, inFloat[0].processSample (ch, input[ch][i])));
                }
            }

            // Both snap their tiny state at the end of each block.
            for (size_t k = 0; k < 3; ++k)
            {
                // Snapping at each block end, like process and processCascade do, keeps the
                // references bit-equal to the block paths.
                inDouble[k].snapToZero();
                inFloat[k].snapToZero();
            }

            float* b[2] = { viaCascade[0].data() + start, viaCascade[1].data() + start };
            float* t[2] = { tap[0].data() + start, tap[1].data() + start };
            // The cascade also writes the tap into t: the signal just before its last pair.
            StereoBiquad::processCascade<3> ({ &cascaded[0], &cascaded[1], &cascaded[2] }, b, numChannels, blockSize, t);

            // Runners are made anew each block over pairs whose state carries across blocks.
            // Matching the continuous reference shows that state survives from one block's runners
            // to the next.
            StereoBiquad::Runner r0 (run[0], numChannels), r1 (run[1], numChannels), r2 (run[2], numChannels);

            for (int i = start; i < start + blockSize; ++i)
            {
                // Float4::pair puts the two channels in lanes 0 and 1. For mono the second lane
                // still carries data, but its output is thrown away.
                const auto x = simd::Float4::pair (viaRunner[0][(size_t) i], viaRunner[1][(size_t) i]);
                const auto y = r2.step (r1.step (r0.step (x)));
                viaRunner[0][(size_t) i] = y.lane0();

                if (numChannels > 1)
                    viaRunner[1][(size_t) i] = y.lane1();
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_EQ (viaCascade[ch], expectedCascade[ch]) << "channel " << ch;
            EXPECT_EQ (tap[ch], expectedTap[ch]) << "channel " << ch;
            EXPECT_EQ (viaRunner[ch], expectedRunner[ch]) << "channel " << ch;
            // The double and float hand-offs must round differently; otherwise the comparisons
            // above could not tell the two paths apart.
            EXPECT_NE (expectedCascade[ch], expectedRunner[ch]) << "the two differ in their rounding";
        }

        if (numChannels == 1)
        {
            EXPECT_EQ (viaCascade[1], input[1]) << "a mono run leaves the second channel alone";
        }
    }
}

TEST (StereoBiquad, AddsNoRoundingNoise)
{
    // Past its settling time a biquad is a gain and a phase shift per frequency. What a pair adds
    // beyond that is its rounding noise, which follows the signal. The low-frequency shapes of the
    // chain put their poles close to DC, most of all at high rates, where single-precision
    // coefficients and state make that noise audible (-72 dB for the transformer's resonance at
    // 192 kHz, -53 dB for the tone's low shelf at 384 kHz).
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;

    // Each shape is built from a function of the sample rate, so one design can be checked at
    // every rate. Lambdas with no captures convert to the plain function pointer.
    const struct
    {
        const char* name;
        BiquadArray (*design) (double);
    } shapes[] = {
        { "transformer resonance",
          [] (double fs) -> BiquadArray
          {
              // The transformer stage's resonance, built from its own public constants.
              return Design::makePeakFilter (fs, TransformerStage::resonanceHz, TransformerStage::resonanceQ,
                                             TransformerStage::resonanceGain);
          } },
        { "tone low shelf at +24 dB", [] (double fs) { return ToneEq::lowShelf (fs, 0.0f); } },
        { "tape 50 Hz bump at full amount", [] (double fs) { return TapeStage::amountSets (fs, 1.0f, 1.0f).bump50; } },
    };

    for (const auto& shape : shapes)
    {
        for (const auto rate : { 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            SCOPED_TRACE (juce::String (shape.name) + " at " + juce::String (rate) + " Hz");
            StereoBiquad pair;
            // The pair's coefficients are what the expected response is computed from, so design
            // error is left out and only processing error is measured.
            pair.attach (makeBiquad (shape.design (rate)));
            const auto& coefficients = *pair.getCoefficients();

            // A low tone where the shape acts and a mid one above it.
            const struct
            {
                // Both tones have amplitude 0.25, so the input peaks at 0.5.
                double hz, amplitude;
            } tones[] = { { 40.0, 0.25 }, { 1000.0, 0.25 } };

            // Three seconds. The first second is left out of the measurement as settling time.
            const auto total = (int) (3.0 * rate);
            std::vector<float> samples ((size_t) total);

            for (int i = 0; i < total; ++i)
            {
                double x = 0.0;

                for (const auto& tone : tones)
                    x += tone.amplitude * std::sin (juce::MathConstants<double>::twoPi * tone.hz * i / rate);

                samples[(size_t) i] = (float) x;
            }

            for (int start = 0; start < total; start += 512)
            {
                float* channels[] = { samples.data() + start };
                // The last block may be shorter; at 48 kHz, 144000 samples give 281 full blocks
                // and one of 128.
                pair.process (channels, 1, juce::jmin (512, total - start));
            }

            double error = 0.0, signal = 0.0;

            // From one second on, each tone should be scaled by the design's magnitude and shifted
            // by its phase at that frequency, computed in double.
            for (auto i = (int) rate; i < total; ++i)
            {
                double expected = 0.0;

                for (const auto& tone : tones)
                    expected += tone.amplitude * coefficients.getMagnitudeForFrequency (tone.hz, rate)
                                * std::sin (juce::MathConstants<double>::twoPi * tone.hz * i / rate
                                            + coefficients.getPhaseForFrequency (tone.hz, rate));

                // The difference between the pair's float output and the ideal response is counted
                // as noise.
                const auto difference = (double) samples[(size_t) i] - expected;
                error += difference * difference;
                signal += expected * expected;
            }

            // The noise must stay more than 120 dB below the signal.
            EXPECT_LT (10.0 * std::log10 (error / signal), -120.0);
        }
    }
}
