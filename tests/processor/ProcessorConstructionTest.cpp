/*
 * Builds the processor directly, without a plug-in wrapper, and checks what it reports, how its
 * lookup tables line up, how it treats a block and how it is torn down. The table tests share one
 * pattern: each cached slot is compared with the parameter or id its table names for that
 * position, and the slots with no counterpart must be null or -1. The fixture tests run on the
 * processor the fixture owns, whereas the lifetime tests create their own, since the thread that
 * destroys it matters there. Blocks can be processed only after prepareToPlay, which the tests
 * that need it call themselves.
 */
#include <gtest/gtest.h>

#include "dsp/DrumParameterFields.h"
#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <thread>

namespace juce
{
// The Linux event loop's own pump, as JUCE's plug-in message thread uses it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// GoogleTest makes a new fixture for each test, so a mapping or parameter changed in one test does
// not reach the next.
struct ProcessorConstruction : ::testing::Test
{
    KlavorinV2AudioProcessor processor;
};
} // namespace

TEST_F (ProcessorConstruction, GivesTheFixedAnswers)
{
    EXPECT_EQ (processor.getName(), "Klavorin");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    // Indices outside the single program, negative ones included, must give an empty name too.
    for (int index : { 0, 1, -1, 7, 1000 })
        EXPECT_EQ (processor.getProgramName (index), "");

    // Both calls must have no effect: with one program, 3 is out of range, and the name stays
    // empty after the rename.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // The root's type becomes the tag when the tree is written as XML, so another name here would
    // change the saved format.
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Parameters");
}

TEST_F (ProcessorConstruction, HasTwelveStereoOutputBusesAndNoInput)
{
    EXPECT_EQ (processor.getBusCount (true), 0);
    // An ASSERT, because the loop below asks for buses 0 to 11.
    ASSERT_EQ (processor.getBusCount (false), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto* bus = processor.getBus (false, i);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), "Output " + juce::String (i + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 24);
    EXPECT_FALSE (processor.canAddBus (false));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST_F (ProcessorConstruction, CachesReachEveryHostParameterOfEveryField)
{
    // This field has no host parameter, so its slot stays null for every sound; code that walks
    // the cache has to skip it before dereferencing.
    const auto noiseFilterEnv = static_cast<size_t> (DSP::drumParameterFieldIndex ("noiseFilterEnv"));
    for (int s = 0; s < 12; ++s)
    {
        const auto prefix = HostParameters::idPrefix (s);
        for (size_t f = 0; f < DSP::drumParameterFields.size(); ++f)
        {
            auto* pointer = processor.parameterValuePointers[static_cast<size_t> (s)][f];
            if (f == noiseFilterEnv)
            {
                EXPECT_EQ (pointer, nullptr) << s;
                continue;
            }
            ASSERT_NE (pointer, nullptr) << s << " " << DSP::drumParameterFields[f].name;
            // Compares addresses, not values: the cache must point at the very atomic the
            // parameter tree updates, or it would go stale after the first change.
            EXPECT_EQ (pointer, processor.apvts.getRawParameterValue (prefix + DSP::drumParameterFields[f].name));
        }
    }

    // The cached pointer follows the host's value.
    const auto pan = static_cast<size_t> (DSP::drumParameterFieldIndex ("pan"));
    // Ids count sounds from 1 and the cache from 0, so s07 is row 6. The call takes a normalised
    // value while the cached one is plain; both are 1.0 here because pan's range ends at 1.0.
    processor.apvts.getParameter ("s07_pan")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.parameterValuePointers[6][pan]->load(), 1.0f);
}

