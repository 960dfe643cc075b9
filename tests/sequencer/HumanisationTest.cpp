/*
 * Checks humanised timing and velocity on two levels: first the plain functions against fixed
 * numbers, then a whole sequencer that a ClockRig runs block by block while recording triggers and
 * MIDI. The rig tests recompute the expected shift of each hit with the same hash the sequencer
 * uses, so they need no stored recordings. In the 44.1 kHz tests a tick is 918.75 samples and a
 * "1/16" step 5512.5. The last tests stop the clock between two blocks, while a shifted hit is
 * still waiting in its slot, and change mutes, solos or the transport there.
 */
#include "sequencer/ClockTestSupport.h"
#include "sequencer/Humanisation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace ClockTesting;

namespace
{
// Values for sequencerResolution, which are indices and not step counts: 2 puts steps 6 ticks
// apart, 5 puts them 2 ticks apart.
constexpr int sixteenth = 2, eighth = 0, thirtySecondTriplet = 5;

// The shift in samples a hit should get: the hash lies in [-1, 1] and is scaled by the range. Row
// 0 at tick 0 hashes to about -0.9483, so with a range of 1323 it comes out 1255 samples early.
int jitter (int row, std::int64_t tick, int range)
{
    return juce::roundToInt (Humanisation::humanizeHash (row, tick, Humanisation::timingStream) * (float) range);
}

// Every row at "1/16" with a hit on every step, humanised by 30 ms and 40 %.
void setUpHumanisedKit (ClockRig& rig, int timing = 30, int velocity = 40)
{
    for (int r = 0; r < 12; ++r)
    {
        rig.processor->sequencerResolution[(size_t) r].store (sixteenth);
        // The stored velocities repeat every four steps as 0.8, 0.75, 0.7, 0.65, so a hit that
        // carried its neighbour's velocity would be noticed.
        for (int s = 0; s < 16; ++s)
            rig.setStep (0, r, s, true, 0.8f - 0.05f * (float) (s % 4));
        // The switch humanizeEnabled is not touched here: the kit relies on it being on in a fresh
        // processor, and tests that want it off store that themselves.
        rig.processor->humanizeTiming[(size_t) r].store (timing);
        rig.processor->humanizeVelocity[(size_t) r].store (velocity);
    }
}

// Velocities are compared exactly, without a tolerance, because a repeated run has to give the
// same bits.
bool sameTriggers (const TriggerSeen& a, const TriggerSeen& b)
{
    return a.sample == b.sample && a.row == b.row && a.velocity == b.velocity && a.noteOn == b.noteOn;
}

// Orders a copy by sample and then by row, so that lists recorded in another order can be compared
// index by index.
std::vector<TriggerSeen> sortedByTime (std::vector<TriggerSeen> triggers)
{
    std::stable_sort (triggers.begin(), triggers.end(), [] (const auto& a, const auto& b)
                      { return std::tie (a.sample, a.row) < std::tie (b.sample, b.row); });
    return triggers;
}
} // namespace

