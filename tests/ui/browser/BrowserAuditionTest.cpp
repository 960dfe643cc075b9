/*
 * Drives the preset browser through clicks, edits, closings and button presses, and reads the
 * outcome from the live pitch, the labels and the recorded callbacks. The pitch tells which state
 * is in force: 50 before any preview, 20 or 80 for the two kits, and another value such as 30 for
 * an edit made during a preview. Questions are collected instead of shown, and a test answers one
 * by passing reply the result number of a choice. Owner callbacks are recorded too, so a test
 * decides when a save or load counts as finished.
 */
#include "tests/ui/browser/BrowserTestSupport.h"

using namespace BrowserTest;

// Two user kits that differ in pad 1's pitch, on a state whose pitch is neither.
class BrowserAuditionTest : public BrowserFixture
{
protected:
    // The pitch is set after both saves, so the state to restore is 50 and differs from either
    // kit. The dirty flags are cleared last, so each test starts from a kit and pads marked
    // unedited.
    void SetUp() override
    {
        BrowserFixture::SetUp();
        saveKit ("First", 20.0f);
        saveKit ("Second", 80.0f);
        setPitch (0, 50.0f);
        manager().kitDirty = false;
        for (auto& flag : manager().padDirty)
            flag = false;
    }
};

TEST_F (BrowserAuditionTest, ClickingPreviewsAndClickingAnotherRowRestoresFirst)
{
    auto& b = makeBrowser();

    clickRow ("Kits/First");
    EXPECT_EQ (b.auditionedPath, "Kits/First");
    // The preview changes the live parameters, so it can be read back from the processor's state.
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
    EXPECT_EQ (b.previewLabel.getText(), "First");
    EXPECT_EQ (b.previewLabel.getTooltip(), "Kits/First");
    EXPECT_EQ (b.headingLabel.getText(), "PREVIEWING");
    EXPECT_EQ (auditionChanges, 1);

    // The same row again neither restarts nor reloads.
    clickRow ("Kits/First");
    EXPECT_EQ (auditionChanges, 1);

    clickRow ("Kits/Second");
    // The first preview was not edited, so it gives way without a question.
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (b.auditionedPath, "Kits/Second");
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);

    b.cancelPreviews();
    // Back to 50, not 20: the state kept for restoring dates from before the first preview and is
    // not replaced when a second one follows.
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_EQ (b.previewLabel.getText(), "Click to preview, double-click to load");
    EXPECT_EQ (b.headingLabel.getText(), "PRESETS");
}

TEST_F (BrowserAuditionTest, AnEditedPreviewAsksBeforeItIsReplaced)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    // Moving away from the kit's 20 is what turns the preview into an edited one.
    setPitch (0, 30.0f);

    clickRow ("Kits/Second");
    ASSERT_EQ (questions.size(), 1u);
    const auto& q = questions[0];
    EXPECT_EQ (q.question.title, "Unsaved preview edits");
    EXPECT_EQ (q.question.message, "You changed First while previewing it.");
    EXPECT_EQ (q.question.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (q.choiceTexts(), juce::StringArray ({ "Keep Editing", "Discard Changes", "Save a Copy" }));
    // The results, not the button order, carry the meaning: 0 keeps editing, 1 discards, 2 saves a
    // copy. Escape is tied to 0, so dismissing the question loses nothing.
    EXPECT_EQ (q.question.choices[0].result, 0);
    EXPECT_EQ (q.question.choices[0].key, juce::KeyPress (juce::KeyPress::escapeKey));

    // Keep Editing leaves the knob and the preview alone.
    q.reply (0);
    EXPECT_EQ (b.auditionedPath, "Kits/First");
    EXPECT_NEAR (pitchOf (0), 30.0f, 1.0e-3f);

    // Discard restores the state from before the first preview, then previews the second.
    clickRow ("Kits/Second");
    ASSERT_EQ (questions.size(), 2u);
    int restoredPitchSeen = -1;
    // Catches the moment between the two previews, when no path is auditioned. The final pitch of
    // 80 alone could not show that 50 was restored on the way; -1 would mean the callback never
    // saw that moment.
    b.onAuditionChanged = [&] { if (b.auditionedPath.isEmpty()) restoredPitchSeen = (int) std::lround (pitchOf (0)); };
    questions[1].reply (1);
    EXPECT_EQ (restoredPitchSeen, 50);
    EXPECT_EQ (b.auditionedPath, "Kits/Second");
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);
}

