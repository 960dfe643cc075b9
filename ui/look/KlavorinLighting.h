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

// The same soft light for a trace that runs left to right (a scope's, a curve's): each pixel
// column's part of the trace, widened by each stroke's half width, filled as one band. A wide
// stroke of a dense zigzag overlaps itself on every scanline and costs many times the band,
// which shows the same faint light. Sets the graphics colour and nothing else.
void glowTrace (juce::Graphics& g,
                const juce::Path& trace,
                juce::Colour colour,
                float width,
                float glow,
                float innerScale);

// The band glowTrace fills: the columns the trace covers, each widened by halfWidth above and
// below, at the given column width.
juce::Path traceBand (const juce::Path& trace, float halfWidth, float columnWidth);
} // namespace KlavorinLighting
