/*
 * Checks how each parameter turns values into display text and turns typed text back into values,
 * and checks the free helper functions behind that. The fixture's textFor and valueFor go through
 * the normalised 0..1 value, as a host does, so the value is mapped onto the range before the text
 * functions see it. ConversionFunctionsOnUnsnappedValues and the ParseValueWithUnit tests call the
 * helpers directly instead. Each table case is traced, so a failure names the parameter and the
 * input. The last test repeats some conversions under a decimal-comma locale, to show the results
 * do not depend on it.
 */
#include <processor/PluginProcessor.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
class ParameterText : public ::testing::Test
{
protected:
    // Looks a parameter up by ID and streams the ID into the failure message, so a missing one is
    // named.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** What a host shows for a real value: set through the normalised value, as hosts do. */
    juce::String textFor (const char* id, float realValue)
    {
        auto& p = param (id);
        // The real value is mapped onto the parameter's range before getText formats it, and 100
        // is the maximum text length.
        return p.getText (p.convertTo0to1 (realValue), 100);
    }

    /** What a host's text entry sets: the real value the parameter ends up with. */
    float valueFor (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        // getValueForText gives a normalised value, and mapping it back gives the real value, so
        // out-of-range text comes back clamped: globalMix "150%" reads as 100.
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    VantorraVynAudioProcessor processor;
};

// One expected display text for a real value.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// One expected real value for a typed text.
struct ValueCase
{
    const char* id;
    const char* text;
    float value;
};
} // namespace

