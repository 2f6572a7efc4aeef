// The interface-size settings file: where it lives and which stored values are taken.

#include "TestSupport.h"

#include <ui/InterfaceScaling.h>

#include <gtest/gtest.h>

namespace
{
// Builds a properties XML text that holds a single "percent" value with the given text. Each case
// can then store a well-formed file with a chosen value.
juce::String propertiesWithPercent (const char* value)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"percent\" val=\"")
         + value + "\"/>\n</PROPERTIES>\n";
}
} // namespace

TEST (InterfaceSizeSettings, FileIsNamedAfterTheIdInTheMakersFolder)
{
    // The default file is the id plus ".settings", inside a "Lumbrex" folder under the test home
    // directory.
    const auto file = qelRescale::getSettingsOptions ("Rescale-VYN").getDefaultFile();
    EXPECT_EQ (file, vyn::test::testHome().getChildFile ("Lumbrex").getChildFile ("Rescale-VYN.settings"));
}

TEST (InterfaceSizeSettings, StoredPercentFallsBackTo100UnlessItIsAStep)
{
    const auto file = qelRescale::getSettingsOptions ("Rescale-VYN").getDefaultFile();

    // Each case gives either the file content or std::nullopt for no file, together with the
    // percent that readStoredPercent must return.
    const struct
    {
        const char* name;
        std::optional<juce::String> content; // none: no file
        int expected;
    } cases[] = {
        { "no file", std::nullopt, 100 },
        { "120", propertiesWithPercent ("120"), 100 },
        { "garbage value", propertiesWithPercent ("big"), 100 },
        { "garbage file", juce::String ("percent=150"), 100 },
        { "broken XML", juce::String ("<PROPERTIES><VALUE name=\"percent\" val=\"150\""), 100 },
        { "negative", propertiesWithPercent ("-75"), 100 },
        { "75", propertiesWithPercent ("75"), 75 },
        { "150", propertiesWithPercent ("150"), 150 },
        { "200", propertiesWithPercent ("200"), 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleting first stops a file written by the previous case from being read in a case that
        // has no file.
        file.deleteFile();

        if (c.content.has_value())
        {
            // The parent folder may not exist yet, so it is created before writing.
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (*c.content));
        }

        // Only 75, 150 and 200 come back as stored; 120, text, a non-XML file, truncated XML and
        // -75 all give 100.
        EXPECT_EQ (qelRescale::readStoredPercent ("Rescale-VYN"), c.expected);
    }

    // Removes the file so that later tests start without one.
    file.deleteFile();
}
