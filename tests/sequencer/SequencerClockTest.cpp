/*
 * Runs the processor's sequencer block by block and compares the triggers and MIDI it produces
 * with sample positions worked out by hand. A test sets steps and tempo on a ClockRig, starts it
 * and runs blocks; the rig gathers events in triggers and midi, stamped with positions counted
 * from the first block, and clearSeen drops them without moving the clock. A quarter note has 24
 * ticks and a bar 96, so at 48000 Hz and 120 BPM a tick lasts 1000 samples, the figure behind most
 * expected numbers. The allocation tests call addSequencerMidi themselves and so have to empty the
 * queue and move the play head by hand.
 */
#include "sequencer/ClockTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ClockTesting;

namespace
{
// These are setting numbers, not lengths, and they do not rise with length: 5 is a step of 2
// ticks, 1 of 8, 2 of 6 and 6 of 24.
constexpr int sixteenth = 2, eighthTriplet = 1, thirtySecondTriplet = 5, quarter = 6;
}

//==============================================================================
// Internal clock

TEST (SequencerClock, InternalTicksStayOnTheirExactPositionsForTenMinutes)
{
    struct Case { double sampleRate; float bpm; };
    // The tick lengths are 918.75, about 902.26 and about 2742.86 samples. None is whole, so a
    // clock that added up rounded ticks would drift away over ten minutes.
    for (const auto c : { Case { 44100.0, 120.0f }, Case { 48000.0, 133.0f }, Case { 96000.0, 87.5f } })
    {
        ClockRig rig (c.sampleRate, 1024);
        rig.processor->bpm.store (c.bpm);
        rig.fillRow (0, 0, thirtySecondTriplet);   // a hit every second tick
        rig.start();

        // Uneven blocks, so that ticks land on every kind of block boundary.
        const std::int64_t total = (std::int64_t) (600.0 * c.sampleRate);
        const int blockSizes[] = { 512, 1, 37, 1024, 300, 999 };
        // The last block is cut to what is left, so the run ends exactly at total and the expected
        // count has a sharp limit.
        for (size_t b = 0; rig.samplesRun < total; ++b)
            rig.run ((int) std::min<std::int64_t> (blockSizes[b % 6], total - rig.samplesRun));

        const long double exactTick = (long double) samplesPerTick (c.sampleRate, c.bpm);
        std::int64_t expectedCount = 0;
        // Hit n lies on tick 2n and counts if its rounded sample is before the end. At 44100 Hz
        // and 120 BPM hits are 1837.5 samples apart in 26,460,000 samples: hit 14,399 fits and hit
        // 14,400 lands on the end, which gives 14,400 hits.
        while ((long double) (2 * expectedCount) * exactTick + 0.5L < (long double) total)
            ++expectedCount;

        ASSERT_EQ ((std::int64_t) rig.triggers.size(), expectedCount) << c.sampleRate;
        double worst = 0.0;
        for (size_t j = 0; j < rig.triggers.size(); ++j)
        {
            // The exact position is multiplied out from the index, not summed, so the reference
            // does not gather an error of its own.
            const long double exact = (long double) (2 * j) * exactTick;
            worst = std::max (worst, (double) std::abs ((long double) rig.triggers[j].sample - exact));
        }
        // Rounding to the nearest sample costs half a sample at most; the small extra allows for
        // floating-point error.
        EXPECT_LE (worst, 0.5 + 1.0e-6) << c.sampleRate << " Hz, " << c.bpm << " BPM";
    }
}

TEST (SequencerClock, TicksAt44100And120FallOnTheNearestSample)
{
    ClockRig rig (44100.0, 512);
    rig.fillRow (0, 0, thirtySecondTriplet);
    rig.start();
    rig.runSamples (10000, 512);

    // 918.75 samples per tick: ticks 0, 2, 4, 6 at 0, 1837.5, 3675, 5512.5.
    ASSERT_GE (rig.triggers.size(), 4u);
    EXPECT_EQ (rig.triggers[0].sample, 0);
    // Exact halves go up: 1837.5 becomes 1838 and, two hits later, 5512.5 becomes 5513.
    EXPECT_EQ (rig.triggers[1].sample, 1838);
    EXPECT_EQ (rig.triggers[2].sample, 3675);
    EXPECT_EQ (rig.triggers[3].sample, 5513);
}

