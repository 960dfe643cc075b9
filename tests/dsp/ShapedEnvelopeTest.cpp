/*
 * Checks the envelope generator against hand-worked samples, library maths and its own
 * sample-by-sample output. The tests drive it through public fields: state 1 raises value by
 * attackIncrement up to 1, state 2 lowers it by decayDecrement down to 0, and state 0 is idle. The
 * shape exponent bends that ramp, directly in the attack and through a table in the decay. Since
 * shape is written without a setter, tableDirty has to be set again whenever it changes after the
 * table is built. The block tests take process() as the reference and demand exact equality.
 */
#include "dsp/ShapedEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <iterator>
#include <vector>

namespace
{
using DSP::ShapedEnvelope;

float exponentForSetting (float setting)
{
    return std::exp2 (-setting / 20.0f);
}

// Places an envelope at the bottom of its attack, so the first process() returns the sample one
// increment up. The table is marked dirty because shape is written directly, and a table built for
// another exponent would otherwise stay in use.
ShapedEnvelope started (float setting, float attackIncrement, float decayDecrement)
{
    ShapedEnvelope e;
    e.attackIncrement = attackIncrement;
    e.decayDecrement = decayDecrement;
    e.shape = exponentForSetting (setting);
    e.state = 1;
    e.value = 0.0f;
    e.tableDirty = true;
    return e;
}

// The leftover 0.3 shows that idle neither outputs value nor clears it, so a restart from zero has
// to reset value as well as state.
TEST (ShapedEnvelope, IdleEnvelopeOutputsZeroAndStaysIdle)
{
    ShapedEnvelope e;
    e.value = 0.3f;
    EXPECT_EQ (e.process(), 0.0f);
    EXPECT_EQ (e.state, 0);
    EXPECT_EQ (e.value, 0.3f);
}

TEST (ShapedEnvelope, LinearShapeRampsUpAndDownWithoutBuildingTheTable)
{
    // Steps of 0.25 are exact in binary, so the ramp meets 1 and 0 without rounding error.
    auto e = started (0.0f, 0.25f, 0.25f);
    const float expected[] { 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f };
    // State is read after the call: the sample that reaches 1 already reports the decay, and the
    // one that reaches 0 already reports idle.
    const int expectedState[] { 1, 1, 1, 2, 2, 2, 2, 0, 0 };

    for (std::size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_FLOAT_EQ (e.process(), expected[i]) << "sample " << i;
        EXPECT_EQ (e.state, expectedState[i]) << "sample " << i;
    }
    EXPECT_TRUE (e.tableDirty);
    // Entry 512 serves a value of 0.5, so a table built for the linear shape would hold about 0.5
    // here.
    EXPECT_EQ (e.table[512], 0.0f);
}

// One point on both curves. The attack is value^exponent throughout. The decay is the same for
// exponents above 1, but below 1 it is mirrored as 1 - (1 - value)^(1 / exponent): at 0.5 with
// exponent 0.5 that gives 1 - 0.5^2 = 0.75, against 0.7071 for the attack.
struct CurveCase
{
    float setting;
    float value;
    float decayExpected;
    float attackExpected;
};

void PrintTo (const CurveCase& c, std::ostream* os)
{
    *os << "setting " << c.setting << " at " << c.value;
}

class ShapedEnvelopeCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (ShapedEnvelopeCurve, DecayUsesTheTableAndAttackThePowerCurve)
{
    const auto& c = GetParam();
    ShapedEnvelope e;
    e.shape = exponentForSetting (c.setting);

    // The first lookup builds the table on demand and clears the mark, which relies on a new
    // envelope starting out marked.
    EXPECT_NEAR (e.decayCurve (c.value), c.decayExpected, 0.01f);
    EXPECT_FALSE (e.tableDirty);

