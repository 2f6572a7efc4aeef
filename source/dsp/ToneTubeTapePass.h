#pragma once

#include "TapeStage.h"
#include "ToneEq.h"
#include "TubeStage.h"

/** All filter and dynamic state one run of the tone, tube and tape pass works on. */
struct PassState
{
    ToneFilters tone;
    TubeFilters tube;
    TapeFilters tapeFilters;
    TapeDynamics tape;
};

/** The per-sample control values a pass consumes: the tube and tape amount ramps and the tape
    fade. A plain value, so a caller that runs the pass twice on one block can copy it aside and
    give both runs the same trajectory. */
struct PassControls
{
    static constexpr double rampSeconds = 0.02;

    juce::LinearSmoothedValue<float> tubeSmoother, tapeSmoother;
    float tapeFade = 0.0f;
};

/** What the frame decided for this block. */
struct PassContext
{
    SaturationCurve curve = SaturationCurve::rational;
    bool toneActive = false;
    int toneHoldSamples = 0;
    bool tubeActive = false;
    bool tapeActive = false;
    float tapeDriftOffset = 0.0f;
    float tapeHoldFlag = 0.0f;  // 1 while the tape switch is on: the target of the tape fade
    float tapeFadeCoef = 0.0f;  // per-sample factor of the tape fade
};

// The pass between the transformer and the output gain: the tilt EQ before or after the tube and
// the tape. It owns the coefficient objects of every role (shared by all passes and channels) and
// the caches that keep them from being recomputed for changes too small to hear.
class ToneTubeTapePass
{
public:
    /** Which coefficient sets an update rewrote. */
    enum UpdatedSets
    {
        noSets = 0,
        toneSets = 1,
        tubeSets = 2,
        tapeSets = 4,
        sampleRateSets = 8
    };

    /** Makes every coefficient object with its initial values and the tape's time constants,
        and invalidates the caches. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Points a pass's filters at the shared coefficients, clears them and its tape dynamics. */
    void attach (PassState& pass) const;

    /** Clears every filter and the tape dynamics of a pass; no allocation. */
    static void reset (PassState& pass) noexcept;

    /** Forgets the inputs of every set, so that the next update recomputes them all. */
    void invalidateCache() noexcept;

    /** Recomputes the sets whose inputs moved beyond their thresholds since that set was last
        computed; returns UpdatedSets bits. The caller owns any other filter that must follow a
        sample-rate change. */
    int updateCoefficients (float sampleRate, float tilt, float tapeDrive, float tapeAmount, float tubeAmount) noexcept;

    /** One pass over the chain channels, in place. */
    void process (PassState& pass, float* const* channels, int numChannels, int numSamples, bool tonePost,
                  const PassContext& context, PassControls& controls) noexcept;

    const ToneEq& getToneEq() const noexcept { return toneEq; }
    const TubeStage& getTube() const noexcept { return tube; }
    const TapeStage& getTape() const noexcept { return tape; }

private:
    ToneEq toneEq;
    TubeStage tube;
    TapeStage tape;

    // Working memory of the tube and tape stages for one stretch of samples; both passes of a
    // block run one after the other and share it.
    TubeStage::Block tubeBlock;
    TapeStage::Block tapeBlock;

    // The inputs each set was last computed for. Every set keeps its own: a set whose input
    // creeps by less than its threshold per block must still catch up once the creep adds up,
    // even while another set is recomputed every block.
    struct ToneInputs
    {
        float sampleRate, tilt;
    };

    struct TubeInputs
    {
        float sampleRate, amount;
    };

    struct TapeInputs
    {
        float sampleRate, drive, amount;
    };

    ToneInputs toneCache {};
    TubeInputs tubeCache {};
    TapeInputs tapeCache {};
    float sampleRateCache = 0.0f;   // of the sets that depend on the rate alone
};
