/*
 * Parses numbers and base-64 blocks from outside text by walking JUCE character pointers by hand,
 * checking the form before any value is built. parseStrictNumber rebuilds a normalised copy of the
 * number and only then lets JUCE convert it. parseLeadingInteger accumulates in long long with
 * saturation. decodeBase64Block checks the count and every character while decoding into a fresh
 * block, and hands that block over only on success.
 */
#include "StrictParsers.h"

#include <climits>
#include <cmath>

namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** The six-bit value of a character of JUCE's base-64 alphabet, or -1. */
int sixBitValue (juce::juce_wchar c) noexcept
{
    if (c == '.')
        return 0;

    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');

    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');

    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');

    if (c == '+')
        return 63;

    return -1;
}
} // namespace

bool parseStrictNumber (const juce::String& input, double& value)
{
    const auto text = input.trim();
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int mantissaDigits = 0;

    while (isDigit (*p))
    {
        ++p;
        ++mantissaDigits;
    }

    if (*p == '.')
    {
        ++p;

        while (isDigit (*p))
        {
            ++p;
            ++mantissaDigits;
        }
    }

    if (mantissaDigits == 0)
        return false;

    // Holds the mantissa as written; the exponent is appended below in normalised form.
    auto number = juce::String (text.getCharPointer(), p);

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const auto negative = *p == '-';

        if (*p == '+' || *p == '-')
            ++p;

        if (! isDigit (*p))
            return false;

        // Leading zeros are dropped before the digits are counted, so "1e-0000000000400" stays
        // 1e-400 rather than being capped. "1e123456", with six digits, becomes 1e99999, far
        // beyond a double's range.
        while (*p == '0')
            ++p;

        const auto digitsStart = p;

        while (isDigit (*p))
            ++p;

        // JUCE's reader keeps the exponent in an int that a long digit run overflows; far beyond
        // any double's range, more digits change nothing.
        constexpr int maxExponentDigits = 5;
        const auto exponentDigits = juce::String (digitsStart, p);
        number << 'e' << (negative ? "-" : "")
               << (exponentDigits.isEmpty() ? juce::String ("0")
                   : exponentDigits.length() > maxExponentDigits ? juce::String ("99999") : exponentDigits);
    }

    if (! p.isEmpty())
        return false;

    // JUCE's reader is locale-independent, unlike strtod.
    value = number.getDoubleValue();
    return std::isfinite (value);
}

int parseLeadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Saturates one past INT_MAX, so that INT_MIN itself still reads exactly.
    constexpr long long limit = (long long) INT_MAX + 1;
    long long magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = juce::jmin (limit, magnitude * 10 + (long long) (*p - '0'));

    if (negative)
        return (int) -magnitude;

    return (int) juce::jmin ((long long) INT_MAX, magnitude);
}

bool decodeBase64Block (const juce::String& input, juce::MemoryBlock& out, std::size_t maxBytes)
{
    const auto text = input.trim();
    auto p = text.getCharPointer();

    std::size_t count = 0;
    int digits = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        count = count * 10 + (std::size_t) (*p - '0');

        // Each digit is checked at once, so the count never passes maxBytes, and nine digits
        // cannot overflow size_t.
        if (++digits > 9 || count > maxBytes)
            return false;
    }

    if (digits == 0 || *p != '.')
        return false;

    ++p;

    // JUCE's writer spends one character on every six bits, the last one partly filled.
    const auto charactersNeeded = (count * 8 + 5) / 6;

    // A text with fewer bytes than the characters it needs is refused before count bytes are
    // allocated.
    if ((std::size_t) text.getNumBytesAsUTF8() < charactersNeeded)
        return false;

    // Zero-filled, because the loop below only sets bits. On failure out stays untouched, since
    // the swap comes last.
    juce::MemoryBlock decoded (count, true);
    auto* bytes = static_cast<juce::uint8*> (decoded.getData());
    std::size_t characters = 0, bit = 0;

    for (;;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        const auto value = sixBitValue (c);

        if (value < 0 || ++characters > charactersNeeded)
            return false;

        // Little-endian bit order within the stream, as juce::MemoryBlock::setBitRange lays it.
        for (int b = 0; b < 6; ++b, ++bit)
            if (((value >> b) & 1) != 0 && (bit >> 3) < count)
                bytes[bit >> 3] = (juce::uint8) (bytes[bit >> 3] | (1u << (bit & 7)));
    }

    if (characters != charactersNeeded)
        return false;

    out.swapWith (decoded);
    return true;
}
