// Opening the editor of the built VST3 bundle, loaded through JUCE's VST3 hosting as a JUCE-based
// DAW loads it, in homes whose preset folders hold what users' folders may hold: nothing yet,
// folder links into large system trees, a chain of links whose paths multiply, a large library.
// The editor lists every preset below the preset folders when it opens, so what lies there is
// what the user waits for, on the first open of a session and on every later one.
//
// Every round runs in a fresh process (this program started again with --child) whose HOME is
// the case's home, prepared by this program below /tmp before the case's rounds and removed
// after them. The child loads the plug-in, then opens the editor twice; each opening is timed
// from asking the plug-in for its editor until the plug-in's first complete paint shows in the
// host's window on screen. A child that has not finished when its time runs out is stopped, its
// unfinished figures are shown as "> N s", and its case is not repeated.
//
// Run in the build folder under an X server with a window manager (JUCE 7 fails on a bare Xvfb):
//     xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'openbox >/dev/null 2>&1 & sleep 0.5;
//         bench/vyn_bench_hosted_open 3 empty link-chain-14 --timeout 30'
// Arguments, all optional: the number of rounds (5), the cases (all of them, in this order):
//     empty                 an empty home; the plug-in creates its folders (emptied every round)
//     user-link-to-usr      User/usrlink -> /usr
//     legacy-link-to-root   the earlier product's User/rootlink -> /
//     link-chain[-N]        User/d0 .. dN, each d_i holding links a and b to d_{i+1}, and a preset
//                           in dN: 2^N paths to it (N is 17 when not given)
//     library[-N]           N presets (20000 when not given) in real folders of 100 below User
// and --timeout SECONDS, the time each child has from its start (60), and --bundle PATH, another
// built bundle than this build folder's (to measure two builds of the plug-in side by side).
//
// As with the first-window benchmark, a display without an X settings manager makes JUCE start
// gsettings for the first window of a process; run xsettingsd on the display as well to measure
// what a desktop user meets.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// JUCE's own single-message dispatch. Plug-in hosting is built without modal loops, so the
// program drives the message queue through this, as the host tests do.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
namespace fs = std::filesystem;

constexpr const char* childFlag = "--child";

//==============================================================================
// The child: one process, one home, the plug-in loaded once and its editor opened twice.

double now() { return juce::Time::getMillisecondCounterHiRes(); }

