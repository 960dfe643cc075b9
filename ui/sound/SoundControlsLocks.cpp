/*
 * Edits the parameter locks of the chosen sequencer step from the panel's controls. A moved
 * control is looked up in its binding list, its value is brought into the parameter's own unit
 * and, for a relative lock, recast against the value beneath the locks before the processor stores
 * it. The lock target (pattern, lane and step) is shared by all of this: a negative pattern stops
 * the writers early, and the masks and values are read only after a range check. Writers and
 * toggles end in locksWritten, which updates the display and then tells the panel's owner.
 */
#include "ui/sound/SoundControlsComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

int SoundControlsComponent::lockStateOfSlider (juce::Slider* slider) const
{
    if (lockPattern < 0 || layoutEditMode)
        return 0;

    const auto found = std::find_if (lockControlBindings.begin(), lockControlBindings.end(),
                                     [slider] (const auto& record) { return record->slider == slider; });
    if (found == lockControlBindings.end())
        return 0;

    // The enum value doubles as the bit number in the lock masks and the last index of the value
    // store.
    const int index = static_cast<int> ((*found)->lockParameter);
    if (! isLockTargetValid (index) || ! stepHasLock (index))
        return 0;

    return stepHasRelativeLock (index) ? 2 : 1;
}

void SoundControlsComponent::toggleLockModeOfSlider (juce::Slider* slider)
{
    for (const auto& record : lockControlBindings)
    {
        if (record->slider == slider)
        {
            // The toggle ends in the onLocksEdited hook, which may rebind controls, so the loop
            // returns without touching the bindings again.
            toggleLockMode (record->lockParameter, *record->parameter);
            return;
        }
    }
}

//==============================================================================
bool SoundControlsComponent::isLockTargetValid (int lockParameter) const
{
    // The mask reads and the value store rely on this check before they index with the target; -1
    // in any place fails it.
    return lockPattern >= 0 && lockPattern < KlavorinV2AudioProcessor::numPatterns
        && lockLane >= 0 && lockLane < KlavorinV2AudioProcessor::numRows
        && lockStep >= 0 && lockStep < KlavorinV2AudioProcessor::numSteps
        && lockParameter >= 0 && lockParameter < KlavorinV2AudioProcessor::numLockParameters;
}

bool SoundControlsComponent::stepHasLock (int lockParameter) const
{
    return isLockTargetValid (lockParameter)
        && processor.getSequencerLockMask (lockPattern, lockLane, lockStep).test (lockParameter);
}

bool SoundControlsComponent::stepHasRelativeLock (int lockParameter) const
{
    // The relative bit counts only together with the lock bit, so a step without a lock is never
    // reported as relative.
    return stepHasLock (lockParameter)
        && processor.getSequencerRelativeMask (lockPattern, lockLane, lockStep).test (lockParameter);
}

float SoundControlsComponent::storedLockValue (int lockParameter) const
{
    // 0 can also be a stored value, so a caller has to ask stepHasLock first to tell the two
    // apart.
    if (! isLockTargetValid (lockParameter))
        return 0.0f;
    return processor.sequencerLockValues[(size_t) lockPattern][(size_t) lockLane][(size_t) lockStep][(size_t) lockParameter].load();
}

float SoundControlsComponent::underlyingValue (SequencerLockParameter lockParameter) const
{
    return processor.getAutomationUnderlyingValue (soundIndex, KlavorinV2AudioProcessor::sequencerLockParameterId (lockParameter));
}

void SoundControlsComponent::locksWritten()
{
    processor.markSequenceEdited (true);
    // Refreshed before the hook runs, so a listener finds the lock controls already showing the
    // new state.
    refreshLockControls();
    if (onLocksEdited)
        onLocksEdited();
}

