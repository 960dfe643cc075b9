/*
 * Renders one block for all drum sounds and adds the result to the host's output buses.
 * renderSounds tries the quickest way first: all sounds together when nothing starts in the block,
 * then in waves of spans when events are present, and otherwise one whole turn after another. All
 * three ways do the same steps per sound: take over parameters, render up to an event, apply it,
 * render on, and route voice and tail to their buses. They share the block state, above all
 * block.sound and block.audible, which must be set for the current sound before a segment is
 * routed or added. Step locks persist in soundLockSnapshots between events and blocks.
 */
#include "processor/PluginProcessor.h"

#include "processor/BlockLog.h"
#include "sequencer/SequencerLocks.h"

#include <algorithm>
#include <cmath>

namespace
{
// The longest stretch rendered with one evaluation of the automation. canRenderSoundsTogether
// relies on the same number, since a block no longer than this is a single chunk.
constexpr int chunkSamples = 64;
constexpr int outputBusLock = static_cast<int> (SequencerState::SequencerLockParameter::outputBus);
constexpr int chokeGroupLock = static_cast<int> (SequencerState::SequencerLockParameter::chokeGroup);
// Used as an index into each sound's parameter pointers, so the assertion stops the build if the
// field name is no longer found.
constexpr int chokeGroupField = DSP::drumParameterFieldPosition ("chokeGroup");
static_assert (chokeGroupField >= 0);

// Lists are short and mostly in order already; equal positions keep their order.
void sortByPosition (KlavorinV2AudioProcessor::SoundEvent* events, int count) noexcept
{
    // Insertion sort. The strict comparison when shifting keeps events at equal offsets in their
    // arrival order: offsets 32, 0, 0 become 0, 0, 32 with the two zeros unswapped.
    for (int i = 1; i < count; ++i)
    {
        const auto event = events[i];
        int j = i - 1;
        for (; j >= 0 && events[j].sampleOffset > event.sampleOffset; --j)
            events[j + 1] = events[j];
        events[j + 1] = event;
    }
}

// Lays a step's locks over the stored ones. Locked bits accumulate, while the relative bit and the
// value are replaced only for parameters the step locks. With stored relative bits 0110, step
// locks 0011 and step relative bits 0001, the result is 0101: bit 0 turns relative, bit 1 stops
// being so, bit 2 is kept.
void mergeLocks (SequencerState::SequencerLockSnapshot& stored, const SequencerState::SequencerLockSnapshot& step) noexcept
{
    stored.lockedLow |= step.lockedLow;
    stored.lockedHigh |= step.lockedHigh;
    stored.relativeLow = (stored.relativeLow & ~step.lockedLow) | (step.relativeLow & step.lockedLow);
    stored.relativeHigh = (stored.relativeHigh & ~step.lockedHigh) | (step.relativeHigh & step.lockedHigh);
    for (int k = 0; k < SequencerState::numLockParameters; ++k)
        if (step.isLocked (k))
            stored.values[(size_t) k] = step.values[(size_t) k];
}
} // namespace

//==============================================================================
int KlavorinV2AudioProcessor::renderSounds (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages)
{
    // The pointer is valid only during this call, so each way out sets it back to null, and
    // addToOutputBus does nothing while it is null.
    block.output = &buffer;
    // Solo is a question about all sounds, so it is answered once here and then combined with each
    // sound's own mute and solo flags.
    block.noSolo = std::none_of (sounds.begin(), sounds.end(), [] (const DSP::DrumSound& sound) { return sound.soloed.load(); });
    block.channelMapReady = false;

    if (block.blockLogOn)
        BlockLog::addSetupTime ((BlockLog::monotonicNanos() - block.timerStartNanos) / 1000);

    if (canRenderSoundsTogether (midiMessages))
    {
        const int stillSounding = renderSoundsTogether();
        block.output = nullptr;
        return stillSounding;
    }

    // On success this has filled waveEvents and soundTurns, which renderSoundsInWaves consumes. On
    // failure whatever was gathered is ignored, because renderSound collects its events afresh.
    if (collectWaveEvents (midiMessages))
    {
        const int stillSounding = renderSoundsInWaves (midiMessages);
        block.output = nullptr;
        return stillSounding;
    }

    int stillSounding = 0;
    for (int s = 0; s < numSounds; ++s)
    {
        // The clock costs about as much as an idle sound's turn: read it only for the log.
        const auto turnStart = block.blockLogOn ? BlockLog::monotonicNanos() : std::int64_t {};
        if (block.blockLogOn && block.automated[(size_t) s].any())
            BlockLog::countAutomatedSound();

        if (renderSound (s, midiMessages))
            ++stillSounding;

        if (block.blockLogOn)
            BlockLog::addSoundTurn (s, (BlockLog::monotonicNanos() - turnStart) / 1000);
    }

    block.output = nullptr;
    return stillSounding;
}

