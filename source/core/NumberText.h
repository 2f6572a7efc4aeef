#pragma once

#include <juce_core/juce_core.h>

// Numbers as text, always with a '.' and never with digit grouping. JUCE 7 formats doubles through
// the process's global C++ locale, and a host that sets one with a decimal comma would otherwise
// make the plug-in write values that no reader (its own included) accepts.
namespace numberText
{
/** Exactly the given number of digits after the point ("-3.46" for -3.456 and 2). */
juce::String formatFixed (double value, int decimals);

/** The standard library's default format: six significant digits, exponent notation for very
    large or small magnitudes ("1500", "1e+06"). */
juce::String formatDefault (double value);

/** A number as documents hold it: whole numbers as JUCE writes them ("100.0", "-6.0"), any other
    finite value in the shortest form that reads back exactly. */
juce::String formatDocumentNumber (double value);
} // namespace numberText
