#pragma once

#include <JuceHeader.h>

// The editor's colour theme. The colours are process-wide, so every open editor paints
// with the same theme; only the sound panel's theme application writes them.
namespace KlavorinTheme
{
extern juce::Colour backgroundTop;
extern juce::Colour backgroundBottom;
extern juce::Colour header;
extern juce::Colour surface;
extern juce::Colour surfaceRaised;
extern juce::Colour display;
extern juce::Colour displayGrid;
extern juce::Colour outline;
extern juce::Colour text;
extern juce::Colour mutedText;
extern juce::Colour accent;
extern juce::Colour padFlashLow;
extern juce::Colour padFlashHigh;

// True while the light theme is active: painting picks its light variants from it.
extern bool studioLight;

// Frames a section with a rounded outline and sets its upper-cased legend into a gap
// cut into the top edge. The gap is cut even when the legend is not written, so a
// caller can draw its own title there.
void drawSectionLegendBorder (juce::Graphics& g,
                              juce::Rectangle<float> bounds,
                              const juce::String& legend,
                              juce::Colour textColour,
                              juce::Colour lineColour,
                              float cornerSize,
                              bool drawLegend);
} // namespace KlavorinTheme