// Where each output bus starts in the host buffer, and how wide it is now. Worked out
// when the block first adds to a bus, so that a silent block does not read the layouts.
void KlavorinV2AudioProcessor::computeOutputChannelMap() noexcept
{
    // The flag stays set for the rest of the block, so the layouts are read at most once per
    // block.
    block.channelMapReady = true;
    block.busFirstChannel.fill (0);
    block.busChannelCount.fill (0);

    // The channel arrays are indexed by bus and addToOutputBus accepts no index from numSounds up,
    // so further buses are not mapped.
    const int numBuses = juce::jmin (getBusCount (false), numSounds);
    int first = 0;
    for (int l = 0; l < numBuses; ++l)
    {
        const auto* bus = getBus (false, l);
        // A disabled bus takes no channels in the host buffer, so it must not shift those after
        // it. A stereo, a disabled and a mono bus start at channels 0, 2 and 2, with widths 2, 0
        // and 1.
        const int width = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        block.busFirstChannel[(size_t) l] = first;
        block.busChannelCount[(size_t) l] = width;
        first += width;
    }
}

// Plays one sound through the block; true when it is still sounding afterwards.
bool KlavorinV2AudioProcessor::renderSound (int s, const juce::MidiBuffer& midiMessages)
{
    auto& sound = sounds[(size_t) s];
    const int numSamples = block.numSamples;
    block.sound = s;

    // Read before anything changes the sound: it decides whether the buffer is cleared now and
    // whether there is something to render before the first event.
    const bool wasSounding = sound.isSounding();
    if (block.takingPart[(size_t) s])
    {
        sound.setParameters (soundParameters[(size_t) s]);
        refreshAtStartOfTurn (s);
    }
    // Stored only after refreshAtStartOfTurn, so until this point the array still holds the
    // targets of the sound's previous turn.
    automatedTargets[(size_t) s] = block.automated[(size_t) s];

    // Removes audio left over from earlier rendering. An idle sound skips this and clears at its
    // first note-on instead, so a sound that never starts costs no clearing.
    if (wasSounding)
        currentVoiceBuffer().clear (0, numSamples);

    block.audible = ! sound.muted.load() && (block.noSolo || sound.soloed.load());

    const int numEvents = collectSoundEvents (s, midiMessages);
    if (numEvents == 0)
    {
        if (! wasSounding)
            return false;
        renderSegment (0, numSamples);
        return sound.isSounding();
    }

    int position = 0;
    bool started = wasSounding;
    // Each event splits the block: the audio before it is rendered with the old state, then the
    // event takes effect. For a sounding voice in 256 samples with events at 100 and 180, the
    // segments are 0 to 99, 100 to 179 and 180 to 255.
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& event = soundEvents[(size_t) i];
        if (! started && event.noteOn)
        {
            currentVoiceBuffer().clear (0, numSamples);
            started = true;
        }

        // Two events at the same sample have no audio between them, and neither has an event at
        // sample 0 before it, so no segment is rendered there.
        if (position < event.sampleOffset && sound.isSounding())
            renderSegment (position, event.sampleOffset - position);

        // Evaluated at the event's own position, so a note in the middle of a block starts with
        // the automation values of that moment.
        const auto record = automatedRecordAt (s, event.sampleOffset);
        if (event.noteOn)
            startNote (s, event, record);
        else if (event.fromSequencer && event.locks != nullptr && event.locks->hasLocks())
            applyLockStep (s, event, record);

        position = event.sampleOffset;
    }

    // The events were lock steps on a sound that was idle; its snapshot may have changed, but
    // there is nothing to render.
    if (! started)
        return false;

    if (position < numSamples && sound.isSounding())
        renderSegment (position, numSamples - position);

    return sound.isSounding();
}

// MIDI notes first, in buffer order, then the sequencer's triggers in queue order;
// the sort keeps that order among events at the same sample. Positions outside the
// block are moved to its nearest end, so nothing renders outside it.
int KlavorinV2AudioProcessor::collectSoundEvents (int s, const juce::MidiBuffer& midiMessages) noexcept
{
    const int numSamples = block.numSamples;
    // An empty block has no valid position, and the clamp below would get an upper limit of -1.
    if (numSamples <= 0)
        return 0;

    const auto inBlock = [numSamples] (int position) { return juce::jlimit (0, numSamples - 1, position); };
    int count = 0;

    for (const auto metadata : midiMessages)
    {
        // MIDI notes fill the list first. Once it is full, later notes and the sequencer's
        // triggers for this sound are left out.
        if (count >= soundEventCapacity)
            break;
        // The mask drops the channel, so note-ons of every MIDI channel count: 0x93 passes like
        // 0x90. A note-on with velocity 0 is a note-off in MIDI and is skipped.
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0x90 || metadata.data[2] == 0)
            continue;
        const int note = metadata.data[1];
        if (soundForPad (note - DSP::firstPadNote) != s)
            continue;

        // MIDI velocity is scaled to 0 to 1, so 127 gives 1.0 and 64 about 0.504. A MIDI note
        // carries no locks, hence the null pointer that later code tests for.
        soundEvents[(size_t) count++] = { inBlock (metadata.samplePosition), note, metadata.data[2] / 127.0f, nullptr, true, false };
    }

    for (int i = 0; i < triggerQueueSize && count < soundEventCapacity; ++i)
    {
        const auto& trigger = triggerQueue[(size_t) i];
        if (soundForPad (trigger.row) != s)
            continue;

        // The event points at the locks inside the trigger queue, so the queue must stay unchanged
        // until the events have been played.
        soundEvents[(size_t) count++] = { inBlock (trigger.sampleOffset), DSP::firstPadNote + trigger.row, trigger.velocity,
                                          &trigger.locks, trigger.noteOn, true };
    }

    sortByPosition (soundEvents.data(), count);
    return count;
}

