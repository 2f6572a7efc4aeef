#pragma once

#include <juce_events/juce_events.h>
#include <juce_core/juce_core.h>

#include <platform/Platform.h>

#include <functional>
#include <locale>
#include <memory>
#include <string>

namespace vyn::test
{
/** The temporary home folder the test process runs in (HOME points here, and so do the
    application-data folders), so that no test ever touches the real user's files. */
juce::File testHome();

/** Set once by the test main before any test runs. */
void setTestHome (const juce::File& folder);

/** Gives the whole process a new temporary home folder while it lives: HOME, the XDG folders and
    the application-data folders all point below it, and it is removed at the end. */
class ScopedTemporaryHome
{
public:
    explicit ScopedTemporaryHome (const char* namePrefix);
    ~ScopedTemporaryHome();

    bool isValid() const noexcept { return home.isDirectory(); }
    const juce::File& get() const noexcept { return home; }

private:
    juce::File home;
    std::unique_ptr<Lumbrex::platform::ScopedAppDataOverride> folders;
    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryHome)
};

/** A fresh, empty folder below the test home, removed again when the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator[] (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Switches the C and C++ global locales (as a host may) while it lives. `active` tells whether
    the locale exists on this machine. */
struct ScopedLocale
{
    explicit ScopedLocale (const char* name);
    ~ScopedLocale();

    bool active = false;

private:
    std::string previousC;
    std::locale previousCpp;
    JUCE_DECLARE_NON_COPYABLE (ScopedLocale)
};

/** The first of the usual decimal-comma locales that this machine has, switched on. */
std::unique_ptr<ScopedLocale> switchToDecimalCommaLocale();

/** Dispatches pending messages until the condition holds or the time limit passes; returns
    whether the condition held. For waiting on asynchronous work that has no test hook. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeLimitMs);

/** Dispatches whatever messages are pending or arrive during the given time. */
void pumpMessagesFor (int milliseconds);
} // namespace vyn::test
