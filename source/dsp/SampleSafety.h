#pragma once

// Guards of the wet path against samples that are not finite: a single NaN or infinity in a
// recursive filter would otherwise stay in its state for good.

/** Replaces every sample that is not finite by 0. */
void replaceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept;

/** Whether every sample is finite. */
bool allFinite (const float* const* channels, int numChannels, int numSamples) noexcept;
