/*
 * Puts sample audio into the drum sounds from a file on disk, from WAV bytes in memory or from a
 * saved state tree. Each route decodes through SampleFiles::decode under one shared set of limits
 * and ends in installSample, which swaps the buffers under the callback lock. loadSample also
 * stores the audio as WAV bytes in the state tree, in the layout that installSamplesFromState
 * reads back. Sound names are guarded by a lock of their own.
 */
#include "processor/PluginProcessor.h"

#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

#include <sys/stat.h>

namespace
{
using namespace StateIds;

// Callers check this before they cast to size_t or shift by the index, since a negative number
// would become a huge array index.
bool isSound (int sound) noexcept
{
    return sound >= 0 && sound < KlavorinV2AudioProcessor::numSounds;
}

// A FIFO or device would block the open or never end; only plain files are read.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a plain file passes; a missing file makes stat
    // fail and counts as not regular.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// The sample of the state's "Sample" children that names this pad, or none.
juce::ValueTree findSampleEntry (const juce::ValueTree& samples, int sound)
{
    // The hasProperty test matters because 0 is both the fallback and a real pad: without it, an
    // entry lacking an index could be taken for pad 0. With duplicates, the first match wins.
    for (const auto& child : samples)
        if (child.hasProperty (voiceIndexProperty) && StateValues::readInt (child[voiceIndexProperty], 0) == sound)
            return child;
    return {};
}

} // namespace

//==============================================================================
SampleFiles::Limits KlavorinV2AudioProcessor::sampleLimits() noexcept
{
    SampleFiles::Limits limits;
    limits.maxChannels = maxSampleChannels;
    limits.maxFrames = maxSampleFrames;
    limits.maxValues = maxSampleValues;
    limits.minRate = minSampleRate;
    limits.maxRate = maxSampleRate;
    return limits;
}

SampleFiles::Decoded KlavorinV2AudioProcessor::decodeWav (const juce::MemoryBlock& wavData)
{
    if (wavData.isEmpty())
        return {};

    juce::WavAudioFormat wav;
    // The stream reads wavData in place (false means no copy), so the block has to outlive the
    // decode.
    return SampleFiles::decode (wav, std::make_unique<juce::MemoryInputStream> (wavData, false), sampleLimits());
}

void KlavorinV2AudioProcessor::installSample (int sound, const juce::AudioBuffer<float>& buffer, double sourceSampleRate)
{
    if (! isSound (sound))
        return;

    // Allocation happens before the swap, so running out of memory here leaves the pad with the
    // sample it had.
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
    // An empty buffer takes the same path as a real sample, so clearing gets the same locking. The
    // pad's name and its entry in the state tree are left alone.
    installSample (sound, juce::AudioBuffer<float>(), getSampleRate());
}

//==============================================================================
KlavorinV2AudioProcessor::SampleLoadResult KlavorinV2AudioProcessor::loadSample (int sound, const juce::File& file)
{
    if (! isSound (sound) || ! isRegularFile (file))
        return SampleLoadResult::notLoaded;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Formats are tried in registration order, and any outcome other than unreadable ends the
    // search. The value is still empty afterwards if no format claimed the file, it could not be
    // opened, or every attempt was unreadable.
    std::optional<SampleFiles::Decoded> decoded;
    for (int i = 0; i < formats.getNumKnownFormats() && ! decoded.has_value(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;

        decoded = SampleFiles::decode (*format, std::move (stream), sampleLimits());
        // Another format may still claim the extension and read what this one could not.
        if (decoded->outcome == SampleFiles::Outcome::unreadable)
            decoded.reset();
    }

    if (! decoded.has_value())
        return SampleLoadResult::notLoaded;

    if (decoded->outcome == SampleFiles::Outcome::noAudio)
        return SampleLoadResult::noAudio;

    // The pad plays the new audio from here on, so the later exits for a failed WAV copy still
    // report loaded; they leave the state tree and the name as they were.
    installSample (sound, decoded->buffer, decoded->sampleRate);

    juce::MemoryBlock wavBytes;
    {
        juce::WavAudioFormat wav;
        // The stream writes into wavBytes, which is declared outside this scope so that it
        // outlives the writer. If no writer is created, the unique_ptr still owns the stream and
        // frees it.
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavBytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), decoded->sampleRate,
                                 static_cast<unsigned int> (decoded->buffer.getNumChannels()), 16, {}, 0));
        if (writer == nullptr)
            return SampleLoadResult::loaded;

        stream.release();   // the writer owns it now

        const int frames = decoded->buffer.getNumSamples();
        if (! writer->writeFromAudioSampleBuffer (decoded->buffer, 0, frames))
            return SampleLoadResult::loaded;
    }   // closing the writer completes the WAV header

    // ValueTree objects are handles to shared data, so changes made through samples and entry land
    // in apvts.state itself. The null undo manager keeps them out of any undo history.
    auto samples = apvts.state.getChildWithName (samplesType);
    if (! samples.isValid())
    {
        samples = juce::ValueTree (samplesType);
        apvts.state.appendChild (samples, nullptr);
    }

    // Reusing the pad's entry keeps one per pad; on restore, each duplicate would be installed in
    // turn and the last would win.
    auto entry = findSampleEntry (samples, sound);
    if (! entry.isValid())
    {
        entry = juce::ValueTree (sampleType);
        entry.setProperty (voiceIndexProperty, sound, nullptr);
        samples.appendChild (entry, nullptr);
    }

    entry.setProperty (dataProperty, juce::var (std::move (wavBytes)), nullptr);

    setSoundName (sound, file.getFileNameWithoutExtension());
    return SampleLoadResult::loaded;
}

// Returns a bit mask of the pads whose stored WAV decoded: pads 0 and 3 give 1 + 8 = 9. A state
// without a samples child gives an empty loop and 0.
std::uint32_t KlavorinV2AudioProcessor::installSamplesFromState (const juce::ValueTree& state)
{
    std::uint32_t installed = 0;

    for (const auto& child : state.getChildWithName (samplesType))
    {
        const int sound = StateValues::readInt (child[voiceIndexProperty], 0);
        if (! isSound (sound))
            continue;

        // getBinaryData gives null when the property is absent or holds something other than
        // binary data.
        const auto* bytes = child[dataProperty].getBinaryData();
        if (bytes == nullptr)
            continue;

        // A sample with no frames is no sample: the pad keeps the one it has.
        auto decoded = decodeWav (*bytes);
        if (decoded.outcome != SampleFiles::Outcome::decoded)
            continue;

        installSample (sound, decoded.buffer, decoded.sampleRate);
        installed |= 1u << sound;
    }

    return installed;
}

void KlavorinV2AudioProcessor::restoreSamplesFromState (const juce::ValueTree& state)
{
    installSamplesFromState (state);
}

// Empty data clears the pad, while data that does not decode leaves the current sample playing.
// Neither the state tree nor the name is touched.
void KlavorinV2AudioProcessor::setPadSampleFromWav (int pad, const juce::MemoryBlock& wavData)
{
    if (! isSound (pad))
        return;

    if (wavData.isEmpty())
    {
        clearPadSample (pad);
        return;
    }

    auto decoded = decodeWav (wavData);
    if (decoded.outcome == SampleFiles::Outcome::decoded)
        installSample (pad, decoded.buffer, decoded.sampleRate);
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
    // Counted after the write, so a thread that sees the new count through an acquire load also
    // sees that the name was written. Setting the same name again counts too.
    soundNamesWritten.fetch_add (1, std::memory_order_release);
}
