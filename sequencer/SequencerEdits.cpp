/*
 * Reads and edits the step grid: hits, velocities and parameter locks, for one lock, one step or a
 * whole pattern. A lock is spread over three places, a stored float, a bit in the lock mask and a
 * bit in the relative mask, and the lock bit decides whether the float counts. Pattern operations
 * loop over the step operations, and these go through the lock operations, so limits and store
 * order are kept in the lower layers. Indices out of range make an edit do nothing and a read
 * return defaults. The arrays hold atomics that are loaded and stored one by one, so no edit here
 * is atomic as a whole.
 */
#include "sequencer/SequencerState.h"

#include <algorithm>

namespace
{
// Has to pass before the indices are cast to size_t: a negative int would turn into a huge index
// and reach far outside the arrays.
bool isStepInRange (int pattern, int row, int step) noexcept
{
    return pattern >= 0 && pattern < SequencerState::numPatterns
        && row >= 0 && row < SequencerState::numRows
        && step >= 0 && step < SequencerState::numSteps;
}

// The parameter limit is the length of the lock list, not the 128 bits the two mask words could
// hold.
bool isLockInRange (int pattern, int row, int step, int parameter) noexcept
{
    return isStepInRange (pattern, row, step) && parameter >= 0 && parameter < SequencerState::numLockParameters;
}

bool isPatternInRange (int pattern) noexcept
{
    return pattern >= 0 && pattern < SequencerState::numPatterns;
}

// Sets or clears one parameter's bit in a step's pair of mask words.
void writeMaskBit (std::atomic<std::uint64_t>& low, std::atomic<std::uint64_t>& high, int parameter, bool on) noexcept
{
    // Parameter 70, for example, lands in the high word at bit 6, since 70 & 63 is 6. The atomic
    // or/and changes that one bit in a single operation, so a simultaneous edit of another
    // parameter in the same word is not lost, as it could be with a separate load and store.
    auto& word = SequencerLockMask::wordOf (parameter, low, high);
    if (on)
        word.fetch_or (SequencerLockMask::bitOf (parameter));
    else
        word.fetch_and (~SequencerLockMask::bitOf (parameter));
}
} // namespace

//==============================================================================
SequencerLockMask SequencerState::getSequencerLockMask (int pattern, int row, int step) const noexcept
{
    if (! isStepInRange (pattern, row, step))
        return {};
    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    return { sequencerLockMaskLow[p][r][s].load(), sequencerLockMaskHigh[p][r][s].load() };
}

// Returns the relative bits as stored. They are not intersected with the lock mask here, so a bit
// means something only where the lock mask has it too; getSequencerLockSnapshot does that masking
// itself.
SequencerLockMask SequencerState::getSequencerRelativeMask (int pattern, int row, int step) const noexcept
{
    if (! isStepInRange (pattern, row, step))
        return {};
    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    return { sequencerRelativeMaskLow[p][r][s].load(), sequencerRelativeMaskHigh[p][r][s].load() };
}

void SequencerState::clearSequencerLocks (int pattern, int row, int step) noexcept
{
    if (! isStepInRange (pattern, row, step))
        return;

    // The values stay: a lock bit set again later brings its old value back.
    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    sequencerLockMaskLow[p][r][s].store (0);
    sequencerRelativeMaskLow[p][r][s].store (0);
    sequencerLockMaskHigh[p][r][s].store (0);
    sequencerRelativeMaskHigh[p][r][s].store (0);
}

// The relative bit is written before setSequencerLockValue raises the lock bit. For a parameter
// that was unlocked, a snapshot taken in between ignores the early relative bit, and one that sees
// the new lock bit finds its kind already in place.
void SequencerState::setSequencerLock (int pattern, int row, int step, int parameter, float value, bool relative) noexcept
{
    if (! isLockInRange (pattern, row, step, parameter))
        return;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    writeMaskBit (sequencerRelativeMaskLow[p][r][s], sequencerRelativeMaskHigh[p][r][s], parameter, relative);
    setSequencerLockValue (pattern, row, step, parameter, value);
}

void SequencerState::setSequencerLockValue (int pattern, int row, int step, int parameter, float value) noexcept
{
    if (! isLockInRange (pattern, row, step, parameter))
        return;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    // The value goes in before its lock bit. A reader that sees the bit then finds this value or a
    // newer one; the other way round it could pick up the float left over from an earlier, cleared
    // lock. The relative bit is not touched, so an existing lock keeps its kind.
    sequencerLockValues[p][r][s][(size_t) parameter].exchange (value);
    writeMaskBit (sequencerLockMaskLow[p][r][s], sequencerLockMaskHigh[p][r][s], parameter, true);
}

void SequencerState::setSequencerLockKind (int pattern, int row, int step, int parameter, float value, bool relative) noexcept
{
    if (! isLockInRange (pattern, row, step, parameter))
        return;

    setSequencerLockValue (pattern, row, step, parameter, value);

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    writeMaskBit (sequencerRelativeMaskLow[p][r][s], sequencerRelativeMaskHigh[p][r][s], parameter, relative);
}

// Drops the two mask bits and leaves the float in place, as clearSequencerLocks does for the whole
// step. Removing a lock that is not set changes nothing.
void SequencerState::removeSequencerLock (int pattern, int row, int step, int parameter) noexcept
{
    if (! isLockInRange (pattern, row, step, parameter))
        return;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    writeMaskBit (sequencerLockMaskLow[p][r][s], sequencerLockMaskHigh[p][r][s], parameter, false);
    writeMaskBit (sequencerRelativeMaskLow[p][r][s], sequencerRelativeMaskHigh[p][r][s], parameter, false);
}

