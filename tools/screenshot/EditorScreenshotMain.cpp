// Renders the editor at 100 % into a PNG for the README:
//     scripts/screenshot.sh            (builds this tool and runs it, under Xvfb when no display is set)
//     vyn_screenshot [output.png]      (default docs/editor.png below the current folder)
//
// The processor is made in a throw-away home folder, so that neither the factory presets it
// installs nor any interface setting touches the real user's folders, and so that the picture
// shows a fresh instance whatever this machine has stored.

#include <editor/PluginEditor.h>
#include <platform/Platform.h>
#include <processor/PluginProcessor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace juce
{
extern bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** The product editor inside whatever the processor hands to a host (the scaling host). */
juce::Component* findProductEditor (juce::Component& root)
{
    if (dynamic_cast<VantorraVynAudioProcessorEditor*> (&root) != nullptr)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findProductEditor (*child))
            return found;

    return nullptr;
}

void settle (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

int render (const juce::File& output)
{
    VantorraVynAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    auto* content = findProductEditor (*editor);

    if (content == nullptr)
    {
        std::cerr << "the processor's editor holds no product editor\n";
        return 1;
    }

    // Let posted layout and the first refresh ticks run, then wait out every fade.
    settle (600);

    // At 100 % the window a host shows is the product editor with the size button over its
    // corner; at any other stored size, the product editor alone.
    auto& shown = editor->getLocalBounds() == content->getLocalBounds() ? static_cast<juce::Component&> (*editor) : *content;
    const auto image = shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f);

    if (! output.getParentDirectory().createDirectory())
    {
        std::cerr << "cannot create " << output.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    juce::PNGImageFormat png;
    juce::MemoryOutputStream bytes;

    if (! png.writeImageToStream (image, bytes) || ! output.replaceWithData (bytes.getData(), bytes.getDataSize()))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    editor.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // As a JUCE application: JUCE then sets Xlib up for threads and installs its X error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs/editor.png");

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vyn-screenshot", {}, false);

    if (! home.createDirectory())
        return 1;

    for (auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        setenv (variable, home.getFullPathName().toRawUTF8(), 1);

    int result = 1;

    {
        const Lumbrex::platform::ScopedAppDataOverride folders (home.getChildFile ("AppData"), home.getChildFile ("AllUsers"));
        const juce::ScopedJuceInitialiser_GUI juce;
        result = render (output);
    }

    home.deleteRecursively();
    return result;
}
