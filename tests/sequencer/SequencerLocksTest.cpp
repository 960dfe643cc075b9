/*
 * Follows a sequencer lock from its table entry to the sound record. The table tests tie a lock
 * number to an id, a name, a record field and a law; the snapshot tests read a step's masks and
 * values out of the state; the law tests turn a relative amount and a base into a value and back.
 * The apply tests hand applySequencerLocks a record that already holds its base values, a snapshot
 * and the host parameters, and check which fields it writes. The lock number is at once the mask
 * bit and the index into the values and the host parameters.
 */
#include "sequencer/SequencerLocks.h"
#include "tests/sequencer/SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using State = SequencerState;
using Lock = SequencerState::SequencerLockParameter;

constexpr int idx (Lock lock) { return static_cast<int> (lock); }

void setLock (State& state, int p, int r, int s, Lock lock, float value, bool relative)
{
    state.setSequencerLock (p, r, s, idx (lock), value, relative);
}

// Builds a snapshot with one lock and no state behind it, so the apply tests depend on the
// snapshot alone and not on how a step is stored.
State::SequencerLockSnapshot snapshotWith (Lock lock, float value, bool relative)
{
    State::SequencerLockSnapshot snapshot;
    snapshot.setLock (idx (lock), value, relative);
    return snapshot;
}

//==============================================================================
TEST (SequencerLockTables, IdsNamesAndFieldsLineUp)
{
    // These numbers are mask bits and array indices, so an entry put into the middle of the enum
    // shifts all later ones. The samples include both ends, 0 and 103, and 62 and 64 around the
    // change of mask word.
    EXPECT_EQ (idx (Lock::sourceMix), 0);
    EXPECT_EQ (idx (Lock::noiseFilterEnv), 9);
    EXPECT_EQ (idx (Lock::filterType), 32);
    EXPECT_EQ (idx (Lock::oscWaveform), 62);
    EXPECT_EQ (idx (Lock::metalCombBypass), 64);
    EXPECT_EQ (idx (Lock::metalCombFrequency1), 67);
    EXPECT_EQ (idx (Lock::metalCombLevel12), 102);
    EXPECT_EQ (idx (Lock::metalVibratoSmoothing), 103);

    EXPECT_STREQ (State::sequencerLockParameterId (Lock::sourceMix), "sourceMix");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::sourceMix), "Osc / Noise Mix");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::noiseFilterCutoff), "Noise Colour");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::stutterLength), "Clapper Length");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::metalBankHighpassCutoff2), "Resonator 2 HP");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::metalCombFeedbackTrim10), "Comb 10 Feedback");
    EXPECT_STREQ (State::sequencerLockParameterName (Lock::metalVibratoSmoothing), "Motion Smoothing");
    // A number past the table gives an empty string, so the lookup has to check its range before
    // it reads an entry.
    EXPECT_STREQ (State::sequencerLockParameterId (static_cast<Lock> (200)), "");

    for (int k = 0; k < State::numLockParameters; ++k)
    {
        const auto lock = static_cast<Lock> (k);
        const auto& field = State::sequencerLockField (lock);
        EXPECT_STREQ (field.name, State::sequencerLockParameterId (lock));
        // Searching for the id must lead back to the same number. This also rules out duplicates:
        // if two locks shared an id, the search would return one number for both and fail for the
        // other.
        EXPECT_EQ (State::findSequencerLockParameter (State::sequencerLockParameterId (lock)), k);
    }

    // Numbered ids lock element n - 1 of their array.
    EXPECT_EQ (State::sequencerLockField (Lock::metalCombFrequency5).offset, offsetof (DSP::DrumParameters, metalCombFrequency) + 4 * sizeof (float));
    EXPECT_EQ (State::sequencerLockField (Lock::metalBankLevel1).offset, offsetof (DSP::DrumParameters, metalBankLevel));

    // Integer and flag fields, all others float.
    for (int k = 0; k < State::numLockParameters; ++k)
    {
        const auto lock = static_cast<Lock> (k);
        // The kind says how the bytes at the field's offset are to be taken. oscWaveform is an
        // integer in the record although its host parameter in the fixture below is a float range,
        // so the kind cannot be told from the host side.
        const auto expected = (lock == Lock::oscWaveform || lock == Lock::outputBus || lock == Lock::chokeGroup) ? DSP::FieldKind::intValue
                            : (lock == Lock::metalDispBypass || lock == Lock::metalCombBypass) ? DSP::FieldKind::flagValue
                            : DSP::FieldKind::floatValue;
        EXPECT_EQ (State::sequencerLockField (lock).kind, expected) << State::sequencerLockParameterId (lock);
    }

    // Of the 110 record fields, only these six are not lockable.
    for (const char* id : { "metalDispFeedback", "metalAllpass", "metalDrive", "metalCombFeedback", "metalDamping", "metalSpread" })
        EXPECT_EQ (State::findSequencerLockParameter (id), -1) << id;

    // The search is exact: letter case and a trailing blank both count.
    EXPECT_EQ (State::findSequencerLockParameter ("oscpitch"), -1);
    EXPECT_EQ (State::findSequencerLockParameter ("oscPitch "), -1);
}