TEST (SequencerClock, RestartPutsTickZeroAtSampleZeroOfTheNextBlock)
{
    ClockRig rig (48000.0, 512);
    rig.setStep (0, 0, 0);
    rig.start();
    rig.run (512);
    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_EQ (rig.triggers[0].sample, 0);

    // Together with the first block this ends at sample 144,589, which is 589 samples into tick
    // 144 and halfway through the second bar. A restart that merely waited for the next tick would
    // land at 145,000.
    rig.runSamples (48000 * 3 + 77, 512);   // into the middle of a tick, well past the first bar
    rig.clearSeen();
    rig.processor->sequencerRestartRequested.store (true);
    const auto blockStart = rig.samplesRun;
    // The block is shorter than a tick, so tick 0 is the one tick that can fall in it.
    rig.run (256);

    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_EQ (rig.triggers[0].sample, blockStart);
    // The counters have already moved past tick 0 when the block ends, so they read 1.
    EXPECT_EQ (rig.processor->internalTickCount, 1);
    EXPECT_EQ (rig.processor->tickInBar, 1);
    EXPECT_EQ (rig.processor->internalPpq, 0.0);
}

TEST (SequencerClock, TempoThatIsNotANumberKeepsThePreviousTempo)
{
    for (const float badTempo : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        ClockRig rig (48000.0, 512);
        rig.fillRow (0, 0, thirtySecondTriplet);
        rig.start();
        rig.runSamples (24000, 500);
        // The bad value arrives while the clock is running, at sample 24,000, so there is a good
        // tempo to hold on to. Hits every 2000 samples over 72,000 samples make 36.
        rig.processor->bpm.store (badTempo);
        rig.runSamples (48000, 500);

        // 120 BPM throughout: 1000 samples per tick, a hit every 2000.
        for (size_t j = 0; j < rig.triggers.size(); ++j)
            ASSERT_EQ (rig.triggers[j].sample, (std::int64_t) j * 2000) << j;
        EXPECT_EQ (rig.triggers.size(), 36u);
    }
}

TEST (SequencerClock, TempoChangeKeepsTheMusicalDistanceToTheNextTick)
{
    ClockRig rig (48000.0, 500);
    rig.fillRow (0, 0, thirtySecondTriplet);
    rig.start();
    // What must survive the change is the half tick still to go, not the 500 samples it took at
    // the old tempo. Keeping the samples would put tick 1 at 1000 and tick 2 at 3000 instead of
    // 3500.
    rig.run (500);                    // tick 0 at 0; tick 1 (no hit) half a tick ahead at 1000
    rig.processor->bpm.store (60.0f); // 2000 samples per tick from here: tick 1 at 500 + 1000
    rig.run (500);
    rig.runSamples (8000, 500);

    ASSERT_GE (rig.triggers.size(), 3u);
    EXPECT_EQ (rig.triggers[1].sample, 1500 + 2000);   // tick 2
    EXPECT_EQ (rig.triggers[2].sample, 1500 + 6000);   // tick 4
}

