// The blur against a direct evaluation of its kernel: for every output pixel, the triangle-
// weighted sum of the pixels around it (edges repeated), divided through the multiplier and
// shift tables; rows first, then columns of the row-blurred result.

#include <ui/StackBlur.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
// Any format other than ARGB or RGB counts as one byte per pixel, which is how SingleChannel
// images are read and written throughout these tests.
int channelsOf (juce::Image::PixelFormat format)
{
    return format == juce::Image::ARGB ? 4 : format == juce::Image::RGB ? 3 : 1;
}

// Used only to label SCOPED_TRACE output.
const char* nameOf (juce::Image::PixelFormat format)
{
    return format == juce::Image::ARGB ? "ARGB" : format == juce::Image::RGB ? "RGB" : "single channel";
}

/** The image's bytes, channels per pixel, row after row, without padding. */
std::vector<std::uint8_t> bytesOf (const juce::Image& image)
{
    const int channels = channelsOf (image.getFormat());
    // Reading through getPixelPointer skips any padding at the end of each bitmap line, so two
    // images of the same size and format compare byte for byte whatever their line stride.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<std::uint8_t> bytes;

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < channels; ++c)
                bytes.push_back (data.getPixelPointer (x, y)[c]);

    return bytes;
}

// The value callback runs in y, then x, then channel order, so a seeded juce::Random gives the
// same image on every run; the image is created uncleared because every byte is written.
juce::Image makeImage (juce::Image::PixelFormat format, int width, int height,
                       const std::function<std::uint8_t (int x, int y, int channel)>& value)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channelsOf (format); ++c)
                data.getPixelPointer (x, y)[c] = value (x, y, c);

    return image;
}

/** One direct pass along x (horizontal) or y over a packed byte image. */
std::vector<std::uint8_t> referencePass (const std::vector<std::uint8_t>& in, int width, int height, int channels,
                                         int radius, bool horizontal)
{
    // Widened to 64 bits so that sum × multiplier is formed without wrapping in the reference.
    const auto multiplier = (std::uint64_t) stackBlurMultiplier (radius);
    const auto shift = stackBlurShift (radius);
    std::vector<std::uint8_t> out (in.size());

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                std::uint64_t sum = 0;

                // Tap weights are radius + 1 − |k|, rising to the centre and falling again, so
                // they add up to (radius + 1)²; at radius 2 they are 1 + 2 + 3 + 2 + 1 = 9.
                for (int k = -radius; k <= radius; ++k)
                {
                    // jlimit repeats the first or last pixel for taps that fall beyond the edge of
                    // the row or column.
                    const int sx = horizontal ? juce::jlimit (0, width - 1, x + k) : x;
                    const int sy = horizontal ? y : juce::jlimit (0, height - 1, y + k);
                    sum += (std::uint64_t) (radius + 1 - std::abs (k)) * in[(size_t) ((sy * width + sx) * channels + c)];
                }

                // Rounded down through the tables: a flat 255 at radius 2 sums to 255 × 9 = 2295,
                // and 2295 × 456 = 1046520, which >> 12 gives 255.
                out[(size_t) ((y * width + x) * channels + c)] = (std::uint8_t) ((sum * multiplier) >> shift);
            }

    return out;
}

std::vector<std::uint8_t> referenceBlur (const juce::Image& image, int radius)
{
    const int channels = channelsOf (image.getFormat());
    // The column pass reads the row pass's 8-bit output, so the reference rounds after each pass
    // rather than once at the end.
    const auto rows = referencePass (bytesOf (image), image.getWidth(), image.getHeight(), channels, radius, true);
    return referencePass (rows, image.getWidth(), image.getHeight(), channels, radius, false);
}

// Gives -1 when both match, otherwise the index of the first differing byte, or a's length when a
// is a prefix of a longer b.
int firstDifference (const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;

    return a.size() == b.size() ? -1 : (int) a.size();
}

constexpr juce::Image::PixelFormat allFormats[] { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel };
} // namespace

TEST (StackBlurTables, StartAndEndAsTheStandardTables)
{
    // Each pair gives multiplier / 2^shift close to 1 / (r + 1)²: radius 1 is 512 / 2048 = 1/4,
    // radius 3 is 512 / 8192 = 1/16, and radius 0 is 512 >> 9 = 1.
    const std::uint32_t firstMultipliers[] { 512, 512, 456, 512, 328 };
    const int firstShifts[] { 9, 11, 12, 13, 13 };

    for (int r = 0; r < 5; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_EQ (stackBlurMultiplier (r), firstMultipliers[r]);
        EXPECT_EQ (stackBlurShift (r), firstShifts[r]);
    }

    EXPECT_EQ (stackBlurMultiplier (254), 259u);
    EXPECT_EQ (stackBlurShift (254), 24);
    // Any radius above 254 gives the same multiplier as 254.
    EXPECT_EQ (stackBlurMultiplier (300), stackBlurMultiplier (254));
}