TEST (SequencerLockTables, EachParameterHasTheLawOfItsValue)
{
    using Law = State::RelativeLockLaw;
    // A second listing of the laws by plain number, kept apart from the table it checks. A lock
    // not named here is expected to add, so a new lock with another law needs a line, and a
    // renumbering needs new numbers.
    const auto lawOfValue = [] (int k)
    {
        if (k == 1) return Law::pitch;
        if (k == 2 || k == 5 || k == 6 || k == 12 || k == 13) return Law::ratio;
        if (k == 8 || k == 18 || k == 22 || k == 49 || k == 50 || k == 51) return Law::octave;
        // 67 is metalCombFrequency1, and the range covers twelve numbers, one for each comb. They
        // move in octaves like the cutoffs but stop at 10 Hz and 18 kHz instead of 20 Hz and 20
        // kHz.
        if (k >= 67 && k <= 78) return Law::combOctave;
        if (k == 23) return Law::gain;
        if (k == 26) return Law::pan;
        if (k >= 43 && k <= 45) return Law::level;
        return Law::sum;
    };

    for (int k = 0; k < State::numLockParameters; ++k)
        EXPECT_EQ (State::relativeLockLaw (static_cast<Lock> (k)), lawOfValue (k)) << State::sequencerLockParameterId (static_cast<Lock> (k));
}

//==============================================================================
TEST (SequencerLockSnapshots, OutOfRangeStepsAreEmptyAndUntouched)
{
    // The first step of all four patterns is locked so that a wrong index has something to find.
    // Row 12 of pattern 0, for example, would fall on row 0 of pattern 1 if the store were indexed
    // without a check.
    const auto state = std::make_unique<TestSequencer>();
    for (int p = 0; p < 4; ++p)
        setLock (*state, p, 0, 0, Lock::oscPitch, 5.0f, false);
    setLock (*state, 3, 11, 47, Lock::outputBus, 2.0f, false);

    struct Case { int pattern, row, step; };
    const Case cases[] = { { 4, 0, 0 }, { 0, 12, 0 }, { 0, 0, 48 }, { 0, -1, 0 }, { -1, 0, 0 }, { 0, 0, -1 } };
    for (const auto& c : cases)
    {
        const auto snapshot = state->getSequencerLockSnapshot (c.pattern, c.row, c.step);
        EXPECT_FALSE (snapshot.hasLocks());
        EXPECT_EQ (snapshot.relativeLow | snapshot.relativeHigh, 0u);
        for (auto v : snapshot.values)
            ASSERT_EQ (v, 0.0f);

        // The same bad indices go to the clearing call; the two checks after the loop show that
        // the locks in range survived it.
        state->clearSequencerLocks (c.pattern, c.row, c.step);
    }

    EXPECT_TRUE (state->getSequencerLockSnapshot (0, 0, 0).hasLocks());
    EXPECT_TRUE (state->getSequencerLockSnapshot (3, 11, 47).isLocked (idx (Lock::outputBus)));
}

