/*
 * Lets look tests draw into an image off screen and judge the result by its pixels, and protects
 * the shared theme while they do. paint runs a drawing callback over a filled background;
 * sameImage compares two results exactly, while countPixels counts the pixels of an area that pass
 * a colour test such as reddish. ThemeGuard saves the theme's colours before a test and restores
 * them after it.
 */
#pragma once

#include <JuceHeader.h>

#include "ui/look/KlavorinTheme.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace LookTest
{
// The theme is process-wide: a test that changes it puts it back.
class ThemeGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown() matches this order by index, so a new colour needs the same place in both
        // lists and a larger array.
        saved = { KlavorinTheme::backgroundTop, KlavorinTheme::backgroundBottom, KlavorinTheme::header,
                  KlavorinTheme::surface,       KlavorinTheme::surfaceRaised,    KlavorinTheme::display,
                  KlavorinTheme::displayGrid,   KlavorinTheme::outline,          KlavorinTheme::text,
                  KlavorinTheme::mutedText,     KlavorinTheme::accent,           KlavorinTheme::padFlashLow,
                  KlavorinTheme::padFlashHigh };
        savedLight = KlavorinTheme::studioLight;
    }

    void TearDown() override
    {
        // GoogleTest runs this even after a fatal assertion in the test body, so the colours come
        // back in that case too.
        KlavorinTheme::backgroundTop = saved[0];
        KlavorinTheme::backgroundBottom = saved[1];
        KlavorinTheme::header = saved[2];
        KlavorinTheme::surface = saved[3];
        KlavorinTheme::surfaceRaised = saved[4];
        KlavorinTheme::display = saved[5];
        KlavorinTheme::displayGrid = saved[6];
        KlavorinTheme::outline = saved[7];
        KlavorinTheme::text = saved[8];
        KlavorinTheme::mutedText = saved[9];
        KlavorinTheme::accent = saved[10];
        KlavorinTheme::padFlashLow = saved[11];
        KlavorinTheme::padFlashHigh = saved[12];
        KlavorinTheme::studioLight = savedLight;
    }

private:
    std::array<juce::Colour, 13> saved;
    bool savedLight = false;
};

inline juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                          juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // An opaque background makes half-covered edge pixels blend with a known colour instead of
    // staying partly transparent.
    g.fillAll (background);
    draw (g);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    // Clipping lets callers name areas that run past the image; what lies outside is not counted.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;
    return count;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    // The channels widen to int before the subtraction, so a smaller first value gives a negative
    // difference and not a wrapped one.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Pure primaries make it plain which paint reached a pixel.
inline bool reddish (juce::Colour c) { return c.getRed() > 60 && c.getRed() > 3 * (c.getGreen() + 1) && c.getRed() > 3 * (c.getBlue() + 1); }
// Green 200 passes beside red 60, as 3 × 61 is 183, and fails beside red 70, as 3 × 71 is 213.
inline bool greenish (juce::Colour c) { return c.getGreen() > 60 && c.getGreen() > 3 * (c.getRed() + 1) && c.getGreen() > 3 * (c.getBlue() + 1); }
inline bool blueish (juce::Colour c) { return c.getBlue() > 60 && c.getBlue() > 3 * (c.getRed() + 1) && c.getBlue() > 3 * (c.getGreen() + 1); }
} // namespace LookTest
