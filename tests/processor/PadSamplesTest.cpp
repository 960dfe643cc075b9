// Pad samples: loading files, restoring from a state, the preset library's pad-sample hook,
// and hostile sample data.
#include "tests/sequencer/StateTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <sys/stat.h>

using StateTest::Processor;
using StateTest::hasSample;
using StateTest::voiceSample;

namespace
{
// Each test gets its own fixture object and so its own processor; samples loaded by one test are
// never seen by another.
struct PadSamples : ::testing::Test
{
    std::unique_ptr<Processor> processor = StateTest::makeProcessor();

    // Gives an invalid tree when the state has no such child, which the tests use as the sign that
    // nothing was recorded.
    juce::ValueTree samplesChild() const { return processor->apvts.state.getChildWithName ("Samples"); }

    // Counts by type, so other children would not be mistaken for samples. An invalid tree has no
    // children and counts as 0.
    int sampleEntries() const
    {
        int count = 0;
        for (const auto& child : samplesChild())
            count += child.hasType ("Sample") ? 1 : 0;
        return count;
    }

    // Builds a state by hand, including damaged ones: a void index or void data leaves that
    // property out altogether. Entries keep the order of the list, which matters when two name the
    // same sound.
    static juce::ValueTree stateWithSamples (std::initializer_list<std::pair<juce::var, juce::var>> entries)
    {
        juce::ValueTree state ("Parameters");
        juce::ValueTree samples ("Samples");
        for (const auto& [voiceIndex, data] : entries)
        {
            juce::ValueTree sample ("Sample");
            if (! voiceIndex.isVoid())
                sample.setProperty ("voiceIndex", voiceIndex, nullptr);
            if (! data.isVoid())
                sample.setProperty ("data", data, nullptr);
            samples.appendChild (sample, nullptr);
        }
        state.appendChild (samples, nullptr);
        return state;
    }
};

// The stream writes little-endian, as RIFF needs. The cast keeps the bit pattern, so sizes above
// the signed range, such as 0xfffffff0, reach the file unchanged.
void put32 (juce::MemoryOutputStream& out, std::uint32_t value) { out.writeInt (static_cast<int> (value)); }
void put16 (juce::MemoryOutputStream& out, int value) { out.writeShort (static_cast<short> (value)); }

// A PCM WAV whose header says what the case wants, followed by actualDataBytes bytes.
juce::MemoryBlock craftedWav (int channels, std::uint32_t rate, int bits, std::uint32_t claimedDataBytes, int actualDataBytes)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36. It uses the true data size, so the false claim
    // stays confined to the data chunk.
    put32 (out, 36u + static_cast<std::uint32_t> (actualDataBytes));
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 1);
    put16 (out, channels);
    put32 (out, rate);
    // The product is unsigned and wraps for extreme rates: 4,000,000,000 times 2 bytes becomes
    // 3,705,032,704. For such cases the field is merely whatever remains.
    put32 (out, rate * static_cast<std::uint32_t> (channels * bits / 8));
    put16 (out, channels * bits / 8);
    put16 (out, bits);
    out.write ("data", 4);
    // This is where the header may lie: the claim is written as given, however many bytes follow.
    put32 (out, claimedDataBytes);
    // Produces a repeating, non-silent pattern; only the low byte is kept, so i = 7 gives 259 -
    // 256 = 3.
    for (int i = 0; i < actualDataBytes; ++i)
        out.writeByte (static_cast<char> (i * 37));
    // Trims the block to what was written. While the stream is growing it, the block may hold
    // spare bytes at its end, and these would be returned as part of the file.
    out.flush();
    return bytes;
}

// Silent MPEG-1 layer III frames: mono, 44.1 kHz, 128 kbit/s.
juce::MemoryBlock silentMp3 (int frames)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    for (int f = 0; f < frames; ++f)
    {
        const unsigned char header[] = { 0xFF, 0xFB, 0x90, 0xC0 };
        out.write (header, sizeof (header));
        // An unpadded frame at this bit rate and sample rate has 144 * 128000 / 44100 = 417 bytes,
        // rounded down. The header takes 4, and the zeros fill the rest so that the next header
        // starts where a decoder looks for it.
        for (int i = 4; i < 417; ++i)
            out.writeByte (0);
    }
    out.flush();
    return bytes;
}
} // namespace

TEST_F (PadSamples, LoadingIntoASoundOutOfRangeChangesNothing)
{
    const auto file = StateTest::writeFile ("range.wav", StateTest::makeWav (1, 100));
    // These are the nearest indices on either side of the valid range 0 to 11.
    for (int sound : { -1, 12 })
    {
        processor->loadSample (sound, file);
        EXPECT_FALSE (samplesChild().isValid()) << sound;
    }
    for (int s = 0; s < 12; ++s)
        EXPECT_FALSE (hasSample (*processor, s));
}

