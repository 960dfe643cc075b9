#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

void SoundControlsComponent::EnvelopeVisualizer::update (float newAttack, float newDecay, float newShape)
{
    attack = newAttack;
    decay = newDecay;
    shape = newShape;
    totalTime = attack + decay;
    repaint();
}

SoundControlsComponent::ResonatorGrid::ResonatorGrid()
{
    startTimer (33);
}

SoundControlsComponent::ResonatorGrid::~ResonatorGrid() = default;

void SoundControlsComponent::ResonatorGrid::timerCallback() {}
