/*
 * Turns outside bytes into a parsed XmlElement in stages. parseXml limits the size, drops a
 * byte-order mark, cuts the text at the first NUL and checks the UTF-8 with isValidUtf8. It then
 * runs StructureScanner over the text and hands the text to juce::XmlDocument only if the scan
 * passes. StructureScanner walks the bytes once with a position and a depth counter, without
 * recursion, accepting only the markup forms it knows and counting open elements against the depth
 * limit. readXmlFile and parseBinaryXml only gather the bytes, from a size-bounded file read or
 * from behind the binary header, and then go through parseXml, so every path meets the same
 * checks.
 */
#include "SafeXmlReader.h"

#include "SafeFiles.h"

#include <cstring>

namespace Lumbrex::xml
{
namespace
{
    // The magic number juce::AudioProcessor::copyXmlToBinary writes before its text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // Scans UTF-8 bytes. Every character that matters to the structure is ASCII, and bytes of
    // multi-byte sequences are all >= 0x80, so a byte scan sees what a character scan would.
    class StructureScanner
    {
    public:
        StructureScanner (const char* textToScan, std::size_t length, int maximumDepth) noexcept
            : text (textToScan), size (length), maxDepth (maximumDepth)
        {
        }

        // Walks the text once: '<' starts markup, '&' starts a reference that must be one of the
        // accepted forms, and any other byte is text. Every element opened must also be closed, so
        // "<a>" alone, which leaves depth at 1, is refused. Text before or after the document
        // element just advances the position.
        bool scan() noexcept
        {
            while (pos < size)
            {
                const auto c = text[pos];

                if (c == '<')
                {
                    if (! scanMarkup())
                        return false;
                }
                else if (c == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return depth == 0;
        }

    private:
        const char* text;
        std::size_t size;
        int maxDepth;
        // Byte offset of the next byte to look at; every helper advances it past what it consumed.
        std::size_t pos = 0;
        // Elements opened and not yet closed. A closing tag at depth 0 is refused, so this never
        // goes below zero.
        int depth = 0;

        // Reads past the end as 0, which matches no character the scanner expects, so lookahead
        // such as at (pos + 1) needs no bound check of its own.
        char at (std::size_t index) const noexcept { return index < size ? text[index] : 0; }

        bool startsWithAt (std::size_t index, const char* literal) const noexcept
        {
            const auto length = std::strlen (literal);
            return index + length <= size && std::memcmp (text + index, literal, length) == 0;
        }

        // Moves past the next occurrence of the terminator; false when there is none.
        bool skipPast (const char* terminator) noexcept
        {
            const auto length = std::strlen (terminator);

            // When the terminator is missing, the comment, CDATA section or processing instruction
            // is unterminated, and the whole text is refused.
            for (auto i = pos; i + length <= size; ++i)
            {
                if (std::memcmp (text + i, terminator, length) == 0)
                {
                    pos = i + length;
                    return true;
                }
            }

            return false;
        }

        // Folds only ASCII capitals, so "&AMP;" and "&Amp;" pass as "&amp;" does; bytes of
        // multi-byte characters never fall in 'A'..'Z'.
        bool matchesIgnoringCaseAt (std::size_t index, const char* lowerCaseLiteral, std::size_t length) const noexcept
        {
            if (index + length > size)
                return false;

            for (std::size_t k = 0; k < length; ++k)
            {
                auto c = text[index + k];

                if (c >= 'A' && c <= 'Z')
                    c = (char) (c - 'A' + 'a');

                if (c != lowerCaseLiteral[k])
                    return false;
            }

            return true;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        // The characters JUCE's parser reads as part of a name, restricted to ASCII: which
        // other characters it accepts depends on the C library's locale.
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == '.' || c == ':';
        }

        bool skipSpaces() noexcept
        {
            const auto start = pos;

            while (pos < size && isSpace (text[pos]))
                ++pos;

            return pos != start;
        }

        // Every caller refuses an empty name, so "< a>" and "</>" fail.
        bool skipName() noexcept
        {
            const auto start = pos;

            while (pos < size && isNameChar (text[pos]))
                ++pos;

            return pos != start;
        }

        // Any character JUCE's writer may have turned into a reference (it writes control
        // characters that way too), but never NUL, which would end the text, and never a value
        // that is no character at all.
        static bool isReferableCharacter (juce::int64 c) noexcept
        {
            return c >= 1 && c <= 0x10FFFF && ! (c >= 0xD800 && c <= 0xDFFF);
        }

        // Only the forms JUCE's parser consumes exactly: anything else makes it skip text in
        // ways that would let its idea of the structure differ from this one.
        bool skipReference() noexcept
        {
            ++pos; // '&'

            // The five predefined names, in any letter case. Any other named reference refuses the
            // text.
            for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (name);

                if (matchesIgnoringCaseAt (pos, name, length))
                {
                    pos += length;
                    return true;
                }
            }

            if (at (pos) != '#')
                return false;

            ++pos;
            juce::int64 code = 0;
            int digits = 0;

            if (at (pos) == 'x' || at (pos) == 'X')
            {
                ++pos;

                for (;; ++pos)
                {
                    const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) at (pos));

                    if (digit < 0)
                        break;

                    // Eight hex digits hold at most 0xFFFFFFFF and twelve decimal digits less than
                    // 10^12, both well inside int64, so code cannot overflow before
                    // isReferableCharacter rejects anything above 0x10FFFF.
                    if (++digits > 8)
                        return false;

                    code = (code << 4) | digit;
                }
            }
            else
            {
                for (; at (pos) >= '0' && at (pos) <= '9'; ++pos)
                {
                    if (++digits > 12)
                        return false;

                    code = code * 10 + (at (pos) - '0');
                }
            }