void report (const char* line)
{
    // Line by line and flushed at once, so that a child stopped halfway still gives what it
    // finished.
    std::fputs (line, stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

/** Dispatches what is pending, a bounded number of messages at a time; whether any was. */
bool dispatchPendingMessages()
{
    bool any = false;

    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        any = true;

    return any;
}

/** Whether the window manager has put the window on screen. JUCE's snapshot of a window that is
    not viewable yet reads an image that X refuses to give, and crashes. The question goes through
    a connection of this program's own, not through JUCE's private windowing code. */
bool isViewable (juce::ComponentPeer& peer)
{
    static Display* const display = XOpenDisplay (nullptr);
    XWindowAttributes attributes {};

    return display != nullptr
           && XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &attributes) != 0
           && attributes.map_state == IsViewable;
}

/** Whether the host's window shows the plug-in's painted editor. The hosting window and the
    plug-in's window stay black until the plug-in paints, and the plug-in puts its whole first
    frame on screen at once; a frame with drawn pixels spread over the whole window is that first
    complete paint. The snapshot is what the X server shows, the plug-in's window included. */
bool showsPaintedEditor (juce::Component& window)
{
    auto* peer = window.getPeer();

    // Until the plug-in has attached and given its size, the window is the host's 10 x 10 stub.
    if (peer == nullptr || window.getWidth() <= 10 || window.getHeight() <= 10 || ! isViewable (*peer))
        return false;

    const auto snapshot = juce::createSnapshotOfNativeWindow (peer->getNativeHandle());

    if (! snapshot.isValid())
        return false;

    const auto width = juce::jmin (snapshot.getWidth(), window.getWidth());
    const auto height = juce::jmin (snapshot.getHeight(), window.getHeight());
    constexpr int cells = 4;

    for (int cellY = 0; cellY < cells; ++cellY)
    {
        for (int cellX = 0; cellX < cells; ++cellX)
        {
            bool drawn = false;

            for (int y = cellY * height / cells; ! drawn && y < (cellY + 1) * height / cells; y += 3)
                for (int x = cellX * width / cells; ! drawn && x < (cellX + 1) * width / cells; x += 3)
                    drawn = snapshot.getPixelAt (x, y).getBrightness() > 0.02f;

            if (! drawn)
                return false;
        }
    }

    return true;
}

struct Opening
{
    double createMs = 0.0, windowMs = 0.0;
};

std::optional<Opening> openEditorWindow (juce::AudioPluginInstance& instance)
{
    const auto start = now();

    // Not createEditorIfNeeded(): in a debug build it checks hasEditor(), which for a VST3
    // creates and drops a whole second view, and so a second preset walk.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
    const auto created = now();

    if (editor == nullptr)
        return {};

    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
    editor->setVisible (true);

    if (editor->getPeer() == nullptr)
        return {};

    while (! showsPaintedEditor (*editor))
        if (! dispatchPendingMessages())
            juce::Thread::sleep (1);

    const Opening result { created - start, now() - start };

    // Closed as hosts close it: the editor goes while its window is still on the desktop.
    editor.reset();

    // What the plug-in does after its window is gone belongs to neither opening.
    for (const auto end = now() + 100.0; now() < end;)
        if (! dispatchPendingMessages())
            juce::Thread::sleep (1);

    return result;
}

int runChild (const juce::String& homePath, const juce::File& bundle)
{
    // The loaded module reads HOME whenever it looks for its folders; the XDG folders go along
    // so that nothing the process touches is the real user's.
    setenv ("HOME", homePath.toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", (homePath + "/.config").toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", (homePath + "/.local/share").toRawUTF8(), 1);

    // Behave like a JUCE application (as a JUCE-based DAW is): JUCE then sets up Xlib for threads
    // and installs its X error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto loadStart = now();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        std::cerr << "no plug-in in " << bundle.getFullPathName() << "\n";
        return 3;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);

    if (instance == nullptr)
    {
        std::cerr << "cannot create the plug-in: " << error << "\n";
        return 3;
    }

    report (juce::String ("load " + juce::String (now() - loadStart, 3)).toRawUTF8());

    for (int opening = 1; opening <= 2; ++opening)
    {
        const auto result = openEditorWindow (*instance);

        if (! result.has_value())
        {
            std::cerr << "the editor did not open in a window\n";
            return 4;
        }

        report (juce::String ("open" + juce::String (opening) + " " + juce::String (result->createMs, 3)
                              + " " + juce::String (result->windowMs, 3)).toRawUTF8());
    }

    instance.reset();
    return 0;
}

//==============================================================================
// The parent: prepares each case's home, runs the rounds, prints the medians.

struct Case
{
    juce::String name;
    enum class Kind { empty, userLinkToUsr, legacyLinkToRoot, linkChain, library } kind;
    int size = 0; // links in the chain, presets in the library
};

std::optional<Case> parseCase (const juce::String& name)
{
    const auto sizeAfter = [&name] (const juce::String& prefix, int fallback) -> std::optional<int>
    {
        if (name == prefix)
            return fallback;

        const auto tail = name.fromFirstOccurrenceOf (prefix + "-", false, false);

        if (! name.startsWith (prefix + "-") || ! tail.containsOnly ("0123456789") || tail.isEmpty() || tail.length() > 7)
            return {};

        return tail.getIntValue();
    };

    if (name == "empty")
        return Case { name, Case::Kind::empty };

    if (name == "user-link-to-usr")
        return Case { name, Case::Kind::userLinkToUsr };

    if (name == "legacy-link-to-root")
        return Case { name, Case::Kind::legacyLinkToRoot };

    // Beyond 30 links a walk along every path would not end in anyone's lifetime.
    if (const auto links = sizeAfter ("link-chain", 17); links.has_value() && *links >= 1 && *links <= 30)
        return Case { "link-chain-" + juce::String (*links), Case::Kind::linkChain, *links };

    if (const auto presets = sizeAfter ("library", 20000); presets.has_value() && *presets >= 1)
        return Case { "library-" + juce::String (*presets), Case::Kind::library, *presets };

    return {};
}

