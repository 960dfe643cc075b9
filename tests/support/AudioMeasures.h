// Measurements of rendered audio as a mastering engineer takes them: sample and true peak,
// integrated loudness, where the energy sits in the spectrum and the pitch a drum sounds.
// Shared by the tests and the factory level tool; it must not depend on GoogleTest.
#pragma once

#include <JuceHeader.h>

#include <optional>
#include <vector>

namespace AudioMeasures
{
double toDecibels (double gain);

// The largest magnitude of the channel's samples.
double samplePeak (const float* samples, int numSamples);

// The largest magnitude of the channel upsampled four times (the true-peak reading of
// ITU-R BS.1770); never below the sample peak.
double truePeak (const float* samples, int numSamples);

// Integrated loudness in LUFS of the channels (each weighted 1, as left and right are),
// K-weighted and gated as ITU-R BS.1770-4 prescribes; minus infinity when every block
// falls below the absolute gate.
double integratedLoudness (const std::vector<const float*>& channels, int numSamples, double sampleRate);

// The share (0 to 1) of the signal's energy below and above a frequency, from the power
// spectrum of the left and right channels together.
struct EnergySplit
{
    double below = 0.0;
    double above = 0.0;
};
EnergySplit energySplitAt (const juce::AudioBuffer<float>& stereo, double sampleRate, double frequency);

// The strongest partial between two frequencies, from the mono sum's spectrum after the
// first skipSeconds (the stick's contact and the pitch's first bend). prominence is
// its level above the median of that band, in dB: a drum with a clear pitch stands far
// out of its own noise.
struct Fundamental
{
    double frequency = 0.0;
    double prominenceDb = 0.0;
};
std::optional<Fundamental> findFundamental (const juce::AudioBuffer<float>& stereo, double sampleRate,
                                            double lowest, double highest, double skipSeconds);

// The larger of the two channels' mean values, as a share of the larger channel peak.
double dcOffsetShare (const juce::AudioBuffer<float>& stereo);

// Cents from a frequency to a MIDI note (positive when sharp).
double centsFromNote (double frequency, double midiNote);
} // namespace AudioMeasures
