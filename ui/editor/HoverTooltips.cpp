#include "ui/editor/HoverTooltips.h"

#include <algorithm>

HoverTooltips::HoverTooltips (int millisecondsBeforeTipAppears) : delayMs (millisecondsBeforeTipAppears)
{
}

HoverTooltips::~HoverTooltips()
{
    for (auto& component : watched)
        if (auto* c = component.getComponent())
            c->removeMouseListener (this);
}

void HoverTooltips::watch (juce::Component& component)
{
    if (isWatched (&component))
        return;
    watched.emplace_back (&component);
    component.addMouseListener (this, true);
    if (component.isMouseOver (true))
        mouseEnter ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                      &component, &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false });
}

void HoverTooltips::unwatch (juce::Component& component)
{
    component.removeMouseListener (this);
    watched.erase (std::remove_if (watched.begin(), watched.end(),
                                   [&component] (const auto& c) { return c.getComponent() == &component || c.getComponent() == nullptr; }),
                   watched.end());
}

bool HoverTooltips::isWatched (const juce::Component* component) const
{
    return std::any_of (watched.begin(), watched.end(), [component] (const auto& c)
                        { return c.getComponent() != nullptr && (c.getComponent() == component || c->isParentOf (component)); });
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
}

// An exit is told with the component the pointer moved to already under it: the tips stay
// while that is any window of this program (a tip, a menu, the preset window), and go when
// the pointer has left them all.
void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    if (window != nullptr && e.source.getComponentUnderMouse() == nullptr)
        window.reset();
}
