/*
 * Drives the browser's breed controls: two presets fill slots A and B, a fader blends them into
 * the live state, and the blend ends by Done, by Cancel or by another action that displaces it.
 * The checks mostly read pad pitches, indexed from 0, since the parents are saved with different
 * pitches. Results also land in the fixture's shared records: questions for dialogs, morphCommits
 * for applied breeds, pendingApply and pendingCancel for an owner that confirms first. A browser
 * must be made before parents are chosen, and a sound breed needs its type and target pad set
 * before that.
 */
#include "tests/ui/browser/BrowserTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"

using namespace BrowserTest;

// Two user kits and two user sounds that differ in pad 1's pitch, on a state whose pitch is
// neither; pad 2 keeps one pitch everywhere.
class BrowserBreedingTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Set before the kits are saved, so both carry 40 at index 1 and a blend of them has to
        // leave that pad at 40 wherever the fader stands.
        setPitch (1, 40.0f);
        saveKit ("Parent A", 20.0f);
        saveKit ("Parent B", 80.0f);
        saveSound ("Low", 10.0f);
        saveSound ("High", 90.0f);
        // Set after the last save. A restored pad 0 reads 50, which cannot be mistaken for a kit
        // parent at 20 or 80 or a sound parent at 10 or 90.
        setPitch (0, 50.0f);
        setPitch (1, 40.0f);
        // Cleared last, so a dirty flag that a test finds set comes from that test's own actions.
        manager().kitDirty = false;
        for (auto& flag : manager().padDirty)
            flag = false;
    }

    // Needs a browser from makeBrowser(). The second click fills the pair and so starts the blend;
    // both parents must be of the type the browser shows.
    void chooseParents (const juce::String& a, const juce::String& b)
    {
        selectPreset (a);
        browser->setAButton.onClick();
        selectPreset (b);
        browser->setBButton.onClick();
    }

    // The synchronous notification runs the slider's listeners before this returns, so a test can
    // read the blended pitch on its next line. 0 is all A and 100 is all B.
    void moveFader (double value) { browser->morphAmount.setValue (value, juce::sendNotificationSync); }
};

TEST_F (BrowserBreedingTest, SettingBothSlotsStartsTheBlendAndTheFaderFollows)
{
    auto& b = makeBrowser();
    selectPreset ("Kits/Parent A");
    b.setAButton.onClick();
    // One filled slot is not a pair, so nothing blends yet and the live pitch stays at 50.
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_EQ (b.slotALabel.getText(), "Parent A");
    EXPECT_EQ (b.slotALabel.getTooltip(), "Parent A");
    EXPECT_EQ (b.slotAKind.getText(), "Kit");
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);

    selectPreset ("Kits/Parent B");
    b.setBButton.onClick();
    EXPECT_TRUE (b.morphPreviewing);
    EXPECT_TRUE (b.morphAmount.isEnabled());
    EXPECT_EQ (b.breedStatus.getText(), "Auditioning the breed");
    EXPECT_EQ (b.headingLabel.getText(), "PREVIEWING");
    // Strict bounds show that both parents contribute, without tying the test to an exact blended
    // pitch at the fader's starting position.
    EXPECT_GT (pitchOf (0), 20.0f);
    EXPECT_LT (pitchOf (0), 80.0f);

    moveFader (0.0);
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
    // The readout gives A's share first, so the fader's 0 reads 100 / 0.
    EXPECT_EQ (b.hybridReadout.getText(), "100 / 0");
    moveFader (100.0);
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);
    EXPECT_EQ (b.hybridReadout.getText(), "0 / 100");
    EXPECT_NEAR (pitchOf (1), 40.0f, 1.0e-3f);
    EXPECT_TRUE (questions.empty());
}

TEST_F (BrowserBreedingTest, CancelRestoresWhatTheBreedChangedAndKeepsHandMoves)
{
    auto& b = makeBrowser();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    moveFader (30.0);

    // A hand move during the preview is overwritten by the next fader move but is what Cancel restores.
    setPitch (0, 65.0f);
    // This writes A's 20 over the hand-set 65. The preview has to take note of the 65 before
    // overwriting it, or Cancel would go back to the older 50.
    moveFader (0.0);
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
    EXPECT_TRUE (manager().padDirty[0]);

    b.cancelButton.onClick();
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_FALSE (manager().morphPreview.has_value());
    EXPECT_NEAR (pitchOf (0), 65.0f, 1.0e-3f);
    EXPECT_FALSE (window->isVisible());
    // The slots stay for the next time.
    EXPECT_EQ (b.morphSlotA, "Kits/Parent A");
    EXPECT_EQ (b.breedStatus.getText(), "Move the fader to audition the blend");
}

