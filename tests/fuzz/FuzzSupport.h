// What every fuzz program shares: one JUCE environment and a private home for the whole
// process, and a processor prepared as a host would prepare it. It must not depend on
// GoogleTest.
#pragma once

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// libFuzzer calls it once per input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace FuzzSupport
{
static constexpr double sampleRate = 48000.0;
static constexpr int blockSize = 256;

// A private home, configuration and temporary folder, in memory where the system offers it:
// the file readers' fuzzing writes a file for every input.
inline void makeHome()
{
    const auto base = juce::File ("/dev/shm").isDirectory() ? std::string ("/dev/shm") : std::string ("/tmp");
    std::string pattern = base + "/klavorin-fuzz-XXXXXX";
    const char* root = ::mkdtemp (pattern.data());
    if (root == nullptr)
        std::abort();

    static const std::string home (root);
    const auto config = home + "/.config";
    ::mkdir (config.c_str(), 0700);
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv ("TMPDIR", home.c_str(), 1);
    std::atexit ([] { juce::File (home).deleteRecursively(); });
}

struct Environment
{
    // The home comes first: the processor's constructor already reads the user library.
    const bool homeMade = (makeHome(), true);
    juce::ScopedJuceInitialiser_GUI juce;
};

// Never destroyed: JUCE's own statics, made later, would be gone before its shutdown ran.
inline Environment& environment()
{
    static auto* instance = new Environment();
    return *instance;
}

// Runs what the message thread has queued, so posted updates do not pile up across inputs
// (the fuzzer would take them for a leak).
inline void drainMessages()
{
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

// One processor for the whole run: building one per input would make every run slow. Each
// target resets what it relies on before an input.
inline KlavorinV2AudioProcessor& preparedProcessor()
{
    environment();
    static auto* processor = [] {
        auto* p = new KlavorinV2AudioProcessor();
        p->enableAllBuses();
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        drainMessages();
        return p;
    }();
    return *processor;
}

// Builds the processor before the first input, so the first input's time is its own.
#define KLAVORIN_FUZZ_PREPARES_PROCESSOR                                   \
    extern "C" int LLVMFuzzerInitialize (int*, char***);                 \
    extern "C" int LLVMFuzzerInitialize (int*, char***)                  \
    {                                                                    \
        FuzzSupport::preparedProcessor();                                \
        return 0;                                                        \
    }

// Puts the input where the reader looks, in place: JUCE's replaceWithData syncs the disk on
// every call, which would make the file readers' fuzzing crawl.
inline bool writeFile (const juce::File& file, const void* data, size_t size)
{
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite (data, 1, size, out) == size;
    return std::fclose (out) == 0 && written;
}

inline void renderBlock (KlavorinV2AudioProcessor& processor, int numSamples, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
    processor.processBlock (buffer, midi);
}

// Reads the fuzzer's bytes from the front: small choices first, the rest as one payload.
class Input
{
public:
    Input (const std::uint8_t* bytes, size_t numBytes) : data (bytes), size (numBytes) {}

    std::uint8_t byte()
    {
        return position < size ? data[position++] : 0;
    }

    const std::uint8_t* rest() const { return data + position; }
    size_t restSize() const { return size - position; }
    bool empty() const { return position >= size; }

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};
} // namespace FuzzSupport
