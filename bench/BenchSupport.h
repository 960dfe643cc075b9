// What the benchmark programs share: timing a function over many runs, timing a processor
// block by block, and the wide parameter tree the preset library benchmarks load.
#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>
#include <unistd.h>

namespace BenchSupport
{
// The memory the process holds in RAM (Linux; 0 elsewhere). Unlike the allocator's
// figures it counts mapped pages only once they are written, as the system does.
inline long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * (long long) ::sysconf (_SC_PAGESIZE);
}

template <typename Function>
double millisecondsPerRun (int runs, Function&& function)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < runs; ++i)
        function();

    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / runs;
}

// A parameter tree as wide as the plug-in's: twelve sounds of 109 plain parameters each.
constexpr int numSounds = 12;
constexpr int parametersPerSound = 109;

inline juce::AudioProcessorValueTreeState::ParameterLayout makeWideLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int sound = 1; sound <= numSounds; ++sound)
        for (int p = 0; p < parametersPerSound; ++p)
        {
            const auto id = "s" + juce::String (sound).paddedLeft ('0', 2) + "_p" + juce::String (p);
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        }

    return layout;
}

// The real-time factor over a run, and the cost of single blocks in % of a block's duration.
struct BlockFigures
{
    double realTimeFactor = 0.0;
    double p50 = 0.0, p99 = 0.0, max = 0.0;
};

inline int blocksIn (double seconds, double sampleRate, int blockSize)
{
    return (int) (seconds * sampleRate / blockSize);
}

// Renders without timing, as a host does with an empty MIDI buffer each block.
template <typename Processor>
void renderBlocks (Processor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        p.processBlock (buffer, midi);
    }
}

template <typename Processor>
BlockFigures timeBlocks (Processor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double seconds,
                         double sampleRate, int blockSize)
{
    const int blocks = juce::jmax (1, blocksIn (seconds, sampleRate, blockSize));
    const double blockSeconds = blockSize / sampleRate;
    std::vector<double> costs;
    costs.reserve ((size_t) blocks);
    double total = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        total += elapsed;
        costs.push_back (elapsed / blockSeconds * 100.0);
    }

    std::sort (costs.begin(), costs.end());
    auto at = [&] (double fraction) { return costs[(size_t) std::min ((double) costs.size() - 1, fraction * (double) costs.size())]; };
    return { blocks * blockSeconds / total, at (0.50), at (0.99), costs.back() };
}
} // namespace BenchSupport
