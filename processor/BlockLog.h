#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>

// The opt-in CPU block log ("KVRB_CPU_LOG"): per-block measurements accumulated
// process-wide and, every 64th block, one comma-separated line in
// "kvr_blocklog.txt" of the temporary folder.
//
// Everything called from the audio thread here is lock-free and allocation-free;
// the line is handed to a writer thread, so the audio thread never touches the file.
namespace BlockLog
{
static constexpr int numSounds = 12;
static constexpr int blocksPerLine = 64;

// Reads the environment once per call; when the variable holds a value, starts the
// log (the old file goes first) and the resonator probes. Returns whether it is on.
bool initialise();

juce::File file();

std::int64_t monotonicNanos() noexcept;
std::int64_t threadCpuNanos() noexcept;   // -1 when the clock cannot be read

void addSetupTime (std::int64_t microseconds) noexcept;
void countAutomatedSound() noexcept;
void addSoundTurn (int sound, std::int64_t microseconds) noexcept;
void addRenderSegment (int sound, int numSamples, bool automated) noexcept;

struct BlockEnd
{
    double sampleRate = 0.0;
    int numSamples = 0;
    std::int64_t wallMicroseconds = 0;
    std::int64_t cpuStartNanos = -1;
    float cpuLoad = 0.0f;
    int activeVoiceCount = 0;
    double quarterNotesPerSample = 0.0;
    // For each sound: metalDispBypass, then metalCombBypass.
    std::array<bool, numSounds * 2> bypass {};
};

void endBlock (const BlockEnd& block) noexcept;

// Waits until every line handed over so far has been written or dropped (tests).
bool waitUntilWritten (int timeoutMilliseconds);
} // namespace BlockLog
