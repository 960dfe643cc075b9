// Shared by the state, sample and preset-hook tests: sample data, blobs and a processor
// with every kind of state changed.
#pragma once

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

#include <cstring>
#include <functional>
#include <memory>

namespace StateTest
{
using Processor = KlavorinV2AudioProcessor;

inline std::unique_ptr<Processor> makeProcessor()
{
    return std::make_unique<Processor>();
}

// A processor built as the given wrapper builds it.
inline std::unique_ptr<Processor> makeProcessorAs (juce::AudioProcessor::WrapperType wrapper)
{
    // JUCE reads this setting while the AudioProcessor base is being constructed, so it has to be
    // set before make_unique runs.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<Processor>();
    // Resets the setting so that processors created later do not inherit this wrapper type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Audio whose every value differs from its neighbours, so copies can be compared exactly.
inline juce::AudioBuffer<float> makeAudio (int channels, int frames, float scale = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    // The factor c + 1 gives each channel its own frequency, so swapped channels are noticed, and
    // i + 1 keeps the first frame off zero. At scale 0.5, frame 0 is about 0.005 in channel 0 and
    // 0.01 in channel 1.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, scale * std::sin (0.01f * static_cast<float> (i + 1) * static_cast<float> (c + 1)));
    return buffer;
}

inline juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // Declared outside the inner scope because the bytes are complete only once the writer is
    // destroyed: that finishes the file header and trims the block to the written size.
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
        // On failure the stream still belongs to the unique_ptr, which frees it, and the caller
        // gets an empty block.
        if (writer == nullptr)
            return {};
        // The writer now owns the stream and deletes it, so keeping it here as well would free it
        // twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

// Integer formats round the samples, so audio decoded from the default 16 bits matches makeAudio
// only approximately.
inline juce::MemoryBlock makeWav (int channels, int frames, double rate = 44100.0, int bits = 16, float scale = 0.5f)
{
    juce::WavAudioFormat wav;
    return encode (wav, makeAudio (channels, frames, scale), rate, bits);
}

inline juce::MemoryBlock makeAiff (int channels, int frames, double rate = 44100.0)
{
    juce::AiffAudioFormat aiff;
    return encode (aiff, makeAudio (channels, frames), rate, 16);
}

inline juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    // The name may contain subfolders, which must exist before the file is written.
    file.getParentDirectory().createDirectory();
    // JUCE deletes the target when given zero bytes, so an empty block from a failed encode leaves
    // no file behind.
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// A blob with the header the processor writes, around any text.
inline juce::MemoryBlock makeBlob (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    // The length counts UTF-8 bytes without the closing zero. The text "<A/>" stores 4, and the
    // blob is 4 + 4 + 4 + 1 = 13 bytes long.
    out.writeInt (static_cast<int> (xmlText.getNumBytesAsUTF8()));
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream outlives the return statement, so the flush is what trims the block's spare
    // capacity before the blob is handed back.
    out.flush();
    return blob;
}

inline juce::MemoryBlock saveState (Processor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline void restoreState (Processor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

// Gives null when the blob does not have the expected header or its text does not parse.
inline std::unique_ptr<juce::XmlElement> blobXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void setParameter (Processor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    // ASSERT leaves only this helper, so the calling test carries on after an unknown id. It also
    // requires the function to return void.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Reads the value in the parameter's own unit, not normalised. The id must exist, since the
// pointer is used without a check.
inline float parameterValue (Processor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// The reference points into the processor, so it must not outlive it.
inline const juce::AudioBuffer<float>& voiceSample (Processor& processor, int sound)
{
    return processor.sounds[static_cast<size_t> (sound)].voice().sampleBuffer;
}

inline bool hasSample (Processor& processor, int sound)
{
    const auto& core = processor.sounds[static_cast<size_t> (sound)].voice();
    return core.sampleData != nullptr && core.sampleLength > 0;
}

inline bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The sizes are compared first so that memcmp never reads beyond the shorter buffer.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bits, not numbers: there is no tolerance, and 0.0 differs from -0.0.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

inline void setLock (Processor& processor, int pattern, int row, int step, int parameter, float value, bool relative)
{
    processor.setSequencerLock (pattern, row, step, parameter, value, relative);
}

// Sets the identity and points only. The remaining fields keep the defaults of AutomationLane
// until the caller changes them, as fillSequencer does for its second lane.
inline DSP::AutomationLane makeLane (std::uint64_t id, int sound, const char* parameter, std::vector<DSP::AutomationPoint> points)
{
    DSP::AutomationLane lane;
    lane.id = id;
    lane.sound = sound;
    lane.parameter = parameter;
    lane.points = std::move (points);
    return lane;
}

// Changes every part of the sequencer from its defaults; velocities have three decimals
// so that they survive the text form unchanged.
inline void fillSequencer (Processor& processor)
{
    for (size_t p = 0; p < 4; ++p)
        for (size_t r = 0; r < 12; ++r)
        {
            // Covers 0..48 with both ends: pattern 0, row 0 gives 0, and pattern 3, row 9 gives 21
            // + 27 = 48.
            processor.sequencerLength[p][r].store (static_cast<int> ((p * 7 + r * 3) % 49));
            for (size_t s = 0; s < 48; ++s)
            {
                // Sets every fourth step, with a start that shifts by pattern and row: in row 0,
                // pattern 0 has steps 0, 4, 8 and pattern 1 has steps 1, 5, 9.
                processor.sequencerSteps[p][r][s].store ((p + r * 5 + s * 3) % 4 == 0);
                // Ranges from 0.010 to 1.000 and is never zero. Pattern 1, row 2, step 3 gives 10
                // + 186 = 196, so 0.196.
                processor.sequencerVelocities[p][r][s].store (static_cast<float> (10 + (p * 131 + r * 17 + s * 7) % 991) / 1000.0f);
            }
        }

    for (size_t r = 0; r < 12; ++r)
    {
        // Rows 0 to 6 use all seven resolutions once, and the remaining rows start over.
        processor.sequencerResolution[r].store (static_cast<int> (r % 7));
        processor.humanizeVelocity[r].store (static_cast<int> (r * 9));
        processor.humanizeTiming[r].store (static_cast<int> (r % 4 == 0 ? 0 : r * 2));
        // Mutes fall on rows 1, 4, 7 and 10 and solos on rows 2 and 7, so row 7 has both at once.
        processor.sequencerMutes[r].store (r % 3 == 1);
        processor.sequencerSolos[r].store (r % 5 == 2);
    }

    // Repeats 0, 3, 2, 1, so all four patterns occur and a shifted or reversed chain is noticed.
    for (size_t i = 0; i < 16; ++i)
        processor.songChain[i].store (static_cast<int> ((i * 3) % 4));

    processor.bpm.store (133.7f);
    processor.automationEnabled.store (false);
    processor.humanizeEnabled.store (false);
    processor.songMode.store (true);

    // The locks cover the first and last step of the whole grid, absolute and relative values, and
    // 103, the highest of the 104 parameter indices. Pattern 2, row 6, step 5 mixes a relative and
    // an absolute lock, so its lock and relative masks must differ.
    setLock (processor, 0, 0, 0, 25, 0.42f, false);            // masterVol
    setLock (processor, 1, 3, 17, 1, -7.5f, true);             // oscPitch, relative
    setLock (processor, 3, 11, 47, 64, 1.0f, false);           // metalCombBypass, high mask
    setLock (processor, 2, 6, 5, 103, 0.125f, true);           // metalVibratoSmoothing
    setLock (processor, 2, 6, 5, 18, 1234.5f, false);          // filterCutoff, same step
    // The formula above already leaves this step off, as 2 + 30 + 15 = 47 is not divisible by 4.
    // The explicit store keeps the case intact if that formula changes.
    processor.sequencerSteps[2][6][5].store (false);           // locks without a hit

    // The numbers used in both lanes are exact binary fractions, which suits the comparison
    // without tolerance in expectSameSequencer.
    auto second = makeLane (9, 11, "pan", { { 0.125, 0.0f } });
    second.enabled = false;
    second.bars = 2.5;
    second.phase = 0.25;
    second.loop = DSP::AutomationLane::LoopMode::pingPong;
    second.interpolation = DSP::AutomationLane::Interpolation::hold;
    processor.setAutomationLanes ({ makeLane (5, 3, "filterCutoff", { { 0.0, 0.25f }, { 0.5, 0.75f }, { 1.0, 0.5f } }),
                                    second });
}
// Single settings use EXPECT, so several differences can show in one run. Step data uses ASSERT,
// which leaves this function at the first difference, and the automation lanes are then not
// compared.
inline void expectSameSequencer (const Processor& a, const Processor& b)
{
    EXPECT_EQ (a.bpm.load(), b.bpm.load());
    EXPECT_EQ (a.automationEnabled.load(), b.automationEnabled.load());
    EXPECT_EQ (a.humanizeEnabled.load(), b.humanizeEnabled.load());
    EXPECT_EQ (a.songMode.load(), b.songMode.load());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (a.songChain[i].load(), b.songChain[i].load()) << i;

    for (size_t r = 0; r < 12; ++r)
    {
        EXPECT_EQ (a.sequencerResolution[r].load(), b.sequencerResolution[r].load()) << r;
        EXPECT_EQ (a.humanizeVelocity[r].load(), b.humanizeVelocity[r].load()) << r;
        EXPECT_EQ (a.humanizeTiming[r].load(), b.humanizeTiming[r].load()) << r;
        EXPECT_EQ (a.sequencerMutes[r].load(), b.sequencerMutes[r].load()) << r;
        EXPECT_EQ (a.sequencerSolos[r].load(), b.sequencerSolos[r].load()) << r;
    }

    for (size_t p = 0; p < 4; ++p)
        for (size_t r = 0; r < 12; ++r)
        {
            EXPECT_EQ (a.sequencerLength[p][r].load(), b.sequencerLength[p][r].load());
            for (size_t s = 0; s < 48; ++s)
            {
                // Adds the position to the failures below, which otherwise would not say which of
                // the 2304 steps differs.
                SCOPED_TRACE (testing::Message() << "pattern " << p << " row " << r << " step " << s);
                ASSERT_EQ (a.sequencerSteps[p][r][s].load(), b.sequencerSteps[p][r][s].load());
                ASSERT_EQ (a.sequencerVelocities[p][r][s].load(), b.sequencerVelocities[p][r][s].load());

                const auto la = a.getSequencerLockSnapshot ((int) p, (int) r, (int) s);
                const auto lb = b.getSequencerLockSnapshot ((int) p, (int) r, (int) s);
                ASSERT_EQ (la.lockedLow, lb.lockedLow);
                ASSERT_EQ (la.lockedHigh, lb.lockedHigh);
                ASSERT_EQ (la.relativeLow, lb.relativeLow);
                ASSERT_EQ (la.relativeHigh, lb.relativeHigh);
                // Only values whose lock bit is set are compared, since an unlocked slot may hold
                // different leftovers in the two states. The masks were found equal above, so
                // asking la alone is enough.
                for (int k = 0; k < 104; ++k)
                {
                    if (la.isLocked (k))
                    {
                        ASSERT_EQ (la.values[(size_t) k], lb.values[(size_t) k]) << k;
                    }
                }
            }
        }

    const auto lanesA = a.automationStore.copyCurrentLanes();
    const auto lanesB = b.automationStore.copyCurrentLanes();
    // The loop indexes both lists by la's size, so unequal sizes must stop here. Lanes are matched
    // by position, which makes their order part of the comparison.
    ASSERT_EQ (lanesA.size(), lanesB.size());
    for (size_t i = 0; i < lanesA.size(); ++i)
    {
        EXPECT_EQ (lanesA[i].id, lanesB[i].id);
        EXPECT_EQ (lanesA[i].sound, lanesB[i].sound);
        EXPECT_EQ (lanesA[i].parameter, lanesB[i].parameter);
        EXPECT_EQ (lanesA[i].targetIndex, lanesB[i].targetIndex);
        EXPECT_EQ (lanesA[i].enabled, lanesB[i].enabled);
        EXPECT_EQ (lanesA[i].bars, lanesB[i].bars);
        EXPECT_EQ (lanesA[i].phase, lanesB[i].phase);
        EXPECT_EQ (lanesA[i].loop, lanesB[i].loop);
        EXPECT_EQ (lanesA[i].interpolation, lanesB[i].interpolation);
        // Stops before the point loop would read past the shorter list.
        ASSERT_EQ (lanesA[i].points.size(), lanesB[i].points.size());
        for (size_t j = 0; j < lanesA[i].points.size(); ++j)
        {
            EXPECT_EQ (lanesA[i].points[j].position, lanesB[i].points[j].position);
            EXPECT_EQ (lanesA[i].points[j].value, lanesB[i].points[j].value);
        }
    }
}
} // namespace StateTest
