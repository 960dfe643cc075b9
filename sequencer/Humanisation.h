#pragma once

#include <cstdint>

// Humanisation draws no random numbers: every value is a hash of the row and the
// tick, so the same ticks humanise the same way, and a step fired early from an
// earlier tick gets the jitter and velocity that its own tick would give it.
namespace Humanisation
{
constexpr std::uint32_t timingStream = 0x23274772u;
constexpr std::uint32_t velocityStream = 0xB80B2324u;

// About -1 to +1; only the low 32 bits of the tick take part.
float humanizeHash (int row, std::int64_t tick, std::uint32_t stream) noexcept;

// Samples a row's hits may move by at one tick: less than half a step and less
// than two ticks; 0 when humanisation is off.
int timingRange (int ticksPerStep, double samplesPerTick, int timingMilliseconds, double sampleRate, bool enabled) noexcept;

// The late half of a hit's jitter on its own tick, 0 or more samples.
int lateOffset (int row, std::int64_t tick, int range) noexcept;

// The step velocity moved towards a hashed MIDI-like velocity by percent (0..100).
float humanizedVelocity (float stepVelocity, int percent, int row, std::int64_t tick) noexcept;
} // namespace Humanisation
