#pragma once

#include "SaturationCurve.h"
#include "StereoBiquad.h"

/** The tape stage's filters of one pass, in the order the signal meets them. */
struct TapeFilters
{
    StereoBiquad preEmphasis, highPass700, deEmphasis, shelf4k, peak752, shelf10k, peak5k5, bump50, peak80;
};

/** The tape stage's dynamic state of one pass. Plain values, so a pass can hand it to another. */
struct TapeDynamics
{
    std::array<float, 2> envelope {};   // per channel: envelope of the saturated signal
    std::array<float, 2> lowPass {};    // per channel: treble-loss low-pass state
    float driftWalk = 0.0f;             // the tape drift: a random walk of the bias, -1..1
    float driftSmoothed = 0.0f;
    float compEnvelope = 0.0f;
    float compGainReductionDb = 0.0f;
    float compHpIn = 0.0f, compHpOut = 0.0f;
};

// The tape: a linked program-dependent compressor, then a tape model (pre-emphasis, a soft knee
// and an asymmetric saturator with a slowly wandering bias, extra distortion of the band above
// 700 Hz, de-emphasis, an EQ chain with a low bump, and treble loss that grows with level), all
// faded in and out by the frame's tape fade.
class TapeStage
{
public:
    /** The per-block coefficient inputs: tape amount and tape drive, both 0..1. */
    struct CoefficientSets
    {
        BiquadArray bump50, preEmphasis, deEmphasis, shelf4k, shelf10k, peak752, peak5k5;
    };

    static CoefficientSets amountSets (double sampleRate, float amount, float drive) noexcept;
    static BiquadArray highPass700 (double sampleRate) noexcept;
    static BiquadArray peak80 (double sampleRate) noexcept;

    /** Per-sample controls for one tape amount. */
    struct SampleControls
    {
        float amount = 0.0f;   // a
        float drive = 0.0f;    // d = tapeDriveCurve (a)
        float drive15 = 0.0f;  // d^1.5
        float gain = 1.0f;     // level compensation, 10^(-8.5 a / 20)
    };

    static SampleControls controlsFor (float amount) noexcept;

    /** The longest stretch process() takes at once. A multiple of 4: the model runs four samples
        at a time and rounds a stretch up to whole fours inside its own working memory. */
    static constexpr int maxSubBlock = 256;

    using Samples = std::array<float, maxSubBlock>;

    /** Per-sample controls of one stretch (filled by the caller), and working memory. */
    struct Block
    {
        Samples amount {}, drive {}, drive15 {}, gain {}, fade {};
        std::array<Samples, 2> compressed {}, emphasised {}, saturated {}, highBand {}, shaped {}, bumped {}, loss {},
            lossCoefficient {};

        /** Sets sample i's controls. */
        void set (int i, const SampleControls& controls, float fadeValue) noexcept
        {
            const auto index = (size_t) i;
            amount[index] = controls.amount;
            drive[index] = controls.drive;
            drive15[index] = controls.drive15;
            gain[index] = controls.gain;
            fade[index] = fadeValue;
        }
    };

    /** Makes the coefficient objects with their initial values and the time constants for the
        rate. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** The sample-rate-only set (700 Hz high-pass), rewritten in place. */
    void updateSampleRateSets (double sampleRate) noexcept;

    /** The amount-dependent sets, rewritten in place. */
    void updateAmountSets (double sampleRate, float amount, float drive) noexcept;

    void attach (TapeFilters& filters) const;
    static void reset (TapeFilters& filters) noexcept;

    /** One block's step of the tape drift: (2 x uniform - 1) x 0.0025. */
    static float drawDriftOffset (juce::Random& random) noexcept;

    /** Moves the tape drift by the block's offset while tape is active; clears the whole dynamic
        state while it is not. */
    void updateTapeDrift (TapeDynamics& state, bool tapeActive, float offset) const noexcept;

    /** Up to maxSubBlock samples of the chain channels through the compressor and the tape
        model, in place, each faded in by its block.fade. Only called while tape is active. */
    void process (TapeFilters& filters, TapeDynamics& state, float* const* channels, int numChannels,
                  int numSamples, Block& block, SaturationCurve curve) const noexcept;

    //==============================================================================
    // The memoryless shapes of the model, open for tests.

    /** t - 0.006 t^3 above |t| = 0.25; the argument is held at the turning point, so loud
        signals saturate instead of folding back. */
    static float softKnee (float t) noexcept;

    /** m - c m^3 with m held at its turning point 1 / sqrt (3 c). */
    static float compressorShape (float m, float cubic) noexcept;

    /** The saturator's input: (4 d + 1) k plus the bias, the negative half driven 0.8 times
        as hard. */
    static float driveInput (float knee, float drive, float driftSmoothed) noexcept;

    /** Treble-loss amount L for an envelope: 0 up to 0.3, at most 0.08. */
    static float trebleLossAmount (float envelope, float drive15) noexcept;

    /** The one-pole coefficient 1 - e^(-2 pi fc / fs), through a 4/4 Pade approximant. */
    static float trebleLossCoefficient (float cutoffHz, float sampleRate) noexcept;

    const BiquadCoefficients& getPreEmphasis() const noexcept { return *preEmphasisCoefficients; }
    const BiquadCoefficients& getDeEmphasis() const noexcept { return *deEmphasisCoefficients; }
    const BiquadCoefficients& getShelf4k() const noexcept { return *shelf4kCoefficients; }
    const BiquadCoefficients& getShelf10k() const noexcept { return *shelf10kCoefficients; }
    const BiquadCoefficients& getPeak5k5() const noexcept { return *peak5k5Coefficients; }

private:
    /** The linked compressor over a stretch, blended in by the fade, into block.compressed, and
        its output through the pre-emphasis into block.emphasised. */
    void compress (TapeDynamics& state, StereoBiquad& preEmphasis, const float* const* channels, bool stereo,
                   size_t numSamples, Block& block) const noexcept;

    /** Four samples of process()'s high-band distortion and clean/saturated blend. */
    static void shapeFour (Block& block, size_t channel, size_t start, float biasSpread) noexcept;

    /** Four samples' treble-loss amounts (from the envelopes in block.loss) and coefficients. */
    void trebleLossFour (Block& block, size_t channel, size_t start) const noexcept;

    BiquadCoefficients::Ptr bump50Coefficients, preEmphasisCoefficients, deEmphasisCoefficients,
        highPass700Coefficients, shelf4kCoefficients, shelf10kCoefficients, peak752Coefficients,
        peak5k5Coefficients, peak80Coefficients;

    float sampleRate = 44100.0f;
    float envAttackCoef = 0.0f, envReleaseCoef = 0.0f, driftSmoothCoef = 0.0f;
    float compAttackCoef = 0.0f, compReleaseFastCoef = 0.0f, compReleaseSlowCoef = 0.0f, compHpCoef = 0.0f;
    float restingTrebleCoefficient = 0.0f; // the treble-loss coefficient at 18 kHz, L = 0
};
