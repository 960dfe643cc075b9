#pragma once

#include <JuceHeader.h>

#include <cmath>

// Colour helpers the look and the editor's panels share.
namespace ColourHelpers
{
// The colour with an alpha written as a byte, 0 to 255, as the design's hex values give it.
inline juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}

// The colour with an alpha computed on the byte scale: rounded half away from zero and held to
// 0 to 255, so a fade that overshoots never wraps around.
inline juce::Colour withRoundedAlphaByte (juce::Colour colour, float alpha)
{
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit<long> (0, 255, std::lround (alpha))));
}
} // namespace ColourHelpers
