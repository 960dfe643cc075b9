/*
 * Checks the panel's side of the preset library window: making and reusing the window, following
 * library changes, saving presets, and keeping or ending a preview. Tests fire the browser's
 * callbacks and the header buttons directly; save dialogs and questions are collected in saves and
 * questions, where the test answers them. A preview lives in two places, the manager's audition
 * and the browser's auditionedPath, which the tests set separately. Order matters around a
 * preview: an edit made before beginAudition belongs to the earlier preset, one made after it to
 * the preview.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

using namespace MainPanelTest;

namespace
{
const juce::String rezade = "Kits/Factory/Originals/Rezade";
using PresetWindow = PanelFixture;
using SavePreset = PanelFixture;
using KeepAudition = PanelFixture;
} // namespace

TEST_F (PresetWindow, OneWindowIsMadeAndKeptAroundTheBrowser)
{
    auto& p = panel();
    auto& browser = openBrowser();
    auto* window = p.presetWindow.get();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Klavorin / Preset Library");
    EXPECT_EQ (window->getComponentID(), "klavorinPresetBrowserWindow");
    EXPECT_EQ (&window->getLookAndFeel(), &p.lookAndFeel);
    EXPECT_EQ (dynamic_cast<OffscreenWindow*> (window)->centredAround, &p);
    EXPECT_EQ (browser.hostWindow.getComponent(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (browser.onAuditionChanged != nullptr);
    EXPECT_TRUE (browser.onKeepEditedAudition != nullptr);
    EXPECT_TRUE (browser.onSaveAuditionCopy != nullptr);
    EXPECT_EQ (browser.soundTargetPad, 0);

    // Hiding does not destroy the window, so the title button must bring back the same object
    // instead of making a second one.
    window->setVisible (false);
    p.drumPads.selectedSound = 4; // not retargeted by reopening
    p.presetTitleButton.onClick();
    EXPECT_EQ (p.presetWindow.get(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (browser.soundTargetPad, 0);
}

TEST_F (PresetWindow, LibraryChangesRewriteOrClearTheLoadedPaths)
{
    auto& p = panel();
    auto& browser = openBrowser();
    // The slots follow Scope: kit, sequence, setup, sound. Sound paths are kept per pad in
    // loadedSoundPaths, so the fourth slot stays empty here.
    p.loadedScopePaths = { "Kits/Drums", "Sequences/S", "Setups/U", "" };
    p.loadedSoundPaths[2] = "Kits/Drums/808";
    // Shares the letters of "Kits/Drums" but is not inside it. A plain prefix match would turn it
    // into "Kits/PercX"; a match has to end at a slash or at the end of the path.
    p.loadedSoundPaths[3] = "Kits/DrumsX";

    browser.onLibraryChanged (KlavorinPresetBrowser::Change::moved, "Kits/Drums", "Kits/Perc");
    EXPECT_EQ (p.loadedScopePaths[0], "Kits/Perc");
    EXPECT_EQ (p.loadedSoundPaths[2], "Kits/Perc/808");
    EXPECT_EQ (p.loadedSoundPaths[3], "Kits/DrumsX");
    EXPECT_EQ (title(), "Kit / Perc");

    // Trashing uses the same matching as a move, but empties the paths: the kit itself and the
    // sound below it go, "Kits/DrumsX" stays.
    browser.onLibraryChanged (KlavorinPresetBrowser::Change::trashed, "Kits/Perc", {});
    EXPECT_EQ (p.loadedScopePaths[0], "");
    EXPECT_EQ (p.loadedSoundPaths[2], "");
    EXPECT_EQ (p.loadedSoundPaths[3], "Kits/DrumsX");

    // Selected only now, after the browser got its callback: the sound query has to look up the
    // selected pad on each call.
    p.drumPads.selectedSound = 3;
    EXPECT_EQ (browser.loadedPathForScope (Scope::sound), "Kits/DrumsX");
    EXPECT_EQ (browser.loadedPathForScope (Scope::sequence), "Sequences/S");
}

TEST_F (PresetWindow, ABredKitForgetsTheKitSetupAndSoundPathsButNotTheSequence)
{
    auto& p = panel();
    auto& browser = openBrowser();
    p.loadedScopePaths = { "Kits/K", "Sequences/S", "Setups/U", "" };
    p.loadedSoundPaths.fill ("Sounds/A");
    p.currentScope = Scope::sequence;

    // Pad 40 is out of range and clamped to the last one, 11. Pad 10 keeps its path, which shows
    // that a bred sound clears a single slot.
    browser.onMorphCommitted (Scope::sound, 40);
    EXPECT_EQ (p.loadedSoundPaths[11], "");
    EXPECT_EQ (p.loadedSoundPaths[10], "Sounds/A");
    EXPECT_EQ (p.currentScope, Scope::sound);

    // A kit replaces every pad's sound, so the sound paths go as well, and the title falls back to
    // the browse text.
    browser.onMorphCommitted (Scope::kit, 0);
    EXPECT_EQ (p.loadedScopePaths, (std::array<juce::String, 4> { "", "Sequences/S", "", "" }));
    EXPECT_EQ (p.loadedSoundPaths[10], "");
    EXPECT_EQ (p.currentScope, Scope::kit);
    EXPECT_EQ (title(), "Browse Kits");
}

TEST_F (PresetWindow, CallbacksOutlivingThePanelDoNothing)
{
    auto& p = panel();
    auto& browser = openBrowser();
    // Copies, not references, so they can still be called after the editor is destroyed below.
    auto load = browser.onLoadPreset;
    auto query = browser.loadedPathForScope;
    auto breed = browser.onConfirmBreed;
    bool called = false;
    editor.reset();

    load (rezade, [&] { called = true; });
    breed (0, [&] { called = true; }, [&] { called = true; });
    EXPECT_EQ (query (Scope::kit), "");
    EXPECT_FALSE (called);
    juce::ignoreUnused (p);
}

//==============================================================================
TEST_F (SavePreset, SaveAsProposesTheLoadedNameAndWritesAUserKit)
{
    auto& p = panel();
    p.saveAsButton.onClick();
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].fields.typeIndex, 0);
    EXPECT_TRUE (saves[0].fields.typeEnabled);
    EXPECT_EQ (saves[0].fields.name, "Rezade");
    // The loaded kit sits in "Factory/Originals", yet that folder is not proposed: the copy goes
    // to the top of the user's kits.
    EXPECT_EQ (saves[0].fields.folder, "");

    saves[0].save ("Rezade");
    EXPECT_TRUE (userFile ("Kits/Rezade").existsAsFile());
    EXPECT_EQ (p.loadedScopePaths[0], "Kits/Rezade");
    EXPECT_EQ (title(), "Kit / Rezade");
    EXPECT_EQ (p.presetTitleButton.getTooltip(), "Kits/Rezade");

    saves[0].save ("B", "Live");
    EXPECT_TRUE (userFile ("Kits/Live/B").existsAsFile());
    EXPECT_TRUE (questions.empty());

    // A name with a slash, an empty name and an existing name all fail alike.
    for (const auto* name : { "A/B", "  ", "Rezade" })
    {
        questions.clear();
        // "Rezade" is taken because the first save above wrote "Kits/Rezade"; saving under a new
        // name does not overwrite.
        saves[0].save (name);
        ASSERT_EQ (questions.size(), 1u) << name;
        EXPECT_EQ (questions[0].question.title, "Could not save preset");
        EXPECT_EQ (questions[0].question.message, "Choose a valid name and an available user preset location.");
    }

    // Cancel writes nothing.
    auto left = saves[0].fields;
    // A valid, unused name, so only the answer 0 can be what keeps the file from being written.
    left.name = "Never";
    saves[0].answer (0, left);
    EXPECT_FALSE (userFile ("Kits/Never").existsAsFile());
}

TEST_F (SavePreset, TheSelectedPadSoundIsSavedFromTheSelectedSound)
{
    auto& p = panel();
    // Picks both the sound that is written and the slot that takes the new path, here 3.
    p.drumPads.selectedSound = 3;
    p.showSavePresetDialog (Scope::sound, "Hand", {});
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].fields.typeIndex, 1);
    EXPECT_EQ (saves[0].fields.folder, "Hand");
    saves[0].save ("Snap", "Hand");
    EXPECT_TRUE (userFile ("Sounds/Hand/Snap").existsAsFile());
    EXPECT_EQ (p.loadedSoundPaths[3], "Sounds/Hand/Snap");
    EXPECT_EQ (p.currentScope, Scope::sound);
}

TEST_F (SavePreset, QuickSaveOverwritesAUserPresetAndAsksForAFactoryOne)
{
    auto& p = panel();
    // A factory kit is never written in place.
    p.saveButton.onClick();
    ASSERT_EQ (saves.size(), 1u);

    saves[0].save ("Mine");
    ASSERT_TRUE (userFile ("Kits/Mine").existsAsFile());
    // Dated back to 1 January 2000 (months count from 0), so the rewrite shows in the year however
    // coarse the file system's time stamps are.
    ASSERT_TRUE (userFile ("Kits/Mine").setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
    setPitch (0, 77.0f);
    EXPECT_TRUE (manager().kitDirty.load());

    saves.clear();
    p.saveButton.onClick();
    EXPECT_TRUE (saves.empty());
    EXPECT_TRUE (questions.empty());
    EXPECT_GT (userFile ("Kits/Mine").getLastModificationTime().getYear(), 2000);
    EXPECT_FALSE (manager().kitDirty.load());

    // A header that lags behind the manager catches up and asks.
    p.loadedScopePaths[0] = "Kits/Other";
    // The manager still has "Kits/Mine" loaded. Saving on the header's word would write to the
    // wrong preset, so the path is corrected and the dialog opens instead.
    p.saveButton.onClick();
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (p.loadedScopePaths[0], "Kits/Mine");
}

TEST_F (SavePreset, AnUneditedPreviewMustBeFinishedFirst)
{
    auto& p = panel();
    auto& browser = openBrowser();
    const auto next = "Kits/Factory/Originals/Rezade";
    ASSERT_TRUE (manager().beginAudition (next, -1));
    browser.auditionedPath = next;

    // Both ways of saving are refused alike, with the message attached to the library window,
    // where Done has to be pressed.
    for (auto* button : { &p.saveButton, &p.saveAsButton })
    {
        questions.clear();
        button->onClick();
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].question.title, "Finish the preset preview");
        EXPECT_EQ (questions[0].question.message, "Choose Done in the preset library to keep the preview before saving.");
        EXPECT_EQ (questions[0].question.attachedTo, p.presetWindow.get());
    }
    EXPECT_TRUE (saves.empty());
    manager().cancelAudition();
}

TEST_F (SavePreset, AnEditedPreviewIsSavedAsACopyAndKept)
{
    auto& p = panel();
    auto& browser = openBrowser();
    ASSERT_TRUE (manager().saveSound (0, "Tick", false));
    // Has to come before beginAudition: flags left set would count as edits of the earlier state
    // and bring up a question when the preview is kept.
    clearEditFlags();

    ASSERT_TRUE (manager().beginAudition ("Sounds/Tick", 2));
    browser.auditionedPath = "Sounds/Tick";
    // This edit is what allows saving; without it the button would ask to finish the preview
    // first.
    setPitch (2, 90.0f);
    ASSERT_TRUE (manager().isAuditionEdited());

    p.saveAsButton.onClick();
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].fields.typeIndex, 1);
    // The preview is of a sound, so the copy can only be saved as a sound.
    EXPECT_FALSE (saves[0].fields.typeEnabled);
    EXPECT_EQ (saves[0].fields.name, "Tick");

    // Cancel leaves the preview running.
    saves[0].answer (0, saves[0].fields);
    EXPECT_NE (std::atomic_load (&manager().audition), nullptr);

    saves[0].save ("Tick Edit");
    EXPECT_TRUE (questions.empty()); // nothing was edited before the preview
    EXPECT_TRUE (userFile ("Sounds/Tick Edit").existsAsFile());
    EXPECT_EQ (std::atomic_load (&manager().audition), nullptr);
    EXPECT_EQ (browser.auditionedPath, "");
    // The preview ran on pad 2, so its slot takes the copy's path. The pad's edited flag is off
    // because the copy on disk now matches what is loaded.
    EXPECT_EQ (p.loadedSoundPaths[2], "Sounds/Tick Edit");
    EXPECT_FALSE (manager().padDirty[2].load());
    EXPECT_EQ (p.currentScope, Scope::sound);
}

TEST_F (SavePreset, WithTheBrowsersContinuationTheCopyIsWrittenAndHandedBack)
{
    auto& browser = openBrowser();
    ASSERT_TRUE (manager().saveSound (0, "Tock", false));
    clearEditFlags();
    manager().kitDirty = true; // not asked here: the browser asked already

    ASSERT_TRUE (manager().beginAudition ("Sounds/Tock", 1));
    browser.auditionedPath = "Sounds/Tock";
    setPitch (1, 91.0f);

    int nextCalls = 0;
    // Given a continuation, the panel only writes the copy and calls it once. Save As in the test
    // above, which has none, also ends the preview and takes the new path.
    browser.onSaveAuditionCopy ([&] { ++nextCalls; });
    ASSERT_EQ (saves.size(), 1u);
    saves[0].save ("Tock Copy");
    EXPECT_EQ (nextCalls, 1);
    EXPECT_TRUE (userFile ("Sounds/Tock Copy").existsAsFile());
    EXPECT_TRUE (questions.empty());
    EXPECT_NE (std::atomic_load (&manager().audition), nullptr); // keeping is the browser's
    manager().cancelAudition();
}

//==============================================================================
TEST_F (KeepAudition, KeepingAsksOnlyWhenThePrePreviewStateWasEdited)
{
    auto& p = panel();
    auto& browser = openBrowser();
    const auto all = manager().getAvailablePresets();
    juce::String other;
    for (const auto& identifier : all)
        if (identifier.startsWith ("Kits/Factory/") && identifier != rezade && manager().getPresetScope (identifier) == Scope::kit)
            other = identifier;
    // The kept preset must differ from the loaded one, or the path check below would pass without
    // any change.
    ASSERT_TRUE (other.isNotEmpty());

    // Unedited before the preview: Done keeps it without a question, marked as edited.
    ASSERT_TRUE (manager().beginAudition (other, -1));
    browser.auditionedPath = other;
    bool done = false;
    browser.onKeepEditedAudition (other, [&] { done = true; });
    EXPECT_TRUE (questions.empty());
    EXPECT_TRUE (done);
    EXPECT_EQ (p.loadedScopePaths[0], other);
    EXPECT_EQ (browser.auditionedPath, "");
    EXPECT_TRUE (manager().kitDirty.load());
    EXPECT_TRUE (title().endsWith (" *"));

    // Edited before the preview: asked; a copy of the earlier kit is written first.
    p.setLoadedPresetPath (Scope::kit, -1, rezade);
    ASSERT_TRUE (manager().loadPreset (rezade, -1));
    // Edited before the preview starts, so the change belongs to the earlier kit and would be lost
    // by keeping the preview.
    setPitch (0, 64.0f);
    ASSERT_TRUE (manager().kitDirty.load());
    ASSERT_TRUE (manager().beginAudition (other, -1));
    browser.auditionedPath = other;

    done = false;
    browser.onKeepEditedAudition (other, [&] { done = true; });
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Unsaved changes before preview");
    EXPECT_EQ (questions[0].question.message, "The preset you were using before this preview has unsaved changes.");
    EXPECT_EQ (questions[0].choiceTexts(), juce::StringArray ({ "Keep Editing", "Discard Previous Changes", "Save Previous Copy" }));
    // Replies are indices into the choices above: 0 is "Keep Editing", which leaves the preview
    // running and the continuation uncalled.
    questions[0].reply (0);
    EXPECT_FALSE (done);
    EXPECT_NE (std::atomic_load (&manager().audition), nullptr);

    // The same question answered again, now with "Save Previous Copy". The name comes from the
    // earlier kit's path: "Rezade" gives "Rezade copy".
    questions[0].reply (2);
    EXPECT_TRUE (userFile ("Kits/Rezade copy").existsAsFile());
    EXPECT_TRUE (done);
    EXPECT_EQ (std::atomic_load (&manager().audition), nullptr);
}

TEST_F (KeepAudition, WithoutAnAuditionNothingIsKept)
{
    auto& p = panel();
    openBrowser();
    EXPECT_FALSE (p.keepEditedAudition ("Kits/Whatever", false));
    EXPECT_EQ (p.loadedScopePaths[0], rezade);

    int nextCalls = 0;
    // With no preview there is nothing to ask, so the continuation runs at once; dropping it would
    // leave the caller waiting.
    p.confirmKeepAudition ([&] { ++nextCalls; });
    EXPECT_EQ (nextCalls, 1);
}

TEST_F (KeepAudition, AnEmptyKitPathNamesTheCopyAfterTheManagersPreset)
{
    auto& p = panel();
    openBrowser();
    ASSERT_TRUE (manager().saveScopedPreset (Scope::kit, "Live/Heavy", false));
    ASSERT_TRUE (manager().loadPreset ("Kits/Live/Heavy", -1));
    // With no path in the header, the name has to come from the manager's preset: the last part of
    // "Kits/Live/Heavy" gives "Heavy copy", placed outside the "Live" folder.
    p.loadedScopePaths[0].clear();
    setPitch (0, 50.0f);
    ASSERT_TRUE (manager().beginAudition (rezade, -1));

    // An empty continuation is allowed, so the reply below must not call it unchecked.
    p.confirmKeepAudition ({});
    ASSERT_EQ (questions.size(), 1u);
    questions[0].reply (2);
    EXPECT_TRUE (userFile ("Kits/Heavy copy").existsAsFile());
    manager().cancelAudition();
}

TEST_F (PresetWindow, ClosingTheEditorEndsThePreviewWithTheWindowFirst)
{
    auto& browser = openBrowser();
    const juce::String kick = "Kits/Factory/Originals/Rezade";
    ASSERT_TRUE (manager().beginAudition (kick, -1));
    browser.auditionedPath = kick;

    // The manager outlives the editor, so a preview left running here would go on with no window
    // to finish it.
    editor.reset();
    EXPECT_EQ (std::atomic_load (&manager().audition), nullptr);
}

TEST_F (PresetWindow, APresetsChangeLeavesPathsInTheFolderOfTheSameName)
{
    auto& p = panel();
    auto& browser = openBrowser();
    p.loadedScopePaths = { "Kits/Drums/Inside", "", "", "" };
    p.loadedSoundPaths[2] = "Kits/Drums";

    // Set before the callback, which reads it. A preset and a folder may share the path
    // "Kits/Drums"; for a preset only the exact path follows, for a folder everything below it
    // does too.
    browser.changedItemIsFolder = false;
    browser.onLibraryChanged (KlavorinPresetBrowser::Change::moved, "Kits/Drums", "Kits/Perc");
    EXPECT_EQ (p.loadedScopePaths[0], "Kits/Drums/Inside");
    EXPECT_EQ (p.loadedSoundPaths[2], "Kits/Perc");

    browser.onLibraryChanged (KlavorinPresetBrowser::Change::trashed, "Kits/Drums", {});
    EXPECT_EQ (p.loadedScopePaths[0], "Kits/Drums/Inside");
}
