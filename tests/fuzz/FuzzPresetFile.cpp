// A preset file in the user library, of the kind the first byte chooses, read by the library's
// reader (outer element for the listing, then whole) and loaded into a prepared processor,
// which then plays a block. The rest of the input is the file, in whatever text form it has.
#include "tests/fuzz/FuzzSupport.h"

#include "presets/PresetManager.h"

namespace
{
using Scope = PresetManager::Scope;
constexpr Scope scopes[] { Scope::kit, Scope::sequence, Scope::setup, Scope::sound };
}

KLAVORIN_FUZZ_PREPARES_PROCESSOR

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::preparedProcessor();
    auto& presets = processor.presetManager;

    FuzzSupport::Input input (data, size);
    const auto choice = input.byte();
    const auto scope = scopes[choice % 4];
    const int pad = (choice / 4) % (KlavorinV2AudioProcessor::numSounds + 1) - (scope == Scope::sound ? 0 : 1);

    const auto folder = PresetManager::getScopeFolder (scope);
    const auto file = PresetManager::getScopeDirectory (scope).getChildFile ("Fuzzed.xml");
    file.getParentDirectory().createDirectory();
    if (! FuzzSupport::writeFile (file, input.rest(), input.restSize()))
        return 0;

    const auto identifier = folder + "/Fuzzed";
    (void) presets.getPresetScope (identifier);
    (void) PresetManager::readPreset (identifier, false);

    if (presets.loadPreset (identifier, pad))
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + juce::jmax (0, pad), 1.0f), 0);
        processor.sequencerPlaying.store (true);
        FuzzSupport::renderBlock (processor, FuzzSupport::blockSize, midi);
        processor.sequencerPlaying.store (false);
    }

    processor.automationStore.freeRetiredSnapshots();
    FuzzSupport::drainMessages();
    return 0;
}
