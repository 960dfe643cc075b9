// Sound names are written by a state restore on the host's thread while the message
// thread reads them (the pattern generator, the editor). Run under ThreadSanitizer
// (a build with KLAVORIN_SANITIZE=thread) this shows any reader that skips the lock.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using Processor = KlavorinV2AudioProcessor;

juce::MemoryBlock stateWithNames (const juce::String& stem)
{
    Processor source;
    for (int s = 0; s < Processor::numSounds; ++s)
        source.setSoundName (s, stem + " " + juce::String (s + 1) + juce::String::repeatedString ("x", 40 + s));
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (SoundNames, RandomPatternWhileAHostRestoresItsState)
{
    const juce::MemoryBlock states[] { stateWithNames ("Kick"), stateWithNames ("Snare Hat") };
    auto processor = std::make_unique<Processor>();

    std::atomic<bool> restoring { true };
    std::thread host ([&]
    {
        for (int i = 0; i < 60; ++i)
        {
            const auto& blob = states[i % 2];
            processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        }
        restoring.store (false);
    });

    // Whatever moment a name is read at, it is one of the names written, whole.
    const juce::StringArray defaults { "Kick", "Rim", "Snare", "Clap", "Snare 2", "Tom Low",
                                       "Hat Closed", "Tom Mid", "Hat Pedal", "Tom High", "Hat Open", "Crash" };
    juce::Random random (19);
    int generated = 0;
    while (restoring.load() || generated < 10)
    {
        processor->randomizeSequencerPattern (generated % 4, random);
        const int sound = generated % Processor::numSounds;
        const auto name = processor->getSoundName (sound);
        const auto written = name == defaults[sound]
                          || name.startsWith ("Kick " + juce::String (sound + 1) + "xxxx")
                          || name.startsWith ("Snare Hat " + juce::String (sound + 1) + "xxxx");
        EXPECT_TRUE (written) << name;
        ++generated;
    }
    host.join();

    for (int s = 0; s < Processor::numSounds; ++s)
        EXPECT_TRUE (processor->getSoundName (s).startsWith ("Snare Hat " + juce::String (s + 1)));
}
