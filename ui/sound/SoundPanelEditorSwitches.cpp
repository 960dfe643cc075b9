/*
 * Switches the panel's layout editing on and off, and highlights the control that belongs to a
 * parameter. Leaving the edit mode first writes the edited frames to the skin and then drops the
 * overlays; entering it builds one overlay per entry of controlBaseBounds.
 * locateParameterControl() places one reused overlay on the control, or on the resonator grid that
 * stands in for a hidden comb slider.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <cmath>

namespace
{
// Halves go to the even neighbour, as juce::roundToInt does.
int roundHalfToEven (float value) noexcept
{
    return juce::roundToInt (value);
}

// Rounded, then snapped to the 8-pixel grid with halves away from zero (12 gives 16).
int snapToGrid (float value) noexcept
{
    const int rounded = roundHalfToEven (value);
    return static_cast<int> (std::lround (rounded / 8.0)) * 8;
}
} // namespace

void SoundControlsComponent::setLayoutEditing (bool on)
{
    // This reads the mode from before the call, so it has to come before layoutEditMode is set
    // below. Switching off twice saves only once.
    if (! on && layoutEditMode)
    {
        // The frames the editor moved or resized become the skin's layout.
        for (const auto& [key, frame] : editableFrames)
        {
            const auto defaultPosition = defaultPositions.find (key);
            if (defaultPosition == defaultPositions.end())
                continue;

            const auto parent = frameParents.find (key);
            const bool hasParent = parent != frameParents.end();

            juce::String spanKey = key, offsetSuffix = "/offset";
            // Frames inside "finish" keep a separate offset for when that frame is taller than
            // wide, so the two orientations don't overwrite each other. Only "scope" also keeps a
            // separate size.
            if (hasParent && parent->second == "finish")
            {
                const auto finish = editableFrames.find ("finish");
                if (finish != editableFrames.end() && finish->second.getHeight() > finish->second.getWidth())
                {
                    offsetSuffix = "/vertical-offset";
                    if (key == "scope")
                        spanKey = "scope/vertical";
                }
            }

            int x = frame.getX(), y = frame.getY(), w = frame.getWidth(), h = frame.getHeight();
            // The legend strip above these hosted panels belongs to their frame.
            if (key == "lock inspector" || key == "automation")
            {
                // A frame at y 100 with height 200 is stored from y 92 with height 208.
                y -= 8;
                h = std::max (0, h + 8);
            }

            // Dividing by layoutScale stores sizes independent of the current scale: 150 pixels at
            // scale 1.5 become 100. A size never drops below 1.
            skin.spans[spanKey] = { std::max (1, roundHalfToEven ((float) w / layoutScale)),
                                    std::max (1, roundHalfToEven ((float) h / layoutScale)) };
            skin.save();

            // A frame with a parent is stored as its distance from the default position, without
            // snapping; one without a parent as its own position on the 8-pixel grid.
            if (hasParent)
                skin.positions[key + offsetSuffix] = { roundHalfToEven ((float) (x - defaultPosition->second.x) / layoutScale),
                                                       roundHalfToEven ((float) (y - defaultPosition->second.y) / layoutScale) };
            else
                skin.positions[key] = { snapToGrid ((float) x / layoutScale), snapToGrid ((float) y / layoutScale) };
            skin.save();
        }
    }

    layoutEditMode = on;
    layoutDragKey.clear();

    // In the layout editor the panel itself gets the clicks.
    for (auto* hosted : { static_cast<juce::Component*> (scopeDisplay.get()), sequencerGrid })
        if (hosted != nullptr)
            hosted->setInterceptsMouseClicks (! on, ! on);
    for (const auto& panel : workspacePanels)
        if (panel.component != nullptr)
            panel.component->setInterceptsMouseClicks (! on, ! on);

    // overlayTargets is keyed by raw pointers to the overlays, so both are emptied together. This
    // also keeps switching on twice from doubling them.
    overlayTargets.clear();
    layoutOverlays.clear();

    if (on)
    {
        for (const auto& entry : controlBaseBounds)
        {
            auto overlay = std::make_unique<LayoutHitOverlay> (*this);
            // The raw pointer is taken as key before ownership moves into layoutOverlays.
            overlayTargets[overlay.get()] = entry.first;
            addAndMakeVisible (*overlay);
            overlay->toFront (false);
            layoutOverlays.push_back (std::move (overlay));
        }
        updateLayoutOverlays();
    }
    else
    {
        if (paletteWindow != nullptr)
            paletteWindow->setVisible (false);
        selectedLayoutControl = nullptr;
    }
}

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
                // Each grid shows four combs, so comb 5 belongs to grid 1.
                target = resonatorGrids[comb / 4].get();
                break;
            }
        }
    }

    if (target == nullptr || ! target->isVisible())
        return;

    if (locateOverlay == nullptr)
    {
        locateOverlay = std::make_unique<LocateOverlay>();
        locateOverlay->setComponentID ("parameter-locate-highlight");
        locateOverlay->setInterceptsMouseClicks (false, false);
    }
    locateOverlay->setVisible (true);
    // Adding a component to a new parent takes it out of its old one, so a single overlay can
    // wander between targets.
    target->addAndMakeVisible (*locateOverlay);
    locateOverlay->toFront (false);

    locateTarget = target;
    locateStartTime = juce::Time::getMillisecondCounterHiRes();
    // The overlay is a child of the target, so its bounds start at 0, 0 in the target's own
    // coordinates.
    locateOverlay->setBounds (0, 0, target->getWidth(), target->getHeight());
    locateOverlay->pulse = 0.0f;
    locateOverlay->highlightBounds = {};

    // The lock badges stay above the highlight.
    for (const auto& binding : lockControlBindings)
        if (binding->slider == target && binding->badge != nullptr)
            binding->badge->toFront (false);
    for (const auto& binding : discreteLockBindings)
        if (binding->control == target && binding->badge != nullptr)
            binding->badge->toFront (false);
}
