/*
 * Finds the control registered for a parameter and lays one reused overlay across it, or across
 * the bank grid that stands in for a hidden comb control. Each call that finds a visible target
 * records it with a start time and sets the pulse back to zero. The overlay's paint turns that
 * pulse into the alpha of two rings, so at zero nothing shows.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/sound/ResonatorGrid.h"

#include <algorithm>

//==============================================================================
// The locate button of an automation lane: the control of that parameter is shown and
// ringed; the timer swells and fades the ring.
void SoundControlsComponent::locateParameterControl (const juce::String& parameterId)
{
    juce::Component* control = nullptr;
    for (const auto& [candidate, id] : controlParameterIds)
    {
        if (id == parameterId)
        {
            control = candidate;
            break;
        }
    }
    if (control == nullptr)
        return;

    // Stays null unless a hidden comb slider is being located through its grid.
    locateSlider = nullptr;
    juce::Component* target = control;

    // A hidden comb control is shown by its bank's grid.
    if (! control->isVisible())
    {
        for (size_t comb = 0; comb < combFrequencySliders.size(); ++comb)
        {
            if (combFrequencySliders[comb].get() == control || combFeedbackSliders[comb].get() == control)
            {
                locateSlider = dynamic_cast<juce::Slider*> (control);
                // Four combs share a grid: comb 6 gives 6 / 4 = 1, the second one.
                target = resonatorGrids[comb / 4].get();
                break;
            }
        }
    }

    // A hidden control that is no comb is still its own target and ends here.
    if (target == nullptr || ! target->isVisible())
        return;

    if (locateOverlay == nullptr)
    {
        locateOverlay = std::make_unique<LocateOverlay>();
        locateOverlay->setComponentID ("parameter-locate-highlight");
        locateOverlay->setInterceptsMouseClicks (false, false);
    }
    locateOverlay->setVisible (true);
    // Adding the overlay to a new parent takes it off the previous target, so one ring exists at a
    // time.
    target->addAndMakeVisible (*locateOverlay);
    locateOverlay->toFront (false);

    locateTarget = target;
    locateStartTime = juce::Time::getMillisecondCounterHiRes();
    // Bounds are in the target's own coordinates, hence the zero origin.
    locateOverlay->setBounds (0, 0, target->getWidth(), target->getHeight());
    locateOverlay->pulse = 0.0f;
    // Empty bounds make paint ring the whole overlay.
    locateOverlay->highlightBounds = {};

    // The lock badges stay above the highlight.
    for (const auto& binding : lockControlBindings)
        if (binding->slider == target && binding->badge != nullptr)
            binding->badge->toFront (false);
    for (const auto& binding : discreteLockBindings)
        if (binding->control == target && binding->badge != nullptr)
            binding->badge->toFront (false);
}

//==============================================================================
void SoundControlsComponent::LocateOverlay::paint (juce::Graphics& g)
{
    const auto alphaFor = [] (float amount) -> juce::uint8
    {
        if (amount <= 0.0f)
            return 0;
        if (amount >= 1.0f)
            return 255;
        // A full pulse gives the wide ring 0.25 * 255 = 63.75, rounded to 64.
        return (juce::uint8) juce::roundToInt (amount * 255.0f);
    };

    juce::Point<float> origin { 1.5f, 1.5f };
    juce::Point<float> size { (float) getWidth(), (float) getHeight() };
    if (highlightBounds.getWidth() >= 1 && highlightBounds.getHeight() >= 1)
    {
        origin = { (float) highlightBounds.getX() + 1.5f, (float) highlightBounds.getY() + 1.5f };
        size = { (float) highlightBounds.getWidth(), (float) highlightBounds.getHeight() };
    }
    // The 1.5 inset counts on both sides: 40 wide leaves 37.
    const juce::Point<float> inner { std::max (size.x - 3.0f, 0.0f), std::max (size.y - 3.0f, 0.0f) };

    g.setColour (juce::Colour (0xff58dbf3).withAlpha (alphaFor (pulse * 0.25f)));
    g.drawRoundedRectangle (origin.x + 0.5f, origin.y + 0.5f, std::max (inner.x - 1.0f, 0.0f), std::max (inner.y - 1.0f, 0.0f), 4.0f, 3.0f);

    g.setColour (juce::Colour (0xff8ceafa).withAlpha (alphaFor (pulse * 0.85f)));
    g.drawRoundedRectangle (origin.x, origin.y, inner.x, inner.y, 4.0f, 1.2f);
}
