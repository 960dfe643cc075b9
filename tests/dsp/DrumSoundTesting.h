#pragma once

#include <JuceHeader.h>

#include "dsp/DrumParameters.h"
#include "dsp/DrumSound.h"

#include <cmath>
#include <memory>

namespace DrumSoundTesting
{

// A clean sine note: no noise, no EQ, no drive, filter open.
inline DSP::DrumParameters sineRecord (float pitch = 69.0f, float decaySeconds = 1.0f)
{
    DSP::DrumParameters p;
    p.oscWaveform = 0;
    p.oscPitch = pitch;
    p.oscDecay = decaySeconds;
    p.oscShape = 0.0f;
    p.sourceMix = 0.0f;
    p.noiseAttack = 0.0f;
    p.noiseDecay = 0.001f;
    p.eqGain = 0.0f;
    p.masterVol = 1.0f;
    return p;
}

// The MIDI pitch whose oscillator frequency is hz.
inline float pitchForFrequency (double hz)
{
    return static_cast<float> (69.0 + 12.0 * std::log2 (hz / 440.0));
}

inline std::unique_ptr<DSP::DrumSound> makeSound (double sampleRate = 48000.0, int blockSize = 64)
{
    auto sound = std::make_unique<DSP::DrumSound>();
    sound->prepare (sampleRate, blockSize);
    return sound;
}

inline juce::AudioBuffer<float> makeBuffer (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

// Renders [start, start + n) in blocks of at most blockSize, like a host would.
inline void renderBlocks (DSP::DrumSound& sound, juce::AudioBuffer<float>& output, int start, int n, int blockSize,
                          juce::AudioBuffer<float>* tailOutput = nullptr)
{
    for (int position = start; position < start + n; position += blockSize)
        sound.process (output, position, std::min (blockSize, start + n - position), tailOutput);
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int n)
{
    double sum = 0.0;
    const auto* data = buffer.getReadPointer (channel);
    for (int i = start; i < start + n; ++i)
        sum += static_cast<double> (data[i]) * data[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// Every sample is a finite number that is either zero or a normal float.
inline bool isCleanSignal (const juce::AudioBuffer<float>& buffer, int* badIndex = nullptr)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* data = buffer.getReadPointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const int kind = std::fpclassify (data[i]);
            if (kind != FP_ZERO && kind != FP_NORMAL)
            {
                if (badIndex != nullptr)
                    *badIndex = i;
                return false;
            }
        }
    }
    return true;
}

} // namespace DrumSoundTesting
