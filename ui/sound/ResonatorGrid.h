#pragma once

#include "ui/sound/SoundControlsComponent.h"

#include <array>
#include <functional>

// One resonator bank's four combs as points: frequency across, feedback up. The grid
// edits the bank's comb sliders, never a parameter, so its moves reach the parameters
// or the step's locks exactly as the sliders' own moves do.
class SoundControlsComponent::ResonatorGrid : public juce::Component
{
public:
    ResonatorGrid();
    ~ResonatorGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // Takes the comb sliders' values and lock states, and redraws when they changed. The panel
    // calls it when a comb slider moves and after the lock controls were brought up to date,
    // never on a beat that changed neither.
    void refresh();

    struct ClosestPoint
    {
        int index = 0;
        float distance = 0.0f;
    };

    // The comb point nearest to point, placed inside area; ties go to the lower comb.
    ClosestPoint findClosestPoint (juce::Point<float> point, juce::Rectangle<float> area) const;

    // The square around the point of a located comb slider; the whole grid for others.
    juce::Rectangle<int> locateBounds (juce::Slider* slider) const;

    // The plot inside the grid's margins.
    juce::Rectangle<float> plotArea() const;

    // Where a comb's values put its point inside area.
    static juce::Point<float> pointFor (double frequency, double feedback, juce::Rectangle<float> area);

    // Top-left corner of a comb point's two lock badges, kept inside the plot.
    static juce::Point<float> badgeOrigin (juce::Point<float> point, juce::Rectangle<float> area);

    static const std::array<juce::Colour, 4> colours;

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

private:
    bool hasComb (int comb) const;
    void moveCombTo (int comb, juce::Point<float> position);
};