// The rows a block names as hitting in the next block are the rows whose notes the
// next block starts, on either clock.
TEST (SequencerClock, TheLookAheadNamesTheRowsThatHitInTheNextBlock)
{
    for (const bool host : { false, true })
    {
        ClockRig rig (48000.0, 64);
        rig.fillRow (0, 0, sixteenth);
        rig.fillRow (0, 3, eighthTriplet);
        // Switching off the odd steps leaves this row a hit every 16 ticks, so its hits partly
        // fall together with those of row 0 and partly stand alone. The mask is thus tested with
        // one and with several bits.
        for (int s = 1; s < 12; s += 2)
            rig.setStep (0, 3, s, false);
        rig.fillRow (0, 7, quarter);
        rig.processor->sequencerLength[0][7].store (3);
        rig.processor->sequencerResolution[5].store (sixteenth);
        if (host)
        {
            rig.useHost();
            rig.playHead.play (120.0, 0.0);
        }
        rig.start();
        // The first block has no prediction to be checked against; it is run to produce one for
        // the loop.
        rig.run (64);

        int blocksWithHits = 0;
        for (int b = 0; b < 3000; ++b)
        {
            // The mask must be copied before the next run, which replaces it with the prediction
            // for the block after.
            const auto expected = rig.processor->rowsHittingNextBlock;
            const auto before = rig.triggers.size();
            rig.run (64);
            std::uint16_t started = 0;
            // Looking only at triggers added by this block, and only at those that start a note,
            // builds a mask with bit r set for row r.
            for (auto t = before; t < rig.triggers.size(); ++t)
                if (rig.triggers[t].noteOn)
                    started = (std::uint16_t) (started | (1u << rig.triggers[t].row));
            ASSERT_EQ (started, expected) << "block " << b << (host ? ", host" : ", internal");
            blocksWithHits += started != 0 ? 1 : 0;
        }
        // This keeps the test from passing on empty masks. The loop spans 192 ticks, in which row
        // 0 alone hits 32 times.
        EXPECT_GT (blocksWithHits, 30);
    }
}

//==============================================================================
// Host-synced clock

TEST (SequencerClock, HostTicksFollowThePlayHead)
{
    ClockRig rig (48000.0, 512);
    rig.useHost();
    rig.fillRow (0, 0, thirtySecondTriplet);
    // At 90 BPM a tick would last about 1333 samples, so hits every 2000 samples can come only
    // from the host's 120.
    rig.processor->bpm.store (90.0f);   // the host's tempo wins
    rig.playHead.play (120.0, 0.0);
    rig.start();
    rig.runSamples (48000, 480);

    ASSERT_EQ (rig.triggers.size(), 24u);
    for (size_t j = 0; j < rig.triggers.size(); ++j)
        EXPECT_EQ (rig.triggers[j].sample, (std::int64_t) j * 2000) << j;
    EXPECT_TRUE (rig.processor->hostSyncActive);
    // Ticks 0 to 47 have been played; sequencerTick holds the next one.
    EXPECT_EQ (rig.processor->sequencerTick, 48);
}

TEST (SequencerClock, HostJumpToOneAndAHalfQuarterNotesFiresTick36AtSampleZero)
{
    ClockRig rig (48000.0, 512);
    rig.useHost();
    rig.setStep (0, 0, 6, true, 0.5f);   // "1/16": step 6 is tick 36
    rig.playHead.play (120.0, 0.0);
    rig.start();
    rig.runSamples (4800, 480);
    rig.clearSeen();

    // A position of 1.5 quarter notes times 24 is tick 36. Before the jump the clock was between
    // ticks 4 and 5, so the tick has to fire because of the jump and not because a boundary was
    // due.
    rig.playHead.info.setPpqPosition (1.5);
    const auto blockStart = rig.samplesRun;
    rig.run (64);   // shorter than one tick of 1000 samples

    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_EQ (rig.triggers[0].sample, blockStart);
    EXPECT_FLOAT_EQ (rig.triggers[0].velocity, 0.5f);
    EXPECT_EQ (rig.processor->currentSixteenth.load(), 6);
    // sequencerTick is already at the tick after 36, while the two step positions still show step
    // 6, the one that just fired.
    EXPECT_EQ (rig.processor->sequencerTick, 37);
    EXPECT_EQ (rig.processor->sequencerPlayStep[0].load(), 6);
}