TEST_F (ParameterText, ValueToText)
{
    // inputGain at -0.001 shows 0.00 dB with no minus sign, and -3.456 rounds to -3.46. The
    // filters show Off only at their end values, 0 for the low cut and 20001 for the high cut, and
    // whole hertz elsewhere. globalMix shows whole percent, while the other mixes show two
    // decimals.
    const TextCase cases[] = {
        { "inputGain", -0.001f, "0.00 dB" },
        { "inputGain", -3.456f, "-3.46 dB" },
        { "outputGain", 24.0f, "24.00 dB" },
        { "outputGain", -24.0f, "-24.00 dB" },
        { "toneTilt", 50.0f, "50.00%" },
        { "tubeMix", 0.0f, "0.00%" },
        { "tapeMix", 12.345f, "12.35%" },
        { "globalMix", 100.0f, "100%" },
        { "globalMix", 0.0f, "0%" },
        { "outLowCutFreq", 0.0f, "Off" },
        { "outLowCutFreq", 10.0f, "10 Hz" },
        { "outLowCutFreq", 20000.0f, "20000 Hz" },
        { "outHighCutFreq", 20001.0f, "Off" },
        { "outHighCutFreq", 20000.0f, "20000 Hz" },
        { "outHighCutFreq", 10.0f, "10 Hz" },
        { "bypassOn", 1.0f, "On" },
        { "trafoOn", 0.0f, "Off" },
        { "clipMode", 0.0f, "OFF" },
        { "clipMode", 2.0f, "AGGRO" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        EXPECT_EQ (textFor (c.id, c.value), c.text);
    }
}

TEST_F (ParameterText, ConversionFunctionsOnUnsnappedValues)
{
    // The functions themselves, on values a parameter would have snapped: the off test rounds
    // halves away from zero, the shown number rounds halves to even.
    EXPECT_EQ (hpfValueToText (9.6f), "10 Hz");
    // 9.4 rounds to 9, below the lowest shown frequency, and reads Off; 9.6 rounds to 10 and is
    // shown.
    EXPECT_EQ (hpfValueToText (9.4f), "Off");
    // 100.5 shows as 100 and 101.5 as 102: each half goes to the even neighbour.
    EXPECT_EQ (hpfValueToText (100.5f), "100 Hz");
    EXPECT_EQ (hpfValueToText (101.5f), "102 Hz");
    EXPECT_EQ (lpfValueToText (20000.4f), "20000 Hz");
    // 20000.5 rounds away from zero to 20001, the high cut's Off value.
    EXPECT_EQ (lpfValueToText (20000.5f), "Off");
    EXPECT_EQ (mixValueToText (50.5f), "50%");
    EXPECT_EQ (mixValueToText (51.5f), "52%");
    // NaN is shown as 0%, not as text for NaN.
    EXPECT_EQ (mixValueToText (std::numeric_limits<float>::quiet_NaN()), "0%");
    // Both -0.004 and -0.0 come out with no minus sign.
    EXPECT_EQ (percentValueToText (-0.004f), "0.00%");
    EXPECT_EQ (gainValueToText (-0.0f), "0.00 dB");
}

TEST_F (ParameterText, TextToValue)
{
    // Off is matched with any case and surrounding spaces, and maps to each filter's end value, 0
    // or 20001. Numbers are clamped: "0" on the high cut gives its minimum of 10, and "25000"
    // gives 20001. Text that fails to parse reads as 0 before clamping, so inputGain stays at 0 dB
    // while the high cut becomes 10 Hz. The toggles accept true, on and 1; "yes" and "2" read as
    // off.
    const ValueCase cases[] = {
        { "outLowCutFreq", "OFF", 0.0f },
        { "outLowCutFreq", " off ", 0.0f },
        { "outLowCutFreq", "Off", 0.0f },
        { "outHighCutFreq", "OFF", 20001.0f },
        { "outHighCutFreq", " off ", 20001.0f },
        { "outLowCutFreq", "0", 0.0f },
        { "outHighCutFreq", "0", 10.0f },
        { "outLowCutFreq", "1.5kHz", 1500.0f },
        { "outLowCutFreq", "1000khz", 0.0f },  // 1e+06 is written with an exponent and refused
        { "outLowCutFreq", "9.4", 0.0f },
        { "outLowCutFreq", "9.5", 10.0f },
        { "outLowCutFreq", "25000", 20000.0f },
        { "outHighCutFreq", "25000", 20001.0f },
        { "outHighCutFreq", "3", 10.0f },
        { "outHighCutFreq", "440 Hz", 440.0f },
        // A 40-digit number is finite as a double and infinite as a float: it reads as 0.
        { "outLowCutFreq", "1000000000000000000000000000000000000000", 0.0f },
        { "outHighCutFreq", "1000000000000000000000000000000000000000", 10.0f },
        { "inputGain", "+6 dB", 6.0f },
        { "inputGain", "-30", -24.0f },
        { "inputGain", "1e3", 0.0f },
        { "inputGain", "3,5", 0.0f },
        { "inputGain", "--6", 0.0f },
        { "inputGain", "6 dB extra", 0.0f },
        { "inputGain", "", 0.0f },
        { "globalMix", "150%", 100.0f },
        { "globalMix", "42", 42.0f },
        { "tubeMix", "-20%", 0.0f },
        { "toneTilt", "75.5 %", 75.5f },
        { "bypassOn", "true", 1.0f },
        { "bypassOn", "ON", 1.0f },
        { "bypassOn", " 1 ", 1.0f },
        { "trafoOn", "yes", 0.0f },
        { "trafoOn", "2", 0.0f },
        { "clipMode", "AGGRO", 2.0f },
        { "clipMode", "aggro", 2.0f },
        { "clipMode", " off ", 0.0f },
        { "clipMode", "Safe", 1.0f },
        // Text that names no mode keeps the limiter on rather than switching it off.
        { "clipMode", "hard", 1.0f },
        { "clipMode", "", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        EXPECT_FLOAT_EQ (valueFor (c.id, c.text), c.value);
    }
}

TEST (ParseValueWithUnit, Table)
{
    // The parser alone: an optional sign, digits with at most one point, then optional spaces and
    // one unit suffix, where kHz multiplies by 1000. Exponents, commas, a second sign, inner
    // spaces, a trailing sign, extra words, inf and nan all give 0. The largest float written out
    // in full parses, while a 40-digit number overflows a float and gives 0.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "", 0.0f },
        { "   ", 0.0f },
        { "12", 12.0f },
        { " 12.5 ", 12.5f },
        { "+6", 6.0f },
        { "-6", -6.0f },
        { ".5", 0.5f },
        { "5.", 5.0f },
        { "+6 dB", 6.0f },
        { "-3dB", -3.0f },
        { "50%", 50.0f },
        { "5 db%", 0.0f },  // only one suffix is removed
        { "250ms", 250.0f },
        { "2s", 2.0f },
        { "2sec", 2.0f },
        { "3x", 3.0f },
        { "1.5kHz", 1500.0f },
        { "1.5 KHZ", 1500.0f },
        { "440hz", 440.0f },
        { "1000khz", 0.0f },
        { "khz", 0.0f },
        { "%", 0.0f },
        { "1e3", 0.0f },
        { "3,5", 0.0f },
        { "--6", 0.0f },
        { "6-", 0.0f },
        { "1.2.3", 0.0f },
        { "1 2", 0.0f },
        { "6 dB extra", 0.0f },
        { "+", 0.0f },
        { ".", 0.0f },
        { "inf", 0.0f },
        { "nan", 0.0f },
        { "1000000000000000000000000000000000000000", 0.0f },
        { "340282346638528859811704183484516925440", 3.4028235e38f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.text + "'");
        EXPECT_FLOAT_EQ (parseValueWithUnit (c.text), c.value);
    }
}

TEST (ParseValueWithUnit, IgnoresTheProcessLocale)
{
    // A host may switch the process to a locale with a decimal comma.
    const auto decimalComma = vyn::test::switchToDecimalCommaLocale();

    // A null result means no such locale could be set, so the test is skipped rather than passing
    // with nothing checked.
    if (decimalComma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";

    // Under a decimal-comma locale, a parser that follows the locale would stop at the point;
    // these cases expect the point to be read and written as the decimal mark.
    EXPECT_FLOAT_EQ (parseValueWithUnit ("1.5kHz"), 1500.0f);
    EXPECT_FLOAT_EQ (parseValueWithUnit ("2.25"), 2.25f);
    EXPECT_EQ (gainValueToText (-3.456f), "-3.46 dB");
    EXPECT_EQ (percentValueToText (12.5f), "12.50%");
}
