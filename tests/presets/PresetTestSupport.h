// A small parameter tree and library for the preset tests: a few "sNN_" parameters on a silent
// processor, and helpers that write library files.
#pragma once

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "presets/PresetManager.h"
#include "tests/support/SilentProcessor.h"

namespace PresetTest
{
using SilentProcessor = TestSupport::SilentProcessor;

// Only pads 01, 05, 07 and 12 have pitch and cutoff, and pad 02 has nothing but a waveform. Ids of
// other pads do not exist in this tree.
inline juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* sound : { "01", "05", "07", "12" })
    {
        const juce::String prefix = juce::String ("s") + sound + "_";
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + "oscPitch", 1 }, prefix + "oscPitch",
                                                                 juce::NormalisableRange<float> (0.0f, 127.0f), 60.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + "filterCutoff", 1 }, prefix + "filterCutoff",
                                                                 juce::NormalisableRange<float> (20.0f, 20000.0f), 20000.0f));
    }

    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "s02_oscWaveform", 1 }, "s02_oscWaveform", 0, 5, 0));
    return layout;
}

inline juce::File presetFolder()                         { return PresetManager::getPresetDirectory(); }
inline juce::File libraryFile (const juce::String& path) { return presetFolder().getChildFile (path); }

// The assertions need a function returning void, and a failure leaves only this helper: the
// calling test goes on.
inline void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The null line ending keeps the text's line feeds as they are. JUCE's default would turn them
    // into carriage return and line feed, and comparisons of file text would fail.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

inline juce::String readText (const juce::File& file)
{
    return file.loadFileAsString();
}

inline void makeLink (const juce::File& link, const juce::File& target)
{
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    // The call is made on the target and the link is its argument. The true lets it replace a link
    // that already exists.
    ASSERT_TRUE (target.createSymbolicLink (link, true));
}

// A kit preset text holding the given PARAM lines and children.
inline juce::String kitText (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters type=\"scopedKit\">\n" + body + "</Parameters>\n";
}

// The body must consist of whole lines, each with its own line feed, as param returns them. The
// name is not escaped.
inline juce::String soundText (const juce::String& name, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KlavorinSound type=\"sound\" name=\"" + name + "\">\n" + body
           + "</KlavorinSound>\n";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\n";
}

// One parameter of a state or preset tree.
inline juce::ValueTree paramElement (const juce::String& id, double value)
{
    // The value is stored as a number here, whereas a tree parsed from the text of param holds it
    // as a string.
    juce::ValueTree node ("PARAM");
    node.setProperty ("id", id, nullptr);
    node.setProperty ("value", value, nullptr);
    return node;
}

// The terminating zero is left out: "abc" gives three bytes.
inline juce::MemoryBlock bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// This is the text form of JUCE's MemoryBlock, which puts the byte count and a dot first. Ordinary
// base64 could not stand in for it where JUCE reads the data back.
inline juce::String base64 (const juce::String& text)
{
    return bytes (text).toBase64Encoding();
}

// A fresh library and a manager on a fresh parameter tree for every test; the hooks count their
// calls.
class LibraryTest : public ::testing::Test
{
protected:
    // Empties the folders found at run time, including the desktop trash, so a test finds only
    // files it made itself. The tests therefore have to run with a home directory of their own.
    void SetUp() override
    {
        presetFolder().deleteRecursively();
        PresetManager::getLegacyPresetDirectory().deleteRecursively();
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash").deleteRecursively();
        makeManager();
    }

    void TearDown() override
    {
        destroyManager();
    }

    virtual juce::AudioProcessorValueTreeState::ParameterLayout createLayout() { return makeLayout(); }

    // Each object refers to the one made before it. To rebuild within a test, call destroyManager
    // first: assigning a new processor deletes the old one while the old parameter tree still
    // refers to it. Hooks then have to be installed again.
    void makeManager()
    {
        processor = std::make_unique<SilentProcessor>();
        apvts = std::make_unique<juce::AudioProcessorValueTreeState> (*processor, nullptr, "Parameters", createLayout());
        manager = std::make_unique<PresetManager> (*apvts);
    }

    // Runs against the order of creation, so nothing outlives what it refers to.
    void destroyManager()
    {
        manager.reset();
        apvts.reset();
        processor.reset();
    }

    // SetUp does not call this, so a test that wants to count hook calls does so itself. The calls
    // are noted in order, which lets a test check the sequence as well as the number.
    void installHooks()
    {
        manager->onSetPadSample = [this] (int pad, const juce::MemoryBlock& data) { padSamples.push_back ({ pad, data }); };
        manager->onApplyKit = [this] (const juce::ValueTree&) { calls.add ("kit"); };
        manager->onApplySetup = [this] (const juce::ValueTree&) { calls.add ("setup"); };
        manager->onApplySequencer = [this] (const juce::ValueTree&) { calls.add ("sequencer"); };
        manager->onReadSoundMetadata = [this] (const juce::ValueTree&) { calls.add ("metadata"); };
    }

    // An id that is not in the tree gives an invalid node, on which setParameterInTree cannot set
    // anything.
    juce::ValueTree paramNode (const juce::String& id) const
    {
        return apvts->state.getChildWithProperty ("id", id);
    }

    // Gives the value in the parameter's own units, not 0 to 1. The id must exist, since the
    // pointer is null for an unknown one.
    float parameterValue (const juce::String& id) const
    {
        return apvts->getRawParameterValue (id)->load();
    }

    // Goes in from the tree side, as loading a state does: the parameter tree listens to its nodes
    // and passes the value on to the parameter.
    void setParameterInTree (const juce::String& id, double value)
    {
        paramNode (id).setProperty ("value", value, nullptr);
    }

    void clearFlags()
    {
        manager->kitDirty = false;
        manager->sequenceDirty = false;

        for (auto& flag : manager->padDirty)
            flag = false;
    }

    // Lists the pads from 0 in rising order, so it can be compared directly with a literal vector.
    std::vector<int> dirtyPads() const
    {
        std::vector<int> result;

        for (size_t i = 0; i < manager->padDirty.size(); ++i)
            if (manager->padDirty[i])
                result.push_back ((int) i);

        return result;
    }

    juce::String currentPath() const
    {
        // The path is copied into the return value before the lock is released.
        const juce::ScopedLock lock (manager->presetLock);
        return manager->currentPresetPath;
    }

    // Declared in the order of creation, because members are destroyed in reverse: the manager
    // still goes first if destroyManager was not called.
    std::unique_ptr<SilentProcessor> processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;
    std::unique_ptr<PresetManager> manager;

    juce::StringArray calls;
    std::vector<std::pair<int, juce::MemoryBlock>> padSamples;
};
} // namespace PresetTest
