// One start of the preset library in a process of its own, as a host or its plug-in scanner
// starts the plug-in: the tests run several at once against one home to see that concurrent
// starts never lose each other's work, and one as another user to meet files it cannot read.
//
//     vyn_preset_library_start <user app-data folder> <all-users app-data folder> <go file> [--as-nobody]
//
// It gets everything ready, then waits for the go file to appear, so that the starts the test
// launches begin at the same moment rather than one process-launch apart. With --as-nobody, a
// process that runs as root first becomes the unprivileged user "nobody" (65534), for whom
// permissions count.

#include "ParameterHost.h"

#include <platform/Platform.h>
#include <presets/PresetLibrary.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp (argv[4], "--as-nobody") != 0))
        return 2;

    // Before anything starts a thread: the change of user must hold for the whole process.
    if (argc == 5 && geteuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
        return 5;

    const juce::ScopedJuceInitialiser_GUI juce;
    const Lumbrex::platform::ScopedAppDataOverride folders { juce::File (juce::CharPointer_UTF8 (argv[1])),
                                                             juce::File (juce::CharPointer_UTF8 (argv[2])) };
    const auto go = juce::File (juce::CharPointer_UTF8 (argv[3]));
    vyn::test::ParameterHost host;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! go.exists())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const PresetLibrary library (host.state, "Vyn");
    return library.hasRootFolder() ? 0 : 4;
}
