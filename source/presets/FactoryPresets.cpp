#include "FactoryPresets.h"

#include "PresetLibrary.h"

#include <core/EmbeddedResources.h>
#include <core/SafeFiles.h>
#include <core/SafeXmlReader.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

std::atomic<bool> factoryPresetsUpdateFailed { false };
std::atomic<std::uint8_t> factoryPresetFilesEnsured { 0 };

void resetFactoryPresetFilesEnsuredForTests() noexcept
{
    factoryPresetFilesEnsured.store (0);
}

namespace
{
constexpr std::size_t embeddedWriteBufferSize = 8 * 1024;
constexpr std::size_t installWriteBufferSize = 32 * 1024;

// The marker lists a few dozen short paths; anything much larger is not ours.
constexpr std::size_t maxMarkerBytes = 64 * 1024;

const char* const shippedPresetNames[] = {
    "Bass Huge Low End", "Bass Mr Crunchy", "Bass Presence", "Default", "Drums Big Rooms",
    "Drums Bigger Kick", "Drums Crunchy Rooms", "Drums Rounder Snare", "Drums Silky Overheads",
    "FX Old Radio", "Guitars Bright Push", "Guitars Warm Tone", "Loops Bigger Tone",
    "Loops Crunchy Presence", "Loops Warm It Up", "My Preset", "Vox Analog Crunch", "Vox Presence",
    "Vox Tube Saturation"
};

bool hasWritableParent (const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    return Lumbrex::files::createFolderWithParents (parent) && Lumbrex::files::canWriteTo (parent);
}

// A file that exists must itself be writable: a preset the user marked read-only is left alone.
bool mayReplace (const juce::File& target)
{
    return ! target.existsAsFile() || Lumbrex::files::canWriteTo (target);
}

bool isInstallablePath (const juce::String& path)
{
    return path.isNotEmpty() && path.containsChar ('/') && ! path.endsWithChar ('/')
           && ! path.contains ("..") && ! path.containsChar (':') && ! path.startsWithIgnoreCase ("User/");
}

/** The root's Factory folder, created when missing, or no file when the installer must not use
    it: a Factory that is a link, or whose real location is not the real root's Factory, could
    lead into User or anywhere else, and every write there would overwrite the user's files. */
juce::File usableFactoryFolder (const juce::File& root)
{
    const auto factory = root.getChildFile (PresetLibrary::factoryFolderName);

    if (root.getFullPathName().isEmpty() || factory.isSymbolicLink())
        return {};

    if (! factory.isDirectory() && ! Lumbrex::files::createFolderWithParents (factory))
        return {};

    std::error_code rootError, factoryError;
    const auto realRoot = std::filesystem::canonical (Lumbrex::files::toFileSystemPath (root), rootError);
    const auto realFactory = std::filesystem::canonical (Lumbrex::files::toFileSystemPath (factory), factoryError);

    if (rootError || factoryError || realFactory != realRoot / PresetLibrary::factoryFolderName)
        return {};

    return factory;
}

// The text checks alone let "./User/x.qel" through, which resolves into User, and a link inside
// Factory can lead anywhere: whatever the text says, the installer only ever writes or deletes
// files inside Factory and never through a link.
bool liesInFactory (const juce::File& factory, const juce::File& target)
{
    if (factory.getFullPathName().isEmpty() || ! target.isAChildOf (factory))
        return false;

    for (auto step = target; step != factory; step = step.getParentDirectory())
        if (step.isSymbolicLink())
            return false;

    return true;
}

juce::StringArray readMarkerLines (const juce::File& marker)
{
    juce::StringArray lines;
    juce::MemoryBlock bytes;

    if (marker.existsAsFile() && Lumbrex::files::readRegularFile (marker, maxMarkerBytes, bytes)
        && Lumbrex::xml::isValidUtf8 (bytes.getData(), bytes.getSize()))
        lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));

    return lines;
}

