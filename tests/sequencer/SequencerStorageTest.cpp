/*
 * Checks the storage that the sequencer's threads share: which members are lock-free, how large
 * the arrays are, what a fresh state holds, and three small calculations built on it. The
 * static_asserts stop the build, while the tests run on a heap-allocated TestSequencer or call
 * static functions of SequencerState. A resolution index is clamped to a step count, and that
 * count bounds the stored row length. Live automation takes a separate path, packed into one
 * 64-bit word and unpacked again. No test relies on state left by another, so their order is free.
 */
#include "sequencer/SequencerState.h"
#include "tests/sequencer/SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
using State = SequencerState;

// decltype of an indexed element such as sequencerSteps[0][0][0] is a reference, which has no
// is_always_lock_free member, so the reference is stripped first. Plain members pass through
// unchanged.
template <typename Member>
constexpr bool isLockFree = std::remove_reference_t<Member>::is_always_lock_free;

// Every element that the audio thread touches is a lock-free atomic.
static_assert (isLockFree<decltype (std::declval<State&>().transportPpq)>);
static_assert (isLockFree<decltype (std::declval<State&>().transportQuarterNotesPerBar)>);
static_assert (isLockFree<decltype (std::declval<State&>().transportPlaying)>);
static_assert (isLockFree<decltype (std::declval<State&>().liveAutomationValue)>);
static_assert (isLockFree<decltype (std::declval<State&>().nextAutomationLaneId)>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerSteps[0][0][0])>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerVelocities[0][0][0])>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerLockMaskLow[0][0][0])>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerLockValues[0][0][0][0])>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerResolution[0])>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerLength[0][0])>);
static_assert (isLockFree<decltype (std::declval<State&>().bpm)>);
static_assert (isLockFree<decltype (std::declval<State&>().sequencerTriggerFlags)>);
static_assert (isLockFree<decltype (std::declval<State&>().songChain[0])>);
static_assert (isLockFree<decltype (std::declval<State&>().automationStore.readers)>);
static_assert (isLockFree<decltype (std::declval<State&>().automationStore.published)>);
// Lock-freedom alone would also hold for a narrower atomic, so the exact type is fixed here as
// well.
static_assert (std::is_same_v<decltype (State::transportPpq), std::atomic<double>>);

static_assert (std::tuple_size_v<std::remove_reference_t<decltype (std::declval<State&>().sequencerLockValues[0][0][0])>> == 104);
// 4 patterns x 12 rows x 48 steps make 2304 steps, and 2304 x 104 lock values make 239616. The
// size check also rules out padding between the nested arrays.
static_assert (sizeof (std::declval<State&>().sequencerLockValues) == 239616 * sizeof (std::atomic<float>));
static_assert (sizeof (std::declval<State&>().sequencerSteps) == 2304 * sizeof (std::atomic<bool>));

TEST (SequencerStorage, FreshStorageHoldsTheDefaults)
{
    // The lock values alone take close to a megabyte at four bytes each, so the state goes on the
    // heap, not on the test's stack.
    const auto state = std::make_unique<TestSequencer>();

    EXPECT_EQ (state->nextAutomationLaneId.load(), 1u);
    EXPECT_EQ (state->transportPpq.load(), 0.0);
    EXPECT_EQ (state->transportQuarterNotesPerBar.load(), 4.0);
    EXPECT_FALSE (state->transportPlaying.load());
    // Zero is the word that decodes to no live value, so a fresh state reports no automation being
    // moved.
    EXPECT_EQ (state->liveAutomationValue.load(), 0u);

    for (int p = 0; p < State::numPatterns; ++p)
        for (int r = 0; r < State::numRows; ++r)
        {
            EXPECT_EQ (state->sequencerLength[(size_t) p][(size_t) r].load(), 0);
            for (int s = 0; s < State::numSteps; ++s)
            {
                // ASSERT ends the test at the first wrong step. EXPECT in these loops could print
                // hundreds of thousands of failures for one wrong default.
                ASSERT_FALSE (state->sequencerSteps[(size_t) p][(size_t) r][(size_t) s].load());
                ASSERT_EQ (state->sequencerVelocities[(size_t) p][(size_t) r][(size_t) s].load(), 1.0f);
                ASSERT_EQ (state->sequencerLockMaskLow[(size_t) p][(size_t) r][(size_t) s].load(), 0u);
                ASSERT_EQ (state->sequencerRelativeMaskLow[(size_t) p][(size_t) r][(size_t) s].load(), 0u);
                ASSERT_EQ (state->sequencerLockMaskHigh[(size_t) p][(size_t) r][(size_t) s].load(), 0u);
                ASSERT_EQ (state->sequencerRelativeMaskHigh[(size_t) p][(size_t) r][(size_t) s].load(), 0u);
                for (const auto& value : state->sequencerLockValues[(size_t) p][(size_t) r][(size_t) s])
                    ASSERT_EQ (value.load(), 0.0f);
            }
        }

    for (int r = 0; r < State::numRows; ++r)
    {
        EXPECT_EQ (state->sequencerResolution[(size_t) r].load(), 2);
        EXPECT_EQ (state->sequencerPlayStep[(size_t) r].load(), 0);
        EXPECT_EQ (state->humanizeVelocity[(size_t) r].load(), 0);
        EXPECT_EQ (state->humanizeTiming[(size_t) r].load(), 0);
        EXPECT_FALSE (state->sequencerMutes[(size_t) r].load());
        EXPECT_FALSE (state->sequencerSolos[(size_t) r].load());
        EXPECT_EQ (state->sequencerTriggerVelocity[(size_t) r].load(), 0.0f);
        // A fresh row plays "1/16": 16 steps per bar, 6 ticks each.
        EXPECT_EQ (state->getEffectiveSequencerLength (0, r), 16);
        EXPECT_EQ (State::ticksPerBar / State::sequencerResolutionSteps (state->sequencerResolution[(size_t) r].load()), 6);
    }

    EXPECT_TRUE (state->automationEnabled.load());
    EXPECT_TRUE (state->humanizeEnabled.load());
    EXPECT_FALSE (state->sequencerPlaying.load());
    EXPECT_FALSE (state->sequencerRestartRequested.load());
    EXPECT_EQ (state->currentPattern.load(), 0);
    EXPECT_EQ (state->currentSixteenth.load(), 0);
    // 0 is a valid pattern index, so an empty queue needs a value outside 0..3.
    EXPECT_EQ (state->queuedPattern.load(), -1);
    EXPECT_EQ (state->bpm.load(), 120.0f);
    EXPECT_EQ (state->sequencerTriggerFlags.load(), 0u);
    EXPECT_FALSE (state->songMode.load());
    for (const auto& slot : state->songChain)
        EXPECT_EQ (slot.load(), 0);
    EXPECT_EQ (state->songPosition.load(), 0);
    EXPECT_FALSE (state->clearDelayedTriggersRequested.load());

    EXPECT_EQ (state->automationStore.revision.load(), 0u);
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE (state->automationStore.published.load(), nullptr);
    EXPECT_TRUE (state->automationStore.published.load()->lanes.empty());
}