TEST_F (BrowserBreedingTest, DoneAppliesTheBreedAndTellsTheOwner)
{
    auto& b = makeBrowser();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    moveFader (100.0);

    b.doneButton.onClick();
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);
    EXPECT_TRUE (manager().kitDirty);
    EXPECT_TRUE (manager().padDirty[0]);
    ASSERT_EQ (morphCommits.size(), 1u);
    EXPECT_EQ (morphCommits[0].first, Scope::kit);
    EXPECT_FALSE (window->isVisible());
    // Applying a breed is reported through morphCommits alone and does not count as loading a
    // preset.
    EXPECT_TRUE (loads.isEmpty());
}

TEST_F (BrowserBreedingTest, AKitBreedIsConfirmedByTheOwnerWhoMayEndThePreviewFirst)
{
    Options options;
    // With this option Done commits nothing by itself. It hands the owner two callbacks, one to
    // apply and one to cancel, and waits.
    options.withConfirmBreed = true;
    auto& b = makeBrowser (options);
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    moveFader (0.0);

    b.doneButton.onClick();
    ASSERT_NE (pendingApply, nullptr);
    EXPECT_TRUE (morphCommits.empty());

    // The owner ends the preview before it asks, then the user goes ahead.
    pendingCancel();
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    // The preview is already over and the pad is back at 50, yet applying still gives A's 20. The
    // breed to apply must therefore outlive the preview.
    pendingApply();
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
    ASSERT_EQ (morphCommits.size(), 1u);
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_FALSE (window->isVisible());

    // After the browser is gone the answers do nothing.
    window->setVisible (true);
    moveFader (50.0);
    b.doneButton.onClick();
    // b refers to the object that the next line destroys. It has to leave the window's listener
    // list first, or the window would keep a dangling pointer, and b must not be used afterwards.
    window->removeComponentListener (&b);
    browser.reset();
    pendingApply();
    pendingCancel();
    EXPECT_EQ (morphCommits.size(), 1u);
}

TEST_F (BrowserBreedingTest, ASoundBreedTouchesOnlyTheTargetPad)
{
    auto& b = makeBrowser();
    // Type 2 lists sounds. A sound breed works on one pad, so the target is set before the parents
    // are chosen.
    selectType (2);
    b.setSoundTarget (3, "Clap");
    setPitch (3, 55.0f);
    const float padOne = pitchOf (0);

    chooseParents ("Sounds/Low", "Sounds/High");
    EXPECT_EQ (b.slotAKind.getText(), "Sound");
    moveFader (100.0);
    EXPECT_NEAR (pitchOf (3), 90.0f, 1.0e-3f);
    EXPECT_NEAR (pitchOf (0), padOne, 1.0e-3f);

    b.doneButton.onClick();
    ASSERT_EQ (morphCommits.size(), 1u);
    EXPECT_EQ (morphCommits[0].first, Scope::sound);
    // For a sound the commit's second value is the target pad's index.
    EXPECT_EQ (morphCommits[0].second, 3);
    EXPECT_TRUE (manager().padDirty[3]);
    EXPECT_FALSE (manager().padDirty[0]);
}

TEST_F (BrowserBreedingTest, RetargetingTheSoundDropsTheBreed)
{
    auto& b = makeBrowser();
    selectType (2);
    b.setSoundTarget (3, "Clap");
    setPitch (3, 55.0f);
    chooseParents ("Sounds/Low", "Sounds/High");
    moveFader (100.0);

    // The blend had put High's 90 on pad 3. Moving the target has to give that pad its 55 back,
    // not leave the blend behind.
    b.setSoundTarget (4, "Snare 2");
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_NEAR (pitchOf (3), 55.0f, 1.0e-3f);
}

