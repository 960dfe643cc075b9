// The groove the factory kits are measured with, and the processor renders that the
// level checks listen to. Shared by the tests and the factory level tool; it must not
// depend on GoogleTest.
#pragma once

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

#include <vector>

namespace MeasuringGroove
{
constexpr int bars = 8;
constexpr double tempo = 120.0;
constexpr int velocity = 127;
constexpr int sixteenthsPerBar = 16;
constexpr int kickPad = 0, snarePad = 2, closedHatPad = 6;

// One strike of the groove: the pad and the sixteenth it falls on.
struct Hit
{
    int sixteenth = 0;
    int pad = 0;
};

// Kick, snare and closed hat together on every beat; the nine other pads take the
// sixteenths between the beats in turn, so every pad sounds and every tail overlaps
// its neighbours. Velocity 127 throughout.
std::vector<Hit> hits();

// Seconds the renders run on after the last strike, so every tail is heard out.
constexpr double tailSeconds = 3.0;

// Plays the groove into the processor's MIDI input at the rate, block by block, and
// returns every output channel (twelve stereo buses). The processor is prepared here.
juce::AudioBuffer<float> playGroove (KlavorinV2AudioProcessor& processor, double sampleRate);

// Runs the processor's own sequencer from its first pattern at its own tempo for the
// bars, and returns every output channel.
juce::AudioBuffer<float> playSequencer (KlavorinV2AudioProcessor& processor, double sampleRate, int numBars);

// One strike of the pad at velocity 127, until the processor reports no voice left
// (or maximumSeconds); returns the bus the pad's sound plays into.
juce::AudioBuffer<float> playOneHit (KlavorinV2AudioProcessor& processor, int pad, double sampleRate, double maximumSeconds);

// The two channels of one output bus (0 to 11).
juce::AudioBuffer<float> bus (const juce::AudioBuffer<float>& outputs, int busIndex);
} // namespace MeasuringGroove
