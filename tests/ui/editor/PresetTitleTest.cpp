/*
 * Puts the main panel's preset title through its states and checks the text, the tooltip and the
 * edited mark. The tests write loaded paths, the current scope and the edited flags straight into
 * the panel and the manager, trigger a refresh by hand and read the result back. Two further tests
 * follow a sound selection into the lock step callback, and the manager's preset path into the
 * panel's slot for its scope.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

using namespace MainPanelTest;

using PresetTitle = PanelFixture;

TEST_F (PresetTitle, TheTitleShowsTheLoadedPathOfTheScopeAndItsEditedMark)
{
    auto& p = panel();
    struct Case { Scope scope; int sound; bool kit, sequence, pad; const char* text; const char* tooltip; };
    p.loadedScopePaths[(size_t) Scope::sequence] = "Sequences/Grooves/Half";
    p.loadedScopePaths[(size_t) Scope::setup] = "Setups/Live";
    p.loadedSoundPaths[11] = "Sounds/Bare"; // no folder: shown whole

    // The text shows only the last part of a path while the tooltip keeps it whole:
    // "Sequences/Grooves/Half" reads "Seq / Half". Sound 0 falls back to the browse text, which
    // can still carry the mark.
    const Case cases[] = {
        { Scope::kit, 0, false, false, false, "Kit / Rezade", "Kits/Factory/Originals/Rezade" },
        { Scope::kit, 0, true, false, false, "Kit / Rezade *", "Kits/Factory/Originals/Rezade" },
        { Scope::sequence, 0, false, true, false, "Seq / Half *", "Sequences/Grooves/Half" },
        { Scope::setup, 0, false, true, false, "Setup / Live *", "Setups/Live" },
        { Scope::sound, 0, false, false, true, "Browse Sounds *", "Browse the preset library" },
        { Scope::sound, 11, false, false, true, "Sound / Bare *", "Sounds/Bare" },
        // Outside 0..11 the path is clamped, the mark never shows.
        { Scope::sound, 14, false, false, true, "Sound / Bare", "Sounds/Bare" },
    };

    for (const auto& c : cases)
    {
        p.currentScope = c.scope;
        p.drumPads.selectedSound = c.sound;
        manager().kitDirty = c.kit;
        manager().sequenceDirty = c.sequence;
        // Every pad gets the flag, so for sound 14 the missing mark cannot come from an unedited
        // pad 11.
        for (auto& flag : manager().padDirty)
            flag = c.pad;
        p.updatePresetTitle();
        EXPECT_EQ (title(), c.text);
        EXPECT_EQ (p.presetTitleButton.getTooltip(), c.tooltip) << c.text;
    }

    p.currentScope = Scope::kit;
    p.loadedScopePaths[(size_t) Scope::kit].clear();
    manager().kitDirty = false;
    p.updatePresetTitle();
    EXPECT_EQ (title(), "Browse Kits");
}

TEST_F (PresetTitle, APreviewInTheBrowserTakesOverTheTitle)
{
    auto& p = panel();
    auto& browser = openBrowser();
    const juce::String kick = "Sounds/Factory/Kicks/Kick 01";
    browser.auditionedPath = kick;
    p.updatePresetTitle();
    EXPECT_EQ (title(), "Preview / Kick 01");
    EXPECT_EQ (p.presetTitleButton.getTooltip(), "Previewing " + kick + ". Choose Done to load.");

    // Only the browser's path is cleared; the timer callback has to notice and bring the loaded
    // kit's title back.
    browser.auditionedPath.clear();
    p.timerCallback();
    EXPECT_EQ (title(), "Kit / Rezade");
}

TEST_F (PresetTitle, SelectingASoundKeepsALockStepOnlyOnItsOwnLane)
{
    auto& p = panel();
    std::vector<std::array<int, 3>> sent;
    // The panel's own handler is copied first and called from the recorder, so the panel still
    // reacts while the calls are counted.
    auto forward = p.sequencer.onLockStepSelected;
    p.sequencer.onLockStepSelected = [&] (int pattern, int lane, int step)
    {
        sent.push_back ({ pattern, lane, step });
        forward (pattern, lane, step);
    };

    p.sequencer.selectedLockPattern = 0;
    p.sequencer.selectedLockLane = 2;
    p.sequencer.selectedLockStep = 5;

    // Lane 2 plays sound 2: selecting it re-sends the step after the sound panel moved.
    p.selectSound (2, 2);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent.back(), (std::array<int, 3> { 0, 2, 5 }));
    EXPECT_EQ (p.soundControls.soundIndex, 2);
    EXPECT_EQ (p.soundControls.lockStep, 5);
    EXPECT_EQ (p.lockInspector.step, 5);

    // Sound 4 does not belong to locked lane 2, so the lock is dropped and announced once as -1,
    // -1, -1.
    p.selectSound (4, -1);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent.back(), (std::array<int, 3> { -1, -1, -1 }));
    EXPECT_EQ (p.sequencer.selectedLockStep, -1);
    EXPECT_EQ (p.drumPads.selectedSound, 4);
    EXPECT_EQ (p.sequencer.selectedSound, 4);
    EXPECT_EQ (p.automationEditor.currentSound, 4);
    EXPECT_EQ (p.soundControls.soundIndex, 4);
}

TEST_F (PresetTitle, TheManagersCurrentPresetIsTakenIntoItsScope)
{
    auto& p = panel();
    {
        const juce::ScopedLock lock (manager().presetLock);
        manager().currentPresetPath = "Default";
    }
    p.currentScope = Scope::sequence;
    p.updatePresetList();
    EXPECT_EQ (p.currentScope, Scope::sequence);
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::kit], "Kits/Factory/Originals/Rezade");

    ASSERT_TRUE (manager().saveSound (3, "Loose Clap", false));
    {
        const juce::ScopedLock lock (manager().presetLock);
        manager().currentPresetPath = "Sounds/Loose Clap";
    }
    // The selected sound decides the slot, so it is set before the update: the path lands in slot
    // 3 and the scope moves from sequence to sound.
    p.drumPads.selectedSound = 3;
    p.updatePresetList();
    EXPECT_EQ (p.currentScope, Scope::sound);
    EXPECT_EQ (p.loadedSoundPaths[3], "Sounds/Loose Clap");
    EXPECT_EQ (title(), "Sound / Loose Clap");
}
