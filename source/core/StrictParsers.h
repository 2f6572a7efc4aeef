#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Readers for text that comes from outside (preset files, state chunks): strict about form,
// independent of the locale, never throwing, never trusting a size the text claims.

/** Reads a strict decimal number: after trimming, an optional sign, digits with an optional '.'
    (at least one digit in all), an optional exponent ('e' or 'E', optional sign, digits), and
    nothing else. Writes value whenever the text has that form; returns true only when the value
    is also finite. Locale-independent. */
bool parseStrictNumber (const juce::String& text, double& value);

/** The leading integer of the text as the C library's atoi reads it (white space, an optional
    sign, digits; 0 when there are none), but saturating at the int range instead of overflowing,
    and independent of the locale. */
int parseLeadingInteger (const juce::String& text) noexcept;

/** Decodes the text juce::MemoryBlock::toBase64Encoding writes: a decimal byte count, a '.', then
    exactly as many six-bit characters as the count needs. Unlike JUCE's reader it trusts nothing:
    the count must be plain digits no larger than maxBytes, and the characters must match it in
    number and all belong to the alphabet. Surrounding whitespace is ignored. False, with out
    untouched, otherwise. Never throws. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out, std::size_t maxBytes);
