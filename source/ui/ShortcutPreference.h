#pragma once

// The keyboard-shortcut preference: a two-byte file per user, mirrored in a word of each
// processor, and a registry through which a toggle in one editor reaches the other open editors
// of the same product and plug-in format in this process.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace qelUiShortcuts
{
/** The processor's preference word: bit 0 shortcuts enabled, bit 1 known (read from the file or
    set by the user). The same type as the processor's ShortcutFlagState. */
using FlagWord = std::atomic<juce::uint32>;

inline constexpr juce::uint32 knownEnabled = 3;
inline constexpr juce::uint32 knownDisabled = 2;

/** "Rescale-<product>-Shortcuts.pref" in the maker's settings folder. */
juce::File getPreferenceFile (const juce::String& productName);

/** Sets the word to 3 or 2 and returns true when the file holds exactly "1\n" or "0\n";
    otherwise leaves the word alone and returns false. */
bool readFlag (FlagWord& word, const juce::String& productName);

/** Sets the word first (whatever happens to the file), then replaces the file's content through
    a temporary file. False when the file could not be written. */
bool writeFlag (FlagWord& word, const juce::File& preferenceFile, bool enabled);

/** One open editor's registration. Registered from subscribe until unsubscribe or destruction;
    the registry holds its address, so it can be neither copied nor moved. */
class Subscription
{
public:
    Subscription() = default;
    ~Subscription();

    /** Registers nothing for the Standalone wrapper, nor for an empty callback (which would throw
        from the message loop when another editor toggles). Returns whether it registered. */
    bool subscribe (FlagWord* state, const juce::String& productName, int wrapperType, std::function<void()> callback);
    void unsubscribe();

    bool isRegistered() const noexcept { return state != nullptr; }

private:
    friend void notifySubscribers (const FlagWord*, const juce::String&, int, bool);

    FlagWord* state = nullptr;
    juce::String productName;
    int wrapperType = 0;
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (Subscription)
    Subscription (Subscription&&) = delete;
    Subscription& operator= (Subscription&&) = delete;
};

/** The process-wide registry of this deliverable (not locked: message thread only). */
juce::ListenerList<Subscription>& getRegistry();

/** Sets the word of every other subscription of the same product and wrapper type and runs its
    callback. Safe when a callback unsubscribes itself or others. */
void notifySubscribers (const FlagWord* callerState, const juce::String& productName, int wrapperType, bool enabled);

/** Reads the file into the processor's word, then subscribes the editor under "Vyn". */
void loadAndSubscribe (juce::AudioProcessor& processor, FlagWord& word, Subscription& subscription,
                       std::function<void()> callback);

/** The product name both deliverables use for the preference. */
inline const char* const productName = "Vyn";
} // namespace qelUiShortcuts
