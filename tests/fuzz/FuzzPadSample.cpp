// A user's sample file, of the format the first byte chooses by its extension, loaded into a
// pad of a prepared processor that then plays it through the oscillator.
#include "tests/fuzz/FuzzSupport.h"

#include "tests/support/ProcessorSetUp.h"

namespace
{
// The order is part of the input format: the first byte modulo seven picks from here, and the seed
// maker writes its choice bytes for these indices.
const char* const extensions[] { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".bwf", ".aif" };
constexpr int sampleWaveform = 5;

KlavorinV2AudioProcessor& playingSamples()
{
    // Runs once per process: the waveform is set for every sound before the first sample is
    // loaded, and not again for later inputs.
    static auto& processor = [] () -> KlavorinV2AudioProcessor& {
        auto& p = FuzzSupport::preparedProcessor();
        for (int sound = 0; sound < KlavorinV2AudioProcessor::numSounds; ++sound)
            TestSupport::setSoundParameter (p, sound, "oscWaveform", static_cast<float> (sampleWaveform));
        return p;
    }();
    return processor;
}
} // namespace

KLAVORIN_FUZZ_PREPARES_PROCESSOR

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = playingSamples();

    FuzzSupport::Input input (data, size);
    const auto choice = input.byte();
    const auto extension = extensions[choice % std::size (extensions)];
    // The quotient picks the sound: 9 leaves remainder 2, .flac, and quotient 1, sound 1.
    const int sound = (choice / std::size (extensions)) % KlavorinV2AudioProcessor::numSounds;

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String ("pad") + extension);
    if (! FuzzSupport::writeFile (file, input.rest(), input.restSize()))
        return 0;

    processor.loadSample (sound, file);
    file.deleteFile();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + sound, 1.0f), 0);
    FuzzSupport::renderBlock (processor, FuzzSupport::blockSize, midi);

    // The processor outlives this input, so the pad is emptied before the next one arrives.
    processor.clearPadSample (sound);
    FuzzSupport::drainMessages();
    return 0;
}
