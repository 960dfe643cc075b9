// Cost of decoding the crafted sample set (damaged and hostile WAV, AIFF, FLAC, Ogg Vorbis and
// MP3 files): JUCE's readers taken at their word, as pad samples were read before, beside the
// system's bounded decoder, in one run. Prints per format the median and the slowest file, and
// the most heap one file made the decoder hold at once (counted by the test suite's allocator).
#include "processor/SampleFiles.h"
#include "tests/processor/CraftedSamples.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int maxChannels = 16;
constexpr juce::int64 maxFrames = 1 << 24;
constexpr juce::int64 maxValues = 1 << 25;
constexpr int timeLimitSeconds = 5;

std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".wav")  return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif")  return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac") return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")  return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::MP3AudioFormat>();
}

// The earlier path: the reader over the whole file, its claimed length allocated and read
// when within the sample limits (uncompressed formats checked against the file's size).
int decodeTrustingTheReader (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return -1;

    const auto channels = (juce::int64) reader->numChannels;
    const auto frames = reader->lengthInSamples;
    if (channels < 1 || channels > maxChannels || ! std::isfinite (reader->sampleRate) || reader->sampleRate < 1000.0
        || reader->sampleRate > 768000.0 || frames < 0 || frames > maxFrames || frames * channels > maxValues)
        return -1;

    const auto uncompressed = reader->getFormatName() == "WAV file" || reader->getFormatName() == "AIFF file";
    if (uncompressed && frames * channels * ((reader->bitsPerSample + 7) / 8) > (juce::int64) bytes.getSize())
        return -1;

    try
    {
        juce::AudioBuffer<float> buffer ((int) channels, (int) frames);
        buffer.clear();
        if (frames > 0)
            reader->read (&buffer, 0, (int) frames, 0, true, true);
        return (int) frames;
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int decodeBounded (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    SampleFiles::Limits limits;
    const auto decoded = SampleFiles::decode (format, std::make_unique<juce::MemoryInputStream> (bytes, false), limits);
    return decoded.outcome == SampleFiles::Outcome::decoded ? decoded.buffer.getNumSamples() : -1;
}

struct Figures
{
    std::vector<double> milliseconds;
    std::size_t mostBytes = 0;
    juce::String costliest;
    int unfinished = 0;

    juce::String slowestName;

    void add (double ms, std::size_t bytes, const juce::String& name)
    {
        if (milliseconds.empty() || ms > *std::max_element (milliseconds.begin(), milliseconds.end()))
            slowestName = name;
        milliseconds.push_back (ms);
        if (bytes > mostBytes)
        {
            mostBytes = bytes;
            costliest = name;
        }
    }

    juce::String describe()
    {
        std::sort (milliseconds.begin(), milliseconds.end());
        const auto median = milliseconds[milliseconds.size() / 2];
        return "median " + juce::String (median, 3) + " ms, slowest " + juce::String (milliseconds.back(), 1)
               + " ms (" + slowestName + "), most memory " + juce::String ((double) mostBytes / (1024.0 * 1024.0), 1) + " MB (" + costliest + ")"
               + (unfinished > 0 ? ", " + juce::String (unfinished) + " files stopped after " + juce::String (timeLimitSeconds) + " s" : juce::String());
    }
};

struct Measurement
{
    double milliseconds = 0.0;
    std::size_t peakBytes = 0;
};

template <typename Decode>
Measurement measureHere (const CraftedSamples::Case& c, Decode&& decode)
{
    auto format = formatFor (c.extension);
    Measurement m;
    const auto start = std::chrono::steady_clock::now();
    {
        TestSupport::AllocationCounter counter;
        decode (*format, c.bytes);
        m.peakBytes = counter.peakBytes();
    }
    m.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    return m;
}

// Each file in a child process of its own, ended after timeLimitSeconds: some files keep
// JUCE's readers looping far longer than a bench can wait.

template <typename Decode>
void measure (const CraftedSamples::Case& c, Decode&& decode, Figures& figures)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return;

    const auto child = ::fork();
    if (child == 0)
    {
        ::close (channel[0]);
        ::alarm (timeLimitSeconds);
        const auto m = measureHere (c, decode);
        [[maybe_unused]] const auto written = ::write (channel[1], &m, sizeof (m));
        ::_exit (0);
    }

    ::close (channel[1]);
    Measurement m;
    const auto got = child > 0 ? ::read (channel[0], &m, sizeof (m)) : 0;
    ::close (channel[0]);
    int status = 0;
    if (child > 0)
        ::waitpid (child, &status, 0);

    if (got != (ssize_t) sizeof (m))
    {
        m.milliseconds = timeLimitSeconds * 1000.0;
        ++figures.unfinished;
    }

    figures.add (m.milliseconds, m.peakBytes, c.name);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto set = CraftedSamples::makeSet();
    std::cout << "Crafted sample set: " << set.size() << " files" << std::endl;

    std::map<juce::String, Figures> before, after;

    for (const auto& c : set)
    {
        measure (c, decodeTrustingTheReader, before[c.extension]);
        measure (c, decodeBounded, after[c.extension]);
    }

    for (auto& [extension, figures] : before)
    {
        std::cout << extension << " trusting the reader: " << figures.describe() << std::endl;
        std::cout << extension << " bounded decoder:     " << after[extension].describe() << std::endl;
    }
    return 0;
}
