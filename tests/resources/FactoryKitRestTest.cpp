// Every factory kit comes to rest: hit on every pad at full velocity, 30 s later no
// voice sounds and the block leaves the host's buffer marked clear, so the instance
// costs what it cost before it ever played.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

TEST (FactoryKits, EveryKitIsAtRestThirtySecondsAfterItsLastNote)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocksInThirtySeconds = (int) (30.0 * rate / block) + 1;

    KlavorinV2AudioProcessor lister;
    int kits = 0;
    for (const auto& id : lister.presetManager.getAvailablePresets())
    {
        if (! id.startsWith ("Kits/Factory/"))
            continue;
        SCOPED_TRACE (id.toStdString());
        ++kits;

        KlavorinV2AudioProcessor processor;
        ASSERT_TRUE (processor.presetManager.loadPreset (id, -1));
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int pad = 0; pad < 12; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 127), 3 * pad);
        processor.processBlock (buffer, midi);
        EXPECT_GT (processor.activeVoiceCount.load(), 0);

        for (int b = 0; b < blocksInThirtySeconds; ++b)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
        }

        EXPECT_EQ (processor.activeVoiceCount.load(), 0);
        for (int s = 0; s < 12; ++s)
        {
            EXPECT_FALSE (processor.sounds[(size_t) s].isSounding()) << "sound " << s + 1;
            EXPECT_FALSE (processor.sounds[(size_t) s].voice().ringing) << "sound " << s + 1;
        }
        EXPECT_TRUE (buffer.hasBeenCleared());
    }
    EXPECT_EQ (kits, 50);
}