// The lock values are not cleared one by one: storage another state wrote all over and
// gave back must still reach the next state as zeros.
TEST (SequencerStorage, LockValuesOfAFreedStateDoNotReachTheNext)
{
    // The state is destroyed at the end of each round, so the next allocation may get the same
    // memory back. The first round may see untouched pages that are zero anyway; the later rounds
    // are the ones likely to meet the 0.5 values.
    for (int round = 0; round < 3; ++round)
    {
        const auto state = std::make_unique<TestSequencer>();
        for (auto& pattern : state->sequencerLockValues)
            for (auto& row : pattern)
                for (auto& step : row)
                {
                    // The check has to come before the writes below, or it would read this round's
                    // own values.
                    for (const auto& value : step)
                        ASSERT_EQ (value.load(), 0.0f) << "round " << round;
                    for (auto& value : step)
                        value.store (0.5f);
                }
    }
}

TEST (SequencerStorage, ResolutionStepsClampTheIndex)
{
    struct Case { int index; int steps; const char* label; };
    const Case cases[] = {
        { 0, 8, "1/8" }, { 1, 12, "1/8T" }, { 2, 16, "1/16" }, { 3, 24, "1/16T" },
        { 4, 32, "1/32" }, { 5, 48, "1/32T" }, { 6, 4, "1/4" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (State::sequencerResolutionSteps (c.index), c.steps) << c.index;
        EXPECT_STREQ (State::sequencerResolutionLabels[(size_t) c.index], c.label);
    }

    // Indices below the table use entry 0, which has 8 steps, and indices above it use entry 6.
    // That last entry has the fewest steps, 4, so a too-large index does not give the finest grid.
    EXPECT_EQ (State::sequencerResolutionSteps (-1), 8);
    EXPECT_EQ (State::sequencerResolutionSteps (-1000), 8);
    EXPECT_EQ (State::sequencerResolutionSteps (7), 4);
    EXPECT_EQ (State::sequencerResolutionSteps (1 << 30), 4);

    // Ticks per step are 96 divided by the step count.
    EXPECT_EQ (State::ticksPerBar / State::sequencerResolutionSteps (6), 24);
    // The seven step counts all divide 96 without a remainder, so integer division gives exact
    // ticks, from 2 for 48 steps up to 24 for 4 steps.
    EXPECT_EQ (State::ticksPerBar / State::sequencerResolutionSteps (5), 2);
    EXPECT_EQ (State::ticksPerBar / State::sequencerResolutionSteps (1), 8);
}

// A stored length counts only within 1..steps; zero, negative and larger values all mean the full
// step count. With 16 steps, 1 and 16 are kept, while 0, -5, 17 and 60 give 16.
TEST (SequencerStorage, EffectiveLengthFollowsTheStoredLengthOnlyWithinTheStepCount)
{
    struct Case { int resolution; int stored; int expected; };
    const Case cases[] = {
        { 6, 16, 4 },   // "1/4" plays 4 steps even with a saved length of 16
        { 6, 3, 3 },
        { 5, 0, 48 },   // "1/32T" can play all 48 steps
        { 5, 48, 48 },
        { 2, 0, 16 },
        { 2, 60, 16 },
        { 2, -5, 16 },
        { 2, 1, 1 },
        { 2, 16, 16 },
        { 2, 17, 16 },
        { 0, 7, 7 },
        { 9, 2, 2 },    // an out-of-table resolution clamps to "1/4"
        { 9, 5, 4 },
    };

    const auto state = std::make_unique<TestSequencer>();
    for (const auto& c : cases)
    {
        // Resolution belongs to the row alone, length to the pattern and row. Both are overwritten
        // for each case, so one state serves the whole table.
        state->sequencerResolution[3].store (c.resolution);
        state->sequencerLength[1][3].store (c.stored);
        EXPECT_EQ (state->getEffectiveSequencerLength (1, 3), c.expected) << c.resolution << " " << c.stored;
        // The static form takes a step count, not a resolution index, and must agree with the
        // member function.
        EXPECT_EQ (State::effectiveSequencerLength (c.stored, State::sequencerResolutionSteps (c.resolution)), c.expected);
    }

    // A pattern outside 0..3 reads as length 0, the full step count.
    state->sequencerResolution[3].store (2);
    state->sequencerLength[0][3].store (5);
    EXPECT_EQ (state->getEffectiveSequencerLength (0, 3), 5);
    EXPECT_EQ (state->getEffectiveSequencerLength (4, 3), 16);
    EXPECT_EQ (state->getEffectiveSequencerLength (-1, 3), 16);
    // An invalid row gives 0, unlike an invalid pattern: the resolution is stored per row, so
    // there is no step count to fall back on.
    EXPECT_EQ (state->getEffectiveSequencerLength (0, 12), 0);
    EXPECT_EQ (state->getEffectiveSequencerLength (0, -1), 0);
}

// The upper 32 bits hold sound * 85 + row + 1 and the lower 32 bits the value scaled to
// 0..16777215. Sound 3, row 18 at 0.25 gives 274 above and 4194303 below. The + 1 keeps 0 free to
// mean that nothing is live, and a single word means a reader cannot pair one target with
// another's value.
TEST (SequencerStorage, LiveAutomationValueKeepsPairAndValueInOneWord)
{
    EXPECT_FALSE (State::decodeLiveAutomationValue (0).has_value());

    struct Case { int sound; int row; float value; };
    const Case cases[] = { { 0, 0, 0.0f }, { 0, 0, 1.0f }, { 3, 18, 0.25f }, { 11, 84, 0.5f }, { 7, 76, 0.999f } };
    for (const auto& c : cases)
    {
        const auto word = State::encodeLiveAutomationValue (c.sound, c.row, c.value);
        EXPECT_EQ (word >> 32, (std::uint64_t) (c.sound * 85 + c.row + 1));
        EXPECT_EQ (word & 0xffffffffu, (std::uint64_t) ((double) c.value * 16777215.0));

        const auto live = State::decodeLiveAutomationValue (word);
        ASSERT_TRUE (live.has_value());
        EXPECT_EQ (live->sound, c.sound);
        EXPECT_EQ (live->targetRow, c.row);
        // Scaling drops the fraction, so a decoded value may be off by up to one step of the
        // scale.
        EXPECT_NEAR (live->value, c.value, 1.0 / 16777215.0);
    }

    // Highest pair: sound 11, row 84 is 1,020.
    EXPECT_EQ (State::encodeLiveAutomationValue (11, 84, 1.0f), (std::uint64_t { 1020 } << 32) | 16777215u);

    // Writers never name pairs outside the table; a damaged word names nothing.
    EXPECT_EQ (State::encodeLiveAutomationValue (12, 0, 0.5f), 0u);
    // Row 85 of sound 0 would be numbered 86, the same as sound 1, row 0, so the row needs its own
    // range check.
    EXPECT_EQ (State::encodeLiveAutomationValue (0, 85, 0.5f), 0u);
    EXPECT_EQ (State::encodeLiveAutomationValue (-1, 0, 0.5f), 0u);
    EXPECT_FALSE (State::decodeLiveAutomationValue (std::uint64_t { 1021 } << 32).has_value());
    // Only the lower half is set here, so the pair number is 0 and the value bits are ignored.
    EXPECT_FALSE (State::decodeLiveAutomationValue (0xffffffffu).has_value());

    // Values are clamped into 0..1 before they are scaled.
    EXPECT_EQ (State::encodeLiveAutomationValue (0, 0, 2.0f) & 0xffffffffu, 16777215u);
    // The mask leaves the pair number out of the comparison, since the whole word is not 0: sound
    // 0, row 0 is numbered 1.
    EXPECT_EQ (State::encodeLiveAutomationValue (0, 0, -1.0f) & 0xffffffffu, 0u);
}
} // namespace