TEST_F (BrowserAuditionTest, SavingACopyContinuesOnlyAfterTheSave)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    setPitch (0, 30.0f);
    clickRow ("Kits/Second");
    ASSERT_EQ (questions.size(), 1u);

    // Result 2 hands the owner a continuation, held in pendingCopy, and the browser waits for it.
    questions[0].reply (2);
    ASSERT_NE (pendingCopy, nullptr);
    // Until the owner saved, the edited preview keeps running.
    EXPECT_EQ (b.auditionedPath, "Kits/First");
    EXPECT_NEAR (pitchOf (0), 30.0f, 1.0e-3f);

    // Stands for the owner reporting that the copy is saved; the move to the second kit happens
    // inside this call.
    pendingCopy();
    EXPECT_EQ (b.auditionedPath, "Kits/Second");
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);
}

TEST_F (BrowserAuditionTest, WithoutTheCopyCallbackTheQuestionHasTwoButtons)
{
    Options options;
    // With no owner able to save a copy, the third choice is left out and the results of the other
    // two still apply.
    options.withCopy = false;
    makeBrowser (options);
    clickRow ("Kits/First");
    setPitch (0, 30.0f);
    clickRow ("Kits/Second");
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].choiceTexts(), juce::StringArray ({ "Keep Editing", "Discard Changes" }));
}

TEST_F (BrowserAuditionTest, AnUnreadablePresetWarnsAndLeavesThePreviewPlaying)
{
    // Well-formed XML with the wrong root element, so the failure comes from its content and not
    // from a missing file.
    PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Broken.xml").replaceWithText ("<Other type=\"scopedKit\"/>");
    auto& b = makeBrowser();
    clickRow ("Kits/First");

    // Not listed as a kit (its root is no plug-in state), so it reaches the list only as a stale row.
    b.visiblePresets.add ("Kits/Broken");
    clickRow ("Kits/Broken");
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Could not update the preset library");
    EXPECT_TRUE (questions[0].question.isMessageBox);
    // The running preview survives the failed one: the pitch is still 20, neither restored to 50
    // nor changed.
    EXPECT_EQ (b.auditionedPath, "Kits/First");
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
}

TEST_F (BrowserAuditionTest, HidingTheWindowEndsAnUneditedPreviewSilently)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    // The browser listens to its window, so hiding it directly ends the preview without a button
    // press.
    window->setVisible (false);
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    EXPECT_TRUE (questions.empty());
}

TEST_F (BrowserAuditionTest, ClosingWithEditsBringsTheWindowBackAndAsks)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    setPitch (0, 30.0f);

    window->setVisible (false);
    // The window is already visible again when setVisible returns, so the edits stay in reach
    // while the question is open.
    EXPECT_TRUE (window->isVisible());
    ASSERT_EQ (questions.size(), 1u);

    questions[0].reply (0);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (b.auditionedPath, "Kits/First");

    // The cancel button leads to the same question; this time the edits are discarded, which lets
    // the window close and brings back 50.
    b.cancelButton.onClick();
    ASSERT_EQ (questions.size(), 2u);
    questions.back().reply (1);
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
}

TEST_F (BrowserAuditionTest, AnEditedSoundPreviewKeepsItsPad)
{
    saveSound ("Thud", 10.0f);
    auto& b = makeBrowser();
    // Type 2 lists the sounds; the browser starts on type 1, the kits.
    selectType (2);
    b.setSoundTarget (2, "Snare");
    clickRow ("Sounds/Thud");
    EXPECT_NEAR (pitchOf (2), 10.0f, 1.0e-3f);
    setPitch (2, 12.0f);

    // The edit to 12 lives on pad 2, so a new target must not move the preview or its restore to
    // pad 5. The heading counts pads from 1, hence PAD 3 for index 2.
    b.setSoundTarget (5, "Tom Low");
    EXPECT_EQ (b.soundTargetPad, 2);
    EXPECT_EQ (b.headingLabel.getText(), "PREVIEWING ON PAD 3 / Snare");
    EXPECT_EQ (b.auditionedPath, "Sounds/Thud");
}

TEST_F (BrowserAuditionTest, ChangingTheTypeWithEditsAsksAndKeepEditingStaysOnTheType)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    setPitch (0, 30.0f);

    selectType (2);
    ASSERT_EQ (questions.size(), 1u);
    // The box returns to the kits while the question is open, so it does not show a type that has
    // not been accepted.
    EXPECT_EQ (b.typeBox.getSelectedId(), 1);
    questions[0].reply (0);
    EXPECT_EQ (b.typeBox.getSelectedId(), 1);
    EXPECT_EQ (b.lastTypeId, 1);

    selectType (2);
    // Discarding carries out the postponed change: the preview is undone first and the type then
    // becomes 2.
    questions.back().reply (1);
    EXPECT_EQ (b.typeBox.getSelectedId(), 2);
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
}

