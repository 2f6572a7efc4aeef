#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The factory presets shipped inside the plug-in and the files that carry them into
// root/"Factory". The installer itself is PresetLibrary::ensureFactoryPresetFiles and
// PresetLibrary::installFactoryPresets.

/** One shipped preset: its file name ("Default.qel", also the source file name of its embedded
    resource) and its path below the presets root ("Factory/Default.qel"). */
struct EmbeddedPresetEntry
{
    juce::String fileName;
    juce::String relativePath;
};

/** The nineteen shipped presets, in their fixed order. */
std::vector<EmbeddedPresetEntry> buildEmbeddedPresetList();

/** A file name or path as a resource name: every '.', ' ', '/' and '\' becomes '_'. */
juce::String makeResourceName (const juce::String& fileNameOrPath);

/** The bytes of the embedded resource made from this file name: looked up by the name itself
    first, then through the resource whose source file name matches it ignoring case. False when
    there is none or it is empty. */
bool findEmbeddedPresetBytes (const juce::String& fileName, const char*& data, int& size);

/** Writes the embedded resource makeResourceName (resourcePath) to the target through a
    temporary file, once Lumbrex::files::prepareWriteTarget accepts the target; true when the
    target is then a file of the resource's size. Without overwrite, an existing target counts as
    success untouched. */
bool writeEmbeddedPresetFile (const juce::String& resourcePath, const juce::File& target, bool overwrite);

/** Writes the bytes to the target through a temporary file and a move; true when the target is
    then a file of exactly that size. Empty data fails. */
bool writeFileAtomically (const juce::File& target, const void* data, std::size_t size);

/** True when the file exists as a regular file and holds exactly these (non-empty) bytes. */
bool fileContentEquals (const juce::File& file, const void* data, std::size_t size);

/** The marker in the presets root listing what the last complete installer run installed. */
inline constexpr const char* shippedPresetsMarkerName = ".Lumbrex-shipped-presets-v1.txt";

/** The outcome of the last installer run in this process: true when some factory preset could
    not be brought up to date. Written by whichever thread constructs a processor, read by the
    editor on the message thread. */
extern std::atomic<bool> factoryPresetsUpdateFailed;

/** Set by the first PresetLibrary::ensureFactoryPresetFiles of the process, only by a
    compare-and-swap from 0 to 1. */
extern std::atomic<std::uint8_t> factoryPresetFilesEnsured;

/** For tests only: makes the next construction behave like the first in the process again. */
void resetFactoryPresetFilesEnsuredForTests() noexcept;
