/*
 * Helpers for editor tests that have no running message loop of their own: two functions drain the
 * system queue by hand, on the thread that calls them, and a third builds mouse events to pass
 * straight to a handler.
 */
#pragma once

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/UpdateChecker.h"

#include <gtest/gtest.h>

#include <functional>

namespace juce
{
// The Linux event loop's own pump.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorTest
{
// Dispatches messages until the condition holds or a generous bound passes (a guard
// against hanging, not a measurement).
inline bool pumpUntil (const std::function<bool()>& condition, int boundMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Sleeping only when the queue is empty lets other threads post their results without
        // slowing a busy queue.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

inline void pumpPending()
{
    // The cap of 200 ends the drain even when handling one message posts the next.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}
} // namespace EditorTest
