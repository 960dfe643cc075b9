#include "processor/PluginProcessor.h"

#include "dsp/PadNotes.h"
#include "sequencer/Humanisation.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
// One tick in quarter notes, the value every conversion between the two uses.
constexpr double quarterNotesPerTick = 0.041666666666666664;

constexpr std::uint8_t noteOnStatus = 0x90;    // channel 1
constexpr std::uint8_t noteOffStatus = 0x80;

// Positions beyond this many quarter notes (thousands of years) are not a real
// transport; they could not be counted in ticks.
constexpr double largestHostPosition = 1.0e12;

bool isControlNoteNumber (int number) noexcept
{
    return (number >= 48 && number <= 52) || (number >= 60 && number <= 83);
}

int wrapSongSlot (int slot) noexcept
{
    const int wrapped = slot % SequencerState::numSongSlots;
    return wrapped < 0 ? wrapped + SequencerState::numSongSlots : wrapped;
}

std::int64_t floorDivide (std::int64_t value, std::int64_t divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::int64_t floorModulo (std::int64_t value, std::int64_t divisor) noexcept
{
    const auto remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// The sample nearest a position: halves go up, the same way on both sides of a
// block boundary, so a tick never lands in two blocks or in none.
int nearestSample (double position) noexcept
{
    const double limit = static_cast<double> (std::numeric_limits<int>::max() / 2);
    return static_cast<int> (std::floor (juce::jlimit (-limit, limit, position) + 0.5));
}

std::uint8_t midiVelocity (float velocity) noexcept
{
    return static_cast<std::uint8_t> (juce::jlimit (0, 127, juce::roundToInt (juce::jlimit (-1.0f, 128.0f, velocity * 127.0f))));
}
} // namespace

//==============================================================================
void KlavorinV2AudioProcessor::prepareSequencer (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate);

    hostSyncActive = false;
    expectedHostPpq = 0.0;
    nextTickPpq = 0.0;
    sequencerTick = 0;
    clearDelayedTriggersRequested.store (true);

    // Incoming MIDI is not bounded by the block length; a generous fixed floor covers
    // dense controller streams, and the kept messages never outnumber the incoming ones.
    const auto blockBytes = static_cast<std::size_t> (juce::jlimit (0, 1 << 16, maximumBlockSize)) * 16;
    controlNoteKeptMidi.ensureSize (std::max<std::size_t> (32768, blockBytes));
}

std::size_t KlavorinV2AudioProcessor::sequencerMidiBytesPerBlock (double sampleRate, int maximumBlockSize) noexcept
{
    // The fastest clock is a host at 400 BPM; per tick a row can send at most a
    // note-off of its own, and a note-off and a note-on for each of its step, its
    // late slot and its early slot. A MIDI buffer event is a 4-byte time, a 2-byte
    // size and 3 data bytes. Rates below any real host's count as 8 kHz (and an
    // unknown rate as 44.1 kHz) so that the answer stays a sensible size; the
    // buffer grows only in such a setting.
    constexpr std::size_t eventsPerTick = 7 * static_cast<std::size_t> (numRows);
    constexpr std::size_t bytesPerEvent = 9;
    constexpr double largestAnswer = 16.0 * 1024.0 * 1024.0;

    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? juce::jmax (8000.0, sampleRate) : 44100.0;
    const double shortestTick = rate * 60.0 / 400.0 / 24.0;
    const double ticks = std::ceil (juce::jmax (1, maximumBlockSize) / shortestTick) + 2.0;
    return static_cast<std::size_t> (juce::jmin (ticks * (double) (eventsPerTick * bytesPerEvent), largestAnswer));
}

