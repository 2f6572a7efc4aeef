/*
 * Checks the embedded resource table and the factory preset data against fixed tables kept in this
 * file. expectedItems gives every resource in list order with its file name and, where it is
 * fixed, its byte size. The EmbeddedResources tests compare that table with BinaryData's name
 * list, its file-name list and getNamedResource, including names that must not be found.
 * presetTable gives each preset's twelve parameter values. The FactoryPresetData tests read each
 * preset through resourceText, parse it as XML, and check element order, exact value text and the
 * line end of every line, using expectedParameterOrder and splitLines.
 */
#include <core/EmbeddedResources.h>
#include <parameters/Parameters.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace
{
struct ExpectedItem
{
    // The identifier passed to getNamedResource and listed in namedResourceList.
    const char* resourceName;
    // Must turn into resourceName when each '.', ' ', '/' and '\\' becomes '_', for example "Bass
    // Huge Low End.qel" becomes "Bass_Huge_Low_End_qel".
    const char* fileName;
    int size; // 0: ours to choose, only checked to be non-empty
};

// Every embedded item in the order of namedResourceList.
constexpr ExpectedItem expectedItems[] = {
    { "Bass_Huge_Low_End_qel", "Bass Huge Low End.qel", 630 },
    { "Bass_Mr_Crunchy_qel", "Bass Mr Crunchy.qel", 663 },
    { "Bass_Presence_qel", "Bass Presence.qel", 663 },
    { "Default_qel", "Default.qel", 0 },
    { "Drums_Big_Rooms_qel", "Drums Big Rooms.qel", 630 },
    { "Drums_Bigger_Kick_qel", "Drums Bigger Kick.qel", 630 },
    { "Drums_Crunchy_Rooms_qel", "Drums Crunchy Rooms.qel", 669 },
    { "Drums_Rounder_Snare_qel", "Drums Rounder Snare.qel", 653 },
    { "Drums_Silky_Overheads_qel", "Drums Silky Overheads.qel", 644 },
    { "FX_Old_Radio_qel", "FX Old Radio.qel", 656 },
    { "Guitars_Bright_Push_qel", "Guitars Bright Push.qel", 643 },
    { "Guitars_Warm_Tone_qel", "Guitars Warm Tone.qel", 645 },
    { "Loops_Bigger_Tone_qel", "Loops Bigger Tone.qel", 627 },
    { "Loops_Crunchy_Presence_qel", "Loops Crunchy Presence.qel", 627 },
    { "Loops_Warm_It_Up_qel", "Loops Warm It Up.qel", 632 },
    { "My_Preset_qel", "My Preset.qel", 625 },
    { "Vox_Analog_Crunch_qel", "Vox Analog Crunch.qel", 631 },
    { "Vox_Presence_qel", "Vox Presence.qel", 657 },
    { "Vox_Tube_Saturation_qel", "Vox Tube Saturation.qel", 642 },
    { "JostBlack_ttf", "JostBlack.ttf", 61692 },
    { "MontserratBold_ttf", "MontserratBold.ttf", 335788 },
    { "MontserratLight_ttf", "MontserratLight.ttf", 330888 },
    { "MontserratMedium_ttf", "MontserratMedium.ttf", 330872 },
    { "PUMBO_Knob_Black_png", "PUMBO_Knob_Black.png", 0 },
    { "PUMBO_Knob_Orange_png", "PUMBO_Knob_Orange.png", 0 },
    { "PUMBO_Knob_Red_png", "PUMBO_Knob_Red.png", 0 },
    { "PUMBO_Knob_White_png", "PUMBO_Knob_White.png", 0 },
    { "VYN_BG_png", "VYN_BG.png", 0 },
};

// Counts the .qel rows of expectedItems: 3 Bass, 1 Default, 5 Drums, 1 FX, 2 Guitars, 3 Loops, 1
// My Preset and 3 Vox, which makes 19. presetTable must have exactly this many rows.
constexpr int numFactoryPresets = 19;

// The values of each factory preset in the parameters' own units, as single-precision floats.
struct PresetValues
{
    // Must name a .qel resource, because it is passed to resourceText unchanged.
    const char* resourceName;
    // presetTable fills these fields by position. The Default row 0,0,0,1,0,20001,100,1,0,50,0,0
    // therefore means trafoOn 1, outHighCutFreq 20001, globalMix 100, clipMode 1 and toneTilt 50,
    // with the rest 0.
    float bypassOn, inputGain, outputGain, trafoOn, outLowCutFreq, outHighCutFreq, globalMix,
        clipMode, tonePost, toneTilt, tubeMix, tapeMix;

    // Finds the field for a parameter ID by a linear search over id/field pairs. An unknown ID
    // records a test failure and returns 0, so the caller's comparisons still run.
    float valueOf (const juce::String& id) const
    {
        const std::pair<const char*, float> byId[] = {
            { ParameterIds::bypassOn, bypassOn }, { ParameterIds::inputGain, inputGain },
            { ParameterIds::outputGain, outputGain }, { ParameterIds::trafoOn, trafoOn },
            { ParameterIds::outLowCutFreq, outLowCutFreq },
            { ParameterIds::outHighCutFreq, outHighCutFreq },
            { ParameterIds::globalMix, globalMix }, { ParameterIds::clipMode, clipMode },
            { ParameterIds::tonePost, tonePost }, { ParameterIds::toneTilt, toneTilt },
            { ParameterIds::tubeMix, tubeMix }, { ParameterIds::tapeMix, tapeMix },
        };

        for (const auto& [name, value] : byId)
            if (id == name)
                return value;

        // ADD_FAILURE is used because gtest's ASSERT_* macros can only be used in functions
        // returning void, and this one returns a float.
        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    }
};

// Each number must be the exact float the preset file stores. The check compares the file's text
// with this float widened to double and written by juce::var, and it also compares the parsed
// value, so a rounded decimal of a different float would fail.
constexpr PresetValues presetTable[] = {
    { "Bass_Huge_Low_End_qel", 0, 0, 0, 0, 0, 20001, 100, 1, 0, 25.609999f, 32.77f, 11.59f },
    { "Bass_Mr_Crunchy_qel", 0, -5.364418e-07f, -5.2900004f, 0, 0, 20001, 100, 1, 0, 33.1f, 66.7f, 75.32f },
    { "Bass_Presence_qel", 0, -5.364418e-07f, -1.1900005f, 0, 0, 20001, 100, 1, 0, 77.27f, 18.16f, 22.109999f },
    { "Default_qel", 0, 0, 0, 1, 0, 20001, 100, 1, 0, 50, 0, 0 },
    { "Drums_Big_Rooms_qel", 0, 0, 0, 0, 0, 20001, 100, 1, 0, 19.619999f, 25.83f, 27.51f },
    { "Drums_Bigger_Kick_qel", 0, 0, 0, 1, 0, 20001, 100, 1, 0, 25.81f, 14.429999f, 13.21f },
    { "Drums_Crunchy_Rooms_qel", 0, 0, -0.060000535f, 1, 85.026245f, 5887.5728f, 100, 1, 0, 63.17f, 84.439995f, 27.51f },
    { "Drums_Rounder_Snare_qel", 0, 0, 0, 1, 77.77062f, 14358.47f, 100, 1, 0, 42.43f, 17.779999f, 82.67f },
    { "Drums_Silky_Overheads_qel", 0, 0, 0, 1, 228.06631f, 20001, 100, 1, 0, 80.65f, 18.93f, 16.109999f },
    { "FX_Old_Radio_qel", 0, 0, -2.5800004f, 1, 1035.5115f, 2032.4972f, 100, 1, 0, 50, 55.289997f, 46.8f },
    { "Guitars_Bright_Push_qel", 0, 0, -5.364418e-07f, 0, 50.4789f, 9000.001f, 100, 1, 0, 70.1f, 10, 5 },
    { "Guitars_Warm_Tone_qel", 0, 0, -5.364418e-07f, 1, 50.4789f, 8000.0015f, 100, 1, 0, 39.649998f, 10, 10 },
    { "Loops_Bigger_Tone_qel", 0, -5.364418e-07f, -5.364418e-07f, 1, 0, 20001, 100, 1, 0, 25, 10, 10 },
    { "Loops_Crunchy_Presence_qel", 0, -5.364418e-07f, -5.364418e-07f, 1, 0, 20001, 100, 1, 0, 70, 20, 20 },
    { "Loops_Warm_It_Up_qel", 0, -5.364418e-07f, -5.0000005f, 0, 0, 8104.9194f, 100, 1, 0, 0, 10, 10 },
    { "My_Preset_qel", 0, -5.364418e-07f, -5.364418e-07f, 0, 0, 20001, 100, 1, 0, 50, 0, 0 },
    { "Vox_Analog_Crunch_qel", 0, 0, -6.3700004f, 1, 0, 20001, 100, 1, 0, 50, 65.53f, 61.73f },
    { "Vox_Presence_qel", 0, 0, -5.364418e-07f, 1, 0, 11555.267f, 100, 1, 0, 58.48f, 11.639999f, 11.849999f },
    { "Vox_Tube_Saturation_qel", 0, 0, -5.364418e-07f, 1, 120.32765f, 4291.6445f, 100, 1, 0, 58.48f, 100, 0 },
};

// Decodes the named resource as UTF-8 using the size returned by the lookup. An unknown name gives
// an empty String, which then fails the XML-parse or line-count assertion instead of reading
// through a null pointer.
juce::String resourceText (const char* resourceName)
{
    int size = -1;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data == nullptr ? juce::String() : juce::String::fromUTF8 (data, size);
}

// The lines of a text with the line end each one carried ("\r\n" or "\n").
std::vector<std::pair<juce::String, juce::String>> splitLines (const juce::String& text)
{
    std::vector<std::pair<juce::String, juce::String>> lines;
    int start = 0;

    // The loop stops once start reaches the length, so a text that ends with a line end produces
    // no empty final entry. For example "a\r\nb\n" gives ("a","\r\n") and ("b","\n").
    while (start < text.length())
    {
        const int lf = text.indexOfChar (start, '\n');

        // Text after the last '\n' becomes a line whose line end is empty, so a file without a
        // final line end shows up in the line-end checks.
        if (lf < 0)
        {
            lines.emplace_back (text.substring (start), juce::String());
            break;
        }

        // The lf > start guard keeps an empty line from being judged by the character before it.
        // That character belongs to the previous line, or lies before the text when lf is 0.
        const bool crlf = lf > start && text[lf - 1] == '\r';
        lines.emplace_back (text.substring (start, crlf ? lf - 1 : lf), crlf ? "\r\n" : "\n");
        start = lf + 1;
    }

    return lines;
}

// Default_qel keeps the order of ParameterIds::all. Every other preset lists the IDs sorted, with
// tonePost moved to the end.
std::vector<juce::String> expectedParameterOrder (bool isDefault)
{
    std::vector<juce::String> ids (ParameterIds::all.begin(), ParameterIds::all.end());

    if (! isDefault)
    {
        // Requires tonePost to be in ParameterIds::all, because erasing the end iterator that find
        // returns on a miss is undefined.
        ids.erase (std::find (ids.begin(), ids.end(), juce::String (ParameterIds::tonePost)));
        std::sort (ids.begin(), ids.end());
        ids.emplace_back (ParameterIds::tonePost);
    }

    return ids;
}
} // namespace

