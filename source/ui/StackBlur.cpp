/*
 * Blurs 8-bit pixels in place with a stack blur: a row pass and then a column pass over the same
 * buffer. In each pass, blurLine keeps three running sums per channel over a circular stack
 * holding the 2 * radius + 1 pixels around the output. The division by the kernel weight, (radius
 * + 1) squared, becomes a multiply and a shift, taken from tables built once for every radius.
 * stackBlurImage turns the image format into a channel count and hands the bitmap's strides to
 * stackBlurPixels, which picks the template by channel count.
 */
#include "StackBlur.h"

#include <array>
#include <cstddef>
#include <vector>

namespace
{
// One multiplier and one shift per radius 0..254, indexed by radius.
struct BlurTables
{
    std::array<std::uint32_t, stackBlurMaxRadius + 1> multiplier {};
    std::array<std::uint8_t, stackBlurMaxRadius + 1> shift {};

    BlurTables()
    {
        for (int radius = 0; radius <= stackBlurMaxRadius; ++radius)
        {
            const auto divisor = (std::uint64_t) (radius + 1) * (std::uint64_t) (radius + 1);
            int s = 0;

            // Radius 1 as an example: divisor 4 and 256 * 4 = 1024, so the loop stops at s = 11
            // (2048 > 1024), giving a multiplier of ceil (2048 / 4) = 512. A flat area of value v
            // sums to 4 v, and 4 v * 512 >> 11 gives v back.
            while ((std::uint64_t { 1 } << s) <= 256 * divisor)
                ++s;

            shift[(size_t) radius] = (std::uint8_t) s;
            multiplier[(size_t) radius] = (std::uint32_t) (((std::uint64_t { 1 } << s) + divisor - 1) / divisor);
        }
    }
};

const BlurTables& blurTables()
{
    // Built on first use; a function-local static is initialised only once, even when several
    // threads call at the same moment.
    static const BlurTables tables;
    return tables;
}

/** Blurs count pixels of channels bytes each, step bytes apart, in place. stack holds
    (2 * radius + 1) * channels bytes. */
template <std::size_t channelCount>
void blurLine (std::uint8_t* line, int count, int step, int radius, std::uint32_t multiplier, int shift,
               std::uint8_t* stack) noexcept
{
    constexpr int channels = (int) channelCount;
    const int stackSize = 2 * radius + 1;
    const int last = count - 1;

    // sum is the weighted kernel total. sumOut is the plain sum of the centre and the pixels
    // before it, and sumIn the plain sum of the pixels after it. On each step, subtracting sumOut
    // and adding sumIn shifts every weight by one.
    std::uint32_t sum[channelCount] {}, sumIn[channelCount] {}, sumOut[channelCount] {};

    // The stack holds the pixels at -radius..radius around the output pixel; the ones before the
    // start of the line repeat the first pixel.
    for (int i = 0; i <= radius; ++i)
    {
        std::uint8_t* slot = stack + i * channels;

        for (int c = 0; c < channels; ++c)
        {
            slot[c] = line[c];
            // Slots 0..radius get weights 1..radius + 1, so the centre weighs most; radius 1 gives
            // weights 1, 2, 1, which add up to (1 + 1) squared.
            sum[c] += (std::uint32_t) line[c] * (std::uint32_t) (i + 1);
            sumOut[c] += line[c];
        }
    }

    // The pixel most recently read ahead. Once the read position has reached the end of the line
    // it stays there, and this copy stands for the last pixel, which the output overwrites.
    std::uint8_t ahead[channelCount];

    for (int c = 0; c < channels; ++c)
        ahead[c] = line[c];

    int readIndex = 0;

    for (int i = 1; i <= radius; ++i)
    {
        // A line shorter than the radius keeps repeating its last pixel, and a one-pixel line
        // never advances.
        if (readIndex < last)
        {
            ++readIndex;
            const std::uint8_t* source = line + (size_t) readIndex * (size_t) step;

            for (int c = 0; c < channels; ++c)
                ahead[c] = source[c];
        }

        std::uint8_t* slot = stack + (i + radius) * channels;

        for (int c = 0; c < channels; ++c)
        {
            slot[c] = ahead[c];
            sum[c] += (std::uint32_t) ahead[c] * (std::uint32_t) (radius + 1 - i);
            sumIn[c] += ahead[c];
        }
    }

    int stackPointer = radius;

    for (int x = 0; x < count; ++x)
    {
        std::uint8_t* out = line + (size_t) x * (size_t) step;

        for (int c = 0; c < channels; ++c)
            out[c] = (std::uint8_t) (((std::uint64_t) sum[c] * multiplier) >> shift);

        // The oldest pixel (x - radius) leaves; its slot takes the pixel entering at x + radius + 1.
        int start = stackPointer + stackSize - radius;

        // Gives stackPointer - radius wrapped into 0..stackSize - 1, the slot of pixel x - radius.
        if (start >= stackSize)
            start -= stackSize;

        std::uint8_t* leaving = stack + start * channels;

        // The read position (x + radius + 1) is always ahead of the written one, so the line can
        // be blurred in place.
        if (readIndex < last)
        {
            ++readIndex;
            const std::uint8_t* source = line + (size_t) readIndex * (size_t) step;

            for (int c = 0; c < channels; ++c)
                ahead[c] = source[c];
        }

        for (int c = 0; c < channels; ++c)
        {
            sum[c] -= sumOut[c];
            sumOut[c] -= leaving[c];
            leaving[c] = ahead[c];
            sumIn[c] += ahead[c];
            sum[c] += sumIn[c];
        }

        // Moving the new centre from sumIn to sumOut keeps the two sums split at the centre for
        // the next step.
        if (++stackPointer >= stackSize)
            stackPointer = 0;

        const std::uint8_t* centre = stack + stackPointer * channels;

        for (int c = 0; c < channels; ++c)
        {
            sumOut[c] += centre[c];
            sumIn[c] -= centre[c];
        }
    }
}

template <std::size_t channels>
void blurImage (std::uint8_t* pixels, int width, int height, int lineStride, int pixelStride, int radius)
{
    const auto multiplier = stackBlurMultiplier (radius);
    const auto shift = stackBlurShift (radius);
    // One stack serves every line of both passes; blurLine refills it at the start of each line,
    // so nothing carries over.
    std::vector<std::uint8_t> stack ((size_t) (2 * radius + 1) * channels);

    for (int y = 0; y < height; ++y)
        blurLine<channels> (pixels + (ptrdiff_t) y * lineStride, width, pixelStride, radius, multiplier, shift,
                            stack.data());

    // The column pass reads the row pass's output, so the two triangle kernels combine into one
    // smoother kernel.
    for (int x = 0; x < width; ++x)
        blurLine<channels> (pixels + (ptrdiff_t) x * pixelStride, height, lineStride, radius, multiplier, shift,
                            stack.data());
}
} // namespace

