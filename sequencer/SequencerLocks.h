#pragma once

#include "dsp/DrumParameters.h"
#include "sequencer/SequencerState.h"

#include <JuceHeader.h>

#include <array>

using SequencerLockParameterArray = std::array<juce::RangedAudioParameter*, SequencerState::numLockParameters>;

// Writes a step's locks into a sound's record, in place. Absolute float locks go in
// as stored; relative locks act on the value already in the record; integer and
// flag fields are snapped through their host parameter and rounded. A null
// parameter entry means no snapping. Lock values that are not finite, or relative
// locks that resolve to a value that is not finite, leave the field as it was.
// Runs on the audio thread: no allocation, one virtual call per snapped lock.
void applySequencerLocks (DSP::DrumParameters& record,
                          const SequencerState::SequencerLockSnapshot& locks,
                          const SequencerLockParameterArray& parameters) noexcept;
