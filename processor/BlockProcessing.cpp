#include "processor/PluginProcessor.h"

#include "processor/BlockLog.h"

#include <cmath>
#include <cstring>

namespace
{
// Far more pad notes than anyone can tap within one block, plus the block's
// incoming note messages that are shown to the keyboard state on the way.
constexpr std::size_t padNoteMidiBytes = 32768;

// The messages the keyboard state follows: note-on, note-off and all-notes-off.
bool isKeyboardStateMessage (const juce::MidiMessageMetadata& metadata) noexcept
{
    if (metadata.numBytes != 3)
        return false;
    const auto status = metadata.data[0] & 0xf0;
    return status == 0x80 || status == 0x90 || (status == 0xb0 && metadata.data[1] == 123);
}

// A published value is stored with a full barrier; most blocks publish what is
// already there (an idle instance always does), and those stores are left out.
template <typename Value>
void publish (std::atomic<Value>& published, Value value) noexcept
{
    const Value current = published.load();
    if (std::memcmp (&current, &value, sizeof value) != 0)
        published.store (value);
}
} // namespace

//==============================================================================
void KlavorinV2AudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    prepareSequencer (sampleRate, samplesPerBlock);

    const int maximumBlockSize = juce::jmax (samplesPerBlock, 0);
    voiceBuffer.setSize (2, maximumBlockSize, false, false, true);
    tailBusBuffer.setSize (2, maximumBlockSize, false, false, true);

    // Exactly the shared scratch's size, so that clearing a whole block marks them
    // clear as it marks the scratch; hosts with longer blocks play in turn.
    const int ownSize = maximumBlockSize <= laneBlockCapacity ? maximumBlockSize : 0;
    for (auto* buffers : { &soundVoiceBuffers, &soundTailBuffers })
        for (auto& buffer : *buffers)
            buffer.setSize (2, ownSize, false, false, true);

    blockSequencerMidi.ensureSize (sequencerMidiBytesPerBlock (sampleRate, maximumBlockSize));
    padNoteMidi.ensureSize (padNoteMidiBytes);

    for (auto& sound : sounds)
        sound.prepare (sampleRate, juce::jmax (samplesPerBlock, 1));
}

//==============================================================================
void KlavorinV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedLock blockLock (getCallbackLock());
    juce::ScopedNoDenormals noDenormals;

    static const bool kvrBLogEnabled = initBlockLog();
    block.blockLogOn = kvrBLogEnabled;

    const int numSamples = buffer.getNumSamples();
    block.numSamples = numSamples;

    steppedParameters->deliverPending();
    growScratchBuffers (numSamples);
    clearOutputs (buffer);
    handleMidiControlNotes (midiMessages);
    mergePadNotes (midiMessages, numSamples);
    runSequencerClock (numSamples);
    readTransport (numSamples);

    // The reader count must come down on every way out, exceptions included.
    struct AutomationReader
    {
        KlavorinV2AudioProcessor& processor;
        ~AutomationReader() { processor.endBlockAutomation(); }
    };
    beginBlockAutomation();
    const AutomationReader automationReader { *this };
    startBlockTimer();

    findSoundsTakingPart (midiMessages);
    prefetchNoteStarts();
    assembleParameterRecords();
    const int stillSounding = renderSounds (buffer, midiMessages);
    prefetchNextBlockNotes();
    mergeSequencerMidi (midiMessages, numSamples);
    publish (activeVoiceCount, stillSounding);
    updateCpuLoad (numSamples);
    writeBlockLog (numSamples);
}

//==============================================================================
void KlavorinV2AudioProcessor::growScratchBuffers (int numSamples)
{
    if (numSamples <= voiceBuffer.getNumSamples())
        return;

    // Two channels at least: a host that never prepared still gets a stereo scratch.
    voiceBuffer.setSize (juce::jmax (2, voiceBuffer.getNumChannels()), numSamples, false, false, true);
    tailBusBuffer.setSize (juce::jmax (2, tailBusBuffer.getNumChannels()), numSamples, false, false, true);
    blockSequencerMidi.ensureSize (sequencerMidiBytesPerBlock (getSampleRate(), numSamples));
}