TEST_F (PadSamples, LoadsAStereo24BitFileAndRecordsIt16Bit)
{
    const auto audio = StateTest::makeAudio (2, 3000);
    juce::WavAudioFormat wav;
    // The file has 24 bits so that the 16 bits found below can only come from the recording step,
    // not from a copy of the file.
    const auto file = StateTest::writeFile ("Deep Kick.wav", StateTest::encode (wav, audio, 48000.0, 24));

    processor->loadSample (3, file);

    const auto& core = processor->sounds[3].voice();
    EXPECT_EQ (core.sampleBuffer.getNumChannels(), 2);
    EXPECT_EQ (core.sampleLength, 3000);
    EXPECT_EQ (core.sampleSourceRate, 48000.0);
    // One load has to fill both the voice and the tail of the sound.
    EXPECT_EQ (processor->sounds[3].tail().sampleLength, 3000);
    EXPECT_EQ (processor->getSoundName (3), "Deep Kick");

    ASSERT_EQ (sampleEntries(), 1);
    const auto entry = samplesChild().getChild (0);
    EXPECT_EQ ((int) entry["voiceIndex"], 3);
    ASSERT_TRUE (entry["data"].isBinaryData());

    juce::WavAudioFormat reader;
    // The reader takes over the stream, and the true makes it delete the stream if opening fails
    // too. The stream reads the tree's own bytes without copying them, so entry must outlive the
    // reader.
    std::unique_ptr<juce::AudioFormatReader> recorded (
        reader.createReaderFor (new juce::MemoryInputStream (*entry["data"].getBinaryData(), false), true));
    ASSERT_NE (recorded, nullptr);
    EXPECT_EQ (recorded->bitsPerSample, 16u);
    EXPECT_EQ (recorded->numChannels, 2u);
    EXPECT_EQ (recorded->sampleRate, 48000.0);
    EXPECT_EQ (recorded->lengthInSamples, 3000);
    // The recorded WAV must carry no metadata beside the audio.
    EXPECT_TRUE (recorded->metadataValues.getAllKeys().isEmpty());
}

TEST_F (PadSamples, ASecondFileReplacesTheDataOfTheSameSample)
{
    processor->loadSample (5, StateTest::writeFile ("one.wav", StateTest::makeWav (1, 100)));
    // The second file differs in channels and length, so leftovers of the first would show.
    processor->loadSample (5, StateTest::writeFile ("two.wav", StateTest::makeWav (2, 200)));

    EXPECT_EQ (sampleEntries(), 1);
    EXPECT_EQ (processor->sounds[5].voice().sampleLength, 200);
    EXPECT_EQ (processor->getSoundName (5), "two");
    // Loading a file counts as an edit of the kit and of the pad, and both flags must be set.
    EXPECT_TRUE (processor->presetManager.kitDirty.load());
    EXPECT_TRUE (processor->presetManager.padDirty[5].load());
}

TEST_F (PadSamples, LoadsEveryFormatOfTheBasicSet)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto audio = StateTest::makeAudio (2, 4410);

    struct Case { const char* name; juce::MemoryBlock bytes; int channels; double rate; };
    // Neighbouring rows differ in channel count or rate. All rows load into the same sound, so a
    // file that was refused would leave the previous row's values behind and fail.
    const Case cases[] = {
        { "take.aif", StateTest::makeAiff (2, 4410, 22050.0), 2, 22050.0 },
        { "take.aiff", StateTest::makeAiff (1, 4410), 1, 44100.0 },
        { "take.flac", StateTest::encode (flac, audio, 96000.0, 24), 2, 96000.0 },
        { "take.ogg", StateTest::encode (ogg, audio, 44100.0, 16), 2, 44100.0 },
        { "take.bwf", StateTest::makeWav (1, 4410, 32000.0), 1, 32000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Catches an encoder that produced nothing, before its empty file is blamed on the loader.
        ASSERT_FALSE (c.bytes.isEmpty());
        processor->loadSample (7, StateTest::writeFile (c.name, c.bytes));
        const auto& core = processor->sounds[7].voice();
        EXPECT_EQ (core.sampleBuffer.getNumChannels(), c.channels);
        EXPECT_EQ (core.sampleSourceRate, c.rate);
        EXPECT_EQ (core.sampleLength, 4410);
        EXPECT_EQ (processor->getSoundName (7), "take");
    }
}