//==============================================================================
void SoundControlsComponent::setLockTarget (int pattern, int lane, int step)
{
    if (pattern == lockPattern && lane == lockLane && step == lockStep)
        return;

    // The new target is stored before the rebinding and the refresh, which would otherwise work
    // from the previous step.
    lockPattern = pattern;
    lockLane = lane;
    lockStep = step;
    if (soundIndex >= 0)
        setSoundIndex (soundIndex);
    refreshLockControls();
    repaint();
}

void SoundControlsComponent::writeLockControl (juce::Slider* slider)
{
    if (updatingControls || lockPattern < 0)
        return;

    const auto found = std::find_if (lockControlBindings.begin(), lockControlBindings.end(),
                                     [slider] (const auto& record) { return record->slider == slider; });
    if (found == lockControlBindings.end())
        return;

    const auto& record = **found;
    const int index = static_cast<int> (record.lockParameter);
    // An existing lock keeps its kind when its value changes; newLocksRelative decides only for a
    // step that has none yet.
    const bool relative = stepHasLock (index) ? stepHasRelativeLock (index) : newLocksRelative;
    const auto base = underlyingValue (record.lockParameter);

    auto value = (float) slider->getValue();
    // Bank sliders show decibels but the parameter is a linear gain: -6 becomes 10^-0.3, about
    // 0.501, while -72 and below become exactly 0 instead of about 0.00025.
    if (record.bankLevel)
        value = value > -72.0f ? std::pow (10.0f, value * 0.05f) : 0.0f;

    // Done after the decibel conversion, so that value and base are both gains here.
    if (relative)
        value = KlavorinV2AudioProcessor::makeRelativeSequencerLockValue (record.lockParameter, value, base);

    if (isLockTargetValid (index))
        processor.setSequencerLock (lockPattern, lockLane, lockStep, index, value, relative);

    locksWritten();
}

void SoundControlsComponent::writeDiscreteLock (juce::Component& control, float value)
{
    if (updatingControls || lockPattern < 0)
        return;

    const auto found = std::find_if (discreteLockBindings.begin(), discreteLockBindings.end(),
                                     [&control] (const auto& record) { return record->control == &control; });
    if (found == discreteLockBindings.end())
        return;

    const auto& record = **found;
    const int index = static_cast<int> (record.lockParameter);
    const bool relative = stepHasLock (index) ? stepHasRelativeLock (index) : newLocksRelative;
    const auto base = underlyingValue (record.lockParameter);

    // Snapped while still a plain parameter value; the relative form made below is not one and
    // must not be snapped.
    value = record.parameter->getNormalisableRange().snapToLegalValue (value);

    if (isLockTargetValid (index))
    {
        if (relative)
            value = KlavorinV2AudioProcessor::makeRelativeSequencerLockValue (record.lockParameter, value, base);
        processor.setSequencerLock (lockPattern, lockLane, lockStep, index, value, relative);
    }

    locksWritten();
}

// A toggle keeps what the step plays: the value is rewritten in the other kind.
void SoundControlsComponent::toggleLockMode (SequencerLockParameter lockParameter, juce::RangedAudioParameter& parameter)
{
    const int index = static_cast<int> (lockParameter);
    if (lockPattern < 0 || ! isLockTargetValid (index) || ! stepHasLock (index))
        return;

    const bool wasRelative = stepHasRelativeLock (index);
    const auto stored = storedLockValue (index);
    const auto base = underlyingValue (lockParameter);

    // Only the way back to absolute snaps, since its result must be a value the parameter can
    // take.
    const auto value = wasRelative
        ? parameter.getNormalisableRange().snapToLegalValue (
              KlavorinV2AudioProcessor::resolveRelativeSequencerLockValue (lockParameter, stored, base))
        : KlavorinV2AudioProcessor::makeRelativeSequencerLockValue (lockParameter, stored, base);

    // Value and kind go in together, because the stored number means something else under the
    // other kind.
    processor.setSequencerLockKind (lockPattern, lockLane, lockStep, index, value, ! wasRelative);

    locksWritten();
}
