#include "ui/sound/SoundControlsComponent.h"

#include <algorithm>
#include <cstdint>

int SoundControlsComponent::lockStateOfSlider (juce::Slider* slider) const
{
    if (lockPattern < 0 || layoutEditMode)
        return 0;

    const auto found = std::find_if (lockControlBindings.begin(), lockControlBindings.end(),
                                     [slider] (const auto& record) { return record->slider == slider; });
    if (found == lockControlBindings.end())
        return 0;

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
            toggleLockMode (record->lockParameter, *record->parameter);
            return;
        }
    }
}

//==============================================================================
bool SoundControlsComponent::isLockTargetValid (int lockParameter) const
{
    return lockPattern >= 0 && lockPattern < KlavorinV2AudioProcessor::numPatterns
        && lockLane >= 0 && lockLane < KlavorinV2AudioProcessor::numRows
        && lockStep >= 0 && lockStep < KlavorinV2AudioProcessor::numSteps
        && lockParameter >= 0 && lockParameter < KlavorinV2AudioProcessor::numLockParameters;
}

namespace
{
std::uint64_t bitOf (int lockParameter) noexcept
{
    return std::uint64_t { 1 } << (lockParameter & 63);
}
} // namespace

bool SoundControlsComponent::stepHasLock (int lockParameter) const
{
    if (! isLockTargetValid (lockParameter))
        return false;

    const auto& masks = lockParameter < 64 ? processor.sequencerLockMaskLow : processor.sequencerLockMaskHigh;
    return (masks[(size_t) lockPattern][(size_t) lockLane][(size_t) lockStep].load() & bitOf (lockParameter)) != 0;
}

bool SoundControlsComponent::stepHasRelativeLock (int lockParameter) const
{
    if (! stepHasLock (lockParameter))
        return false;

    const auto& masks = lockParameter < 64 ? processor.sequencerRelativeMaskLow : processor.sequencerRelativeMaskHigh;
    return (masks[(size_t) lockPattern][(size_t) lockLane][(size_t) lockStep].load() & bitOf (lockParameter)) != 0;
}

float SoundControlsComponent::storedLockValue (int lockParameter) const
{
    if (! isLockTargetValid (lockParameter))
        return 0.0f;
    return processor.sequencerLockValues[(size_t) lockPattern][(size_t) lockLane][(size_t) lockStep][(size_t) lockParameter].load();
}

//==============================================================================
void SoundControlsComponent::setLockTarget (int, int, int) {}
void SoundControlsComponent::writeLockControl (juce::Slider*) {}
void SoundControlsComponent::writeDiscreteLock (juce::Component&, float) {}
void SoundControlsComponent::toggleLockMode (SequencerLockParameter, juce::RangedAudioParameter&) {}
