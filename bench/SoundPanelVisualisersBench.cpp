// Prints what the sound panel's message-thread visualiser work costs: one full rebuild of the
// envelope, filter, equaliser and dispersion pictures (what every knob move triggers), one
// timer tick, and one paint of the panel. Works in a temporary home folder.
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "ui/sound/SoundControlsComponent.h"

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

// Gives the mean time of one run, so a slow first run is spread over all of them; runs must not be
// zero.
template <typename Work>
double millisecondsPerRun (int runs, Work&& work)
{
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count() / runs;
}
} // namespace

int main()
{
    // Declared outside the inner block so that the folder outlives the processor and the panel,
    // which are destroyed at the end of that block.
    const TestSupport::TemporaryHome home ("klavorin-bench", TestSupport::TemporaryHome::TempFolder::inside);
    if (! home.isValid())
        return 1;

    {
        // Comes first in the block and so goes last: components and timers need JUCE's message
        // manager for as long as they exist.
        juce::ScopedJuceInitialiser_GUI juce;
        KlavorinV2AudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        SoundControlsComponent panel (processor);
        panel.setSize (1400, 900);
        panel.setSoundIndex (0);
        // Set after setSize, which calls resized() at once, so a layout done there can't replace
        // these bounds.
        panel.dispersionDisplayBounds = { 600, 500, 320, 90 };

        const auto rebuild = millisecondsPerRun (20, [&] { panel.updateVisualizers(); });
        const auto dispersion = millisecondsPerRun (20, [&] { panel.updateDispersionImpulseResponse (true); });
        // The callback is called directly, so the figure holds only its own work and no waiting
        // for the message loop.
        const auto tick = millisecondsPerRun (200, [&] { panel.timerCallback(); });

        // Created once outside the timing, so the figure leaves out its allocation; the Graphics
        // context is made anew in each run and does count.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        const auto paint = millisecondsPerRun (20, [&]
        {
            juce::Graphics g (image);
            // Calling paint directly draws the panel alone, since JUCE paints child components
            // only when it goes through the whole component.
            panel.paint (g);
        });

        std::printf ("visualiser rebuild (all displays):   %.3f ms\n", rebuild);
        std::printf ("  of which dispersion response:      %.3f ms (%zu samples)\n", dispersion, panel.dispersionResponse.size());
        std::printf ("timer tick, no lock step:            %.3f ms\n", tick);
        std::printf ("panel paint (no children):           %.3f ms\n", paint);

        // Has to come after the first tick measurement, which is reported as having no lock step;
        // the same callback is then timed again with a target set.
        panel.setLockTarget (0, 0, 0);
        const auto lockTick = millisecondsPerRun (200, [&] { panel.timerCallback(); });
        std::printf ("timer tick, lock step chosen:        %.3f ms\n", lockTick);
    }
    return 0;
}