TEST (SequencerClock, HostTempoThatIsNotANumberKeepsThePreviousTempo)
{
    ClockRig rig (48000.0, 512);
    rig.useHost();
    rig.fillRow (0, 0, thirtySecondTriplet);
    rig.playHead.play (120.0, 0.0);
    rig.start();
    rig.runSamples (4000, 500);

    // The host goes on at 120 BPM but reports no usable tempo.
    for (int b = 0; b < 16; ++b)
    {
        // With no usable tempo in the play head the position is worked out here from the samples
        // run. At sample 4000 it is 1/6 of a quarter note, which is tick 4, so the host moves on
        // evenly.
        const double ppq = (rig.samplesRun) * 120.0 / (48000.0 * 60.0);
        rig.playHead.info.setBpm (std::numeric_limits<double>::quiet_NaN());
        rig.playHead.info.setPpqPosition (ppq);
        rig.run (500);
    }
    for (size_t j = 0; j < rig.triggers.size(); ++j)
        ASSERT_EQ (rig.triggers[j].sample, (std::int64_t) j * 2000) << j;
    // The first 4000 samples and 16 blocks of 500 make 12,000, with a hit at each multiple of 2000
    // from 0 to 10,000.
    EXPECT_EQ (rig.triggers.size(), 6u);
}

TEST (SequencerClock, HostPositionThatIsNotANumberRunsTheInternalClock)
{
    ClockRig rig (48000.0, 512);
    rig.useHost();
    rig.setStep (0, 0, 0);
    // The host is playing and its tempo is good; the position alone is unusable, and that is
    // enough to fall back to the internal clock.
    rig.playHead.play (120.0, std::numeric_limits<double>::quiet_NaN());
    rig.start();
    rig.run (512);
    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_FALSE (rig.processor->hostSyncActive);
    EXPECT_EQ (rig.processor->internalTickCount, 1);

    // This position is finite, but as a tick number it is far beyond a 64-bit integer, so a test
    // for finite values would not be enough to reject it.
    rig.playHead.info.setPpqPosition (1.0e300);
    rig.run (512);
    EXPECT_FALSE (rig.processor->hostSyncActive);
}

TEST (SequencerClock, HostInThreeFourStillHasBarsOf96Ticks)
{
    ClockRig rig (48000.0, 512);
    rig.useHost();
    rig.playHead.play (120.0, 0.0);
    rig.playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    // Pattern 0 stays empty, so a trigger can come only from pattern 2 after the switch.
    rig.setStep (2, 0, 0);
    rig.start();
    rig.runSamples (1000, 500);
    rig.processor->queuedPattern.store (2);

    rig.runSamples (72 * 1000, 500);   // through tick 72, where a 3/4 bar would end
    EXPECT_EQ (rig.processor->currentPattern.load(), 0);
    // The pattern has changed although tick 96 has not been reached: the switch is made once tick
    // 95 is done, which lets the next bar's first tick read the new pattern.
    rig.runSamples (23 * 1000, 500);   // through tick 95
    EXPECT_EQ (rig.processor->currentPattern.load(), 2);
    rig.run (500);
    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_EQ (rig.triggers[0].sample, 96000);
}

TEST (SequencerClock, HostStopAndStopReleaseHeldNotesAtSampleZero)
{
    for (const bool hostStops : { false, true })
    {
        ClockRig rig (48000.0, 512);
        if (hostStops)
        {
            rig.useHost();
            rig.playHead.play (120.0, 0.0);
        }
        rig.setStep (0, 3, 0);
        rig.start();
        // The note's end is due at tick 1, sample 1000, so at sample 500 it is still held.
        rig.run (500);   // row 3's note starts and is held to the next tick
        ASSERT_EQ (rig.processor->sequencerNotesOn, 1u << 3);

        if (hostStops)
            rig.playHead.info.setIsPlaying (false);
        else
            rig.processor->sequencerPlaying.store (false);
        rig.clearSeen();
        rig.run (500);

        ASSERT_EQ (rig.midi.size(), 1u) << hostStops;
        // The release comes at the first sample of the block in which the stop is seen, not at
        // 1000 where the note would have ended.
        EXPECT_EQ (rig.midi[0].sample, 500);
        EXPECT_EQ (rig.midi[0].status, 0x80);
        EXPECT_EQ (rig.midi[0].note, 39);
        EXPECT_EQ (rig.midi[0].velocity, 0);
        EXPECT_TRUE (rig.triggers.empty());
        EXPECT_EQ (rig.processor->sequencerNotesOn, 0u);

        // A further stopped block must stay silent; the note-off is sent once and its bit in
        // sequencerNotesOn is cleared.
        rig.clearSeen();
        rig.run (500);
        EXPECT_TRUE (rig.midi.empty());
    }
}

