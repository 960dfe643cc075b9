/*
 * Checks how a set of automation lanes is published and how a parameter's automated value is read
 * back. The first tests pass lanes to setAutomationLanes and inspect the store's copy: ids must be
 * unique and in range, and targets and shapes are normalised. The id counter carries over from one
 * publication to the next, so the order of calls matters within a test. The fixture tests then
 * place offsets straight into the sequencer state and read the result through
 * getAutomationUnderlyingValue, without running any audio.
 */
#include "tests/sequencer/SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using DSP::AutomationLane;

AutomationLane laneWithId (std::uint64_t id, const char* parameter = "filterCutoff")
{
    AutomationLane lane;
    lane.id = id;
    lane.parameter = parameter;
    return lane;
}

// Ids come back in lane order, so tests can compare them by position with the lanes they passed
// in.
std::vector<std::uint64_t> publishedIds (const SequencerState& state)
{
    std::vector<std::uint64_t> ids;
    for (const auto& lane : state.automationStore.copyCurrentLanes())
        ids.push_back (lane.id);
    return ids;
}

TEST (AutomationLanesPublication, DuplicateAndZeroIdsGetFreshOnes)
{
    const auto state = std::make_unique<TestSequencer>();
    state->setAutomationLanes ({ laneWithId (7), laneWithId (7), laneWithId (0), laneWithId (3) });

    const auto ids = publishedIds (*state);
    ASSERT_EQ (ids.size(), 4u);
    EXPECT_EQ (ids[0], 7u);     // the first lane with an id keeps it
    EXPECT_EQ (ids[1], 8u);     // the counter was raised above every kept id first
    EXPECT_EQ (ids[2], 9u);
    EXPECT_EQ (ids[3], 3u);
    // Ids 7 and 3 are kept, which puts the counter at 8; the second 7 and the 0 then take 8 and 9,
    // leaving 10 as the next free id.
    EXPECT_EQ (state->nextAutomationLaneId.load(), 10u);
    EXPECT_EQ (state->automationStore.revision.load(), 1u);
}

TEST (AutomationLanesPublication, IdsOutsideTheKeptRangeAreRenumbered)
{
    // With this id kept, the counter moves to 2^63 - 1, which is still the largest value a signed
    // 64-bit integer can hold.
    constexpr std::uint64_t largestKept = (std::uint64_t { 1 } << 63) - 2;

    struct Case { std::uint64_t id; bool kept; };
    // The cases sit on both sides of each limit. The -5 case turns into 2^64 - 5 as an unsigned
    // number, so it falls far above the range rather than below it.
    const Case cases[] = {
        { 1, true }, { 12345, true }, { largestKept, true },
        { 0, false }, { largestKept + 1, false }, { std::uint64_t { 1 } << 63, false },
        { static_cast<std::uint64_t> (std::int64_t { -5 }), false }, { std::numeric_limits<std::uint64_t>::max(), false },
    };

    for (const auto& c : cases)
    {
        const auto state = std::make_unique<TestSequencer>();
        state->setAutomationLanes ({ laneWithId (c.id) });
        const auto ids = publishedIds (*state);
        ASSERT_EQ (ids.size(), 1u);
        if (c.kept)
        {
            EXPECT_EQ (ids[0], c.id);
            EXPECT_EQ (state->nextAutomationLaneId.load(), c.id + 1);
        }
        else
        {
            EXPECT_EQ (ids[0], 1u) << c.id;
            EXPECT_EQ (state->nextAutomationLaneId.load(), 2u);
        }
    }
}

TEST (AutomationLanesPublication, CounterNeverGoesDownAndIdsAreNotReused)
{
    const auto state = std::make_unique<TestSequencer>();
    state->nextAutomationLaneId.store (100);

    state->setAutomationLanes ({ laneWithId (5), laneWithId (0) });
    // Id 5 is kept although it lies below the counter, and it does not pull the counter down: the
    // zero lane still gets 100.
    EXPECT_EQ (publishedIds (*state), (std::vector<std::uint64_t> { 5, 100 }));
    EXPECT_EQ (state->nextAutomationLaneId.load(), 101u);

    state->setAutomationLanes ({ laneWithId (0), laneWithId (0) });
    EXPECT_EQ (publishedIds (*state), (std::vector<std::uint64_t> { 101, 102 }));

    // A kept id above the counter lifts it first: 500 moves it from 103 to 501, the zero lane
    // takes 501 and 502 is next.
    state->setAutomationLanes ({ laneWithId (500), laneWithId (0) });
    EXPECT_EQ (publishedIds (*state), (std::vector<std::uint64_t> { 500, 501 }));
    EXPECT_EQ (state->nextAutomationLaneId.load(), 502u);

    // An empty set is a publication too: it removes the lanes and raises the revision, but the
    // counter keeps its place so that old ids do not return.
    state->setAutomationLanes ({});
    EXPECT_TRUE (publishedIds (*state).empty());
    EXPECT_EQ (state->nextAutomationLaneId.load(), 502u);
    EXPECT_EQ (state->automationStore.revision.load(), 4u);
}

