#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinLighting.h"

#include <cmath>

namespace
{
using namespace LookTest;

// A scope's trace as the scope builds it: x rising from left to right, at a given density of
// points per pixel column.
juce::Path traceOf (float width, float height, int points, const std::function<float (float)>& wave)
{
    juce::Path trace;
    for (int i = 0; i < points; ++i)
    {
        const auto t = (float) i / (float) (points - 1);
        const juce::Point<float> p { 10.0f + t * width, 10.0f + height * 0.5f * (1.0f - wave (t)) };
        if (i == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }
    return trace;
}

struct Difference
{
    int largest = 0;
    double mean = 0.0;
};

Difference differenceOf (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int most = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()) });
            d.largest = std::max (d.largest, most);
            sum += most;
        }
    d.mean = sum / (a.getWidth() * a.getHeight());
    return d;
}
} // namespace

// The scope's glow is filled as a band of pixel columns rather than stroked twice: it lights
// the same pixels nearly as strongly, for dense and sparse traces, steep and flat ones (the
// largest differences lie on the glow's soft edges).
TEST (KlavorinLighting, TraceGlowLooksLikeTheStrokedGlow)
{
    const auto pi = juce::MathConstants<float>::pi;
    struct Case { const char* name; int points; std::function<float (float)> wave; };
    const Case cases[] {
        { "dense noise-like tone", 2400, [pi] (float t) { return 0.8f * std::sin (2.0f * pi * 37.0f * t) * std::exp (-2.0f * t); } },
        { "two samples a column", 600, [pi] (float t) { return 0.6f * std::sin (2.0f * pi * 3.0f * t); } },
        { "sparse points", 40, [pi] (float t) { return 0.9f * std::sin (2.0f * pi * 2.0f * t); } },
        { "square", 1200, [] (float t) { return std::fmod (t * 8.0f, 1.0f) < 0.5f ? 0.7f : -0.7f; } },
        { "silence", 1200, [] (float) { return 0.0f; } },
    };
    const auto colour = juce::Colour (0xff3bd9ff);
    for (const auto& c : cases)
    {
        const auto trace = traceOf (300.0f, 100.0f, c.points, c.wave);
        const auto stroked = paint (320, 120, [&] (juce::Graphics& g)
                                    { KlavorinLighting::glowPath (g, trace, colour, 1.5f, 0.8f, 0.75f, juce::PathStrokeType::beveled); });
        const auto banded = paint (320, 120, [&] (juce::Graphics& g) { KlavorinLighting::glowTrace (g, trace, colour, 1.5f, 0.8f, 0.75f); });
        const auto d = differenceOf (stroked, banded);
        EXPECT_LE (d.largest, 48) << c.name;
        EXPECT_LE (d.mean, 2.5) << c.name;

        const auto lit = [] (juce::Colour p) { return p.getBlue() > 12; };
        const auto litStroked = countPixels (stroked, stroked.getBounds(), lit);
        const auto litBanded = countPixels (banded, banded.getBounds(), lit);
        EXPECT_GT (litStroked, 1000) << c.name;
        EXPECT_NEAR (litBanded, litStroked, litStroked / 10) << c.name;
    }
}
