// Prints how long the preset library takes for the preview actions the editor repeats: the edit
// test of a running kit preview (the main panel asks every 200 ms), one fader step of a kit
// morph, cancelling a kit preview, and extracting a kit's twelve sounds. Pads carry samples of a
// realistic size, since the edit test copies them. Works in a temporary home folder.
#include <JuceHeader.h>

#include "presets/PresetManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
class SilentProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "Silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

constexpr int numSounds = 12;
constexpr int parametersPerSound = 109;
// About six seconds of 16-bit stereo at 44.1 kHz.
constexpr size_t sampleBytes = 1024 * 1024;

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int sound = 1; sound <= numSounds; ++sound)
        for (int p = 0; p < parametersPerSound; ++p)
        {
            const auto id = "s" + juce::String (sound).paddedLeft ('0', 2) + "_p" + juce::String (p);
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        }

    return layout;
}

template <typename Function>
double millisecondsPerRun (int runs, Function&& function)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < runs; ++i)
        function();

    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / runs;
}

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
    char pattern[] = "/tmp/klavorin-bench-XXXXXX";
    const char* root = ::mkdtemp (pattern);

    if (root == nullptr)
        return 2;

    const juce::File home (root);
    ::setenv ("HOME", root, 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        SilentProcessor processor;
        juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Parameters", makeLayout());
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

    home.deleteRecursively();
    return 0;
}
