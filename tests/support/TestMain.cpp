// Every test process runs in a temporary home: HOME, the XDG folders and the application-data
// folders all point below it, and it is removed at the end.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    vyn::test::ScopedTemporaryHome home ("vyn-test-home");

    if (! home.isValid())
        return 2;

    vyn::test::setTestHome (home.get());

    // Behave like a JUCE application (as a JUCE-based DAW is): JUCE then sets up Xlib for
    // threads and installs its X error handlers, which it leaves to the host otherwise.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
