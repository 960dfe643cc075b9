/*
 * Checks where a control move ends up: in the sound's parameter when no step is chosen, or in the
 * chosen step's lock, leaving the parameter alone. Tests plant locks directly in the processor,
 * choose the step, move a control and read back the stored flag and number. An absolute lock holds
 * the parameter's own value; a relative one holds an amount measured from the base value, in
 * octaves, semitones, decibels or as a ratio depending on the parameter. Edits are observed
 * through the panel's callback, the host notices and the dirty flag.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "tests/support/ProcessorSetUp.h"
#include "ui/sound/ResonatorGrid.h"

#include <cmath>

namespace
{
using SoundPanelTest::Fixture;
using Lock = SequencerState::SequencerLockParameter;

// Sound 3 on lane 3; the chosen step is pattern 1, step 9.
constexpr int sound = 3, pattern = 1, lane = 3, step = 9;

class PanelLocks : public Fixture
{
protected:
    PanelLocks()
    {
        makePanel();
        panel->setSoundIndex (sound);
        panel->onLocksEdited = [this] { ++edits; };
        // These bases are what the relative amounts below are measured from: 1000 for the cutoff
        // and note 60 for the pitch.
        setPlain (sound, "filterCutoff", 1000.0f);
        setPlain (sound, "oscPitch", 60.0f);
        // Listening starts last, so the changes made above are not counted and the dirty flag is
        // cleared after them.
        listen();
    }

    void choose() { panel->setLockTarget (pattern, lane, step); }
    // Writes to the processor without going through the panel, so edits stays at zero. Tests that
    // plant a lock and then expect one notice rely on this.
    void lock (Lock p, float value, bool isRelative) { TestSupport::lockStep (processor, lane, step, p, value, isRelative, pattern); }

    juce::Slider& slider (const char* id) { return *panel->sliderFor (id); }
    // The synchronous notification runs the slider's handlers before setValue returns, so the lock
    // can be read on the next line.
    void move (juce::Slider& s, double value) { s.setValue (value, juce::sendNotificationSync); }

    bool isLocked (const char* id) const { return locked (pattern, lane, step, id); }
    bool isRelative (const char* id) const { return relative (pattern, lane, step, id); }
    float value (const char* id) const { return lockValue (pattern, lane, step, id); }

    // The counts are totals since the fixture was built, so this only holds after the first edit
    // of a test.
    void expectOneNotice()
    {
        EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
        EXPECT_EQ (notices.stateChanges, 1);
        EXPECT_EQ (edits, 1);
    }

    int edits = 0;
};

TEST_F (PanelLocks, WithoutAStepMovesReachOnlyTheParameter)
{
    move (slider ("filterCutoff"), 2000.0);
    EXPECT_NEAR (plain (sound, "filterCutoff"), 2000.0f, 0.5f);
    EXPECT_FALSE (anyLock());
    EXPECT_EQ (edits, 0);
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());
    EXPECT_EQ (notices.stateChanges, 0);
}

TEST_F (PanelLocks, ChoosingAStepBindsForLockEditing)
{
    choose();
    EXPECT_EQ (panel->lockPattern, pattern);
    EXPECT_EQ (panel->lockLane, lane);
    EXPECT_EQ (panel->lockStep, step);
    EXPECT_FALSE (panel->lockControlBindings.empty());

    // Bindings exist only while a step is chosen. Clearing the target must drop them without
    // counting as an edit.
    panel->setLockTarget (-1, -1, -1);
    EXPECT_TRUE (panel->lockControlBindings.empty());
    EXPECT_EQ (edits, 0);
}

TEST_F (PanelLocks, ANewLockIsAbsoluteUnlessAskedOtherwise)
{
    choose();
    move (slider ("filterCutoff"), 2000.0);
    EXPECT_TRUE (isLocked ("filterCutoff"));
    EXPECT_FALSE (isRelative ("filterCutoff"));
    EXPECT_FLOAT_EQ (value ("filterCutoff"), 2000.0f);
    // The lock takes the new value while the sound keeps its base of 1000, so other steps are
    // unaffected.
    EXPECT_NEAR (plain (sound, "filterCutoff"), 1000.0f, 0.5f);
    expectOneNotice();
}

TEST_F (PanelLocks, ARelativeLockOfAFrequencyIsInOctaves)
{
    panel->newLocksRelative = true;
    choose();
    move (slider ("filterCutoff"), 2000.0);
    EXPECT_TRUE (isRelative ("filterCutoff"));
    // Doubling the base is one octave: log2(2000 / 1000) = 1.
    EXPECT_NEAR (value ("filterCutoff"), 1.0f, 1e-4f);
}

TEST_F (PanelLocks, AnExistingLockKeepsItsKind)
{
    // The relative flag for new locks is off here, yet the planted lock stays relative: log2(4000
    // / 1000) = 2 octaves. The second half reverses the roles, with the flag on and an absolute
    // lock that must stay absolute.
    lock (Lock::filterCutoff, 0.5f, true);
    choose();
    move (slider ("filterCutoff"), 4000.0);
    EXPECT_TRUE (isRelative ("filterCutoff"));
    EXPECT_NEAR (value ("filterCutoff"), 2.0f, 1e-4f);

    lock (Lock::oscPitch, 70.0f, false);
    panel->newLocksRelative = true;
    move (slider ("oscPitch"), 72.0);
    EXPECT_FALSE (isRelative ("oscPitch"));
    EXPECT_FLOAT_EQ (value ("oscPitch"), 72.0f);
}

TEST_F (PanelLocks, TypedPitchAmountsStoreTheAmount)
{
    lock (Lock::oscPitch, 1.0f, true);
    choose();
    auto& pitch = slider ("oscPitch");
    // The slider works in resulting pitch, so a typed +3 becomes 60 + 3 = 63 and the move turns it
    // back into an amount of 3.
    move (pitch, pitch.getValueFromText ("+3 st"));
    EXPECT_TRUE (isRelative ("oscPitch"));
    EXPECT_NEAR (value ("oscPitch"), 3.0f, 1e-4f);
}

struct BankCase
{
    double decibels;
    bool relativeLock;
    // A linear gain for an absolute lock, a difference in decibels for a relative one.
    float expected;
    float tolerance;
};

class BankLevelLocks : public PanelLocks, public ::testing::WithParamInterface<BankCase> {};

TEST_P (BankLevelLocks, StoreAGainOrADecibelDifference)
{
    const auto c = GetParam();
    // A gain of 1 is 0 dB, so the relative amount equals the slider position.
    setPlain (sound, "metalBankLevel2", 1.0f);
    panel->newLocksRelative = c.relativeLock;
    choose();
    move (*panel->bankLevelSliders[1], c.decibels);
    EXPECT_TRUE (isLocked ("metalBankLevel2"));
    EXPECT_EQ (isRelative ("metalBankLevel2"), c.relativeLock);
    EXPECT_NEAR (value ("metalBankLevel2"), c.expected, c.tolerance);
}

// An absolute -6 dB is stored as 10^(-6/20), about 0.501. The slider's lowest position means
// silence and must be stored as exactly 0, hence the zero tolerance; the formula alone would give
// about 0.00025. A relative lock keeps -72 as a plain difference.
INSTANTIATE_TEST_SUITE_P (Cases, BankLevelLocks,
                          ::testing::Values (BankCase { -72.0, false, 0.0f, 0.0f },
                                             BankCase { -6.0, false, 0.501f, 0.001f },
                                             BankCase { -6.0, true, -6.0f, 0.001f },
                                             BankCase { -72.0, true, -72.0f, 0.001f }));

TEST_F (PanelLocks, RelativeAmountsNeverDivideByZero)
{
    panel->newLocksRelative = true;
    setPlain (sound, "metalCombFrequency2", 10.0f);
    // The base is read back because the parameter's range may have altered the value that was set.
    const auto combBase = processor.getAutomationUnderlyingValue (sound, "metalCombFrequency2");
    setPlain (sound, "oscDecay", 0.0f);
    choose();

    move (*panel->combFrequencySliders[1], 40.0);
    // The base is floored at 10 before dividing. With a base of 10 the amount is log2(40 / 10) = 2
    // octaves.
    EXPECT_NEAR (value ("metalCombFrequency2"), std::log2 (40.0f / std::max (combBase, 10.0f)), 1e-4f);

    move (slider ("oscDecay"), 0.5);
    const auto decayBase = processor.getAutomationUnderlyingValue (sound, "oscDecay");
    // Decay amounts are ratios, with the base floored at 0.001. A base of 0 then gives 0.5 / 0.001
    // = 500 instead of infinity.
    EXPECT_NEAR (value ("oscDecay"), 0.5f / std::max (decayBase, 0.001f), 1e-2f);
    EXPECT_TRUE (std::isfinite (value ("oscDecay")));
}

TEST_F (PanelLocks, ToggleKeepsWhatTheStepPlays)
{
    lock (Lock::oscPitch, 3.0f, true);
    choose();
    auto& pitch = parameter (sound, "oscPitch");

    panel->toggleLockMode (Lock::oscPitch, pitch);
    EXPECT_FALSE (isRelative ("oscPitch"));
    EXPECT_TRUE (isLocked ("oscPitch"));
    // Converting must not change the pitch that is heard: 60 + 3 = 63 as an absolute value, and 63
    // - 60 = 3 on the way back.
    EXPECT_FLOAT_EQ (value ("oscPitch"), 63.0f);
    expectOneNotice();

    panel->toggleLockMode (Lock::oscPitch, pitch);
    EXPECT_TRUE (isRelative ("oscPitch"));
    EXPECT_FLOAT_EQ (value ("oscPitch"), 3.0f);
    EXPECT_EQ (edits, 2);
}

TEST_F (PanelLocks, ToggleClampsAResolvedValueIntoTheRange)
{
    auto& res = parameter (sound, "filterRes");
    lock (Lock::filterRes, 1000.0f, true);
    choose();
    panel->toggleLockMode (Lock::filterRes, res);
    EXPECT_FALSE (isRelative ("filterRes"));
    // An amount of 1000 resolves far beyond the resonance range, so the absolute lock is stored at
    // the range's upper end.
    EXPECT_FLOAT_EQ (value ("filterRes"), res.getNormalisableRange().end);
}

TEST_F (PanelLocks, ToggleWithoutALockDoesNothing)
{
    choose();
    panel->toggleLockMode (Lock::filterRes, parameter (sound, "filterRes"));
    EXPECT_FALSE (anyLock());
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (notices.stateChanges, 0);
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());
}

TEST_F (PanelLocks, BadgesAndGridsToggleThroughTheirSlider)
{
    lock (Lock::metalCombFrequency5, 1.0f, true);
    choose();
    auto* comb = panel->combFrequencySliders[4].get();
    // Lock states are 0 for none, 1 for absolute and 2 for relative. Comb 5 has index 4, which
    // makes it the first point of the second grid.
    EXPECT_EQ (panel->lockStateOfSlider (comb), 2);
    EXPECT_EQ (panel->resonatorGrids[1]->lockStateOf (comb), 2);

    panel->resonatorGrids[1]->onLockBadgeClicked (comb);
    EXPECT_EQ (panel->lockStateOfSlider (comb), 1);

    // The badge is found through the binding record of the same slider, so both routes toggle one
    // lock and each counts as one edit.
    for (const auto& record : panel->lockControlBindings)
        if (record->slider == comb)
            record->badge->onClick();
    EXPECT_EQ (panel->lockStateOfSlider (comb), 2);
    EXPECT_EQ (edits, 2);

    EXPECT_EQ (panel->lockStateOfSlider (panel->combFrequencySliders[0].get()), 0);
}

TEST_F (PanelLocks, LayoutEditingHidesEveryLockState)
{
    lock (Lock::filterCutoff, 500.0f, false);
    choose();
    EXPECT_EQ (panel->lockStateOfSlider (&slider ("filterCutoff")), 1);
    // Only the flag changes here. The lock is not touched, but its state is reported as 0.
    panel->layoutEditMode = true;
    EXPECT_EQ (panel->lockStateOfSlider (&slider ("filterCutoff")), 0);
}

TEST_F (PanelLocks, DiscreteControlsWriteTheirLocks)
{
    choose();
    panel->waveformBox->setSelectedId (4, juce::sendNotificationSync);
    EXPECT_TRUE (isLocked ("oscWaveform"));
    // Item ids start at one and the parameter at zero, so id 4 is stored as 3.
    EXPECT_FLOAT_EQ (value ("oscWaveform"), 3.0f);

    panel->chokeSelector->onChange (2);
    EXPECT_FLOAT_EQ (value ("chokeGroup"), 2.0f);
    EXPECT_EQ (plain (sound, "chokeGroup"), 0.0f);

    panel->outputSelector->onChange (9);
    EXPECT_FLOAT_EQ (value ("outputBus"), 9.0f);

    // The current state is read first because a toggle button only notifies when its state really
    // changes.
    const bool bypassed = plain (sound, "metalDispBypass") >= 0.5f;
    panel->dispersionBypassSwitch.setToggleState (! bypassed, juce::sendNotificationSync);
    EXPECT_TRUE (isLocked ("metalDispBypass"));
    EXPECT_FLOAT_EQ (value ("metalDispBypass"), bypassed ? 0.0f : 1.0f);
    EXPECT_EQ (plain (sound, "metalDispBypass") >= 0.5f, bypassed);
    EXPECT_EQ (edits, 4);
}

TEST_F (PanelLocks, DiscreteValuesAreSnappedIntoTheRange)
{
    choose();
    panel->writeDiscreteLock (*panel->outputSelector, 40.0f);
    EXPECT_FLOAT_EQ (value ("outputBus"), 12.0f);
}

TEST_F (PanelLocks, ProgrammaticUpdatesAndUnknownControlsWriteNothing)
{
    choose();
    // This flag marks moves made by the panel itself, such as refreshing a knob, which must not be
    // written back as locks. It is cleared again so that the calls below test only controls
    // without a binding.
    panel->updatingControls = true;
    move (slider ("filterCutoff"), 3000.0);
    panel->updatingControls = false;

    juce::Slider stranger;
    panel->writeLockControl (&stranger);
    juce::Component nobody;
    panel->writeDiscreteLock (nobody, 1.0f);

    EXPECT_FALSE (anyLock());
    EXPECT_EQ (edits, 0);
}

TEST_F (PanelLocks, ATargetOutsideTheStoreStoresNothing)
{
    choose();
    // The step is set in the field directly, bypassing setLockTarget, so the write itself has to
    // reject an index outside the store.
    panel->lockStep = 48;
    move (slider ("filterCutoff"), 3000.0);
    EXPECT_FALSE (anyLock());
}
} // namespace