void SequencerState::writeSequencerLocks (int pattern, int row, int step, const SequencerLockSnapshot& locks) noexcept
{
    if (! isStepInRange (pattern, row, step))
        return;

    // The snapshot replaces the step's locks rather than merging with them: without this, locks
    // the snapshot lacks would survive the write.
    clearSequencerLocks (pattern, row, step);

    for (int k = 0; k < numLockParameters; ++k)
        if (locks.isLocked (k))
            setSequencerLockValue (pattern, row, step, k, locks.values[(size_t) k]);

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    for (int k = 0; k < numLockParameters; ++k)
        if (locks.isLocked (k) && locks.isRelative (k))
            writeMaskBit (sequencerRelativeMaskLow[p][r][s], sequencerRelativeMaskHigh[p][r][s], k, true);
}

//==============================================================================
SequencerState::SequencerStepCopy SequencerState::copySequencerStep (int pattern, int row, int step) const noexcept
{
    // An index out of range returns this default-constructed copy, which copySequencerPattern
    // relies on to fill a clipboard for an invalid pattern.
    SequencerStepCopy copy;
    if (! isStepInRange (pattern, row, step))
        return copy;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    copy.hit = sequencerSteps[p][r][s].load();
    copy.velocity = sequencerVelocities[p][r][s].load();
    // The snapshot carries values only for locked parameters, so floats left behind by cleared
    // locks do not travel with a copied step.
    copy.locks = getSequencerLockSnapshot (pattern, row, step);
    return copy;
}

void SequencerState::pasteSequencerStep (int pattern, int row, int step, const SequencerStepCopy& copy) noexcept
{
    if (! isStepInRange (pattern, row, step))
        return;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    sequencerSteps[p][r][s].exchange (copy.hit);
    // A pasted velocity is held between 0.01 and 1, so a copy carrying 0 arrives as 0.01 and one
    // carrying 1.5 as 1.
    sequencerVelocities[p][r][s].exchange (juce::jlimit (0.01f, 1.0f, copy.velocity));
    writeSequencerLocks (pattern, row, step, copy.locks);
}

bool SequencerState::clearSequencerStep (int pattern, int row, int step) noexcept
{
    if (! isStepInRange (pattern, row, step))
        return false;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    // A step counts as used if it differs from the constructor's defaults: no hit, velocity
    // exactly 1 and no lock bits. A step without a hit but with velocity 0.5 is therefore still
    // cleared and reported as a change. Floats kept from old locks do not count.
    const bool used = sequencerSteps[p][r][s].load()
                   || sequencerVelocities[p][r][s].load() != 1.0f
                   || getSequencerLockMask (pattern, row, step).any();
    if (! used)
        return false;

    sequencerSteps[p][r][s].exchange (false);
    sequencerVelocities[p][r][s].exchange (1.0f);
    clearSequencerLocks (pattern, row, step);
    return true;
}

//==============================================================================
void SequencerState::copySequencerPattern (int pattern, const SequencerPatternClipboard& clipboard) const noexcept
{
    // An invalid pattern does not return early: the loops still overwrite every clipboard entry,
    // with length 0 and default steps, so nothing from an earlier copy is left to be pasted.
    const bool valid = isPatternInRange (pattern);

    for (int row = 0; row < numRows; ++row)
    {
        clipboard.lengths[row] = valid ? sequencerLength[(size_t) pattern][(size_t) row].load() : 0;
        for (int step = 0; step < numSteps; ++step)
        {
            const auto copy = copySequencerStep (pattern, row, step);
            clipboard.steps[row][step] = copy.hit;
            clipboard.velocities[row][step] = copy.velocity;
            clipboard.locks[row][step] = copy.locks;
        }
    }
}

void SequencerState::pasteSequencerPattern (int pattern, const SequencerPatternClipboard& clipboard) noexcept
{
    if (! isPatternInRange (pattern))
        return;

    for (int row = 0; row < numRows; ++row)
    {
        // The clipboard's length is limited to the grid before it is stored, while velocities get
        // their own limit in pasteSequencerStep.
        sequencerLength[(size_t) pattern][(size_t) row].exchange (juce::jlimit (0, numSteps, clipboard.lengths[row]));
        for (int step = 0; step < numSteps; ++step)
            pasteSequencerStep (pattern, row, step, { clipboard.steps[row][step], clipboard.velocities[row][step], clipboard.locks[row][step] });
    }
}

bool SequencerState::clearSequencerPattern (int pattern) noexcept
{
    if (! isPatternInRange (pattern))
        return false;

    bool anyCleared = false;
    // The call stands to the left of the ||. With anyCleared first, short-circuiting would skip
    // every step after the first one that was cleared. Row lengths are not changed.
    for (int row = 0; row < numRows; ++row)
        for (int step = 0; step < numSteps; ++step)
            anyCleared = clearSequencerStep (pattern, row, step) || anyCleared;

    // Triggers held back by humanisation belong to the steps just cleared.
    if (anyCleared && pattern == currentPattern.load())
        clearDelayedTriggersRequested.store (true);
    return anyCleared;
}