TEST_F (ProcessorConstruction, LockAndAutomationCachesFollowTheirTables)
{
    using Lock = SequencerState::SequencerLockParameter;
    // The position in the lock table, which is separate from the field index used in the test
    // above even though the name is the same.
    const auto noiseFilterEnv = static_cast<size_t> (Lock::noiseFilterEnv);

    for (int s = 0; s < 12; ++s)
    {
        const auto prefix = HostParameters::idPrefix (s);
        const auto& locks = processor.lockParameters[static_cast<size_t> (s)];
        for (size_t k = 0; k < locks.size(); ++k)
        {
            if (k == noiseFilterEnv)
            {
                EXPECT_EQ (locks[k], nullptr);
                continue;
            }
            ASSERT_NE (locks[k], nullptr) << s << " " << SequencerState::sequencerLockParameterIds[k];
            EXPECT_EQ (locks[k]->getParameterID(), prefix + SequencerState::sequencerLockParameterIds[k]);
        }

        const auto& targets = processor.automationParameters[static_cast<size_t> (s)];
        for (size_t t = 0; t < targets.size(); ++t)
        {
            // Unlike the locks, the automation targets have no exception: each one must find its
            // parameter.
            ASSERT_NE (targets[t], nullptr) << s << " " << DSP::automationTargets[t].id;
            EXPECT_EQ (targets[t]->getParameterID(), prefix + DSP::automationTargets[t].id);
            EXPECT_EQ (processor.automationOffsets[static_cast<size_t> (s)][t].load(), 0.0f);
        }
    }
}

TEST_F (ProcessorConstruction, LockTargetIndexMapsLocksToTheirAutomationRows)
{
    using Lock = SequencerState::SequencerLockParameter;
    auto index = [&] (Lock lock) { return processor.lockTargetIndex[static_cast<size_t> (lock)]; };

    EXPECT_EQ (index (Lock::sourceMix), 0);
    for (auto lock : { Lock::cymbalWash, Lock::metalVibratoSmoothing, Lock::noiseFilterEnv, Lock::metalCombLevel7 })
        EXPECT_EQ (index (lock), -1);

    // The loop checks only the rows that were found and would pass if every entry were -1. The
    // count closes that gap: a lock that loses or gains its automation row changes the 19.
    int unmatched = 0;
    for (size_t k = 0; k < processor.lockTargetIndex.size(); ++k)
    {
        const int row = processor.lockTargetIndex[k];
        if (row < 0)
        {
            ++unmatched;
            continue;
        }
        // Compares the text, as the ids are C strings and EXPECT_EQ would compare their addresses.
        EXPECT_STREQ (DSP::automationTargets[static_cast<size_t> (row)].id, SequencerState::sequencerLockParameterIds[k]);
    }
    EXPECT_EQ (unmatched, 19);

    // Must hold before the next line, where a negative index cast to size_t would become a huge
    // one.
    ASSERT_GE (processor.outputBusTargetIndex, 0);
    EXPECT_STREQ (DSP::automationTargets[static_cast<size_t> (processor.outputBusTargetIndex)].id, "outputBus");
}

TEST_F (ProcessorConstruction, NamesTheTwelveSounds)
{
    // The order is the sound index: names[0] is Kick and names[6] is Hat Closed.
    const char* names[] = { "Kick", "Rim", "Snare", "Clap", "Snare 2", "Tom Low",
                            "Hat Closed", "Tom Mid", "Hat Pedal", "Tom High", "Hat Open", "Crash" };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (processor.sounds[i].name, names[i]);
}

TEST_F (ProcessorConstruction, StartsWithIdentityMappingAndDefaultRecords)
{
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (processor.midiMapping[static_cast<size_t> (i)].load(), i);
        EXPECT_EQ (processor.soundForPad (i), i);
    }

    const DSP::DrumParameters defaults;
    for (const auto& record : processor.soundParameters)
        EXPECT_TRUE (record == defaults);

    EXPECT_EQ (processor.cpuLoad.load(), 0.0f);
    EXPECT_EQ (processor.activeVoiceCount.load(), 0);
    // The scratch buffers stay empty until prepareToPlay gives them a size.
    EXPECT_EQ (processor.voiceBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.tailBusBuffer.getNumSamples(), 0);
}

TEST_F (ProcessorConstruction, MappingOutsideTheSoundsPlaysNothing)
{
    // Stored mapping values come from states and presets as they are.
    for (int bad : { -1, 12, 99, std::numeric_limits<int>::min() })
    {
        // Written straight into the atomic, so the range check has to happen in soundForPad when
        // the value is read; 12 is the first value past the last sound.
        processor.midiMapping[3].store (bad);
        EXPECT_EQ (processor.soundForPad (3), -1) << bad;
    }
    // The pad number itself is checked as well, not just the value stored for it.
    EXPECT_EQ (processor.soundForPad (-1), -1);
    EXPECT_EQ (processor.soundForPad (12), -1);
}

