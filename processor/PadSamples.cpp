#include "processor/PluginProcessor.h"

#include "sequencer/StateValues.h"

#include <cmath>
#include <new>
#include <sys/stat.h>

namespace
{
const juce::Identifier samplesType ("Samples");
const juce::Identifier sampleType ("Sample");
const juce::Identifier voiceIndexProperty ("voiceIndex");
const juce::Identifier dataProperty ("data");

bool isSound (int sound) noexcept
{
    return sound >= 0 && sound < KlavorinV2AudioProcessor::numSounds;
}

// A FIFO or device would block the open or never end; only plain files are read.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// Uncompressed formats store every frame, so their claimed length must fit in the stream.
bool claimsMoreThanItHolds (juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file")
        return false;

    if (reader.input == nullptr)
        return true;

    const auto total = reader.input->getTotalLength();
    if (total < 0)
        return false;

    const auto bytesPerValue = (static_cast<juce::int64> (reader.bitsPerSample) + 7) / 8;
    return reader.lengthInSamples * static_cast<juce::int64> (reader.numChannels) * bytesPerValue > total;
}

// Float files may carry anything: non-numbers and absurd peaks never reach a voice.
void sanitiseSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float peak = 4.0f;
    constexpr float smallest = 1.0e-30f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = data[i];
            if (! std::isfinite (x) || std::abs (x) < smallest)
                data[i] = 0.0f;
            else
                data[i] = juce::jlimit (-peak, peak, x);
        }
    }
}

// The sample of the state's "Sample" children that names this pad, or none.
juce::ValueTree findSampleEntry (const juce::ValueTree& samples, int sound)
{
    for (const auto& child : samples)
        if (child.hasProperty (voiceIndexProperty) && StateValues::readInt (child[voiceIndexProperty], 0) == sound)
            return child;
    return {};
}

} // namespace

//==============================================================================
std::optional<KlavorinV2AudioProcessor::DecodedSample> KlavorinV2AudioProcessor::decodeSample (juce::AudioFormatReader& reader)
{
    const auto channels = static_cast<juce::int64> (reader.numChannels);
    const auto frames = reader.lengthInSamples;
    const auto rate = reader.sampleRate;

    if (channels < 1 || channels > maxSampleChannels)
        return std::nullopt;
    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
        return std::nullopt;
    if (frames < 0 || frames > maxSampleFrames || frames * channels > maxSampleValues)
        return std::nullopt;
    if (claimsMoreThanItHolds (reader))
        return std::nullopt;

    try
    {
        DecodedSample decoded;
        decoded.sampleRate = rate;
        decoded.buffer.setSize (static_cast<int> (channels), static_cast<int> (frames));
        decoded.buffer.clear();

        if (frames > 0 && ! reader.read (&decoded.buffer, 0, static_cast<int> (frames), 0, true, true))
            return std::nullopt;

        sanitiseSamples (decoded.buffer);
        return decoded;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

std::optional<KlavorinV2AudioProcessor::DecodedSample> KlavorinV2AudioProcessor::decodeWav (const juce::MemoryBlock& wavData)
{
    if (wavData.isEmpty())
        return std::nullopt;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));

    if (reader == nullptr)
        return std::nullopt;

    return decodeSample (*reader);
}

void KlavorinV2AudioProcessor::installSample (int sound, const juce::AudioBuffer<float>& buffer, double sourceSampleRate)
{
    if (! isSound (sound))
        return;

    try
    {
        // Both copies are made here so that the lock is held only for the swap.
        auto prepared = DSP::DrumSound::prepareSample (buffer, sourceSampleRate);
        {
            const juce::ScopedLock lock (getCallbackLock());
            sounds[static_cast<size_t> (sound)].swapSample (prepared);
        }
        // prepared now holds the replaced buffers, freed here outside the lock.
    }
    catch (const std::bad_alloc&)
    {
    }
}

void KlavorinV2AudioProcessor::clearPadSample (int sound)
{
    installSample (sound, juce::AudioBuffer<float>(), getSampleRate());
}

//==============================================================================
void KlavorinV2AudioProcessor::loadSample (int sound, const juce::File& file)
{
    if (! isSound (sound) || ! isRegularFile (file))
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;

        reader.reset (format->createReaderFor (stream.release(), true));
    }

    if (reader == nullptr)
        return;

    auto decoded = decodeSample (*reader);
    reader.reset();

    if (! decoded.has_value())
        return;

    installSample (sound, decoded->buffer, decoded->sampleRate);

    juce::MemoryBlock wavBytes;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavBytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), decoded->sampleRate,
                                 static_cast<unsigned int> (decoded->buffer.getNumChannels()), 16, {}, 0));
        if (writer == nullptr)
            return;

        stream.release();   // the writer owns it now

        const int frames = decoded->buffer.getNumSamples();
        if (frames > 0 && ! writer->writeFromAudioSampleBuffer (decoded->buffer, 0, frames))
            return;
    }   // closing the writer completes the WAV header

    auto samples = apvts.state.getChildWithName (samplesType);
    if (! samples.isValid())
    {
        samples = juce::ValueTree (samplesType);
        apvts.state.appendChild (samples, nullptr);
    }

    auto entry = findSampleEntry (samples, sound);
    if (! entry.isValid())
    {
        entry = juce::ValueTree (sampleType);
        entry.setProperty (voiceIndexProperty, sound, nullptr);
        samples.appendChild (entry, nullptr);
    }

    entry.setProperty (dataProperty, juce::var (std::move (wavBytes)), nullptr);

    setSoundName (sound, file.getFileNameWithoutExtension());
}

std::uint32_t KlavorinV2AudioProcessor::installSamplesFromState (const juce::ValueTree& state)
{
    std::uint32_t installed = 0;

    for (const auto& child : state.getChildWithName (samplesType))
    {
        const int sound = StateValues::readInt (child[voiceIndexProperty], 0);
        if (! isSound (sound))
            continue;

        const auto* bytes = child[dataProperty].getBinaryData();
        if (bytes == nullptr)
            continue;

        auto decoded = decodeWav (*bytes);
        if (! decoded.has_value())
            continue;

        installSample (sound, decoded->buffer, decoded->sampleRate);
        installed |= 1u << sound;
    }

    return installed;
}

void KlavorinV2AudioProcessor::restoreSamplesFromState (const juce::ValueTree& state)
{
    installSamplesFromState (state);
}

void KlavorinV2AudioProcessor::setPadSampleFromWav (int pad, const juce::MemoryBlock& wavData)
{
    if (! isSound (pad))
        return;

    if (wavData.isEmpty())
    {
        clearPadSample (pad);
        return;
    }

    if (auto decoded = decodeWav (wavData))
        installSample (pad, decoded->buffer, decoded->sampleRate);
}

//==============================================================================
juce::String KlavorinV2AudioProcessor::getSoundName (int sound) const
{
    if (! isSound (sound))
        return {};

    const juce::ScopedLock lock (soundNameLock);
    return sounds[static_cast<size_t> (sound)].name;
}

void KlavorinV2AudioProcessor::setSoundName (int sound, const juce::String& newName)
{
    if (! isSound (sound))
        return;

    const juce::ScopedLock lock (soundNameLock);
    sounds[static_cast<size_t> (sound)].name = newName;
}
