/*
 * Shows tooltips from mouse events instead of polling. Moves over watched components or their
 * children record the pointer and restart a countdown; when it runs out, the tip is looked up
 * afresh and shown in a desktop window or handed to a callback. Presses, wheel moves and leaving
 * the program's windows cancel both countdown and tip. The time of the last tip is kept so that a
 * following one can use a different delay.
 */
#include "ui/editor/HoverTooltips.h"

#include <algorithm>

// A tip as JUCE's tooltip window draws and places it, without its polling.
class HoverTooltips::TipWindow : public juce::Component
{
public:
    TipWindow (juce::Point<int> screenPosition, const juce::String& tipText) : text (tipText)
    {
        setAlwaysOnTop (true);
        // An opaque component must fill its whole area, so the look and feel's drawTooltip has to
        // cover the full bounds.
        setOpaque (true);
        setAccessible (false);
        setInterceptsMouseClicks (false, false);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPosition);
        // With no display found, the tip is placed within a 2000 by 2000 area centred on the
        // pointer.
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (screenPosition, screenPosition).expanded (1000);
        setBounds (getLookAndFeel().getTooltipBounds (text, screenPosition, area));
        setVisible (true);
        addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                      | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);
        toFront (false);
    }

    void paint (juce::Graphics& g) override { getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight()); }

private:
    const juce::String text;
};

HoverTooltips::HoverTooltips (int millisecondsBeforeTipAppears) : delayMs (millisecondsBeforeTipAppears)
{
}

HoverTooltips::~HoverTooltips()
{
    stopTimer();
    for (auto& component : watched)
        if (auto* c = component.getComponent())
            c->removeMouseListener (this);
}

void HoverTooltips::watch (juce::Component& component)
{
    const auto known = std::any_of (watched.begin(), watched.end(), [&component] (const auto& c) { return c.getComponent() == &component; });
    if (known)
        return;
    // Entries whose component has been deleted are dropped here, so the list does not grow as
    // components come and go.
    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& c) { return c.getComponent() == nullptr; }), watched.end());
    watched.emplace_back (&component);
    component.addMouseListener (this, true);
}

// What JUCE's tooltip window shows for a component: its own tip, unless a button is held or
// a modal window blocks the component.
juce::String HoverTooltips::tipFor (juce::Component* component)
{
    if (component == nullptr || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        if (! component->isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();
    return {};
}

void HoverTooltips::mouseEnter (const juce::MouseEvent& e) { pointerMoved (e); }
void HoverTooltips::mouseMove (const juce::MouseEvent& e) { pointerMoved (e); }

// While no tip is up, each move over a component with a tip restarts the countdown, so the pointer
// has to rest before one appears.
void HoverTooltips::pointerMoved (const juce::MouseEvent& e)
{
    const auto moved = e.getScreenPosition();
    // Distance since the previous event, not speed over time: a step of 10 pixels leaves a
    // matching tip where it is, one of 13 starts a countdown that replaces it at the new position.
    const bool quickly = moved.getDistanceFrom (pointer) > 12;
    pointer = moved;
    underPointer = e.eventComponent;

    const auto tip = tipFor (e.eventComponent);
    // This comes before the delay is chosen, because hiding an open window stamps lastTipMs, which
    // decides whether the next tip counts as a follow-on.
    if (window != nullptr && tip != tipShown)
        hideTip();
    if (window != nullptr && ! quickly)
        return;

    if (tip.isEmpty())
    {
        stopTimer();
        return;
    }
    const bool followOn = juce::Time::getMillisecondCounter() < lastTipMs + followOnMs;
    startTimer (followOn ? followOnDelayMs : delayMs);
}

// An exit is told with the component the pointer moved to already under it: with nothing of
// this program there, the pointer has left its windows.
void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    if (e.source.getComponentUnderMouse() == nullptr)
    {
        stopTimer();
        hideTip();
        underPointer = nullptr;
    }
}

void HoverTooltips::mouseDown (const juce::MouseEvent&)
{
    stopTimer();
    hideTip();
}

void HoverTooltips::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    stopTimer();
    hideTip();
}

void HoverTooltips::timerCallback()
{
    // A JUCE timer repeats until stopped, and each countdown should give one tip.
    stopTimer();
    showTipNow();
}

void HoverTooltips::showTipNow()
{
    // Asked again because, since the countdown began, a button may have gone down, a modal window
    // opened or the component been deleted.
    const auto tip = tipFor (underPointer.getComponent());
    if (tip.isEmpty())
        return;

    tipShown = tip;
    lastTipMs = juce::Time::getMillisecondCounter();
    // With a callback set no window is made, so hideTip leaves lastTipMs at the time the tip was
    // presented.
    if (presentTip)
    {
        presentTip (pointer, tip);
        return;
    }
    window = std::make_unique<TipWindow> (pointer, tip);
}

void HoverTooltips::hideTip()
{
    if (window != nullptr)
        lastTipMs = juce::Time::getMillisecondCounter();
    window.reset();
    tipShown = {};
}
