/*
 * Checks what the sequencer state's edit and transport functions leave behind in its masks, value
 * arrays, flags and counters. Each test that needs a state makes its own TestSequencer, whose
 * editsMarked and hostNotices tell whether an edit was marked and whether the host was told. A
 * step keeps its locks as bits in two mask words and their values in a separate array, so a value
 * can outlast its bit, and several checks rest on that.
 */
#include "sequencer/SequencerLockMask.h"
#include "sequencer/SequencerState.h"
#include "tests/sequencer/SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using State = SequencerState;

// Parameters on both sides of the word boundary and at the ends of the table.
constexpr int edgeParameters[] = { 0, 63, 64, State::numLockParameters - 1 };

TEST (SequencerLockMask, EachParameterOwnsOneBitOfItsWord)
{
    // Below 64, parameter k is bit k of low; from 64 on it is bit k - 64 of high, so 103 gives bit
    // 39. The indices -1 and 128 lie just outside the two words, and setting them must leave both
    // at 0.
    struct Case { int k; std::uint64_t low, high; };
    const Case cases[] = {
        { 0, 1, 0 },
        { 5, 1u << 5, 0 },
        { 63, std::uint64_t { 1 } << 63, 0 },
        { 64, 0, 1 },
        { 103, 0, std::uint64_t { 1 } << 39 },
        { 127, 0, std::uint64_t { 1 } << 63 },
        { -1, 0, 0 },
        { 128, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SequencerLockMask mask;
        mask.set (c.k);
        EXPECT_EQ (mask.low, c.low) << c.k;
        EXPECT_EQ (mask.high, c.high) << c.k;
        EXPECT_EQ (mask.test (c.k), c.low != 0 || c.high != 0) << c.k;
        EXPECT_EQ (mask.count(), mask.any() ? 1 : 0) << c.k;

        mask.clear (c.k);
        EXPECT_FALSE (mask.any()) << c.k;
    }
}

TEST (SequencerLockMask, NextFromWalksTheMembersInOrderAcrossTheWords)
{
    SequencerLockMask mask;
    for (int k : { 3, 63, 64, 103 })
        mask.set (k);

    std::vector<int> walked;
    // nextFrom includes its argument, so the walk goes on from k + 1; passing k would return the
    // same member without end. Here nextFrom (4) gives 63, nextFrom (64) gives 64, and nextFrom
    // (104) gives capacity, which ends the loop.
    for (int k = mask.nextFrom (0); k < SequencerLockMask::capacity; k = mask.nextFrom (k + 1))
        walked.push_back (k);
    EXPECT_EQ (walked, (std::vector<int> { 3, 63, 64, 103 }));
    EXPECT_EQ (mask.nextFrom (104), SequencerLockMask::capacity);
    EXPECT_EQ (SequencerLockMask {}.nextFrom (0), SequencerLockMask::capacity);
}

//==============================================================================
struct LockState
{
    bool locked = false;
    bool relative = false;
    float value = 0.0f;
};

// Reads the value straight from the storage array, as a snapshot shows 0 for an unlocked parameter
// and would hide a value left behind by a removal.
LockState lockOf (const State& state, int k, int pattern = 1, int row = 2, int step = 3)
{
    return { state.getSequencerLockMask (pattern, row, step).test (k),
             state.getSequencerRelativeMask (pattern, row, step).test (k),
             state.sequencerLockValues[(size_t) pattern][(size_t) row][(size_t) step][(size_t) k].load() };
}

TEST (SequencerLockWrites, EachWriteLeavesTheLockItNames)
{
    enum class Op { set, setValue, setKind, remove };
    struct Case
    {
        // setValue takes no kind, and remove takes neither value nor kind, so those columns have
        // no effect in their rows.
        Op op;
        float value;
        bool relative;
        LockState expected;
    };

    // One lock taken through its life; each row starts from the one before.
    const Case life[] = {
        { Op::set, 2.0f, true, { true, true, 2.0f } },
        { Op::setValue, 3.0f, false, { true, true, 3.0f } },   // the kind stays
        { Op::set, 4.0f, false, { true, false, 4.0f } },       // a rewrite may change the kind
        { Op::setKind, -1.0f, true, { true, true, -1.0f } },
        { Op::setKind, 5.0f, false, { true, false, 5.0f } },
        { Op::set, 6.0f, true, { true, true, 6.0f } },
        { Op::remove, 0.0f, false, { false, false, 6.0f } },   // the value stays behind
    };

    for (const int k : edgeParameters)
    {
        // One state serves all rows of a parameter, since they build on each other, but a lock
        // left from another parameter would upset the check of the other bits.
        const auto state = std::make_unique<TestSequencer>();
        for (const auto& c : life)
        {
            switch (c.op)
            {
                case Op::set:      state->setSequencerLock (1, 2, 3, k, c.value, c.relative); break;
                case Op::setValue: state->setSequencerLockValue (1, 2, 3, k, c.value); break;
                case Op::setKind:  state->setSequencerLockKind (1, 2, 3, k, c.value, c.relative); break;
                case Op::remove:   state->removeSequencerLock (1, 2, 3, k); break;
            }

            const auto now = lockOf (*state, k);
            EXPECT_EQ (now.locked, c.expected.locked) << k;
            EXPECT_EQ (now.relative, c.expected.relative) << k;
            EXPECT_EQ (now.value, c.expected.value) << k;

            // No other bit of the step moves.
            SequencerLockMask others = state->getSequencerLockMask (1, 2, 3);
            others.clear (k);
            SequencerLockMask otherRelatives = state->getSequencerRelativeMask (1, 2, 3);
            otherRelatives.clear (k);
            EXPECT_FALSE (others.any() || otherRelatives.any()) << k;
        }
        EXPECT_EQ (state->editsMarked, 0) << "writing storage is not marking the edit";
    }
}

TEST (SequencerLockWrites, OutOfRangeWritesTouchNothing)
{
    const auto state = std::make_unique<TestSequencer>();
    // The first step and the last one in the store. Clamping a bad index instead of refusing it
    // would hit them: pattern -1 would become 0, and parameter 104 would become 103.
    state->setSequencerLock (0, 0, 0, 10, 1.5f, true);
    state->setSequencerLock (3, 11, 47, 103, 2.5f, false);

    struct Case { int pattern, row, step, parameter; };
    // Parameter 104 still fits the masks, whose capacity is 128, but a step has values for 0 to
    // 103 alone, so the writes need the limit of the table and not that of the mask.
    const Case cases[] = { { 4, 0, 0, 10 }, { -1, 0, 0, 10 }, { 0, 12, 0, 10 }, { 0, 0, 48, 10 },
                           { 0, 0, 0, 104 }, { 0, 0, 0, -1 }, { 3, 11, 47, 104 } };
    for (const auto& c : cases)
    {
        state->setSequencerLock (c.pattern, c.row, c.step, c.parameter, 9.0f, false);
        state->setSequencerLockValue (c.pattern, c.row, c.step, c.parameter, 9.0f);
        state->setSequencerLockKind (c.pattern, c.row, c.step, c.parameter, 9.0f, false);
        state->removeSequencerLock (c.pattern, c.row, c.step, c.parameter);
    }

    const auto first = lockOf (*state, 10, 0, 0, 0);
    EXPECT_TRUE (first.locked && first.relative);
    EXPECT_EQ (first.value, 1.5f);
    const auto last = lockOf (*state, 103, 3, 11, 47);
    EXPECT_TRUE (last.locked);
    EXPECT_EQ (last.value, 2.5f);
    EXPECT_EQ (state->getSequencerLockMask (0, 0, 0).count() + state->getSequencerLockMask (3, 11, 47).count(), 2);
}

//==============================================================================
TEST (SequencerStepEdits, APastedStepReplacesTheTargetAndClearingKeepsLockValues)
{
    const auto state = std::make_unique<TestSequencer>();
    state->sequencerSteps[0][1][2] = true;
    state->sequencerVelocities[0][1][2] = 0.4f;
    state->setSequencerLock (0, 1, 2, 63, 7.0f, true);
    state->setSequencerLock (0, 1, 2, 64, 8.0f, false);

    // The target has a lock of its own, which the paste must not keep.
    state->setSequencerLock (2, 5, 9, 10, 1.0f, true);

    auto copy = state->copySequencerStep (0, 1, 2);
    // A paste does not store a velocity of 0; the target is expected to get 0.01.
    copy.velocity = 0.0f;
    state->pasteSequencerStep (2, 5, 9, copy);

    EXPECT_TRUE (state->sequencerSteps[2][5][9].load());
    EXPECT_EQ (state->sequencerVelocities[2][5][9].load(), 0.01f);
    const auto pasted = state->getSequencerLockSnapshot (2, 5, 9);
    // Parameter 63 is the top bit of low and 64 the first bit of high, hence the 1. Bit 10 is gone
    // because the target's own lock was replaced. The relative mask has 0 in high, as 64 was
    // locked absolutely.
    EXPECT_EQ (pasted.locked(), (SequencerLockMask { std::uint64_t { 1 } << 63, 1 }));
    EXPECT_EQ (pasted.relative(), (SequencerLockMask { std::uint64_t { 1 } << 63, 0 }));
    EXPECT_EQ (pasted.values[63], 7.0f);
    EXPECT_EQ (pasted.values[64], 8.0f);

    // The result tells whether something changed, so the second call, on a step already empty,
    // gives false.
    EXPECT_TRUE (state->clearSequencerStep (2, 5, 9));
    EXPECT_FALSE (state->clearSequencerStep (2, 5, 9));
    EXPECT_FALSE (state->sequencerSteps[2][5][9].load());
    EXPECT_EQ (state->sequencerVelocities[2][5][9].load(), 1.0f);
    EXPECT_FALSE (state->getSequencerLockMask (2, 5, 9).any());
    EXPECT_FALSE (state->getSequencerRelativeMask (2, 5, 9).any());
    EXPECT_EQ (state->sequencerLockValues[2][5][9][64].load(), 8.0f);

    // Outside the store a copy is an empty step and a paste writes nothing.
    const auto outside = state->copySequencerStep (4, 0, 0);
    EXPECT_FALSE (outside.hit);
    EXPECT_EQ (outside.velocity, 1.0f);
    EXPECT_FALSE (outside.locks.hasLocks());
    state->pasteSequencerStep (0, 12, 0, copy);
    EXPECT_FALSE (state->clearSequencerStep (0, 0, 48));
}

TEST (SequencerStepEdits, ClearingAPatternDropsDelayedTriggersOnlyWhenItPlaysAndChanged)
{
    // Triggers are dropped when the cleared pattern is the current one and had content. The second
    // row changes pattern 1 while 0 is current, the third finds nothing to clear, and in the last
    // pattern 4 does not exist.
    struct Case { int cleared, current; bool filled; bool changed; bool dropsTriggers; };
    const Case cases[] = {
        { 1, 1, true, true, true },
        { 1, 0, true, true, false },
        { 1, 1, false, false, false },
        { 4, 1, true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto state = std::make_unique<TestSequencer>();
        state->currentPattern = c.current;
        if (c.filled)
            state->setSequencerLock (1, 11, 47, 100, 1.0f, false);

        EXPECT_EQ (state->clearSequencerPattern (c.cleared), c.changed) << c.cleared << c.current;
        EXPECT_EQ (state->clearDelayedTriggersRequested.load(), c.dropsTriggers) << c.cleared << c.current;
        // The lock sits on the last row and step, so a clear that stopped short would leave it. It
        // must survive in the pattern 4 row.
        EXPECT_EQ (state->getSequencerLockMask (1, 11, 47).any(), c.filled && ! c.changed);
    }
}

//==============================================================================
TEST (SequencerTransportActions, PatternSelectionByModeAndPlayState)
{
    struct Case
    {
        bool song, playing;
        int songPosition, chainBefore;
        // Values expected after the call; slot is the chain entry to look at, and chainBefore is
        // put into that entry beforehand. Stopped in song mode, the choice goes into slot 0 and
        // the position returns to 0. While playing, it goes into the slot after the current one,
        // from position 5 into slot 6, and the position stays.
        int current, queued, slot, slotValue, position;
        int edits;
    };
    // Pattern 2 chosen, from current pattern 0 and queued pattern 3.
    const Case cases[] = {
        { false, false, 5, 0, 2, 3, 0, 0, 5, 0 },
        { false, true, 5, 0, 0, 2, 0, 0, 5, 0 },
        { true, false, 5, 0, 2, 3, 0, 2, 0, 1 },
        { true, false, 5, 2, 2, 3, 0, 2, 0, 0 },   // the slot already held it
        { true, true, 5, 0, 0, -1, 6, 2, 5, 1 },
        { true, true, 15, 0, 0, -1, 0, 2, 15, 1 }, // after slot 16 comes slot 1
    };

    for (const auto& c : cases)
    {
        const auto state = std::make_unique<TestSequencer>();
        state->songMode = c.song;
        state->sequencerPlaying = c.playing;
        state->songPosition = c.songPosition;
        // Starting from 3 tells three outcomes apart: 3 means the queue was left alone, 2 that it
        // took the choice, and -1 that it was emptied, as happens while a song plays.
        state->queuedPattern = 3;
        state->songChain[(size_t) c.slot] = c.chainBefore;

        state->selectSequencerPattern (2);

        const auto where = testing::Message() << "song " << c.song << " playing " << c.playing << " position " << c.songPosition;
        EXPECT_EQ (state->currentPattern.load(), c.current) << where;
        EXPECT_EQ (state->queuedPattern.load(), c.queued) << where;
        EXPECT_EQ (state->songChain[(size_t) c.slot].load(), c.slotValue) << where;
        EXPECT_EQ (state->songPosition.load(), c.position) << where;
        EXPECT_EQ (state->editsMarked, c.edits) << where;
        EXPECT_EQ (state->hostNotices, 0) << where;
    }
}

TEST (SequencerTransportActions, StartingInSongModePlaysTheFirstSlotsPatternClamped)
{
    const auto state = std::make_unique<TestSequencer>();
    state->songMode = true;
    state->songPosition = 9;
    state->currentSixteenth = 7;

    // A slot holding a pattern that does not exist plays the nearest one that does.
    state->songChain[0] = 9;
    EXPECT_EQ (state->songChainPattern (0), 3);
    state->songChain[0] = -2;
    EXPECT_EQ (state->songChainPattern (0), 0);
    state->songChain[0] = 2;

    EXPECT_TRUE (state->toggleSequencerPlay());
    EXPECT_TRUE (state->sequencerPlaying.load());
    // exchange reads the request and lowers it, so the next start has to raise it again and the
    // check after the stop cannot see an old request.
    EXPECT_TRUE (state->sequencerRestartRequested.exchange (false));
    EXPECT_EQ (state->currentPattern.load(), 2);
    EXPECT_EQ (state->songPosition.load(), 0);
    EXPECT_EQ (state->currentSixteenth.load(), 0);

    // Start while playing restarts; a toggle while playing only stops.
    state->currentSixteenth = 5;
    EXPECT_TRUE (state->startSequencer());
    EXPECT_TRUE (state->sequencerRestartRequested.exchange (false));
    EXPECT_EQ (state->currentSixteenth.load(), 0);

    state->currentSixteenth = 5;
    // The result is the new play state: true for the start above, false here. Stopping leaves
    // currentSixteenth at 5; going back to 0 belongs to starting.
    EXPECT_FALSE (state->toggleSequencerPlay());
    EXPECT_FALSE (state->sequencerPlaying.load());
    EXPECT_FALSE (state->sequencerRestartRequested.load());
    EXPECT_EQ (state->currentSixteenth.load(), 5);
    EXPECT_FALSE (state->stopSequencer());

    EXPECT_EQ (state->editsMarked, 0);
    EXPECT_EQ (state->hostNotices, 0);
}

TEST (SequencerTransportActions, MuteAndSoloTogglesMarkTheEditWithoutTellingTheHost)
{
    const auto state = std::make_unique<TestSequencer>();

    EXPECT_TRUE (state->toggleSequencerMute (0));
    EXPECT_TRUE (state->toggleSequencerSolo (11));
    // True again although the mute goes back off: the result says that the row was toggled, not
    // what its new state is. Rows 12 and -1 are refused without a mark, so three toggles leave 3
    // marks.
    EXPECT_TRUE (state->toggleSequencerMute (0));
    EXPECT_FALSE (state->toggleSequencerMute (12));
    EXPECT_FALSE (state->toggleSequencerSolo (-1));

    EXPECT_FALSE (state->sequencerMutes[0].load());
    EXPECT_TRUE (state->sequencerSolos[11].load());
    EXPECT_EQ (state->editsMarked, 3);
    EXPECT_EQ (state->hostNotices, 0);
}
} // namespace
