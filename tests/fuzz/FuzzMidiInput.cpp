// MIDI from the host into processBlock of a prepared processor, over a few blocks.
//
// The first byte chooses the block length. Then each record starts with a head byte: 0xff
// plays the block so far and starts the next one; otherwise its low seven bits place the
// event from a few samples before the block to a few after it, and its top bit chooses the
// form of the bytes that follow:
// - clear: MIDI as it comes over a wire (running status, sysex up to its end byte, system
//   messages), cut into messages as a host's driver cuts it;
// - set: a length byte and that many raw bytes, handed over as one event whatever they hold,
//   as a careless host might (a note-on without its velocity, a lone data byte, a cut sysex).
#include "tests/fuzz/FuzzSupport.h"

namespace
{
constexpr int blockLengths[] { 0, 1, 2, 3, 16, 63, 64, 100, 128, 256, 511, 512 };
constexpr int maxBlocks = 8;
constexpr int maxEventsPerBlock = 512;
constexpr int maxRawEventBytes = 32;

int positionFor (int code, int blockLength)
{
    // Codes 0..127 reach from 8 samples before the block to 8 samples past its end.
    return -8 + (code * (blockLength + 16)) / 127;
}

void resetSequencer (KlavorinV2AudioProcessor& processor)
{
    processor.sequencerPlaying.store (false);
    processor.currentPattern.store (0);
    processor.queuedPattern.store (-1);
    for (int row = 0; row < KlavorinV2AudioProcessor::numPads; ++row)
    {
        processor.sequencerMutes[static_cast<size_t> (row)].store (false);
        processor.sequencerSolos[static_cast<size_t> (row)].store (false);
        processor.sounds[static_cast<size_t> (row)].muted.store (false);
        processor.sounds[static_cast<size_t> (row)].soloed.store (false);
    }
}
} // namespace

KLAVORIN_FUZZ_PREPARES_PROCESSOR

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::preparedProcessor();
    resetSequencer (processor);

    FuzzSupport::Input input (data, size);
    const int blockLength = blockLengths[input.byte() % std::size (blockLengths)];

    juce::MidiBuffer midi;
    int blocks = 0;
    int events = 0;
    std::uint8_t lastStatus = 0;

    const auto play = [&] {
        FuzzSupport::renderBlock (processor, blockLength, midi);
        midi.clear();
        events = 0;
        ++blocks;
    };

    while (! input.empty() && blocks < maxBlocks)
    {
        const auto head = input.byte();
        if (head == 0xff)
        {
            play();
            continue;
        }

        const int position = positionFor (head & 0x7f, blockLength);

        if ((head & 0x80) != 0)
        {
            const auto length = juce::jmin<size_t> (1 + input.byte() % maxRawEventBytes, input.restSize());
            if (length > 0)
                midi.addEvent (input.rest(), static_cast<int> (length), position);
            for (size_t i = 0; i < length; ++i)
                input.byte();
        }
        else if (! input.empty())
        {
            int used = 0;
            const juce::MidiMessage message (input.rest(), static_cast<int> (input.restSize()), used, lastStatus, 0.0, false);
            used = juce::jmax (used, 1);
            for (int i = 0; i < used; ++i)
                input.byte();

            if (message.getRawDataSize() > 0)
            {
                const auto status = message.getRawData()[0];
                if (status >= 0x80 && status < 0xf0)
                    lastStatus = status;
                midi.addEvent (message, position);
            }
        }

        if (++events >= maxEventsPerBlock)
            play();
    }

    if (blocks < maxBlocks)
        play();

    FuzzSupport::drainMessages();
    return 0;
}
