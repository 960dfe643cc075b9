// The child process of the library change kill tests. It starts a preset library in the
// inherited home folder (the start rolls back or finishes what an earlier child left), then
// extracts twelve sounds into the existing folder Sounds/Live and kills itself with SIGKILL at
// the file step given as its argument (counted from 1; 0 never kills). It prints the number of
// file steps the extraction took and exits 0 when the extraction succeeded.
#include <JuceHeader.h>

#include "presets/LibraryFiles.h"
#include "presets/PresetManager.h"
#include "tests/support/SilentProcessor.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    const int killAt = argc > 1 ? std::atoi (argv[1]) : 0;
    const juce::String generation = argc > 2 ? argv[2] : "new";

    juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::SilentProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Parameters", {});
    PresetManager manager (apvts);

    juce::ValueTree kit ("Parameters");
    juce::ValueTree metadata ("SoundMetadata");
    for (int pad = 0; pad < 12; ++pad)
    {
        juce::ValueTree sound ("Sound");
        sound.setProperty ("index", pad, nullptr);
        sound.setProperty ("name", "Sound " + juce::String (pad + 1), nullptr);
        metadata.appendChild (sound, nullptr);

        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", "s" + juce::String (pad + 1).paddedLeft ('0', 2) + "_" + generation, nullptr);
        parameter.setProperty ("value", pad, nullptr);
        kit.appendChild (parameter, nullptr);
    }
    kit.appendChild (metadata, nullptr);

    int steps = 0;
    LibraryFiles::injectedPlacementFault = [&] (const juce::File&)
    {
        if (++steps == killAt)
            ::kill (::getpid(), SIGKILL);
        return false;
    };

    const auto folder = PresetManager::userPresetPath (PresetManager::Scope::sound, "Live", true);
    const auto written = manager.writeExtractedSounds (kit, folder, true);
    LibraryFiles::injectedPlacementFault = nullptr;

    std::cout << steps << std::endl;
    return written ? 0 : 1;
}
