// Sample files that are damaged or crafted: what they may cost, and that the frames a pad
// gets are the frames the file holds, not what its header claims.
#include "tests/processor/CraftedSamples.h"
#include "tests/sequencer/StateTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <chrono>

using StateTest::Processor;
using StateTest::sameAudio;
using StateTest::voiceSample;
using LoadResult = KlavorinV2AudioProcessor::SampleLoadResult;

namespace
{
constexpr std::size_t megabyte = 1024 * 1024;
// A hang guard only: what a load costs in time is measured by the sample-file bench.
constexpr double hangGuardMilliseconds = 5000.0;

// Heap a load may take: 64 MB beyond what the sample it loaded needs. That sample lives as
// two float copies in the voice and a 16-bit WAV in the state, and is briefly held by the
// decoder too, so its share is counted eight times over.
std::size_t memoryAllowance (const juce::AudioBuffer<float>& loaded)
{
    const auto sampleBytes = (std::size_t) loaded.getNumChannels() * (std::size_t) loaded.getNumSamples() * sizeof (float);
    return 64 * megabyte + 8 * sampleBytes;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

juce::File craftedFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("klavorin-crafted-samples");
    folder.createDirectory();
    return folder;
}

// A pad that holds a known sample, name and state data, and tells whether a load left it so.
struct PadWithSample : ::testing::Test
{
    static constexpr int pad = 4;
    std::unique_ptr<Processor> processor = StateTest::makeProcessor();
    juce::File keep = StateTest::writeFile ("keep.wav", StateTest::makeWav (1, 64));

    void SetUp() override { ASSERT_EQ (processor->loadSample (pad, keep), LoadResult::loaded); }

    juce::var stateData() const
    {
        for (const auto& child : processor->apvts.state.getChildWithName ("Samples"))
            if ((int) child["voiceIndex"] == pad)
                return child["data"];
        return {};
    }

    ::testing::AssertionResult unchanged (const juce::AudioBuffer<float>& audio, const juce::var& data) const
    {
        if (! sameAudio (voiceSample (*processor, pad), audio))
            return ::testing::AssertionFailure() << "the pad's sample changed";
        if (processor->getSoundName (pad) != "keep")
            return ::testing::AssertionFailure() << "the sound was renamed " << processor->getSoundName (pad);
        if (stateData() != data)
            return ::testing::AssertionFailure() << "the state's sample data changed";
        return ::testing::AssertionSuccess();
    }
};

struct Tally
{
    std::map<juce::String, int> byOutcome;
    double slowest = 0.0;
    std::size_t mostMemory = 0;

    void note (const juce::String& outcome, double milliseconds, std::size_t bytes)
    {
        ++byOutcome[outcome];
        slowest = std::max (slowest, milliseconds);
        mostMemory = std::max (mostMemory, bytes);
    }

    juce::String summary() const
    {
        juce::String text;
        for (const auto& [outcome, count] : byOutcome)
            text << outcome << " " << count << ", ";
        return text << "slowest " << juce::String (slowest, 1) << " ms, most heap " << juce::String ((double) mostMemory / (double) megabyte, 2) << " MB";
    }
};
} // namespace

TEST (CraftedSampleSet, HoldsSeveralHundredFilesOfEveryFormat)
{
    const auto set = CraftedSamples::makeSet();
    EXPECT_GE (set.size(), 500u);

    std::map<juce::String, int> perFormat;
    for (const auto& c : set)
        ++perFormat[c.extension];

    for (const auto* extension : { ".wav", ".aif", ".flac", ".ogg", ".mp3" })
        EXPECT_GE (perFormat[extension], 50) << extension;

    // Deterministic: the same bytes every run.
    const auto again = CraftedSamples::makeSet();
    ASSERT_EQ (again.size(), set.size());
    for (size_t i = 0; i < set.size(); ++i)
        EXPECT_EQ (again[i].bytes, set[i].bytes) << set[i].name;
}