TEST (SequencerLockSnapshots, ShowOnlyLockedValuesAndRelativeBitsOfLockedParameters)
{
    const auto state = std::make_unique<TestSequencer>();
    setLock (*state, 1, 2, 3, Lock::oscPitch, 12.0f, true);
    setLock (*state, 1, 2, 3, Lock::chokeGroup, 2.0f, false);
    setLock (*state, 1, 2, 3, Lock::metalVibratoSmoothing, 0.25f, true);

    // Left-overs in storage: a relative bit without its lock bit and a stale value.
    state->sequencerRelativeMaskLow[1][2][3].fetch_or (std::uint64_t { 1 } << idx (Lock::filterCutoff));
    state->sequencerRelativeMaskHigh[1][2][3].fetch_or (std::uint64_t { 1 } << (idx (Lock::metalCombLevel3) - 64));
    state->sequencerLockValues[1][2][3][(size_t) idx (Lock::pan)].store (0.7f);

    // The snapshot keeps a relative bit only where the lock bit is set, which drops the left-overs
    // of filterCutoff and metalCombLevel3. The 0.7 stored for pan reads as 0, since pan has no
    // lock bit.
    const auto snapshot = state->getSequencerLockSnapshot (1, 2, 3);
    EXPECT_EQ (snapshot.lockedLow, std::uint64_t { 1 } << idx (Lock::oscPitch));
    EXPECT_EQ (snapshot.relativeLow, std::uint64_t { 1 } << idx (Lock::oscPitch));
    EXPECT_EQ (snapshot.lockedHigh, (std::uint64_t { 1 } << (idx (Lock::chokeGroup) - 64)) | (std::uint64_t { 1 } << (idx (Lock::metalVibratoSmoothing) - 64)));
    EXPECT_EQ (snapshot.relativeHigh, std::uint64_t { 1 } << (idx (Lock::metalVibratoSmoothing) - 64));

    for (int k = 0; k < State::numLockParameters; ++k)
    {
        const auto expected = k == idx (Lock::oscPitch) ? 12.0f
                            : k == idx (Lock::chokeGroup) ? 2.0f
                            : k == idx (Lock::metalVibratoSmoothing) ? 0.25f : 0.0f;
        EXPECT_EQ (snapshot.values[(size_t) k], expected) << k;
    }
}

TEST (SequencerLockSnapshots, StoredBitsPastTheLastParameterReadNoValue)
{
    const auto state = std::make_unique<TestSequencer>();
    setLock (*state, 0, 4, 6, Lock::metalVibratoSmoothing, 0.5f, false);
    // Shifting all ones left by 104 - 64 = 40 sets bits 40 to 63, which stand for parameters 104
    // to 127, and leaves the real lock at bit 39 alone. Those bits have no entry in values, so
    // code that walks the stored mask must stop at numLockParameters, or it would index past the
    // end.
    state->sequencerLockMaskHigh[0][4][6].fetch_or (~std::uint64_t { 0 } << (State::numLockParameters - 64));

    const auto snapshot = state->getSequencerLockSnapshot (0, 4, 6);
    for (int k = 0; k < State::numLockParameters; ++k)
        EXPECT_EQ (snapshot.values[(size_t) k], k == idx (Lock::metalVibratoSmoothing) ? 0.5f : 0.0f) << k;
}

TEST (SequencerLockSnapshots, ClearingKeepsValuesSoARelockBringsTheOldValueBack)
{
    const auto state = std::make_unique<TestSequencer>();
    setLock (*state, 2, 5, 7, Lock::filterCutoff, 900.0f, false);
    setLock (*state, 2, 5, 7, Lock::metalCombFrequency12, 1.5f, true);
    setLock (*state, 2, 5, 8, Lock::filterCutoff, 300.0f, false);

    state->clearSequencerLocks (2, 5, 7);
    EXPECT_FALSE (state->getSequencerLockSnapshot (2, 5, 7).hasLocks());
    // The relative bits have to go together with the lock bits. Otherwise a parameter locked again
    // by its bit alone would have its old value taken as a relative amount.
    EXPECT_EQ (state->sequencerRelativeMaskHigh[2][5][7].load(), 0u);
    EXPECT_EQ (state->sequencerLockValues[2][5][7][(size_t) idx (Lock::filterCutoff)].load(), 900.0f);
    EXPECT_TRUE (state->getSequencerLockSnapshot (2, 5, 8).hasLocks());

    // Setting only the bit again, with no new value, uses the stale value.
    state->sequencerLockMaskLow[2][5][7].fetch_or (std::uint64_t { 1 } << idx (Lock::filterCutoff));
    const auto snapshot = state->getSequencerLockSnapshot (2, 5, 7);
    EXPECT_TRUE (snapshot.isLocked (idx (Lock::filterCutoff)));
    EXPECT_FALSE (snapshot.isRelative (idx (Lock::filterCutoff)));
    EXPECT_EQ (snapshot.values[(size_t) idx (Lock::filterCutoff)], 900.0f);
}

