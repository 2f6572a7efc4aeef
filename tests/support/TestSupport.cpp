/*
 * Implements the test-home, temporary-folder, locale and message-pumping helpers.
 * ScopedTemporaryHome makes a unique folder under /tmp and points HOME, the XDG config and data
 * folders and the application-data override below it. The test main hands that folder to
 * setTestHome, and TemporaryFolder then makes per-case folders under its "tmp" child, so
 * setTestHome must run before any TemporaryFolder is built. ScopedLocale changes the C and C++
 * global locales together and restores them only if both changes took. pumpMessagesUntil takes one
 * message at a time from JUCE's system queue until a condition holds or a deadline passes.
 */
#include "TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <stdexcept>

namespace juce
{
// JUCE's own single-message dispatch, used by its dispatch loops. Plug-ins are built without
// modal loops, so the tests drive the queue through this instead.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vyn::test
{
namespace
{
    // A function-local static: until setTestHome runs, testHome returns a default juce::File.
    juce::File& homeFolder()
    {
        static juce::File folder;
        return folder;
    }
} // namespace

void setTestHome (const juce::File& folder) { homeFolder() = folder; }

juce::File testHome() { return homeFolder(); }

ScopedTemporaryHome::ScopedTemporaryHome (const char* namePrefix)
{
    // mkdtemp overwrites the six X's in place, so pattern itself becomes the new folder's path. If
    // it fails, home stays a default File and isValid reports false.
    auto pattern = std::string ("/tmp/") + namePrefix + "-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        return;

    home = juce::File (pattern);
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    folders = std::make_unique<Lumbrex::platform::ScopedAppDataOverride> (home.getChildFile ("AppData"),
                                                                          home.getChildFile ("AllUsersAppData"));
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    // The override is dropped first, so nothing points into the folder while it is being deleted.
    folders.reset();

    // Skipped when mkdtemp failed and home never got a path.
    if (home != juce::File())
        home.deleteRecursively();
}

// getNonexistentChildFile picks a "case" name that does not exist yet, so folders that live at the
// same time never share a path.
TemporaryFolder::TemporaryFolder()
    : folder (testHome().getChildFile ("tmp").getNonexistentChildFile ("case", {}, false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

// The C locale's name is copied before it changes, with "C" if setlocale gives none. previousCpp
// is default-constructed, which copies the current global C++ locale.
ScopedLocale::ScopedLocale (const char* name)
    : previousC (std::setlocale (LC_ALL, nullptr) != nullptr ? std::setlocale (LC_ALL, nullptr) : "C")
{
    if (std::setlocale (LC_ALL, name) == nullptr)
        return;

    // The C++ locale can throw even after the C call succeeded. The C locale is then put back and
    // active stays false, so the destructor restores nothing.
    try
    {
        std::locale::global (std::locale (name));
        active = true;
    }
    catch (const std::runtime_error&)
    {
        std::setlocale (LC_ALL, previousC.c_str());
    }
}

ScopedLocale::~ScopedLocale()
{
    if (active)
    {
        std::locale::global (previousCpp);
        std::setlocale (LC_ALL, previousC.c_str());
    }
}

// Returns null when neither locale exists, so callers can skip. A failed attempt was never active
// and has nothing to undo.
std::unique_ptr<ScopedLocale> switchToDecimalCommaLocale()
{
    for (auto* name : { "de_DE.UTF-8", "fr_FR.UTF-8" })
        if (auto locale = std::make_unique<ScopedLocale> (name); locale->active)
            return locale;

    return {};
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeLimitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;

    // The condition is tested before the deadline, so a condition that holds at the limit still
    // counts as success.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        // With true, the dispatch returns at once on an empty queue. The 1 ms sleep keeps the loop
        // from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    // A condition that never holds makes the loop run for the whole time.
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace vyn::test
