#pragma once

// Shared by the preset tests: a parameter state with the plug-in's layout (without the whole
// processor), and a temporary application-data folder per test.

#include "ParameterHost.h"
#include "TestSupport.h"

#include <core/EmbeddedResources.h>
#include <parameters/Parameters.h>
#include <platform/Platform.h>
#include <presets/PresetLibrary.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include <sys/resource.h>

namespace vyn::test
{
/** A temporary per-user and all-users application-data folder for one test. */
class AppDataSandbox
{
public:
    AppDataSandbox()
        : userAppData (folder["AppData"]),
          allUsersAppData (folder["AllUsers"]),
          override (userAppData, allUsersAppData)
    {
        userAppData.createDirectory();
        allUsersAppData.createDirectory();

        // A new home, as a new process would see it: its legacy presets are still to be copied.
        resetLegacyPresetsMigratedForTests();
    }

    juce::File presetsRoot() const { return userAppData.getChildFile ("Lumbrex/Vyn/Presets"); }

    TemporaryFolder folder;
    juce::File userAppData, allUsersAppData;
    Lumbrex::platform::ScopedAppDataOverride override;
};

inline juce::String embeddedText (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return juce::String::fromUTF8 (data, size);
}

inline juce::MemoryBlock embeddedBytes (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return { data, (size_t) size };
}

/** A preset document with the given PARAM lines (already formatted) inside the usual root. */
inline juce::String presetDocument (const juce::String& params, const juce::String& rootTag = "VYNParamsV3_RESET")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " filterOffSentinelsVersion=\"1\">\n"
           + params + "\n</" + rootTag + ">\n";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\n";
}

/** Marks a file or folder read-only (no write bit for anyone) while it lives. The plug-in honours
    the mark even where the process could write anyway. */
class ScopedReadOnly
{
public:
    explicit ScopedReadOnly (const juce::File& fileOrFolder)
        : path (std::filesystem::u8path (fileOrFolder.getFullPathName().toStdString())),
          previous (std::filesystem::status (path).permissions())
    {
        using std::filesystem::perms;
        std::filesystem::permissions (path, perms::owner_write | perms::group_write | perms::others_write,
                                      std::filesystem::perm_options::remove);
    }

    ~ScopedReadOnly()
    {
        std::error_code ignored;
        std::filesystem::permissions (path, previous, std::filesystem::perm_options::replace, ignored);
    }

private:
    std::filesystem::path path;
    std::filesystem::perms previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedReadOnly)
};

/** Makes every write of a file past maxBytes fail, as a full disk does, while it lives. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit limit = previous;
        limit.rlim_cur = maxBytes;
        applied = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isApplied() const noexcept { return applied; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool applied = false;
};

/** The folder's entry of that name, such as "~Mine.qel": getChildFile would take a leading '~' for
    the home folder. */
inline juce::File entryNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

/** Every file name in a folder (not below it), sorted. */
inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}
} // namespace vyn::test
