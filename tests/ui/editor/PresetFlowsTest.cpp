/*
 * Follows presets through the main panel: stepping through the listing, loading with a question
 * about unsaved edits, saving a copy first, and keeping track of which path is loaded in each
 * scope. The tests set the manager's edit flags by hand, call the panel, and then answer the
 * recorded question with 0 for cancel, 1 for discard or 2 for save a copy. Results are read from
 * the loaded paths, the title and the files in the user library.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

using namespace MainPanelTest;

namespace
{
// The kit loaded when the processor starts, and so the starting point for the steps below.
const juce::String rezade = "Kits/Factory/Originals/Rezade";

class PresetFlows : public PanelFixture
{
protected:
    // Keeps the manager's order, which is the order the panel steps in. The folder alone is not
    // enough, since a setup file can lie under "Kits/" too, so the scope is checked as well.
    juce::StringArray kits()
    {
        juce::StringArray result;
        for (const auto& identifier : manager().getAvailablePresets())
            if (identifier.startsWith ("Kits/") && manager().getPresetScope (identifier) == Scope::kit)
                result.add (identifier);
        return result;
    }

    // A missing preset fails the test at once and yields an empty string, so the caller can still
    // return.
    juce::String firstOf (const juce::String& prefix)
    {
        for (const auto& identifier : manager().getAvailablePresets())
            if (identifier.startsWith (prefix))
                return identifier;
        ADD_FAILURE() << prefix;
        return {};
    }

    juce::String loadedKit() { return panel().loadedScopePaths[(size_t) Scope::kit]; }
};
} // namespace

TEST_F (PresetFlows, StepsThroughTheKitsOfTheListingWithoutWrapping)
{
    auto& p = panel();
    const auto all = kits();
    const int index = all.indexOf (rezade);
    ASSERT_GE (index, 0);

    p.navigatePreset (1);
    EXPECT_TRUE (questions.empty());
    // Guards the index used next: the starting kit must not be the last of the listing.
    ASSERT_LT (index + 1, all.size());
    EXPECT_EQ (loadedKit(), all[index + 1]);
    EXPECT_EQ (title(), "Kit / " + all[index + 1].fromLastOccurrenceOf ("/", false, false));

    // Only records the path and loads nothing, which is enough to stand at the end of the list.
    // The sound index is -1 because a kit belongs to no single pad.
    p.setLoadedPresetPath (Scope::kit, -1, all[all.size() - 1]);
    p.navigatePreset (1);
    // Stepping forward from the last kit stays there rather than wrapping to the first.
    EXPECT_EQ (loadedKit(), all[all.size() - 1]);
    p.navigatePreset (-1);
    EXPECT_EQ (loadedKit(), all[all.size() - 2]);

    // With nothing loaded, back takes the last kit and forward the first.
    p.loadedScopePaths[(size_t) Scope::kit].clear();
    p.navigatePreset (-1);
    EXPECT_EQ (loadedKit(), all[all.size() - 1]);
    p.loadedScopePaths[(size_t) Scope::kit].clear();
    p.navigatePreset (1);
    EXPECT_EQ (loadedKit(), all[0]);
}

TEST_F (PresetFlows, ASetupKeptInTheKitsFolderIsASetupCandidateOnly)
{
    auto& p = panel();
    ASSERT_TRUE (manager().saveScopedPreset (Scope::setup, "Stage", false));
    // Puts a file that holds a setup into the kits folder, so folder and content disagree and the
    // test can show that the content decides.
    ASSERT_TRUE (userFile ("Setups/Stage").copyFileTo (userFile ("Kits/Aaa Stage")));
    // With the flags down, stepping loads at once instead of stopping at a question.
    clearEditFlags();

    p.loadedScopePaths[(size_t) Scope::kit].clear();
    p.navigatePreset (1);
    EXPECT_EQ (loadedKit(), kits()[0]);
    EXPECT_NE (loadedKit(), "Kits/Aaa Stage");

    // Stepping follows the current scope, so the same file now counts as a candidate.
    p.currentScope = Scope::setup;
    p.loadedScopePaths[(size_t) Scope::setup].clear();
    p.navigatePreset (1);
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::setup], "Kits/Aaa Stage");
    EXPECT_EQ (p.currentScope, Scope::setup);
}

TEST_F (PresetFlows, UnsavedEditsAreAskedAboutForTheScopeBeingLoaded)
{
    auto& p = panel();
    const auto next = kits()[kits().indexOf (rezade) + 1];
    manager().kitDirty = true;

    // A sequence load does not ask about kit edits.
    const auto sequence = firstOf ("Sequences/Factory/");
    p.loadPresetWithConfirmation (sequence, 0, {});
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::sequence], sequence);
    EXPECT_EQ (title(), "Seq / " + sequence.fromLastOccurrenceOf ("/", false, false));
    // Raised again, so the next check does not depend on what the sequence load did to the flag.
    manager().kitDirty = true;

    bool done = false;
    p.loadPresetWithConfirmation (next, 0, [&] { done = true; });
    ASSERT_EQ (questions.size(), 1u);
    // A reference into the vector: it holds only until questions grows or is cleared, so it is not
    // used after the clear below.
    const auto& asked = questions[0];
    EXPECT_EQ (asked.question.title, "Load another kit?");
    EXPECT_EQ (asked.question.message, "Loading this kit will replace unsaved edits.");
    EXPECT_EQ (asked.choiceTexts(), juce::StringArray ({ "Cancel", "Discard edits & load", "Save copy & load" }));
    EXPECT_EQ (asked.question.choices[0].key, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (asked.question.attachedTo, &p);

    // Cancelling neither loads the kit nor runs the completion callback.
    asked.reply (0);
    EXPECT_FALSE (done);
    EXPECT_EQ (loadedKit(), rezade);

    // Answers the same record a second time. The copy is named after the loaded kit, and only then
    // does the next kit replace it.
    asked.reply (2);
    EXPECT_TRUE (done);
    EXPECT_TRUE (userFile ("Kits/Rezade copy").existsAsFile());
    EXPECT_EQ (loadedKit(), next);

    // A setup asks when either the kit or the sequence was edited.
    ASSERT_TRUE (manager().saveScopedPreset (Scope::setup, "Gig", false));
    clearEditFlags();
    // Only the sequence is marked here, which is already enough for a setup, since it replaces kit
    // and sequence together.
    manager().sequenceDirty = true;
    questions.clear();
    p.loadPresetWithConfirmation ("Setups/Gig", 0, {});
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Load another setup?");
    questions[0].reply (1);
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::setup], "Setups/Gig");
    // The kit now comes from the setup, so the path of the earlier kit no longer applies and is
    // emptied.
    EXPECT_EQ (loadedKit(), "");
    EXPECT_EQ (p.currentScope, Scope::setup);
}

TEST_F (PresetFlows, ASoundAsksOnlyAboutItsOwnPadAndSavesCopiesUnderFreshNames)
{
    auto& p = panel();
    ASSERT_TRUE (manager().saveSound (0, "Thump", false));
    clearEditFlags();
    // The edit is on pad 5 while the load goes to pad 3, so nothing would be lost and no question
    // may come.
    manager().padDirty[5] = true;

    p.loadPresetWithConfirmation ("Sounds/Thump", 3, {});
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (p.loadedSoundPaths[3], "Sounds/Thump");
    EXPECT_EQ (p.currentScope, Scope::sound);

    // The second round finds "Clap copy" already taken and must number its copy instead of
    // overwriting the first.
    for (const auto* expected : { "Sounds/Clap copy", "Sounds/Clap copy 2" })
    {
        // Set in each round, because the load at the end of the first one put another sound on
        // this pad.
        processor->sounds[3].name = "Clap";
        manager().padDirty[3] = true;
        questions.clear();
        p.loadPresetWithConfirmation ("Sounds/Thump", 3, {});
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].question.title, "Load another sound?");
        questions[0].reply (2);
        EXPECT_TRUE (userFile (expected).existsAsFile()) << expected;
    }
}

TEST_F (PresetFlows, AnUnsavedKitWithoutANameIsCopiedAsKitCopy)
{
    auto& p = panel();
    // "Default" does not name a kit to copy from, so the copy falls back to the plain word "Kit".
    p.loadedScopePaths[(size_t) Scope::kit] = "Default";
    manager().kitDirty = true;
    p.loadPresetWithConfirmation (rezade, 0, {});
    ASSERT_EQ (questions.size(), 1u);
    questions[0].reply (2);
    EXPECT_TRUE (userFile ("Kits/Kit copy").existsAsFile());
}

TEST_F (PresetFlows, AFailedLoadIsReportedAndChangesNothing)
{
    auto& p = panel();
    bool done = false;
    // A sound preset needs a sound to go onto.
    p.loadPresetWithConfirmation (firstOf ("Sounds/Factory/"), -1, [&] { done = true; });
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Could not load preset");
    EXPECT_EQ (questions[0].question.message, "The selected preset could not be loaded.");
    // The completion callback belongs to a successful load, so a failure must not run it, and the
    // title keeps the old kit.
    EXPECT_FALSE (done);
    EXPECT_EQ (title(), "Kit / Rezade");

    // An identifier without a scope is ignored.
    questions.clear();
    p.loadPresetWithConfirmation ("Kits/Nowhere", 0, [&] { done = true; });
    EXPECT_TRUE (questions.empty());
    EXPECT_FALSE (done);
}

TEST_F (PresetFlows, ABreedQuestionEndsThePreviewFirstAndAppliesOnlyOnConsent)
{
    auto& p = panel();
    manager().kitDirty = true;
    int beforeAsking = 0, applied = 0;
    // The flag true selects the wording for a breed. Of the two callbacks, the first applies the
    // breed and the second runs before the question is put.
    p.confirmPresetReplacement (Scope::kit, 0, true, [&] { ++applied; }, [&] { ++beforeAsking; });
    ASSERT_EQ (questions.size(), 1u);
    // Already 1 although nothing has been answered: the preview ends when the question appears,
    // not when it is answered.
    EXPECT_EQ (beforeAsking, 1);
    EXPECT_EQ (questions[0].question.title, "Apply this breed?");
    EXPECT_EQ (questions[0].question.message, "Applying this breed will replace unsaved kit edits.");
    EXPECT_EQ (questions[0].choiceTexts(), juce::StringArray ({ "Cancel", "Discard edits & apply", "Save copy & apply" }));
    questions[0].reply (0);
    EXPECT_EQ (applied, 0);
    questions[0].reply (1);
    EXPECT_EQ (applied, 1);

    // Nothing unsaved: applied at once, no question, nothing before it.
    clearEditFlags();
    questions.clear();
    p.confirmPresetReplacement (Scope::kit, 0, true, [&] { ++applied; }, [&] { ++beforeAsking; });
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (applied, 2);
    // Still 1 from the first call, since without a question there is nothing to prepare for.
    EXPECT_EQ (beforeAsking, 1);
}

TEST_F (PresetFlows, LoadedPathsFollowWhatALoadReplaced)
{
    auto& p = panel();
    p.loadedSoundPaths.fill ("Sounds/A");
    // The slots follow the numeric order of Scope, the same one the checks below use as index.
    p.loadedScopePaths = { "Kits/K", "Sequences/S", "Setups/U", "" };

    // A sequence leaves the pads alone, so their paths stay, and so does the path of the setup.
    p.setLoadedPresetPath (Scope::sequence, -1, "Sequences/T");
    EXPECT_EQ (p.loadedSoundPaths[0], "Sounds/A");
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::setup], "Setups/U");

    // A kit replaces the sounds on the pads, so their paths are emptied together with that of the
    // setup; the sequence is untouched.
    p.setLoadedPresetPath (Scope::kit, -1, "Kits/L");
    EXPECT_EQ (p.loadedSoundPaths[11], "");
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::setup], "");
    EXPECT_EQ (p.loadedScopePaths[(size_t) Scope::sequence], "Sequences/T");

    // A sound index past the end is clamped to the last pad: 20 becomes 11.
    p.setLoadedPresetPath (Scope::sound, 20, "Sounds/B");
    EXPECT_EQ (p.loadedSoundPaths[11], "Sounds/B");

    // setPresetPath clamps in the same way, 14 to 11, but is narrower: setting a kit path through
    // it leaves the pads' paths in place.
    p.setPresetPath (Scope::sound, 14, "Sounds/C");
    EXPECT_EQ (p.loadedSoundPaths[11], "Sounds/C");
    p.setPresetPath (Scope::kit, 0, "Kits/M");
    EXPECT_EQ (p.loadedSoundPaths[11], "Sounds/C");
    EXPECT_EQ (p.currentScope, Scope::kit);
}
