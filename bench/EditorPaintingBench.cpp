// Prints what the playing editor's painting costs on the software renderer, at the scale of a
// window fitted to a 1600x1200 display: a strip of a step-grid-sized picture copied into a
// window-sized image (from an opaque and an ARGB picture, as the part under the clip and as the
// whole picture under the clip), and one step of the playing grid: its repaint of the columns
// the playhead leaves and enters, and the reading of its state that each paint does.
// Works in a temporary home folder.
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/KlavorinHardwareStyle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

template <typename Work>
double microsecondsPerRun (int runs, Work&& work)
{
    std::vector<double> times;
    for (int round = 0; round < 7; ++round)
    {
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i)
            work();
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count() / runs);
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

juce::Image pictureOf (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image picture (format, w, h, false);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkslategrey, 0.0f, 0.0f, juce::Colours::orange, (float) w, (float) h, false));
    g.fillAll();
    return picture;
}
} // namespace

int main()
{
    const TestSupport::TemporaryHome home ("klavorin-bench", TestSupport::TemporaryHome::TempFolder::inside);
    if (! home.isValid())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    // The bench window's scale: the editor fitted to a 1600x1200 display.
    constexpr float scale = 0.98f;
    const juce::Rectangle<int> strip { 400, 28, 82, 299 };
    juce::Image window (juce::Image::ARGB, 1600, 1200, true);

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const auto picture = pictureOf (format, (int) std::ceil (1000 * scale), (int) std::ceil (360 * scale));
        const auto toComponent = juce::AffineTransform::scale (1.0f / scale);
        const auto part = microsecondsPerRun (200, [&]
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin ({ 130, 760 });
            g.reduceClipRegion (strip);
            KlavorinHardwareStyle::drawPicture (g, picture, toComponent, { 0, 0, 1000, 360 });
        });
        const auto whole = microsecondsPerRun (200, [&]
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin ({ 130, 760 });
            g.reduceClipRegion (strip);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (picture, toComponent);
        });
        std::printf ("%s picture, 82x299 strip: part under the clip %.1f us, whole picture under the clip %.1f us\n",
                     format == juce::Image::RGB ? "RGB " : "ARGB", part, whole);
    }

    {
        KlavorinV2AudioProcessor processor;
        KlavorinV2AudioProcessorEditor editor { processor };
        auto& grid = editor.mainPanel.sequencer;
        for (int lane = 0; lane < 12; ++lane)
            for (int step = 0; step < 16; step += 1 + lane % 3)
                processor.sequencerSteps[0][(size_t) lane][(size_t) step] = true;
        processor.sequencerPlaying = true;
        processor.currentSixteenth = 5;
        for (auto& step : processor.sequencerPlayStep)
            step = 5;
        const auto origin = grid.getScreenPosition() - editor.getScreenPosition();
        // The columns of the sixteenths the playhead leaves and enters, with the cells they cross.
        const auto columns = grid.playColumnArea (4).getUnion (grid.playColumnArea (5)).expanded (2, 0);
        const auto paintColumns = [&]
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (origin);
            g.reduceClipRegion (columns);
            grid.paint (g);
        };
        paintColumns();
        const auto step = microsecondsPerRun (300, paintColumns);
        const auto state = microsecondsPerRun (100, [&] { juce::ignoreUnused (grid.makeGridVisualState()); });
        std::printf ("grid step while playing (%dx%d): paint %.1f us, of which reading the state %.1f us\n",
                     columns.getWidth(), columns.getHeight(), step, state);
    }
    return 0;
}