    // The attack evaluates value^shape directly: start just below the value.
    auto a = started (c.setting, 0.001f, 0.001f);
    // process() adds the increment before it evaluates the curve, so starting one increment short
    // lands on the value under test.
    a.value = c.value - 0.001f;
    EXPECT_NEAR (a.process(), c.attackExpected, 0.01f);
    EXPECT_EQ (a.state, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Exponents, ShapedEnvelopeCurve,
    ::testing::Values (
        CurveCase { -20.0f, 0.5f, 0.25f, 0.25f },                  // exponent 2
        CurveCase { 20.0f, 0.5f, 0.75f, 0.70710678f },             // exponent 0.5, mirrored decay
        CurveCase { -40.0f, 0.25f, 0.0039062f, 0.0039062f },       // exponent 4
        CurveCase { 40.0f, 0.75f, 1.0f - 0.0039062f, 0.9306049f })); // exponent 0.25

TEST (ShapedEnvelope, TableIsBuiltOncePerMarking)
{
    ShapedEnvelope e;
    e.shape = 2.0f;
    e.decayCurve (0.5f);
    const float built = e.table[512];
    EXPECT_NEAR (built, 0.25f, 0.01f);

    // Without a new marking a changed shape is not seen.
    e.shape = 4.0f;
    // The true result for exponent 4 would be 0.0625; getting 0.25 proves that the old table still
    // answers.
    EXPECT_NEAR (e.decayCurve (0.5f), 0.25f, 0.01f);

    e.tableDirty = true;
    EXPECT_NEAR (e.decayCurve (0.5f), 0.0625f, 0.01f);
}

// An increment of 1 completes the attack within one call. That sample is already taken from the
// decay curve at value 1, so there is no step between the two stages whatever the shape.
TEST (ShapedEnvelope, InstantAttackReachesTheDecayOnTheFirstSample)
{
    for (const float setting : { 0.0f, -20.0f, 20.0f })
    {
        auto e = started (setting, 1.0f, 0.1f);
        const float first = e.process();
        EXPECT_EQ (e.state, 2) << setting;
        EXPECT_EQ (e.value, 1.0f) << setting;
        EXPECT_NEAR (first, 1.0f, 1.0e-3f) << setting;
        EXPECT_FLOAT_EQ (first, e.decayCurve (1.0f)) << setting;
    }
}

// The attack takes about 10 samples and the decay about 20, so 40 calls cover the whole cycle with
// some idle samples at the end.
TEST (ShapedEnvelope, RunsIdleAttackDecayIdleAndRestartsFromZero)
{
    auto e = started (-20.0f, 0.1f, 0.05f);
    std::vector<int> states;
    float previous = 0.0f;
    bool risingInAttack = true;
    for (int i = 0; i < 40; ++i)
    {
        const float v = e.process();
        // The sample that completes the attack reports state 2, so it is left out of this
        // comparison.
        if (e.state == 1 && v < previous)
            risingInAttack = false;
        previous = v;
        // Records only changes of state, which reduces the run to its order of stages.
        if (states.empty() || states.back() != e.state)
            states.push_back (e.state);
        EXPECT_GE (v, 0.0f);
        // Leaves a little room above 1 for the error of the approximate power.
        EXPECT_LE (v, 1.0001f);
    }
    EXPECT_TRUE (risingInAttack);
    EXPECT_EQ (states, (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ (e.value, 0.0f);

    // Shape and table are untouched by the run, so resetting these two fields is enough to start
    // again.
    e.state = 1;
    e.value = 0.0f;
    EXPECT_NEAR (e.process(), 0.01f, 0.002f); // 0.1 squared
}

// Subnormal floats can be very slow to compute with on many processors. Exponent 32 makes them
// likely: a true x^32 is subnormal for x from about 0.04 to 0.065 and underflows to zero below
// that. Zero passes here; only the subnormal class is refused.
TEST (ShapedEnvelope, SteepCurvesStayOutOfTheSubnormalRange)
{
    for (const float setting : { -100.0f, 100.0f })
    {
        auto e = started (setting, 1.0e-6f, 1.0e-6f);
        e.value = 0.0f;
        for (int i = 0; i < 3000; ++i)
        {
            const float v = e.process();
            EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL) << setting << " attack " << i;
        }
        // Enters the decay near its bottom: from 0.002 in steps of 1e-6 it ends after about 2000
        // samples, so the last of the 2100 run idle.
        e.state = 2;
        e.value = 0.002f;
        for (int i = 0; i < 2100; ++i)
        {
            const float v = e.process();
            EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL) << setting << " decay " << i;
        }
        for (const float t : e.table)
            EXPECT_NE (std::fpclassify (t), FP_SUBNORMAL);
    }
}

struct FastMathCase
{
    float x;
    float exponent;
};

void PrintTo (const FastMathCase& c, std::ostream* os)
{
    *os << c.x << " ^ " << c.exponent;
}

class ShapedEnvelopeFastMath : public ::testing::TestWithParam<FastMathCase> {};

TEST_P (ShapedEnvelopeFastMath, ApproximationsTrackTheLibrary)
{
    const auto& c = GetParam();
    EXPECT_NEAR (ShapedEnvelope::fastlog2 (c.x), std::log2 (c.x), 1.0e-3f);
    // The power's tolerance is relative, 0.5 percent of the exact result, with a floor of 5e-6 so
    // that it cannot shrink to nothing for tiny results.
    const float exact = std::pow (c.x, c.exponent);
    EXPECT_NEAR (ShapedEnvelope::fastpow (c.x, c.exponent), exact, 5.0e-3f * std::max (exact, 1.0e-3f));
    // Tested on the exponent alone. Exponent 32 gives about 4.3e9, where an absolute tolerance
    // would mean nothing.
    EXPECT_NEAR (ShapedEnvelope::fastpow2 (c.exponent), std::exp2 (c.exponent), 1.0e-4f * std::exp2 (c.exponent));
}

INSTANTIATE_TEST_SUITE_P (
    Values, ShapedEnvelopeFastMath,
    ::testing::Values (FastMathCase { 0.5f, 2.0f }, FastMathCase { 0.25f, 0.5f }, FastMathCase { 0.9f, 32.0f },
                       FastMathCase { 0.1f, 1.0f / 32.0f }, FastMathCase { 1.0f, 3.0f }, FastMathCase { 3.0f, -1.5f },
                       FastMathCase { 0.75f, 7.25f }));

// A true 2^-1000 would round to zero and 2^1000 would overflow to infinity in a float. The clamp
// has to keep both ends finite and above zero.
TEST (ShapedEnvelope, FastPow2ClampsItsInput)
{
    EXPECT_GT (ShapedEnvelope::fastpow2 (-1000.0f), 0.0f);
    EXPECT_LT (ShapedEnvelope::fastpow2 (-1000.0f), 1.0e-37f);
    EXPECT_TRUE (std::isfinite (ShapedEnvelope::fastpow2 (1000.0f)));
    EXPECT_GT (ShapedEnvelope::fastpow2 (1000.0f), 1.0e37f);
}

} // namespace

// The block form must give exactly the values, states and positions of process(), with
// the stages changing anywhere inside a block.
TEST (ShapedEnvelope, BlockProcessingMatchesSampleBySample)
{
    struct Case { float setting, attack, decay; int block; };
    for (const auto& c : { Case { 0.0f, 0.05f, 0.01f, 64 },   Case { -20.0f, 0.05f, 0.01f, 7 },
                           Case { 20.0f, 1.0f, 0.003f, 64 },  Case { 0.5f, 0.0125f, 0.02f, 13 },
                           Case { -60.0f, 0.3f, 0.5f, 5 },    Case { 40.0f, 0.001f, 0.002f, 64 } })
    {
        SCOPED_TRACE (::testing::Message() << "shape " << c.setting << " block " << c.block);
        auto single = started (c.setting, c.attack, c.decay);
        // Copied while the table is still dirty, so each envelope has to build its own at the
        // right moment.
        auto block = single;
        std::vector<float> values (static_cast<std::size_t> (c.block));
        // The slowest case needs about 1000 attack and 500 decay samples, so 2000 reach idle in
        // each case.
        for (int done = 0; done < 2000; done += c.block)
        {
            block.processBlock (values.data(), c.block);
            for (int i = 0; i < c.block; ++i)
            {
                const float expected = single.process();
                // Exact equality, without a tolerance: the block form has to round at the same
                // steps as process().
                ASSERT_EQ (values[(std::size_t) i], expected) << "sample " << done + i;
            }
            ASSERT_EQ (block.state, single.state);
            ASSERT_EQ (block.value, single.value);
            ASSERT_EQ (block.tableDirty, single.tableDirty);
        }
        EXPECT_EQ (block.state, 0);
    }
}

// Two envelopes whose decays end in different blocks, one starting later, one linear:
// side by side, each gives its own samples.
TEST (ShapedEnvelope, TwoEnvelopesSideBySideMatchEachAlone)
{
    struct Case { float setting, attack, decay; };
    const Case cases[] { { 0.0f, 0.05f, 0.01f }, { -20.0f, 0.05f, 0.013f }, { 20.0f, 1.0f, 0.003f },
                         { 0.5f, 0.0125f, 0.02f }, { -60.0f, 0.3f, 0.5f }, { 40.0f, 0.001f, 0.002f } };
    for (const int block : { 64, 7 })
        for (size_t k = 0; k < std::size (cases); ++k)
        {
            const auto& c = cases[k];
            // Pairs each case with the next and wraps at the end, so every setting is tried in
            // both positions.
            const auto& d = cases[(k + 1) % std::size (cases)];
            SCOPED_TRACE (::testing::Message() << "case " << k << " block " << block);
            ShapedEnvelope singles[] { started (c.setting, c.attack, c.decay), started (d.setting, d.attack, d.decay) };
            // Set before the pair is copied, so both versions of the second envelope begin idle.
            singles[1].state = 0;
            ShapedEnvelope pair[] { singles[0], singles[1] };

            std::vector<float> a ((size_t) block), b ((size_t) block);
            for (int done = 0; done < 2000; done += block)
            {
                // Starts the second envelope at a block boundary, sample 192 or 21. Its value is
                // still 0, since idle leaves it alone.
                if (done == 3 * block)
                    singles[1].state = pair[1].state = 1;
                ShapedEnvelope::processBlocks (pair[0], a.data(), pair[1], b.data(), block);
                for (int i = 0; i < block; ++i)
                {
                    ASSERT_EQ (a[(size_t) i], singles[0].process()) << "sample " << done + i;
                    ASSERT_EQ (b[(size_t) i], singles[1].process()) << "sample " << done + i;
                }
                for (int e = 0; e < 2; ++e)
                {
                    ASSERT_EQ (pair[e].state, singles[e].state);
                    ASSERT_EQ (pair[e].value, singles[e].value);
                }
            }
        }
}

// A stage's length is the inverse of its step. With steps 0.03 and 0.01 the attack is a quarter of
// the total, so a half-finished decay gives 0.25 + 0.5 * 0.75 = 0.625. Two zero steps have to give
// 0, not a division by zero.
TEST (ShapedEnvelope, ElapsedShareWeighsTheAttackByItsLength)
{
    const struct
    {
        std::int32_t state;
        float value, attackIncrement, decayDecrement, share;
    } cases[] = {
        { 2, 0.0f, 0.01f, 0.01f, 1.0f },    // decay at 0: the end
        { 1, 0.5f, 0.01f, 0.01f, 0.25f },   // half an attack as long as the decay
        { 2, 0.5f, 0.03f, 0.01f, 0.625f },  // the attack takes a quarter; half the decay is left
        { 0, 0.7f, 0.01f, 0.01f, 0.0f },    // idle
        { 1, 0.5f, 0.0f, 0.0f, 0.0f },      // no lengths at all
    };

    for (const auto& c : cases)
    {
        ShapedEnvelope e;
        e.state = c.state;
        e.value = c.value;
        e.attackIncrement = c.attackIncrement;
        e.decayDecrement = c.decayDecrement;
        EXPECT_FLOAT_EQ (e.elapsedShare(), c.share) << c.state << " " << c.value;
    }
}

// A decay ramp run by the caller and finished by finishDecayRamp gives processBlock's
// values and state, for every shape and for steps from tiny to a whole chunk's worth;
// a decay that could end within the chunk is never offered.
TEST (ShapedEnvelope, ACallersDecayRampFinishesAsProcessBlock)
{
    constexpr int count = 64;
    for (const float shape : { 1.0f, 0.3f, 2.5f })
        for (const float decrement : { 0.0f, 1.0e-7f, 3.0e-4f, 0.004f, 0.0078f, 0.02f })
            for (const float start : { 1.0f, 0.5f, 0.02f })
            {
                DSP::ShapedEnvelope own, callers;
                for (auto* e : { &own, &callers })
                {
                    e->state = 2;
                    e->value = start;
                    e->decayDecrement = decrement;
                    e->shape = shape;
                    e->tableDirty = true;
                }
                if (! callers.decaysThrough (count))
                {
                    // A refusal is accepted only when twice the chunk's fall reaches about the
                    // start value. With a step of 0.004 the doubled fall is 0.512: a start of 0.5
                    // may be refused, a start of 1 may not.
                    EXPECT_GT (decrement * 2.0f * count, start * 0.999f) << "offered no ramp although it cannot end";
                    continue;
                }

                float expected[count], ramp[count];
                own.processBlock (expected, count);
                // The ramp runs on a local copy; finishDecayRamp receives its last value and has
                // to leave callers.value equal to it.
                float v = callers.value;
                for (float& r : ramp)
                    r = v -= callers.decayDecrement;
                callers.finishDecayRamp (ramp, count, v);

                // Compares bytes, so even a zero of the other sign would fail.
                EXPECT_EQ (std::memcmp (expected, ramp, sizeof ramp), 0) << shape << " " << decrement << " " << start;
                EXPECT_EQ (own.value, callers.value);
                EXPECT_EQ (own.state, callers.state);
            }

    // An attack is refused whatever its value, because the ramp only describes a falling value.
    DSP::ShapedEnvelope attacking;
    attacking.state = 1;
    attacking.value = 0.5f;
    EXPECT_FALSE (attacking.decaysThrough (count));
}