// Starts a note with the record it will keep: step locks over the automated record if the step has
// any, else the automated record if the sound is automated, else the sound's current parameters.
void KlavorinV2AudioProcessor::startNote (int s, const SoundEvent& event, const DSP::DrumParameters& record)
{
    auto& sound = sounds[(size_t) s];
    // Replaces the snapshot rather than merging, even when the step has no locks, so locks of the
    // previous note do not leak into this one. A MIDI note leaves the snapshot alone, which is why
    // readers also check whether the voice came from the sequencer.
    if (event.fromSequencer && event.locks != nullptr)
        soundLockSnapshots[(size_t) s] = *event.locks;

    const bool stepLocked = event.locks != nullptr && event.locks->hasLocks();
    DSP::DrumParameters noteRecord = record;
    if (stepLocked)
        applySequencerLocks (noteRecord, *event.locks, lockParameters[(size_t) s]);
    else if (! block.automated[(size_t) s].any())
        noteRecord = sound.parameters;

    // Uses the group from the finished record, so a choke group set by a lock or by automation
    // already counts for this note.
    chokeOtherSounds (s, noteRecord.chokeGroup);

    // A held note takes its output bus from its own record instead of following the sound's bus;
    // chooseRoute acts on this.
    const bool held = block.automated[(size_t) s].test (outputBusTargetIndex)
                   || (event.locks != nullptr && event.locks->isLocked (outputBusLock));
    sound.trigger (event.velocity, event.note, noteRecord, event.fromSequencer, held);
}

// A step without a hit: its locks join the sound's snapshot and retune a sounding
// sequencer note from here on.
void KlavorinV2AudioProcessor::applyLockStep (int s, const SoundEvent& event, const DSP::DrumParameters& record)
{
    auto& snapshot = soundLockSnapshots[(size_t) s];
    // Merged rather than replaced, so locks from the note's own step and from earlier lock steps
    // stay in force where this step says nothing.
    mergeLocks (snapshot, *event.locks);

    // The whole snapshot is laid over a fresh record, not over the voice's present values, so
    // relative locks are not applied on top of their own earlier result.
    auto locked = record;
    applySequencerLocks (locked, snapshot, lockParameters[(size_t) s]);
    sounds[(size_t) s].applyLiveParameters (locked, true);
}

// Sounds are compared by their host group, or by the group their sequencer note
// was locked to. Only a sounding voice is cut; a fading tail goes on.
void KlavorinV2AudioProcessor::chokeOtherSounds (int s, int chokeGroup)
{
    // Group 0 and below mean no group. Leaving here also keeps sounds without a group from
    // matching each other.
    if (chokeGroup <= 0)
        return;

    for (int m = 0; m < numSounds; ++m)
    {
        auto& other = sounds[(size_t) m];
        if (m == s || ! other.voice().isSounding())
            continue;

        int group = 0;
        if (const auto* raw = parameterValuePointers[(size_t) m][(size_t) chokeGroupField])
        {
            const float value = raw->load();
            // Converting a float outside the range of int is undefined in C++, so the value is
            // clamped first, and a value that is not finite counts as no group.
            group = std::isfinite (value) ? static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, value)) : 0;
        }
        // The snapshot outlives its note, so the lock counts only while the sounding note is the
        // sequencer's own. That note's group then overrides the host value.
        if (other.voice().hasNote && other.voice().fromSequencer && soundLockSnapshots[(size_t) m].isLocked (chokeGroupLock))
            group = other.voice().parameters.chokeGroup;

        if (group == chokeGroup)
            other.choke();
    }
}

//==============================================================================
// Automated sounds render in 64-sample chunks while the transport moves, each
// chunk with the automation evaluated at its start.
void KlavorinV2AudioProcessor::renderSegment (int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;

    const int s = block.sound;
    const auto automated = block.automated[(size_t) s];
    // With the transport at rest the song position does not move through the block, so the segment
    // needs no splitting.
    const bool chunked = automated.any() && block.quarterNotesPerSample != 0.0;

    if (! chunked)
    {
        if (block.blockLogOn)
            BlockLog::addRenderSegment (s, numSamples, false);
        routeSegment (startSample, numSamples, soundParameters[(size_t) s].outputBus);
        return;
    }

    const int end = startSample + numSamples;
    // Chunks are counted from the start of the segment, not of the block: a segment from 100 to
    // 256 is rendered as 64, 64 and 28 samples.
    for (int a = startSample; a < end; a += chunkSamples)
    {
        const int length = juce::jmin (chunkSamples, end - a);
        if (block.blockLogOn)
            BlockLog::addRenderSegment (s, length, true);

        // The refresh comes before routing so that the chunk renders with the new values, and the
        // bus is taken from this record so that an automated bus can change from chunk to chunk.
        auto record = automatedRecordAt (s, a);
        refreshLiveParameters (s, record, automated);
        routeSegment (a, length, record.outputBus);
    }
}