//==============================================================================
void KlavorinV2AudioProcessor::handleMidiControlNotes (juce::MidiBuffer& midiMessages)
{
    bool anyControlMessage = false;

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes < 2)
            continue;

        const int number = metadata.data[1];
        if (! isControlNoteNumber (number))
            continue;

        anyControlMessage = true;

        const bool isNoteOn = (metadata.data[0] & 0xF0) == 0x90 && metadata.numBytes >= 3 && metadata.data[2] > 0;
        if (! isNoteOn)
            continue;

        if (number <= 51)
            selectSequencerPattern (number - 48);
        else if (number == 52)
            toggleSequencerPlay();
        else if (number < 72)
            toggleSequencerMute ((number - 60) % numRows);
        else
            toggleSequencerSolo ((number - 72) % numRows);
    }

    if (! anyControlMessage)
        return;

    // The kept messages go through a buffer prepared ahead and back into the host's
    // buffer, which already holds more than they need: nothing is allocated.
    controlNoteKeptMidi.clear();
    for (const auto metadata : midiMessages)
        if (metadata.numBytes < 2 || ! isControlNoteNumber (metadata.data[1]))
            controlNoteKeptMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    midiMessages.clear();
    for (const auto metadata : controlNoteKeptMidi)
        midiMessages.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
}

//==============================================================================
void KlavorinV2AudioProcessor::addSequencerMidi (juce::MidiBuffer& sequencerMidi, int numSamples)
{
    const double sampleRate = getSampleRate();
    if (numSamples <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    sequencerMidiOut = &sequencerMidi;
    rowsHittingNextBlock = 0;
    clockBlockSize = numSamples;
    clockSampleRate = sampleRate;
    humanizeThisBlock = humanizeEnabled.load();
    hostLoopEndTick = std::numeric_limits<std::int64_t>::max();

    const auto finishBlock = [this] { sequencerMidiOut = nullptr; };

    if (! sequencerPlaying.load())
    {
        clearDelayedSequencerTriggers();
        sendSequencerNoteOffs (0, 0);
        hostSyncActive = false;
        finishBlock();
        return;
    }

    if (clearDelayedTriggersRequested.exchange (false))
        clearDelayedSequencerTriggers();

    if (sequencerRestartRequested.exchange (false))
    {
        clearDelayedSequencerTriggers();
        samplesToNextTick = 0.0;
        internalPpq = 0.0;
        tickInBar = 0;
        internalTickCount = 0;
        patternStartTick = 0;
    }

    std::optional<juce::AudioPlayHead::PositionInfo> hostPosition;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            const auto ppq = position->getPpqPosition();
            // A position that is not a number, or beyond any real song, is no position.
            if (position->getBpm().hasValue() && ppq.hasValue()
                && std::isfinite (*ppq) && std::abs (*ppq) <= largestHostPosition)
                hostPosition = *position;
        }
    }

    if (hostPosition.has_value())
        runHostSyncedClock (*hostPosition, numSamples);
    else
        runInternalClock (numSamples);

    finishBlock();
}

namespace
{
struct HostLoop
{
    double start = 0.0, end = 0.0;
};

// The loop the host plays through, when it reports one that this block can still reach.
// A loop shorter than a tick is no musical loop; it is played as if there were none.
std::optional<HostLoop> hostLoopAhead (const juce::AudioPlayHead::PositionInfo& position, double ppq) noexcept
{
    if (! position.getIsLooping())
        return {};
    const auto points = position.getLoopPoints();
    if (! points.hasValue())
        return {};

    const HostLoop loop { points->ppqStart, points->ppqEnd };
    const bool usable = std::isfinite (loop.start) && std::isfinite (loop.end)
                     && std::abs (loop.start) <= largestHostPosition && std::abs (loop.end) <= largestHostPosition
                     && loop.end - loop.start >= quarterNotesPerTick;
    if (! usable || ppq >= loop.end)
        return {};
    return loop;
}

// A tick that lies this close to the loop end counts as lying on it.
constexpr double loopEndTolerance = 1.0e-9;
} // namespace

