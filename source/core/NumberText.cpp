/*
 * Turns doubles into text through the classic locale or std::to_chars, so the decimal point is
 * always '.' whatever global locale the host has set; the document form falls back to the stream
 * form when to_chars fails.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace numberText
{
namespace
{
    template <typename Manipulate>
    juce::String writeClassic (double value, Manipulate&& manipulate)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        manipulate (stream);
        stream << value;
        return juce::String (stream.str());
    }
} // namespace

juce::String formatFixed (double value, int decimals)
{
    return writeClassic (value, [decimals] (std::ostream& s) { s << std::fixed << std::setprecision (decimals); });
}

juce::String formatDefault (double value)
{
    return writeClassic (value, [] (std::ostream&) {});
}

juce::String formatDocumentNumber (double value)
{
    char buffer[64] {};
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 3, value);

    if (result.ec != std::errc())
        return formatDefault (value);

    std::string text (buffer, result.ptr);

    // The shortest form of 100.0 is "100", which becomes "100.0"; "1.5", "1e+20" and non-finite
    // values stay as written.
    if (std::isfinite (value) && text.find_first_of (".e") == std::string::npos)
        text += ".0";

    return juce::String (text);
}
} // namespace numberText
