// Prints how long the preset library takes for the preview actions the editor repeats: the edit
// test of a running kit preview (the main panel asks every 200 ms), one fader step of a kit
// morph, cancelling a kit preview, and extracting a kit's twelve sounds. Pads carry samples of a
// realistic size, since the edit test copies them. Works in a temporary home folder.
#include <JuceHeader.h>

#include "bench/BenchSupport.h"
#include "presets/PresetManager.h"
#include "tests/support/SilentProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <cstdio>

namespace
{
using BenchSupport::millisecondsPerRun;
using BenchSupport::numSounds;
using BenchSupport::parametersPerSound;

// About six seconds of 16-bit stereo at 44.1 kHz.
constexpr size_t sampleBytes = 1024 * 1024;

void writeKit (PresetManager& manager, juce::AudioProcessorValueTreeState& apvts, const juce::String& name, float value, char fill)
{
    auto state = apvts.copyState();

    for (auto child : state)
        if (child.hasProperty ("id"))
            child.setProperty ("value", value, nullptr);

    juce::ValueTree samples ("Samples");

    for (int pad = 0; pad < numSounds; ++pad)
    {
        juce::MemoryBlock data (sampleBytes);
        data.fillWith ((juce::uint8) (fill + pad));
        juce::ValueTree sample ("Sample");
        sample.setProperty ("voiceIndex", pad, nullptr);
        sample.setProperty ("data", data, nullptr);
        samples.appendChild (sample, nullptr);
    }

    state.appendChild (samples, nullptr);

    juce::ValueTree metadata ("SoundMetadata");

    for (int pad = 0; pad < numSounds; ++pad)
    {
        juce::ValueTree sound ("Sound");
        sound.setProperty ("index", pad, nullptr);
        sound.setProperty ("name", "Sound " + juce::String (pad), nullptr);
        metadata.appendChild (sound, nullptr);
    }

    state.appendChild (metadata, nullptr);
    manager.writeScopedPreset (state, PresetManager::Scope::kit, name, true);
}
} // namespace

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

        writeKit (manager, apvts, "A", 0.2f, 'a');
        writeKit (manager, apvts, "B", 0.8f, 'k');
        manager.loadPreset ("Kits/A", -1);

        manager.beginAudition ("Kits/B", -1);
        const auto editTest = millisecondsPerRun (20, [&manager] { static_cast<void> (manager.isAuditionEdited()); });
        const auto cancel = millisecondsPerRun (10, [&manager]
        {
            manager.beginAudition ("Kits/B", -1);
            manager.cancelAudition();
        });

        manager.beginMorph (PresetManager::Scope::kit, -1, "Kits/A", "Kits/B");
        auto step = 0;
        const auto faderStep = millisecondsPerRun (200, [&manager, &step]
        {
            // A drag that stays on one side of the middle, as most fader steps do.
            manager.updateMorph (0.05f + 0.4f * (float) (step++ % 100) / 100.0f);
        });
        const auto crossing = millisecondsPerRun (20, [&manager, &step] { manager.updateMorph ((step++ % 2) == 0 ? 0.3f : 0.7f); });
        manager.endMorph (false);

        auto extraction = 0;
        const auto extract = millisecondsPerRun (5, [&manager, &extraction]
        {
            manager.extract ("Kits/B", PresetManager::Scope::sound, "Out " + juce::String (extraction++), false);
        });

        std::printf ("kit preview edit test (%d parameters, 12 x %zu KiB samples): %8.3f ms\n",
                     numSounds * parametersPerSound, sampleBytes / 1024, editTest);
        std::printf ("kit preview begun and cancelled:                            %8.3f ms\n", cancel);
        std::printf ("kit morph fader step on one side:                           %8.3f ms\n", faderStep);
        std::printf ("kit morph fader step across the middle (12 samples swapped): %8.3f ms\n", crossing);
        std::printf ("extracting a kit's twelve sounds:                           %8.3f ms\n", extract);
    }

    return 0;
}
