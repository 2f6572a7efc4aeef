/*
 * Builds the twelve host parameters in three groups and supplies the text conversions hosts use to
 * show and read their values. Each value-to-text function formats a plain number, whole or with
 * two decimals, and adds its unit, or shows "Off" for a cutoff past its usable range. Each
 * text-to-value function runs parseValueWithUnit and then clamps the result or maps it to an off
 * value. Anything parseValueWithUnit cannot read arrives as 0, so each reader's fallbacks decide
 * what bad input becomes.
 */
#include "Parameters.h"

#include "CutoffMapping.h"
#include <core/NumberText.h>

#include <cmath>
#include <cstring>

namespace
{
// Halves to even, in floating point, as displays of whole numbers expect.
double roundHalfToEven (double v) noexcept
{
    // Works on the fraction above the floor, so negatives round correctly too: 2.5 gives 2, 3.5
    // gives 4, and -2.5 (floor -3, fraction 0.5) gives -2. A NaN or an infinity fails both
    // comparisons and comes back not finite.
    const auto lower = std::floor (v);
    const auto fraction = v - lower;

    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;

    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

juce::String wholeNumberText (float value)
{
    const auto r = roundHalfToEven ((double) value);

    // NaN and infinities from roundHalfToEven are shown as 0 rather than reaching the integer
    // cast.
    if (! std::isfinite (r))
        return "0";

    // The parameters' ranges keep these far inside 64 bits.
    return juce::String ((juce::int64) r);
}

juce::String twoDecimals (float value)
{
    auto text = numberText::formatFixed ((double) value, 2);
    // A negative value that rounds to zero would otherwise read "-0.00".
    return text == "-0.00" ? juce::String ("0.00") : text;
}

// std::round takes halves away from zero, so 9.5 gives 10 and -9.5 gives -10. The cutoff functions
// use it to decide off and range, while their displayed number rounds half to even.
float roundAwayFromZero (float v) noexcept { return std::round (v); }

bool isOffText (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off");
}
} // namespace

float parseValueWithUnit (const juce::String& input)
{
    auto text = input.trim();

    // Longer suffixes sit before the shorter ones they end with. If "hz" came ahead of "khz",
    // "5khz" would leave "5k" and be rejected, and "ms" and "sec" must be tried before "s". Only
    // the first match is stripped.
    static constexpr const char* suffixes[] = { "db", "ms", "khz", "hz", "sec", "s", "x" };

    auto stripSuffix = [&text] (int length)
    {
        // Text that is nothing but the suffix, such as "dB", becomes empty and so reads as 0.
        text = text.length() > length ? text.dropLastCharacters (length).trim() : juce::String();
    };

    if (text.endsWithChar ('%'))
    {
        stripSuffix (1);
    }
    else
    {
        for (auto* suffix : suffixes)
        {
            if (text.endsWithIgnoreCase (suffix))
            {
                const auto length = (int) std::strlen (suffix);
                stripSuffix (length);

                // kHz is turned into hertz and written back as text, so it still goes through the
                // digit check below: "1.5 kHz" becomes the text of 1500.
                if (std::strcmp (suffix, "khz") == 0)
                    text = numberText::formatDefault (text.getDoubleValue() * 1000.0);

                break;
            }
        }
    }

    if (text.isEmpty())
        return 0.0f;

    bool sawDigit = false, sawPoint = false;
    int index = 0;

    // Accepts only digits, a sign in first place and one decimal point. Exponents, thousands
    // separators, a second point or any leftover letter or space make the whole text read 0, as
    // with "1e3", "1,5" or "5 k".
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && index == 0)
            continue;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else
            return 0.0f;
    }

    // A lone sign or point, such as "-" or ".", has no digit and reads as 0.
    if (! sawDigit)
        return 0.0f;

    // Finiteness is checked after the narrowing: a 40-digit number is a finite double but an
    // infinite float.
    const auto value = (float) text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0f;
}

juce::String boolValueToText (bool value, int)
{
    return value ? "On" : "Off";
}

bool boolTextToValue (const juce::String& text)
{
    const auto t = text.trim();
    return t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true") || t == "1";
}

juce::String gainValueToText (float value, int)
{
    return twoDecimals (value) + " dB";
}

float gainTextToValue (const juce::String& text)
{
    return parseValueWithUnit (text);
}

juce::String hpfValueToText (float value, int)
{
    // Negated so that a NaN, which compares false, also shows "Off". Values that round below minHz
    // are the off region of the range.
    if (! (roundAwayFromZero (value) >= cutoff::minHz))
        return "Off";

    return wholeNumberText (value) + " Hz";
}

float hpfTextToValue (const juce::String& text)
{
    if (isOffText (text))
        return cutoff::hpfOff;

    // Unreadable text arrives as 0 and goes through the same minimum check. Values above maxHz are
    // held at maxHz rather than switched off.
    const auto r = roundAwayFromZero (parseValueWithUnit (text));

    if (r < cutoff::minHz)
        return cutoff::hpfOff;

    return std::min (r, cutoff::maxHz);
}

juce::String lpfValueToText (float value, int)
{
    if (! (roundAwayFromZero (value) <= cutoff::maxHz))
        return "Off";

    return wholeNumberText (value) + " Hz";
}

