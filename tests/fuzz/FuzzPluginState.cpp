// The host's state blob into a prepared processor, then one block: a restore that accepts a
// value must leave a processor that plays.
#include "tests/fuzz/FuzzSupport.h"

KLAVORIN_FUZZ_PREPARES_PROCESSOR

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::preparedProcessor();

    processor.setStateInformation (data, static_cast<int> (size));

    juce::MidiBuffer midi;
    FuzzSupport::renderBlock (processor, 64, midi);

    processor.automationStore.freeRetiredSnapshots();
    FuzzSupport::drainMessages();
    return 0;
}