TEST (Humanisation, HashKeepsItsValuesAndUsesTheLowTickBits)
{
    // Pins the hash to known values, negative ticks included. A change to its arithmetic would
    // alter how existing patterns sound, and it fails here first.
    struct Golden { int row; std::int64_t tick; float timing, velocity; };
    const Golden golden[] = {
        { 0, 0, -0.948338866f, 0.636187553f },
        { 0, 1, -0.403297842f, 0.160134673f },
        { 0, 96, -0.0483993292f, -0.597527683f },
        { 0, -1, -0.689179301f, -0.519163549f },
        { 5, 0, 0.512485385f, -0.24812448f },
        { 5, 96, 0.105515718f, -0.554133475f },
        { 11, 1, -0.914648056f, 0.588182092f },
        { 11, -1, 0.451062441f, -0.0518707037f },
    };
    for (const auto& g : golden)
    {
        EXPECT_FLOAT_EQ (Humanisation::humanizeHash (g.row, g.tick, Humanisation::timingStream), g.timing) << g.row << " " << g.tick;
        EXPECT_FLOAT_EQ (Humanisation::humanizeHash (g.row, g.tick, Humanisation::velocityStream), g.velocity) << g.row << " " << g.tick;
    }
    // Ticks that differ only above the low 32 bits hash alike: 2^32 + 7 gives the value of 7.
    EXPECT_EQ (Humanisation::humanizeHash (5, (std::int64_t { 1 } << 32) + 7, Humanisation::timingStream),
               Humanisation::humanizeHash (5, 7, Humanisation::timingStream));

    // Both start outside [-1, 1], so the first value replaces them. Evenly spread values would lie
    // about 0.00002 apart over 100000 draws, so coming within 0.001 of both ends is a mild demand.
    float lowest = 2.0f, highest = -2.0f;
    for (int t = 0; t < 100000; ++t)
    {
        const float u = Humanisation::humanizeHash (t % 12, t, Humanisation::velocityStream);
        lowest = std::min (lowest, u);
        highest = std::max (highest, u);
    }
    EXPECT_GE (lowest, -1.0f);
    EXPECT_LT (lowest, -0.999f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_GT (highest, 0.999f);
}

TEST (Humanisation, TimingRangeForRateTempoAndResolution)
{
    struct Case { int ticksPerStep; double sampleRate; double bpm; int milliseconds; bool on; int range; };
    // The range is the smaller of the wanted time and a cap in ticks, with fractions cut off. At
    // 240 bpm a tick is 459.375 samples, so 30 ms (1323) meets the cap of 909.56 and becomes 909.
    // Negative amounts count as 0.
    const Case cases[] = {
        { 6, 44100.0, 120.0, 30, true, 1323 },   // 30 ms; maxShift 1819
        { 6, 44100.0, 240.0, 30, true, 909 },    // maxShift: 1.98 x 459.375
        { 2, 44100.0, 120.0, 30, true, 900 },    // "1/32T": 0.98 x 918.75, less than a tick
        { 12, 48000.0, 100.0, 10, true, 480 },
        { 6, 44100.0, 120.0, 0, true, 0 },
        { 6, 44100.0, 120.0, 30, false, 0 },     // humanisation off
        { 6, 44100.0, 120.0, 500, true, 1323 },  // out-of-range amounts read as 30 ms
        { 6, 44100.0, 120.0, -5, true, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Humanisation::timingRange (c.ticksPerStep, samplesPerTick (c.sampleRate, c.bpm), c.milliseconds, c.sampleRate, c.on), c.range)
            << c.ticksPerStep << " " << c.sampleRate << " " << c.bpm << " " << c.milliseconds;
}

TEST (Humanisation, VelocityMovesTowardsAHashedMidiVelocity)
{
    for (std::int64_t tick = 0; tick < 500; ++tick)
    {
        // An amount of 0 has to return the stored velocity bit for bit, hence the exact
        // comparison.
        EXPECT_EQ (Humanisation::humanizedVelocity (0.6f, 0, 3, tick), 0.6f);
        const float full = Humanisation::humanizedVelocity (0.6f, 100, 3, tick);
        // At 100 % the result is a whole MIDI velocity divided by 127, so multiplying back must
        // land on an integer.
        const float k = full * 127.0f;
        EXPECT_NEAR (k, std::round (k), 1.0e-4f);
        // The lowest result is 1/127 and not 0, since MIDI reads a note-on with velocity 0 as a
        // note-off.
        EXPECT_GE (full, 1.0f / 127.0f - 1.0e-7f);
        EXPECT_LE (full, 1.0f);
        EXPECT_NEAR (Humanisation::humanizedVelocity (0.6f, 25, 3, tick), 0.75f * 0.6f + 0.25f * full, 1.0e-6f);
    }
}

TEST (Humanisation, HitsSoundLateOrEarlyByTheirOwnTicksJitter)
{
    ClockRig rig (44100.0, 512);
    setUpHumanisedKit (rig);
    rig.start();
    const int bars = 8;
    // The run ends at tick 768, the start of the ninth bar. As a bar's first step is never early,
    // nothing of that bar slips into the count of 16 hits per bar.
    rig.runSamples (tickSample (bars * 96, 44100.0, 120.0), 512);

    const int range = 1323;
    int late = 0, early = 0, barStartsHeldBack = 0;
    for (int r = 0; r < 12; ++r)
    {
        const auto row = rig.triggersOfRow (r);
        ASSERT_EQ (row.size(), (size_t) bars * 16) << r;   // every step sounds exactly once

        // Sorting makes index j the step number. Steps are 5512.5 samples apart and move by at
        // most 1323 each, so two neighbours stay at least 2866 samples apart and cannot change
        // places.
        auto sorted = sortedByTime (row);
        for (size_t j = 0; j < sorted.size(); ++j)
        {
            const std::int64_t tick = (std::int64_t) j * 6;
            const auto onTick = tickSample (tick, 44100.0, 120.0);
            const int d = jitter (r, tick, range);
            SCOPED_TRACE (testing::Message() << "row " << r << " tick " << tick << " jitter " << d);

            EXPECT_TRUE (sorted[j].noteOn);
            EXPECT_FLOAT_EQ (sorted[j].velocity, Humanisation::humanizedVelocity (0.8f - 0.05f * (float) (j % 4), 40, r, tick));

            if (d >= 0)
            {
                // Row 5 at tick 96 has a jitter of 140, so it sounds at 88200 + 140 = 88340.
                EXPECT_EQ (sorted[j].sample, onTick + d);
                late += d > 0 ? 1 : 0;
            }
            else if (tick % 96 == 0)
            {
                // Row 0 at tick 96 has a jitter of -64 and still sounds at 88200, not at 88136.
                EXPECT_EQ (sorted[j].sample, onTick);   // the first step of a bar is never early
                ++barStartsHeldBack;
            }
            else
            {
                EXPECT_NEAR ((double) sorted[j].sample, (double) (onTick + d), 1.0);
                ++early;
            }
        }
    }
    // These counts make sure that each branch above was really taken. A jitter of exactly 0 counts
    // as neither late nor early.
    EXPECT_GT (late, 100);
    EXPECT_GT (early, 100);
    EXPECT_GT (barStartsHeldBack, 5);

    // The notes go out where their triggers are, with their velocities.
    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), rig.triggers.size());
    // Notes are 36 plus the row, so sorting triggers by row and note-ons by note gives the same
    // order and the lists can be walked together.
    auto sortedTriggers = sortedByTime (rig.triggers);
    std::vector<MidiSeen> sortedOns (ons);
    std::stable_sort (sortedOns.begin(), sortedOns.end(), [] (const auto& a, const auto& b)
                      { return std::tie (a.sample, a.note) < std::tie (b.sample, b.note); });
    for (size_t i = 0; i < sortedOns.size(); ++i)
    {
        EXPECT_EQ (sortedOns[i].sample, sortedTriggers[i].sample);
        EXPECT_EQ (sortedOns[i].note, 36 + sortedTriggers[i].row);
        EXPECT_EQ (sortedOns[i].velocity, juce::roundToInt (sortedTriggers[i].velocity * 127.0f));
    }
}