//==============================================================================
// Rows and patterns

TEST (SequencerClock, RowOfLengthFiveLoopsOnItsOwnAcrossTheBar)
{
    ClockRig rig (48000.0, 500);
    for (int s = 0; s < 16; ++s)
        rig.setStep (0, 0, s, true, (float) (s + 1) / 100.0f);
    rig.processor->sequencerLength[0][0].store (5);
    rig.start();
    rig.runSamples (2 * 96 * 1000, 500);   // two bars at 1000 samples per tick

    ASSERT_EQ (rig.triggers.size(), 32u);
    for (size_t k = 0; k < rig.triggers.size(); ++k)
    {
        EXPECT_EQ (rig.triggers[k].sample, (std::int64_t) k * 6000);
        // Hit 16 is the first of the second bar. It must play step 16 % 5 = 1 with velocity 0.02;
        // a row reset at the bar would play step 0 with 0.01.
        EXPECT_FLOAT_EQ (rig.triggers[k].velocity, (float) (k % 5 + 1) / 100.0f) << "step " << k;
    }
}

TEST (SequencerClock, PatternSwitchRestartsARowOfLengthFive)
{
    ClockRig rig (48000.0, 500);
    for (int p : { 0, 1 })
        for (int s = 0; s < 16; ++s)
            rig.setStep (p, 0, s, true, (float) (10 * p + s + 1) / 100.0f);
    for (int p : { 0, 1 })
        rig.processor->sequencerLength[(size_t) p][0].store (5);
    rig.start();
    rig.run (500);
    rig.processor->queuedPattern.store (1);
    // With the 500 samples before it this fills the bar exactly, so the three hits that follow
    // belong to pattern 1.
    rig.runSamples (96 * 1000 - 500, 500);
    rig.clearSeen();
    rig.runSamples (3 * 6000, 500);

    EXPECT_EQ (rig.processor->currentPattern.load(), 1);
    EXPECT_EQ (rig.processor->queuedPattern.load(), -1);
    EXPECT_EQ (rig.processor->patternStartTick, 96);
    ASSERT_EQ (rig.triggers.size(), 3u);
    // The new pattern starts its row at step 0, velocity 0.11. A row counted on from the old
    // pattern would start at step 1 with 0.12.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ (rig.triggers[k].velocity, (float) (10 + k + 1) / 100.0f);
}

TEST (SequencerClock, QuarterRowFiresOnTheBeats)
{
    ClockRig rig (48000.0, 500);
    rig.fillRow (0, 5, quarter);
    rig.start();
    // One bar plays the row's first four steps, 24 ticks or 24,000 samples apart.
    rig.runSamples (96 * 1000, 500);

    ASSERT_EQ (rig.triggers.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (rig.triggers[k].sample, (std::int64_t) k * 24000);
        EXPECT_EQ (rig.triggers[k].row, 5);
    }
}

TEST (SequencerClock, SongChainPlaysItsSlotsInOrderAndAQueuedPatternWins)
{
    ClockRig rig (48000.0, 500);
    const int chain[] = { 1, 3, 0, 2 };
    for (int slot = 0; slot < 16; ++slot)
        rig.processor->songChain[(size_t) slot].store (chain[slot % 4]);
    for (int p = 0; p < 4; ++p)
        rig.setStep (p, 0, 0, true, (float) (p + 1) / 10.0f);
    rig.processor->songMode.store (true);

    juce::MidiBuffer play;
    play.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 0);
    // Playback starts here through control note 52 instead of rig.start, and it loads the pattern
    // of slot 0 at once.
    rig.processor->handleMidiControlNotes (play);
    EXPECT_EQ (rig.processor->currentPattern.load(), 1);

    rig.runSamples (4 * 96 * 1000, 500);
    ASSERT_EQ (rig.triggers.size(), 4u);
    for (size_t bar = 0; bar < 4; ++bar)
        EXPECT_FLOAT_EQ (rig.triggers[bar].velocity, (float) (chain[bar] + 1) / 10.0f) << bar;
    // The move to the next slot is made at the end of the fourth bar, so slot 4 is current before
    // its first tick has played.
    EXPECT_EQ (rig.processor->songPosition.load(), 4);

    // A queued pattern wins at the bar end and the song slot stays.
    rig.processor->queuedPattern.store (3);
    rig.runSamples (96 * 1000, 500);
    EXPECT_EQ (rig.processor->currentPattern.load(), 3);
    // Slot 5 also holds pattern 3, so the song position, not the pattern, shows that the queued
    // pattern used up no slot.
    EXPECT_EQ (rig.processor->songPosition.load(), 4);
    rig.runSamples (96 * 1000, 500);
    EXPECT_EQ (rig.processor->songPosition.load(), 5);
    EXPECT_EQ (rig.processor->currentPattern.load(), chain[1]);
}

