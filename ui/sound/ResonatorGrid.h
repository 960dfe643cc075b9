#pragma once

#include "ui/sound/SoundControlsComponent.h"

#include <array>
#include <functional>

// One resonator bank's four combs as points: frequency across, feedback up. The grid
// edits the bank's comb sliders, never a parameter, so its moves reach the parameters
// or the step's locks exactly as the sliders' own moves do.
class SoundControlsComponent::ResonatorGrid : public juce::Component,
                                              public juce::Timer
{
public:
    ResonatorGrid();
    ~ResonatorGrid() override;

    void timerCallback() override;

    std::function<int (juce::Slider*)> lockStateOf;
    std::function<void (juce::Slider*)> onLockBadgeClicked;
    std::function<void (juce::Slider*, juce::Slider*)> onPointMenu;
    juce::Point<float> hoverPosition { -1000.0f, -1000.0f };
    bool hasPolled = false;
    std::array<double, 8> lastValues {};
    std::array<int, 8> lastLockStates {};
    std::array<juce::Slider*, 4> frequencySliders {};
    std::array<juce::Slider*, 4> feedbackSliders {};
    int dragIndex = -1;
    bool bypassed = false;
};