TEST_F (BrowserBreedingTest, ChangingTheTypeDiscardsTheBreedAndHidesTheControls)
{
    auto& b = makeBrowser();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    moveFader (0.0);

    // Unlike Cancel, which keeps the slots, a change of type empties both, because the old parents
    // do not belong to the new type.
    selectType (3);
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
    EXPECT_FALSE (b.setAButton.isVisible());
    EXPECT_FALSE (b.morphAmount.isVisible());
    EXPECT_TRUE (b.morphSlotA.isEmpty());
    EXPECT_TRUE (b.morphSlotB.isEmpty());
}

TEST_F (BrowserBreedingTest, ParentsOfTheWrongTypeReportTheError)
{
    auto& b = makeBrowser();
    // Written directly so that a sound parent meets a kit parent while kits are shown.
    b.morphSlotA = "Sounds/Low";
    selectPreset ("Kits/Parent B");
    b.setBButton.onClick();
    EXPECT_FALSE (b.morphPreviewing);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Could not update the preset library");
    EXPECT_EQ (b.morphSlotA, "Sounds/Low");
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);

    // An empty identifier assigns nothing; an unset slot previews silently.
    b.presetList.deselectAllRows();
    b.setAButton.onClick();
    EXPECT_EQ (b.morphSlotA, "Sounds/Low");
    b.morphSlotA.clear();
    b.previewMorph();
    EXPECT_EQ (questions.size(), 1u);
}

TEST_F (BrowserBreedingTest, ABreedWhoseStateWasReplacedIsDroppedWithTheError)
{
    auto& b = makeBrowser();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    ASSERT_TRUE (b.morphPreviewing);

    // The copy holds equal values but is a different tree, so the breed is dropped because the
    // state object was exchanged, not because a value changed.
    processor->apvts.replaceState (processor->apvts.copyState());
    moveFader (10.0);
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_FALSE (manager().morphPreview.has_value());
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Could not update the preset library");
}

TEST_F (BrowserBreedingTest, AssigningASlotProtectsAnEditedPreview)
{
    auto& b = makeBrowser();
    clickRow ("Kits/Parent A");
    // The hand move makes the running preview of Parent A an edited one, so filling a slot has to
    // ask before discarding the 33.
    setPitch (0, 33.0f);

    selectPreset ("Kits/Parent B");
    b.setAButton.onClick();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Unsaved preview edits");
    EXPECT_TRUE (b.morphSlotA.isEmpty());

    // Going ahead ends the preview, returns the pad to 50 and completes the assignment that the
    // question had held up.
    questions[0].reply (1);
    EXPECT_EQ (b.morphSlotA, "Kits/Parent B");
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
}

TEST_F (BrowserBreedingTest, PreviewingAPresetEndsTheBreed)
{
    auto& b = makeBrowser();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    moveFader (0.0);

    clickRow ("Kits/Parent B");
    EXPECT_FALSE (b.morphPreviewing);
    EXPECT_EQ (b.auditionedPath, "Kits/Parent B");
    // The way back is to the 50 from before the breed, not to the 20 that the breed showed when
    // the preset preview replaced it.
    b.cancelPreviews();
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);
}

TEST_F (BrowserBreedingTest, TheReadoutDimsWhileDisabled)
{
    auto& b = makeBrowser();
    b.hybridReadout.setSize (108, 48);
    const auto paintReadout = [&]
    {
        juce::Image image (juce::Image::ARGB, 108, 48, true);
        juce::Graphics g (image);
        b.hybridReadout.paint (g);
        return image;
    };

    const auto dim = paintReadout();
    chooseParents ("Kits/Parent A", "Kits/Parent B");
    // Cancelling keeps both slots filled, so the readout stays enabled and can be painted in its
    // lit state.
    b.cancelPreviews();
    ASSERT_TRUE (b.hybridReadout.isEnabled());
    const auto lit = paintReadout();

    // The left value's digits (in the accent) are drawn at full strength only while enabled.
    const auto strongest = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 20; y < 46; ++y)
            for (int x = 5; x < 45; ++x)
                best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    EXPECT_GT (strongest (lit), 0);
    EXPECT_EQ (b.hybridReadout.getText(), "50 / 50");
    EXPECT_FALSE (LookTest::sameImage (dim, lit));
}
