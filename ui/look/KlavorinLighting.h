#pragma once

#include <JuceHeader.h>

namespace KlavorinLighting
{
// The soft light around a lit line: two wide, faint strokes of the path. The caller
// strokes the line itself afterwards. Sets the graphics colour and nothing else.
void glowPath (juce::Graphics& g,
               const juce::Path& path,
               juce::Colour colour,
               float width,
               float glow,
               float innerScale);
} // namespace KlavorinLighting
