#pragma once

#include "ui/sound/SoundControlsComponent.h"

#include <vector>

// The sound panel's displays. The panel computes what they show and writes it into
// them; they hold no reference to the processor.
class SoundControlsComponent::EnvelopeVisualizer : public juce::Component
{
public:
    void update (float newAttack, float newDecay, float newShape);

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
};

class SoundControlsComponent::FilterVisualizer : public juce::Component
{
public:
    juce::Path fillPath;
    juce::Path strokePath;
    juce::Colour colour { 0xff3bd9ff };
};

class SoundControlsComponent::WaveformVisualizer : public juce::Component
{
public:
    juce::Path path;
    juce::Colour colour { 0xff3bd9ff };
    int shownWaveform = -1;
    int shownWidth = -1;
    int shownHeight = -1;
};

class SoundControlsComponent::Oscilloscope : public juce::Component
{
public:
    std::vector<float> samples;
    juce::Colour colour { 0xff3bd9ff };
    float cpuLoad = 0.0f;
    int voiceCount = 0;
};
