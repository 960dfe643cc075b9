// Every factory preset through the preset library: it loads, it lands in the parameter tree
// with the values the file holds, and the library's own writer reproduces the file.
#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include "presets/LibraryFiles.h"
#include "resources/BinaryData.h"

namespace
{
// The processor itself: its parameter tree, its preset library and the hooks that
// carry samples, names and the sequencer into it.
class FactoryLoadTest : public ::testing::Test
{
protected:
    FactoryLoadTest()
    {
        // Until the processor installs its sequencer reader, a stand-in counts what would reach it.
        if (! manager.onApplySequencer)
            manager.onApplySequencer = [this] (const juce::ValueTree& preset)
            { appliedPatterns += preset.getChildWithName ("Sequencer").getNumChildren(); };
    }

    KlavorinV2AudioProcessor processor;
    PresetManager& manager = processor.presetManager;
    int appliedPatterns = 0;
};

juce::StringArray factoryIdentifiers (PresetManager& manager)
{
    juce::StringArray ids;
    for (const auto& id : manager.getAvailablePresets())
        if (id.contains ("/Factory/"))
            ids.add (id);
    return ids;
}
} // namespace

TEST_F (FactoryLoadTest, EveryFactoryPresetLoads)
{
    const auto ids = factoryIdentifiers (manager);
    ASSERT_EQ (ids.size(), 680);

    for (const auto& id : ids)
        EXPECT_TRUE (manager.loadPreset (id, id.startsWith ("Sounds/") ? 4 : -1)) << id;
    // The last load was the last sound; the sequences went through the processor's reader.
    EXPECT_EQ (manager.currentPresetPath, "Setups/Factory/Setups/Electro Groove");
}

TEST_F (FactoryLoadTest, LoadedKitsCarryTheirValuesIntoEveryParameter)
{
    for (const auto& id : factoryIdentifiers (manager))
    {
        if (! id.startsWith ("Kits/"))
            continue;
        SCOPED_TRACE (id.toStdString());
        ASSERT_TRUE (manager.loadPreset (id, -1));
        for (const auto& child : PresetManager::readPreset (id, false))
        {
            if (! child.hasType ("PARAM"))
                continue;
            auto* parameter = processor.apvts.getParameter (child["id"].toString());
            ASSERT_NE (parameter, nullptr) << child["id"].toString();
            const auto expected = (float) (double) child["value"];
            const auto actual = processor.apvts.getRawParameterValue (child["id"].toString())->load();
            EXPECT_NEAR (actual, expected, 1e-4f * std::max (1.0f, std::abs (expected))) << child["id"].toString();
        }
    }
}

// The kit, sequence and setup files are what the library writes when it saves that content.
TEST_F (FactoryLoadTest, TheLibrarysWriterReproducesTheScopedFactoryFiles)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scoped", ".xml");
    int compared = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        const auto text = juce::String::fromUTF8 (data, size);
        if (! text.startsWith ("<?xml version=\"1.0\"") || text.contains ("<KlavorinSound"))
            continue;

        const auto preset = juce::ValueTree::fromXml (text);
        const auto type = preset["type"].toString();
        const auto scope = type == "scopedKit" ? PresetManager::Scope::kit
                         : type == "sequence"  ? PresetManager::Scope::sequence
                                               : PresetManager::Scope::setup;
        // Saving starts from a state: the file's own content is that state's share.
        auto state = preset.createCopy();
        state.removeProperty ("type", nullptr);
        const auto rewritten = manager.makeScopedPreset (state, scope);
        ASSERT_TRUE (rewritten.isValid()) << BinaryData::originalFilenames[i];
        ASSERT_TRUE (LibraryFiles::writeXmlAtomically (scratch, *rewritten.createXml()));

        juce::MemoryBlock written;
        ASSERT_TRUE (scratch.loadFileAsData (written));
        EXPECT_TRUE (written == juce::MemoryBlock (data, (size_t) size)) << BinaryData::originalFilenames[i];
        ++compared;
    }
    EXPECT_EQ (compared, 50 + 7 + 3);
    scratch.deleteFile();
}
