/*
 * Turns note strikes or the processor's own sequencer into audio by calling processBlock over one
 * long buffer, 512 samples at a time. The three renders share one course: prepare plays out what
 * still rings, makeOutputs allocates a cleared buffer for the whole length, and renderBlock fills
 * it slice by slice. The processor is left prepared at the given rate and with its play head
 * removed, so a caller that needs other settings has to set them again.
 */
#include "tests/support/MeasuringGroove.h"

#include "processor/HostParameters.h"

#include <cmath>
#include <iterator>

namespace MeasuringGroove
{
namespace
{
// Announced to prepareToPlay and kept as the upper limit of each slice; the last slice of a render
// may be shorter.
constexpr int blockSize = 512;
// Pad 0 answers to note 36, so pad 11 is struck with note 47.
constexpr int firstPadNote = 36;

// Rounds each position from the start of the groove, so rounding errors do not add up. At 44100 Hz
// a sixteenth lasts 5512.5 samples: the first falls on 5513, the second on 11025.
int sampleOfSixteenth (int sixteenth, double sampleRate)
{
    return (int) std::lround (sixteenth * 60.0 / tempo / 4.0 * sampleRate);
}

// Prepared at the rate, with whatever still rang from the last render played out, so
// each render starts from silence.
void prepare (KlavorinV2AudioProcessor& processor, double sampleRate)
{
    processor.setPlayHead (nullptr);
    // Stopped before the play-out below, or new strikes would keep voices alive.
    processor.sequencerPlaying.store (false);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> scratch (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    // Caps the play-out at about a minute, 5625 blocks at 48 kHz, in case a voice does not end.
    const int longest = (int) (60.0 * sampleRate / blockSize);
    for (int block = 0; block < longest; ++block)
    {
        // The voice count is read after a block, so at least one block runs even when nothing
        // rings.
        processor.processBlock (scratch, midi);
        midi.clear();
        if (processor.activeVoiceCount.load() == 0)
            break;
    }
}

juce::AudioBuffer<float> makeOutputs (const KlavorinV2AudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> outputs (processor.getTotalNumOutputChannels(), numSamples);
    // A new AudioBuffer holds undefined samples, and a render that stops early leaves its end
    // unwritten.
    outputs.clear();
    return outputs;
}

// One block rendered in place into the outputs at start.
void renderBlock (KlavorinV2AudioProcessor& processor, juce::AudioBuffer<float>& outputs, int start, int length,
                  juce::MidiBuffer& midi)
{
    // The view refers to the outputs' own memory, so nothing is copied; start + length must stay
    // within the buffer.
    juce::AudioBuffer<float> view (outputs.getArrayOfWritePointers(), outputs.getNumChannels(), start, length);
    processor.processBlock (view, midi);
    // Event positions count from the start of a block, so old events would strike again in the
    // next one.
    midi.clear();
}
} // namespace

// Strikes come out in rising order of sixteenth, which playGroove's single pass relies on. Eight
// bars give 32 beats of three strikes and 96 single ones, 192 in all.
std::vector<Hit> hits()
{
    static constexpr int otherPads[] { 1, 3, 4, 5, 7, 8, 9, 10, 11 };
    std::vector<Hit> result;
    int next = 0;
    for (int sixteenth = 0; sixteenth < bars * sixteenthsPerBar; ++sixteenth)
    {
        if (sixteenth % 4 == 0)
        {
            for (int pad : { kickPad, snarePad, closedHatPad })
                result.push_back ({ sixteenth, pad });
            continue;
        }
        result.push_back ({ sixteenth, otherPads[next] });
        next = (next + 1) % (int) std::size (otherPads);
    }
    return result;
}

juce::AudioBuffer<float> playGroove (KlavorinV2AudioProcessor& processor, double sampleRate)
{
    prepare (processor, sampleRate);
    const auto strikes = hits();
    const int total = sampleOfSixteenth (bars * sixteenthsPerBar, sampleRate) + (int) std::lround (tailSeconds * sampleRate);
    auto outputs = makeOutputs (processor, total);

    juce::MidiBuffer midi;
    // Carried across blocks, so each strike is sent once.
    size_t nextHit = 0;
    for (int start = 0; start < total; start += blockSize)
    {
        const int length = std::min (blockSize, total - start);
        for (; nextHit < strikes.size(); ++nextHit)
        {
            const int at = sampleOfSixteenth (strikes[nextHit].sixteenth, sampleRate);
            // A strike beyond this block waits for its own. At 48 kHz sixteenth 1 is sample 6000,
            // which falls in the block starting at 5632, at offset 368.
            if (at >= start + length)
                break;
            midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + strikes[nextHit].pad, (juce::uint8) velocity), at - start);
        }
        renderBlock (processor, outputs, start, length, midi);
    }
    return outputs;
}