TEST (Humanisation, EarlyNoteIsNotCutByTheTickBeforeItsStep)
{
    ClockRig rig (44100.0, 512);
    setUpHumanisedKit (rig);
    rig.start();
    rig.runSamples (tickSample (4 * 96, 44100.0, 120.0), 512);

    // Each row's note-on is followed by its note-off no earlier than the first tick after its step.
    for (int r = 0; r < 12; ++r)
    {
        // Sample of the note that is still sounding, or -1 for none; 0 would not do as a marker
        // because a hit can fall on sample 0.
        std::int64_t lastOn = -1;
        int steps = 0, offs = 0;
        for (const auto& m : rig.midi)
        {
            if (m.note != 36 + r)
                continue;
            if ((m.status & 0xF0) == 0x90)
            {
                lastOn = m.sample;
                ++steps;
            }
            else if (lastOn >= 0)
            {
                // The count already includes the current note, so the third note-on is step 2 at
                // tick 12. At 1323 samples early it would start near 9702, before tick 11 at
                // 10106, and that tick must not end it: its note-off may come from tick 13 on.
                const std::int64_t stepTick = (std::int64_t) (steps - 1) * 6;
                EXPECT_GE (m.sample, tickSample (stepTick + 1, 44100.0, 120.0)) << "row " << r << " step tick " << stepTick;
                ++offs;
                lastOn = -1;
            }
        }
        EXPECT_EQ (steps, 4 * 16) << r;
        // One note-off may be absent, as the run can end while the last note sounds.
        EXPECT_GE (offs, steps - 1) << r;
    }
}

