#pragma once

#include <JuceHeader.h>

// The names of the plug-in state's elements and properties, as they stand in host state blobs
// and preset files. Every reader and writer of that state takes them from here, so a name can
// never be spelt one way by the writer and another by the reader.
namespace StateIds
{
// Elements.
inline const juce::Identifier paramType { "PARAM" };
inline const juce::Identifier samplesType { "Samples" };
inline const juce::Identifier sampleType { "Sample" };
inline const juce::Identifier midiMappingType { "MidiMapping" };
inline const juce::Identifier soundMetadataType { "SoundMetadata" };
inline const juce::Identifier soundType { "Sound" };
inline const juce::Identifier sequencerType { "Sequencer" };
inline const juce::Identifier soundPresetType { "KlavorinSound" };

// Properties.
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };
inline const juce::Identifier typeProperty { "type" };
inline const juce::Identifier nameProperty { "name" };
inline const juce::Identifier indexProperty { "index" };
inline const juce::Identifier voiceIndexProperty { "voiceIndex" };
inline const juce::Identifier dataProperty { "data" };
inline const juce::Identifier pathProperty { "path" };
inline const juce::Identifier mutedProperty { "muted" };
inline const juce::Identifier soloedProperty { "soloed" };
inline const juce::Identifier playingProperty { "playing" };
// Where the editor keeps its size: on the state's root, so that it comes back with the project.
inline const juce::Identifier editorWidthProperty { "editorWidth" };
inline const juce::Identifier editorHeightProperty { "editorHeight" };

// The prefix of every parameter id of one sound: "s01_" for the first of the twelve.
inline juce::String soundIdPrefix (int soundIndex)
{
    return "s" + juce::String (soundIndex + 1).paddedLeft ('0', 2) + "_";
}
} // namespace StateIds
