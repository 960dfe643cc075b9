#include "ui/sound/SoundControlsComponent.h"

void SoundControlsComponent::initSound() {}
void SoundControlsComponent::evolveSound() {}
void SoundControlsComponent::copySound() {}
void SoundControlsComponent::pasteSound() {}
void SoundControlsComponent::chooseSampleFile() {}
void SoundControlsComponent::toggleAdvancedControls() {}
void SoundControlsComponent::showResonatorPointMenu (int, juce::Slider*, juce::Slider*) {}
