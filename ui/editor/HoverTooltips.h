#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

// The editor's tooltips, there only while the pointer is over one of its windows. A tooltip
// window asks where the pointer is eight times a second, and has JUCE's desktop ask ten times
// more, each a round trip to the window system that wakes the message thread, for as long as
// it exists; with the pointer elsewhere no tip can show, so it goes until the pointer is back.
// Message thread only.
class HoverTooltips : private juce::MouseListener
{
public:
    explicit HoverTooltips (int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    // Tips come up over this component and everything inside it.
    void watch (juce::Component&);
    void unwatch (juce::Component&);

    bool isReady() const noexcept { return window != nullptr; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    bool isWatched (const juce::Component*) const;

    const int delayMs;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