// A note whose bus is automated or step-locked keeps the bus of its own record,
// and so does its tail after a retrigger; every other note follows the sound's bus.
KlavorinV2AudioProcessor::SegmentRoute KlavorinV2AudioProcessor::chooseRoute (int outputBus) noexcept
{
    const int s = block.sound;
    auto& sound = sounds[(size_t) s];
    auto& voice = sound.voice();
    const bool voiceSounding = voice.isSounding();

    bool held = block.automated[(size_t) s].test (outputBusTargetIndex);
    // Tests that the note is the sequencer's, since a MIDI note may play while the snapshot still
    // holds a bus lock from an earlier step.
    if (! held && voiceSounding && voice.hasNote && voice.fromSequencer)
        held = soundLockSnapshots[(size_t) s].isLocked (outputBusLock);
    // Updated at each segment while the voice sounds, so that the decision stays with the note and
    // can still be read once the note has become the tail.
    if (voiceSounding)
        voice.outputBusHeld = held;

    SegmentRoute route;
    // Voice and tail are decided separately. If the sound's bus is 1 and the new note is locked to
    // bus 3 while the old tail is not held, the voice goes to 3 and the tail to 1.
    route.voiceBus = voiceSounding && voice.outputBusHeld ? voice.parameters.outputBus : outputBus;
    route.tailBus = sound.tailActive && sound.tail().outputBusHeld ? sound.tail().parameters.outputBus : outputBus;
    return route;
}

// Renders one segment, giving the tail a buffer of its own only when it goes to another bus than
// the voice; otherwise both share the voice buffer and are added once.
void KlavorinV2AudioProcessor::routeSegment (int startSample, int numSamples, int outputBus)
{
    auto& sound = sounds[(size_t) block.sound];
    const auto route = chooseRoute (outputBus);
    auto& voiceOutput = currentVoiceBuffer();

    if (route.voiceBus == route.tailBus)
    {
        sound.process (voiceOutput, startSample, numSamples, nullptr);
    }
    else
    {
        auto& tailOutput = currentTailBuffer();
        // Only this span is cleared, which leaves earlier spans of the same block intact for as
        // long as they are still to be added.
        tailOutput.clear (startSample, numSamples);
        sound.process (voiceOutput, startSample, numSamples, &tailOutput);
    }
    addSegment (route, startSample, numSamples);
}

// Either adds the segment to the outputs at once or, while the sounds have their own buffers, only
// notes it. In waves the sounds' spans are interleaved, so the adding waits for addKeptSpans to
// restore the order.
void KlavorinV2AudioProcessor::addSegment (SegmentRoute route, int startSample, int numSamples) noexcept
{
    if (block.ownBuffers)
    {
        jassert (numKeptSpans < keptSpanCapacity);
        // Keeps the write inside the array in builds without assertions too; once the list is full
        // a further span is not noted.
        if (numKeptSpans < keptSpanCapacity)
            keptSpans[(size_t) numKeptSpans++] = { block.sound, startSample, numSamples, route };
        return;
    }

    addToOutputBus (voiceBuffer, startSample, numSamples, route.voiceBus);
    if (route.voiceBus != route.tailBus)
        addToOutputBus (tailBusBuffer, startSample, numSamples, route.tailBus);
}

//==============================================================================
bool KlavorinV2AudioProcessor::canRenderSoundsTogether (const juce::MidiBuffer& midiMessages) const noexcept
{
    // The block log times each sound's turn on its own.
    if (block.blockLogOn || soundsInTurnForTesting || block.numSamples <= 0 || triggerQueueSize > 0)
        return false;

    // Any note-on at all keeps the sounds in turn: a note start may choke a sound
    // that plays after it.
    for (const auto metadata : midiMessages)
        if (metadata.numBytes >= 3 && (metadata.data[0] & 0xf0) == 0x90 && metadata.data[2] != 0)
            return false;

    // An automated sound renders in chunks while the transport moves: in a block of
    // one chunk that is still one span.
    if (block.quarterNotesPerSample != 0.0 && block.numSamples > chunkSamples)
        for (const auto& automated : block.automated)
            if (automated.any())
                return false;
    return true;
}