TEST_F (PadSamples, LoadsMp3Files)
{
    processor->loadSample (2, StateTest::writeFile ("silence.mp3", silentMp3 (40)));

    const auto& core = processor->sounds[2].voice();
    // Only asks for some audio rather than the nominal 40 * 1152 = 46080 samples, so the test
    // doesn't depend on how the decoder treats the first and last frames.
    EXPECT_GT (core.sampleBuffer.getNumSamples(), 0);
    EXPECT_EQ (core.sampleSourceRate, 44100.0);
    EXPECT_EQ (processor->getSoundName (2), "silence");
    EXPECT_EQ (sampleEntries(), 1);
}

TEST_F (PadSamples, FilesThatNoFormatReadsChangeNothing)
{
    // A sample is installed first, so that "nothing changed" can be told apart from "nothing was
    // there".
    processor->loadSample (1, StateTest::writeFile ("kick.wav", StateTest::makeWav (1, 100)));
    const auto before = voiceSample (*processor, 1);
    const auto data = samplesChild().getChild (0)["data"];

    const auto fifo = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pipe.wav");
    // Creation fails if the path already exists, so the temporary folder must not hold a pipe.wav
    // from elsewhere.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Named like an audio file, so its extension alone does not rule it out.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    const juce::File files[] = {
        StateTest::writeFile ("notes.txt", juce::MemoryBlock ("just text", 9)),
        StateTest::writeFile ("fake.wav", juce::MemoryBlock ("just text", 9)),
        StateTest::writeFile ("empty.flac", juce::MemoryBlock()),
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.wav"),
        fifo,     // opening it would wait for a writer forever
        folder,
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        processor->loadSample (1, file);
        EXPECT_TRUE (StateTest::sameAudio (voiceSample (*processor, 1), before));
        // Compares the recorded bytes themselves, not just whether an entry exists.
        EXPECT_EQ (samplesChild().getChild (0)["data"], data);
        EXPECT_EQ (processor->getSoundName (1), "kick");
    }
}

TEST_F (PadSamples, RestoreInstallsEachValidSampleAndSkipsTheRest)
{
    // The valid entries have different lengths, 400, 100 and 30, so the checks below can tell
    // which one reached which sound.
    const auto four = StateTest::makeWav (1, 400);
    const auto zero = StateTest::makeWav (2, 100);
    const auto state = stateWithSamples ({ { 12, four },
                                           { 4, four },
                                           { juce::var(), zero },                     // no index: sound 0
                                           { 6, juce::var ("not binary") },
                                           { 7, StateTest::makeAiff (1, 50) },        // not a WAV
                                           { 8, StateTest::makeWav (1, 10) },
                                           { 8, StateTest::makeWav (1, 30) } });      // the later one wins

    processor->restoreSamplesFromState (state);

    EXPECT_EQ (processor->sounds[4].voice().sampleLength, 400);
    EXPECT_EQ (processor->sounds[0].voice().sampleLength, 100);
    EXPECT_EQ (processor->sounds[8].voice().sampleLength, 30);
    // Sounds 6 and 7 were named by broken entries; the others were not named at all, and index 12
    // must not spill into any of them.
    for (int s : { 1, 2, 3, 5, 6, 7, 9, 10, 11 })
        EXPECT_FALSE (hasSample (*processor, s)) << s;
    EXPECT_EQ (processor->getSoundName (4), "Snare 2");   // restores never rename

    // A state without a Samples child leaves the installed samples alone instead of clearing them.
    processor->restoreSamplesFromState (juce::ValueTree ("Parameters"));
    EXPECT_EQ (processor->sounds[4].voice().sampleLength, 400);
}

TEST_F (PadSamples, ThePadSampleHookClearsOrInstallsWavOnly)
{
    auto& hook = processor->presetManager.onSetPadSample;
    ASSERT_TRUE (hook != nullptr);

    hook (9, StateTest::makeWav (1, 250));
    EXPECT_EQ (processor->sounds[9].voice().sampleLength, 250);

    // Refused data must not act like empty data: the 250 samples stay, whereas the empty block
    // further down clears the pad.
    hook (9, StateTest::makeAiff (1, 50));
    EXPECT_EQ (processor->sounds[9].voice().sampleLength, 250);

    // Neither index names a sound, so both calls have to return without effect, whether they bring
    // audio or an empty block.
    hook (12, StateTest::makeWav (1, 10));
    hook (-1, juce::MemoryBlock());

    hook (9, juce::MemoryBlock());
    EXPECT_FALSE (hasSample (*processor, 9));
    EXPECT_FALSE (samplesChild().isValid());   // the hook leaves the state to the library
}

