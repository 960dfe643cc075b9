// Prints how long the preset library takes for what the editor does per user action: listing a
// library of many user presets, reading a full kit, and loading it into a parameter tree.
// Works in a temporary home folder, never in the user's library.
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

    home.deleteRecursively();
    return 0;
}
