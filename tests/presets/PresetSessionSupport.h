// A fuller stand-in for the processor for tests of saving, previews and morphs: every sound has
// the parameters those treat specially, and the hooks keep pad samples, the pad mapping, sound
// names, mutes, solos and a sequencer outside the parameter tree, as the processor does.
#pragma once

#include "tests/presets/PresetTestSupport.h"

namespace PresetTest
{
// Pads count from 0 but ids from 01, always with two digits: pad 0 with "oscPitch" gives
// "s01_oscPitch", pad 11 gives "s12_oscPitch".
inline juce::String soundId (int pad, const juce::String& parameter)
{
    return "s" + juce::String (pad + 1).paddedLeft ('0', 2) + "_" + parameter;
}

// Gives each of the 12 pads the same nine parameters, 108 in all, so a test may use any pad with
// any of them. The id doubles as the display name.
inline juce::AudioProcessorValueTreeState::ParameterLayout makeSessionLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int pad = 0; pad < 12; ++pad)
    {
        // The three helpers capture the pad by value and the layout by reference, so they append
        // straight to the layout that is returned.
        const auto add = [&layout, pad] (const juce::String& name, float low, float high, float initial)
        {
            const auto id = soundId (pad, name);
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (low, high), initial));
        };
        const auto addInt = [&layout, pad] (const juce::String& name, int low, int high, int initial)
        {
            const auto id = soundId (pad, name);
            layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, id, low, high, initial));
        };
        const auto addBool = [&layout, pad] (const juce::String& name, bool initial)
        {
            const auto id = soundId (pad, name);
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, initial));
        };

        add ("oscPitch", 0.0f, 127.0f, 60.0f);
        add ("filterCutoff", 20.0f, 20000.0f, 20000.0f);
        addInt ("oscWaveform", 0, 5, 0);
        addInt ("outputBus", 0, 11, 0);
        addBool ("metalDispBypass", true);
        add ("metalDispMix", 0.0f, 1.0f, 0.5f);
        addBool ("metalCombBypass", true);
        add ("metalCombMix", 0.0f, 1.0f, 0.4f);
        add ("metalDispFeedback", 0.0f, 1.0f, 0.25f);
    }

    return layout;
}

// What the processor keeps outside the parameter tree, with its six hooks.
struct ProcessorModel
{
    std::array<juce::String, 12> names;
    std::array<bool, 12> muted {};
    std::array<bool, 12> soloed {};
    // Entry i is stored as property "note" + i of the MidiMapping child. It starts as the
    // identity.
    std::array<int, 12> mapping {};
    std::array<juce::MemoryBlock, 12> voiceSamples;
    // Never holds the "playing" property: the flag lives in the field below, fillState adds it to
    // a copy only, and applySequencer strips it from what comes in. Otherwise two models in the
    // same state could compare unequal.
    juce::ValueTree sequencer { "Sequencer" };
    bool playing = false;

    ProcessorModel()
    {
        for (int i = 0; i < 12; ++i)
        {
            names[(size_t) i] = "Sound " + juce::String (i + 1);
            mapping[(size_t) i] = i;
        }

        sequencer.setProperty ("tempo", 120.0, nullptr);
    }

    // The sequencer is compared by content. The == of ValueTree would only ask whether both
    // handles refer to the same node, which is false for two separate models.
    bool operator== (const ProcessorModel& other) const
    {
        return names == other.names && muted == other.muted && soloed == other.soloed && mapping == other.mapping
               && voiceSamples == other.voiceSamples && sequencer.isEquivalentTo (other.sequencer) && playing == other.playing;
    }