//==============================================================================
TEST (SequencerLockLaws, ResolveRelativeAmounts)
{
    struct Case { Lock lock; float relative; float base; float expected; };
    // Pitch adds within 0 to 127, gain within -30 to 30, pan within -1 to 1. Ratio multiplies
    // within 0 to 10. Octave multiplies the base by 2 to the power of the amount: 1000 at -2 gives
    // 1000 / 4 = 250, and 100 at -5 gives 3.125, raised to 20. Level turns the base into decibels,
    // adds, and turns back: base 0 counts as -72, so 6 more gives -66 dB, about 0.0005.
    const Case cases[] = {
        { Lock::sourceMix, 0.25f, 0.5f, 0.75f },
        { Lock::masterVol, 5.0f, 0.8f, 5.8f },                 // sum is not clamped
        { Lock::noiseFilterEnv, -2.0f, 0.5f, -1.5f },
        { Lock::oscPitch, 12.0f, 120.0f, 127.0f },             // pitch clamps at 127
        { Lock::oscPitch, -70.0f, 60.0f, 0.0f },
        { Lock::oscPitch, 7.0f, 60.0f, 67.0f },
        { Lock::oscDecay, 3.0f, 4.0f, 10.0f },                  // ratio clamps at 10, not 12
        { Lock::noiseAttack, 0.5f, 0.2f, 0.1f },
        { Lock::pitchEnvDecay, -1.0f, 0.2f, 0.0f },
        { Lock::filterCutoff, 1.0f, 1000.0f, 2000.0f },
        { Lock::eqFreq, -2.0f, 1000.0f, 250.0f },
        { Lock::metalBankHighpassCutoff1, 1.0f, 15000.0f, 20000.0f }, // octave law stops at 20 kHz
        { Lock::noiseFilterCutoff, -5.0f, 100.0f, 20.0f },
        { Lock::metalCombFrequency3, 1.0f, 15000.0f, 18000.0f },
        { Lock::metalCombFrequency3, -3.0f, 40.0f, 10.0f },
        { Lock::metalCombFrequency12, 1.0f, 440.0f, 880.0f },
        { Lock::eqGain, -12.0f, -25.0f, -30.0f },
        { Lock::eqGain, 40.0f, 0.0f, 30.0f },
        { Lock::pan, 0.75f, 0.5f, 1.0f },
        { Lock::pan, -0.25f, 0.5f, 0.25f },
        { Lock::metalBankLevel1, -6.0f, 1.0f, std::pow (10.0f, -6.0f / 20.0f) },
        { Lock::metalBankLevel2, 6.0f, 0.0f, std::pow (10.0f, -66.0f / 20.0f) }, // base 0 is -72 dB
        { Lock::metalBankLevel2, 0.0f, 0.0f, 0.0f },            // -72 dB is exact silence
        { Lock::metalBankLevel3, -80.0f, 1.0f, 0.0f },
        { Lock::metalBankLevel3, 6.0f, 1.0e-6f, std::pow (10.0f, -66.0f / 20.0f) }, // base floored at -72 dB
        { Lock::oscWaveform, 1.0f, 2.0f, 3.0f },
        { Lock::metalCombLevel1, -0.5f, 1.0f, 0.5f },           // comb levels add, unlike bank levels
    };

    // The tolerance grows with the expected value, as a float near 20000 cannot be held to
    // 0.00001: there it is 0.2, while results up to 1 keep 0.00001.
    for (const auto& c : cases)
        EXPECT_NEAR (State::resolveRelativeSequencerLockValue (c.lock, c.relative, c.base), c.expected, 1.0e-5f * std::max (1.0f, std::abs (c.expected)))
            << State::sequencerLockParameterId (c.lock) << " r=" << c.relative << " b=" << c.base;

    // Compared exactly, because the tolerance above would also accept a tiny remainder, and
    // silence has to be a true 0.
    EXPECT_EQ (State::resolveRelativeSequencerLockValue (Lock::metalBankLevel2, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ (State::relativeLockLaw (Lock::metalBankLevel1), State::RelativeLockLaw::level);
    EXPECT_EQ (State::relativeLockLaw (Lock::metalCombFrequency1), State::RelativeLockLaw::combOctave);
    EXPECT_EQ (State::relativeLockLaw (Lock::metalCombFeedbackTrim1), State::RelativeLockLaw::sum);
}

TEST (SequencerLockLaws, InverseLawsAndRoundTrips)
{
    struct Case { Lock lock; float absolute; float base; float expected; };
    // The way back has floors for its inputs but no clamp on its result. Ratio divides by at least
    // 0.001, so bases 0 and -3 both give 1 / 0.001 = 1000. Octave raises both frequencies to the
    // lower limit first: 5 over 80 becomes log2 (20 / 80) = -2. Level floors both sides at -72 dB:
    // 1 over 0 gives 0 + 72 = 72, and 0 over 0 gives no change.
    const Case cases[] = {
        { Lock::sourceMix, 0.2f, 0.5f, -0.3f },
        { Lock::oscPitch, 130.0f, 120.0f, 10.0f },              // not clamped
        { Lock::eqGain, 50.0f, 0.0f, 50.0f },
        { Lock::pan, -3.0f, 0.0f, -3.0f },
        { Lock::oscDecay, 2.0f, 4.0f, 0.5f },
        { Lock::oscDecay, 1.0f, 0.0f, 1000.0f },                // divides by 0.001 on a base of 0
        { Lock::oscDecay, 1.0f, -3.0f, 1000.0f },
        { Lock::filterCutoff, 4000.0f, 1000.0f, 2.0f },
        { Lock::filterCutoff, 5.0f, 80.0f, -2.0f },             // both floored at 20 Hz
        { Lock::filterCutoff, 80.0f, 0.0f, 2.0f },
        { Lock::metalCombFrequency7, 5.0f, 100.0f, std::log2 (10.0f / 100.0f) }, // floored at 10 Hz, not log2 (5 / 100)
        { Lock::metalCombFrequency7, 200.0f, 100.0f, 1.0f },
        { Lock::metalBankLevel2, 0.5f, 1.0f, 20.0f * std::log10 (0.5f) },
        { Lock::metalBankLevel2, 1.0f, 0.0f, 72.0f },
        { Lock::metalBankLevel2, 0.0f, 1.0f, -72.0f },
        { Lock::metalBankLevel2, 0.0f, 0.0f, 0.0f },
        { Lock::metalBankLevel2, 1.0e-9f, 1.0f, -72.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (State::makeRelativeSequencerLockValue (c.lock, c.absolute, c.base), c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected)))
            << State::sequencerLockParameterId (c.lock) << " a=" << c.absolute << " b=" << c.base;

    // Inside the clamps, resolving the made amount gives the absolute value back.
    struct Trip { Lock lock; float absolute; float base; };
    // Values have to stay inside the limits of both directions. For eqGain, 50 over a base of 0
    // makes an amount of 50, which resolves to 30 and not back to 50. A bank level base of 0.001
    // is -60 dB, still above the floor of -72.
    const Trip trips[] = {
        { Lock::oscPitch, 72.5f, 60.0f }, { Lock::oscDecay, 1.7f, 0.3f }, { Lock::noiseFilterCutoff, 300.0f, 8000.0f },
        { Lock::metalCombFrequency1, 12000.0f, 430.0f }, { Lock::eqGain, -12.0f, 3.0f }, { Lock::pan, -0.4f, 0.3f },
        { Lock::metalBankLevel3, 0.25f, 0.8f }, { Lock::metalBankLevel3, 1.0f, 0.001f }, { Lock::cymbalWash, 0.1f, 0.9f },
    };
    for (const auto& t : trips)
    {
        const auto relative = State::makeRelativeSequencerLockValue (t.lock, t.absolute, t.base);
        EXPECT_NEAR (State::resolveRelativeSequencerLockValue (t.lock, relative, t.base), t.absolute, 1.0e-4f * std::max (1.0f, std::abs (t.absolute)))
            << State::sequencerLockParameterId (t.lock);
    }
}

//==============================================================================
// Host parameters of one sound with the plug-in's ranges for the locks under test.
struct SequencerLockApply : ::testing::Test
{
    TestParameters host;
    // Indexed by lock number. Entries that SetUp does not fill stay empty, which stands for a lock
    // without a host parameter; the noiseFilterEnv test relies on that.
    SequencerLockParameterArray parameters {};
    DSP::DrumParameters record;

    void SetUp() override
    {
        // Several ranges differ from the limits of the laws, so a test can tell which of the two
        // acted: metalBankHighpassCutoff1 ends at 18000 where the octave law allows 20000, and
        // masterVol ends at 1 where the sum has no limit. An interval of 0, as here, means that
        // values are not snapped.
        parameters[(size_t) idx (Lock::oscPitch)] = host.add ("oscPitch", TestParameters::range (0.0f, 127.0f, 0.0f), 60.0f);
        parameters[(size_t) idx (Lock::oscDecay)] = host.add ("oscDecay", TestParameters::range (0.0f, 10.0f, 0.001f, 0.3f), 0.5f);
        parameters[(size_t) idx (Lock::oscWaveform)] = host.add ("oscWaveform", TestParameters::range (0.0f, 5.0f, 0.01f), 0.0f);
        parameters[(size_t) idx (Lock::filterCutoff)] = host.add ("filterCutoff", TestParameters::range (20.0f, 20000.0f, 1.0f, 0.3f), 20000.0f);
        parameters[(size_t) idx (Lock::eqGain)] = host.add ("eqGain", TestParameters::range (-30.0f, 30.0f, 0.01f), 0.0f);
        parameters[(size_t) idx (Lock::pan)] = host.add ("pan", TestParameters::range (-1.0f, 1.0f, 0.01f), 0.0f);
        parameters[(size_t) idx (Lock::metalBankHighpassCutoff1)] = host.add ("metalBankHighpassCutoff1", TestParameters::range (20.0f, 18000.0f, 1.0f, 0.35f), 120.0f);
        parameters[(size_t) idx (Lock::metalBankLevel2)] = host.add ("metalBankLevel2", TestParameters::range (0.0f, 1.0f, 0.001f), 1.0f);
        parameters[(size_t) idx (Lock::metalCombFrequency4)] = host.add ("metalCombFrequency4", TestParameters::range (10.0f, 18000.0f, 0.0f, 0.35f), 940.0f);
        parameters[(size_t) idx (Lock::masterVol)] = host.add ("masterVol", TestParameters::range (0.0f, 1.0f, 0.01f), 0.8f);
        parameters[(size_t) idx (Lock::outputBus)] = host.addInt ("outputBus", 1, 12, 1);
        parameters[(size_t) idx (Lock::chokeGroup)] = host.addInt ("chokeGroup", 0, 2, 0);
        parameters[(size_t) idx (Lock::metalDispBypass)] = host.addBool ("metalDispBypass", true);
        parameters[(size_t) idx (Lock::metalCombBypass)] = host.addBool ("metalCombBypass", true);
    }
};

TEST_F (SequencerLockApply, FloatLocksAreAppliedAbsolutelyOrByTheirLawAndSnapped)
{
    struct Case { Lock lock; float value; bool relative; float base; float expected; };
    // A relative float lock goes through its law and then through the host range: 0.5 + 0.333 =
    // 0.833 is snapped to 0.83, and 1000 raised by half an octave is 1414.2, snapped to 1414. An
    // absolute float lock is written as it stands, even outside the range.
    const Case cases[] = {
        { Lock::oscPitch, 12.0f, true, 120.0f, 127.0f },            // continuous range leaves 127
        { Lock::oscDecay, 3.0f, true, 4.0f, 10.0f },
        { Lock::metalBankHighpassCutoff1, 1.0f, true, 15000.0f, 18000.0f }, // 20000 by the law, 18000 by the range
        { Lock::metalBankHighpassCutoff1, 0.5f, true, 1000.0f, 1414.0f },   // whole hertz
        { Lock::metalBankLevel2, 6.0f, true, 0.0f, 0.001f },        // 0.0005 snapped to the 0.001 interval
        { Lock::metalBankLevel2, 0.0f, true, 0.0f, 0.0f },
        { Lock::eqGain, -12.0f, true, -25.0f, -30.0f },
        { Lock::masterVol, 0.333f, true, 0.5f, 0.83f },
        { Lock::metalCombFrequency4, 10.0f, true, 940.0f, 18000.0f },
        { Lock::filterCutoff, 50000.0f, false, 1000.0f, 50000.0f }, // absolute locks are not clamped
        { Lock::masterVol, 0.337f, false, 0.5f, 0.337f },           // nor snapped
        { Lock::pan, -4.0f, false, 0.0f, -4.0f },
    };

    for (const auto& c : cases)
    {
        DSP::DrumParameters fresh;
        const auto& field = State::sequencerLockField (c.lock);
        DSP::setFieldValue (fresh, field, c.base);
        applySequencerLocks (fresh, snapshotWith (c.lock, c.value, c.relative), parameters);
        EXPECT_NEAR (DSP::getFieldValue (fresh, field), c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected)))
            << State::sequencerLockParameterId (c.lock) << " v=" << c.value << " rel=" << c.relative;

        // Nothing else in the record moves.
        DSP::DrumParameters untouched;
        // Gives a default record the same value in the one field, so the byte comparison fails if
        // something else was written, including the fields that no lock can reach.
        DSP::setFieldValue (untouched, field, DSP::getFieldValue (fresh, field));
        EXPECT_TRUE (std::memcmp (&untouched, &fresh, sizeof fresh) == 0);
    }
}