TEST_F (ProcessorConstruction, ProcessBlockTouchesOnlyTheChannelsItIsGiven)
{
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.voiceBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor.voiceBuffer.getNumSamples(), 256);

    // The Linux standalone holder hands over the device's channels only.
    for (int channels : { 0, 1, 2, 24 })
    {
        juce::AudioBuffer<float> buffer (channels, 256);
        // The non-zero fill makes the silence below meaningful: a channel that processBlock left
        // alone would still read 0.25. With 0 channels the test only shows that the call returns.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << channels;
    }

    // A block longer than announced grows the scratch buffers.
    juce::AudioBuffer<float> longBuffer (24, 1024);
    juce::MidiBuffer midi;
    processor.processBlock (longBuffer, midi);
    EXPECT_EQ (processor.voiceBuffer.getNumSamples(), 1024);
    EXPECT_EQ (processor.tailBusBuffer.getNumSamples(), 1024);
}

TEST_F (ProcessorConstruction, PadNotesJoinTheBlocksMidi)
{
    processor.prepareToPlay (48000.0, 128);
    processor.keyboardState.noteOn (1, 38, 0.8f);

    juce::AudioBuffer<float> buffer (24, 128);
    juce::MidiBuffer midi;
    // An event already in the block, to show that the pad's note is added to the host's MIDI and
    // does not replace it.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5);
    processor.processBlock (buffer, midi);

    bool sawPad = false, sawController = false;
    // Reads the same buffer after the call, since processBlock merges the notes in place.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        sawPad = sawPad || (message.isNoteOn() && message.getNoteNumber() == 38);
        sawController = sawController || message.isController();
    }
    EXPECT_TRUE (sawPad);
    EXPECT_TRUE (sawController);
}

TEST_F (ProcessorConstruction, EditorCarriesItsSizeOnTheStateRoot)
{
    // Restoring, clamping and scaling are tested with the editor (tests/ui/editor).
    auto& state = processor.apvts.state;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<KlavorinV2AudioProcessorEditor*> (editor.get()), nullptr);

    // Cleared once the editor exists, so that only the resize below could set it again.
    processor.presetManager.kitDirty = false;
    editor->setSize (1000, 650);
    EXPECT_EQ (static_cast<int> (state.getProperty ("editorWidth")), 1000);
    EXPECT_EQ (static_cast<int> (state.getProperty ("editorHeight")), 650);
    EXPECT_FALSE (processor.presetManager.kitDirty.load());   // a window size is no kit edit

    // Renders the editor into an image, which exercises its painting without a window on screen.
    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (image.isValid());
}

TEST (ProcessorLifetime, FactoryMakesTheProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<KlavorinV2AudioProcessor*> (processor.get()), nullptr);
}

TEST (ProcessorLifetime, DestructionOffTheMessageThreadWaitsForIt)
{
    // Like JUCE's LV2 wrapper: instances come and go on another thread while the
    // message thread keeps dispatching, parameter-tree timers included.
    std::atomic<bool> done { false };
    std::thread host ([&done]
    {
        for (int i = 0; i < 8; ++i)
        {
            auto processor = std::make_unique<KlavorinV2AudioProcessor>();
            for (int p = 0; p < 50; ++p)
                processor->getParameters()[p]->setValueNotifyingHost (0.3f);
            processor.reset();
        }
        // Set after the last destructor has returned. Set any earlier, this thread could stop
        // dispatching while a teardown still waits for it.
        done = true;
    });

    // Passing true makes the call return when no message is pending, so the loop gets back to
    // checking the flag instead of blocking for a message that may not come.
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (true);
    host.join();
    // There is no value to compare: getting here without a crash or a hang is the result.
    SUCCEED();
}

TEST (ProcessorLifetime, DestructionDoesNotHangWhenNothingDispatches)
{
    // A message thread that has stopped dispatching must not keep the host waiting
    // for ever: the teardown gives up waiting for it after a bounded time.
    auto processor = std::make_unique<KlavorinV2AudioProcessor>();
    std::thread host ([&processor] { processor.reset(); });
    // The test's own thread is the message thread and sits in this join, so nothing is dispatched
    // while the processor is destroyed. The join returns only once the teardown has stopped
    // waiting.
    host.join();
    EXPECT_EQ (processor, nullptr);

    // The blocking message left behind is harmless once it is finally dispatched.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}
