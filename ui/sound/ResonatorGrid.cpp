#include "ui/sound/ResonatorGrid.h"

SoundControlsComponent::ResonatorGrid::ResonatorGrid()
{
    startTimer (33);
}

SoundControlsComponent::ResonatorGrid::~ResonatorGrid() = default;

void SoundControlsComponent::ResonatorGrid::timerCallback() {}