// The turns of renderSound for a block in which no sound has an event, split where
// the voices' filters are: every sound up to its filter in turn, the filters together,
// then every sound from its filter on in turn. A sound's turn reads and writes only
// that sound, and the outputs are added in the same order, so the result is the same.
int KlavorinV2AudioProcessor::renderSoundsTogether()
{
    // A sound that sounds takes part: with none taking part, every turn only keeps the
    // targets it automated, and an idle block costs no more than that.
    if (std::none_of (block.takingPart.begin(), block.takingPart.end(), [] (bool taking) { return taking; }))
    {
        automatedTargets = block.automated;
        return 0;
    }

    const int n = block.numSamples;
    std::array<SegmentRoute, numSounds> routes {};
    std::array<bool, numSounds> rendering {};
    std::array<DSP::DrumSound::SoundCore::FilterJob, numSounds * DSP::DrumSound::maxJobs> jobs {};
    int numJobs = 0;

    for (int s = 0; s < numSounds; ++s)
    {
        auto& sound = sounds[(size_t) s];
        block.sound = s;

        const bool wasSounding = sound.isSounding();
        if (block.takingPart[(size_t) s])
        {
            sound.setParameters (soundParameters[(size_t) s]);
            refreshAtStartOfTurn (s);
        }
        automatedTargets[(size_t) s] = block.automated[(size_t) s];

        // No sound has an event in this block, so one that is silent now stays silent and needs
        // neither filter jobs nor output.
        if (! wasSounding)
            continue;

        rendering[(size_t) s] = true;
        int outputBus = soundParameters[(size_t) s].outputBus;
        const auto automated = block.automated[(size_t) s];
        // While the transport moves, canRenderSoundsTogether lets automated sounds through only in
        // blocks of at most one chunk, so values taken at sample 0 serve the whole block.
        if (automated.any() && block.quarterNotesPerSample != 0.0)
        {
            auto record = automatedRecordAt (s, 0);
            refreshLiveParameters (s, record, automated);
            outputBus = record.outputBus;
        }
        // The route is stored because the second pass must use the same split between voice and
        // tail as beginProcess was given here.
        routes[(size_t) s] = chooseRoute (outputBus);
        const bool splitTail = routes[(size_t) s].voiceBus != routes[(size_t) s].tailBus;
        numJobs += sound.beginProcess (voiceBuffer, 0, n, splitTail ? &tailBusBuffer : nullptr, jobs.data() + numJobs);
    }

    // All sounds must have added their jobs before this point, and none may finish before both
    // calls are done, since finishProcess carries on from the filters' results.
    DSP::DrumSound::SoundCore::renderFilters (jobs.data(), numJobs, n);
    DSP::DrumSound::SoundCore::renderResonators (jobs.data(), numJobs, n);

    int stillSounding = 0;
    for (int s = 0; s < numSounds; ++s)
    {
        if (! rendering[(size_t) s])
            continue;

        auto& sound = sounds[(size_t) s];
        block.sound = s;
        block.audible = ! sound.muted.load() && (block.noSolo || sound.soloed.load());

        // All sounds use the same voice buffer here, so each empties it, renders into it and adds
        // it to the outputs before the next one begins.
        voiceBuffer.clear (0, n);
        const auto route = routes[(size_t) s];
        const bool splitTail = route.voiceBus != route.tailBus;
        if (splitTail)
            tailBusBuffer.clear (0, n);
        sound.finishProcess (voiceBuffer, 0, n, splitTail ? &tailBusBuffer : nullptr);
        addSegment (route, 0, n);

        if (sound.isSounding())
            ++stillSounding;
    }
    return stillSounding;
}

// Buses count from 1. A missing or disabled bus gets nothing; a mono bus gets the
// mean of left and right.
void KlavorinV2AudioProcessor::addToOutputBus (const juce::AudioBuffer<float>& source, int startSample, int numSamples,
                                               int outputBus) noexcept
{
    // Bus 1 is index 0. The range check covers both channel arrays, so a bus number from a lock or
    // automation cannot index outside them.
    const int l = outputBus - 1;
    if (l < 0 || l >= numSounds || ! block.audible || block.output == nullptr || numSamples < 1)
        return;
    // JUCE marks a buffer that was cleared in full and not written since; such a buffer is silent
    // and adding it would change nothing.
    if (source.hasBeenCleared() || source.getNumChannels() < 2)
        return;

    if (! block.channelMapReady)
        computeOutputChannelMap();

    auto& output = *block.output;
    const int first = block.busFirstChannel[(size_t) l];
    const int width = block.busChannelCount[(size_t) l];
    const int available = output.getNumChannels();

    if (width >= 2)
    {
        // Only the first two channels of a wider bus receive sound. The check against the buffer's
        // real channel count covers a host buffer narrower than the bus layout.
        for (int c = 0; c < 2; ++c)
            if (first + c < available)
                output.addFrom (first + c, startSample, source, c, startSample, numSamples);
    }
    else if (width == 1 && first < available)
    {
        // Two additions at half gain form the mean: 0.8 on the left and 0.4 on the right give 0.6.
        output.addFrom (first, startSample, source, 0, startSample, numSamples, 0.5f);
        output.addFrom (first, startSample, source, 1, startSample, numSamples, 0.5f);
    }
}

