/*
 * Exercises the browser's changes to the user's preset library: making folders, renaming, moving,
 * trashing, extracting and dragging. Presets are saved before the browser is made so that its
 * lists hold them; one saved later needs a rebuild. An action that needs an answer adds an entry
 * to questions, and the test carries on through reply, where 1 goes ahead and 0 cancels. Outcomes
 * are checked on disk through PresetManager, in the browser's own lists, and in libraryChanges,
 * which records what the owner was told.
 */
#include "tests/ui/browser/BrowserTestSupport.h"

using namespace BrowserTest;

using BrowserLibraryTest = BrowserFixture;

TEST_F (BrowserLibraryTest, NewFolderProposesTheSelectedFolderAndCreatesEveryLevel)
{
    saveKit ("Drums/Base");
    auto& b = makeBrowser();
    selectFolder ("User/Drums");

    // The proposal is the selected folder without the list's "User/" prefix and with a closing
    // slash, so User/Drums gives "Drums/" and the user can type the next level straight away.
    b.newFolderButton.onClick();
    ASSERT_EQ (questions.size(), 1u);
    const auto& q = questions[0].question;
    EXPECT_EQ (q.title, "New Folder");
    EXPECT_EQ (q.message, "Name the new folder. Use / to create nested folders.");
    EXPECT_TRUE (q.hasNameField);
    EXPECT_EQ (q.initialName, "Drums/");
    EXPECT_EQ (questions[0].choiceTexts(), juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_EQ (q.choices[0].key, juce::KeyPress (juce::KeyPress::returnKey));

    // The outer spaces are trimmed. Drums exists already, so Hats and Dry are the levels created,
    // both from one answer.
    questions[0].reply (1, "  Drums/Hats/Dry  ");
    EXPECT_TRUE (PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Drums/Hats/Dry").isDirectory());
    EXPECT_TRUE (b.folders.contains ("User/Drums/Hats/Dry"));
    // Still one question, which means that no error dialog followed the answer.
    EXPECT_EQ (questions.size(), 1u);

    // Cancel changes nothing.
    b.newFolderButton.onClick();
    questions.back().reply (0, "Other");
    EXPECT_FALSE (PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Other").exists());
}

TEST_F (BrowserLibraryTest, UnusableFolderNamesShowTheError)
{
    saveKit ("Drums/Base");
    auto& b = makeBrowser();

    // An empty name is the unchanged proposal: it does nothing (see RefusedRenamesChangeNothing).
    for (const auto* name : { "Drums", ".", "..", "Factory", "a\\b", " / " })
    {
        // Emptied each round so that index 0 is the name question and index 1 the error it leads
        // to. The names cover a folder that exists already, relative parts, the Factory name, a
        // backslash and a path whose parts are blank.
        questions.clear();
        b.newFolderButton.onClick();
        ASSERT_EQ (questions.size(), 1u);
        questions[0].reply (1, name);
        ASSERT_EQ (questions.size(), 2u) << name;
        EXPECT_EQ (questions[1].question.title, "Could not update the preset library") << name;
        EXPECT_TRUE (questions[1].question.isMessageBox);
    }
}

TEST_F (BrowserLibraryTest, RenamingAPresetMovesItAndTellsTheOwner)
{
    saveKit ("Loose");
    auto& b = makeBrowser();
    selectPreset ("Kits/Loose");

    b.renameButton.onClick();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Rename or Move Preset");
    EXPECT_EQ (questions[0].question.message, "Edit the name or change the folder path.");
    EXPECT_EQ (questions[0].question.initialName, "Loose");
    // The text before the last slash is the folder and the rest the new name, so this both moves
    // and renames. The folder Filed does not have to exist beforehand.
    questions[0].reply (1, "Filed/Away");

    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Filed/Away", false).existsAsFile());
    ASSERT_EQ (libraryChanges.size(), 1u);
    EXPECT_EQ (libraryChanges[0].change, Browser::Change::moved);
    // Both ends are full identifiers that start with the type's folder, unlike the bare name typed
    // into the dialog.
    EXPECT_EQ (libraryChanges[0].from, "Kits/Loose");
    EXPECT_EQ (libraryChanges[0].to, "Kits/Filed/Away");
    EXPECT_TRUE (b.scopePresets.contains ("Kits/Filed/Away"));
    EXPECT_FALSE (b.scopePresets.contains ("Kits/Loose"));
}

TEST_F (BrowserLibraryTest, RefusedRenamesChangeNothing)
{
    saveKit ("One");
    saveKit ("Two");
    saveKit ("Box/Inside");
    auto& b = makeBrowser();

    selectPreset ("Kits/One");
    // Return on the name as it stands: no move, no error.
    b.renameButton.onClick();
    questions.back().reply (1, "One");
    // The rename question is still the newest one, so no error was raised. The same test is used
    // for the new folder below.
    EXPECT_EQ (questions.back().question.title, "Rename or Move Preset");
    b.newFolderButton.onClick();
    questions.back().reply (1, "");
    EXPECT_EQ (questions.back().question.title, "New Folder");

    b.renameButton.onClick();
    // Two is taken by another kit. The move is refused instead of overwriting it, and One stays
    // where it was.
    questions.back().reply (1, "Two");
    EXPECT_EQ (questions.back().question.title, "Could not update the preset library");
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "One", false).existsAsFile());

    selectFolder ("User/Box");
    b.renameButton.onClick();
    EXPECT_EQ (questions.back().question.title, "Rename Folder");
    // The target lies inside the folder being moved, so the move is impossible and the contents
    // must stay in place.
    questions.back().reply (1, "Box/Deeper");
    EXPECT_EQ (questions.back().question.title, "Could not update the preset library");
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Box/Inside", false).existsAsFile());
    // The owner hears about completed changes only; none of the answers above produced one.
    EXPECT_TRUE (libraryChanges.empty());
}

TEST_F (BrowserLibraryTest, RenamingTheCurrentKitsFolderKeepsEveryReferenceInStep)
{
    saveKit ("Drums/Dusty", 20.0f);
    saveKit ("Drums/Other", 80.0f);
    // The loaded kit, a favorite and, further down, the previewed kit all lie in Drums. One rename
    // therefore has to rewrite the current path, the remembered last preset, the favorites and the
    // audition path together.
    ASSERT_TRUE (manager().loadPreset ("Kits/Drums/Dusty", 0));
    ASSERT_TRUE (manager().setPresetFavorite ("Kits/Drums/Dusty", true));
    auto& b = makeBrowser();
    clickRow ("Kits/Drums/Other");

    selectFolder ("User/Drums");
    b.renameButton.onClick();
    questions.back().reply (1, "Percussion");

    EXPECT_EQ (manager().currentPresetPath, "Kits/Percussion/Dusty");
    EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Percussion/Dusty");
    EXPECT_EQ (manager().getFavoritePresets(), juce::StringArray ("Kits/Percussion/Dusty"));
    EXPECT_EQ (b.auditionedPath, "Kits/Percussion/Other");
    EXPECT_EQ (b.previewLabel.getTooltip(), "Kits/Percussion/Other");
    ASSERT_EQ (libraryChanges.size(), 1u);
    // The owner gets a single change naming the folder, not one per preset, so it has to work out
    // the paths beneath it itself.
    EXPECT_EQ (libraryChanges[0].from, "Kits/Drums");
    EXPECT_EQ (libraryChanges[0].to, "Kits/Percussion");
    // The preview still runs and still restores.
    EXPECT_NEAR (pitchOf (0), 80.0f, 1.0e-3f);
    b.cancelPreviews();
    // Cancelling leads back to the 20 of the loaded Dusty, so the rename did not disturb the saved
    // state behind the preview.
    EXPECT_NEAR (pitchOf (0), 20.0f, 1.0e-3f);
}

TEST_F (BrowserLibraryTest, TrashingAFolderClearsWhatPointedIntoIt)
{
    saveKit ("Drums/Inner");
    // This name begins with the same letters as the trashed folder. Matching on the bare prefix
    // "Kits/Drums" would drop its favorite too; the match has to stop at a path separator.
    saveKit ("Drums 2");
    ASSERT_TRUE (manager().setPresetFavorite ("Kits/Drums/Inner", true));
    ASSERT_TRUE (manager().setPresetFavorite ("Kits/Drums 2", true));
    ASSERT_TRUE (manager().loadPreset ("Kits/Drums/Inner", 0));
    auto& b = makeBrowser();

    selectFolder ("User/Drums");
    b.trashButton.onClick();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Move to Trash");
    EXPECT_EQ (questions[0].question.message, "Move Drums and its contents to Trash?");
    EXPECT_EQ (questions[0].choiceTexts(), juce::StringArray ({ "Move to Trash", "Cancel" }));
    EXPECT_EQ (questions[0].question.icon, juce::MessageBoxIconType::WarningIcon);
    questions[0].reply (1);

    EXPECT_FALSE (PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Drums").exists());
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Drums 2", false).existsAsFile());
    EXPECT_EQ (manager().getFavoritePresets(), juce::StringArray ("Kits/Drums 2"));
    // The loaded kit went with its folder, so the current path falls back to Default and the
    // remembered last preset is emptied instead of pointing at a missing file.
    EXPECT_EQ (manager().currentPresetPath, "Default");
    EXPECT_TRUE (PresetManager::readLastPreset().isEmpty());
    ASSERT_EQ (libraryChanges.size(), 1u);
    EXPECT_EQ (libraryChanges[0].change, Browser::Change::trashed);
    EXPECT_EQ (libraryChanges[0].from, "Kits/Drums");
    // A trashed item has no new place, so the destination is empty.
    EXPECT_TRUE (libraryChanges[0].to.isEmpty());
    EXPECT_FALSE (b.folders.contains ("User/Drums"));
}

TEST_F (BrowserLibraryTest, TrashingThePreviewedPresetStopsOnlyAnUneditedPreview)
{
    saveKit ("Gone", 20.0f);
    saveKit ("Kept", 80.0f);
    // Gives the live state a pitch that neither kit has, so a restored pad can be told from a
    // previewed one.
    setPitch (0, 50.0f);
    auto& b = makeBrowser();

    clickRow ("Kits/Gone");
    // clickRow starts the preview, while selectPreset marks the row that the trash button acts on.
    // Both are needed to trash the preset being heard.
    selectPreset ("Kits/Gone");
    b.trashButton.onClick();
    EXPECT_EQ (questions.back().question.message, "Move Gone to Trash?");
    questions.back().reply (1);
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (0), 50.0f, 1.0e-3f);

    clickRow ("Kits/Kept");
    // Moves the pad away from Kept's 80, which makes the preview an edited one.
    setPitch (0, 60.0f);
    selectPreset ("Kits/Kept");
    b.trashButton.onClick();
    questions.back().reply (1);
    // The file goes to the trash but the preview keeps running. Stopping it would return the pad
    // to 50 and lose the hand-set 60.
    EXPECT_EQ (b.auditionedPath, "Kits/Kept");
    EXPECT_NEAR (pitchOf (0), 60.0f, 1.0e-3f);

    // Cancelling the question trashes nothing.
    saveKit ("Stays");
    // The kit was saved after the browser had built its list, so the row cannot be selected until
    // the list is rebuilt.
    b.rebuild (true, false);
    selectPreset ("Kits/Stays");
    b.trashButton.onClick();
    questions.back().reply (0);
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Stays", false).existsAsFile());
}

TEST_F (BrowserLibraryTest, ExtractKitProposesANameThatIsNotTheSource)
{
    saveKit ("Dusty");
    auto& b = makeBrowser();

    selectPreset ("Kits/Dusty");
    b.extractSoundsButton.onClick();
    EXPECT_EQ (questions.back().question.title, "Extract Sounds");
    EXPECT_EQ (questions.back().question.message, "Choose a folder under Sounds for the 12 pads.");
    // For sounds the proposed name is a folder under Sounds, so the kit's own name cannot collide
    // with the kit.
    EXPECT_EQ (questions.back().question.initialName, "Dusty");

    // A kit extracted from a kit would land on its source if it took the same name, hence "Dusty"
    // becomes "Dusty Kit".
    b.extractSelection (Scope::kit);
    EXPECT_EQ (questions.back().question.title, "Extract Kit");
    EXPECT_EQ (questions.back().question.message, "Name the preset. Use / to save it in a folder.");
    EXPECT_EQ (questions.back().question.initialName, "Dusty Kit");

    // The factory kit lies at Kits/Factory/Originals/Rezade, so a user kit called plain Rezade has
    // a different path and needs no suffix.
    selectPreset ("Kits/Factory/Originals/Rezade");
    b.extractSelection (Scope::kit);
    EXPECT_EQ (questions.back().question.initialName, "Rezade");
}

TEST_F (BrowserLibraryTest, ExtractingSoundsIntoAnExistingFolderAsksFirst)
{
    saveKit ("Dusty");
    auto& b = makeBrowser();
    selectPreset ("Kits/Dusty");

    b.extractSoundsButton.onClick();
    questions.back().reply (1, "Pads");
    const auto folder = PresetManager::getScopeDirectory (Scope::sound).getChildFile ("Pads");
    ASSERT_TRUE (folder.isDirectory());
    // One file per pad, counted in this folder alone without going into subfolders.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.xml").size(), 12);
    const auto count = questions.size();

    b.extractSoundsButton.onClick();
    questions.back().reply (1, "Pads");
    // Two more than before: the question for the folder name and the overwrite question that its
    // answer raised.
    ASSERT_EQ (questions.size(), count + 2);
    EXPECT_EQ (questions.back().question.title, "Overwrite existing presets?");
    EXPECT_EQ (questions.back().question.message,
               "Replace matching sound presets in Sounds/Pads? Other files in this folder will be kept.");
    EXPECT_EQ (questions.back().choiceTexts(), juce::StringArray ({ "Overwrite", "Cancel" }));
    questions.back().reply (1);
    // The count has not grown since the overwrite was accepted, so it went through without an
    // error dialog.
    EXPECT_EQ (questions.size(), count + 2);
}

TEST_F (BrowserLibraryTest, ExtractingAKitOntoItsSetupsNameWarns)
{
    ASSERT_TRUE (manager().saveScopedPreset (Scope::setup, "Whole", false));
    // Places a setup's file in the kit folder, so that Kits/Live is an identifier under Kits whose
    // content is a whole setup.
    ASSERT_TRUE (PresetManager::userPresetPath (Scope::setup, "Whole", false)
                     .copyFileTo (PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Live.xml")));
    auto& b = makeBrowser();
    selectType (4);

    // Source and target are the same file here. Extracting would replace the setup with just its
    // kit, so the browser asks for another name instead of offering to overwrite.
    b.extractTo ("Kits/Live", Scope::kit, "Live");
    ASSERT_FALSE (questions.empty());
    EXPECT_EQ (questions.back().question.title, "Choose another kit name");
    EXPECT_EQ (questions.back().question.message, "This name belongs to the source setup. Choose another name to keep the setup.");

    b.extractTo ("Setups/Whole", Scope::sequence, "Groove");
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::sequence, "Groove", false).existsAsFile());

    // A setup is not a part that can be extracted, so this scope ends in the error.
    b.extractTo ("Setups/Whole", Scope::setup, "Nope");
    EXPECT_EQ (questions.back().question.title, "Could not update the preset library");
}

//==============================================================================
TEST_F (BrowserLibraryTest, OnlyUserPresetsDragWhereNothingBreeds)
{
    ASSERT_TRUE (manager().saveScopedPreset (Scope::sequence, "Mine", false));
    auto& b = makeBrowser();
    selectType (3);

    juce::SparseSet<int> rows;
    const int mine = rowOf ("Sequences/Mine");
    // Picks a row other than Mine: row 1 if Mine is at row 0, otherwise row 0. The list must hold
    // at least two presets, and the other one is a factory preset because the test saves only one
    // sequence.
    const int factory = b.visiblePresets.indexOf (b.visiblePresets[mine == 0 ? 1 : 0]);
    // The range excludes its end, so this selects exactly one row.
    rows.addRange ({ factory, factory + 1 });
    // A void description tells the list box not to start a drag at all.
    EXPECT_TRUE (presetModel().getDragSourceDescription (rows).isVoid());

    rows.clear();
    rows.addRange ({ mine, mine + 1 });
    EXPECT_EQ (presetModel().getDragSourceDescription (rows).toString(), "Sequences/Mine");

    // Adds the factory row to the one already selected. A single row that may not move is enough
    // to stop the whole selection from dragging.
    rows.addRange ({ factory, factory + 1 });
    EXPECT_TRUE (presetModel().getDragSourceDescription (rows).isVoid());

    // With the breed panel shown, factory presets drag too (as parents).
    selectType (1);
    rows.clear();
    rows.addRange ({ 0, 1 });
    // Makes sure the row really is a factory preset; with a user preset on top, the next check
    // would prove nothing.
    EXPECT_TRUE (b.visiblePresets[0].contains ("/Factory/"));
    EXPECT_EQ (presetModel().getDragSourceDescription (rows).toString(), b.visiblePresets[0]);
}

TEST_F (BrowserLibraryTest, UserPresetsDropOnUserFoldersOnly)
{
    saveKit ("Drums/Deep");
    saveKit ("Loose");
    auto& b = makeBrowser();

    // Scrolls the row into view before asking for its position, then converts the centre to the
    // browser's coordinates, which the drop methods work in. The point is good only until the list
    // scrolls again.
    const auto at = [&] (const juce::String& key)
    {
        const int row = b.folders.indexOf (key);
        b.folderList.scrollToEnsureRowIsOnscreen (row);
        const auto rowArea = b.folderList.getRowPosition (row, true);
        return b.getLocalPoint (&b.folderList, rowArea.getCentre());
    };
    const auto details = [&] (const juce::String& identifier, juce::Point<int> position)
    {
        return juce::DragAndDropTarget::SourceDetails (identifier, &b.presetList, position);
    };

    // Interest depends on the source and not on the position: the drag must come from the preset
    // list and carry a string. The next two checks break one condition each.
    EXPECT_TRUE (b.isInterestedInDragSource (details ("Kits/Loose", {})));
    EXPECT_FALSE (b.isInterestedInDragSource (juce::DragAndDropTarget::SourceDetails ("Kits/Loose", &b.folderList, {})));
    EXPECT_FALSE (b.isInterestedInDragSource (juce::DragAndDropTarget::SourceDetails (juce::var (3), &b.presetList, {})));

    EXPECT_EQ (b.folderAtDrop (details ("Kits/Loose", at ("User/Drums"))), b.folders.indexOf ("User/Drums"));
    EXPECT_EQ (b.folderAtDrop (details ("Kits/Loose", at ("User"))), b.folders.indexOf ("User"));
    // The answer -1 means that no folder takes the drop. These rows take no user preset, although
    // the same preset is accepted on Drums and User.
    for (const auto* key : { "All presets", "Favorites", "Factory", "Factory/Originals" })
        EXPECT_EQ (b.folderAtDrop (details ("Kits/Loose", at (key))), -1) << key;
    // The folder is a valid target here; it is the factory preset that may not be moved.
    EXPECT_EQ (b.folderAtDrop (details ("Kits/Factory/Originals/Rezade", at ("User/Drums"))), -1);
    // A position names the row shown there now: after scrolling back up it is a factory row.
    const auto hiddenUser = at ("User");
    b.folderList.scrollToEnsureRowIsOnscreen (0);
    EXPECT_EQ (b.folderAtDrop (details ("Kits/Loose", hiddenUser)), -1);
    // An identifier that the browser does not list is refused even above a valid folder.
    EXPECT_EQ (b.folderAtDrop (details ("Kits/Not Listed", at ("User/Drums"))), -1);

    // Moving over a folder marks its row as the target, and leaving has to clear the mark without
    // moving a file.
    b.itemDragMove (details ("Kits/Loose", at ("User/Drums")));
    EXPECT_EQ (b.dropFolderRow, b.folders.indexOf ("User/Drums"));
    b.itemDragExit (details ("Kits/Loose", {}));
    EXPECT_EQ (b.dropFolderRow, -1);

    // Drops bypass the rename dialog: the new name is the target folder plus the preset's own last
    // part, so Kits/Loose on User/Drums becomes Kits/Drums/Loose.
    b.itemDropped (details ("Kits/Loose", at ("User/Drums")));
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Drums/Loose", false).existsAsFile());
    EXPECT_TRUE (b.scopePresets.contains ("Kits/Drums/Loose"));
    ASSERT_EQ (libraryChanges.size(), 1u);
    EXPECT_EQ (libraryChanges[0].to, "Kits/Drums/Loose");

    // Onto "User": to the top of the kit folder, keeping the file name.
    b.itemDropped (details ("Kits/Drums/Deep", at ("User")));
    EXPECT_TRUE (PresetManager::userPresetPath (Scope::kit, "Deep", false).existsAsFile());

    // Onto the folder it already lies in: nothing.
    b.itemDropped (details ("Kits/Deep", at ("User")));
    // One change for each of the first two drops. The third had nowhere to move to, and it added
    // neither a change nor an error dialog.
    EXPECT_EQ (libraryChanges.size(), 2u);
    EXPECT_TRUE (questions.empty());
}

TEST_F (BrowserLibraryTest, ADropOnASlotChoosesTheBreedParent)
{
    saveKit ("Loose");
    auto& b = makeBrowser();
    const auto details = [&] (const juce::String& identifier, juce::Point<int> position)
    {
        return juce::DragAndDropTarget::SourceDetails (identifier, &b.presetList, position);
    };

    // A parent is not moved by being chosen, so a slot takes the factory preset that the folders
    // refuse. Slot A answers 0 and slot B answers 1.
    EXPECT_EQ (b.slotAtDrop (details ("Kits/Factory/Originals/Rezade", b.slotABounds.getCentre())), 0);
    EXPECT_EQ (b.slotAtDrop (details ("Kits/Loose", b.slotBBounds.getCentre())), 1);
    // The readout lies outside both slots, so a drop there chooses nothing.
    EXPECT_EQ (b.slotAtDrop (details ("Kits/Loose", b.hybridReadout.getBounds().getCentre())), -1);

    b.itemDragMove (details ("Kits/Loose", b.slotBBounds.getCentre()));
    EXPECT_EQ (b.dropSlot, 1);
    // The drop clears the highlight and assigns the parent in one go. B can be filled while A is
    // still empty.
    b.itemDropped (details ("Kits/Loose", b.slotBBounds.getCentre()));
    EXPECT_EQ (b.dropSlot, -1);
    EXPECT_EQ (b.morphSlotB, "Kits/Loose");
    EXPECT_EQ (b.slotBLabel.getText(), "Loose");
    EXPECT_EQ (b.slotBKind.getText(), "Kit");

    // Types that do not breed have no slots to drop on.
    selectType (3);
    EXPECT_EQ (b.slotAtDrop (details ("Kits/Loose", b.slotABounds.getCentre())), -1);
}
