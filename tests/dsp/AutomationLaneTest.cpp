/*
 * Checks how an automation lane turns a song position into a value, and how the table of
 * automation targets writes such a value into a DrumParameters record. In the lane tests,
 * cyclePosition folds ppq into the range 0 to 1 by bar length, phase and loop mode, and valueAt
 * reads the points at that place. sanitise repairs a lane's numbers in place and sorts its points.
 * The target tests look an entry up by name, then store or copy through the field descriptor the
 * entry points to. The tests share no mutable state: each builds its own lanes and records.
 */
#include "dsp/AutomationLane.h"
#include "dsp/AutomationTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using DSP::AutomationLane;
using DSP::AutomationPoint;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A ramp from 0 at the cycle start to 1 at its end reads back the cycle position.
AutomationLane ramp (AutomationLane::LoopMode loop, double bars = 1.0, double phase = 0.0)
{
    // With these two points the value equals the position, so one expected number can check both
    // cyclePosition and valueAt.
    AutomationLane lane;
    lane.loop = loop;
    lane.bars = bars;
    lane.phase = phase;
    lane.points = { { 0.0, 0.0f }, { 1.0, 1.0f } };
    return lane;
}

TEST (AutomationLaneValue, LoopModesShapeTheCyclePosition)
{
    using Loop = AutomationLane::LoopMode;
    struct Case { Loop loop; double bars; double phase; double ppq; double qpb; double expected; };
    // Before the loop mode acts, the position is ppq / (qpb * bars) + phase. Forward keeps the
    // fraction: 6 / (4 * 2) = 0.75, and -1 / 4 = -0.25 wraps up to 0.75. Reverse gives one minus
    // that, so ppq 0 reads 1.0, the end of the ramp. One-shot clamps instead of wrapping: 3 / 4 +
    // 0.5 = 1.25 ends at 1.0. The rows with an unusable bar length or ppq carry a phase of 0.25,
    // so that a result of 0 proves the phase was left out too.
    const Case cases[] = {
        { Loop::forward, 1.0, 0.0, 6.0, 4.0, 0.5 },
        { Loop::forward, 1.0, 0.0, 0.0, 4.0, 0.0 },
        { Loop::forward, 1.0, 0.0, 5.0, 4.0, 0.25 },
        { Loop::forward, 2.0, 0.0, 6.0, 4.0, 0.75 },
        { Loop::forward, 1.0, 0.0, -1.0, 4.0, 0.75 },
        { Loop::forward, 1.0, 0.25, 0.0, 4.0, 0.25 },      // phase shifts the curve
        { Loop::forward, 1.0, -0.5, 1.0, 4.0, 0.75 },
        { Loop::forward, 1.0, 0.0, 4.5, 3.0, 0.5 },        // a 3/4 bar
        { Loop::reverse, 1.0, 0.0, 6.0, 4.0, 0.5 },
        { Loop::reverse, 1.0, 0.0, 1.0, 4.0, 0.75 },
        { Loop::reverse, 1.0, 0.0, 0.0, 4.0, 1.0 },
        { Loop::reverse, 1.0, 0.25, 0.0, 4.0, 0.75 },
        { Loop::pingPong, 1.0, 0.0, 3.0, 4.0, 0.5 },       // u = 0.75, x = 2 (1 - 0.75)
        { Loop::pingPong, 1.0, 0.0, 1.0, 4.0, 0.5 },
        { Loop::pingPong, 1.0, 0.0, 2.0, 4.0, 1.0 },
        { Loop::pingPong, 1.0, 0.0, 0.5, 4.0, 0.25 },
        { Loop::pingPong, 1.0, 0.25, 1.0, 4.0, 1.0 },
        { Loop::oneShot, 1.0, 0.0, -2.0, 4.0, 0.0 },
        { Loop::oneShot, 1.0, 0.0, 100.0, 4.0, 1.0 },
        { Loop::oneShot, 1.0, 0.0, 2.0, 4.0, 0.5 },
        { Loop::oneShot, 1.0, 0.5, 0.0, 4.0, 0.5 },
        { Loop::oneShot, 1.0, 0.5, 3.0, 4.0, 1.0 },
        { static_cast<Loop> (9), 1.0, 0.0, 5.0, 4.0, 0.25 },   // unknown modes play forward
        { Loop::forward, 1.0, 0.25, 6.0, 0.0, 0.0 },           // no bar length: position 0, no phase
        { Loop::reverse, 1.0, 0.25, 6.0, -4.0, 0.0 },
        { Loop::forward, 1.0, 0.25, nan, 4.0, 0.0 },
        { Loop::oneShot, 1.0, 0.25, inf, 4.0, 0.0 },
        { Loop::forward, 1.0, 0.25, 6.0, nan, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto lane = ramp (c.loop, c.bars, c.phase);
        // The position is computed in double and held to 1e-12; the value passes through float
        // points, so it gets the wider 1e-6 below.
        EXPECT_NEAR (lane.cyclePosition (c.ppq, c.qpb), c.expected, 1.0e-12)
            << int (c.loop) << " ppq=" << c.ppq << " phase=" << c.phase;
        EXPECT_NEAR (lane.valueAt (c.ppq, c.qpb), c.expected, 1.0e-6)
            << int (c.loop) << " ppq=" << c.ppq << " phase=" << c.phase;
    }
}

TEST (AutomationLaneValue, PointsInterpolateHoldAndJump)
{
    // The default lane spans one bar without phase, so with a qpb of 4 a ppq of 2.0 means position
    // 0.5 throughout this test.
    AutomationLane lane;
    EXPECT_EQ (lane.valueAt (1.0, 4.0), 0.5f);                     // no points: no change

    lane.points = { { 0.25, 0.2f }, { 0.75, 0.6f } };
    // Outside the span of the points the nearest end value holds. Nothing interpolates across the
    // cycle border from the last point back to the first.
    EXPECT_EQ (lane.valueAt (0.0, 4.0), 0.2f);                     // before the first point
    EXPECT_EQ (lane.valueAt (3.5, 4.0), 0.6f);                     // after the last
    // Position 0.5 is halfway from 0.25 to 0.75, so the value is halfway from 0.2 to 0.6.
    EXPECT_FLOAT_EQ (lane.valueAt (2.0, 4.0), 0.4f);

    // Two points at one position jump: the second value holds from that position on.
    lane.points = { { 0.0, 0.0f }, { 0.5, 0.2f }, { 0.5, 0.8f }, { 1.0, 0.8f } };
    EXPECT_EQ (lane.valueAt (2.0, 4.0), 0.8f);
    // 1.96 / 4 = 0.49 lies just short of the jump: 0.2 * 0.49 / 0.5 = 0.196. The slope runs
    // towards the first of the two points, not the second.
    EXPECT_NEAR (lane.valueAt (1.96, 4.0), 0.196f, 1.0e-6);
    EXPECT_EQ (lane.valueAt (2.2, 4.0), 0.8f);

    // The same jump at the very start of the curve: before 0.5 the first point's value holds, and
    // at exactly 0.5 the second one has taken over.
    lane.points = { { 0.5, 0.2f }, { 0.5, 0.8f }, { 1.0, 0.3f } };
    EXPECT_EQ (lane.valueAt (1.96, 4.0), 0.2f);
    EXPECT_EQ (lane.valueAt (2.0, 4.0), 0.8f);

    // Hold keeps a point's value until the next point is reached. The next point's own position
    // already belongs to it, so 0.5 gives 0.9 while 0.49 still gives 0.2.
    lane.interpolation = AutomationLane::Interpolation::hold;
    lane.points = { { 0.0, 0.2f }, { 0.5, 0.9f } };
    EXPECT_EQ (lane.valueAt (0.49 * 4.0, 4.0), 0.2f);
    EXPECT_EQ (lane.valueAt (0.5 * 4.0, 4.0), 0.9f);
    EXPECT_EQ (lane.valueAt (0.99 * 4.0, 4.0), 0.9f);

    // Any value other than hold interpolates.
    lane.interpolation = static_cast<AutomationLane::Interpolation> (5);
    // Position 0.25 is halfway to the point at 0.5: 0.2 + 0.5 * 0.7 = 0.55. Holding would have
    // given 0.2.
    EXPECT_FLOAT_EQ (lane.valueAt (1.0, 4.0), 0.55f);
}

TEST (AutomationLaneSanitise, EmptyLaneGetsOneNeutralPoint)
{
    AutomationLane lane;
    lane.sanitise();
    // The added point has the value that a lane without points already returns, so sanitising an
    // empty lane does not change what it plays.
    ASSERT_EQ (lane.points.size(), 1u);
    EXPECT_EQ (lane.points[0].position, 0.0);
    EXPECT_EQ (lane.points[0].value, 0.5f);
    EXPECT_EQ (lane.valueAt (123.0, 4.0), 0.5f);
}

TEST (AutomationLaneSanitise, NumbersAreBroughtIntoRange)
{
    struct Case { double bars; double phase; int sound; double expectedBars; double expectedPhase; int expectedSound; };
    // Bars are limited to 1/1024 to 1024, phase to -1 to 1 and sound to 0 to 11. Non-finite input
    // is replaced before the limits apply: infinite bars become 1, not 1024, and an infinite phase
    // becomes 0, not -1 or 1.
    const Case cases[] = {
        { 0.0, 0.0, 0, 1.0 / 1024.0, 0.0, 0 },
        { nan, nan, -3, 1.0, 0.0, 0 },
        { inf, -inf, 12, 1.0, 0.0, 11 },
        { 5000.0, 3.0, 99, 1024.0, 1.0, 11 },
        { -2.0, -3.0, 5, 1.0 / 1024.0, -1.0, 5 },
        { 4.0, 0.25, 11, 4.0, 0.25, 11 },
    };
    for (const auto& c : cases)
    {
        AutomationLane lane;
        lane.bars = c.bars;
        lane.phase = c.phase;
        lane.sound = c.sound;
        lane.sanitise();
        // Exact comparison works here because both limits of bars are powers of two, and values
        // within range must come through unchanged.
        EXPECT_EQ (lane.bars, c.expectedBars);
        EXPECT_EQ (lane.phase, c.expectedPhase);
        EXPECT_EQ (lane.sound, c.expectedSound);
    }

    // Besides the points, this lane carries settings that sanitise must leave alone, among them
    // loop and interpolation numbers outside their enums.
    AutomationLane lane;
    lane.id = 42;
    lane.parameter = "filterCutoff";
    lane.targetIndex = 7;
    lane.enabled = false;
    lane.loop = static_cast<AutomationLane::LoopMode> (7);
    lane.interpolation = static_cast<AutomationLane::Interpolation> (3);
    // Both 0.3 entries and both entries that end at 0 arrive in a known order. A sort that is not
    // stable could swap them and so turn a jump around.
    lane.points = { { 0.8, 0.1f }, { nan, 2.0f }, { 0.3, std::numeric_limits<float>::quiet_NaN() },
                    { -1.0, -0.5f }, { 2.0, 0.7f }, { 0.3, 0.9f } };
    lane.sanitise();

    // Non-finite positions become 0 and values 0.5; then both clamp; the sort is stable.
    const AutomationPoint expected[] = { { 0.0, 1.0f }, { 0.0, 0.0f }, { 0.3, 0.5f }, { 0.3, 0.9f }, { 0.8, 0.1f }, { 1.0, 0.7f } };
    ASSERT_EQ (lane.points.size(), std::size (expected));
    for (size_t i = 0; i < lane.points.size(); ++i)
    {
        EXPECT_EQ (lane.points[i].position, expected[i].position) << i;
        EXPECT_EQ (lane.points[i].value, expected[i].value) << i;
    }

    EXPECT_EQ (lane.id, 42u);
    EXPECT_EQ (lane.parameter, "filterCutoff");
    EXPECT_EQ (lane.targetIndex, 7);
    EXPECT_FALSE (lane.enabled);
    EXPECT_EQ (static_cast<int> (lane.loop), 7);
    EXPECT_EQ (static_cast<int> (lane.interpolation), 3);
}

//==============================================================================
TEST (AutomationTargets, TableDrivesTheNamedFields)
{
    ASSERT_EQ (DSP::automationTargets.size(), 85u);
    EXPECT_STREQ (DSP::automationTargets[0].id, "sourceMix");
    EXPECT_STREQ (DSP::automationTargets[0].displayName, "Osc / Noise Mix");
    EXPECT_STREQ (DSP::automationTargets[5].id, "oscWaveform");
    EXPECT_STREQ (DSP::automationTargets[20].id, "filterType");
    EXPECT_STREQ (DSP::automationTargets[29].id, "metalDispBypass");
    EXPECT_STREQ (DSP::automationTargets[52].id, "metalCombFrequency1");
    EXPECT_STREQ (DSP::automationTargets[75].id, "metalCombFeedbackTrim12");
    EXPECT_STREQ (DSP::automationTargets[76].id, "outputBus");
    EXPECT_STREQ (DSP::automationTargets[84].id, "velAttack");
    EXPECT_STREQ (DSP::automationTargets[84].displayName, "Velocity Attack");

    // An entry's id must equal the name of the record field it points to; otherwise a lane would
    // drive a different field from the one it names.
    for (const auto& target : DSP::automationTargets)
        EXPECT_STREQ (target.field->name, target.id);

    // Names count from 1 and array elements from 0: entry 41 is the second bank level, one float
    // in, and entry 63 the twelfth comb frequency, eleven floats in.
    EXPECT_EQ (DSP::automationTargets[41].field->offset, offsetof (DSP::DrumParameters, metalBankLevel) + sizeof (float));
    EXPECT_EQ (DSP::automationTargets[63].field->offset, offsetof (DSP::DrumParameters, metalCombFrequency) + 11 * sizeof (float));
    EXPECT_EQ (DSP::automationTargets[5].field->kind, DSP::FieldKind::intValue);
    EXPECT_EQ (DSP::automationTargets[77].field->kind, DSP::FieldKind::intValue);
    EXPECT_EQ (DSP::automationTargets[39].field->kind, DSP::FieldKind::flagValue);

    // Not targets: cymbals, smoothing, the noise filter envelope and the comb levels.
    for (const char* id : { "cymbalStrike", "cymbalWash", "metalVibratoSmoothing", "noiseFilterEnv", "metalCombLevel1", "metalCombLevel12", "metalDrive" })
        EXPECT_EQ (DSP::findAutomationTarget (id), -1) << id;

    // The lookup is exact: case counts and spaces are not trimmed. The string_view of 14
    // characters has a zero after the name; a comparison that stopped at that zero would wrongly
    // match.
    EXPECT_EQ (DSP::findAutomationTarget ("filterCutoff"), 18);
    EXPECT_EQ (DSP::findAutomationTarget ("FilterCutoff"), -1);
    EXPECT_EQ (DSP::findAutomationTarget ("filterCutoff "), -1);
    EXPECT_EQ (DSP::findAutomationTarget (std::string_view ("filterCutoff\0x", 14)), -1);
    EXPECT_EQ (DSP::findAutomationTarget (""), -1);
}

TEST (AutomationTargets, StoreRuleFollowsTheFieldKind)
{
    DSP::DrumParameters record;
    const auto& bus = DSP::automationTargets[(size_t) DSP::findAutomationTarget ("outputBus")];
    const auto& bypass = DSP::automationTargets[(size_t) DSP::findAutomationTarget ("metalCombBypass")];
    const auto& shift = DSP::automationTargets[(size_t) DSP::findAutomationTarget ("metalBankShift3")];

    struct Case { float value; std::int32_t expected; };
    // Integer fields take the nearest whole number. Cutting off the fraction would turn 1.5 into
    // 1, and adding 0.5 before cutting would turn -1.5 into -1.
    for (const auto& c : { Case { 1.5f, 2 }, Case { -1.5f, -2 }, Case { 2.49f, 2 }, Case { 12.0f, 12 } })
    {
        DSP::storeAutomationTargetValue (record, bus, c.value);
        EXPECT_EQ (record.outputBus, c.expected) << c.value;
    }

    // A flag becomes 1 from 0.5 upwards and 0 below it.
    DSP::storeAutomationTargetValue (record, bypass, 0.5f);
    EXPECT_EQ (record.metalCombBypass, 1u);
    DSP::storeAutomationTargetValue (record, bypass, 0.49f);
    EXPECT_EQ (record.metalCombBypass, 0u);

    DSP::storeAutomationTargetValue (record, shift, -333.25f);
    EXPECT_EQ (record.metalBankShift[2], -333.25f);
    // A NaN is ignored, so the value stored just before must still be there.
    DSP::storeAutomationTargetValue (record, shift, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (record.metalBankShift[2], -333.25f);

    DSP::DrumParameters other;
    DSP::copyAutomationTarget (record, other, shift);
    EXPECT_EQ (other.metalBankShift[2], -333.25f);
    // The loop above left 12 in record.outputBus. Finding the default in other shows that the copy
    // took the one target and not the whole record.
    EXPECT_EQ (other.outputBus, DSP::DrumParameters {}.outputBus);
}
} // namespace
