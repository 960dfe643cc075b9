// Audio-thread cost of the sequencer clock: one block of 512 samples at 48 kHz with
// all twelve rows full of hits and locks, plain and humanised, and the control-note
// filter on a busy block. Prints microseconds per block.
#include "processor/PluginProcessor.h"

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
// Calls work with the run's index 0 to calls - 1 and divides the whole elapsed time by calls. The
// result is a mean that includes the loop itself and hides single slow blocks; calls must be above
// zero.
template <typename Work>
double microsecondsPerCall (int calls, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work (i);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::micro> (elapsed).count() / calls;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    auto processor = std::make_unique<KlavorinV2AudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareSequencer (sampleRate, blockSize);
    processor->bpm.store (240.0f);

    // Fills all 48 steps of every row in pattern 0, and sets the low sixteen bits of each step's
    // lock mask.
    for (int r = 0; r < 12; ++r)
    {
        processor->sequencerResolution[(size_t) r].store (5);   // "1/32T": a step every second tick
        for (int s = 0; s < 48; ++s)
        {
            processor->sequencerSteps[0][(size_t) r][(size_t) s].store (true);
            processor->sequencerLockMaskLow[0][(size_t) r][(size_t) s].store (0xFFFF);
        }
    }

    // Reserved before timing starts, so that growing the buffer stays out of the figures as long
    // as a block's events fit the estimate.
    juce::MidiBuffer sequencerMidi;
    sequencerMidi.ensureSize (KlavorinV2AudioProcessor::sequencerMidiBytesPerBlock (sampleRate, blockSize));
    processor->sequencerPlaying.store (true);
    processor->sequencerRestartRequested.store (true);

    const auto runBlock = [&] (int)
    {
        // The clock is called directly here, without processBlock, so both of its outputs are
        // emptied by hand for each block. Clearing a MidiBuffer keeps its storage, so the
        // reservation above still holds.
        processor->triggerQueueSize = 0;
        sequencerMidi.clear();
        processor->addSequencerMidi (sequencerMidi, blockSize);
    };

    constexpr int blocks = 20000;
    for (int r = 0; r < 12; ++r)
        processor->humanizeTiming[(size_t) r].store (0);
    const auto plain = microsecondsPerCall (blocks, runBlock);

    for (int r = 0; r < 12; ++r)
    {
        processor->humanizeTiming[(size_t) r].store (30);
        processor->humanizeVelocity[(size_t) r].store (50);
    }
    // No restart is requested again, so this run carries on from where the plain run left the
    // clock.
    const auto humanised = microsecondsPerCall (blocks, runBlock);

    juce::MidiBuffer incoming;
    incoming.ensureSize (8192);
    const auto filter = microsecondsPerCall (blocks, [&] (int i)
    {
        // The messages are built anew for each call because the filter takes some out; that refill
        // is part of the measured time.
        incoming.clear();
        for (int e = 0; e < 64; ++e)
        {
            // A control change on channel 1, alternating controllers 64 and 7. The mask keeps the
            // value within 0 to 127, and the last event sits at 63 * 8 = 504, inside the block.
            const std::uint8_t message[] = { 0xB0, (std::uint8_t) (e % 2 == 0 ? 64 : 7), (std::uint8_t) (i & 0x7F) };
            incoming.addEvent (message, 3, e * 8);
        }
        processor->handleMidiControlNotes (incoming);
    });

    // 512 * 1000000 / 48000 gives about 10667 us, the time against which the figures below are to
    // be read.
    const double blockMicroseconds = blockSize * 1.0e6 / sampleRate;
    std::printf ("sequencer clock, 512 samples at 48 kHz, 240 BPM, 12 full rows with locks (block lasts %.0f us)\n", blockMicroseconds);
    std::printf ("  plain:      %.2f us per block\n", plain);
    std::printf ("  humanised:  %.2f us per block\n", humanised);
    std::printf ("control-note filter, 64 controllers, half removed: %.2f us per block\n", filter);
    return 0;
}