/** Writes the bytes over the target through a temporary file and a move. True when that worked
    and the target is then a file of exactly that size, holding exactly these bytes when
    verifyBytes is set. Empty data fails. */
bool writeAndVerify (const juce::File& target, const void* data, std::size_t size, std::size_t bufferSize,
                     bool verifyBytes)
{
    if (data == nullptr || size == 0)
        return false;

    const auto outcome = Lumbrex::files::writeThroughTemporary (target, bufferSize, [&] (juce::OutputStream& out)
                                                                { return out.write (data, size); });

    if (outcome != Lumbrex::files::WriteOutcome::written || ! target.existsAsFile()
        || target.getSize() != (juce::int64) size)
        return false;

    return ! verifyBytes || fileContentEquals (target, data, size);
}

/** The installer's own writes: the folder must be writable, and so must the target when it
    exists. */
bool replaceInstalledFile (const juce::File& target, const void* data, std::size_t size, bool verifyBytes)
{
    return data != nullptr && size != 0 && hasWritableParent (target) && mayReplace (target)
           && writeAndVerify (target, data, size, installWriteBufferSize, verifyBytes);
}

// Whatever way the run ends, the flag reports its outcome.
struct InstallOutcome
{
    int missingData = 0, failedInstalls = 0, failedDeletions = 0;
    bool markerWritten = false;

    ~InstallOutcome()
    {
        factoryPresetsUpdateFailed.store (missingData != 0 || failedInstalls != 0 || failedDeletions != 0
                                          || ! markerWritten);
    }
};
} // namespace

std::vector<EmbeddedPresetEntry> buildEmbeddedPresetList()
{
    std::vector<EmbeddedPresetEntry> list;

    for (auto* name : shippedPresetNames)
    {
        const auto fileName = juce::String (name) + PresetLibrary::presetExtension;
        list.push_back ({ fileName, juce::String (PresetLibrary::factoryFolderName) + "/" + fileName });
    }

    return list;
}

juce::String makeResourceName (const juce::String& fileNameOrPath)
{
    return fileNameOrPath.replaceCharacters (". /\\", "____");
}

bool findEmbeddedPresetBytes (const juce::String& fileName, const char*& data, int& size)
{
    size = 0;
    data = BinaryData::getNamedResource (fileName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
    {
        data = nullptr;
        size = 0;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            if (fileName.equalsIgnoreCase (BinaryData::resourceFilenames[i]))
            {
                data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
                break;
            }
        }
    }

    return data != nullptr && size > 0;
}

bool fileContentEquals (const juce::File& file, const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || ! file.existsAsFile() || file.getSize() != (juce::int64) size)
        return false;

    juce::MemoryBlock content;

    return Lumbrex::files::readRegularFile (file, size, content) && content.getSize() == size
           && content.matches (data, size);
}

bool writeFileAtomically (const juce::File& target, const void* data, std::size_t size)
{
    return replaceInstalledFile (target, data, size, false);
}

