// The host saves the state on its own thread while the editor loads, previews and blends presets
// on the message thread. Run in a ThreadSanitizer build, this shows the two never touch the
// parameter tree's state at the same time; in any build, every saved blob reads back.
#include "tests/sequencer/StateTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
using Scope = PresetManager::Scope;

void setSound1Parameter (StateTest::Processor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (juce::String ("s01_") + id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (StateSaveDuringPresets, SavesOnAnotherThreadWhilePresetsChangeTheState)
{
    PresetManager::getPresetDirectory().deleteRecursively();
    auto processor = StateTest::makeProcessor();
    auto& presets = processor->presetManager;

    const auto sample = StateTest::makeWav (1, 64);
    presets.setPadSampleData (0, juce::var (sample));
    setSound1Parameter (*processor, "oscPitch", 20.0f);
    ASSERT_TRUE (presets.saveScopedPreset (Scope::kit, "Race A", true));
    ASSERT_TRUE (presets.saveSound (0, "Race Sound", true));
    setSound1Parameter (*processor, "oscPitch", 90.0f);
    presets.setPadSampleData (0, {});
    ASSERT_TRUE (presets.saveScopedPreset (Scope::kit, "Race B", true));
    ASSERT_TRUE (presets.saveScopedPreset (Scope::setup, "Race Setup", true));

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, unreadable { 0 };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);

            if (juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()) == nullptr)
                ++unreadable;

            ++saves;
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        EXPECT_TRUE (presets.loadPreset ("Kits/Race A", -1));
        EXPECT_TRUE (presets.loadPreset ("Sounds/Race Sound", 2));
        EXPECT_TRUE (presets.loadPreset ("Setups/Race Setup", -1));
        EXPECT_TRUE (presets.beginAudition ("Kits/Race B", -1));
        presets.cancelAudition();
        EXPECT_TRUE (presets.beginAudition ("Sounds/Race Sound", 3));
        presets.cancelAudition();
        EXPECT_TRUE (presets.beginMorph (Scope::kit, -1, "Kits/Race A", "Kits/Race B"));

        for (const auto amount : { 0.25f, 0.75f, 0.5f })
            EXPECT_TRUE (presets.updateMorph (amount));

        EXPECT_TRUE (presets.endMorph (round % 2 == 0));
        presets.setPadSampleData (5, juce::var (sample));
    }

    // At least a few saves overlap the work above, however the machine schedules the threads.
    while (saves.load() < 20)
        std::this_thread::yield();

    stop = true;
    host.join();
    EXPECT_EQ (unreadable.load(), 0);
    PresetManager::getPresetDirectory().deleteRecursively();
}