TEST (EmbeddedResources, ListsEveryItemWithItsFileName)
{
    // Asserted, not just expected, so that the loop can index expectedItems by i without running
    // past its end.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (expectedItems));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (expectedItems[i].resourceName);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expectedItems[i].resourceName);
        EXPECT_STREQ (BinaryData::resourceFilenames[i], expectedItems[i].fileName);

        // The installer derives one from the other.
        EXPECT_EQ (juce::String (BinaryData::resourceFilenames[i]).replaceCharacters (". /\\", "____"),
                   BinaryData::namedResourceList[i]);
    }
}

TEST (EmbeddedResources, EveryListedNameIsFoundWithItsSize)
{
    for (const auto& item : expectedItems)
    {
        SCOPED_TRACE (item.resourceName);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (item.resourceName, size);
        ASSERT_NE (data, nullptr);

        // A size of 0 in the table only requires a non-empty resource.
        if (item.size > 0)
            EXPECT_EQ (size, item.size);
        else
            EXPECT_GT (size, 0);
    }
}

TEST (EmbeddedResources, LookupReturnsTheNamedArrays)
{
    int size = -1;
    // Compares pointers, so the lookup must return the generated array itself. The same size
    // variable is reused, so each call must overwrite it.
    EXPECT_EQ (BinaryData::getNamedResource ("Default_qel", size), BinaryData::Default_qel);
    EXPECT_EQ (size, BinaryData::Default_qelSize);

    EXPECT_EQ (BinaryData::getNamedResource ("Vox_Presence_qel", size), BinaryData::Vox_Presence_qel);
    EXPECT_EQ (size, BinaryData::Vox_Presence_qelSize);
}