void KlavorinV2AudioProcessor::clearOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    // The standalone holder may hand over fewer channels than the twelve buses have.
    const int first = getTotalNumInputChannels();
    const int last = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Clearing the whole buffer marks it clear, so a host that hands the same buffer
    // back (the LV2 wrapper does) costs nothing more while every sound is silent.
    if (first == 0 && last == buffer.getNumChannels())
    {
        buffer.clear();
        return;
    }

    for (int channel = first; channel < last; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

// The keyboard state follows the incoming notes, then hands over the notes queued
// on the on-screen pads. Only whole three-byte messages are shown to it: a
// system-exclusive message would make it allocate. Both happen inside
// processNextMidiBuffer, under the keyboard state's own lock, because the editor's
// keyboard adds and removes itself as a listener under that lock while blocks run.
// The incoming copies sit before the block (sample -1), so only the queued notes,
// which land inside it, are merged. A block without samples has nowhere to put the
// queued notes, so they wait for the next block.
void KlavorinV2AudioProcessor::mergePadNotes (juce::MidiBuffer& midiMessages, int numSamples)
{
    padNoteMidi.clear();
    for (const auto metadata : midiMessages)
        if (isKeyboardStateMessage (metadata))
            padNoteMidi.addEvent (metadata.data, metadata.numBytes, -1);

    if (numSamples <= 0)
    {
        // Without a sample to place them on, injecting would drop the queued notes.
        for (const auto metadata : padNoteMidi)
            keyboardState.processNextMidiEvent (juce::MidiMessage (metadata.data, metadata.numBytes));
        return;
    }

    keyboardState.processNextMidiBuffer (padNoteMidi, 0, numSamples, true);
    if (! padNoteMidi.isEmpty())
        midiMessages.addEvents (padNoteMidi, 0, numSamples, 0);
}

void KlavorinV2AudioProcessor::runSequencerClock (int numSamples)
{
    triggerQueueSize = 0;
    blockSequencerMidi.clear();

    if (numSamples <= 0 || getSampleRate() <= 0.0)
        return;

    addSequencerMidi (blockSequencerMidi, numSamples);

    if (triggerSourceForTesting != nullptr)
        triggerSourceForTesting (*this, numSamples, triggerSourceContext);

    triggerQueueSize = juce::jlimit (0, triggerQueueCapacity, static_cast<int> (triggerQueueSize));
}

// The block's musical position for automation: the host's when it reports one,
// otherwise the internal transport, which moves only while the sequencer plays.
// A host that plays without a tempo counts as standing.
void KlavorinV2AudioProcessor::readTransport (int numSamples) noexcept
{
    const double sampleRate = getSampleRate();
    double position = internalPpq;
    double quarterNotesPerBar = 4.0;
    double quarterNotesPerSample = 0.0;
    bool hostPosition = false;

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto ppq = info->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                hostPosition = true;
                position = *ppq;

                if (const auto signature = info->getTimeSignature(); signature.hasValue()
                                                                      && signature->numerator > 0 && signature->denominator > 0)
                    quarterNotesPerBar = signature->numerator * 4.0 / signature->denominator;

                if (const auto tempo = info->getBpm(); tempo.hasValue() && std::isfinite (*tempo) && *tempo > 0.0
                                                       && info->getIsPlaying() && sampleRate > 0.0)
                    quarterNotesPerSample = *tempo / (sampleRate * 60.0);
            }
        }
    }

    if (! hostPosition && sequencerPlaying.load() && sampleRate > 0.0)
    {
        const double tempo = bpm.load();
        if (std::isfinite (tempo) && tempo > 0.0)
        {
            quarterNotesPerSample = tempo / (sampleRate * 60.0);
            internalPpq = position + numSamples * quarterNotesPerSample;
        }
    }

    block.position = position;
    block.quarterNotesPerBar = quarterNotesPerBar;
    block.quarterNotesPerSample = quarterNotesPerSample;

    // Each read whole on its own; only the published flags need the full ordering.
    transportPpq.store (position, std::memory_order_release);
    transportQuarterNotesPerBar.store (quarterNotesPerBar, std::memory_order_release);
    publish (transportPlaying, quarterNotesPerSample > 0.0);
}

void KlavorinV2AudioProcessor::startBlockTimer() noexcept
{
    block.timerStartNanos = BlockLog::monotonicNanos();
    block.cpuStartNanos = block.blockLogOn ? BlockLog::threadCpuNanos() : std::int64_t { -1 };
}