void KlavorinV2AudioProcessor::runHostSyncedClock (const juce::AudioPlayHead::PositionInfo& position, int numSamples)
{
    const int n = numSamples;
    const double reportedBpm = *position.getBpm();
    if (std::isfinite (reportedBpm))
        lastHostBpm = juce::jlimit (20.0, 400.0, reportedBpm);

    const double qps = lastHostBpm / (clockSampleRate * 60.0);
    const double ppq = *position.getPpqPosition();

    if (! position.getIsPlaying())
    {
        clearDelayedSequencerTriggers();
        sendSequencerNoteOffs (0, 0);
        hostSyncActive = false;
        return;
    }

    const bool resynchronise = ! hostSyncActive
                            || std::abs (ppq - expectedHostPpq) > juce::jmax (n * qps, 0.01);
    if (resynchronise)
    {
        clearDelayedSequencerTriggers();
        if (hostSyncActive)
            sendSequencerNoteOffs (0, 0);

        sequencerTick = static_cast<std::int64_t> (std::floor (ppq / quarterNotesPerTick));
        patternStartTick = 0;
        nextTickPpq = static_cast<double> (sequencerTick + 1) * quarterNotesPerTick;
        currentSixteenth.store (static_cast<int> (floorModulo (sequencerTick / 6, 16)));
        if (songMode.load())
        {
            songPosition.store (0);
            currentPattern.store (songChainPattern (0));
        }
    }

    const auto loop = hostLoopAhead (position, ppq);
    if (loop.has_value())
        hostLoopEndTick = static_cast<std::int64_t> (std::ceil ((loop->end - loopEndTolerance) / quarterNotesPerTick));

    hostSyncActive = true;
    const double samplesPerTick = quarterNotesPerTick / qps;

    // The tick under the new position fires at sample 0, even when it began before the block.
    if (resynchronise)
    {
        const auto tick = sequencerTick;
        const auto tb = static_cast<int> (floorModulo (tick, ticksPerBar));
        processSequencerTick (tick, tb, 0, nearestSample ((nextTickPpq - ppq) / qps), samplesPerTick);
        endSequencerTick (tb);
    }

    // A host that loops need not split its block at the loop end: the block's
    // position runs on from the loop start there. The wrap plays the loop start's
    // tick the way a jump to it would, but keeps what is in flight (held notes,
    // late triggers), so that nothing doubles or goes missing at the seam.
    double origin = ppq;
    int fromSample = 0;
    for (int wraps = 0;; ++wraps)
    {
        // A loop end in the block's last half sample, or in the next block's first, is
        // a seam at the block's end: the next block starts from the loop start.
        const bool wrapsHere = loop.has_value() && nearestSample ((loop->end - origin) / qps) <= n && wraps <= n;
        runHostTicks (origin, qps, fromSample, wrapsHere ? loop->end : std::numeric_limits<double>::infinity(), n,
                      samplesPerTick);
        if (! wrapsHere)
            break;

        fromSample = juce::jlimit (0, n, nearestSample ((loop->end - origin) / qps));
        origin -= loop->end - loop->start;
        sequencerTick = static_cast<std::int64_t> (std::floor ((loop->start + loopEndTolerance) / quarterNotesPerTick));
        patternStartTick = 0;
        for (auto& mark : earlyTriggerMarks)
            mark.pending = false;
        if (songMode.load())
        {
            songPosition.store (0);
            currentPattern.store (songChainPattern (0));
        }
    }
    expectedHostPpq = origin + n * qps;
    nextTickPpq = static_cast<double> (sequencerTick) * quarterNotesPerTick;

    flushDelayedSequencerTriggers();
    findRowsHittingNextBlock (sequencerTick, (nextTickPpq - expectedHostPpq) / qps, n);
}

void KlavorinV2AudioProcessor::runHostTicks (double originPpq, double qps, int fromSample, double endPpq, int n,
                                             double samplesPerTick)
{
    // Each tick falls on the sample nearest its position; one in the last half sample
    // of the block belongs to the next block's sample 0, unless the loop ends before
    // the block does: then every tick before the loop end plays in this block.
    const bool endsInBlock = std::isfinite (endPpq);
    for (;;)
    {
        const double tickPpq = static_cast<double> (sequencerTick) * quarterNotesPerTick;
        if (tickPpq >= endPpq - loopEndTolerance)
            break;

        // A tick that began before the segment (a loop start inside a tick) plays at its start.
        int offset = juce::jmax (fromSample, nearestSample ((tickPpq - originPpq) / qps));
        if (offset >= n)
        {
            if (! endsInBlock)
                break;
            offset = n - 1;
        }

        const auto tb = static_cast<int> (floorModulo (sequencerTick, ticksPerBar));
        const int next = nearestSample ((tickPpq + quarterNotesPerTick - originPpq) / qps);
        processSequencerTick (sequencerTick, tb, juce::jmax (0, offset), next, samplesPerTick);
        endSequencerTick (tb);
    }
}