//==============================================================================
// Every sound's events, gathered before any turn begins; false (and the sounds play
// in turn) where this block cannot be played in waves.
bool KlavorinV2AudioProcessor::collectWaveEvents (const juce::MidiBuffer& midiMessages) noexcept
{
    // Waves interleave the sounds, so the block log could not time single turns. The block must
    // also fit the lane capacity, and the buffers must be as long as the shared voice buffer.
    const int n = block.numSamples;
    if (block.blockLogOn || soundsInTurnForTesting || n <= 0 || n > laneBlockCapacity
        || soundVoiceBuffers[0].getNumSamples() != voiceBuffer.getNumSamples()
        || tailBusBuffer.getNumSamples() != voiceBuffer.getNumSamples())
        return false;

    int total = 0;
    for (int s = 0; s < numSounds; ++s)
    {
        const int count = collectSoundEvents (s, midiMessages);
        // A list that exactly fills the remaining space is refused too, because collectSoundEvents
        // may have stopped at its capacity. With 10 places left, 9 events are taken and 10 are
        // not.
        if (count >= soundEventCapacity - total)
            return false;
        // soundEvents is reused for every sound, so each list is copied out and found again
        // through firstEvent and numEvents.
        std::copy (soundEvents.begin(), soundEvents.begin() + count, waveEvents.begin() + total);
        auto& turn = soundTurns[(size_t) s];
        turn = {};
        turn.firstEvent = total;
        turn.numEvents = count;
        total += count;
    }
    return true;
}

// A sound that starts a note in a choke group, with every other sound whose group
// could be that one: such sounds must take their turns in order. A group is a bit
// (31 and above share the last); a group that automation or a step lock may set
// could be any.
std::array<bool, KlavorinV2AudioProcessor::numSounds> KlavorinV2AudioProcessor::findSoundsThatMayChoke() const noexcept
{
    static constexpr int chokeGroupTarget = DSP::findAutomationTarget ("chokeGroup");
    static_assert (chokeGroupTarget >= 0);
    constexpr std::uint32_t anyGroup = ~std::uint32_t { 0 };
    const auto bit = [] (int group) -> std::uint32_t
    {
        return group <= 0 ? 0u : std::uint32_t { 1 } << std::min (group - 1, 31);
    };

    // groups holds every choke group a sound might be in during this block; starting holds the
    // same bits, but only for sounds that start a note.
    std::array<std::uint32_t, numSounds> groups {}, starting {};
    for (int s = 0; s < numSounds; ++s)
    {
        // The group may come from the new parameters, the current ones or a note in either core,
        // so all are joined: groups 2 and 5 set bits 1 and 4. Marking too many only costs speed,
        // while missing one could change the result.
        const auto& sound = sounds[(size_t) s];
        auto mask = bit (soundParameters[(size_t) s].chokeGroup) | bit (sound.parameters.chokeGroup)
                  | bit (sound.cores[0].parameters.chokeGroup) | bit (sound.cores[1].parameters.chokeGroup);
        // Converted just as in chokeOtherSounds, so that both see the same group for the same host
        // value.
        if (const auto* raw = parameterValuePointers[(size_t) s][(size_t) chokeGroupField])
        {
            const float value = raw->load();
            mask |= bit (std::isfinite (value) ? static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, value)) : 0);
        }
        // automatedTargets still holds the previous turn's targets here, which covers a group that
        // automation set earlier and that has not been taken back yet.
        if (block.automated[(size_t) s].test (chokeGroupTarget) || automatedTargets[(size_t) s].test (chokeGroupTarget)
            || soundLockSnapshots[(size_t) s].isLocked (chokeGroupLock))
            mask = anyGroup;

        bool startsNote = false;
        const auto& turn = soundTurns[(size_t) s];
        // Lock steps are examined as well as notes, since they can change a sounding note's group
        // in the middle of the block.
        for (int i = 0; i < turn.numEvents; ++i)
        {
            const auto& event = waveEvents[(size_t) (turn.firstEvent + i)];
            startsNote = startsNote || event.noteOn;
            if (event.locks != nullptr && event.locks->isLocked (chokeGroupLock))
                mask = anyGroup;
        }
        groups[(size_t) s] = mask;
        starting[(size_t) s] = startsNote ? mask : 0u;
    }

    // If sound 0 starts a note in group 2, it and every other sound that may be in group 2 are
    // marked. Sounds sharing a group in which no note starts stay unmarked, and group 0 has no
    // bit, so it never matches.
    std::array<bool, numSounds> inTurn {};
    for (int s = 0; s < numSounds; ++s)
        for (int m = 0; m < numSounds; ++m)
            if (m != s && (starting[(size_t) s] & groups[(size_t) m]) != 0)
                inTurn[(size_t) s] = inTurn[(size_t) m] = true;
    return inTurn;
}

