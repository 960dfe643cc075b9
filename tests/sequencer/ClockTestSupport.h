#pragma once

#include "processor/PluginProcessor.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ClockTesting
{
using Processor = KlavorinV2AudioProcessor;

// A transport the test moves by hand; without a position it stands for a host
// (or the standalone app) that reports no musical time.
struct TestPlayHead : juce::AudioPlayHead
{
    bool reportsPosition = true;
    juce::AudioPlayHead::PositionInfo info;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};
        return info;
    }

    void play (double bpm, double ppq)
    {
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
    }
};

struct TriggerSeen
{
    std::int64_t sample = 0;   // from the start of the run
    int row = 0;
    float velocity = 0.0f;
    bool noteOn = false;
    Processor::SequencerLockSnapshot locks {};
};

struct MidiSeen
{
    std::int64_t sample = 0;
    std::uint8_t status = 0, note = 0, velocity = 0;
};

// One processor with a prepared rate, run block by block as the block processing does:
// the queue emptied and a fresh sequencer MIDI buffer before each clock call.
struct ClockRig
{
    TestPlayHead playHead;   // first, so that it outlives the processor that points at it
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    juce::MidiBuffer sequencerMidi;
    std::int64_t samplesRun = 0;
    std::vector<TriggerSeen> triggers;
    std::vector<MidiSeen> midi;

    explicit ClockRig (double sampleRate = 48000.0, int maximumBlock = 512)
    {
        prepare (sampleRate, maximumBlock);
        for (auto& pattern : processor->sequencerSteps)
            for (auto& row : pattern)
                for (auto& step : row)
                    step.store (false);
        processor->bpm.store (120.0f);
    }

    void prepare (double sampleRate, int maximumBlock)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
        processor->prepareSequencer (sampleRate, maximumBlock);
        sequencerMidi.ensureSize (Processor::sequencerMidiBytesPerBlock (sampleRate, maximumBlock));
    }

    void useHost() { processor->setPlayHead (&playHead); }

    void start()
    {
        processor->currentSixteenth.store (0);
        processor->sequencerRestartRequested.store (true);
        processor->sequencerPlaying.store (true);
    }

    void setStep (int pattern, int row, int step, bool hit = true, float velocity = 1.0f)
    {
        processor->sequencerSteps[(size_t) pattern][(size_t) row][(size_t) step].store (hit);
        processor->sequencerVelocities[(size_t) pattern][(size_t) row][(size_t) step].store (velocity);
    }

    void fillRow (int pattern, int row, int resolution)
    {
        processor->sequencerResolution[(size_t) row].store (resolution);
        for (int s = 0; s < Processor::sequencerResolutionSteps (resolution); ++s)
            setStep (pattern, row, s);
    }

    // Runs one block; with a host play head that plays, its position follows the block.
    void run (int n)
    {
        processor->triggerQueueSize = 0;
        sequencerMidi.clear();
        processor->addSequencerMidi (sequencerMidi, n);
        collect();
        samplesRun += n;
        if (playHead.info.getIsPlaying() && playHead.info.getBpm().hasValue() && playHead.info.getPpqPosition().hasValue())
            playHead.info.setPpqPosition (*playHead.info.getPpqPosition()
                                          + n * *playHead.info.getBpm() / (processor->getSampleRate() * 60.0));
    }

    void runSamples (std::int64_t total, int blockSize)
    {
        while (total > 0)
        {
            const int n = (int) std::min<std::int64_t> (total, blockSize);
            run (n);
            total -= n;
        }
    }

    void collect()
    {
        for (int i = 0; i < processor->triggerQueueSize; ++i)
        {
            const auto& t = processor->triggerQueue[(size_t) i];
            triggers.push_back ({ samplesRun + t.sampleOffset, t.row, t.velocity, t.noteOn, t.locks });
        }
        for (const auto metadata : sequencerMidi)
            if (metadata.numBytes == 3)
                midi.push_back ({ samplesRun + metadata.samplePosition, metadata.data[0], metadata.data[1], metadata.data[2] });
    }

    std::vector<TriggerSeen> triggersOfRow (int row) const
    {
        std::vector<TriggerSeen> result;
        for (const auto& t : triggers)
            if (t.row == row)
                result.push_back (t);
        return result;
    }

    std::vector<MidiSeen> noteOns() const
    {
        std::vector<MidiSeen> result;
        for (const auto& m : midi)
            if ((m.status & 0xF0) == 0x90)
                result.push_back (m);
        return result;
    }

    void clearSeen()
    {
        triggers.clear();
        midi.clear();
    }
};

inline double samplesPerTick (double sampleRate, double bpm) { return sampleRate * 60.0 / bpm / 24.0; }

// Where the clock places tick k: the sample nearest its exact position.
inline std::int64_t tickSample (std::int64_t tick, double sampleRate, double bpm)
{
    return (std::int64_t) std::floor ((long double) tick * (long double) samplesPerTick (sampleRate, bpm) + 0.5L);
}
} // namespace ClockTesting