TEST (SequencerClock, PatternOutsideTheFourTriggersNothing)
{
    for (const int pattern : { -1, 4, -7, 1000 })
    {
        ClockRig rig (48000.0, 500);
        for (int p = 0; p < 4; ++p)
            rig.fillRow (p, 0, sixteenth);
        rig.processor->currentPattern.store (pattern);
        rig.start();
        rig.runSamples (20000, 500);
        EXPECT_TRUE (rig.triggers.empty()) << pattern;
        EXPECT_TRUE (rig.midi.empty()) << pattern;
        // 20,000 samples cover ticks 0 to 19, and tick 19 lies in step 3 at 6 ticks a step.
        EXPECT_EQ (rig.processor->sequencerPlayStep[0].load(), 3) << pattern;   // positions still move
    }
}

TEST (SequencerClock, MutesSolosAndLockOnlySteps)
{
    ClockRig rig (48000.0, 500);
    for (int r : { 0, 1, 2 })
        rig.setStep (0, r, 0);
    rig.processor->sequencerLockMaskLow[0][4][0].store (1u << 3);
    // Row 4 has locks but no step. Its relative mask also has bit 5, for a parameter that is not
    // locked, and the trigger must carry only the relative bits that are locked too.
    rig.processor->sequencerRelativeMaskLow[0][4][0].store ((1u << 3) | (1u << 5));
    rig.processor->sequencerLockValues[0][4][0][3].store (0.25f);
    rig.processor->sequencerMutes[1].store (true);
    rig.start();
    rig.run (500);

    // Triggers of one tick come in row order, and the muted row 1 leaves a gap in it.
    ASSERT_EQ (rig.triggers.size(), 3u);
    EXPECT_EQ (rig.triggers[0].row, 0);
    EXPECT_EQ (rig.triggers[1].row, 2);
    const auto& lockOnly = rig.triggers[2];
    EXPECT_EQ (lockOnly.row, 4);
    EXPECT_FALSE (lockOnly.noteOn);
    EXPECT_EQ (lockOnly.locks.lockedLow, 1u << 3);
    EXPECT_EQ (lockOnly.locks.relativeLow, 1u << 3);
    EXPECT_FLOAT_EQ (lockOnly.locks.values[3], 0.25f);
    EXPECT_EQ (rig.noteOns().size(), 2u);   // a lock-only step sends no note

    ClockRig soloed (48000.0, 500);
    for (int r : { 0, 1, 2 })
        soloed.setStep (0, r, 0);
    soloed.processor->sequencerSolos[1].store (true);
    soloed.processor->sequencerSolos[2].store (true);
    soloed.processor->sequencerMutes[1].store (true);   // a mute wins over a solo
    soloed.start();
    soloed.run (500);
    ASSERT_EQ (soloed.triggers.size(), 1u);
    EXPECT_EQ (soloed.triggers[0].row, 2);
}

