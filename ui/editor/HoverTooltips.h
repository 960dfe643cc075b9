#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's tooltips. JUCE's tooltip window asks where the pointer is eight times a second,
// and has JUCE's desktop ask ten times more, each a round trip to the window system that wakes
// the message thread, for as long as it exists, and it exists as long as the editor. Here the
// pointer's own events over the editor's windows time the tips, and a tip is a plain window
// drawn by the look and feel as JUCE's would be, shown until the pointer moves on, leaves,
// clicks or scrolls. Nothing runs while the pointer rests.
// Message thread only.
class HoverTooltips : private juce::MouseListener,
                      private juce::Timer
{
public:
    explicit HoverTooltips (int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    // Tips come up over this component and everything inside it.
    void watch (juce::Component&);

    // Whether a tip is on screen.
    bool isShowingTip() const noexcept { return window != nullptr; }
    // Whether a tip is due once the pointer has rested.
    bool isWaitingToShow() const noexcept { return isTimerRunning(); }

    // The tip a component gives, as JUCE's tooltip window would ask it.
    static juce::String tipFor (juce::Component*);

    // Shows the tip of what lies under the pointer: the rest is over. Tests replace how.
    void showTipNow();
    std::function<void (juce::Point<int> screenPosition, const juce::String& tip)> presentTip;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override;
    void pointerMoved (const juce::MouseEvent&);
    void hideTip();

    // Moving from one tip to the next within this shows the next at once, as JUCE does.
    static constexpr juce::uint32 followOnMs = 500;
    static constexpr int followOnDelayMs = 50;

    const int delayMs;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
    class TipWindow;
    std::unique_ptr<TipWindow> window;
    juce::Component::SafePointer<juce::Component> underPointer;
    juce::Point<int> pointer;
    juce::String tipShown;
    juce::uint32 lastTipMs = 0;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
