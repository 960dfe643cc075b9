/*
 * Checks what the two lists show and how a row reacts: folder rows built from the library,
 * filtering by type, folder and search, favourites, and the painting of rows. Presets are written
 * to the library before makeBrowser, so the first listing already holds them. Three kinds of text
 * meet here: an identifier such as "Kits/Drums/Old/Set 1", a row key such as "User/Drums/Old", and
 * a user folder such as "Drums/Old". Clicks and keys go straight to the list's model or key
 * handler, and favourites are compared in the browser as well as in the preset manager.
 */
#include "tests/ui/browser/BrowserTestSupport.h"

using namespace BrowserTest;

using PresetListsTest = BrowserFixture;

TEST_F (PresetListsTest, NestedUserKitsGiveTheirFolderRows)
{
    // One kit two folders deep is enough to give a row to both "Drums" and "Drums/Old", although
    // "Drums" holds no preset itself.
    saveKit ("Drums/Old/Set 1");
    auto& b = makeBrowser();

    const int user = b.folders.indexOf ("User");
    ASSERT_GE (user, 0);
    // A parent row comes directly before its child, which is why the rows are read by offset from
    // "User".
    EXPECT_EQ (b.folders[user + 1], "User/Drums");
    EXPECT_EQ (b.folders[user + 2], "User/Drums/Old");
    EXPECT_EQ (b.folders[0], "All presets");
    EXPECT_EQ (b.folders[1], "Favorites");
    EXPECT_EQ (b.folders[2], "Factory");
    EXPECT_TRUE (b.folders.contains ("Factory/Originals"));
    EXPECT_EQ (b.userFolders, juce::StringArray ({ "Drums", "Drums/Old" }));

    selectFolder ("User/Drums/Old");
    EXPECT_EQ (b.visiblePresets, juce::StringArray ("Kits/Drums/Old/Set 1"));
    // The selected folder is given without the "User/" part of its row key.
    EXPECT_EQ (b.selectedFolder(), "Drums/Old");

    // The root lists presets from deeper folders too, but counts as no folder: selectedFolder is
    // empty here.
    selectFolder ("User");
    EXPECT_EQ (b.visiblePresets, juce::StringArray ("Kits/Drums/Old/Set 1"));
    EXPECT_TRUE (b.selectedFolder().isEmpty());

    selectFolder ("Factory/Originals");
    EXPECT_TRUE (b.visiblePresets.contains ("Kits/Factory/Originals/Rezade"));
    EXPECT_FALSE (b.visiblePresets.contains ("Kits/Drums/Old/Set 1"));
}

