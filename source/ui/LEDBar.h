#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The output meter: two columns of nine square LEDs (left and right channel, LED 0 at the
    bottom) lit by the output peak level from -50 to -0.5 dBFS. The LED above the highest lit
    one glows partly as the level nears its threshold, and brightness eases towards its target so
    that the LEDs look like lamps. The displayed level rises at once and falls by at most
    1.3125 dB per 16 ms tick; when the audio stops (the block counter stands still for six ticks)
    the meter falls to silence. It repaints only when a brightness changed visibly, so a meter at
    silence costs nothing per frame. */
class LEDBar : public juce::Component, public juce::Timer
{
public:
    /** Where the levels come from: written by the audio thread, read here without a lock. */
    struct LevelSource
    {
        virtual ~LevelSource() = default;
        /** Peak level of the last block in dBFS; channel 0 or 1. */
        virtual float levelDb (int channel) const = 0;
        /** Counts processed blocks; standing still means no audio is arriving. */
        virtual int blockCounter() const = 0;
        /** With one channel the right column mirrors the left. */
        virtual int numOutputChannels() const = 0;
    };

    static constexpr int numLeds = 9;
    static constexpr int tickMs = 16;
    static constexpr float thresholds[numLeds] { -50.0f, -40.0f, -30.0f, -24.0f, -18.0f, -12.0f, -7.0f, -3.0f, -0.5f };
    static constexpr float releaseDbPerTick = 1.3125f;
    static constexpr float riseCoef = 0.45f, fallCoef = 0.15f;
    static constexpr float glowFloor = 0.08f, glowMin = 0.10f, glowMax = 0.92f;
    static constexpr float snapDistance = 0.002f, repaintDistance = 0.003f;
    static constexpr int staleTicksBeforeSilence = 5;

    /** The source must outlive the meter. Starts the 16 ms timer. */
    explicit LEDBar (const LevelSource& source);
    ~LEDBar() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    /** One poll of the source; public so that tests can step it. */
    void timerCallback() override;

    float getBrightness (int channel, int led) const noexcept { return brightness[(size_t) channel][(size_t) led]; }
    float getDisplayedLevelDb (int channel) const noexcept { return levelDb[(size_t) channel]; }
    juce::Rectangle<float> getSegment (int channel, int led) const noexcept { return segments[(size_t) channel][(size_t) led]; }

    static juce::Colour ledColour (int led);
    static juce::Colour unlitColour();

private:
    using Column = std::array<float, numLeds>;

    void layoutSegments();
    void resetLevels();
    static bool updateChannel (float level, Column& b);

    const LevelSource& source;
    bool layoutValid = false;
    std::array<std::array<juce::Rectangle<float>, numLeds>, 2> segments {};
    std::array<Column, 2> brightness {};
    int lastBlockCount = 0;
    int staleTicks = 0;
    std::array<float, 2> levelDb { -100.0f, -100.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDBar)
};
