#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/DrumParameters.h"
#include "dsp/DrumSound.h"
#include "dsp/PadNotes.h"

#include <optional>
#include <vector>

namespace DSP
{

// Offline rendering of one sound from a parameter record, as the processor would
// play it: the record is applied every block and hits fall on their exact samples.
struct DrumRenderHit
{
    int sampleOffset = 0;
    float velocity = 1.0f;
    int note = firstPadNote;
};

struct DrumRenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 64;
    int maximumSamples = 96000;
    // End the render once every hit has played and the sound has fallen silent.
    bool stopWhenSilent = true;
    std::vector<DrumRenderHit> hits { DrumRenderHit {} }; // in time order
    const juce::AudioBuffer<float>* padSample = nullptr;
    double padSampleRate = 44100.0;
};

// Renders into output (stereo, at least maximumSamples long, cleared by the caller)
// with a sound that is already prepared for the settings' rate and block size; does
// not allocate. Returns the number of samples rendered.
int renderDrumSoundInto (DrumSound& sound, const DrumParameters& record, const DrumRenderSettings& settings,
                         juce::AudioBuffer<float>& output);

// Builds and prepares a sound, renders, and returns the stereo result trimmed to
// the rendered length.
juce::AudioBuffer<float> renderDrumSound (const DrumParameters& record, const DrumRenderSettings& settings);

// Reference sounds that exercise the voice's main stages; the render tool and the
// tests share them.
enum class ExampleSound
{
    kick,        // sine with a falling pitch envelope
    snare,       // noise and triangle through a low-pass with envelope
    closedHat,   // metallic cluster and noise through a high-pass
    bell,        // sine strike into the comb banks
    clap,        // band-passed noise with the clapper
    samplePad    // the pad sample through the oscillator
};

DrumParameters makeExampleSound (ExampleSound sound);
std::optional<ExampleSound> exampleSoundFromName (const juce::String& name);
juce::StringArray exampleSoundNames();

} // namespace DSP