TEST (Humanisation, IdenticalRunsGiveIdenticalOutputWhateverTheBlocks)
{
    const auto runOnce = [] (int blockSize)
    {
        ClockRig rig (48000.0, 1024);
        setUpHumanisedKit (rig, 25, 70);
        // Rows with 2 ticks per step and with eighths join the "1/16" rows, so different caps on
        // the shift are covered too.
        rig.processor->sequencerResolution[3].store (thirtySecondTriplet);
        rig.processor->sequencerResolution[4].store (eighth);
        rig.start();
        rig.runSamples (48000 * 6, blockSize);
        return rig.triggers;
    };

    // Runs with equal blocks must match even in the order of recording. With blocks of 97 only the
    // sorted lists have to agree, since that order may depend on where the blocks end.
    const auto first = runOnce (512), second = runOnce (512), otherBlocks = sortedByTime (runOnce (97));
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE (sameTriggers (first[i], second[i])) << i;

    const auto sortedFirst = sortedByTime (first);
    ASSERT_EQ (sortedFirst.size(), otherBlocks.size());
    for (size_t i = 0; i < sortedFirst.size(); ++i)
        EXPECT_TRUE (sameTriggers (sortedFirst[i], otherBlocks[i])) << i;
}

TEST (Humanisation, OffKeepsEveryTriggerOnTheGridWithItsStoredVelocity)
{
    ClockRig rig (44100.0, 512);
    setUpHumanisedKit (rig, 30, 100);
    rig.processor->humanizeEnabled.store (false);
    rig.start();
    rig.runSamples (tickSample (2 * 96, 44100.0, 120.0), 512);

    ASSERT_EQ (rig.triggers.size(), 12u * 32u);
    for (const auto& t : rig.triggers)
    {
        // Finds the nearest step, then demands its exact sample: 11025 / 5512.5 gives step 2.
        // Rounding alone would hide a shifted hit.
        const auto step = (std::int64_t) std::lround ((double) t.sample / (6 * 918.75));
        EXPECT_EQ (t.sample, tickSample (step * 6, 44100.0, 120.0));
        EXPECT_FLOAT_EQ (t.velocity, 0.8f - 0.05f * (float) (step % 4));
    }
}

TEST (Humanisation, HitsAtTwoTicksPerStepMoveByLessThanATick)
{
    ClockRig rig (44100.0, 512);
    rig.processor->sequencerResolution[0].store (thirtySecondTriplet);
    for (int s = 0; s < 48; ++s)
        rig.setStep (0, 0, s);
    rig.processor->humanizeTiming[0].store (30);
    rig.start();
    rig.runSamples (tickSample (96, 44100.0, 120.0), 512);

    const auto sorted = sortedByTime (rig.triggers);
    ASSERT_EQ (sorted.size(), 48u);
    // The cap here is 900 samples and steps lie 1837.5 apart, so two neighbours moving towards
    // each other still keep their order and j remains the step number.
    for (size_t j = 0; j < sorted.size(); ++j)
        EXPECT_LT (std::abs ((double) sorted[j].sample - (double) j * 2 * 918.75), 918.75) << j;
}

namespace
{
// The first step tick of row 0 at "1/16", not on a bar line, whose jitter lies in [lowest, highest].
std::int64_t findStepTick (int range, int lowest, int highest)
{
    // Bar lines are skipped because an early hit there is held on its tick. A result of -1 means
    // that no step in 64 bars fits.
    for (std::int64_t tick = 6; tick < 96 * 64; tick += 6)
        if (tick % 96 != 0 && jitter (0, tick, range) >= lowest && jitter (0, tick, range) <= highest)
            return tick;
    return -1;
}
} // namespace