TEST (EmbeddedResources, EveryNameFindsItsOwnData)
{
    // The lookup switches on a hash of the name, so two names that collided would shadow each
    // other: one of them would find the other's data.
    std::set<const char*> seen;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (BinaryData::namedResourceList[i]);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        // The set compares addresses, so only two names returning the same pointer are caught.
        // Equal bytes stored at two addresses are not flagged.
        EXPECT_TRUE (seen.insert (data).second) << "another name found the same data";
    }
}

TEST (EmbeddedResources, UnknownNamesGiveNothing)
{
    // Covers a null name, an empty name, the file-name spelling, a wrong letter case, a trailing
    // space, a prefix, and a size symbol's name.
    const char* const names[] = { nullptr, "", "Default.qel", "default_qel", "Default_qel ",
                                  "VYN_BG", "Bass Huge Low End.qel", "Default_qelSize" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Starts at a non-zero value so the test shows that a miss writes 0 rather than leaving
        // size unchanged.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (FactoryPresetData, EveryPresetHoldsTheTableValues)
{
    // Guards against a preset that has no table row and so would go unchecked.
    ASSERT_EQ ((int) std::size (presetTable), numFactoryPresets);

    for (const auto& preset : presetTable)
    {
        SCOPED_TRACE (preset.resourceName);
        const auto text = resourceText (preset.resourceName);
        const auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "VYNParamsV3_RESET");
        EXPECT_EQ (xml->getNumAttributes(), 1);
        EXPECT_EQ (xml->getStringAttribute ("filterOffSentinelsVersion"), "1");

        const bool isDefault = juce::String (preset.resourceName) == "Default_qel";
        const auto order = expectedParameterOrder (isDefault);
        // Asserted before the loop, because the loop indexes order by child position.
        ASSERT_EQ (xml->getNumChildElements(), (int) order.size());

        int index = 0;

        for (auto* param : xml->getChildIterator())
        {
            // index advances once per child, so the i-th PARAM must carry the i-th expected ID.
            const auto& id = order[(size_t) index++];
            SCOPED_TRACE (id);
            EXPECT_EQ (param->getTagName(), "PARAM");
            EXPECT_EQ (param->getNumAttributes(), 2);
            EXPECT_EQ (param->getStringAttribute ("id"), id);

            // The stored float, written in full the way JUCE writes a double.
            const float expected = preset.valueOf (id);
            const auto valueText = param->getStringAttribute ("value");
            // The text must match exactly, so both the stored value and the formatting JUCE uses
            // for a double are fixed. The next line also checks that the text parses back to the
            // same float.
            EXPECT_EQ (valueText, juce::var ((double) expected).toString());
            EXPECT_EQ ((float) valueText.getDoubleValue(), expected);
        }
    }
}

TEST (FactoryPresetData, WrittenLikeJuceWithTheShippedLineEnds)
{
    for (const auto& preset : presetTable)
    {
        SCOPED_TRACE (preset.resourceName);
        const auto text = resourceText (preset.resourceName);
        const bool isDefault = juce::String (preset.resourceName) == "Default_qel";
        const auto lines = splitLines (text);
        // 16 = the declaration, an empty line, the root, 12 PARAM lines and the end tag.
        ASSERT_EQ (lines.size(), 16u) << "declaration, empty line, root, twelve PARAMs, end tag";

        EXPECT_EQ (lines[0].first, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        EXPECT_EQ (lines[1].first, "");
        EXPECT_EQ (lines[2].first, "<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\">");
        EXPECT_EQ (lines[15].first, "</VYNParamsV3_RESET>");

        for (size_t i = 3; i < 15; ++i)
            EXPECT_TRUE (lines[i].first.startsWith ("  <PARAM id=\"")) << lines[i].first;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            SCOPED_TRACE ((int) i);
            // The eighteen others end their lines with CR LF, except the line before tonePost.
            const bool lfOnly = isDefault || i == 13;
            EXPECT_EQ (lines[i].second, lfOnly ? "\n" : "\r\n");
        }

        if (! isDefault)
        {
            EXPECT_TRUE (lines[14].first.contains ("id=\"tonePost\""));
        }
    }
}
