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

// The start-up kit goes into the state the parameter tree built, in place. Loading the
// same kit later replaces the state with a merged copy: both must leave every parameter,
// every value the tree holds and the saved state exactly alike.
TEST_F (StartupPreset, TheStartUpKitLeavesWhatLoadingItLaterLeaves)
{
    // A kit whose values the parameters snap or clamp, given twice, and one it lacks.
    ASSERT_TRUE (library.getChildFile ("Kits/Odd Kit.xml")
                     .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><Parameters type="scopedKit">)"
                                       R"(<PARAM id="s01_masterVol" value="0.3333"/><PARAM id="s02_oscDecay" value="0.12345"/>)"
                                       R"(<PARAM id="s03_outputBus" value="4.6"/><PARAM id="s04_metalCombBypass" value="0.0"/>)"
                                       R"(<PARAM id="s05_filterCutoff" value="1e9"/><PARAM id="s05_filterCutoff" value="20000.0"/>)"
                                       R"(<PARAM id="s06_pan" value="nan"/><PARAM id="s07_noSuchParameter" value="1"/>)"
                                       R"(<PARAM id="s08_eqGain" value="-0.004"/></Parameters>)"));
    ASSERT_TRUE (library.getChildFile ("Setups").createDirectory());
    ASSERT_TRUE (library.getChildFile ("Setups/Written By Hand.xml")
                     .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><Parameters type="setup">)"
                                       R"(<PARAM id="s01_metalCombFrequency1" value="430"/><PARAM id="s01_filterRes" value="0.71"/>)"
                                       R"(<PARAM id="s01_masterVol" value="0.3333"/><PARAM id="s02_oscDecay" value="0.12345"/>)"
                                       R"(</Parameters>)"));

    for (const auto* kit : { factoryKit, "Kits/Odd Kit" })
    {
        SCOPED_TRACE (kit);
        if (juce::String (kit) == factoryKit && ! factoryKitAvailable())
            continue;

        ASSERT_TRUE (lastPresetFile().replaceWithText (kit));
        KlavorinV2AudioProcessor atStart;
        ASSERT_EQ (currentPath (atStart), juce::String (kit));

        // An instance after the first starts from what the first learnt of the kit: the same
        // tree. The tree's own flush, which runs later on a timer, must find every value
        // already written, or the library would take what it writes for an edit. (Only this
        // one is flushed: the first goes on below as the start-up left it.)
        {
            KlavorinV2AudioProcessor again;
            const auto stateAtStart = atStart.apvts.state.toXmlString();
            EXPECT_EQ (again.apvts.state.toXmlString(), stateAtStart);
            static_cast<void> (again.apvts.copyState());
            EXPECT_EQ (again.apvts.state.toXmlString(), stateAtStart);
            EXPECT_FALSE (again.presetManager.kitDirty.load());
        }

        // A sound preset cannot start an instance: this one keeps the state as built.
        ASSERT_TRUE (lastPresetFile().replaceWithText ("Sounds/Startup Sound"));
        KlavorinV2AudioProcessor later;
        ASSERT_EQ (currentPath (later), "Default");
        ASSERT_TRUE (later.presetManager.loadPreset (kit, -1));

        const auto& a = atStart.getParameters();
        const auto& b = later.getParameters();
        ASSERT_EQ (a.size(), b.size());
        for (int i = 0; i < a.size(); ++i)
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*> (a[i])->paramID;
            EXPECT_EQ (a[i]->getValue(), b[i]->getValue()) << id;
            EXPECT_EQ (atStart.apvts.getRawParameterValue (id)->load(), later.apvts.getRawParameterValue (id)->load()) << id;
        }

        EXPECT_EQ (atStart.apvts.state.toXmlString(), later.apvts.state.toXmlString());
        juce::MemoryBlock first, second;
        atStart.getStateInformation (first);
        later.getStateInformation (second);
        EXPECT_TRUE (first == second);
        EXPECT_FALSE (atStart.presetManager.kitDirty.load());

        // Nothing the start-up left pending may show in what replaces the state later: a
        // setup whose values are written as the parameters would not write them.
        for (const auto* setup : { "Setups/Written By Hand", "Setups/Factory/Setups/80's Rider" })
        {
            SCOPED_TRACE (setup);
            if (! atStart.presetManager.getAvailablePresets().contains (setup))
                continue;
            for (auto* processor : { &atStart, &later })
                ASSERT_TRUE (processor->presetManager.loadPreset (setup, -1));
            atStart.getStateInformation (first);
            later.getStateInformation (second);
            EXPECT_TRUE (first == second);
        }

        // The same for a setup that comes first, before anything (saving the state among
        // them) has flushed the tree since the start-up.
        for (const auto* setup : { "Setups/Written By Hand", "Setups/Factory/Setups/80's Rider" })
        {
            SCOPED_TRACE (setup);
            if (! atStart.presetManager.getAvailablePresets().contains (setup))
                continue;
            ASSERT_TRUE (lastPresetFile().replaceWithText (kit));
            KlavorinV2AudioProcessor started;
            ASSERT_TRUE (lastPresetFile().replaceWithText ("Sounds/Startup Sound"));
            KlavorinV2AudioProcessor loaded;
            ASSERT_TRUE (loaded.presetManager.loadPreset (kit, -1));
            for (auto* processor : { &started, &loaded })
                ASSERT_TRUE (processor->presetManager.loadPreset (setup, -1));
            EXPECT_EQ (started.apvts.state.toXmlString(), loaded.apvts.state.toXmlString());
        }
    }
}