            // Example: "&#x41;" gives 65 and passes. "&#0;" gives 0, "&#xD800;" is a surrogate,
            // and "&#65" lacks its ';', so all three fail.
            if (digits == 0 || at (pos) != ';' || ! isReferableCharacter (code))
                return false;

            ++pos;
            return true;
        }

        bool scanMarkup() noexcept
        {
            // Comments are allowed at any depth; the scan jumps to the first "-->" after them.
            if (startsWithAt (pos, "<!--"))
            {
                pos += 4;
                return skipPast ("-->");
            }

            if (startsWithAt (pos, "<![CDATA["))
            {
                // CDATA is accepted only inside an element; before or after the document element
                // it is refused.
                if (depth == 0)
                    return false;

                pos += 9;
                return skipPast ("]]>");
            }

            // Processing instructions only outside the document element: inside it, JUCE's
            // parser loops for ever on one that is followed by text.
            if (startsWithAt (pos, "<?"))
            {
                if (depth != 0)
                    return false;

                pos += 2;
                return skipPast ("?>");
            }

            // DOCTYPE, ENTITY, ELEMENT, ATTLIST and anything else declared: never accepted.
            if (at (pos + 1) == '!')
                return false;

            // The closing name is not compared with the opening one here; only the count of open
            // elements is kept.
            if (at (pos + 1) == '/')
            {
                if (depth == 0)
                    return false;

                pos += 2;

                if (! skipName())
                    return false;

                skipSpaces();

                if (at (pos) != '>')
                    return false;

                ++pos;
                --depth;
                return true;
            }

            // Start tag: the name, then attributes until '>' or '/>'.
            ++pos;

            if (! skipName())
                return false;

            for (;;)
            {
                const auto hadSpace = skipSpaces();

                // Example: with maxDepth 2, in "<a><b><c/></b></a>" depth is 2 when c is reached,
                // and 2 + 1 > 2 refuses the text.
                if (at (pos) == '/' && at (pos + 1) == '>')
                {
                    pos += 2;
                    return depth + 1 <= maxDepth; // an empty element is as deep as any other
                }

                if (at (pos) == '>')
                {
                    ++pos;
                    return ++depth <= maxDepth;
                }

                // Each attribute needs white space before its name, so in "<a b='1'c='2'>" the
                // second name, which follows the quote directly, refuses the tag.
                if (! hadSpace || ! skipName())
                    return false;

                skipSpaces();

                if (at (pos) != '=')
                    return false;

                ++pos;
                skipSpaces();

                const auto quote = at (pos);

                if (quote != '"' && quote != '\'')
                    return false;

                ++pos;

                for (;;)
                {
                    if (pos >= size)
                        return false;

                    const auto c = text[pos];

                    if (c == quote)
                        break;

                    // A raw '<' inside a value refuses the text, and '&' must start an accepted
                    // reference, just as in text.
                    if (c == '<')
                        return false;

                    if (c == '&')
                    {
                        if (! skipReference())
                            return false;
                    }
                    else
                    {
                        ++pos;
                    }
                }

                ++pos; // closing quote
            }
        }
    };
} // namespace

// Decodes each multi-byte sequence to its code point and compares it with the smallest value that
// sequence length may carry. For example, C0 80 decodes to 0, which is below 0x80, so it is
// refused as overlong.
bool isValidUtf8 (const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 code = 0, minimum = 0;

        if ((lead & 0xE0) == 0xC0)      { extra = 1; code = lead & 0x1Fu; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0Fu; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07u; minimum = 0x10000; }
        else                            return false;

        // Refuses a sequence cut off by the end. A lead byte E2 followed by only one byte leaves
        // numBytes - i equal to 2, which is not more than extra (2).
        if (numBytes - i <= (std::size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (std::size_t) k];

            if ((next & 0xC0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3Fu);
        }

        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;

        i += (std::size_t) extra + 1;
    }

    return true;
}

bool isSafeXmlText (const juce::String& text, int maxDepth)
{
    return StructureScanner (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDepth).scan();
}

std::unique_ptr<juce::XmlElement> parseXml (const void* utf8, std::size_t numBytes, const Limits& limits)
{
    // The size limit is checked on the raw input, byte-order mark included.
    if (utf8 == nullptr || numBytes == 0 || numBytes > limits.maxBytes)
        return {};

    auto* bytes = static_cast<const char*> (utf8);

    if (numBytes >= 3 && std::memcmp (bytes, "\xEF\xBB\xBF", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    // Everything from the first NUL on is dropped. Input that starts with NUL becomes empty and is
    // refused below.
    if (const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (std::size_t) (nul - bytes);

    if (numBytes == 0 || ! isValidUtf8 (bytes, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, (int) numBytes);

    if (! isSafeXmlText (text, limits.maxDepth))
        return {};

    // Built on a string, the document has no input source, so nothing it reads can make it
    // open another file.
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, const Limits& limits)
{
    juce::MemoryBlock bytes;

    // The read already stops at limits.maxBytes, so an oversized file is refused before any
    // parsing.
    if (! files::readRegularFile (file, limits.maxBytes, bytes))
        return {};

    return parseXml (bytes.getData(), bytes.getSize(), limits);
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, std::size_t numBytes, const Limits& limits)
{
    // At least one byte beyond the eight-byte header (magic number, then length) is required.
    if (data == nullptr || numBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    // The length is read as signed, so a stored value of 0x80000000 or more comes out negative and
    // is refused below, as is zero.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // Takes the smaller of the stated length and the bytes present after the header, so a length
    // claiming more than was given never reads past numBytes.
    return parseXml (juce::addBytesToPointer (data, 8), juce::jmin (numBytes - 8, (std::size_t) length), limits);
}
} // namespace Lumbrex::xml
