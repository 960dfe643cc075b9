// The child process of the library change kill tests:
//     klavorin_library_change_child <change> <killAt>
// It starts a preset library in the inherited home folder (the start finishes or rolls back
// what an earlier child left), then makes the change and kills itself with SIGKILL at the file
// step killAt (counted from 1; 0 never kills). The changes: "old" and "new" extract twelve
// sounds of that generation into Sounds/Live; "move" moves the kit folder Kits/Live to
// Kits/Stage; "start" only starts. It prints the number of file steps the change took and
// exits 0 when the change succeeded.
#include <JuceHeader.h>

#include "presets/LibraryFiles.h"
#include "presets/PresetManager.h"
#include "tests/support/SilentProcessor.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    const juce::String change = argc > 1 ? argv[1] : "start";
    const int killAt = argc > 2 ? std::atoi (argv[2]) : 0;
    const auto& generation = change;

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

    auto done = true;

    if (change == "move")
        done = manager.moveUserItem (PresetManager::Scope::kit, "Live", "Stage", true);
    else if (change != "start")
        done = manager.writeExtractedSounds (kit, PresetManager::userPresetPath (PresetManager::Scope::sound, "Live", true), true);

    LibraryFiles::injectedPlacementFault = nullptr;
    std::cout << steps << std::endl;
    return done ? 0 : 1;
}