TEST_F (SequencerLockApply, IntegerAndFlagLocksAreSnappedAndRoundedHalvesAwayFromZero)
{
    struct Case { Lock lock; float value; bool relative; float base; float expected; };
    // Unlike float fields, integers and flags are brought into the host range for absolute locks
    // too. outputBus 3.6 becomes 4 and 30 becomes 12. oscWaveform has an interval of 0.01, so its
    // range leaves 4.7 as it is and the rounding makes it 5; with a relative lock, 1 + 1.5 = 2.5
    // gives 3. For a flag 0.5 is enough to switch on, and 1 + 5 = 6 ends at 1.
    const Case cases[] = {
        { Lock::outputBus, 3.6f, false, 1.0f, 4.0f },
        { Lock::outputBus, 30.0f, false, 1.0f, 12.0f },             // snapped into 1..12
        { Lock::outputBus, -2.0f, false, 5.0f, 1.0f },
        { Lock::outputBus, 2.0f, true, 5.0f, 7.0f },
        { Lock::outputBus, 9.0f, true, 5.0f, 12.0f },
        { Lock::chokeGroup, 1.0f, true, 1.0f, 2.0f },
        { Lock::oscWaveform, 4.7f, false, 0.0f, 5.0f },
        { Lock::oscWaveform, 2.5f, false, 0.0f, 3.0f },             // half away from zero
        { Lock::oscWaveform, 2.49f, false, 0.0f, 2.0f },
        { Lock::oscWaveform, 1.5f, true, 1.0f, 3.0f },
        { Lock::oscWaveform, 9.0f, false, 0.0f, 5.0f },
        { Lock::metalCombBypass, 0.4f, false, 1.0f, 0.0f },
        { Lock::metalCombBypass, 0.5f, false, 0.0f, 1.0f },
        { Lock::metalCombBypass, 1.0f, false, 0.0f, 1.0f },
        { Lock::metalDispBypass, -1.0f, true, 1.0f, 0.0f },
        { Lock::metalDispBypass, 0.6f, true, 0.0f, 1.0f },
        { Lock::metalDispBypass, 5.0f, true, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        DSP::DrumParameters fresh;
        const auto& field = State::sequencerLockField (c.lock);
        DSP::setFieldValue (fresh, field, c.base);
        applySequencerLocks (fresh, snapshotWith (c.lock, c.value, c.relative), parameters);
        EXPECT_EQ (DSP::getFieldValue (fresh, field), c.expected)
            << State::sequencerLockParameterId (c.lock) << " v=" << c.value << " rel=" << c.relative;
    }

    // Without a host parameter integers are only rounded.
    SequencerLockParameterArray none {};
    DSP::DrumParameters fresh;
    // -2.5 becomes -3, halves going away from zero, and stays outside 1 to 12 because there is no
    // range to hold it.
    applySequencerLocks (fresh, snapshotWith (Lock::outputBus, -2.5f, false), none);
    EXPECT_EQ (fresh.outputBus, -3);
    // -0.5 rounds to -1, which is not 0, so the flag is expected to be 1.
    applySequencerLocks (fresh, snapshotWith (Lock::metalCombBypass, -0.5f, false), none);
    EXPECT_EQ (fresh.metalCombBypass, 1u);
}

TEST_F (SequencerLockApply, ARelativeLockWithoutHostParameterIsAddedUnsnapped)
{
    record.noiseFilterEnv = 0.25f;
    applySequencerLocks (record, snapshotWith (Lock::noiseFilterEnv, 0.123456f, true), parameters);
    EXPECT_FLOAT_EQ (record.noiseFilterEnv, 0.25f + 0.123456f);
}

TEST_F (SequencerLockApply, SeveralLocksOnOneStepEachTouchTheirOwnField)
{
    State::SequencerLockSnapshot locks;
    const auto add = [&] (Lock lock, float value, bool relative)
    {
        // Merges one-lock snapshots: the masks are joined with or, so earlier locks keep their
        // bits, and just the one value is copied, since the rest of the new snapshot's values
        // belong to no lock.
        const auto one = snapshotWith (lock, value, relative);
        locks.lockedLow |= one.lockedLow; locks.lockedHigh |= one.lockedHigh;
        locks.relativeLow |= one.relativeLow; locks.relativeHigh |= one.relativeHigh;
        locks.values[(size_t) idx (lock)] = value;
    };
    add (Lock::oscPitch, -12.0f, true);
    add (Lock::metalCombFrequency1, 1.0f, true);
    add (Lock::metalCombFrequency2, 777.0f, false);
    add (Lock::metalCombLevel12, 0.1f, false);
    add (Lock::chokeGroup, 2.0f, false);
    add (Lock::metalVibratoSmoothing, 0.9f, false);

    // A stale value of an unlocked parameter is ignored.
    locks.values[(size_t) idx (Lock::masterVol)] = 0.0f;

    record.oscPitch = 60.0f;
    applySequencerLocks (record, locks, parameters);

    DSP::DrumParameters expected;
    expected.oscPitch = 48.0f;
    // One octave above the default of 430. This comb has no host parameter in the fixture, so no
    // range touches the result. The second comb's 777 is absolute and replaces its default
    // outright.
    expected.metalCombFrequency[0] = 860.0f;
    expected.metalCombFrequency[1] = 777.0f;
    expected.metalCombLevel[11] = 0.1f;
    expected.chokeGroup = 2;
    expected.metalVibratoSmoothing = 0.9f;
    EXPECT_TRUE (std::memcmp (&expected, &record, sizeof record) == 0);
}

TEST_F (SequencerLockApply, NonFiniteLockValuesNeverReachTheRecord)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    // The locks cover several laws and all three field kinds. Checking the result alone would not
    // do: minus infinity octaves make a factor of 0, which the octave law would raise to a
    // harmless-looking 20 Hz, and a clamp would turn plus infinity into the upper limit. The
    // amount itself must be finite, or the field is left as it was.
    const Lock locks[] = { Lock::filterCutoff, Lock::oscPitch, Lock::noiseFilterEnv, Lock::metalBankLevel2, Lock::outputBus, Lock::metalCombBypass, Lock::oscWaveform };

    for (const auto value : bad)
        for (const auto lock : locks)
            for (const bool relative : { false, true })
            {
                DSP::DrumParameters fresh;
                applySequencerLocks (fresh, snapshotWith (lock, value, relative), parameters);
                EXPECT_TRUE (fresh == DSP::DrumParameters {}) << State::sequencerLockParameterId (lock) << " " << value;
                EXPECT_TRUE (std::memcmp (&fresh, &record, sizeof fresh) == 0);
            }

    // A finite relative amount whose result overflows is skipped as well.
    DSP::DrumParameters fresh;
    // Both numbers are finite, but their sum, 6.0e38, is over the largest float, about 3.4e38, and
    // becomes infinite. The field then keeps its base.
    fresh.noiseFilterEnv = 3.0e38f;
    applySequencerLocks (fresh, snapshotWith (Lock::noiseFilterEnv, 3.0e38f, true), parameters);
    EXPECT_EQ (fresh.noiseFilterEnv, 3.0e38f);

    SequencerLockParameterArray none {};
    fresh = {};
    // A million decibels overflow on the way back from the level law. With no host range to pull
    // the result down to 1, the check for a finite result has to catch it, and the default level
    // of 1 stays.
    applySequencerLocks (fresh, snapshotWith (Lock::metalBankLevel1, 1.0e6f, true), none);
    EXPECT_EQ (fresh.metalBankLevel[0], 1.0f);
}

TEST (SequencerLockTables, IdAndNameTablesAreColumnsOfTheLockTable)
{
    for (int k = 0; k < SequencerState::numLockParameters; ++k)
    {
        const auto lock = static_cast<SequencerState::SequencerLockParameter> (k);
        // The ids and names can be read from the arrays or through the functions. Both have to
        // give the same text for the same number, or code using one would label a lock differently
        // from code using the other.
        EXPECT_STREQ (SequencerState::sequencerLockParameterIds[(size_t) k], SequencerState::sequencerLockParameterId (lock));
        EXPECT_STREQ (SequencerState::sequencerLockParameterNames[(size_t) k], SequencerState::sequencerLockParameterName (lock));
    }
}
} // namespace
