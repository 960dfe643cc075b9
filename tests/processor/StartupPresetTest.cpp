#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "tests/support/SpecialFiles.h"

#include <optional>

namespace
{
constexpr const char* factoryKit = "Kits/Factory/Originals/Rezade";

// Every case builds its own library inside the test runner's temporary home.
struct StartupPreset : ::testing::Test
{
    juce::File library = PresetManager::getPresetDirectory();

    void SetUp() override
    {
        library.deleteRecursively();
        ASSERT_TRUE (library.getChildFile ("Kits").createDirectory());
        ASSERT_TRUE (library.getChildFile ("Sounds").createDirectory());
        ASSERT_TRUE (library.getChildFile ("Kits/Startup Kit.xml")
                         .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                           R"(<Parameters type="scopedKit"><PARAM id="s01_masterVol" value="0.25"/></Parameters>)"));
        ASSERT_TRUE (library.getChildFile ("Sounds/Startup Sound.xml")
                         .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                           R"(<KlavorinSound><PARAM id="masterVol" value="0.25"/></KlavorinSound>)"));
    }

    void TearDown() override { library.deleteRecursively(); }

    juce::File lastPresetFile() const { return library.getChildFile (".last-preset"); }

    static bool factoryKitAvailable()
    {
        KlavorinV2AudioProcessor probe;
        return probe.presetManager.getAvailablePresets().contains (factoryKit);
    }

    static juce::String currentPath (KlavorinV2AudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.presetManager.presetLock);
        return processor.presetManager.currentPresetPath;
    }

    static float masterVolOfSound1 (KlavorinV2AudioProcessor& processor)
    {
        return processor.apvts.getRawParameterValue ("s01_masterVol")->load();
    }
};

enum class Outcome { userKit, factory, nothing };

struct Case
{
    const char* what;
    std::optional<juce::String> lastPreset;   // empty: no file at all
    Outcome outcome;
};
} // namespace

TEST_F (StartupPreset, LoadsTheRememberedPresetOrTheFactoryKit)
{
    const Case cases[] = {
        { "no .last-preset", std::nullopt, Outcome::factory },
        { "listed kit", juce::String ("Kits/Startup Kit"), Outcome::userKit },
        { "padded with blanks and a line break", juce::String ("  Kits/Startup Kit \n"), Outcome::userKit },
        { "empty after trimming", juce::String (" \t\n"), Outcome::factory },
        { "wrong letter case", juce::String ("kits/startup kit"), Outcome::factory },
        { "not listed", juce::String ("Kits/Missing Kit"), Outcome::factory },
        { "listed sound preset, which needs a pad", juce::String ("Sounds/Startup Sound"), Outcome::nothing },
    };

    const bool factoryPresent = factoryKitAvailable();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        if (c.lastPreset.has_value())
        {
            ASSERT_TRUE (lastPresetFile().replaceWithText (*c.lastPreset));
        }

        KlavorinV2AudioProcessor processor;

        switch (c.outcome)
        {
            case Outcome::userKit:
                EXPECT_EQ (currentPath (processor), "Kits/Startup Kit");
                EXPECT_FLOAT_EQ (masterVolOfSound1 (processor), 0.25f);
                // A user kit is remembered again, trimmed.
                EXPECT_EQ (lastPresetFile().loadFileAsString(), "Kits/Startup Kit");
                break;

            case Outcome::factory:
                EXPECT_EQ (currentPath (processor), factoryPresent ? factoryKit : "Default");
                if (! factoryPresent)
                {
                    EXPECT_FLOAT_EQ (masterVolOfSound1 (processor), 0.8f);
                }
                break;

            case Outcome::nothing:
                // The listed preset could not be applied: the factory kit is not tried.
                EXPECT_EQ (currentPath (processor), "Default");
                EXPECT_FLOAT_EQ (masterVolOfSound1 (processor), 0.8f);
                EXPECT_EQ (processor.sounds[0].name, "Kick");
                EXPECT_EQ (processor.sounds[11].name, "Crash");
                for (int i = 0; i < 12; ++i)
                    EXPECT_EQ (processor.soundForPad (i), i);
                for (const auto& record : processor.soundParameters)
                    EXPECT_TRUE (record == DSP::DrumParameters {});
                break;
        }
    }
}

TEST_F (StartupPreset, FolderInPlaceOfTheMemoryFallsBackToTheFactoryKit)
{
    ASSERT_TRUE (lastPresetFile().createDirectory());
    KlavorinV2AudioProcessor processor;
    EXPECT_EQ (currentPath (processor), factoryKitAvailable() ? factoryKit : "Default");
}

TEST_F (StartupPreset, PipesInPlaceOfTheMemoryOrTheKitNeverHoldUpConstruction)
{
    const auto kit = library.getChildFile ("Kits/Pipe.xml");

    for (const auto remembersPipe : { false, true })
    {
        lastPresetFile().deleteRecursively();
        ASSERT_TRUE (remembersPipe ? TestSupport::makeFifo (kit) : TestSupport::makeFifo (lastPresetFile()));

        if (remembersPipe)
            ASSERT_TRUE (lastPresetFile().replaceWithText ("Kits/Pipe"));

        juce::String path;
        TestSupport::expectNoWait ([&]
        {
            KlavorinV2AudioProcessor processor;
            path = currentPath (processor);
        }, { lastPresetFile(), kit }, remembersPipe ? "remembered kit" : ".last-preset");

        EXPECT_EQ (path, factoryKit);
        kit.deleteFile();
    }
}

// A factory start-up preset is parsed once a process. Whatever an instance does to its
// state, a setup that became that state included, never reaches the instances after it.
TEST_F (StartupPreset, EachInstanceStartsFromThePresetNotFromAnEarlierInstance)
{
    for (const auto* remembered : { "", "Setups/Factory/Setups/Electro Groove" })
    {
        SCOPED_TRACE (remembered);
        ASSERT_TRUE (lastPresetFile().replaceWithText (remembered));

        juce::MemoryBlock first, later;
        {
            KlavorinV2AudioProcessor processor;
            if (*remembered != 0)
                ASSERT_EQ (currentPath (processor), juce::String (remembered));
            processor.getStateInformation (first);

            processor.getParameters()[0]->setValueNotifyingHost (0.9f);
            processor.apvts.copyState();
            for (auto child : processor.apvts.state)
                child.setProperty ("value", 0.125, nullptr);
            processor.apvts.state.appendChild (juce::ValueTree ("Stray"), nullptr);
        }

        KlavorinV2AudioProcessor processor;
        processor.getStateInformation (later);
        EXPECT_TRUE (first == later);
    }
}
