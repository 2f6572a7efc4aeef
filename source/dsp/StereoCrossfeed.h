#pragma once

/** Leaks a fixed small share of each channel into the other. Stateless; does nothing unless the
    chain has two channels. */
class StereoCrossfeed
{
public:
    static constexpr float leak = 0.001f;

    /** Audio thread: processes channels 0 and 1 in place when numChannels >= 2. */
    static void process (float* const* channels, int numChannels, int numSamples) noexcept;
};