TEST_F (PadSamples, RefusesCraftedWavFilesAndKeepsThePadsSample)
{
    processor->loadSample (4, StateTest::writeFile ("keep.wav", StateTest::makeWav (1, 64)));
    const auto before = voiceSample (*processor, 4);
    const auto data = samplesChild().getChild (0)["data"];

    struct Case { const char* what; juce::MemoryBlock bytes; };
    // Apart from the deliberate defect the headers are mostly consistent: with 200 channels, 400
    // bytes are exactly one 16-bit frame, so the channel count is what gets judged. As a signed
    // number 0xfffffff0 is -16. The cut header keeps 30 of 44 bytes and ends inside the format
    // chunk.
    const Case cases[] = {
        { "claims more data than it holds", craftedWav (2, 44100, 16, 1000000, 100) },
        { "a length that is negative as a signed count", craftedWav (1, 44100, 16, 0xfffffff0u, 64) },
        { "a huge length", craftedWav (1, 44100, 8, 0x7ffffff0u, 64) },
        { "200 channels", craftedWav (200, 44100, 16, 400, 400) },
        { "no channels", craftedWav (0, 44100, 16, 64, 64) },
        { "sample rate 0", craftedWav (1, 0, 16, 64, 64) },
        { "sample rate 1", craftedWav (1, 1, 16, 64, 64) },
        { "sample rate 4 GHz", craftedWav (1, 4000000000u, 16, 64, 64) },
        { "64-bit integers", craftedWav (1, 44100, 64, 64, 64) },
        { "only the magic", juce::MemoryBlock ("RIFF", 4) },
        { "a cut header", juce::MemoryBlock (craftedWav (1, 44100, 16, 64, 64).getData(), 30) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same bytes go in by three routes: directly, through a restored state and as a file.
        // Each has to refuse them by itself, so the audio is compared after every step.
        processor->setPadSampleFromWav (4, c.bytes);
        EXPECT_TRUE (StateTest::sameAudio (voiceSample (*processor, 4), before));

        processor->restoreSamplesFromState (stateWithSamples ({ { 4, c.bytes } }));
        EXPECT_TRUE (StateTest::sameAudio (voiceSample (*processor, 4), before));

        processor->loadSample (4, StateTest::writeFile ("crafted.wav", c.bytes));
        EXPECT_TRUE (StateTest::sameAudio (voiceSample (*processor, 4), before));
        // The state must still hold the recording of the first file, or a later restore would
        // bring back something other than what the pad plays.
        EXPECT_EQ (samplesChild().getChild (0)["data"], data);
    }
}

TEST_F (PadSamples, FloatSamplesThatAreNotNumbersOrAbsurdlyLoudAreTamed)
{
    juce::AudioBuffer<float> audio (1, 6);
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f,
                             -1.0e30f, 0.5f, 1.0e-35f };
    for (int i = 0; i < 6; ++i)
        audio.setSample (0, i, values[i]);

    juce::WavAudioFormat wav;
    // At 32 bits the WAV writer stores floating point, so the odd values reach the loader; integer
    // samples could not carry them.
    processor->setPadSampleFromWav (0, StateTest::encode (wav, audio, 44100.0, 32));

    const auto& sample = voiceSample (*processor, 0);
    ASSERT_EQ (sample.getNumSamples(), 6);
    // Values that are not finite become 0, even infinity, while finite ones are limited to 4
    // either way. The tiny 1.0e-35 also becomes 0 although it is still a normal float, so more
    // than denormals is flushed.
    const float expected[] = { 0.0f, 0.0f, 4.0f, -4.0f, 0.5f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (sample.getSample (0, i), expected[i]) << i;
}

TEST_F (PadSamples, InstallingAPreparedSampleNeitherAllocatesNorFrees)
{
    // All memory is obtained here, before counting starts, which leaves the swap itself with
    // buffers to exchange.
    auto prepared = DSP::DrumSound::prepareSample (StateTest::makeAudio (2, 5000), 48000.0);
    auto& sound = processor->sounds[6];
    {
        // The inner scope limits the counter to the swap, so that other work in the test isn't
        // counted.
        TestSupport::AllocationCounter counter;
        sound.swapSample (prepared);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (sound.voice().sampleLength, 5000);
    EXPECT_EQ (sound.tail().sampleLength, 5000);
    EXPECT_EQ (sound.voice().sampleSourceRate, 48000.0);
    // Voice and tail own separate copies of the audio; sharing one buffer would tie their
    // lifetimes together.
    EXPECT_NE (sound.voice().sampleBuffer.getReadPointer (0), sound.tail().sampleBuffer.getReadPointer (0));
    EXPECT_EQ (prepared.buffers[0].getNumSamples(), 0);   // the previous, empty sample comes back

    // Swapping in an empty sample is how a pad is cleared. The old audio moves into none and is
    // released when that goes out of scope, outside the swap.
    auto none = DSP::DrumSound::prepareSample ({}, 0.0);
    sound.swapSample (none);
    EXPECT_FALSE (hasSample (*processor, 6));
    EXPECT_EQ (none.buffers[1].getNumSamples(), 5000);
}