float lpfTextToValue (const juce::String& text)
{
    if (isOffText (text))
        return cutoff::lpfOff;

    // Mirrors the HPF reader: past the top means off, and below the bottom is raised to minHz.
    const auto r = roundAwayFromZero (parseValueWithUnit (text));

    if (r > cutoff::maxHz)
        return cutoff::lpfOff;

    return juce::jlimit (cutoff::minHz, cutoff::maxHz, r);
}

juce::String mixValueToText (float value, int)
{
    return wholeNumberText (value) + "%";
}

float mixTextToValue (const juce::String& text)
{
    // Out-of-range text is clamped, so "150%" sets 100 and "-5" sets 0.
    return juce::jlimit (0.0f, 100.0f, parseValueWithUnit (text));
}

juce::String percentValueToText (float value, int)
{
    return twoDecimals (value) + "%";
}

float percentTextToValue (const juce::String& text)
{
    return juce::jlimit (0.0f, 100.0f, parseValueWithUnit (text));
}

int clipModeTextToIndex (const juce::String& text)
{
    const auto t = text.trim();

    // The whole trimmed text must equal a name, case aside; a prefix such as "SA" falls through to
    // the default.
    for (int i = 0; i < clipModeNames.size(); ++i)
        if (t.equalsIgnoreCase (clipModeNames[i]))
            return i;

    return defaultClipMode;
}

// The children are added in the order of ParameterIds::all, which is documented as the host's
// order, so adding or moving a parameter means changing both. Every id carries version hint 0.
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    using namespace ParameterIds;
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;

    const auto boolAttributes = juce::AudioParameterBoolAttributes()
                                    .withStringFromValueFunction (boolValueToText)
                                    .withValueFromStringFunction (boolTextToValue);

    auto floatAttributes = [] (const char* label, auto toText, auto fromText)
    {
        return juce::AudioParameterFloatAttributes()
            .withLabel (label)
            .withStringFromValueFunction (toText)
            .withValueFromStringFunction (fromText);
    };

    const juce::NormalisableRange<float> gainRange (-24.0f, 24.0f);
    const juce::NormalisableRange<float> percentRange (0.0f, 100.0f);

    auto general = std::make_unique<juce::AudioProcessorParameterGroup> ("general", "General", "/");
    general->addChild (std::make_unique<Bool> (juce::ParameterID { bypassOn, 0 }, "Bypass", false, boolAttributes));
    general->addChild (std::make_unique<Float> (juce::ParameterID { inputGain, 0 }, "Input", gainRange, 0.0f,
                                                floatAttributes ("dB", gainValueToText, gainTextToValue)));
    general->addChild (std::make_unique<Float> (juce::ParameterID { outputGain, 0 }, "Output", gainRange, 0.0f,
                                                floatAttributes ("dB", gainValueToText, gainTextToValue)));

    auto advanced = std::make_unique<juce::AudioProcessorParameterGroup> ("advanced", "Advanced", "/");
    advanced->addChild (std::make_unique<Bool> (juce::ParameterID { trafoOn, 0 }, "TRAFO", true, boolAttributes));
    // Both cutoffs default to their off values.
    advanced->addChild (std::make_unique<Float> (juce::ParameterID { outLowCutFreq, 0 }, "Output HPF", makeHpfRange(), cutoff::hpfOff,
                                                 floatAttributes ("Hz", hpfValueToText, hpfTextToValue)));
    advanced->addChild (std::make_unique<Float> (juce::ParameterID { outHighCutFreq, 0 }, "Output LPF", makeLpfRange(), cutoff::lpfOff,
                                                 floatAttributes ("Hz", lpfValueToText, lpfTextToValue)));
    advanced->addChild (std::make_unique<Float> (juce::ParameterID { globalMix, 0 }, "Global Mix", percentRange, 100.0f,
                                                 floatAttributes ("%", mixValueToText, mixTextToValue)));
    // Only reading is customised; the displayed text stays the choice name, which is also what
    // clipModeTextToIndex matches.
    advanced->addChild (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { clipMode, 0 }, "Limiter Mode", clipModeNames, defaultClipMode,
        juce::AudioParameterChoiceAttributes().withValueFromStringFunction (clipModeTextToIndex)));
    advanced->addChild (std::make_unique<Bool> (juce::ParameterID { tonePost, 0 }, "Tone Post Tube/Tape", false, boolAttributes));

    auto character = std::make_unique<juce::AudioProcessorParameterGroup> ("character", "Character", "/");
    character->addChild (std::make_unique<Float> (juce::ParameterID { toneTilt, 0 }, "Tone", percentRange, 50.0f,
                                                  floatAttributes ("%", percentValueToText, percentTextToValue)));
    character->addChild (std::make_unique<Float> (juce::ParameterID { tubeMix, 0 }, "TUBE", percentRange, 0.0f,
                                                  floatAttributes ("%", percentValueToText, percentTextToValue)));
    character->addChild (std::make_unique<Float> (juce::ParameterID { tapeMix, 0 }, "TAPE", percentRange, 0.0f,
                                                  floatAttributes ("%", percentValueToText, percentTextToValue)));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (general), std::move (advanced), std::move (character));
    return layout;
}