void KlavorinV2AudioProcessor::runInternalClock (int numSamples)
{
    const int n = numSamples;

    if (hostSyncActive)
    {
        clearDelayedSequencerTriggers();
        sendSequencerNoteOffs (0, 0);
        hostSyncActive = false;
    }

    const float tempo = bpm.load();
    if (std::isfinite (tempo))
        lastInternalBpm = juce::jlimit (40.0f, 240.0f, tempo);

    const double samplesPerTick = clockSampleRate * 60.0 / static_cast<double> (lastInternalBpm) / 24.0;

    // A new tempo or rate keeps the musical distance to the next tick, so the ticks
    // stay on the exact position that the transport follows.
    if (internalSamplesPerTick > 0.0 && samplesPerTick != internalSamplesPerTick)
        samplesToNextTick *= samplesPerTick / internalSamplesPerTick;
    internalSamplesPerTick = samplesPerTick;

    // Ticks fall on the sample nearest their exact position and the fraction is
    // carried, so the clock keeps exact tempo on average and never drifts.
    for (;;)
    {
        const int offset = nearestSample (samplesToNextTick);
        if (offset >= n)
            break;

        const int next = nearestSample (samplesToNextTick + samplesPerTick);
        tickInBar = juce::jlimit (0, ticksPerBar - 1, static_cast<int> (tickInBar));
        processSequencerTick (internalTickCount, tickInBar, juce::jmax (0, offset), next, samplesPerTick);

        samplesToNextTick += samplesPerTick;
        ++internalTickCount;
        if (tickInBar == ticksPerBar - 1)
        {
            tickInBar = 0;
            endSequencerBar (internalTickCount);
        }
        else
        {
            ++tickInBar;
        }
    }
    samplesToNextTick -= n;

    flushDelayedSequencerTriggers();
    findRowsHittingNextBlock (internalTickCount, samplesToNextTick, n);
}

// Only a look ahead: a tempo, pattern or step change before the next block may make it
// wrong, which costs nothing but the memory asked for in vain.
void KlavorinV2AudioProcessor::findRowsHittingNextBlock (std::int64_t tick, double samplesAhead, int numSamples) noexcept
{
    const int p = currentPattern.load();
    if (nearestSample (samplesAhead) >= numSamples || p < 0 || p >= numPatterns)
        return;

    const auto rel = tick - patternStartTick;
    for (int r = 0; r < numRows; ++r)
    {
        const auto row = (size_t) r;
        const int steps = sequencerResolutionSteps (sequencerResolution[row].load());
        const int ticksPerStep = ticksPerBar / steps;
        if (floorModulo (rel, ticksPerStep) != 0)
            continue;

        const int rowLength = effectiveSequencerLength (sequencerLength[(size_t) p][row].load(), steps);
        const int step = static_cast<int> (floorModulo (floorDivide (rel, ticksPerStep), rowLength));
        if (step < numSteps && sequencerSteps[(size_t) p][row][(size_t) step].load())
        {
            rowsHittingNextBlock = static_cast<std::uint16_t> (rowsHittingNextBlock | (1u << r));
            stepsHittingNextBlock[row] = step;
        }
    }
}

void KlavorinV2AudioProcessor::endSequencerTick (int tickInBarIndex)
{
    ++sequencerTick;
    if (tickInBarIndex == ticksPerBar - 1)
        endSequencerBar (sequencerTick);
}

void KlavorinV2AudioProcessor::endSequencerBar (std::int64_t tickCount)
{
    int next = queuedPattern.exchange (-1);
    if (next < 0)
    {
        if (! songMode.load())
            return;
        const int slot = wrapSongSlot (songPosition.load() + 1);
        songPosition.store (slot);
        next = songChainPattern (slot);
    }

    // Switching to the pattern already playing keeps the rows where they are.
    if (next != currentPattern.load())
        patternStartTick = tickCount;
    currentPattern.store (next);
}

