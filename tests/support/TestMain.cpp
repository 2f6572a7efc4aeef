// Every test process runs in a temporary home: HOME, the XDG folders and the application-data
// folders all point below it, and it is removed at the end.

#include "TestSupport.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/vyn-test-home-XXXXXX";
    const char* created = mkdtemp (pattern);

    if (created == nullptr)
        return 2;

    const juce::File home (created);
    setenv ("HOME", created, 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    vyn::test::setTestHome (home);

    // Behave like a JUCE application (as a JUCE-based DAW is): JUCE then sets up Xlib for
    // threads and installs its X error handlers, which it leaves to the host otherwise.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        Lumbrex::platform::ScopedAppDataOverride folders (home.getChildFile ("AppData"),
                                                          home.getChildFile ("AllUsersAppData"));
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
