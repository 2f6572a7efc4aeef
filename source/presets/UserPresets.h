#pragma once

#include <juce_core/juce_core.h>

class PresetLibrary;

/** The result of a preset save: code 0 and no message on success; otherwise the code and message
    of the first check that failed (1 name, 2 folder, 3 access, 4 open, 5 write, 6 replace or
    missing afterwards, 7 serialise). */
struct PresetSaveResult
{
    PresetSaveResult (int resultCode, const juce::String& resultMessage)
        : code (resultCode), message (resultMessage)
    {
    }

    bool wasOk() const noexcept { return code == 0; }

    int code = 0;
    juce::String message;
};

namespace PresetSaveMessages
{
inline constexpr const char* emptyName = "Preset name cannot be empty.";
inline constexpr const char* invalidPath = "Invalid user preset path.";
inline constexpr const char* cannotCreateFolder = "Failed to create preset parent directory.";
inline constexpr const char* accessDenied = "Write access denied for preset target.";
inline constexpr const char* cannotSerialise = "Could not serialise preset state.";
inline constexpr const char* cannotOpenTemporary = "Failed to open temporary preset file.";
inline constexpr const char* writeFailed = "Failed while writing temporary preset file.";
inline constexpr const char* cannotReplace = "Failed to replace preset target with temporary file.";
inline constexpr const char* missingAfterCommit = "Preset file missing after commit.";
inline constexpr const char* tryAgain = "We couldn't save your preset. Please try again.";
} // namespace PresetSaveMessages

/** A typed name as a safe file name, or an empty string when it is not acceptable: no control
    or forbidden characters, single spaces, no trailing dots or spaces, no ".qel" at the end, at
    most 64 code points, and no reserved device name. Applying it again changes nothing. */
juce::String sanitisePresetName (const juce::String& name);

/** The file a save of this name writes (root/User/<sanitised name>.qel), resolved exactly as the
    save resolves it; no file when the name is unusable. Existence is not tested. */
juce::File getUserPresetFile (const PresetLibrary& library, const juce::String& name);

/** Saves the live parameters as the user preset of this name, replacing one that exists. newId
    and newPath are emptied first and set only on success. */
PresetSaveResult savePreset (PresetLibrary& library, const juce::String& name, juce::String& newId, juce::String& newPath);

/** Creates the target's folder when missing and checks write access: code 0, 2 or 3. */
PresetSaveResult preparePresetTarget (const PresetLibrary& library, const juce::File& target);

/** Writes the live parameters to the target through a temporary file and a move: code 0 or 2 to
    7 (7 also for a document larger than the preset reader takes). The target is either untouched
    or completely replaced. */
PresetSaveResult writePresetFileAtomically (PresetLibrary& library, const juce::File& target);

/** Deletes the user preset with this id ("User/..."); true when a file was deleted. */
bool deleteUserPreset (const PresetLibrary& library, const juce::String& id);
