// Text of a "Sequencer" element, read as a preset's sequence is read, applied to a prepared
// processor and then played: what the reader accepts reaches the clock, the locks and the
// automation lanes. The sequence is written back and read again, as a save and reload would.
#include "tests/fuzz/FuzzSupport.h"

#include "presets/LibraryFiles.h"

KLAVORIN_FUZZ_PREPARES_PROCESSOR

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::preparedProcessor();

    const auto text = LibraryFiles::bytesToText (data, size);
    const auto xml = LibraryFiles::parseXml (text, false);
    if (xml == nullptr)
        return 0;

    juce::ValueTree state (processor.apvts.state.getType());
    state.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
    processor.applySequencerState (state);

    processor.sequencerPlaying.store (true);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        midi.clear();
        FuzzSupport::renderBlock (processor, FuzzSupport::blockSize, midi);
    }
    processor.sequencerPlaying.store (false);

    juce::ValueTree saved (processor.apvts.state.getType());
    processor.saveSequencerToState (saved);
    processor.applySequencerState (saved);

    processor.automationStore.freeRetiredSnapshots();
    FuzzSupport::drainMessages();
    return 0;
}
