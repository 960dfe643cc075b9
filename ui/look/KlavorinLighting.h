#pragma once

#include <JuceHeader.h>

namespace KlavorinLighting
{
// The soft light around a lit line: two wide, faint strokes of the path. The caller
// strokes the line itself afterwards. Sets the graphics colour and nothing else. A dense
// trace (a scope's) takes bevelled joints: round ones add an arc at each of its hundreds of
// corners, which the faint glow does not show.
void glowPath (juce::Graphics& g,
               const juce::Path& path,
               juce::Colour colour,
               float width,
               float glow,
               float innerScale,
               juce::PathStrokeType::JointStyle joints = juce::PathStrokeType::curved);
} // namespace KlavorinLighting