TEST (Humanisation, RowMutedAfterItsNextStepWasFiredEarlyDropsItAndItsOwnTickDecidesAgain)
{
    ClockRig rig (44100.0, 64);
    setUpHumanisedKit (rig, 30, 0);
    // At least 300 samples early leaves several blocks of 64 between the early place and the
    // step's own tick, room to mute and unmute the row in between.
    const auto tick = findStepTick (1323, -800, -300);
    ASSERT_GT (tick, 0);
    rig.start();

    auto& slot = rig.processor->delayedTriggers[0][Processor::earlyTriggerSlot];
    // A pending slot alone could belong to an earlier step, so the tick in the mark is compared as
    // well. The assertion inside ends the loop if the tick arrives without an early trigger.
    while (! (slot.pending && rig.processor->earlyTriggerMarks[0].tick == tick))
    {
        rig.run (64);
        ASSERT_LT (rig.samplesRun, tickSample (tick, 44100.0, 120.0));
    }
    // The offset of a waiting trigger counts from the start of the next block, which is
    // samplesRun.
    const auto earlyAt = rig.samplesRun + slot.trigger.sampleOffset;
    EXPECT_EQ (earlyAt, tickSample (tick, 44100.0, 120.0) + jitter (0, tick, 1323));

    rig.processor->sequencerMutes[0].store (true);
    rig.clearSeen();
    while (rig.samplesRun <= earlyAt)
        rig.run (64);
    // Slot and mark have to go together: the mark ties the early trigger to its tick, and the step
    // gets its second chance at that tick.
    EXPECT_FALSE (slot.pending);
    EXPECT_FALSE (rig.processor->earlyTriggerMarks[0].pending);
    EXPECT_TRUE (rig.triggersOfRow (0).empty());

    // Heard again before its own tick: the step sounds there, on the grid.
    rig.processor->sequencerMutes[0].store (false);
    rig.processor->humanizeEnabled.store (false);
    // Runs one tick past the step, so its own tick is included while the next step, six ticks on,
    // is not.
    rig.runSamples (tickSample (tick + 1, 44100.0, 120.0) - rig.samplesRun, 64);
    const auto row0 = rig.triggersOfRow (0);
    ASSERT_EQ (row0.size(), 1u);
    EXPECT_EQ (row0[0].sample, tickSample (tick, 44100.0, 120.0));
}

TEST (Humanisation, LateTriggerOfARowThatIsNoLongerSoloedIsDropped)
{
    ClockRig rig (44100.0, 64);
    setUpHumanisedKit (rig, 30, 0);
    const auto tick = findStepTick (1323, 400, 1000);
    ASSERT_GT (tick, 0);
    rig.start();

    auto& slot = rig.processor->delayedTriggers[0][Processor::lateTriggerSlot];
    // Stops at most 64 samples after the tick. The hit is at least 400 late, so it has been
    // scheduled but cannot have sounded yet.
    while (rig.samplesRun <= tickSample (tick, 44100.0, 120.0))
        rig.run (64);
    ASSERT_TRUE (slot.pending);
    const auto lateAt = rig.samplesRun + slot.trigger.sampleOffset;
    EXPECT_EQ (lateAt, tickSample (tick, 44100.0, 120.0) + jitter (0, tick, 1323));

    // Soloing row 1 silences row 0 without a mute, and the waiting trigger has to respect that at
    // the moment it falls due.
    rig.processor->sequencerSolos[1].store (true);
    rig.clearSeen();
    while (rig.samplesRun <= lateAt)
        rig.run (64);
    EXPECT_FALSE (slot.pending);
    for (const auto& t : rig.triggers)
        EXPECT_EQ (t.row, 1);
}

TEST (Humanisation, StopAndRestartDropDelayedTriggers)
{
    ClockRig rig (44100.0, 64);
    setUpHumanisedKit (rig, 30, 0);
    const auto tick = findStepTick (1323, 400, 1000);
    rig.start();
    while (rig.samplesRun <= tickSample (tick, 44100.0, 120.0))
        rig.run (64);
    ASSERT_TRUE (rig.processor->delayedTriggers[0][Processor::lateTriggerSlot].pending);

    rig.processor->sequencerRestartRequested.store (true);
    rig.processor->triggerQueueSize = 0;
    rig.sequencerMidi.clear();
    // Calls the sequencer directly for a single sample. The waiting hit is still at least 336
    // samples away, so an empty slot means that the restart dropped it and not that it sounded.
    rig.processor->addSequencerMidi (rig.sequencerMidi, 1);
    EXPECT_FALSE (rig.processor->delayedTriggers[0][Processor::lateTriggerSlot].pending);
}