TEST_F (PadWithSample, EveryCraftedFileCostsNoMoreThanItsContentByFile)
{
    const auto folder = craftedFolder();
    Tally tally;

    for (const auto& c : CraftedSamples::makeSet())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("crafted" + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto before = voiceSample (*processor, pad);
        const auto data = stateData();

        LoadResult result;
        std::size_t peak = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            TestSupport::AllocationCounter counter;
            result = processor->loadSample (pad, file);
            peak = counter.peakBytes();
        }
        const auto elapsed = millisecondsSince (start);

        EXPECT_LT (elapsed, hangGuardMilliseconds);
        EXPECT_LE (peak, memoryAllowance (voiceSample (*processor, pad)));
        tally.note (result == LoadResult::loaded ? "loaded" : result == LoadResult::noAudio ? "no audio" : "not loaded", elapsed, peak);

        if (result == LoadResult::loaded)
        {
            EXPECT_GT (voiceSample (*processor, pad).getNumSamples(), 0);
            ASSERT_EQ (processor->loadSample (pad, keep), LoadResult::loaded);
        }
        else
        {
            EXPECT_TRUE (unchanged (before, data));
        }
    }

    std::cout << "[ by file  ] " << tally.summary() << std::endl;
}

TEST_F (PadWithSample, EveryCraftedFileCostsNoMoreThanItsContentInsideAState)
{
    Tally tally;

    for (const auto& c : CraftedSamples::makeSet())
    {
        SCOPED_TRACE (c.name);
        auto state = processor->apvts.copyState();
        auto samples = state.getChildWithName ("Samples");
        samples.getChild (0).setProperty ("data", c.bytes, nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);

        const auto before = voiceSample (*processor, pad);

        std::size_t peak = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            TestSupport::AllocationCounter counter;
            StateTest::restoreState (*processor, blob);
            peak = counter.peakBytes();
        }
        const auto elapsed = millisecondsSince (start);

        EXPECT_LT (elapsed, hangGuardMilliseconds);
        // The blob itself and the parameter tree it rebuilds are the state's own cost.
        EXPECT_LE (peak, memoryAllowance (voiceSample (*processor, pad)) + 64 * blob.getSize());

        // A restored state is what the voices play: a sample it cannot give leaves the pad empty.
        const auto installed = StateTest::hasSample (*processor, pad) && ! sameAudio (voiceSample (*processor, pad), before);
        tally.note (installed ? "installed" : StateTest::hasSample (*processor, pad) ? "kept" : "emptied", elapsed, peak);

        if (installed)
        {
            EXPECT_EQ (c.extension, ".wav");   // states carry WAV only
        }
        ASSERT_EQ (processor->loadSample (pad, keep), LoadResult::loaded);
    }

    std::cout << "[ in state ] " << tally.summary() << std::endl;
}

TEST_F (PadWithSample, AFileWithoutAudioFramesChangesNothingAndSaysSo)
{
    const auto set = CraftedSamples::makeSet();
    const auto find = [&set] (const juce::String& name) -> const CraftedSamples::Case&
    {
        for (const auto& c : set)
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no case " << name;
        return set.front();
    };

    const char* names[] = {
        "wav: no data chunk",
        "wav: data of 0 bytes",
        "wav: RF64 claiming 0",
        "aif: no SSND",
        "aif: SSND claims 8",
        "flac: no frames, STREAMINFO claims 16777216 samples",
        "flac: no frames, STREAMINFO claims 0 samples",
        "ogg: headers, no audio pages",
        "ogg: headers claiming 2^40 samples, no audio",
    };

    const auto before = voiceSample (*processor, pad);
    const auto data = stateData();
    processor->presetManager.padDirty[pad] = false;

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto& c = find (name);
        const auto file = StateTest::writeFile (juce::String ("silence") + c.extension, c.bytes);
        EXPECT_EQ (processor->loadSample (pad, file), LoadResult::noAudio);
        EXPECT_TRUE (unchanged (before, data));
        EXPECT_FALSE (processor->presetManager.padDirty[pad].load());
    }

    // Through the state and the preset library's hook, a WAV of no frames keeps the pad's too.
    const auto& empty = find ("wav: data of 0 bytes");
    processor->setPadSampleFromWav (pad, empty.bytes);
    EXPECT_TRUE (sameAudio (voiceSample (*processor, pad), before));

    auto state = processor->apvts.copyState();
    state.getChildWithName ("Samples").getChild (0).setProperty ("data", empty.bytes, nullptr);
    processor->restoreSamplesFromState (state);
    EXPECT_TRUE (sameAudio (voiceSample (*processor, pad), before));
}