// A small preset in the plug-in's own format: the default settings.
const char* const presetText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VYNParamsV3_RESET filterOffSentinelsVersion=\"1\">\n"
    "  <PARAM id=\"bypassOn\" value=\"0.0\"/>\n"
    "  <PARAM id=\"inputGain\" value=\"0.0\"/>\n"
    "  <PARAM id=\"outputGain\" value=\"0.0\"/>\n"
    "  <PARAM id=\"trafoOn\" value=\"1.0\"/>\n"
    "  <PARAM id=\"outLowCutFreq\" value=\"0.0\"/>\n"
    "  <PARAM id=\"outHighCutFreq\" value=\"20001.0\"/>\n"
    "  <PARAM id=\"globalMix\" value=\"100.0\"/>\n"
    "  <PARAM id=\"clipMode\" value=\"1.0\"/>\n"
    "  <PARAM id=\"tonePost\" value=\"0.0\"/>\n"
    "  <PARAM id=\"toneTilt\" value=\"50.0\"/>\n"
    "  <PARAM id=\"tubeMix\" value=\"0.0\"/>\n"
    "  <PARAM id=\"tapeMix\" value=\"0.0\"/>\n"
    "</VYNParamsV3_RESET>\n";

bool writePreset (const fs::path& file)
{
    std::ofstream out (file, std::ios::binary);
    out << presetText;
    return static_cast<bool> (out);
}

std::string numbered (int number, int digits)
{
    auto text = std::to_string (number);
    return std::string ((size_t) std::max (0, digits - (int) text.size()), '0') + text;
}

/** Fills an empty home with what the case puts there. Links are made, never followed. */
bool prepareHome (const Case& c, const fs::path& home)
{
    const auto presets = home / ".config" / "Lumbrex" / "Vyn" / "Presets";
    const auto user = presets / "User";
    std::error_code error;

    switch (c.kind)
    {
        case Case::Kind::empty:
            return true;

        case Case::Kind::userLinkToUsr:
            fs::create_directories (user, error);
            fs::create_directory_symlink ("/usr", user / "usrlink", error);
            return ! error;

        case Case::Kind::legacyLinkToRoot:
        {
            const auto legacyUser = home / ".config" / "Lumbrex" / "Lumbrex VYN" / "Presets" / "User";
            fs::create_directories (legacyUser, error);
            fs::create_directory_symlink ("/", legacyUser / "rootlink", error);
            return ! error;
        }

        case Case::Kind::linkChain:
        {
            for (int i = 0; i <= c.size && ! error; ++i)
                fs::create_directories (user / ("d" + std::to_string (i)), error);

            for (int i = 0; i < c.size && ! error; ++i)
            {
                const auto next = fs::path ("..") / ("d" + std::to_string (i + 1));
                const auto folder = user / ("d" + std::to_string (i));
                fs::create_directory_symlink (next, folder / "a", error);

                if (! error)
                    fs::create_directory_symlink (next, folder / "b", error);
            }

            return ! error && writePreset (user / ("d" + std::to_string (c.size)) / "End.qel");
        }

        case Case::Kind::library:
        {
            constexpr int perFolder = 100;

            for (int i = 0; i < c.size && ! error; ++i)
            {
                const auto folder = user / "Library" / ("Bank " + numbered (i / perFolder, 4));

                if (i % perFolder == 0)
                    fs::create_directories (folder, error);

                if (! error && ! writePreset (folder / ("Preset " + numbered (i % perFolder, 3) + ".qel")))
                    return false;
            }

            return ! error;
        }
    }

    return false;
}

/** A new, empty folder below /tmp. */
std::optional<fs::path> makeHome()
{
    std::string pattern = "/tmp/vyn-bench-home-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    return fs::path (pattern);
}

void removeHome (const fs::path& home)
{
    // remove_all removes links themselves and never what they lead to.
    if (home.string().rfind ("/tmp/vyn-bench-home-", 0) == 0)
    {
        std::error_code ignored;
        fs::remove_all (home, ignored);
    }
}

bool emptyHome (const fs::path& home)
{
    std::error_code error;
    std::vector<fs::path> entries;

    for (const auto& entry : fs::directory_iterator (home, error))
        entries.push_back (entry.path());

    for (const auto& entry : entries)
        if (! error)
            fs::remove_all (entry, error);

    return ! error;
}