TEST (SequencerClock, FullTriggerQueueDropsTriggersButSendsTheirNotes)
{
    // One huge block puts the hits into the queue together, with no chance to empty it between
    // them.
    ClockRig rig (48000.0, 100000);
    rig.processor->bpm.store (240.0f);   // 500 samples per tick
    for (int r = 0; r < 12; ++r)
        rig.fillRow (0, r, thirtySecondTriplet);
    rig.start();
    rig.run (100000);   // 200 ticks, 100 steps per row: 1,200 hits

    EXPECT_EQ (rig.processor->triggerQueueSize, Processor::triggerQueueCapacity);
    // The notes are sent whether or not the trigger found room in the queue, so MIDI out stays
    // complete when sounds are dropped.
    EXPECT_EQ (rig.noteOns().size(), 1200u);
}

//==============================================================================
// MIDI out

TEST (SequencerClock, NoteOnVelocityIsRoundedAndClamped)
{
    struct Case { float velocity; int midi; };
    // The velocity is multiplied by 127, rounded and limited to 0 to 127: 0.5 gives 63.5 and so
    // 64, 0.003 gives 0.38 and so 0, 0.1 gives 12.7 and so 13.
    const Case cases[] = { { 1.0f, 127 }, { 0.5f, 64 }, { 0.003f, 0 }, { 0.1f, 13 }, { 1.7f, 127 }, { -0.4f, 0 } };
    for (const auto c : cases)
    {
        ClockRig rig (48000.0, 500);
        rig.setStep (0, 7, 0, true, c.velocity);
        rig.start();
        rig.run (500);
        const auto ons = rig.noteOns();
        ASSERT_EQ (ons.size(), 1u) << c.velocity;
        // A velocity that rounds to 0 still goes out as a note-on; row 7 is note 36 + 7 = 43.
        EXPECT_EQ (ons[0].status, 0x90);
        EXPECT_EQ (ons[0].note, 43);
        EXPECT_EQ (ons[0].velocity, c.midi) << c.velocity;
    }
}

TEST (SequencerClock, VelocityThatIsNotANumberKeepsTheRowsPreviousOne)
{
    ClockRig rig (48000.0, 500);
    rig.setStep (0, 0, 0, true, 0.5f);
    rig.setStep (0, 0, 1, true, std::numeric_limits<float>::quiet_NaN());
    rig.setStep (0, 1, 0, true, std::numeric_limits<float>::infinity());   // no previous: the default 1
    rig.start();
    // Twelve ticks reach steps 0 and 1 of both rows: row 0 plays twice, and row 1, which has one
    // step set, plays once.
    rig.runSamples (12000, 500);

    const auto row0 = rig.triggersOfRow (0);
    ASSERT_EQ (row0.size(), 2u);
    EXPECT_FLOAT_EQ (row0[1].velocity, 0.5f);
    const auto row1 = rig.triggersOfRow (1);
    ASSERT_EQ (row1.size(), 1u);
    EXPECT_FLOAT_EQ (row1[0].velocity, 1.0f);
    // The MIDI notes use the replaced values too: 0.5 becomes 64 on row 0's note 36, and the
    // default 1 becomes 127 on row 1.
    for (const auto& on : rig.noteOns())
        EXPECT_EQ (on.velocity, on.note == 36 ? 64 : 127);
}

TEST (SequencerClock, EveryNoteLastsToTheNextTickAndARetriggerCutsTheHeldNote)
{
    ClockRig rig (48000.0, 500);
    // Hits on every second tick leave an empty tick after each, where the note-off shows up by
    // itself.
    rig.fillRow (0, 0, thirtySecondTriplet);
    rig.start();
    rig.runSamples (4000, 500);

    // tick 0 on, tick 1 off, tick 2 on, tick 3 off
    ASSERT_GE (rig.midi.size(), 4u);
    EXPECT_EQ (rig.midi[0].status, 0x90); EXPECT_EQ (rig.midi[0].sample, 0);
    EXPECT_EQ (rig.midi[1].status, 0x80); EXPECT_EQ (rig.midi[1].sample, 1000);
    EXPECT_EQ (rig.midi[2].status, 0x90); EXPECT_EQ (rig.midi[2].sample, 2000);
    EXPECT_EQ (rig.midi[3].status, 0x80); EXPECT_EQ (rig.midi[3].sample, 3000);
}

//==============================================================================
// Real time

