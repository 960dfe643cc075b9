/*
 * Derives repeatable timing and velocity changes from a row and a tick, and holds triggers back
 * until the sample at which they are due. Both lateOffset and humanizedVelocity draw on
 * humanizeHash, each with its own stream constant so that their values differ for the same hit.
 * Held triggers wait in a late and an early slot per row; flushDelayedSequencerTriggers sends
 * those due in the block and moves the rest into the next block's sample count.
 */
#include "sequencer/Humanisation.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstring>

namespace
{
// The float nearest 1/8388607: scales the 24-bit hash to about 0..2.
const float hashUnit = []
{
    const std::uint32_t bits = 0x34000001u;
    float unit = 0.0f;
    std::memcpy (&unit, &bits, sizeof (unit));
    return unit;
}();
} // namespace

namespace Humanisation
{
float humanizeHash (int row, std::int64_t tick, std::uint32_t stream) noexcept
{
    std::uint32_t h = static_cast<std::uint32_t> (row) * 0x9E3779B9u
                    + static_cast<std::uint32_t> (static_cast<std::uint64_t> (tick))
                    + stream;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    const std::uint32_t bits24 = (h >> 8) ^ (h >> 24);
    return static_cast<float> (bits24) * hashUnit - 1.0f;
}

int timingRange (int ticksPerStep, double samplesPerTick, int timingMilliseconds, double sampleRate, bool enabled) noexcept
{
    if (! enabled)
        return 0;
    // At 6 ticks per step and 1000 samples per tick the limit is 1.98 ticks, or 1980 samples; 30
    // ms at 48 kHz asks for 1440, which fits.
    const auto maxShift = static_cast<int> (std::min (0.49 * ticksPerStep, 1.98) * samplesPerTick);
    const auto amount = juce::roundToInt (juce::jlimit (0, 30, timingMilliseconds) * sampleRate / 1000.0);
    return std::min (maxShift, amount);
}

int lateOffset (int row, std::int64_t tick, int range) noexcept
{
    if (range <= 0)
        return 0;
    const float u = humanizeHash (row, tick, timingStream);
    // A negative jitter becomes 0, so about half the hits stay on their tick; u = 0.5 with a range
    // of 1440 gives 720.
    return std::max (0, juce::roundToInt (static_cast<double> (u * static_cast<float> (range))));
}

float humanizedVelocity (float stepVelocity, int percent, int row, std::int64_t tick) noexcept
{
    percent = juce::jlimit (0, 100, percent);
    if (percent == 0)
        return stepVelocity;
    const float u = humanizeHash (row, tick, velocityStream);
    // k runs from 1 to 127, the cap catching u = 1. With u = 0, k is 64, and a step velocity of 1
    // at 50 percent becomes about 0.75.
    const int k = std::min (static_cast<int> ((u + 1.0f) * 63.5f), 126) + 1;
    const float amount = static_cast<float> (percent) * 0.01f;
    return (1.0f - amount) * stepVelocity + (static_cast<float> (k) / 127.0f) * amount;
}
} // namespace Humanisation

//==============================================================================
void KlavorinV2AudioProcessor::clearDelayedSequencerTriggers() noexcept
{
    for (auto& slots : delayedTriggers)
        for (auto& slot : slots)
            slot.pending = false;
    for (auto& mark : earlyTriggerMarks)
        mark.pending = false;
}

void KlavorinV2AudioProcessor::fireDelayedSequencerTriggers (int untilSample, bool anySolo)
{
    for (int r = 0; r < numRows; ++r)
    {
        for (int slotIndex : { lateTriggerSlot, earlyTriggerSlot })
        {
            auto& slot = delayedTriggers[(size_t) r][(size_t) slotIndex];
            if (! slot.pending || slot.trigger.sampleOffset >= untilSample)
                continue;

            // Cleared before the audibility test, so a hit on a silenced row is dropped instead of
            // sounding later.
            slot.pending = false;

            if (isSequencerRowAudible (r, anySolo))
            {
                queueSequencerTrigger (slot.trigger);
                if (slot.trigger.noteOn)
                    emitSequencerNote (r, slot.trigger.sampleOffset, slot.trigger.velocity);
            }
            else if (slotIndex == earlyTriggerSlot)
            {
                // Silenced before it sounded: the step's own tick decides again.
                earlyTriggerMarks[(size_t) r].pending = false;
            }
        }
    }
}

void KlavorinV2AudioProcessor::flushDelayedSequencerTriggers()
{
    const int n = clockBlockSize;
    fireDelayedSequencerTriggers (n, anySequencerRowSoloed());

    // A trigger at exactly n is not yet due: it becomes 0 in the next block, and one at 600 in a
    // block of 512 becomes 88.
    for (auto& slots : delayedTriggers)
        for (auto& slot : slots)
            if (slot.pending)
                slot.trigger.sampleOffset -= n;
}