// Taking part: sounding at the start of the block, or played by a note or a
// sequencer trigger of this block.
void KlavorinV2AudioProcessor::findSoundsTakingPart (const juce::MidiBuffer& midiMessages) noexcept
{
    for (size_t s = 0; s < sounds.size(); ++s)
        block.takingPart[s] = sounds[s].isSounding();
    block.startsNote.fill (false);

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0x90 || metadata.data[2] == 0)
            continue;
        const int sound = soundForPad (metadata.data[1] - DSP::firstPadNote);
        if (sound >= 0)
            block.takingPart[static_cast<size_t> (sound)] = block.startsNote[static_cast<size_t> (sound)] = true;
    }

    for (int i = 0; i < triggerQueueSize; ++i)
    {
        const auto& trigger = triggerQueue[static_cast<size_t> (i)];
        const int sound = soundForPad (trigger.row);
        if (sound >= 0)
        {
            block.takingPart[static_cast<size_t> (sound)] = true;
            block.startsNote[static_cast<size_t> (sound)] = block.startsNote[static_cast<size_t> (sound)] || trigger.noteOn;
        }
    }
}

// A note starts its delay lines from their first slots, last written a note or more
// ago and long gone from the caches: asked for all at once here, they arrive while
// the block gets ready instead of holding up each note's first chunk in turn.
void KlavorinV2AudioProcessor::prefetchNoteStarts() const noexcept
{
    for (size_t s = 0; s < sounds.size(); ++s)
        if (block.startsNote[s])
            sounds[s].prefetchNextNote();
}

// The same for the sequencer's hits of the next block, and their locks, a block ahead:
// by then they are in the caches, and the block of the note starts waits for nothing.
void KlavorinV2AudioProcessor::prefetchNextBlockNotes() const noexcept
{
    if (rowsHittingNextBlock == 0)
        return;

    const int pattern = currentPattern.load();
    for (int row = 0; row < numRows; ++row)
    {
        if ((rowsHittingNextBlock & (1u << row)) == 0)
            continue;
        prefetchSequencerLocks (pattern, row, stepsHittingNextBlock[(size_t) row]);
        if (const int sound = soundForPad (row); sound >= 0)
            sounds[(size_t) sound].prefetchNextNote();
    }
}

void KlavorinV2AudioProcessor::mergeSequencerMidi (juce::MidiBuffer& midiMessages, int numSamples)
{
    if (numSamples > 0 && ! blockSequencerMidi.isEmpty())
        midiMessages.addEvents (blockSequencerMidi, 0, numSamples, 0);
}

void KlavorinV2AudioProcessor::updateCpuLoad (int numSamples) noexcept
{
    const auto elapsedMicroseconds = (BlockLog::monotonicNanos() - block.timerStartNanos) / 1000;
    block.elapsedMicroseconds = elapsedMicroseconds;
    const double sampleRate = getSampleRate();
    const double blockMilliseconds = sampleRate > 0.0 ? numSamples * 1000.0 / sampleRate : 0.0;

    float share = 0.0f;
    if (blockMilliseconds > 0.0)
        share = static_cast<float> ((static_cast<double> (elapsedMicroseconds) / 1000.0) / blockMilliseconds * 100.0) * 0.01f;
    publish (cpuLoad, 0.99f * cpuLoad.load() + share);
}

void KlavorinV2AudioProcessor::writeBlockLog (int numSamples) noexcept
{
    if (! block.blockLogOn)
        return;

    BlockLog::BlockEnd end;
    end.sampleRate = getSampleRate();
    end.numSamples = numSamples;
    end.wallMicroseconds = block.elapsedMicroseconds;
    end.cpuStartNanos = block.cpuStartNanos;
    end.cpuLoad = cpuLoad.load();
    end.activeVoiceCount = activeVoiceCount.load();
    end.quarterNotesPerSample = block.quarterNotesPerSample;
    for (size_t s = 0; s < soundParameters.size(); ++s)
    {
        end.bypass[2 * s] = soundParameters[s].metalDispBypass != 0;
        end.bypass[2 * s + 1] = soundParameters[s].metalCombBypass != 0;
    }
    BlockLog::endBlock (end);
}