// Plays sounds that may choke each other in whole turns first, then steps the others forward one
// span at a time so that their filters run together. The audio stays in per-sound buffers until
// the end.
int KlavorinV2AudioProcessor::renderSoundsInWaves (const juce::MidiBuffer& midiMessages)
{
    // Must run before any turn begins, as it reads the parameters, targets and snapshots that the
    // turns overwrite.
    const auto inTurn = findSoundsThatMayChoke();
    block.ownBuffers = true;
    numKeptSpans = 0;

    int stillSounding = 0;
    for (int s = 0; s < numSounds; ++s)
        if (inTurn[(size_t) s])
        {
            // A choke acts on the other sound as its turn has left it, so these sounds keep their
            // ascending order. The remaining sounds cannot choke them or be choked by them, so
            // they may safely come afterwards.
            if (renderSound (s, midiMessages))
                ++stillSounding;
            // block.audible is overwritten by the next sound, but addKeptSpans needs the value
            // later.
            soundAudible[(size_t) s] = block.audible;
        }

    for (int s = 0; s < numSounds; ++s)
        if (! inTurn[(size_t) s])
            beginSoundTurn (s);

    using FilterJob = DSP::DrumSound::SoundCore::FilterJob;
    std::array<bool, numSounds> active {};
    for (int s = 0; s < numSounds; ++s)
        active[(size_t) s] = ! inTurn[(size_t) s];

    // Each pass takes at most one span from every active sound. In a block of 256, a sound with
    // notes at 0 and 100 gives samples 0 to 99 and then 100 to 255, while a sounding one without
    // events gives all 256 in the first pass and drops out in the second.
    for (;;)
    {
        std::array<SoundSpan, numSounds> spans {};
        std::array<SegmentRoute, numSounds> routes {};
        std::array<FilterJob, numSounds * DSP::DrumSound::maxJobs> jobs {};
        std::array<int, numSounds * DSP::DrumSound::maxJobs> jobLengths {};
        int numSpans = 0, numJobs = 0;

        for (int s = 0; s < numSounds; ++s)
        {
            if (! active[(size_t) s])
                continue;

            SoundSpan span;
            if (! nextSoundSpan (s, span))
            {
                active[(size_t) s] = false;
                const auto& turn = soundTurns[(size_t) s];
                // Reached only after the sound's last span was finished in an earlier pass, so
                // isSounding gives its state at the end of the block.
                if ((turn.numEvents == 0 ? turn.wasSounding : turn.started) && sounds[(size_t) s].isSounding())
                    ++stillSounding;
                continue;
            }

            block.sound = s;
            // Chosen after nextSoundSpan has applied any events and before rendering, so it sees
            // the note that plays in this span.
            const auto route = chooseRoute (span.outputBus);
            auto* tailOutput = route.voiceBus != route.tailBus ? &soundTailBuffers[(size_t) s] : nullptr;
            if (tailOutput != nullptr)
                tailOutput->clear (span.startSample, span.numSamples);
            const int added = sounds[(size_t) s].beginProcess (soundVoiceBuffers[(size_t) s], span.startSample, span.numSamples,
                                                               tailOutput, jobs.data() + numJobs);
            // A job does not travel with its span, so the length is noted under the same index for
            // the grouping below.
            for (int j = 0; j < added; ++j)
                jobLengths[(size_t) (numJobs + j)] = span.numSamples;
            numJobs += added;
            routes[(size_t) numSpans] = route;
            spans[(size_t) numSpans++] = span;
        }

        if (numSpans == 0)
            break;

        // Jobs over spans of the same length step together; most note starts of a
        // block fall on the same sample.
        std::array<bool, numSounds * DSP::DrumSound::maxJobs> done {};
        for (int j = 0; j < numJobs; ++j)
        {
            // Lengths 256, 100 and 256 make two groups: jobs 0 and 2, then job 1. Jobs before j
            // are already done, so the search can start at j.
            if (done[(size_t) j])
                continue;
            std::array<FilterJob, numSounds * DSP::DrumSound::maxJobs> group {};
            int numGrouped = 0;
            for (int k = j; k < numJobs; ++k)
                if (! done[(size_t) k] && jobLengths[(size_t) k] == jobLengths[(size_t) j])
                {
                    done[(size_t) k] = true;
                    group[(size_t) numGrouped++] = jobs[(size_t) k];
                }
            DSP::DrumSound::SoundCore::renderFilters (group.data(), numGrouped, jobLengths[(size_t) j]);
            DSP::DrumSound::SoundCore::renderResonators (group.data(), numGrouped, jobLengths[(size_t) j]);
        }

        // Every span must be finished before the next pass, because nextSoundSpan may start a note
        // or change parameters on the same sound.
        for (int i = 0; i < numSpans; ++i)
        {
            const auto& span = spans[(size_t) i];
            const auto route = routes[(size_t) i];
            block.sound = span.sound;
            sounds[(size_t) span.sound].finishProcess (soundVoiceBuffers[(size_t) span.sound], span.startSample, span.numSamples,
                                                       route.voiceBus != route.tailBus ? &soundTailBuffers[(size_t) span.sound] : nullptr);
            addSegment (route, span.startSample, span.numSamples);
        }
    }

    addKeptSpans();
    // Has to be reset before returning, or a later block played in another way would note its
    // segments instead of adding them.
    block.ownBuffers = false;
    return stillSounding;
}