struct ChildRun
{
    std::optional<double> loadMs;
    std::optional<Opening> openings[2];
    bool timedOut = false, failed = false;
    juce::String outcome; // how a failed child ended, and what it said
};

/** Runs one round in a child of its own, in its own process group so that whatever it started
    goes with it when its time runs out. */
ChildRun runRound (const std::string& self, const juce::File& bundle, const fs::path& home, double timeoutSeconds)
{
    ChildRun run;
    int pipeEnds[2] = {};

    if (pipe (pipeEnds) != 0)
    {
        run.failed = true;
        return run;
    }

    const auto homeText = home.string();
    const auto bundleText = bundle.getFullPathName().toStdString();
    const auto pid = fork();

    if (pid < 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        run.failed = true;
        return run;
    }

    if (pid == 0)
    {
        setpgid (0, 0);
        dup2 (pipeEnds[1], STDOUT_FILENO);
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        execl (self.c_str(), self.c_str(), childFlag, homeText.c_str(), bundleText.c_str(), (char*) nullptr);
        _exit (127);
    }

    setpgid (pid, pid);
    close (pipeEnds[1]);

    std::string output;
    const auto deadline = now() + timeoutSeconds * 1000.0;

    for (;;)
    {
        const auto remaining = deadline - now();

        if (remaining <= 0.0)
        {
            run.timedOut = true;
            kill (-pid, SIGKILL);
            break;
        }

        pollfd readable { pipeEnds[0], POLLIN, 0 };
        const auto ready = poll (&readable, 1, (int) std::ceil (remaining));

        if (ready < 0 && errno != EINTR)
        {
            kill (-pid, SIGKILL);
            break;
        }

        if (ready <= 0)
            continue;

        char buffer[4096];
        const auto got = read (pipeEnds[0], buffer, sizeof (buffer));

        if (got <= 0)
            break;

        output.append (buffer, (size_t) got);
    }

    close (pipeEnds[0]);

    int status = 0;
    waitpid (pid, &status, 0);

    juce::StringArray lines;
    lines.addLines (juce::String (output));

    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line.trim(), " ", {});

        if (fields.size() == 2 && fields[0] == "load")
            run.loadMs = fields[1].getDoubleValue();
        else if (fields.size() == 3 && (fields[0] == "open1" || fields[0] == "open2"))
            run.openings[fields[0] == "open1" ? 0 : 1] = Opening { fields[1].getDoubleValue(), fields[2].getDoubleValue() };
    }

    if (! run.timedOut && (! WIFEXITED (status) || WEXITSTATUS (status) != 0 || ! run.openings[1].has_value()))
    {
        run.failed = true;
        run.outcome = (WIFSIGNALED (status) ? "killed by signal " + juce::String (WTERMSIG (status))
                                            : "exit status " + juce::String (WEXITSTATUS (status)))
                      + ", output: " + juce::String (output).trim().replace ("\n", "; ");
    }

    return run;
}

struct CaseFigures
{
    std::vector<double> load, firstCreate, firstWindow, secondCreate, secondWindow;
    int rounds = 0;
    juce::String failure; // why the case could not be measured
};

/** The median, or "> N s" when a round ran out of time before it got this far. */
juce::String medianText (std::vector<double> values, int rounds, double timeoutSeconds)
{
    if ((int) values.size() < rounds)
        return "> " + juce::String ((int) timeoutSeconds) + " s";

    std::sort (values.begin(), values.end());
    return juce::String (values[values.size() / 2], 1);
}

