#pragma once

#include <atomic>
#include <cstdint>

// Process-wide counters of the metal resonator's work, counted by the sound core
// while the CPU block log is on. Several plug-in instances may render on different
// threads at once, so every counter is atomic (relaxed: they are statistics).
namespace KvrDspProbe
{
inline std::atomic<bool> enabled { false };
inline std::atomic<std::uint64_t> metalCalls { 0 };
inline std::atomic<std::uint64_t> metalSamples { 0 };
inline std::atomic<std::uint64_t> metalNs { 0 };
} // namespace KvrDspProbe
