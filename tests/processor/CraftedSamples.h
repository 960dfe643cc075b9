// A set of damaged and hostile sample files: headers that claim huge chunks, lengths, channel
// counts or rates, compressed files without frames, truncations and byte flips, in WAV, AIFF,
// FLAC, Ogg Vorbis and MP3. The same bytes every run. Shared by the sample tests and the
// sample-file bench.
#pragma once

#include <JuceHeader.h>

#include <vector>

namespace CraftedSamples
{
struct Case
{
    juce::String name;        // what was done, for messages
    juce::String extension;   // ".wav", ".aif", ".flac", ".ogg" or ".mp3"
    juce::MemoryBlock bytes;
};

// The well-formed file each family starts from: 1,000 frames of stereo audio (mono for MP3).
juce::MemoryBlock wellFormed (const juce::String& extension);

std::vector<Case> makeSet();
} // namespace CraftedSamples