TEST (StackBlurTables, DivideEveryReachableSumByTheKernelWeight)
{
    for (int r = 0; r <= stackBlurMaxRadius; ++r)
    {
        SCOPED_TRACE (r);
        const std::uint64_t weight = (std::uint64_t) (r + 1) * (std::uint64_t) (r + 1);
        // At radius 254 the 32-bit bound is tight: 255 × 65025 × 259 = 4 294 576 125, just below
        // 2^32 = 4 294 967 296.
        const std::uint64_t multiplier = stackBlurMultiplier (r);
        const int shift = stackBlurShift (r);

        // The 32-bit product of the classic implementations holds the largest sum.
        EXPECT_LT (255 * weight * multiplier, std::uint64_t { 1 } << 32);

        // A flat run of any value comes out as that value.
        for (std::uint64_t v = 0; v <= 255; ++v)
            ASSERT_EQ ((v * weight * multiplier) >> shift, v) << "value " << v;

        // Any other sum is the mean rounded down, or at most one above it.
        for (std::uint64_t sum = 0; sum <= 255 * weight; sum += 1 + weight / 7)
        {
            // The loop steps by 1 + weight / 7, so radius 0 checks every sum from 0 to 255, while
            // radius 254 samples about 1785 sums spread over the whole range.
            const auto divided = (sum * multiplier) >> shift;
            ASSERT_GE (divided, sum / weight) << "sum " << sum;
            ASSERT_LE (divided, sum / weight + 1) << "sum " << sum;
        }
    }
}

TEST (StackBlur, MatchesTheDirectKernelForEveryFormatAndRadius)
{
    struct Size { int width, height; };
    // At radii 52 and 254, 611 x 5 and 4 x 530 put most taps of one pass past the edge, and 1 x 3
    // is a single column.
    const Size sizes[] { { 41, 29 }, { 611, 5 }, { 4, 530 }, { 1, 3 } };
    const int radii[] { 2, 3, 52, 254 };

    for (auto format : allFormats)
        for (int radius : radii)
            for (auto size : sizes)
            {
                SCOPED_TRACE (juce::String (nameOf (format)) + ", radius " + juce::String (radius) + ", "
                              + juce::String (size.width) + " x " + juce::String (size.height));

                // The seed depends only on radius and width, so each case is reproducible; all
                // three formats reuse the same seeds.
                juce::Random random (radius * 7919 + size.width);
                auto image = makeImage (format, size.width, size.height,
                                        [&] (int, int, int) { return (std::uint8_t) random.nextInt (256); });
                // Taken before the blur, which changes the image in place.
                const auto expected = referenceBlur (image, radius);

                stackBlurImage (image, radius);

                const auto actual = bytesOf (image);
                const int at = firstDifference (actual, expected);
                ASSERT_EQ (at, -1) << "byte " << at << ": " << (int) actual[(size_t) at] << " instead of "
                                   << (int) expected[(size_t) at];
            }
}

TEST (StackBlur, SharpEdgeSpreadsSymmetrically)
{
    // A single bright column in a dark single-channel image: the row pass spreads it evenly to
    // both sides and reaches exactly radius pixels out.
    const int radius = 3;
    // With a height of 1 the column pass sees a flat run, which the tables give back unchanged, so
    // the bytes are the row pass: 47, 31 and 15 at distances 1 to 3, and 0 at distance 4.
    auto image = makeImage (juce::Image::SingleChannel, 21, 1, [] (int x, int, int) { return (std::uint8_t) (x == 10 ? 255 : 0); });
    stackBlurImage (image, radius);
    const auto bytes = bytesOf (image);

    for (int d = 1; d <= radius; ++d)
    {
        SCOPED_TRACE (d);
        EXPECT_EQ (bytes[(size_t) (10 - d)], bytes[(size_t) (10 + d)]);
        EXPECT_GT (bytes[(size_t) (10 - d + 1)], bytes[(size_t) (10 - d)]);
    }

    EXPECT_EQ (bytes[10 - radius - 1], 0);
    EXPECT_EQ (bytes[10 + radius + 1], 0);
    // 255 × 4 × 512 = 522240, and >> 13 that is 63.
    EXPECT_EQ (bytes[10], (255u * 4u * stackBlurMultiplier (radius)) >> stackBlurShift (radius));
}

TEST (StackBlur, FlatImageStaysAsItIs)
{
    const int radii[] { 2, 3, 52, 254 };

    for (auto format : allFormats)
        for (int radius : radii)
        {
            SCOPED_TRACE (juce::String (nameOf (format)) + ", radius " + juce::String (radius));
            // Each channel holds one value everywhere (200, 163, 126, 89 for as many channels as
            // the format has), so every kernel sum is a flat run that the tables return exactly.
            auto image = makeImage (format, 67, 45, [] (int, int, int c) { return (std::uint8_t) (200 - 37 * c); });
            const auto before = bytesOf (image);
            stackBlurImage (image, radius);
            EXPECT_EQ (firstDifference (bytesOf (image), before), -1);
        }
}

TEST (StackBlur, RadiusZeroLeavesTheImageAndLargeRadiiAreClamped)
{
    juce::Random random (5);
    auto image = makeImage (juce::Image::ARGB, 30, 20, [&] (int, int, int) { return (std::uint8_t) random.nextInt (256); });
    const auto before = bytesOf (image);

    stackBlurImage (image, 0);
    EXPECT_EQ (firstDifference (bytesOf (image), before), -1);

    // A negative radius also leaves the image as it was.
    stackBlurImage (image, -4);
    EXPECT_EQ (firstDifference (bytesOf (image), before), -1);

    // createCopy gives separate pixel data; a plain juce::Image copy would share the pixels, and
    // the second blur would land on the first one's result.
    auto clamped = image.createCopy();
    stackBlurImage (image, 1000);
    stackBlurImage (clamped, 254);
    EXPECT_EQ (firstDifference (bytesOf (image), bytesOf (clamped)), -1);
}
