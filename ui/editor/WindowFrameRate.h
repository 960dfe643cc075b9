#pragma once

namespace juce
{
class ComponentPeer;
}

// JUCE gives a window's frames (the moment its repaints are drawn and its VBlankAttachments
// are called) from a timer at the display's refresh rate, every second the window is open,
// whether anything on it moves or not; each frame wakes JUCE's timer thread and the message
// thread. The editor needs that rate only while the user works on it: its own animations
// step at 30 Hz at most, and at rest nothing moves. This asks a window's frames to come at
// another rate, until it asks again or the platform goes back to the display's rate itself
// (on X11 it does so when the pointer enters the window, a button is released over it or
// the window is moved or resized). Message thread only.
namespace WindowFrameRate
{
// Frames at about hz a second, never faster than the display's own; 0 gives the display's
// rate back. Returns false where the window's frame rate cannot be asked for.
bool request (juce::ComponentPeer& peer, double hz);
} // namespace WindowFrameRate
