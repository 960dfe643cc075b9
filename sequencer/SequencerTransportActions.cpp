/*
 * Turns transport and pattern choices into stores on shared atomics. Outside song mode a choice
 * goes to currentPattern, or to queuedPattern during playback; in song mode it is written into
 * songChain, and a start loads currentPattern from slot 0. Edits to the chain, mutes, solos or
 * mode call markSequenceEdited only when the stored value changed.
 */
#include "sequencer/SequencerState.h"

namespace
{
int wrapSongSlot (int slot) noexcept
{
    // The remainder keeps the sign of slot: -1 stays -1 here, and the next line lifts it to
    // numSongSlots - 1.
    const int wrapped = slot % SequencerState::numSongSlots;
    return wrapped < 0 ? wrapped + SequencerState::numSongSlots : wrapped;
}

bool isPatternInRange (int pattern) noexcept
{
    return pattern >= 0 && pattern < SequencerState::numPatterns;
}

// A toggle is a load followed by an exchange; true when the stored value changed.
bool toggleFlag (std::atomic<bool>& flag) noexcept
{
    const bool toggled = ! flag.load();
    return flag.exchange (toggled) != toggled;
}
} // namespace

int SequencerState::songChainPattern (int slot) const noexcept
{
    return juce::jlimit (0, numPatterns - 1, songChain[(size_t) wrapSongSlot (slot)].load());
}

void SequencerState::selectSequencerPattern (int pattern) noexcept
{
    if (! isPatternInRange (pattern))
        return;

    const bool playing = sequencerPlaying.load();
    if (! songMode.load())
    {
        if (playing)
            queuedPattern.store (pattern);
        else
            currentPattern.store (pattern);
        return;
    }

    // During playback the slot after the current one is rewritten, wrapping from the last to 0;
    // when stopped it is slot 0, where startSequencer begins.
    const int slot = playing ? wrapSongSlot (songPosition.load() + 1) : 0;
    if (songChain[(size_t) slot].exchange (pattern) != pattern)
        markSequenceEdited (false);

    if (playing)
    {
        queuedPattern.store (-1);
    }
    else
    {
        songPosition.store (0);
        currentPattern.store (pattern);
    }
}

bool SequencerState::startSequencer() noexcept
{
    const bool wasPlaying = sequencerPlaying.load();
    currentSixteenth.store (0);
    if (songMode.load())
    {
        songPosition.store (0);
        currentPattern.store (songChainPattern (0));
    }
    // Stored after the rewind, so a thread that sees the playing flag set here also sees the new
    // position and pattern.
    sequencerRestartRequested.store (true);
    sequencerPlaying.store (true);
    return wasPlaying;
}

bool SequencerState::stopSequencer() noexcept
{
    return sequencerPlaying.exchange (false);
}

bool SequencerState::toggleSequencerPlay() noexcept
{
    if (sequencerPlaying.load())
    {
        sequencerPlaying.store (false);
        return false;
    }

    // The result is dropped because it tells whether playback ran before, not whether it runs now.
    startSequencer();
    return true;
}

bool SequencerState::toggleSequencerMute (int row) noexcept
{
    if (row < 0 || row >= numRows)
        return false;

    const bool changed = toggleFlag (sequencerMutes[(size_t) row]);
    if (changed)
        markSequenceEdited (false);
    return changed;
}

bool SequencerState::toggleSequencerSolo (int row) noexcept
{
    if (row < 0 || row >= numRows)
        return false;

    const bool changed = toggleFlag (sequencerSolos[(size_t) row]);
    if (changed)
        markSequenceEdited (false);
    return changed;
}

bool SequencerState::setSongMode (bool song) noexcept
{
    const bool changed = songMode.exchange (song) != song;
    if (changed)
        markSequenceEdited (false);

    // During playback the song position and current pattern are left alone; only the queued
    // pattern is dropped.
    if (song)
    {
        queuedPattern.store (-1);
        if (! sequencerPlaying.load())
        {
            songPosition.store (0);
            currentPattern.store (songChainPattern (0));
        }
    }
    return changed;
}

void SequencerState::stepSongSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numSongSlots)
        return;

    // The slot's value is clamped before the step, so numPatterns - 1 goes on to 0.
    const int next = (songChainPattern (slot) + 1) % numPatterns;
    if (songChain[(size_t) slot].exchange (next) != next)
        markSequenceEdited (false);
}