TEST (SequencerClock, ClockAndControlNotesAllocateNothing)
{
    ClockRig rig (44100.0, 512);
    rig.useHost();
    for (int r = 0; r < 12; ++r)
    {
        // The remainder spreads the rows over settings 0 to 6, so each of these step lengths runs
        // inside the counted loop.
        rig.fillRow (0, r, r % 7);
        rig.processor->humanizeTiming[(size_t) r].store (30);
        rig.processor->humanizeVelocity[(size_t) r].store (50);
    }
    rig.processor->sequencerLockMaskLow[0][0][0].store (1);
    rig.playHead.play (174.0, 0.0);
    rig.start();

    juce::MidiBuffer incoming;
    // Room for the incoming events is made before counting, so the test's own addEvent calls do
    // not show up as allocations.
    incoming.ensureSize (4096);
    rig.run (512);   // settle the first block's work outside the count

    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        incoming.clear();
        const std::uint8_t cc[] = { 0xB0, 64, 100 }, note[] = { 0x90, 38, 90 }, mute[] = { 0x90, 61, 90 };
        incoming.addEvent (cc, 3, 5);
        incoming.addEvent (note, 3, 10);
        if (b % 100 == 0)
            incoming.addEvent (mute, 3, 20);
        rig.processor->handleMidiControlNotes (incoming);

        if (b == 1000)
            rig.playHead.info.setPpqPosition (3.3);   // a jump
        // Nothing takes triggers out of the queue in this loop. Without the reset it would fill
        // up, and the later blocks would test only the path that drops triggers.
        rig.processor->triggerQueueSize = 0;
        rig.sequencerMidi.clear();
        rig.processor->addSequencerMidi (rig.sequencerMidi, 512);
        // The play head is moved by one block's length in quarter notes, about 0.0337 at this
        // tempo. Left where it is, it would report the same position for each block.
        rig.playHead.info.setPpqPosition (*rig.playHead.info.getPpqPosition() + 512 * 174.0 / (44100.0 * 60.0));
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (SequencerClock, SequencerMidiSizeStaysSensibleForAnyRate)
{
    const auto typical = Processor::sequencerMidiBytesPerBlock (48000.0, 512);
    EXPECT_GT (typical, 0u);
    EXPECT_LT (typical, 64u * 1024u);
    // A zero, negative or NaN rate must not reach the size through a division or a conversion to
    // an integer; NaN also fails ordinary range comparisons.
    for (const double rate : { 0.0, -1.0, 1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_LE (Processor::sequencerMidiBytesPerBlock (rate, 512), 64u * 1024u) << rate;
    // At 8000 Hz this block would last more than 37 hours, so the size has to stop at a limit
    // instead of growing with the block.
    EXPECT_LE (Processor::sequencerMidiBytesPerBlock (8000.0, 1 << 30), 16u * 1024u * 1024u);
}

TEST (SequencerClock, FastestHostWithEveryRowBusyFitsTheSizedBuffer)
{
    for (const double rate : { 8000.0, 44100.0 })
    {
        ClockRig rig (rate, 2048);
        rig.useHost();
        for (int r = 0; r < 12; ++r)
        {
            rig.fillRow (0, r, thirtySecondTriplet);
            rig.processor->humanizeTiming[(size_t) r].store (30);
        }
        // At 8000 Hz and 400 BPM a tick is 50 samples, so a block of 2048 holds about 41 ticks.
        // With 12 rows hitting on every second tick that is roughly 240 notes, each with its
        // note-off.
        rig.playHead.play (400.0, 0.0);
        rig.start();
        rig.run (2048);

        TestSupport::AllocationCounter counter;
        for (int b = 0; b < 200; ++b)
        {
            rig.processor->triggerQueueSize = 0;
            rig.sequencerMidi.clear();
            rig.processor->addSequencerMidi (rig.sequencerMidi, 2048);
            rig.playHead.info.setPpqPosition (*rig.playHead.info.getPpqPosition() + 2048 * 400.0 / (rate * 60.0));
        }
        // A buffer too small for such a block would have to grow while events are added, and the
        // counter would see that allocation.
        EXPECT_EQ (counter.count(), 0u) << rate;
    }
}