CaseFigures runCase (const Case& c, const std::string& self, const juce::File& bundle, int rounds, double timeoutSeconds)
{
    CaseFigures figures;
    const auto home = makeHome();

    if (! home.has_value())
    {
        figures.failure = "cannot make a home below /tmp";
        return figures;
    }

    if (! prepareHome (c, *home))
        figures.failure = "cannot prepare the home";

    for (int round = 0; figures.failure.isEmpty() && round < rounds; ++round)
    {
        if (c.kind == Case::Kind::empty && ! emptyHome (*home))
        {
            figures.failure = "cannot empty the home";
            break;
        }

        std::cerr << c.name << ": round " << (round + 1) << " of " << rounds << "\n";
        const auto run = runRound (self, bundle, *home, timeoutSeconds);

        if (run.failed)
        {
            figures.failure = "round " + juce::String (round + 1) + " failed: " + run.outcome;
            std::cerr << c.name << ": " << figures.failure << "\n";
            break;
        }

        ++figures.rounds;

        if (run.loadMs.has_value())
            figures.load.push_back (*run.loadMs);

        for (int i = 0; i < 2; ++i)
        {
            if (const auto& opening = run.openings[i])
            {
                (i == 0 ? figures.firstCreate : figures.secondCreate).push_back (opening->createMs);
                (i == 0 ? figures.firstWindow : figures.secondWindow).push_back (opening->windowMs);
            }
        }

        // What hung once hangs again: the remaining rounds would only wait out the same time.
        if (run.timedOut)
            break;
    }

    removeHome (*home);
    return figures;
}

int usage()
{
    std::cerr << "usage: vyn_bench_hosted_open [rounds] [case ...] [--timeout seconds] [--bundle path]\n"
                 "cases: empty user-link-to-usr legacy-link-to-root link-chain[-N] library[-N]\n";
    return 2;
}

int runParent (const juce::StringArray& arguments)
{
    int rounds = 5;
    double timeoutSeconds = 60.0;
    juce::File bundle { VYN_TEST_VST3_BUNDLE };
    std::vector<Case> cases;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--timeout" && i + 1 < arguments.size())
            timeoutSeconds = juce::jmax (1.0, arguments[++i].getDoubleValue());
        else if (argument == "--bundle" && i + 1 < arguments.size())
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        else if (i == 0 && argument.containsOnly ("0123456789") && argument.isNotEmpty())
            rounds = juce::jmax (1, argument.getIntValue());
        else if (const auto c = parseCase (argument))
            cases.push_back (*c);
        else
            return usage();
    }

    if (cases.empty())
        for (const auto* name : { "empty", "user-link-to-usr", "legacy-link-to-root", "link-chain", "library" })
            cases.push_back (*parseCase (name));

    if (! bundle.isDirectory())
    {
        std::cerr << "no bundle at " << bundle.getFullPathName() << "\n";
        return 1;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<std::pair<Case, CaseFigures>> results;

    for (const auto& c : cases)
        results.emplace_back (c, runCase (c, self, bundle, rounds, timeoutSeconds));

    std::printf ("\nEditor of the hosted VST3 bundle %s\nmedians in ms; each round a fresh process, each child "
                 "stopped after %d s.\n", bundle.getFullPathName().toRawUTF8(), (int) timeoutSeconds);
    std::printf ("load: the bundle scanned and the plug-in created. create: the editor created.\n"
                 "window: the editor created, in a window on the desktop and painted completely.\n\n");
    std::printf ("%-22s %6s %10s %12s %12s %12s %12s\n", "case", "rounds", "load",
                 "1st create", "1st window", "2nd create", "2nd window");

    bool allMeasured = true;

    for (const auto& [c, f] : results)
    {
        if (f.failure.isNotEmpty())
        {
            std::printf ("%-22s failed, %s\n", c.name.toRawUTF8(), f.failure.toRawUTF8());
            allMeasured = false;
            continue;
        }

        const auto column = [&f = f, timeoutSeconds] (const std::vector<double>& values)
        {
            return medianText (values, f.rounds, timeoutSeconds);
        };

        std::printf ("%-22s %6d %10s %12s %12s %12s %12s\n", c.name.toRawUTF8(), f.rounds,
                     column (f.load).toRawUTF8(), column (f.firstCreate).toRawUTF8(), column (f.firstWindow).toRawUTF8(),
                     column (f.secondCreate).toRawUTF8(), column (f.secondWindow).toRawUTF8());
    }

    // The plug-in keeps its list inside its editor, out of a host's sight; the unit tests check it.
    for (const auto& result : results)
        if (const auto& c = result.first; c.kind == Case::Kind::library)
            std::printf ("\n%s: %d preset files below User; how many the editor lists is not visible to a host.\n",
                         c.name.toRawUTF8(), c.size);

    return allMeasured ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 3 && juce::String (argv[1]) == childFlag)
        return runChild (juce::String (argv[2]), juce::File (juce::String (argv[3])));

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    return runParent (arguments);
}
