#pragma once

#include "ui/look/BackdropPicture.h"
#include "ui/sound/SoundControlsComponent.h"

#include <optional>
#include <vector>

// The sound panel's displays. The panel computes what they show and writes it into
// them; they hold no reference to the processor.
class SoundControlsComponent::EnvelopeVisualizer : public juce::Component
{
public:
    // Rebuilds the curve for the current size: times in seconds, shape -100 to 100.
    void update (float newAttack, float newDecay, float newShape);
    bool usesInsetGraph() const;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    // Where the playhead's dot sits on the curve, or nothing while it is at either end.
    std::optional<juce::Point<float>> playheadPoint() const;
    // The area the dot covers: a moving playhead repaints only this, where it was and is.
    juce::Rectangle<int> playheadArea() const;

    float playhead = 0.0f;
    juce::Path fillPath;
    juce::Path strokePath;
    float attack = 0.0f;
    float decay = 0.0f;
    float shape = 0.0f;
    float totalTime = 0.0f;
    float attackFraction = 0.0f;
    float curvePower = 1.0f;
    juce::Colour colour { 0xff3bd9ff };

private:
    // The display without its playhead: the playhead moves thirty times a second.
    void paintStill (juce::Graphics&);
    juce::uint64 stillKey() const;
    BackdropPicture still;
};

class SoundControlsComponent::FilterVisualizer : public juce::Component
{
public:
    // A linear magnitude spectrum, evenly spaced from 0 Hz (first) to 24 kHz (last).
    void update (const std::vector<float>& magnitudes);
    bool usesInsetGraph() const;
    void paint (juce::Graphics&) override;

    juce::Path fillPath;
    juce::Path strokePath;
    juce::Colour colour { 0xff3bd9ff };
};

class SoundControlsComponent::WaveformVisualizer : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    juce::Path path;
    juce::Colour colour { 0xff3bd9ff };
    int shownWaveform = -1;
    int shownWidth = -1;
    int shownHeight = -1;
};

class SoundControlsComponent::Oscilloscope : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    juce::String readoutText() const;
    // Where the trace and its glow can light pixels, and where the readout box lies: a beat
    // repaints these, not the whole face, which stays as it was.
    juce::Rectangle<int> traceArea() const;
    juce::Rectangle<int> readoutArea() const;

    std::vector<float> samples;
    juce::Colour colour { 0xff3bd9ff };
    float cpuLoad = 0.0f;
    int voiceCount = 0;

private:
    // The face and grid behind the trace, which changes on every beat while sound plays.
    void paintStill (juce::Graphics&);
    // The readout box over the trace, kept as a picture while its text stays the same.
    void paintReadout (juce::Graphics&, juce::Rectangle<int> box);
    BackdropPicture still;
    juce::Image readoutPicture;
    juce::uint64 readoutKey = 0;
};
