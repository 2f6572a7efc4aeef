// The first editor window of a process against the second: what a user waits for when a host
// session opens the plug-in's window for the first time, and each time after. Every round runs
// in a fresh process (this program started again with --child), which opens the editor in a
// real window twice, times each from creating the editor to its first complete paint on screen,
// and counts the font files FreeType opened meanwhile.
//
// Run under an X server with a window manager (JUCE 7 fails on a bare Xvfb), for example
//     xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "openbox & bench/vyn_bench_first_window 9"
// in the build folder; the argument is the number of rounds (7 when none is given).
//
// JUCE reads the theme and the display scale from the X settings manager that every desktop
// session runs; on a display without one (a bare Xvfb) it starts /usr/bin/gsettings twice
// instead, which adds 100-200 ms to the first window of a process. To measure what a desktop user
// meets, run a settings manager on the virtual display too, for example Debian's xsettingsd with
// a file holding the two lines 'Net/ThemeName "Adwaita"' and 'Gdk/WindowScalingFactor 1':
//     ... bash -c "openbox & xsettingsd -c FILE & bench/vyn_bench_first_window 9"

#include <editor/PluginEditor.h>
#include <processor/PluginProcessor.h>

#include <TestSupport.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <FontFileCounter.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <vector>

namespace
{
constexpr const char* childFlag = "--child";

struct WindowOpening
{
    double milliseconds = 0.0;
    int fontFilesOpened = 0;
};

WindowOpening openEditorWindow (juce::AudioProcessor& processor)
{
    const auto opensBefore = vyn::test::fontFilesOpened();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
    editor->setVisible (true);

    if (auto* peer = editor->getPeer())
        peer->performAnyPendingRepaintsNow();

    const WindowOpening result { juce::Time::getMillisecondCounterHiRes() - start, vyn::test::fontFilesOpened() - opensBefore };

    editor->removeFromDesktop();
    editor.reset();
    return result;
}

int runChild()
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    vyn::test::ScopedTemporaryHome home ("vyn-bench-home");

    if (! home.isValid())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VantorraVynAudioProcessor processor;

    const auto first = openEditorWindow (processor);
    const auto second = openEditorWindow (processor);

    std::printf ("%.3f %d %.3f %d\n", first.milliseconds, first.fontFilesOpened, second.milliseconds, second.fontFilesOpened);
    return 0;
}

int countFontFiles()
{
    int count = 0;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const auto& folder : { juce::File ("/usr/share/fonts"), juce::File ("/usr/local/share/fonts"),
                                home.getChildFile (".local/share/fonts"), home.getChildFile (".fonts") })
        if (folder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
                if (entry.getFile().hasFileExtension ("ttf;otf;ttc;pfb;pcf;pcf.gz;otc"))
                    ++count;

    return count;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

int runRounds (const juce::String& self, int rounds)
{
    std::vector<double> firsts, seconds;
    int firstOpens = 0, secondOpens = 0;

    for (int round = 0; round < rounds; ++round)
    {
        juce::ChildProcess child;

        if (! child.start (juce::StringArray { self, childFlag }, juce::ChildProcess::wantStdOut))
        {
            std::cerr << "cannot start " << self << "\n";
            return 1;
        }

        const auto output = child.readAllProcessOutput();
        juce::StringArray fields;
        fields.addTokens (output.trim(), " ", {});

        if (child.getExitCode() != 0 || fields.size() != 4)
        {
            std::cerr << "round " << round << " failed: " << output << "\n";
            return 1;
        }

        firsts.push_back (fields[0].getDoubleValue());
        firstOpens = juce::jmax (firstOpens, fields[1].getIntValue());
        seconds.push_back (fields[2].getDoubleValue());
        secondOpens = juce::jmax (secondOpens, fields[3].getIntValue());
    }

    std::printf ("font files on this machine: %d\n", countFontFiles());
    std::printf ("rounds (each a fresh process): %d\n", rounds);
    std::printf ("first editor window:  median %7.1f ms, min %7.1f ms, font files opened %d\n",
                 median (firsts), *std::min_element (firsts.begin(), firsts.end()), firstOpens);
    std::printf ("second editor window: median %7.1f ms, min %7.1f ms, font files opened %d\n",
                 median (seconds), *std::min_element (seconds.begin(), seconds.end()), secondOpens);
    std::printf ("first minus second (medians): %.1f ms\n", median (firsts) - median (seconds));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == childFlag)
        return runChild();

    const auto rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 7;
    return runRounds (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), rounds);
}
