// Every factory preset through the preset library: it loads, it lands in the parameter tree
// with the values the file holds, and the library's own writer reproduces the file.
#include "tests/presets/PresetTestSupport.h"

#include "presets/LibraryFiles.h"
#include "resources/BinaryData.h"
#include "tools/factory/HostParameterTable.h"

namespace
{
// The 1,308 host parameters, built from the host parameter table.
juce::AudioProcessorValueTreeState::ParameterLayout fullLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int sound = 1; sound <= 12; ++sound)
    {
        const auto prefix = "s" + juce::String (sound).paddedLeft ('0', 2) + "_";
        for (const auto& p : FactoryContent::hostParameters())
        {
            const juce::ParameterID id { prefix + juce::String (p.id), 0 };
            if (p.isBool)
                layout.add (std::make_unique<juce::AudioParameterBool> (id, id.getParamID(), p.defaultValue > 0.5));
            else if (p.isInt)
                layout.add (std::make_unique<juce::AudioParameterInt> (id, id.getParamID(), (int) p.minimum, (int) p.maximum, (int) p.defaultValue));
            else
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, id.getParamID(), juce::NormalisableRange<float> ((float) p.minimum, (float) p.maximum, (float) p.interval), (float) p.defaultValue));
        }
    }
    return layout;
}

class FactoryLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetTest::presetFolder().deleteRecursively();
        apvts = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "Parameters", fullLayout());
        manager = std::make_unique<PresetManager> (*apvts);
        // The processor's sequencer reader stands behind this hook; here it only counts patterns.
        manager->onApplySequencer = [this] (const juce::ValueTree& preset)
        { appliedPatterns += preset.getChildWithName ("Sequencer").getNumChildren(); };
    }

    void TearDown() override
    {
        manager.reset();
        apvts.reset();
    }

    PresetTest::SilentProcessor processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;
    std::unique_ptr<PresetManager> manager;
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
    const auto ids = factoryIdentifiers (*manager);
    ASSERT_EQ (ids.size(), 680);

    for (const auto& id : ids)
        EXPECT_TRUE (manager->loadPreset (id, id.startsWith ("Sounds/") ? 4 : -1)) << id;
    EXPECT_GE (appliedPatterns, 8 * 4);
}

TEST_F (FactoryLoadTest, LoadedKitsCarryTheirValuesIntoEveryParameter)
{
    for (const auto& id : factoryIdentifiers (*manager))
    {
        if (! id.startsWith ("Kits/"))
            continue;
        SCOPED_TRACE (id.toStdString());
        ASSERT_TRUE (manager->loadPreset (id, -1));
        for (const auto& child : PresetManager::readPreset (id, false))
        {
            if (! child.hasType ("PARAM"))
                continue;
            auto* parameter = apvts->getParameter (child["id"].toString());
            ASSERT_NE (parameter, nullptr) << child["id"].toString();
            const auto expected = (float) (double) child["value"];
            const auto actual = apvts->getRawParameterValue (child["id"].toString())->load();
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
        const auto rewritten = manager->makeScopedPreset (state, scope);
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