bool writeEmbeddedPresetFile (const juce::String& resourcePath, const juce::File& target, bool overwrite)
{
    if (target.getFullPathName().isEmpty())
        return false;

    if (! overwrite && target.existsAsFile())
        return true;

    int size = 0;
    const auto* data = BinaryData::getNamedResource (makeResourceName (resourcePath).toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return false;

    return Lumbrex::files::prepareWriteTarget (target) == Lumbrex::files::TargetAccess::writable
           && writeAndVerify (target, data, (std::size_t) size, embeddedWriteBufferSize, false);
}

//==============================================================================
bool PresetLibrary::ensureFactoryPresetFiles()
{
    // Without a root there is nothing to write; the once of the process is kept for a library
    // that has one.
    if (! hasRootFolder())
        return false;

    const auto defaultFile = getFactoryFolder().getChildFile ("Default.qel");

    std::uint8_t expected = 0;

    if (! factoryPresetFilesEnsured.compare_exchange_strong (expected, 1))
        return defaultFile.existsAsFile();

    const auto factory = usableFactoryFolder (rootFolder);

    if (factory.getFullPathName().isEmpty())
        return false;

    juce::StringArray names { "Default.qel" };

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String source (BinaryData::resourceFilenames[i]);

        if (source.endsWithIgnoreCase (presetExtension))
            names.addIfNotAlreadyThere (source.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false));
    }

    bool defaultWritten = false;

    for (const auto& name : names)
    {
        const auto isDefault = name.equalsIgnoreCase ("Default.qel");
        const auto target = factory.getChildFile (name);

        if (! liesInFactory (factory, target))
            continue;

        const auto written = writeEmbeddedPresetFile (juce::String (factoryFolderName) + "/" + name, target, isDefault)
                             || writeEmbeddedPresetFile (name, target, isDefault);

        if (isDefault && written)
            defaultWritten = true;
    }

    return defaultWritten && defaultFile.existsAsFile();
}

void PresetLibrary::installFactoryPresets (const juce::File& root, const std::vector<EmbeddedPresetEntry>& presets)
{
    InstallOutcome outcome;

    const auto rootWritable = root.isDirectory() ? Lumbrex::files::canWriteTo (root)
                                                 : Lumbrex::files::createFolderWithParents (root)
                                                       && Lumbrex::files::canWriteTo (root);

    if (! rootWritable)
    {
        ++outcome.failedInstalls;
        return;
    }

    const auto factory = usableFactoryFolder (root);

    if (factory.getFullPathName().isEmpty())
    {
        ++outcome.failedInstalls;
        return;
    }

    const auto marker = root.getChildFile (shippedPresetsMarkerName);
    const auto oldLines = readMarkerLines (marker);
    juce::StringArray installed;
    juce::Array<juce::File> installedFiles;

    for (const auto& entry : presets)
    {
        const auto path = normalisePresetRelativePath (entry.relativePath);

        if (! isInstallablePath (path))
        {
            ++outcome.failedInstalls;
            continue;
        }

        installed.addIfNotAlreadyThere (path);

        const char* data = nullptr;
        int size = 0;

        if (! findEmbeddedPresetBytes (entry.fileName, data, size))
        {
            ++outcome.missingData;
            continue;
        }

        const auto target = root.getChildFile (path);

        if (! liesInFactory (factory, target))
        {
            ++outcome.failedInstalls;
            continue;
        }

        installedFiles.add (target);

        if (fileContentEquals (target, data, (std::size_t) size))
            continue;

        if (! replaceInstalledFile (target, data, (std::size_t) size, true))
            ++outcome.failedInstalls;
    }

    if (outcome.missingData != 0 || outcome.failedInstalls != 0)
        return;

    for (const auto& line : oldLines)
    {
        const auto path = normalisePresetRelativePath (line);

        if (! isInstallablePath (path) || installed.contains (path))
            continue;

        const auto target = root.getChildFile (path);

        if (! liesInFactory (factory, target) || ! target.existsAsFile())
            continue;

        // A line may spell an installed file's path differently ("./Factory/...", another letter
        // case where the file system ignores it, a path through a link): that file stays.
        if (std::any_of (installedFiles.begin(), installedFiles.end(),
                         [&target] (const juce::File& file) { return Lumbrex::files::isSameFile (target, file); }))
            continue;

        if (! Lumbrex::files::canWriteTo (target.getParentDirectory()) || ! target.deleteFile())
            ++outcome.failedDeletions;
    }

    if (outcome.failedDeletions != 0)
        return;

    installed.sortNatural();
    auto text = installed.joinIntoString ("\n");

    if (! installed.isEmpty())
        text << "\n";

    outcome.markerWritten = writeFileAtomically (marker, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (! outcome.markerWritten)
        ++outcome.failedInstalls;
}
