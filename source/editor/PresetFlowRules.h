#pragma once

#include <juce_core/juce_core.h>

class PresetLibrary;

// What the editor's save and delete flows decide and say, apart from the dialogs that show it,
// so that every decision and every text can be checked without a window.
namespace presetFlows
{
/** A one-button notice. */
struct Notice
{
    juce::String title;
    juce::String message;

    bool isEmpty() const noexcept { return title.isEmpty(); }
    bool operator== (const Notice& other) const { return title == other.title && message == other.message; }
};

inline constexpr const char* saveDialogTitle = "Save Preset";
inline constexpr const char* saveDialogMessage = "Enter a name for the new preset";
inline constexpr const char* overwriteTitle = "Overwrite Preset";
inline constexpr const char* overwriteConfirmCaption = "OVERWRITE";
inline constexpr const char* overwriteCancelCaption = "CANCEL";
inline constexpr const char* deleteTitle = "Delete Preset";
inline constexpr const char* deleteConfirmCaption = "Delete";
inline constexpr const char* deleteCancelCaption = "Cancel";

/** The name the save dialog starts with: the active preset's name, or "My Preset" when there is
    none or it is the factory default. */
juce::String suggestedSaveName (const juce::String& activePresetId);

/** The question asked before a save replaces the user preset of that (sanitised) name. */
juce::String overwriteQuestion (const juce::String& sanitisedName);

/** What the user is told after a save: nothing for code 0; the result's own message is never
    shown. A code the save does not know counts as a failed save. */
Notice noticeForSaveResult (int code);

/** For a name that sanitises to nothing. */
Notice invalidNameNotice();

/** For a save that cannot even be tried: there is no preset folder to save into. */
Notice saveUnavailableNotice();

/** The delete flow's first step, decided on the active preset id at the moment the user asks. */
struct DeleteDecision
{
    enum class Kind
    {
        nothingSelected,  // refused with a notice
        factoryPreset,    // refused with a notice, before any question
        ask               // ask the question; on yes, delete exactly `id`
    };

    Kind kind = Kind::nothingSelected;
    juce::String id;        // the id to delete when confirmed (as the slot spelled it)
    Notice refusal;         // for the two refusals
    juce::String question;  // for ask
};

DeleteDecision decidePresetDelete (const juce::String& activePresetId);

/** For a delete that the library refused or could not carry out. */
Notice deleteFailedNotice();
} // namespace presetFlows
