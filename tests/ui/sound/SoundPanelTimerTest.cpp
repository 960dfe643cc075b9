/*
 * Drives the panel's timer callback and lock refresh by hand and checks what they carry from the
 * processor to the controls and displays. The LockDisplay tests place locks on one sequencer step,
 * choose that step as the lock target and read sliders, badges and binding records. The PanelTimer
 * tests change processor or panel state, run one beat and look at the scope, playheads, tooltips,
 * resonator grids or locate ring. No real timer has to fire, so a change that needs a beat stays
 * unseen until the test calls timerCallback.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "tests/support/ProcessorSetUp.h"
#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using SoundPanelTest::Fixture;
using Lock = SequencerState::SequencerLockParameter;

// The one sound and step used throughout the lock tests; the lock is written to the same pattern,
// lane and step that choose later selects.
constexpr int sound = 3, pattern = 1, lane = 3, step = 9;

//==============================================================================
class LockDisplay : public Fixture
{
protected:
    // The pitch parameter starts at 60 so that relative locks have a known base. No step is chosen
    // yet, which leaves each test free to place its locks first.
    LockDisplay()
    {
        makePanel();
        panel->setSoundIndex (sound);
        setPlain (sound, "oscPitch", 60.0f);
    }

    void choose() { panel->setLockTarget (pattern, lane, step); }
    void lock (Lock p, float value, bool isRelative) { TestSupport::lockStep (processor, lane, step, p, value, isRelative, pattern); }

    // Looks the record up by slider pointer. Records exist only once a step has been chosen, so
    // tests call choose before this.
    SoundControlsComponent::LockControlBinding& recordOf (const char* id)
    {
        auto* slider = panel->sliderFor (id);
        for (auto& record : panel->lockControlBindings)
            if (record->slider == slider)
                return *record;
        ADD_FAILURE() << id;
        // The function must return a reference, so after reporting the failure it falls back to
        // the first record, which needs a list that isn't empty.
        return *panel->lockControlBindings.front();
    }

    // The counterpart of recordOf for controls that aren't sliders, matched by component address.
    SoundControlsComponent::DiscreteLockBinding& discreteRecordOf (juce::Component& control)
    {
        for (auto& record : panel->discreteLockBindings)
            if (record->control == &control)
                return *record;
        ADD_FAILURE();
        return *panel->discreteLockBindings.front();
    }
};

TEST_F (LockDisplay, WithoutAStepNothingChanges)
{
    // 40 differs from the parameter's 60, so a refresh that wrongly touched the slider would be
    // noticed.
    panel->oscPitchSlider->setValue (40.0, juce::dontSendNotification);
    panel->refreshLockControls();
    EXPECT_EQ (panel->oscPitchSlider->getValue(), 40.0);
    EXPECT_TRUE (panel->lockControlBindings.empty());
}

TEST_F (LockDisplay, ControlsShowWhatTheStepPlays)
{
    lock (Lock::oscPitch, 12.0f, true);
    lock (Lock::filterCutoff, 2500.0f, false);
    lock (Lock::metalBankLevel1, 0.0f, false);
    lock (Lock::metalBankLevel2, 1.0f, false);
    choose();

    EXPECT_DOUBLE_EQ (panel->oscPitchSlider->getValue(), 72.0) << "relative +12 on 60";
    // The badge text tells the two kinds of lock apart: a relative lock has its own sign, an
    // absolute one shows "A".
    EXPECT_EQ (recordOf ("oscPitch").badge->getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")));
    EXPECT_TRUE (recordOf ("oscPitch").badge->isVisible());
    EXPECT_TRUE (recordOf ("oscPitch").locked);

    EXPECT_DOUBLE_EQ (panel->filterCutoffSlider->getValue(), 2500.0);
    EXPECT_EQ (recordOf ("filterCutoff").badge->getButtonText(), "A");

    // Bank level locks hold linear gains while the sliders show decibels: gain 0 lands on the
    // bottom at -72 and gain 1 on 0 dB.
    EXPECT_DOUBLE_EQ (panel->bankLevelSliders[0]->getValue(), -72.0);
    EXPECT_DOUBLE_EQ (panel->bankLevelSliders[1]->getValue(), 0.0);

    // Unlocked controls show the parameter's own value, with a hidden "A" badge.
    auto& decay = recordOf ("oscDecay");
    EXPECT_FALSE (decay.locked);
    EXPECT_FALSE (decay.badge->isVisible());
    EXPECT_EQ (decay.badge->getButtonText(), "A");
    // The slider is compared with the live parameter and not with a fixed number, so the test
    // doesn't depend on the default decay.
    EXPECT_NEAR (panel->oscDecaySlider->getValue(), plain (sound, "oscDecay"), 1.0e-6);
    EXPECT_TRUE (decay.badge->isEnabled());
}

TEST_F (LockDisplay, EditsMadeElsewhereShowAtTheNextRefresh)
{
    choose();
    EXPECT_FALSE (recordOf ("filterCutoff").locked);
    lock (Lock::filterCutoff, 440.0f, false);
    // Cleared first, so that finding it set afterwards proves the refresh noticed the new lock.
    panel->visualizersDirty = false;
    panel->refreshLockControls();
    EXPECT_TRUE (recordOf ("filterCutoff").locked);
    EXPECT_DOUBLE_EQ (panel->filterCutoffSlider->getValue(), 440.0);
    EXPECT_TRUE (panel->visualizersDirty);
    // Refreshing the display must leave the lock itself in the sequencer.
    EXPECT_TRUE (processor.getSequencerLockSnapshot (pattern, lane, step).isLocked ((int) Lock::filterCutoff));
}

// In lock mode the controls show the step, not the parameters: a value the host moves beneath
// the locks while the editor rests, from the message thread or another one, shows on the next
// beat, and a locked control keeps its lock.
TEST_F (LockDisplay, HostChangesBeneathTheLocksShowOnTheNextBeat)
{
    lock (Lock::oscPitch, 12.0f, true);
    lock (Lock::filterCutoff, 2500.0f, false);
    choose();
    panel->timerCallback();
    ASSERT_DOUBLE_EQ (panel->oscPitchSlider->getValue(), 72.0);

    setPlain (sound, "oscPitch", 48.0f);
    setPlain (sound, "filterCutoff", 1000.0f);
    panel->timerCallback();
    // The relative lock is applied afresh to the moved parameter, 48 + 12 = 60, while the absolute
    // cutoff lock hides the host's 1000.
    EXPECT_DOUBLE_EQ (panel->oscPitchSlider->getValue(), 60.0) << "relative +12 on the host's 48";
    EXPECT_DOUBLE_EQ (panel->filterCutoffSlider->getValue(), 2500.0);

    std::thread host ([this] { setPlain (sound, "oscPitch", 36.0f); setPlain (sound, "oscDecay", 0.5f); });
    // Joining first makes sure both writes are done before the beat, and the beat itself still
    // runs on the test's thread. The pitch then reads 36 + 12 = 48.
    host.join();
    panel->timerCallback();
    EXPECT_DOUBLE_EQ (panel->oscPitchSlider->getValue(), 48.0);
    EXPECT_NEAR (panel->oscDecaySlider->getValue(), plain (sound, "oscDecay"), 1.0e-6);
    EXPECT_DOUBLE_EQ (panel->filterCutoffSlider->getValue(), 2500.0);
}

TEST_F (LockDisplay, DiscreteControlsFollowTheirLocks)
{
    lock (Lock::oscWaveform, 5.0f, false);
    lock (Lock::chokeGroup, 2.0f, false);
    lock (Lock::outputBus, 7.0f, false);
    lock (Lock::metalCombBypass, 0.0f, false);
    choose();

    // The lock holds a waveform index from zero while the box's item ids start at one, so 5
    // selects id 6.
    EXPECT_EQ (panel->waveformBox->getSelectedId(), 6);
    EXPECT_TRUE (panel->chokeSelector->buttons[2]->getToggleState());
    EXPECT_FALSE (panel->chokeSelector->buttons[0]->getToggleState());
    EXPECT_EQ (panel->outputSelector->selectedBus, 7);
    EXPECT_FALSE (panel->combBypassSwitch.getToggleState());

    auto& record = discreteRecordOf (*panel->waveformBox);
    EXPECT_TRUE (record.locked);
    EXPECT_TRUE (record.badge->isVisible());
    // The badge is at most 20 pixels a side and sits in the control's top right corner, in the
    // control's own coordinates: on a box 100 wide and 30 high it is at x = 80, 20 by 20. A
    // smaller control shrinks it.
    const int size = std::min (20, panel->waveformBox->getWidth());
    EXPECT_EQ (record.badge->getBounds(), juce::Rectangle<int> (panel->waveformBox->getWidth() - size, 0, size,
                                                                 std::min (20, panel->waveformBox->getHeight())));
}

TEST_F (LockDisplay, BadgesStayBesideTextBoxesAndHideInLayoutEditing)
{
    lock (Lock::velVol, 0.5f, false);
    choose();

    auto& velocity = recordOf ("velVol");
    EXPECT_EQ (velocity.badge->getX(), panel->velVolSlider->getTextBoxWidth()) << "a text box on the left";
    auto& pan = *panel->bankPanSliders[0];
    const auto& panRecord = *std::find_if (panel->lockControlBindings.begin(), panel->lockControlBindings.end(),
                                           [&pan] (const auto& r) { return r->slider == &pan; });
    const int size = std::min (20, pan.getWidth());
    // Here the badge keeps clear of the text box by moving left by its width. A slider 120 wide
    // with a 40 wide text box gives 120 - 20 - 40 = 60; the maximum keeps a narrow slider from
    // giving a negative position.
    EXPECT_EQ (panRecord->badge->getX(), std::max (0, pan.getWidth() - size - pan.getTextBoxWidth()));
    EXPECT_TRUE (velocity.badge->isVisible());

    // Layout editing hides the badge but must not forget the lock, so the record stays locked.
    panel->layoutEditMode = true;
    panel->refreshLockControls();
    EXPECT_FALSE (velocity.badge->isVisible());
    EXPECT_TRUE (velocity.locked);
}

//==============================================================================
class PanelTimer : public Fixture
{
protected:
    PanelTimer() { makePanel(); }

    // Counts over all sounds, so a scope left running on a sound that is no longer selected shows
    // up as well.
    int enabledScopes() const
    {
        int count = 0;
        for (const auto& s : processor.sounds)
            count += s.scopeEnabled.load() ? 1 : 0;
        return count;
    }
};

// No beat asks the comb sliders: a grid follows them as they move, a host's change included,
// and its lock badges follow a refresh of the lock controls.
TEST_F (PanelTimer, ResonatorGridsFollowTheirSlidersWithoutABeat)
{
    panel->setSoundIndex (3);
    auto& grid = *panel->resonatorGrids[1];
    setPlain (3, "metalCombFrequency6", 3000.0f);
    // No timerCallback comes before this check, so the value can't have arrived by a beat.
    EXPECT_NEAR (grid.lastValues[2], 3000.0, 1.0);

    TestSupport::lockStep (processor, 0, 0, SequencerState::SequencerLockParameter::metalCombFrequency6, 0.5f, true, 0);
    panel->setLockTarget (0, 0, 0);
    panel->timerCallback();
    // The grid reports 2 for this relative lock and 0 once the step is no longer chosen.
    EXPECT_EQ (grid.lastLockStates[2], 2);
    // Negative indices clear the lock target.
    panel->setLockTarget (-1, -1, -1);
    panel->timerCallback();
    EXPECT_EQ (grid.lastLockStates[2], 0);
}

TEST_F (PanelTimer, WithoutASoundOnlyThePanelWidePassesRun)
{
    // No sound has been selected here. The switch is set without a notification, so the grids have
    // to learn of the bypass from the beat.
    panel->combBypassSwitch.setToggleState (true, juce::dontSendNotification);
    panel->timerCallback();
    // -1 means that no sound's scope is in use.
    EXPECT_EQ (panel->scopeSound, -1);
    EXPECT_EQ (enabledScopes(), 0);
    EXPECT_TRUE (panel->scopeDisplay->samples.empty());
    for (auto& grid : panel->resonatorGrids)
        EXPECT_TRUE (grid->bypassed);
    EXPECT_EQ (panel->tooltipRevision, processor.automationStore.revision.load());
}

TEST_F (PanelTimer, TheScopeFollowsTheSelectedSound)
{
    panel->setSoundIndex (1);
    panel->timerCallback();
    EXPECT_TRUE (processor.sounds[1].scopeEnabled.load());
    panel->setSoundIndex (4);
    panel->timerCallback();
    // A count of one proves that the beat switched sound 1's scope off as well as sound 4's on.
    EXPECT_EQ (enabledScopes(), 1);
    EXPECT_TRUE (processor.sounds[4].scopeEnabled.load());

    // The processor lives on after the panel, so a scope left enabled would still be visible in
    // its sounds.
    panel.reset();
    EXPECT_EQ (enabledScopes(), 0) << "the panel takes its scope along when it goes";
}

TEST_F (PanelTimer, ScopeSamplesStartWithTheOldestAndCarryTheReadout)
{
    panel->setSoundIndex (0);
    auto& ring = processor.sounds[0].scopeBuffer;
    ASSERT_EQ (ring.size(), 1024u);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = (float) i / 1024.0f;
    // The write position is the slot to be overwritten next and therefore holds the oldest sample.
    // The display starts there: index 24 wraps to (1000 + 24) mod 1024 = 0, and the last one is
    // slot 999.
    processor.sounds[0].scopeWritePosition = 1000;
    processor.cpuLoad = 12.4f;
    processor.activeVoiceCount = 3;

    panel->timerCallback();
    const auto& samples = panel->scopeDisplay->samples;
    ASSERT_EQ (samples.size(), 1024u);
    EXPECT_FLOAT_EQ (samples[0], 1000.0f / 1024.0f);
    EXPECT_FLOAT_EQ (samples[24], 0.0f);
    EXPECT_FLOAT_EQ (samples.back(), 999.0f / 1024.0f);
    EXPECT_EQ (panel->scopeDisplay->readoutText(), "CPU: 12%  S: 3");
}

TEST_F (PanelTimer, PlayheadsFollowWhatTheAudioThreadPublishesWithoutItsLock)
{
    panel->setSoundIndex (2);
    auto& progress = processor.sounds[2].envelopeProgress;
    progress[DSP::DrumSound::oscillatorAmplitude] = 1.0f;
    progress[DSP::DrumSound::noiseAmplitude] = 0.25f;
    progress[DSP::DrumSound::pitch] = 0.0f;
    // A value other than zero, so that the zero found afterwards must have been written by the
    // beat.
    panel->pitchEnvelopeDisplay->playhead = 0.7f;

    // A block holds the callback lock all the while: the timer neither waits for it nor
    // gives up on the playheads.
    std::atomic<bool> holding { false }, release { false };
    std::thread block ([&]
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        holding = true;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    // Waits until the other thread really owns the lock; otherwise the timer might run before
    // there is anything to block it.
    while (! holding)
        std::this_thread::yield();

    panel->timerCallback();
    // Set only after the callback has returned, so a timer that waited for the lock would hang the
    // test here.
    release = true;
    block.join();

    EXPECT_FLOAT_EQ (panel->oscEnvelopeDisplay->playhead, 1.0f);
    EXPECT_FLOAT_EQ (panel->noiseEnvelopeDisplay->playhead, 0.25f);
    EXPECT_FLOAT_EQ (panel->pitchEnvelopeDisplay->playhead, 0.0f);
}

TEST_F (PanelTimer, DispersionHighlightSpansHalfASecondAndRestsWhenBypassed)
{
    panel->setSoundIndex (0);
    panel->dispersionBypassSwitch.setToggleState (false, juce::dontSendNotification);
    processor.sounds[0].secondsSinceTrigger = 0.125f;
    panel->timerCallback();
    // The highlight is elapsed time over half a second: 0.125 / 0.5 = 0.25. Three seconds would
    // give 6 and is limited to 1.
    EXPECT_FLOAT_EQ (panel->dispersionPlayhead, 0.25f);

    processor.sounds[0].secondsSinceTrigger = 3.0f;
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->dispersionPlayhead, 1.0f);

    panel->dispersionBypassSwitch.setToggleState (true, juce::dontSendNotification);
    panel->timerCallback();
    // The sound still reports three seconds since its trigger, so this zero comes from the bypass
    // alone.
    EXPECT_FLOAT_EQ (panel->dispersionPlayhead, 0.0f);
}

TEST_F (PanelTimer, LockDisplayRebuildsAreThrottled)
{
    panel->setSoundIndex (0);
    const auto now = juce::Time::getMillisecondCounterHiRes();

    panel->visualizersDirty = true;
    // A last update far in the future keeps the elapsed time below the limit however slowly the
    // test runs.
    panel->lastVisualizerUpdate = now + 1.0e6;
    panel->timerCallback();
    EXPECT_TRUE (panel->visualizersDirty) << "within 100 ms of the last rebuild";

    // 200 ms is past the limit, so this beat rebuilds, clears the flag and stamps a new time.
    panel->lastVisualizerUpdate = now - 200.0;
    panel->timerCallback();
    EXPECT_FALSE (panel->visualizersDirty);
    EXPECT_GE (panel->lastVisualizerUpdate, now);
}

TEST_F (PanelTimer, TooltipsCountTheSoundsLanesOnANewRevision)
{
    panel->setSoundIndex (5);
    DSP::AutomationLane cutoffLane;
    cutoffLane.sound = 5;
    cutoffLane.parameter = "filterCutoff";
    auto disabled = cutoffLane;
    disabled.enabled = false;
    auto otherSound = cutoffLane;
    otherSound.sound = 6;
    // The disabled lane counts and the other sound's doesn't, which makes two for the cutoff
    // slider.
    processor.setAutomationLanes ({ cutoffLane, disabled, otherSound });

    panel->timerCallback();
    EXPECT_EQ (panel->filterCutoffSlider->getTooltip(), "Automation lanes: 2. Right-click to add an automation lane.");
    EXPECT_EQ (panel->eqFreqSlider->getTooltip(), "Right-click to add an automation lane.");

    // A base tooltip comes first, on its own line, at the next revision.
    panel->baseTooltips[panel->eqFreqSlider.get()] = "Centre frequency";
    // Changing a base tooltip raises no revision, so this beat leaves the old text alone. Setting
    // the lanes again, even to an empty list, gives the next beat a reason to rebuild all the
    // texts.
    panel->timerCallback();
    EXPECT_EQ (panel->eqFreqSlider->getTooltip(), "Right-click to add an automation lane.") << "same revision";
    processor.setAutomationLanes ({});
    panel->timerCallback();
    EXPECT_EQ (panel->eqFreqSlider->getTooltip(), "Centre frequency\nRight-click to add an automation lane.");
    EXPECT_EQ (panel->filterCutoffSlider->getTooltip(), "Right-click to add an automation lane.");
}
} // namespace

namespace
{
// Sets the locate state by hand and moves its start time instead of waiting, so each beat sees a
// chosen age of the ring.
TEST_F (PanelTimer, LocateRingSwellsFadesAndEndsWithItsControl)
{
    auto& grid = *panel->resonatorGrids[1];
    auto* feedback = panel->combFeedbackSliders[5].get();
    panel->locateOverlay = std::make_unique<SoundControlsComponent::LocateOverlay>();
    grid.addAndMakeVisible (*panel->locateOverlay);
    panel->locateTarget = &grid;
    panel->locateSlider = feedback;

    // The ring lasts 1400 ms and is strongest in the middle, at 700; the tolerance covers the time
    // that passes before the callback reads the clock.
    panel->locateStartTime = juce::Time::getMillisecondCounterHiRes() - 700.0;
    panel->timerCallback();
    EXPECT_NEAR (panel->locateOverlay->pulse, 1.0f, 0.05f) << "full intensity half way";
    EXPECT_EQ (panel->locateOverlay->getBounds(), grid.getLocalBounds());
    // The ring must surround what the grid reports for this slider, not the whole grid.
    EXPECT_EQ (panel->locateOverlay->highlightBounds, grid.locateBounds (feedback));

    panel->locateStartTime = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->locateOverlay->pulse, 0.0f) << "not started yet";

    // Hiding the control ends the ring before its time is up and clears both pointers, so later
    // beats no longer refer to it.
    grid.setVisible (false);
    panel->timerCallback();
    EXPECT_EQ (panel->locateTarget, nullptr);
    EXPECT_EQ (panel->locateSlider, nullptr);
    EXPECT_FALSE (panel->locateOverlay->isVisible());

    grid.setVisible (true);
    // The early end cleared the target and hid the overlay, so both are restored before the end by
    // age can be tested.
    panel->locateTarget = &grid;
    panel->locateOverlay->setVisible (true);
    panel->locateStartTime = juce::Time::getMillisecondCounterHiRes() - 1400.0;
    panel->timerCallback();
    EXPECT_EQ (panel->locateTarget, nullptr) << "gone after 1.4 s";
    EXPECT_FALSE (panel->locateOverlay->isVisible());
}
} // namespace
