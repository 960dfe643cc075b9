/*
 * The panel answers presses, drags and releases on its own surface with empty handlers, so they
 * change nothing here.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"

//==============================================================================
void SoundControlsComponent::mouseDown (const juce::MouseEvent&) {}
void SoundControlsComponent::mouseDrag (const juce::MouseEvent&) {}
void SoundControlsComponent::mouseUp (const juce::MouseEvent&) {}
void SoundControlsComponent::paintOverChildren (juce::Graphics&) {}
