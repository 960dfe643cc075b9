#pragma once

#include <JuceHeader.h>

#include <memory>

// Decoding of pad samples from files and state data that may be damaged or crafted. Nothing
// here allocates by what a header claims: WAV and AIFF readers are shown only the format and
// audio chunks, whose sizes must lie within the stream; FLAC, Ogg Vorbis and MP3 are decoded
// until their data ends, and their length is the frames that came out.
namespace SampleFiles
{
struct Limits
{
    int maxChannels = 16;
    juce::int64 maxFrames = 1 << 24;
    juce::int64 maxValues = 1 << 25;
    double minRate = 1000.0;
    double maxRate = 768000.0;
};

enum class Outcome
{
    decoded,
    // The stream is of the format but holds no audio frames.
    noAudio,
    // Not of the format, damaged, or beyond the limits.
    unreadable
};

struct Decoded
{
    Outcome outcome = Outcome::unreadable;
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

// Decodes all of the stream as the format: WAV, AIFF, FLAC, Ogg Vorbis or MP3 (any other
// format is refused, its reader being unchecked). Non-numbers and absurd
// peaks of float data are tamed before the buffer is handed back.
Decoded decode (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream, const Limits& limits);

// A fmt chunk larger than this is refused: the largest real one has 40 bytes.
static constexpr juce::int64 maxFormatChunkBytes = 4096;
} // namespace SampleFiles
