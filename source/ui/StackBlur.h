#pragma once

// A fast approximation of a Gaussian blur: two passes of a triangle kernel (rows, then columns),
// each kept as running sums over a circular stack, so the cost per pixel does not grow with the
// radius. JUCE has no blur of its own that works on images in place.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** The largest radius the blur takes; larger radii are clamped to it. */
constexpr int stackBlurMaxRadius = 254;

/** The blur divides the kernel's weighted sum, (radius + 1) squared times the mean, by
    multiplying with stackBlurMultiplier (radius) and shifting right by stackBlurShift (radius).
    The shift is the smallest that keeps the multiplier above 256, and the multiplier is rounded
    up, so a flat area keeps its value exactly and the product of any 8-bit sum fits 32 bits.
    Radius 0..254; values outside are clamped. */
std::uint32_t stackBlurMultiplier (int radius) noexcept;
int stackBlurShift (int radius) noexcept;

/** Blurs the image in place with the given radius (clamped to 0..254; 0 leaves it as it is).
    Every byte channel of a pixel is blurred alike: the four of an ARGB image (premultiplied, as
    stored), the three of an RGB image and the one of a single-channel image. Pixels beyond an
    edge repeat the edge pixel. */
void stackBlurImage (juce::Image& image, int radius);

/** The same on raw pixels: channels bytes per pixel (1, 3 or 4) at pixelStride bytes apart,
    rows lineStride bytes apart. */
void stackBlurPixels (std::uint8_t* pixels, int width, int height, int lineStride, int pixelStride,
                      int channels, int radius);