TEST_F (PadWithSample, LengthIsTheFramesTheFileHoldsWhateverItsHeaderClaims)
{
    const auto set = CraftedSamples::makeSet();
    struct Expectation { const char* name; int frames; };
    const Expectation cases[] = {
        { "wav: bext chunk claims 10000 before the data", -1 },          // metadata cut off: refused
        { "wav: bext chunk claims 7ffffff0 after the data", 1000 },      // after the audio: skipped
        { "wav: smpl counting 0xffffffff entries in 64 bytes", 1000 },
        { "wav: RF64 with the real size", 1000 },
        { "aif: MARK chunk claims 2 before the sound", -1 },              // the chunks after it are garbage
        { "aif: MARK chunk claims 40 before the sound", 1000 },
        { "aif: COMT chunk claims 40 before the sound", 1000 },
        { "aif: INST chunk claims 7ffffff0 after the sound", 1000 },
        { "aif: 0x7fffffff frames", 1000 },
        { "flac: frames, STREAMINFO claims 16777216 samples", 1000 },
        { "flac: frames, STREAMINFO claims 0 samples", 1000 },
        { "flac: frames, STREAMINFO claims 68719476735 samples", 1000 },
        { "ogg: last granule 1099511627776", -2 },                       // whatever the decoder yields, never the claim
        { "mp3: Xing header claims 2147483647 frames", 20 * 1152 },
        { "mp3: Xing header claims 0 frames", 20 * 1152 },
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.name);
        const CraftedSamples::Case* found = nullptr;
        for (const auto& c : set)
            if (c.name == expected.name)
                found = &c;
        ASSERT_NE (found, nullptr);

        const auto result = processor->loadSample (pad, StateTest::writeFile (juce::String ("claim") + found->extension, found->bytes));
        const auto frames = voiceSample (*processor, pad).getNumSamples();

        if (expected.frames == -1)
            EXPECT_EQ (result, LoadResult::notLoaded);
        else if (expected.frames == -2)
        {
            EXPECT_TRUE (result != LoadResult::loaded || (frames > 0 && frames <= 4096)) << frames;
        }
        else
        {
            EXPECT_EQ (result, LoadResult::loaded);
            EXPECT_EQ (frames, expected.frames);
        }

        ASSERT_EQ (processor->loadSample (pad, keep), LoadResult::loaded);
    }
}

// Intensity-stereo frames that made JUCE's own MP3 decoder write past its arrays: the file
// decodes or is refused, and the pad is whole either way (the sanitizer builds see the rest).
TEST_F (PadWithSample, AnMp3WithCraftedIntensityStereoFramesIsDecodedSafely)
{
    const auto fuzzInput = juce::File (KLAVORIN_RESOURCES_DIR).getSiblingFile ("tests")
                               .getChildFile ("fuzz/corpus/fuzz_pad_sample/regression-mp3-intensity-stereo");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fuzzInput.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);

    // The fuzz input's first byte chose the format; the rest is the file.
    const auto file = craftedFolder().getChildFile ("intensity-stereo.mp3");
    ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1));

    const auto before = voiceSample (*processor, pad);
    const auto data = stateData();
    const auto result = processor->loadSample (pad, file);
    if (result != LoadResult::loaded)
    {
        EXPECT_TRUE (unchanged (before, data));
    }
    for (int channel = 0; channel < voiceSample (*processor, pad).getNumChannels(); ++channel)
        for (int i = 0; i < voiceSample (*processor, pad).getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (voiceSample (*processor, pad).getSample (channel, i)));
}