TEST_F (PresetListsTest, FolderRowTextsIndentByDepth)
{
    saveKit ("Drums/Old/Set 1");
    auto& b = makeBrowser();
    juce::ListBoxModel& model = b.folderModel;

    // The first lit column of each row's text: 8, 20 and 32 for one, two and three levels.
    const auto firstInk = [&] (const juce::String& key)
    {
        juce::Image image (juce::Image::ARGB, 182, 24, true);
        {
            // The inner block ends the Graphics before the pixels are read, so that its drawing is
            // finished.
            juce::Graphics g (image);
            model.paintListBoxItem (b.folders.indexOf (key), g, 182, 24, false);
        }
        for (int x = 0; x < 182; ++x)
            for (int y = 0; y < 24; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    return x;
        return -1;
    };

    const int user = firstInk ("User"), drums = firstInk ("User/Drums"), old = firstInk ("User/Drums/Old");
    // The tolerance of 2 allows for the blank space a letter has at its left. Comparing the deeper
    // rows with "User" gives the indents 12 and 24, which is 12 for each level.
    EXPECT_NEAR (user, 8, 2);
    EXPECT_NEAR (drums - user, 12, 2);
    EXPECT_NEAR (old - user, 24, 2);

    // Rows beyond the list draw nothing.
    juce::Image image (juce::Image::ARGB, 182, 24, true);
    juce::Graphics g (image);
    // The row index is one past the last, and it is painted as selected so that even a stray
    // highlight would show in the middle pixel.
    model.paintListBoxItem (b.folders.size(), g, 182, 24, true);
    EXPECT_EQ (image.getPixelAt (90, 12).getAlpha(), 0);
}

TEST_F (PresetListsTest, AKitFileHoldingASetupIsListedAsASetup)
{
    ASSERT_TRUE (manager().saveScopedPreset (Scope::setup, "Whole", false));
    // The file is copied behind the manager's back into the kit directory, so its place says kit
    // while its content says setup.
    ASSERT_TRUE (PresetManager::userPresetPath (Scope::setup, "Whole", false)
                     .copyFileTo (PresetManager::getScopeDirectory (Scope::kit).getChildFile ("Stray.xml")));
    auto& b = makeBrowser();

    // The browser opens on kits, where the copy must be missing. The content decides the type,
    // while the identifier keeps following the file's place and stays "Kits/Stray".
    EXPECT_FALSE (b.scopePresets.contains ("Kits/Stray"));
    selectType (4);
    EXPECT_TRUE (b.scopePresets.contains ("Kits/Stray"));
    EXPECT_TRUE (b.scopePresets.contains ("Setups/Whole"));
    // This is why code must not read the type from the prefix alone: the setup list may hold both.
    for (const auto& id : b.scopePresets)
        EXPECT_TRUE (id.startsWith ("Setups/") || id.startsWith ("Kits/")) << id;
}

TEST_F (PresetListsTest, EmptyFavoritesAndTheTwoRootsAlwaysExist)
{
    auto& b = makeBrowser();
    // The library is empty, so no user sequence exists that could have created the "User" row.
    selectType (3);
    EXPECT_TRUE (b.folders.contains ("Factory"));
    EXPECT_TRUE (b.folders.contains ("User"));

    selectFolder ("Favorites");
    EXPECT_TRUE (b.visiblePresets.isEmpty());
}

TEST_F (PresetListsTest, SearchIgnoresCaseAndMatchesFolderNames)
{
    // The preset's own name, "Plain", does not contain the search text, so a hit can only come
    // from its folder.
    saveKit ("Qwzvx/Plain");
    saveKit ("Other");
    auto& b = makeBrowser();

    // The editor reports typing asynchronously; the handler is what typing reaches.
    b.searchBox.setText ("qWZv", false);
    b.searchBox.onTextChange();
    EXPECT_EQ (b.visiblePresets, juce::StringArray ("Kits/Qwzvx/Plain"));

    // Blanks count as no search, so both kits are listed again rather than none.
    b.searchBox.setText ("  ", false);
    b.searchBox.onTextChange();
    EXPECT_TRUE (b.visiblePresets.contains ("Kits/Other"));
    EXPECT_TRUE (b.visiblePresets.contains ("Kits/Qwzvx/Plain"));
}

TEST_F (PresetListsTest, TheStarZoneTogglesTheFavouriteWithoutPreviewing)
{
    saveKit ("Fav");
    auto& b = makeBrowser();
    // The star zone is measured from the right edge of the visible row, so the test takes the real
    // width and clicks 10 inside it.
    const int width = b.presetList.getVisibleRowWidth();

    presetModel().listBoxItemClicked (rowOf ("Kits/Fav"), click ((float) width - 10.0f));
    // The browser's own copy and the stored list must both change, as the rows are painted from
    // the first and the second outlives the browser.
    EXPECT_TRUE (b.favorites.contains ("Kits/Fav"));
    EXPECT_TRUE (manager().getFavoritePresets().contains ("Kits/Fav"));
    EXPECT_TRUE (b.auditionedPath.isEmpty());

    selectFolder ("Favorites");
    EXPECT_EQ (b.visiblePresets, juce::StringArray ("Kits/Fav"));

    // A double click in the zone does nothing; a second click removes the star.
    presetModel().listBoxItemDoubleClicked (0, click ((float) width - 10.0f, 2));
    EXPECT_TRUE (loads.isEmpty());
    // The row leaves at once, because this folder lists favourites and the click just removed the
    // last one.
    presetModel().listBoxItemClicked (0, click ((float) width - 10.0f));
    EXPECT_TRUE (b.visiblePresets.isEmpty());
    EXPECT_TRUE (manager().getFavoritePresets().isEmpty());

    // Right-button and ctrl clicks and rows beyond the list do nothing.
    selectFolder ("All presets");
    presetModel().listBoxItemClicked (rowOf ("Kits/Fav"), click (40.0f, 1, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    presetModel().listBoxItemClicked (rowOf ("Kits/Fav"),
                                      click (40.0f, 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    presetModel().listBoxItemClicked (b.visiblePresets.size(), click (40.0f));
    EXPECT_TRUE (b.auditionedPath.isEmpty());
}

TEST_F (PresetListsTest, TheStarKeyFavouritesTheSelectedRow)
{
    auto& b = makeBrowser();
    const juce::KeyPress star ('*', juce::ModifierKeys(), '*');

    // No row is selected yet, so the key is not consumed and can travel on to another handler.
    EXPECT_FALSE (b.presetList.keyPressed (star));
    EXPECT_TRUE (manager().getFavoritePresets().isEmpty());

    selectPreset ("Kits/Factory/Originals/Rezade");
    // Returning true marks the key as used. Changing a favourite rebuilds the list, so the
    // selection has to be found again by identifier.
    EXPECT_TRUE (b.presetList.keyPressed (star));
    EXPECT_EQ (manager().getFavoritePresets(), juce::StringArray ("Kits/Factory/Originals/Rezade"));
    // The selection stays through the rebuild.
    EXPECT_EQ (b.visiblePresets[b.presetList.getSelectedRow()], "Kits/Factory/Originals/Rezade");
}

TEST_F (PresetListsTest, AFavouriteWithoutAScopeIsRefused)
{
    auto& b = makeBrowser();
    // No file matches this identifier, so no scope can be found for it. The change is refused with
    // a message, and the stored list stays empty.
    b.toggleFavorite ("Kits/Nothing Here");
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Could not update the preset library");
    EXPECT_EQ (questions[0].question.message, "Check the name, destination and folder permissions.");
    EXPECT_TRUE (manager().getFavoritePresets().isEmpty());

    // An empty identifier is ignored quietly: the count stays at the one question from above.
    b.toggleFavorite ({});
    EXPECT_EQ (questions.size(), 1u);
}

TEST_F (PresetListsTest, ChangingTheTypeResetsFolderAndSlotsAndSelectsTheLoadedPreset)
{
    saveSound ("Drums/Boom");
    auto& b = makeBrowser();
    selectFolder ("Factory");
    // Set without a notification, so the list is not filtered yet; the rebuild on the type change
    // is what applies the text.
    b.searchBox.setText ("o", false);
    b.morphSlotA = "Kits/x";
    // The owner's answer for sounds is filled in after construction. The browser asks for it
    // during the type change to find the row to select.
    loadedPaths[(int) Scope::sound] = "Sounds/Drums/Boom";

    selectType (2);
    EXPECT_EQ (b.lastTypeId, 2);
    EXPECT_EQ (b.folders[b.folderList.getSelectedRow()], "All presets");
    // The slot held a kit, which cannot be bred with sounds, so it is emptied. The search text
    // carries over, and "Drums/Boom" contains an "o" and so passes it.
    EXPECT_TRUE (b.morphSlotA.isEmpty());
    EXPECT_EQ (b.searchBox.getText(), "o");
    for (const auto& id : b.visiblePresets)
        EXPECT_TRUE (id.startsWith ("Sounds/") && id.containsIgnoreCase ("o")) << id;
    ASSERT_GE (b.presetList.getSelectedRow(), 0);
    EXPECT_EQ (b.visiblePresets[b.presetList.getSelectedRow()], "Sounds/Drums/Boom");
}

TEST_F (PresetListsTest, UserFoldersThatNoIdentifierCanReachGetNoRow)
{
    const auto kits = PresetManager::getScopeDirectory (Scope::kit);
    // An empty folder is enough for a row. "factory" differs from the factory root only in case
    // and is left out, and "Linked" is a symbolic link to "Good", so it gives no second row for
    // the same folder.
    ASSERT_TRUE (kits.getChildFile ("Good").createDirectory());
    ASSERT_TRUE (kits.getChildFile ("factory").createDirectory());
    ASSERT_TRUE (kits.getChildFile ("Good").createSymbolicLink (kits.getChildFile ("Linked"), true));
    auto& b = makeBrowser();

    EXPECT_EQ (b.userFolders, juce::StringArray ("Good"));
    EXPECT_TRUE (b.folders.contains ("User/Good"));
}

TEST_F (PresetListsTest, PresetRowsDrawTheirStarAndTags)
{
    saveKit ("Tagged");
    auto& b = makeBrowser();
    b.morphSlotA = "Kits/Tagged";
    // Only the browser's copy is changed, which is enough here because painting reads that one.
    b.favorites.add ("Kits/Tagged");
    juce::ListBoxModel& model = *b.presetList.getModel();

    juce::Image image (juce::Image::ARGB, 400, 24, true);
    {
        juce::Graphics g (image);
        model.paintListBoxItem (rowOf ("Kits/Tagged"), g, 400, 24, false);
    }
    // The filled star at the right and the "A" tag left of it.
    EXPECT_GT (image.getPixelAt (400 - 8 - 11, 12).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (400 - 8 - 22 - 10, 12 - 6).getAlpha(), 0);
}

TEST_F (PresetListsTest, ADamagedFavouritesListIsReportedOnceWhenAStarStartsANewOne)
{
    saveKit ("Fav");
    // Cut off in the middle of a tag, so the text cannot be parsed as XML.
    ASSERT_TRUE (PresetManager::getPresetDirectory().getChildFile (".favorites").replaceWithText ("<Favorites><Preset"));
    // Takes a notice that may be waiting from earlier work, so that the one question counted below
    // belongs to this star.
    PresetManager::takeLibraryNotice();
    auto& b = makeBrowser();
    const int width = b.presetList.getVisibleRowWidth();

    presetModel().listBoxItemClicked (rowOf ("Kits/Fav"), click ((float) width - 10.0f));
    EXPECT_TRUE (b.favorites.contains ("Kits/Fav"));
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].question.title, "Favourites were started anew");
    // The message names the copy under which the damaged file was set aside, so the user can still
    // find it.
    EXPECT_TRUE (questions[0].question.message.contains (".favorites.damaged-"));
    EXPECT_TRUE (questions[0].question.isMessageBox);

    // The list was written anew by the first star and reads well now, so removing the star asks
    // nothing more.
    presetModel().listBoxItemClicked (rowOf ("Kits/Fav"), click ((float) width - 10.0f));
    EXPECT_FALSE (b.favorites.contains ("Kits/Fav"));
    EXPECT_EQ (questions.size(), 1u);
}