//==============================================================================
TEST_F (BrowserAuditionTest, DoubleClickingThePreviewedRowLoadsItAfterRestoring)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");

    float pitchAtLoad = -1.0f;
    // Records the pitch at the moment of the call. A value of 50 proves that the preview was
    // undone before the owner loads; 20 would mean the load began on top of it.
    b.onLoadPreset = [&] (juce::String path, std::function<void()>) { loads.add (path); pitchAtLoad = pitchOf (0); };
    presetModel().listBoxItemDoubleClicked (rowOf ("Kits/First"), click (40.0f, 2));
    EXPECT_EQ (loads, juce::StringArray ("Kits/First"));
    EXPECT_NEAR (pitchAtLoad, 50.0f, 1.0e-3f);
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_TRUE (keeps.isEmpty());
}

TEST_F (BrowserAuditionTest, DoubleClickingAnEditedPreviewAsksTheOwnerToKeepIt)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    setPitch (0, 30.0f);

    // Restoring and loading afresh would lose the edit to 30, so the path goes to the keep
    // callback and the edited state stays in force.
    presetModel().listBoxItemDoubleClicked (rowOf ("Kits/First"), click (40.0f, 2));
    EXPECT_EQ (keeps, juce::StringArray ("Kits/First"));
    EXPECT_TRUE (loads.isEmpty());
    EXPECT_EQ (b.auditionedPath, "Kits/First");
    EXPECT_NEAR (pitchOf (0), 30.0f, 1.0e-3f);
}

TEST_F (BrowserAuditionTest, ReturnLoadsTheRow)
{
    makeBrowser();
    presetModel().returnKeyPressed (rowOf ("Kits/Second"));
    EXPECT_EQ (loads, juce::StringArray ("Kits/Second"));
    // Row -1 names no preset and is ignored, so the list of loads keeps its single entry.
    presetModel().returnKeyPressed (-1);
    EXPECT_EQ (loads.size(), 1);
}

TEST_F (BrowserAuditionTest, DoneWithOnlyASelectionClosesAndLoadsNothing)
{
    auto& b = makeBrowser();
    // Selecting a row is not a click on it, so no preview starts and Done has nothing to load.
    selectPreset ("Kits/Second");
    b.doneButton.onClick();
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (loads.isEmpty());
}

TEST_F (BrowserAuditionTest, DoneDuringAPreviewLoadsItAndHidesTheWindowWhenTheOwnerIsDone)
{
    auto& b = makeBrowser();
    clickRow ("Kits/Second");
    b.doneButton.onClick();
    EXPECT_EQ (loads, juce::StringArray ("Kits/Second"));
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    // The window waits for the owner's done callback, since the load may still be in progress.
    EXPECT_TRUE (window->isVisible());

    ASSERT_NE (lastDone, nullptr);
    lastDone();
    EXPECT_FALSE (window->isVisible());

    // A done that arrives after the window is gone does nothing.
    window->setVisible (true);
    clickRow ("Kits/First");
    b.doneButton.onClick();
    // The listener is removed before the window goes, so the browser gets no notice of the
    // deletion and the late callback has to cope by itself.
    window->removeComponentListener (&b);
    window.reset();
    lastDone();
}

TEST_F (BrowserAuditionTest, CancelEndsThePreviewAndHides)
{
    auto& b = makeBrowser();
    clickRow ("Kits/Second");
    b.cancelButton.onClick();
    // Unlike Done, Cancel undoes the preview and hides the window at once, with no load to wait
    // for.
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    EXPECT_TRUE (loads.isEmpty());
}

TEST_F (BrowserAuditionTest, SaveAsPassesTheTypeAndTheUserFolderAndLeavesThePreview)
{
    // Saved first so that the folder Drums exists and can be selected.
    saveKit ("Drums/Inner");
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    selectFolder ("User/Drums");

    b.saveAsButton.onClick();
    ASSERT_EQ (saveAsCalls.size(), 1u);
    EXPECT_EQ (saveAsCalls[0].first, Scope::kit);
    // The owner gets the folder without the leading User, which belongs to the browser's tree.
    EXPECT_EQ (saveAsCalls[0].second, "Drums");
    EXPECT_EQ (b.auditionedPath, "Kits/First");
}

TEST_F (BrowserAuditionTest, DestroyingTheBrowserEndsThePreviewSilently)
{
    auto& b = makeBrowser();
    clickRow ("Kits/First");
    setPitch (0, 30.0f);
    // Taken just before the destruction, so the comparison below covers that step alone.
    const int changes = auditionChanges;
    // The window outlives the browser here and must not call a listener that has been destroyed.
    window->removeComponentListener (&b);
    browser.reset();
    // Even an edited preview is undone without a question, because no browser would remain to act
    // on the answer.
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    EXPECT_EQ (auditionChanges, changes);
    EXPECT_TRUE (questions.empty());
}
