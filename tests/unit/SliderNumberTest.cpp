// How the knob reads a number typed into its field: the characters it takes, the whole text read,
// and the same result whatever locale the host has set.

#include "TestSupport.h"

#include <ui/InteractiveSlider.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One input text, whether parseSliderNumber should accept it, and the value expected when it does.
struct Case
{
    const char* text;
    bool read;
    double value;
};

// The table accepts a dot or a comma as the decimal separator, surrounding spaces, one leading
// sign, leading zeros and a bare fraction. It refuses exponents, hex, words, inner spaces,
// repeated separators or signs, and a lone sign or separator.
const Case cases[] = {
    { "1.5", true, 1.5 },
    { "1,5", true, 1.5 },
    { "  42  ", true, 42.0 },
    { "-0.25", true, -0.25 },
    { "+3", true, 3.0 },
    { ".5", true, 0.5 },
    { "5.", true, 5.0 },
    { "0007", true, 7.0 },
    { "0.29", true, 0.29 },
    { "1,5.0", false, 0 },  // both separators
    { "1.2.3", false, 0 },
    { "1,2,3", false, 0 },
    { "--1", false, 0 },
    { "+-1", false, 0 },
    { "1-", false, 0 },
    { "1e3", false, 0 },
    { "abc", false, 0 },
    { "", false, 0 },
    { "   ", false, 0 },
    { "-", false, 0 },
    { ".", false, 0 },
    { "1 2", false, 0 },
    { "inf", false, 0 },
    { "nan", false, 0 },
    { "0x1A", false, 0 },
    { "\xd9\xa3", false, 0 }, // a digit of another script
};

void checkAll()
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + juce::String::fromUTF8 (c.text) + "\"");
        // −123 is a sentinel. On a refusal it must still be there, which shows the parser did not
        // write to the output.
        double value = -123.0;
        EXPECT_EQ (parseSliderNumber (juce::String::fromUTF8 (c.text), value), c.read);
        EXPECT_EQ (value, c.read ? c.value : -123.0) << "left alone when not read";
    }
}
} // namespace

TEST (SliderNumber, ReadsDigitsWithOneSeparatorAndALeadingSign)
{
    checkAll();
}

TEST (SliderNumber, ReadsTheSameUnderADecimalCommaLocale)
{
    const auto decimalComma = vyn::test::switchToDecimalCommaLocale();

    // A null handle means the system has no such locale, and the test is skipped instead of
    // failed.
    if (decimalComma == nullptr)
        GTEST_SKIP() << "no decimal-comma locale installed";

    checkAll();
}

TEST (SliderNumber, TooLargeToHoldIsNotRead)
{
    double value = -123.0;
    // 400 nines is about 1e400, beyond the double range of about 1.8e308, so the text is refused.
    // 300 nines is about 1e300, which fits and gives a finite value.
    EXPECT_FALSE (parseSliderNumber (juce::String::repeatedString ("9", 400), value));
    EXPECT_EQ (value, -123.0);

    EXPECT_TRUE (parseSliderNumber (juce::String::repeatedString ("9", 300), value));
    EXPECT_TRUE (std::isfinite (value));
}