juce::AudioBuffer<float> playSequencer (KlavorinV2AudioProcessor& processor, double sampleRate, int numBars)
{
    prepare (processor, sampleRate);
    const double secondsPerBar = 4.0 * 60.0 / (double) processor.bpm.load();
    const int total = (int) std::lround ((numBars * secondsPerBar + tailSeconds) * sampleRate);
    const int playing = (int) std::lround (numBars * secondsPerBar * sampleRate);
    auto outputs = makeOutputs (processor, total);

    // Pattern and restart request are stored before the playing flag, so the first block that
    // plays already finds them.
    processor.currentPattern.store (0);
    processor.sequencerRestartRequested.store (true);
    processor.sequencerPlaying.store (true);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        // Stopping happens at a block's start, so up to 511 samples late; the remaining blocks
        // record the tail.
        if (start >= playing)
            processor.sequencerPlaying.store (false);
        renderBlock (processor, outputs, start, std::min (blockSize, total - start), midi);
    }
    processor.sequencerPlaying.store (false);
    return outputs;
}

juce::AudioBuffer<float> playOneHit (KlavorinV2AudioProcessor& processor, int pad, double sampleRate, double maximumSeconds)
{
    prepare (processor, sampleRate);
    const int maximum = (int) std::lround (maximumSeconds * sampleRate);
    auto outputs = makeOutputs (processor, maximum);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) velocity), 0);
    int rendered = 0;
    while (rendered < maximum)
    {
        const int length = std::min (blockSize, maximum - rendered);
        renderBlock (processor, outputs, rendered, length, midi);
        rendered += length;
        // Checked after the block that carries the strike; before it, the count would still be
        // zero from prepare.
        if (processor.activeVoiceCount.load() == 0)
            break;
    }

    const int sound = processor.soundForPad (pad);
    const auto* bus = sound >= 0 ? processor.apvts.getRawParameterValue (HostParameters::idPrefix (sound) + "outputBus") : nullptr;
    // The parameter counts buses from 1, so 12 becomes index 11. A pad without a sound or
    // parameter falls back to bus 0.
    const int busIndex = bus != nullptr ? juce::jlimit (0, 11, (int) std::lround (bus->load()) - 1) : 0;
    // Qualified because the local pointer bus hides the function of that name.
    auto result = MeasuringGroove::bus (outputs, busIndex);
    // Cuts off the part that was not rendered and keeps the samples before it.
    result.setSize (2, rendered, true);
    return result;
}

// Bus n takes channels 2n and 2n + 1, so bus 11 needs channels 22 and 23 to exist in outputs. The
// result is a copy.
juce::AudioBuffer<float> bus (const juce::AudioBuffer<float>& outputs, int busIndex)
{
    juce::AudioBuffer<float> result (2, outputs.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        result.copyFrom (channel, 0, outputs, 2 * busIndex + channel, 0, outputs.getNumSamples());
    return result;
}
} // namespace MeasuringGroove