TEST (AutomationLanesPublication, TargetsAreResolvedByExactIdAndLanesCleaned)
{
    const auto state = std::make_unique<TestSequencer>();

    // Differs from the real id in the case of one letter, which is enough to leave it without a
    // target.
    auto unknown = laneWithId (1, "FilterCutoff");
    auto comb = laneWithId (2, "metalCombFrequency12");
    // Out-of-range values on purpose: sound 40 is brought down to 11, a length of 0 bars up to
    // 1/1024, and the points, given in reverse, are sorted by position.
    comb.sound = 40;
    comb.bars = 0.0;
    comb.points = { { 0.9, 0.1f }, { 0.1, 0.9f } };
    auto notTarget = laneWithId (3, "metalCombLevel4");
    auto wrongIndex = laneWithId (4, "oscWaveform");
    // A stale index supplied by the caller must not survive; it is replaced by the one found from
    // the parameter id.
    wrongIndex.targetIndex = 60;
    auto empty = laneWithId (5, "");

    state->setAutomationLanes ({ unknown, comb, notTarget, wrongIndex, empty });
    const auto lanes = state->automationStore.copyCurrentLanes();
    ASSERT_EQ (lanes.size(), 5u);

    EXPECT_EQ (lanes[0].targetIndex, -1);       // kept in the set, ignored by the audio thread
    EXPECT_EQ (lanes[1].targetIndex, 63);
    EXPECT_EQ (lanes[2].targetIndex, -1);
    EXPECT_EQ (lanes[3].targetIndex, 5);
    EXPECT_EQ (lanes[4].targetIndex, -1);

    EXPECT_EQ (lanes[1].sound, 11);
    EXPECT_EQ (lanes[1].bars, 1.0 / 1024.0);
    EXPECT_EQ (lanes[1].points.front().position, 0.1);
    // Holds for the four lanes built without setting points as well, so a reader can take the
    // first point without checking.
    for (const auto& lane : lanes)
        EXPECT_FALSE (lane.points.empty());

    // The raw pointer offered to readers must refer to the same set that the store currently owns.
    EXPECT_EQ (state->automationStore.published.load(), state->automationStore.current.get());
}

//==============================================================================
struct AutomationUnderlyingValue : ::testing::Test
{
    std::unique_ptr<TestSequencer> state = std::make_unique<TestSequencer>();
    juce::RangedAudioParameter* cutoff = nullptr;
    juce::RangedAudioParameter* bus = nullptr;
    juce::RangedAudioParameter* combLevel = nullptr;

    // Sound indices start at 0 while the id prefixes start at 1, so index 3 goes with "s04_". Just
    // the cutoff and the bus are entered in the target table; the comb levels can be reached by id
    // alone.
    void SetUp() override
    {
        auto& host = state->parameters;
        cutoff = host.add ("s04_filterCutoff", TestParameters::range (20.0f, 20000.0f, 1.0f, 0.3f), 20000.0f);
        bus = host.addInt ("s04_outputBus", 1, 12, 1);
        combLevel = host.add ("s04_metalCombLevel4", TestParameters::range (0.0f, 1.0f, 0.01f), 1.0f);
        host.add ("s10_metalCombLevel4", TestParameters::range (0.0f, 1.0f, 0.01f), 0.25f);

        state->targetParameters[3][(size_t) DSP::findAutomationTarget ("filterCutoff")] = cutoff;
        state->targetParameters[3][(size_t) DSP::findAutomationTarget ("outputBus")] = bus;
    }

    float valueOf (int sound, const juce::String& id) const { return state->getAutomationUnderlyingValue (sound, id); }
};

TEST_F (AutomationUnderlyingValue, TargetsIncludeTheLatestBlocksOffset)
{
    TestParameters::set (*cutoff, 1000.0f);
    EXPECT_NEAR (valueOf (3, "filterCutoff"), 1000.0f, 0.5f);

    const auto row = (size_t) DSP::findAutomationTarget ("filterCutoff");
    state->offsets[3][row] = 0.1f;
    // The offset is in normalised units: it is added to the 0 to 1 value and the sum is converted
    // back, so the skewed range makes the step in Hz depend on the starting point.
    EXPECT_NEAR (valueOf (3, "filterCutoff"), cutoff->convertFrom0to1 (cutoff->getValue() + 0.1f), 1.0e-3f);

    state->offsets[3][row] = 5.0f;                  // clamped to the top of the range
    EXPECT_EQ (valueOf (3, "filterCutoff"), 20000.0f);
    state->offsets[3][row] = -5.0f;
    EXPECT_EQ (valueOf (3, "filterCutoff"), 20.0f);
    // A NaN offset counts as no offset, so the parameter's own value comes back.
    state->offsets[3][row] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NEAR (valueOf (3, "filterCutoff"), 1000.0f, 0.5f);

    // A bus at normalised 0.5 plus a lane at 0.9 (offset 0.8) plays bus 12.
    bus->setValueNotifyingHost (0.5f);
    // 0.5 + 0.8 = 1.3 is clamped to 1.0, the top of the 1 to 12 range.
    state->offsets[3][(size_t) DSP::findAutomationTarget ("outputBus")] = 0.8f;
    EXPECT_EQ (valueOf (3, "outputBus"), 12.0f);
}

TEST_F (AutomationUnderlyingValue, OtherParametersAreReadFromTheTree)
{
    TestParameters::set (*combLevel, 0.37f);
    EXPECT_FLOAT_EQ (valueOf (3, "metalCombLevel4"), 0.37f);
    EXPECT_FLOAT_EQ (valueOf (9, "metalCombLevel4"), 0.25f);     // "s10_" is padded to two digits
}

TEST_F (AutomationUnderlyingValue, FailuresReadAsZero)
{
    EXPECT_EQ (valueOf (3, "noiseFilterEnv"), 0.0f);             // no host parameter
    EXPECT_EQ (valueOf (-1, "filterCutoff"), 0.0f);
    // Valid sounds run from 0 to 11, so this and the -1 above are the nearest indices outside.
    EXPECT_EQ (valueOf (12, "filterCutoff"), 0.0f);
    EXPECT_EQ (valueOf (5, "filterCutoff"), 0.0f);               // target without a parameter
    EXPECT_EQ (valueOf (3, "nothing"), 0.0f);
    EXPECT_EQ (valueOf (3, ""), 0.0f);
}
} // namespace
