// The sequencer inside the built plug-in, hosted the way a host runs it: a play
// head that the test moves, the state the host hands over, and the MIDI it gets back.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct HostPlayHead : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> instantiateVst3()
{
    juce::VST3PluginFormat format;
    const auto bundle = juce::File (KLAVORIN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    return instantiate (format, bundle.getFullPathName());
}

juce::String stepText (std::initializer_list<int> hits)
{
    juce::String text = juce::String::repeatedString ("0", 48);
    for (int s : hits)
        text = text.replaceSection (s, 1, "1");
    return text;
}

juce::String velocityText (float velocity)
{
    return juce::String::repeatedString (juce::String (velocity, 3) + ",", 48);
}

struct NoteSeen
{
    std::int64_t sample;
    int note;
    int velocity;
};

// The plug-in's own state blob inside what JUCE's VST3 host keeps: the component
// stream, base64 in "IComponent", starts with it (the wrapper may append data of its own).
std::optional<juce::MemoryBlock> pluginBlobFromHostState (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock stream;
    if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText()) || stream.getSize() < 9
        || std::memcmp (stream.getData(), "VC2!", 4) != 0)
        return std::nullopt;

    const auto textBytes = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 4);
    if (textBytes + 9 > stream.getSize())
        return std::nullopt;
    return juce::MemoryBlock (stream.getData(), textBytes + 9);
}

juce::MemoryBlock hostStateWithPluginBlob (const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

// Puts a playing pattern into the plug-in through its own state: row 0 at "1/16"
// with hits on every beat, the first at velocity 0.5; row 3 at "1/4" with a hit on
// its second step. Returns false when the plug-in keeps no state of its own yet.
bool loadPattern (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto blob = pluginBlobFromHostState (hostState);
    if (! blob.has_value())
        return false;

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob->getData(), (int) blob->getSize());
    auto* sequencer = xml != nullptr ? xml->getChildByName ("Sequencer") : nullptr;
    if (sequencer == nullptr)
    {
        ADD_FAILURE() << "the plug-in's state has no Sequencer element";
        return true;
    }

    sequencer->setAttribute ("playing", "1");
    sequencer->setAttribute ("humanizeEnabled", "0");
    sequencer->setAttribute ("songMode", "0");
    sequencer->setAttribute ("bpm", "90.0");   // the host's tempo rules

    for (auto* pattern : sequencer->getChildWithTagNameIterator ("Pattern"))
    {
        if (pattern->getIntAttribute ("index") != 0)
            continue;
        for (auto* row : pattern->getChildWithTagNameIterator ("Row"))
        {
            const int index = row->getIntAttribute ("index");
            row->setAttribute ("length", 0);
            row->setAttribute ("resolution", index == 3 ? 6 : 2);
            row->setAttribute ("steps", index == 0 ? stepText ({ 0, 4, 8, 12 }) : index == 3 ? stepText ({ 1 }) : stepText ({}));
            row->setAttribute ("velocities", index == 0 ? "0.500," + velocityText (1.0f).fromFirstOccurrenceOf (",", false, false)
                                                        : velocityText (1.0f));
        }
    }

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    const auto newHostState = hostStateWithPluginBlob (hostState, changed);
    plugin.setStateInformation (newHostState.getData(), (int) newHostState.getSize());
    return true;
}

std::vector<NoteSeen> playFromHost (juce::AudioPluginInstance& plugin, double startPpq, int blocks)
{
    HostPlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    plugin.setPlayHead (&head);

    std::vector<NoteSeen> notes;
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        const double ppq = startPpq + (double) b * blockSize * 120.0 / (sampleRate * 60.0);
        head.info.setPpqPosition (ppq);
        head.info.setTimeInSamples ((std::int64_t) b * blockSize);
        midi.clear();
        plugin.processBlock (buffer, midi);
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn())
                notes.push_back ({ (std::int64_t) b * blockSize + metadata.samplePosition, message.getNoteNumber(), message.getVelocity() });
        }
    }
    plugin.setPlayHead (nullptr);
    return notes;
}

void expectNotesOnTheHostsGrid (juce::AudioPluginInstance* plugin)
{
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    const bool loaded = loadPattern (*plugin);
    if (::testing::Test::HasFailure())
        return;
    if (! loaded)
    {
        plugin->releaseResources();
        FAIL() << "the pattern did not reach the plug-in through its state";
    }

    // The host starts at 0.26 quarter notes: tick 6, at 1000 samples per tick, so
    // tick k sounds at 1000 k - 6240 samples.
    const auto notes = playFromHost (*plugin, 0.26, 240);   // 2.56 s: ticks 6 to 128
    plugin->releaseResources();

    const std::vector<NoteSeen> expected = {
        { 17760, 36, 127 }, { 17760, 39, 127 },   // tick 24: row 0 step 4, row 3 step 1
        { 41760, 36, 127 }, { 65760, 36, 127 },   // ticks 48, 72
        { 89760, 36, 64 },                        // tick 96: step 0 of the next bar
        { 113760, 36, 127 }, { 113760, 39, 127 }, // tick 120
    };
    ASSERT_EQ (notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].sample, expected[i].sample) << i;
        EXPECT_EQ (notes[i].note, expected[i].note) << i;
        EXPECT_EQ (notes[i].velocity, expected[i].velocity) << i;
    }
}
} // namespace

TEST (PluginHostingSequencer, Vst3PlaysOnTheHostsTicks)
{
    auto plugin = instantiateVst3();
    expectNotesOnTheHostsGrid (plugin.get());
}