//==============================================================================
bool KlavorinV2AudioProcessor::anySequencerRowSoloed() const noexcept
{
    for (const auto& solo : sequencerSolos)
        if (solo.load())
            return true;
    return false;
}

bool KlavorinV2AudioProcessor::isSequencerRowAudible (int row, bool anySolo) const noexcept
{
    return ! sequencerMutes[(size_t) row].load() && (! anySolo || sequencerSolos[(size_t) row].load());
}

float KlavorinV2AudioProcessor::readStepVelocity (int pattern, int row, int step) noexcept
{
    // A velocity that is not a number is never played: the row keeps its previous one.
    const float stored = sequencerVelocities[(size_t) pattern][(size_t) row][(size_t) step].load();
    auto& last = lastStepVelocity[(size_t) row];
    if (std::isfinite (stored))
        last = stored;
    return last;
}

void KlavorinV2AudioProcessor::queueSequencerTrigger (const SequencerTrigger& trigger) noexcept
{
    if (triggerQueueSize >= 0 && triggerQueueSize < triggerQueueCapacity)
        triggerQueue[(size_t) triggerQueueSize++] = trigger;
}

void KlavorinV2AudioProcessor::emitSequencerNote (int row, int sampleOffset, float velocity)
{
    const auto bit = static_cast<std::uint16_t> (1u << row);
    const auto note = static_cast<std::uint8_t> ((DSP::firstPadNote + row) & 0x7F);

    if (sequencerMidiOut != nullptr)
    {
        if ((sequencerNotesOn & bit) != 0)
        {
            const std::uint8_t off[] = { noteOffStatus, note, 0 };
            sequencerMidiOut->addEvent (off, 3, sampleOffset);
        }
        const std::uint8_t on[] = { noteOnStatus, note, midiVelocity (velocity) };
        sequencerMidiOut->addEvent (on, 3, sampleOffset);
    }

    sequencerNotesOn = static_cast<std::uint16_t> (sequencerNotesOn | bit);
    sequencerTriggerFlags.fetch_or (bit);
    sequencerTriggerVelocity[(size_t) row].store (velocity);
}

void KlavorinV2AudioProcessor::sendSequencerNoteOffs (int sampleOffset, std::uint16_t keepMask)
{
    for (int r = 0; r < numRows; ++r)
    {
        const auto bit = static_cast<std::uint16_t> (1u << r);
        if ((sequencerNotesOn & bit) != 0 && (keepMask & bit) == 0 && sequencerMidiOut != nullptr)
        {
            const std::uint8_t off[] = { noteOffStatus, static_cast<std::uint8_t> ((DSP::firstPadNote + r) & 0x7F), 0 };
            sequencerMidiOut->addEvent (off, 3, sampleOffset);
        }
    }
    sequencerNotesOn = static_cast<std::uint16_t> (sequencerNotesOn & keepMask);
}

