// Prints how long the preset library takes for what the editor does per user action: listing a
// library of many user presets, reading a full kit, and loading it into a parameter tree.
// Works in a temporary home folder, never in the user's library.
#include <JuceHeader.h>

#include "bench/BenchSupport.h"
#include "presets/PresetManager.h"
#include "tests/support/SilentProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <cstdio>

using BenchSupport::millisecondsPerRun;
using BenchSupport::numSounds;
using BenchSupport::parametersPerSound;

int main()
{
    const TestSupport::TemporaryHome home ("klavorin-bench");

    if (! home.isValid())
        return 2;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        TestSupport::SilentProcessor processor;
        juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Parameters", BenchSupport::makeWideLayout());
        PresetManager manager (apvts);

        auto state = apvts.copyState();
        juce::ValueTree sequencer ("Sequencer");
        state.appendChild (sequencer, nullptr);

        for (int i = 0; i < 2000; ++i)
            manager.writeScopedPreset (state, PresetManager::Scope::kit, "Folder " + juce::String (i % 40) + "/Kit " + juce::String (i), true);

        const auto listing = millisecondsPerRun (20, [&manager] { static_cast<void> (manager.getAvailablePresets()); });
        const auto read = millisecondsPerRun (50, [] { static_cast<void> (PresetManager::readPreset ("Kits/Folder 1/Kit 1", false)); });
        const auto scope = millisecondsPerRun (200, [&manager] { static_cast<void> (manager.getPresetScope ("Kits/Folder 1/Kit 1")); });
        const auto load = millisecondsPerRun (20, [&manager] { manager.loadPreset ("Kits/Folder 1/Kit 1", -1); });

        std::printf ("listing 2000 user kits:          %8.3f ms\n", listing);
        std::printf ("reading one kit (%d parameters): %8.3f ms\n", numSounds * parametersPerSound, read);
        std::printf ("classifying one kit:              %8.3f ms\n", scope);
        std::printf ("loading one kit:                  %8.3f ms\n", load);
    }

    return 0;
}
