/*
 * Checks the plugin's parameters as a host sees them. Each parameter's ID, name, unit label,
 * range, default and default display text are checked in a fixed order, then the three groups that
 * hold them, then the limiter mode's choices and the state tree's type. One table, expectedLayout,
 * drives the checks. The first test walks the processor's flat parameter list alongside it by
 * index, and the second looks each grouped parameter up in it by ID. Each test gets a freshly
 * built processor from the fixture, so every value read is a default.
 */
#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

namespace
{
// One row of the expected layout: the bounds and the default are real, unnormalised values, and
// defaultText is what getCurrentValueAsText must show at that default.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* group;
    float minimum, maximum, defaultValue;
    const char* label;
    const char* defaultText;
};

// The host's parameter order is the layout order.
const ExpectedParameter expectedLayout[] = {
    { "bypassOn",       "Bypass",              "general",   0.0f,   1.0f,     0.0f,     "",   "Off" },
    { "inputGain",      "Input",               "general",   -24.0f, 24.0f,    0.0f,     "dB", "0.00 dB" },
    { "outputGain",     "Output",              "general",   -24.0f, 24.0f,    0.0f,     "dB", "0.00 dB" },
    { "trafoOn",        "TRAFO",               "advanced",  0.0f,   1.0f,     1.0f,     "",   "On" },
    { "outLowCutFreq",  "Output HPF",          "advanced",  0.0f,   20000.0f, 0.0f,     "Hz", "Off" },
    { "outHighCutFreq", "Output LPF",          "advanced",  10.0f,  20001.0f, 20001.0f, "Hz", "Off" },
    { "globalMix",      "Global Mix",          "advanced",  0.0f,   100.0f,   100.0f,   "%",  "100%" },
    { "clipMode",       "Limiter Mode",        "advanced",  0.0f,   2.0f,     1.0f,     "",   "SAFE" },
    { "tonePost",       "Tone Post Tube/Tape", "advanced",  0.0f,   1.0f,     0.0f,     "",   "Off" },
    { "toneTilt",       "Tone",                "character", 0.0f,   100.0f,   50.0f,    "%",  "50.00%" },
    { "tubeMix",        "TUBE",                "character", 0.0f,   100.0f,   0.0f,     "%",  "0.00%" },
    { "tapeMix",        "TAPE",                "character", 0.0f,   100.0f,   0.0f,     "%",  "0.00%" },
};

// Building the processor builds its parameter tree, so each test starts from fresh default values.
class ParameterLayout : public ::testing::Test
{
protected:
    VantorraVynAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayout, HostSeesTwelveParametersInLayoutOrder)
{
    const auto& params = processor.getParameters();
    // ASSERT rather than EXPECT, because the loop indexes expectedLayout by the host's index and a
    // size mismatch would read past the table.
    ASSERT_EQ (params.size(), (int) std::size (expectedLayout));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedLayout[i];
        // Tags each failure in this pass with the parameter ID, since the assertions themselves
        // only show values.
        SCOPED_TRACE (expected.id);

        // The range and text checks need a ranged parameter, so a plain AudioProcessorParameter
        // stops here as null.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        // getName takes a maximum length, and 100 is longer than every expected name, so no name
        // is cut short.
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), expected.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getVersionHint(), 0);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        // The default is stored normalised, so it is mapped back to a real value; for
        // outHighCutFreq this must give 20001, which shows as Off.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        // The value tree's raw atomic must hold the same default as the parameter object.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        // Nothing has set a value yet, so the current text is the default's text; the low cut's
        // default of 0 Hz reads Off.
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST_F (ParameterLayout, ThreeGroupsWithSlashSeparator)
{
    const auto& tree = processor.getParameterTree();
    // false means only direct subgroups are returned, so nested groups would not count toward the
    // three.
    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), 3);

    const char* expectedGroups[][2] = { { "general", "General" }, { "advanced", "Advanced" }, { "character", "Character" } };

    for (int g = 0; g < 3; ++g)
    {
        SCOPED_TRACE (expectedGroups[g][0]);
        EXPECT_EQ (groups[g]->getID(), expectedGroups[g][0]);
        EXPECT_EQ (groups[g]->getName(), expectedGroups[g][1]);
        EXPECT_EQ (groups[g]->getSeparator(), "/");

        // Each grouped parameter must appear in expectedLayout under this group, so a parameter
        // placed in the wrong group fails even when the flat order passed.
        for (auto* param : groups[g]->getParameters (false))
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            ASSERT_NE (ranged, nullptr);
            const auto it = std::find_if (std::begin (expectedLayout), std::end (expectedLayout),
                                          [&] (auto& e) { return ranged->getParameterID() == e.id; });
            ASSERT_NE (it, std::end (expectedLayout));
            EXPECT_STREQ (it->group, expectedGroups[g][0]);
        }
    }
}

TEST_F (ParameterLayout, ClipModeChoicesAndStateType)
{
    // The cast gives null if clipMode is not a choice parameter, and the ASSERT stops the test
    // before choices is read.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("clipMode"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->choices, juce::StringArray ({ "OFF", "SAFE", "AGGRO" }));
    // Index 1 is SAFE, which matches the default of 1.0 in the layout table.
    EXPECT_EQ (choice->getIndex(), 1);

    // Pins the state tree's type name and its filterOffSentinelsVersion property on a fresh
    // processor.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "VYNParamsV3_RESET");
    EXPECT_EQ ((int) processor.parameters.state.getProperty ("filterOffSentinelsVersion"), 1);
}
