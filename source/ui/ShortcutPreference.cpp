/*
 * Keeps a per-product on/off flag in a small preference file and keeps plug-in instances in step.
 * readFlag and writeFlag move the flag between a two-byte file and a FlagWord. Subscriptions join
 * a process-wide listener list; notifySubscribers stores the new word into every other
 * subscription with the same product and wrapper type and runs its callback. loadAndSubscribe
 * reads the file and then subscribes.
 */
#include "ShortcutPreference.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qelUiShortcuts
{
namespace
{
// Trivially destructible, so it can still be read after the registry has gone at exit.
bool registryAlive = false;

// The constructor and destructor set and clear registryAlive, so unsubscribe can skip the list
// once the registry has been destroyed at exit.
struct Registry
{
    Registry() { registryAlive = true; }
    ~Registry() { registryAlive = false; }

    juce::ListenerList<Subscription> list;
};

juce::uint32 wordFor (bool enabled) noexcept
{
    return enabled ? knownEnabled : knownDisabled;
}
} // namespace

juce::ListenerList<Subscription>& getRegistry()
{
    // A function-local static, created on the first call.
    static Registry registry;
    return registry.list;
}

juce::File getPreferenceFile (const juce::String& product)
{
    // Only the path is taken from these options; the file is read and written directly below.
    juce::PropertiesFile::Options options;
    options.applicationName = "Rescale-" + product + "-Shortcuts";
    options.filenameSuffix = "pref";
    options.folderName = "Lumbrex";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options.getDefaultFile();
}

bool readFlag (FlagWord& word, const juce::String& product)
{
    juce::FileInputStream in (getPreferenceFile (product));

    if (! in.openedOk())
        return false;

    // Up to three bytes are read, so only a file that is exactly "0\n" or "1\n" passes; a missing,
    // longer or malformed file leaves the word unchanged.
    char bytes[3] {};
    const auto numRead = in.read (bytes, 3);

    if (numRead != 2 || bytes[1] != '\n' || (bytes[0] != '0' && bytes[0] != '1'))
        return false;

    word.store (wordFor (bytes[0] == '1'));
    return true;
}

bool writeFlag (FlagWord& word, const juce::File& preferenceFile, bool enabled)
{
    // The word is updated first, so memory holds the new value even when the file write fails.
    word.store (wordFor (enabled));

    if (! preferenceFile.getParentDirectory().createDirectory())
        return false;

    // Writing to a temporary file next to the target and then replacing the target leaves the old
    // file intact if a write fails.
    juce::TemporaryFile temporary (preferenceFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        out.write (enabled ? "1\n" : "0\n", 2);
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
Subscription::~Subscription()
{
    unsubscribe();
}

bool Subscription::subscribe (FlagWord* stateWord, const juce::String& product, int wrapper, std::function<void()> onChange)
{
    unsubscribe();

    // Standalone hosts, a null word or an empty callback get no subscription.
    if (wrapper == juce::AudioProcessor::wrapperType_Standalone || stateWord == nullptr || onChange == nullptr)
        return false;

    productName = product;
    wrapperType = wrapper;
    callback = std::move (onChange);
    state = stateWord;
    getRegistry().add (this);
    return true;
}

void Subscription::unsubscribe()
{
    if (state == nullptr)
        return;

    if (registryAlive)
        getRegistry().remove (this);

    state = nullptr;
    callback = nullptr;
}

void notifySubscribers (const FlagWord* callerState, const juce::String& product, int wrapperType, bool enabled)
{
    getRegistry().call ([&] (Subscription& s)
    {
        // The caller's own record is skipped, as are records for another product or wrapper type.
        if (s.state == nullptr || s.state == callerState || s.productName != product || s.wrapperType != wrapperType)
            return;

        s.state->store (wordFor (enabled));

        // The callback may unsubscribe this very record; run a copy.
        if (auto callback = s.callback)
            callback();
    });
}

void loadAndSubscribe (juce::AudioProcessor& processor, FlagWord& word, Subscription& subscription,
                       std::function<void()> callback)
{
    // The result is ignored: without a valid file the word keeps its prior value.
    readFlag (word, productName);
    subscription.subscribe (&word, productName, (int) processor.wrapperType, std::move (callback));
}
} // namespace qelUiShortcuts