    // Writes the model into a state tree as three children. Children of the same type that are
    // already there are replaced, so filling one tree twice leaves one of each and not two.
    void fillState (juce::ValueTree& state) const
    {
        juce::ValueTree metadata ("SoundMetadata");

        for (int i = 0; i < 12; ++i)
        {
            juce::ValueTree sound ("Sound");
            sound.setProperty ("index", i, nullptr);
            sound.setProperty ("name", names[(size_t) i], nullptr);
            sound.setProperty ("muted", muted[(size_t) i], nullptr);
            sound.setProperty ("soloed", soloed[(size_t) i], nullptr);
            metadata.appendChild (sound, nullptr);
        }

        juce::ValueTree midiMapping ("MidiMapping");

        for (int i = 0; i < 12; ++i)
            midiMapping.setProperty ("note" + juce::String (i), mapping[(size_t) i], nullptr);

        // A ValueTree is a handle to a shared node, and a node can have only one parent. Appending
        // the member itself would tie the model's live sequencer to the state, so a copy goes in.
        auto sequencerCopy = sequencer.createCopy();
        sequencerCopy.setProperty ("playing", playing, nullptr);

        for (const auto& child : { metadata, midiMapping, sequencerCopy })
        {
            const auto existing = state.getChildWithName (child.getType());

            if (existing.isValid())
                state.removeChild (existing, nullptr);

            state.appendChild (child, nullptr);
        }
    }

    // Takes over name, mute and solo for the sounds listed and leaves the others as they were. An
    // entry is matched by its index property, not its position; a missing name reads as empty and
    // a missing flag as false.
    void readSoundMetadata (const juce::ValueTree& tree)
    {
        for (const auto& sound : tree.getChildWithName ("SoundMetadata"))
        {
            const auto index = (int) sound["index"];

            if (index < 0 || index > 11)
                continue;

            names[(size_t) index] = sound["name"].toString();
            muted[(size_t) index] = (bool) sound["muted"];
            soloed[(size_t) index] = (bool) sound["soloed"];
        }
    }

    // Applies samples, mapping and names, but neither mutes nor solos, which only
    // readSoundMetadata sets. Samples are replaced for every pad, whereas mapping and names change
    // only where the preset carries them.
    void applyKit (const juce::ValueTree& preset)
    {
        for (int pad = 0; pad < 12; ++pad)
        {
            // Starts empty for each pad, so a pad the preset gives no sample loses the one it had.
            juce::MemoryBlock data;

            // The search does not stop at a match: with two samples for one pad the later one
            // wins. Data that is not binary is passed over.
            for (const auto& sample : preset.getChildWithName ("Samples"))
                if ((int) sample["voiceIndex"] == pad && sample["data"].isBinaryData())
                    data = *sample["data"].getBinaryData();

            voiceSamples[(size_t) pad] = data;
        }

        const auto midiMapping = preset.getChildWithName ("MidiMapping");

        // Without a MidiMapping child the loop never runs and the old mapping stays. With one, a
        // missing note falls back to its own number, so note5 becomes 5.
        for (int i = 0; midiMapping.isValid() && i < 12; ++i)
            mapping[(size_t) i] = (int) midiMapping.getProperty ("note" + juce::String (i), i);

        for (const auto& sound : preset.getChildWithName ("SoundMetadata"))
        {
            const auto index = (int) sound["index"];

            if (index >= 0 && index < 12)
                names[(size_t) index] = sound["name"].toString();
        }
    }

    // A preset without a Sequencer child keeps the sequencer and the playing flag, yet the dirty
    // flag is still set. Callers that expect it clear must clear it after this hook has run.
    void applySequencer (const juce::ValueTree& preset, PresetManager& manager)
    {
        const auto incoming = preset.getChildWithName ("Sequencer");

        if (incoming.isValid())
        {
            // The copy keeps later changes to the model out of the preset. The playing flag has to
            // be read before the property is removed.
            sequencer = incoming.createCopy();
            playing = (bool) sequencer["playing"];
            sequencer.removeProperty ("playing", nullptr);
        }

        manager.sequenceDirty = true; // as every sequencer change does
    }

    // The hooks hold the model's address, and two of them also the manager's. The model must
    // therefore stay where it is, neither moved nor destroyed, for as long as the manager may call
    // them.
    void install (PresetManager& manager)
    {
        manager.onSetPadSample = [this] (int pad, const juce::MemoryBlock& data)
        {
            // A pad outside 0 to 11 is ignored, as is an index outside that range in the metadata.
            if (pad >= 0 && pad < 12)
                voiceSamples[(size_t) pad] = data;
        };
        manager.onFillState = [this] (juce::ValueTree& state) { fillState (state); };
        manager.onApplyKit = [this] (const juce::ValueTree& preset) { applyKit (preset); };
        manager.onApplySequencer = [this, &manager] (const juce::ValueTree& preset) { applySequencer (preset, manager); };
        manager.onApplySetup = [this, &manager] (const juce::ValueTree& preset)
        {
            applyKit (preset);
            applySequencer (preset, manager);

            // Comes after applySequencer, which has just taken the flag from the preset: a whole
            // setup arrives stopped even if it was saved while playing. Without a Sequencer child
            // the flag keeps its value.
            if (preset.getChildWithName ("Sequencer").isValid())
                playing = false;
        };
        manager.onReadSoundMetadata = [this] (const juce::ValueTree& tree) { readSoundMetadata (tree); };
    }
};

