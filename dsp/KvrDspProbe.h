#pragma once

#include <atomic>
#include <cstdint>

// Process-wide counters of the metal resonator's work, filled by the sound cores
// while the CPU block log is on and read (then zeroed) by that log. Several plug-in
// instances may render on different threads at once, so every counter is atomic
// and updated with relaxed ordering: the log wants totals, not a happens-before.
namespace KvrDspProbe
{
inline std::atomic<bool> enabled { false };
inline std::atomic<std::uint64_t> metalCalls { 0 };
inline std::atomic<std::uint64_t> metalSamples { 0 };
inline std::atomic<std::uint64_t> metalNs { 0 };
} // namespace KvrDspProbe