// renderSound's work before its first span.
void KlavorinV2AudioProcessor::beginSoundTurn (int s)
{
    auto& sound = sounds[(size_t) s];
    auto& turn = soundTurns[(size_t) s];
    block.sound = s;

    // Taken before the parameters are set, as in renderSound; nextSoundSpan uses it for a turn
    // without events.
    turn.wasSounding = sound.isSounding();
    if (block.takingPart[(size_t) s])
    {
        sound.setParameters (soundParameters[(size_t) s]);
        refreshAtStartOfTurn (s);
    }
    automatedTargets[(size_t) s] = block.automated[(size_t) s];

    if (turn.wasSounding)
        soundVoiceBuffers[(size_t) s].clear (0, block.numSamples);

    soundAudible[(size_t) s] = ! sound.muted.load() && (block.noSolo || sound.soloed.load());
    turn.started = turn.wasSounding;
}

// Opens a segment, with endSample exclusive, for nextSoundSpan to hand out piece by piece.
// block.sound must already be the sound of this turn, since the choice of chunks reads its
// automation.
void KlavorinV2AudioProcessor::startTurnSegment (SoundTurn& turn, int startSample, int endSample) noexcept
{
    turn.inSegment = true;
    turn.cursor = startSample;
    turn.segmentEnd = endSample;
    turn.chunked = block.automated[(size_t) block.sound].any() && block.quarterNotesPerSample != 0.0;
}

// renderSound's work up to its next span (renderSegment's chunks included), which it
// returns; false once the turn is over.
bool KlavorinV2AudioProcessor::nextSoundSpan (int s, SoundSpan& span)
{
    auto& sound = sounds[(size_t) s];
    auto& turn = soundTurns[(size_t) s];
    const int n = block.numSamples;
    block.sound = s;

    // renderSound's loop turned into a resumable one: all progress lives in the turn, so the next
    // call goes on where the last span ended. Events are applied on the way without returning.
    for (;;)
    {
        if (turn.inSegment)
        {
            if (turn.cursor < turn.segmentEnd)
            {
                span.sound = s;
                span.startSample = turn.cursor;
                if (turn.chunked)
                {
                    span.numSamples = juce::jmin (chunkSamples, turn.segmentEnd - turn.cursor);
                    auto record = automatedRecordAt (s, turn.cursor);
                    refreshLiveParameters (s, record, block.automated[(size_t) s]);
                    span.outputBus = record.outputBus;
                }
                else
                {
                    span.numSamples = turn.segmentEnd - turn.cursor;
                    span.outputBus = soundParameters[(size_t) s].outputBus;
                }
                // Advanced before returning, so the next call starts at the following chunk or
                // finds the segment used up.
                turn.cursor += span.numSamples;
                return true;
            }
            turn.inSegment = false;
        }

        if (turn.nextEvent < turn.numEvents)
        {
            const auto& event = waveEvents[(size_t) (turn.firstEvent + turn.nextEvent)];
            // An event is visited twice when audio precedes it: first to render up to it, then to
            // apply it. Since position moves only once the event is applied, the same span would
            // be handed out again without this flag.
            if (! turn.spanBeforeEventDone)
            {
                turn.spanBeforeEventDone = true;
                if (! turn.started && event.noteOn)
                {
                    soundVoiceBuffers[(size_t) s].clear (0, n);
                    turn.started = true;
                }
                if (turn.position < event.sampleOffset && sound.isSounding())
                {
                    startTurnSegment (turn, turn.position, event.sampleOffset);
                    continue;
                }
            }

            const auto record = automatedRecordAt (s, event.sampleOffset);
            if (event.noteOn)
                startNote (s, event, record);
            else if (event.fromSequencer && event.locks != nullptr && event.locks->hasLocks())
                applyLockStep (s, event, record);

            turn.position = event.sampleOffset;
            // Reset for the next event, which may need a span of its own in front of it.
            turn.spanBeforeEventDone = false;
            ++turn.nextEvent;
            continue;
        }

        if (turn.lastSegmentDone)
            return false;
        // Set before the segment is opened, so that the loop ends the turn once the audio after
        // the last event has been handed out.
        turn.lastSegmentDone = true;

        // Without events the whole block is one segment, provided the sound was already sounding
        // when its turn began.
        if (turn.numEvents == 0)
        {
            if (turn.wasSounding)
                startTurnSegment (turn, 0, n);
        }
        else if (turn.started && turn.position < n && sound.isSounding())
        {
            startTurnSegment (turn, turn.position, n);
        }
    }
}

// The kept spans in the order the sounds' turns would have added them.
void KlavorinV2AudioProcessor::addKeptSpans() noexcept
{
    // Floating-point sums depend on their order, so the spans are added sound by sound as in whole
    // turns, not in the order the waves finished them.
    for (int s = 0; s < numSounds; ++s)
    {
        block.audible = soundAudible[(size_t) s];
        // The list mixes the spans of all sounds, so it is searched once per sound; within one
        // sound the spans are already in time order.
        for (int i = 0; i < numKeptSpans; ++i)
        {
            const auto& kept = keptSpans[(size_t) i];
            if (kept.sound != s)
                continue;
            addToOutputBus (soundVoiceBuffers[(size_t) s], kept.startSample, kept.numSamples, kept.route.voiceBus);
            if (kept.route.voiceBus != kept.route.tailBus)
                addToOutputBus (soundTailBuffers[(size_t) s], kept.startSample, kept.numSamples, kept.route.tailBus);
        }
    }
}