// A library test on the fuller parameter tree with the model's hooks installed.
class SessionTest : public LibraryTest
{
protected:
    // Reached through makeManager in the base SetUp. That runs after construction, so the virtual
    // call lands here.
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout() override { return makeSessionLayout(); }

    // The base goes first because it creates the manager the hooks are set on. A test that builds
    // another manager has to install the model again.
    void SetUp() override
    {
        LibraryTest::SetUp();
        model.install (*manager);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* p = apvts->getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // A knob turned by the user: the host parameter changes, the tree follows on its timer.
    void turn (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        // The value is given in the parameter's own units and the host works in 0 to 1: oscPitch
        // 127 is sent as 1.0.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        // Called for its side effect: copyState first flushes pending parameter values into the
        // tree, so the test need not wait for the timer. The copy itself is not wanted.
        static_cast<void> (apvts->copyState());
    }

    float value (const juce::String& id) const
    {
        return parameterValue (id);
    }

    // Every parameter's value, each pad's stored sample, and the model, as one comparable text.
    juce::String everything() const
    {
        juce::String text;

        // The numbers are the normalised ones, 0 to 1, not those that value() returns.
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                text << ranged->paramID << "=" << ranged->getValue() << ";";

        for (int pad = 0; pad < 12; ++pad)
        {
            // These samples are the manager's. The model's own voiceSamples do not appear in the
            // text, so a test that cares about them compares the models.
            const auto& data = manager->getPadSampleData (pad);
            text << "pad" << pad << "=" << (data.isBinaryData() ? data.getBinaryData()->toBase64Encoding() : "none") << ";";
        }

        auto filled = juce::ValueTree ("Parameters");
        model.fillState (filled);
        return text + filled.toXmlString();
    }

    // Slot 0 is the kit, slot 1 the sequence and slots 2 to 13 the pads, so pad 3 is found at 5.
    std::array<bool, 14> flags() const
    {
        std::array<bool, 14> result {};
        result[0] = manager->kitDirty;
        result[1] = manager->sequenceDirty;

        for (size_t i = 0; i < 12; ++i)
            result[i + 2] = manager->padDirty[i];

        return result;
    }

    ProcessorModel model;
};

// The "base64:" prefix is how JUCE marks a binary property in XML. Read back as a ValueTree, the
// element has a property "data" holding a memory block, which is what applyKit looks for.
inline juce::String sampleElement (int voice, const juce::String& data)
{
    return "<Sample voiceIndex=\"" + juce::String (voice) + "\" base64:data=\"" + base64 (data) + "\"/>";
}

// Each letter in mutedPads stands for a pad, 'a' being pad 0: "ac" mutes pads 0 and 2. Names go in
// unescaped, so they must already be valid attribute text.
inline juce::String metadataElement (const juce::StringArray& names, const juce::String& mutedPads = {})
{
    juce::String text = "  <SoundMetadata>\n";

    for (int i = 0; i < names.size(); ++i)
        text << "    <Sound index=\"" << i << "\" name=\"" << names[i] << "\" muted=\""
             << (mutedPads.containsChar ((juce::juce_wchar) ('a' + i)) ? 1 : 0) << "\" soloed=\"0\"/>\n";

    return text + "  </SoundMetadata>\n";
}

// Rotates the mapping: a shift of 1 gives note0="1" and so on up to note11="0". A shift of 0 or
// more keeps every value within 0 to 11.
inline juce::String mappingElement (int shift)
{
    juce::String text = "  <MidiMapping";

    for (int i = 0; i < 12; ++i)
        text << " note" << i << "=\"" << (i + shift) % 12 << "\"";

    return text + "/>\n";
}
} // namespace PresetTest
