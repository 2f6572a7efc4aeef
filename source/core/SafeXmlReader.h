#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The one way this plug-in turns outside bytes into XML. JUCE's XmlDocument resolves external
// DTDs when it reads a file, expands nested entities without bound and recurses once per nesting
// level, so a hostile preset or state chunk could read other files, hang the host or overflow its
// stack. Everything here reads bytes itself (never through a file-backed XmlDocument), refuses
// any markup declaration (DOCTYPE, ENTITY, ...) and measures the nesting depth with a loop before
// JUCE's parser sees the text.
namespace Lumbrex::xml
{
/** What a caller accepts: at most maxBytes of UTF-8 input and elements nested at most maxDepth
    deep (the document element alone is depth 1). */
struct Limits
{
    std::size_t maxBytes;
    int maxDepth;
};

/** Preset files: a root and its PARAM children, with room to spare. */
inline constexpr Limits presetFileLimits { 64 * 1024, 16 };

/** The structural check on its own: true when the text is in the subset of XML that the
    parser reads the same way this check does (markup in ASCII, attribute values quoted,
    entities only the five predefined ones and character references to characters other than
    NUL, processing instructions only outside the document element),
    holds no markup declaration, and nests no deeper than maxDepth. No recursion. */
bool isSafeXmlText (const juce::String& text, int maxDepth);

/** Parses UTF-8 bytes (an optional byte-order mark is skipped; a NUL byte ends the text, as it
    does for JUCE's own readers). Null when the input is larger than the limits allow, is not
    valid UTF-8, fails isSafeXmlText or is not well-formed. */
std::unique_ptr<juce::XmlElement> parseXml (const void* utf8, std::size_t numBytes, const Limits& limits);

/** Reads at most limits.maxBytes from a regular file (a folder, device, pipe or socket is
    refused, and so is a file that turns out larger) and parses it as above. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, const Limits& limits);

/** Reads the XML that juce::AudioProcessor::copyXmlToBinary writes (magic number, length, UTF-8
    text), with the same acceptance rules as juce::AudioProcessor::getXmlFromBinary, but parsed
    through parseXml. */
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, std::size_t numBytes, const Limits& limits);

/** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
    U+10FFFF). */
bool isValidUtf8 (const void* data, std::size_t numBytes) noexcept;
} // namespace Lumbrex::xml
