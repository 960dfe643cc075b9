// Prints how long the preset library takes for what the editor does per user action: listing a
// library of many user presets, reading a full kit, and loading it into a parameter tree; and
// what one more instance in a project costs with that library.
// Works in a temporary home folder, never in the user's library.
#include <JuceHeader.h>

#include "bench/BenchSupport.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "tests/support/SilentProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Function>
double millisecondsOnce (Function&& function)
{
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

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

        // One more instance, side by side in one run: the library walked by every construction as
        // before (the mark removed first), against the walk done once and marked.
        std::vector<double> walked, marked, listed, looked;
        const auto remembered = juce::String ("Kits/Folder 7/Kit 1887");

        for (int run = 0; run < 15; ++run)
        {
            PresetManager::getMigrationMarkFile().deleteFile();
            walked.push_back (millisecondsOnce ([&apvts] { PresetManager another (apvts); }));
            marked.push_back (millisecondsOnce ([&apvts] { PresetManager another (apvts); }));
            listed.push_back (millisecondsOnce ([&manager, &remembered] { static_cast<void> (manager.getAvailablePresets().contains (remembered)); }));
            looked.push_back (millisecondsOnce ([&manager, &remembered] { static_cast<void> (manager.isListed (remembered)); }));
        }

        std::printf ("another manager, library walked:  %8.3f ms (median of 15)\n", medianOf (walked));
        std::printf ("another manager, walk marked:     %8.3f ms (median of 15, %.1fx faster)\n", medianOf (marked),
                     medianOf (walked) / medianOf (marked));
        std::printf ("start-up check by listing:        %8.3f ms (median of 15)\n", medianOf (listed));
        std::printf ("start-up check by one lookup:     %8.3f ms (median of 15)\n", medianOf (looked));
    }

    {
        // A whole second plug-in instance, remembering one of the 2,000 user kits.
        juce::ScopedJuceInitialiser_GUI juce;
        PresetManager::getPresetDirectory().getChildFile (".last-preset").replaceWithText ("Kits/Folder 7/Kit 1887");
        auto first = std::make_unique<KlavorinV2AudioProcessor>();
        std::vector<double> instances;

        // Against the same instance over an empty library, in the same run: what the 2,000 kits
        // still cost (the remembered kit is loaded in both; the empty library's copy is alone).
        const auto kits = PresetManager::getScopeDirectory (PresetManager::Scope::kit);
        const auto aside = kits.getSiblingFile ("Kits aside");
        std::vector<double> emptyLibrary;

        for (int run = 0; run < 15; ++run)
        {
            instances.push_back (millisecondsOnce ([] { KlavorinV2AudioProcessor another; }));
            kits.moveFileTo (aside);
            kits.getChildFile ("Folder 7").createDirectory();
            aside.getChildFile ("Folder 7/Kit 1887.xml").copyFileTo (kits.getChildFile ("Folder 7/Kit 1887.xml"));
            emptyLibrary.push_back (millisecondsOnce ([] { KlavorinV2AudioProcessor another; }));
            kits.deleteRecursively();
            aside.moveFileTo (kits);
        }

        std::printf ("another plug-in instance:         %8.3f ms (median of 15, 2000 user kits)\n", medianOf (instances));
        std::printf ("another plug-in instance:         %8.3f ms (median of 15, that one kit alone)\n", medianOf (emptyLibrary));
    }

    return 0;
}
