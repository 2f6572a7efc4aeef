#pragma once

// A scaling host in a real window, as the GUI tests of the interface-scaling host and its size
// menu use it: a content editor of the design size, a host window that follows (or refuses) the
// editor's size requests, and a fixture with the interface clock and a clean settings file.

#include "GuiTestSupport.h"
#include "ParameterHost.h"
#include "TestSupport.h"

#include <ui/InterfaceScaling.h>

namespace vyn::test
{

constexpr juce::uint32 contentArgb = 0xff203040;

/** A content editor of the product's design size that counts the clicks it gets. */
struct TestContent : juce::AudioProcessorEditor,
                     qelRescale::ResizeOcclusionProvider
{
    explicit TestContent (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (752, 384); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (contentArgb)); }
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    juce::Rectangle<int> getOccludedArea() const override { return occluded; }

    juce::Rectangle<int> occluded;
    int clicks = 0;
};

/** The host's side: a window holding the editor that follows the editor's size requests, unless
    it refuses them. */
struct HostWindow : juce::Component,
                    juce::ComponentListener
{
    explicit HostWindow (std::unique_ptr<qelRescale::Editor> e) : editor (std::move (e))
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor->removeComponentListener (this);
        editor.reset();
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && followsRequests)
            setSize (editor->getWidth(), editor->getHeight());
    }

    /** The host resizes its window (and the editor in it) by itself. */
    void resizeFromHost (int w, int h)
    {
        const juce::ScopedValueSetter<bool> own (followsRequests, false);
        setSize (w, h);
        editor->setSize (w, h);
    }

    std::unique_ptr<qelRescale::Editor> editor;
    bool followsRequests = true;
};

class ScalingHostFixture : public ::testing::Test
{
public:
    ScalingHostFixture() { settingsFile.deleteFile(); }
    ~ScalingHostFixture() override
    {
        window.reset();
        settingsFile.deleteFile();
    }

    void storePercent (const char* value)
    {
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile.replaceWithText (
            juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"percent\" val=\"")
            + value + "\"/>\n</PROPERTIES>\n"));
    }

    juce::String fileContent() const { return settingsFile.existsAsFile() ? settingsFile.loadFileAsString() : juce::String(); }
    int filePercent() const { return settingsFile.existsAsFile() ? qelRescale::readStoredPercent ("Rescale-VYN") : 0; }

    void open()
    {
        auto c = std::make_unique<TestContent> (processor);
        content = c.get();
        window = std::make_unique<HostWindow> (
            std::make_unique<qelRescale::Editor> (processor, std::move (c), "VYN", juce::Font (18.0f)));
    }

    qelRescale::Editor& editor() { return *window->editor; }
    qelRescale::Surface& surface() { return window->editor->getSurface(); }
    juce::Point<int> editorSize() { return { editor().getWidth(), editor().getHeight() }; }
    void tick() { fireTimer (surface()); }
    void tickAfter (double ms)
    {
        clock.advance (ms);
        tick();
    }

    /** Opens at the stored step (100 without a file) and lets the host confirm it. */
    void openConfirmed()
    {
        open();
        tickAfter (200);
        tickAfter (200);
        ASSERT_EQ (surface().getRequestedPercent(), 0);
    }

    const juce::File settingsFile = qelRescale::getSettingsOptions ("Rescale-VYN").getDefaultFile();
    ScopedManualClock clock;
    ParameterHost processor;
    TestContent* content = nullptr;
    std::unique_ptr<HostWindow> window;
};
} // namespace vyn::test
