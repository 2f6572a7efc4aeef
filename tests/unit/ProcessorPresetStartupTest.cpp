/*
 * Constructs the processor inside an app-data sandbox and checks what startup does with the
 * factory preset folder: it writes the shipped presets and a marker file, then loads Default.qel
 * into the parameters. resetFactoryPresetFilesEnsuredForTests runs before each construction, since
 * the factory files are otherwise ensured only once per process. A read-only file or folder makes
 * that write fail, which must set factoryPresetsUpdateFailed while construction still completes.
 */
#include "ParameterSettings.h"
#include "PresetTestSupport.h"

#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

using vyn::test::defaultOf;
using vyn::test::valueOf;

TEST (ProcessorPresetStartup, FreshHomeGetsFactoryPresetsAndStartsFromDefault)
{
    vyn::test::AppDataSandbox sandbox;
    resetFactoryPresetFilesEnsuredForTests();

    VantorraVynAudioProcessor processor;

    const auto factory = sandbox.presetsRoot().getChildFile ("Factory");
    EXPECT_EQ (processor.getPresetLibrary().getRootFolder(), sandbox.presetsRoot());
    EXPECT_EQ (factory.getNumberOfChildFiles (juce::File::findFiles, "*.qel"), 19);
    EXPECT_TRUE (sandbox.presetsRoot().getChildFile (shippedPresetsMarkerName).existsAsFile());
    EXPECT_FALSE (factoryPresetsUpdateFailed.load());

    // The shipped default, value by value.
    const auto xml = juce::parseXML (vyn::test::embeddedText ("Default_qel"));
    ASSERT_NE (xml, nullptr);

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (valueOf (processor, id.toRawUTF8()), (float) child->getDoubleAttribute ("value"));
    }

    // Trafo drive is checked apart from the id loop, at 90, the same value a fresh processor
    // reports in the other tests.
    EXPECT_FLOAT_EQ (processor.getTrafoDrive(), 90.0f);
}

TEST (ProcessorPresetStartup, TheDefaultFileIsWhatLoads)
{
    vyn::test::AppDataSandbox sandbox;
    const auto defaultFile = sandbox.presetsRoot().getChildFile ("Factory/Default.qel");
    ASSERT_TRUE (defaultFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (defaultFile.replaceWithText (vyn::test::presetDocument (
        vyn::test::param ("bypassOn", "1") + vyn::test::param ("inputGain", "7.5") + vyn::test::param ("trafoOn", "0")
        + vyn::test::param ("tubeMix", "42") + vyn::test::param ("outHighCutFreq", "8000.4"))));

    // Read-only, so that neither the once-per-process rewrite nor the refresh can replace it.
    vyn::test::ScopedReadOnly readOnly (defaultFile);
    // The reset comes after the file is made read-only, so the ensure step meets the locked file
    // and the custom values survive to be loaded.
    resetFactoryPresetFilesEnsuredForTests();

    VantorraVynAudioProcessor processor;

    EXPECT_FLOAT_EQ (valueOf (processor, "inputGain"), 7.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "trafoOn"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "tubeMix"), 42.0f);
    // The file's 8000.4 reads back as 8000, so the loaded value is not kept verbatim.
    EXPECT_FLOAT_EQ (valueOf (processor, "outHighCutFreq"), 8000.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "tapeMix"), defaultOf (processor, "tapeMix")) << "not in the file";
    EXPECT_FLOAT_EQ (valueOf (processor, "bypassOn"), 0.0f) << "a preset never switches the bypass";
    EXPECT_TRUE (factoryPresetsUpdateFailed.load()) << "the default could not be refreshed";
}

TEST (ProcessorPresetStartup, UnwritableFactoryFolderLeavesLayoutDefaultsUnderTheDefaultName)
{
    vyn::test::AppDataSandbox sandbox;
    const auto factory = sandbox.presetsRoot().getChildFile ("Factory");
    ASSERT_TRUE (factory.createDirectory());

    vyn::test::ScopedReadOnly readOnly (factory);
    resetFactoryPresetFilesEnsuredForTests();

    VantorraVynAudioProcessor processor;

    EXPECT_FALSE (factory.getChildFile ("Default.qel").exists());
    EXPECT_TRUE (factoryPresetsUpdateFailed.load());

    // Without the file, both slots are still named after the default preset.
    EXPECT_EQ (processor.getSlotPresetId (0), "Factory/Default");
    EXPECT_EQ (processor.getSlotPresetId (1), "Factory/Default");

    // Every id in ParameterIds::all stays at its layout default, since no preset file could be
    // read.
    for (auto* id : ParameterIds::all)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (valueOf (processor, id), defaultOf (processor, id));
    }
}
