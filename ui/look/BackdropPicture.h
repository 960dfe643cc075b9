#pragma once

#include <JuceHeader.h>

#include <functional>

// What a display shows that changes seldom, kept as a picture at the screen's pixel scale over
// what its opaque parent paints behind it. A display drawn from it can be opaque itself: a
// repaint of its moving part (a playhead, a trace) copies the picture and draws that part, and
// never makes the parent draw its background beneath.
class BackdropPicture
{
public:
    // A component can draw its parent's background itself when the parent is opaque and the
    // component sits in it without a transform: call from parentHierarchyChanged and set the
    // component opaque when it can.
    static bool canBakeBackdrop (const juce::Component&);
    // The parent's own painting of the component's bounds (not its other children).
    static void paintBackdrop (juce::Graphics&, juce::Component&);

    // Draws the picture, made again first when the key or the screen's pixel scale changed;
    // paintStill draws the still part in component coordinates. The key names all the still
    // part and the parent's background show.
    void draw (juce::Graphics&, juce::Component&, juce::uint64 key, const std::function<void (juce::Graphics&)>& paintStill);
    // The same, drawn over these areas of the component alone.
    void draw (juce::Graphics&, juce::Component&, juce::uint64 key, const std::function<void (juce::Graphics&)>& paintStill,
               const juce::RectangleList<int>& areas);

    bool isValid() const noexcept { return picture.isValid(); }

private:
    juce::Image picture;
    juce::uint64 keyUsed = 0;
    float scaleUsed = 0.0f;
};