//==============================================================================
void KlavorinV2AudioProcessor::processSequencerTick (std::int64_t tick, int tickInBarIndex, int sampleOffset,
                                                     int nextTickOffset, double samplesPerTick)
{
    const bool anySolo = anySequencerRowSoloed();

    // Delayed triggers that fall due before this tick sound first.
    fireDelayedSequencerTriggers (sampleOffset, anySolo);

    std::uint16_t keepMask = 0, skipMask = 0;
    for (int r = 0; r < numRows; ++r)
    {
        auto& mark = earlyTriggerMarks[(size_t) r];
        if (! mark.pending)
            continue;
        const auto bit = static_cast<std::uint16_t> (1u << r);
        if (mark.tick >= tick && isSequencerRowAudible (r, anySolo))
            keepMask = static_cast<std::uint16_t> (keepMask | bit);
        if (mark.tick == tick)
            skipMask = static_cast<std::uint16_t> (skipMask | bit);
        if (mark.tick <= tick)
            mark.pending = false;
    }

    sendSequencerNoteOffs (sampleOffset, keepMask);

    const int p = currentPattern.load();
    // A pattern outside 0..3 plays nothing, whichever side it lies on.
    const bool patternValid = p >= 0 && p < numPatterns;
    const auto rel = tick - patternStartTick;

    // Where each row stands at this tick.
    struct RowPosition
    {
        int ticksPerStep = 1, rowLength = 1, playStep = 0, phase = 0;
    };
    std::array<RowPosition, numRows> positions;
    for (int r = 0; r < numRows; ++r)
    {
        const auto row = (size_t) r;
        const int steps = sequencerResolutionSteps (sequencerResolution[row].load());
        auto& position = positions[row];
        position.ticksPerStep = ticksPerBar / steps;
        position.rowLength = effectiveSequencerLength (patternValid ? sequencerLength[(size_t) p][row].load() : 0, steps);
        position.playStep = static_cast<int> (floorModulo (floorDivide (rel, position.ticksPerStep), position.rowLength));
        position.phase = static_cast<int> (floorModulo (rel, position.ticksPerStep));

        // Every row's step locks asked for at once, before the rows read them one by one.
        if (position.phase == 0 && patternValid)
            prefetchSequencerLocks (p, r, position.playStep);
    }

    for (int r = 0; r < numRows; ++r)
    {
        const auto row = (size_t) r;
        const int ticksPerStep = positions[row].ticksPerStep;
        const int rowLength = positions[row].rowLength;
        const int playStep = positions[row].playStep;
        const int phase = positions[row].phase;

        sequencerPlayStep[row].store (playStep);

        if (! isSequencerRowAudible (r, anySolo))
            continue;

        const int range = Humanisation::timingRange (ticksPerStep, samplesPerTick, humanizeTiming[row].load(),
                                                     clockSampleRate, humanizeThisBlock);
        const int velocityPercent = humanizeThisBlock ? humanizeVelocity[row].load() : 0;

        if (phase == 0 && (skipMask & (1u << r)) == 0)
        {
            const bool valid = patternValid && playStep < numSteps;
            const bool hit = valid && sequencerSteps[(size_t) p][row][(size_t) playStep].load();
            const auto locks = valid ? getSequencerLockSnapshot (p, r, playStep) : SequencerLockSnapshot {};

            if (hit || locks.hasLocks())
            {
                float velocity = valid ? readStepVelocity (p, r, playStep) : 1.0f;
                int lateBy = 0;
                if (hit)
                {
                    velocity = Humanisation::humanizedVelocity (velocity, velocityPercent, r, tick);
                    lateBy = Humanisation::lateOffset (r, tick, range);
                }

                const SequencerTrigger trigger { sampleOffset + lateBy, r, velocity, hit, locks };
                if (lateBy > 0)
                {
                    delayedTriggers[row][lateTriggerSlot] = { trigger, true };
                }
                else
                {
                    queueSequencerTrigger (trigger);
                    if (hit)
                        emitSequencerNote (r, sampleOffset, velocity);
                }
            }
        }

        // The early half of the jitter: the next step sounds now when its offset
        // lands before the next tick. Never across a bar line.
        if (range > 0)
        {
            const int ticksAhead = ticksPerStep - phase;
            auto& mark = earlyTriggerMarks[row];
            const auto nextTick = tick + ticksAhead;
            if (ticksAhead <= 2 && tickInBarIndex + ticksAhead <= ticksPerBar - 1 && nextTick < hostLoopEndTick
                && ! mark.pending && patternValid)
            {
                const float u = Humanisation::humanizeHash (r, nextTick, Humanisation::timingStream);
                const int at = juce::roundToInt ((ticksAhead - 1) * samplesPerTick) + nextTickOffset
                             + juce::roundToInt (u * static_cast<float> (range));
                const int nextStep = (playStep + 1) % rowLength;

                if (at >= sampleOffset && at < nextTickOffset && nextStep < numSteps
                    && sequencerSteps[(size_t) p][row][(size_t) nextStep].load())
                {
                    const float velocity = Humanisation::humanizedVelocity (readStepVelocity (p, r, nextStep),
                                                                            velocityPercent, r, nextTick);
                    delayedTriggers[row][earlyTriggerSlot] = { SequencerTrigger { at, r, velocity, true, getSequencerLockSnapshot (p, r, nextStep) }, true };
                    mark = { nextTick, true };
                }
            }
        }
    }

    currentSixteenth.store (tickInBarIndex / 6);
}