std::uint32_t stackBlurMultiplier (int radius) noexcept
{
    return blurTables().multiplier[(size_t) juce::jlimit (0, stackBlurMaxRadius, radius)];
}

int stackBlurShift (int radius) noexcept
{
    return blurTables().shift[(size_t) juce::jlimit (0, stackBlurMaxRadius, radius)];
}

void stackBlurPixels (std::uint8_t* pixels, int width, int height, int lineStride, int pixelStride, int channels,
                      int radius)
{
    // Clamping comes before the check, so any radius above 254 blurs at 254, while zero or below
    // returns unchanged.
    radius = juce::jmin (radius, stackBlurMaxRadius);

    if (pixels == nullptr || width <= 0 || height <= 0 || radius < 1)
        return;

    switch (channels)
    {
        case 1: blurImage<1> (pixels, width, height, lineStride, pixelStride, radius); break;
        case 3: blurImage<3> (pixels, width, height, lineStride, pixelStride, radius); break;
        case 4: blurImage<4> (pixels, width, height, lineStride, pixelStride, radius); break;
        // Other channel counts assert in debug builds and leave the pixels as they were.
        default: jassertfalse; break;
    }
}

void stackBlurImage (juce::Image& image, int radius)
{
    if (! image.isValid() || radius < 1)
        return;

    // Every byte of a pixel is blurred alike, so the channel order within a format makes no
    // difference.
    const int channels = image.getFormat() == juce::Image::ARGB ? 4
                       : image.getFormat() == juce::Image::RGB  ? 3
                       : image.getFormat() == juce::Image::SingleChannel ? 1
                                                                         : 0;

    if (channels == 0)
        return;

    // Read-write access lets the blur change the image's own bytes; the bitmap's strides are
    // passed on, so any padding between pixels or rows is skipped.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    stackBlurPixels (data.data, data.width, data.height, data.lineStride, data.pixelStride, channels, radius);
}
