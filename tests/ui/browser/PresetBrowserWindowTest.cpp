/*
 * Checks the browser's own surface: its ids and texts, its pixel layout, the enabled state of its
 * actions, its heading and blend readout, and its painting. The tests build a browser through the
 * fixture and read its child components directly; where a state would take a real preview to
 * reach, they set the member and call the matching update method. The colour tests write to the
 * theme's static colours, which outlive a test, so they save them first and put them back at the
 * end.
 */
#include "tests/ui/browser/BrowserTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"

#include "ui/look/KlavorinTheme.h"

#include <tuple>

using namespace BrowserTest;

using PresetBrowserWindowTest = BrowserFixture;

TEST_F (PresetBrowserWindowTest, CarriesItsIdsTitlesAndTexts)
{
    auto& b = makeBrowser();

    EXPECT_EQ (b.typeBox.getComponentID(), "presetCategory");
    EXPECT_EQ (b.typeBox.getTitle(), "Preset type");
    EXPECT_EQ (b.folderList.getComponentID(), "presetFolder");
    EXPECT_EQ (b.folderList.getTitle(), "Preset folders");
    EXPECT_EQ (b.presetList.getComponentID(), "presetResults");
    EXPECT_EQ (b.presetList.getTitle(), "Presets");
    EXPECT_EQ (b.searchBox.getComponentID(), "presetSearch");
    EXPECT_EQ (b.searchBox.getTitle(), "Search presets");
    EXPECT_EQ (b.doneButton.getComponentID(), "presetPrimaryAction");
    EXPECT_EQ (b.headingLabel.getComponentID(), "presetBrowserHeading");
    EXPECT_EQ (b.slotALabel.getComponentID(), "crossbreedSlotA");
    EXPECT_EQ (b.slotBLabel.getComponentID(), "crossbreedSlotB");
    EXPECT_EQ (b.hybridReadout.getComponentID(), "crossbreedReadout");
    EXPECT_EQ (b.morphAmount.getComponentID(), "presetMorphAmount");
    EXPECT_EQ (b.morphAmount.getTitle(), "Crossbreed blend");
    EXPECT_EQ (b.morphAmount.getValue(), 50.0);
    EXPECT_EQ (b.morphAmount.getInterval(), 1.0);
    EXPECT_EQ (b.foldersLabel.getText(), "FOLDERS");
    EXPECT_EQ (b.previewLabel.getText(), "Click to preview, double-click to load");
    EXPECT_EQ (b.breedHeading.getText(), "CROSSBREED");
    // The index in getItemText counts from 0 while the ids count from 1, so index 3 is the type
    // with id 4.
    EXPECT_EQ (b.typeBox.getNumItems(), 4);
    EXPECT_EQ (b.typeBox.getItemText (3), "Complete Setups");
    EXPECT_EQ (b.hybridReadout.getText(), "50 / 50");
    EXPECT_TRUE (b.saveAsButton.isVisible());
    // The fixture leaves the browser without a parent, so the layout tests measure it by itself.
    EXPECT_EQ (b.getParentComponent(), nullptr);
}

TEST_F (PresetBrowserWindowTest, LaysOutTheFixedSizesAtScaleOne)
{
    {
        // This browser lives in its own block so that the reference to it is gone before TearDown
        // destroys it below.
        Options options;
        options.withBreeding = false;
        auto& b = makeBrowser (options);

        EXPECT_EQ (b.getWidth(), 680);
        EXPECT_EQ (b.getHeight(), 440);
        EXPECT_EQ (b.typeBox.getBounds(), juce::Rectangle<int> (12, 12, 155, 28));
        // Starts 8 after the type box (12 + 155 + 8 = 175) and ends at the right margin: 175 + 493
        // = 668 = 680 - 12.
        EXPECT_EQ (b.searchBox.getBounds(), juce::Rectangle<int> (175, 12, 493, 28));
        EXPECT_EQ (b.foldersLabel.getY(), 48);
        EXPECT_EQ (b.headingLabel.getY(), 48);
        EXPECT_EQ (b.folderList.getBounds(), juce::Rectangle<int> (12, 72, 182, 320));
        // The folder list ends at 194 and a gap of 10 follows. Both lists end at 72 + 320 = 392,
        // which leaves 8 above the buttons at 400.
        EXPECT_EQ (b.presetList.getBounds(), juce::Rectangle<int> (204, 72, 464, 320));
        EXPECT_EQ (b.previewLabel.getBounds(), juce::Rectangle<int> (468, 48, 195, 24));
        // The button sits one pixel inside a cell 76 wide that starts at the margin: x 12 + 1 =
        // 13, width 76 - 2 = 74.
        EXPECT_EQ (b.newFolderButton.getBounds(), juce::Rectangle<int> (13, 400, 74, 28));
        EXPECT_EQ (b.doneButton.getBounds(), juce::Rectangle<int> (623, 400, 43, 28));
        // The margin, three cells of 76, 92 and 54, and 4 more put the line at 238.
        EXPECT_EQ (b.firstSeparatorX, 12 + 76 + 92 + 54 + 4);
        EXPECT_FALSE (b.breedHeading.isVisible());
        // Without breeding the controls are not merely hidden, they have not been added to the
        // browser.
        EXPECT_EQ (b.breedHeading.getParentComponent(), nullptr);
    }

    // Rebuilds the fixture within the test, so the second browser gets a new processor, an empty
    // library and a new window.
    TearDown();
    SetUp();

    auto& b = makeBrowser();
    // The breeding panel takes 132 plus a gap of 8, which is 140, but the window grows by only 46.
    // The lists pay the rest: 320 + 46 - 140 = 226.
    EXPECT_EQ (b.getHeight(), 486);
    // The panel starts 8 below the lists (72 + 226 + 8 = 306) and ends at 438, 8 above the buttons
    // at 446.
    EXPECT_EQ (b.morphPanelBounds, juce::Rectangle<int> (12, 306, 656, 132));
    EXPECT_EQ (b.folderList.getHeight(), 226);
    EXPECT_EQ (b.presetList.getHeight(), 226);
    EXPECT_EQ (b.doneButton.getBounds(), juce::Rectangle<int> (623, 446, 43, 28));
    EXPECT_EQ (b.breedHeading.getBounds(), juce::Rectangle<int> (45, 314, 150, 24));

    // Slots: inner width 634, readout 108 wide, each slot 254.
    EXPECT_EQ (b.slotABounds, juce::Rectangle<int> (23, 343, 254, 48));
    // Gaps of 9 separate the three parts: 254 + 9 + 108 + 9 + 254 = 634, running from x 23 to 657.
    EXPECT_EQ (b.hybridReadout.getBounds(), juce::Rectangle<int> (286, 343, 108, 48));
    EXPECT_EQ (b.slotBBounds, juce::Rectangle<int> (403, 343, 254, 48));
    // Slot A ends at 277; the button keeps 12 from that edge and is 52 wide, so it starts at 213.
    EXPECT_EQ (b.setAButton.getBounds(), juce::Rectangle<int> (277 - 12 - 52, 355, 52, 23));
    // The label starts at 62, after the letter badge, and stops 3 short of the button at 213,
    // which leaves a width of 148. The kind line below uses the same span.
    EXPECT_EQ (b.slotALabel.getBounds(), juce::Rectangle<int> (23 + 6 + 33, 348, 213 - 3 - 62, 21));
    EXPECT_EQ (b.slotAKind.getBounds(), juce::Rectangle<int> (62, 369, 148, 17));
    // The fader is inset by 8 from the slots on both sides: 23 + 8 = 31, and 31 + 618 = 649 = 657
    // - 8.
    EXPECT_EQ (b.morphAmount.getBounds(), juce::Rectangle<int> (31, 393, 618, 37));

    // Switching to a type that does not breed hides the panel and gives the lists its room.
    selectType (3);
    EXPECT_FALSE (b.setAButton.isVisible());
    // The lists get back the panel's 132 and its gap of 8. The window itself need not shrink for
    // this.
    EXPECT_EQ (b.folderList.getHeight(), 226 + 140);
}

TEST_F (PresetBrowserWindowTest, SaveAsIsHiddenWithoutTheOwnersCallback)
{
    // The button's visibility depends on whether the constructor got a save-as function, which
    // this option leaves empty.
    Options options;
    options.withSaveAs = false;
    EXPECT_FALSE (makeBrowser (options).saveAsButton.isVisible());
}

TEST_F (PresetBrowserWindowTest, HeadingFollowsTheTypeTheTargetAndThePreview)
{
    auto& b = makeBrowser();
    EXPECT_EQ (b.headingLabel.getText(), "PRESETS");

    // A sound target is remembered while kits are shown but does not reach the heading until the
    // type is sounds. Pads count from 0 in code and from 1 in texts, so 2 reads as PAD 3.
    b.setSoundTarget (2, processor->sounds[2].name);
    EXPECT_EQ (b.headingLabel.getText(), "PRESETS");

    selectType (2);
    EXPECT_EQ (b.headingLabel.getText(), "LOAD TO PAD 3 / " + processor->sounds[2].name);

    // The path is set by hand and nothing is loaded, so updateHeading has to be called directly. A
    // path that is not empty is what turns the text to previewing.
    b.auditionedPath = "Sounds/x";
    b.updateHeading();
    EXPECT_EQ (b.headingLabel.getText(), "PREVIEWING ON PAD 3 / " + processor->sounds[2].name);

    // Cleared before the type changes, because there is no real preview behind the path that could
    // be ended.
    b.auditionedPath.clear();
    selectType (1);
    b.morphPreviewing = true;
    b.updateHeading();
    EXPECT_EQ (b.headingLabel.getText(), "PREVIEWING");
    // The flag had no preview behind it either, so it goes back before the browser is torn down.
    b.morphPreviewing = false;
}

TEST_F (PresetBrowserWindowTest, TheInitialTypeComesFromThePathOrTheGivenScope)
{
    // A path that can be resolved wins over the scope: the kit path gives type 1 although the
    // scope says sound. An empty or unknown path falls back to the scope given.
    struct Case { const char* path; Scope scope; int expectedId; };
    for (const auto& c : { Case { "Kits/Factory/Originals/Rezade", Scope::sound, 1 },
                           Case { "", Scope::sequence, 3 },
                           Case { "Nowhere/At/All", Scope::setup, 4 },
                           Case { "", Scope::sound, 2 } })
    {
        Options options;
        options.currentPath = c.path;
        options.initialScope = c.scope;
        auto& b = makeBrowser (options);
        EXPECT_EQ (b.typeBox.getSelectedId(), c.expectedId) << c.path;
        EXPECT_EQ (b.lastTypeId, c.expectedId);
        browser.reset();
    }
}

TEST_F (PresetBrowserWindowTest, SelectsTheCurrentPresetAtFirst)
{
    Options options;
    options.currentPath = "Kits/Factory/Originals/Rezade";
    auto& b = makeBrowser (options);
    // The row has to be checked first, since -1 would mean that the current preset was not found
    // in the list.
    ASSERT_GE (b.presetList.getSelectedRow(), 0);
    EXPECT_EQ (b.visiblePresets[b.presetList.getSelectedRow()], "Kits/Factory/Originals/Rezade");
    // Selecting is not previewing.
    EXPECT_TRUE (b.auditionedPath.isEmpty());
}

TEST_F (PresetBrowserWindowTest, ActionsFollowTheSelection)
{
    saveKit ("Drums/Dusty");
    auto& b = makeBrowser();

    // With a folder selected and no preset, the rename and trash buttons act on the folder;
    // selecting a preset switches them to that preset.
    selectFolder ("User/Drums");
    EXPECT_EQ (b.renameButton.getButtonText(), "Rename Folder");
    EXPECT_EQ (b.trashButton.getButtonText(), "Trash Folder");
    EXPECT_TRUE (b.renameButton.isEnabled());

    selectPreset ("Kits/Drums/Dusty");
    EXPECT_EQ (b.renameButton.getButtonText(), "Rename / Move");
    EXPECT_EQ (b.trashButton.getButtonText(), "Trash");
    EXPECT_TRUE (b.trashButton.isEnabled());
    // A kit holds sounds but no separate kit or sequence to extract, so only one of the three is
    // offered.
    EXPECT_TRUE (b.extractSoundsButton.isEnabled());
    EXPECT_FALSE (b.extractKitButton.isEnabled());
    EXPECT_FALSE (b.extractSequenceButton.isEnabled());
    EXPECT_TRUE (b.setAButton.isEnabled());

    // These rows are fixed parts of the list rather than folders a user made, so they can be
    // neither renamed nor trashed.
    for (const auto* key : { "User", "Factory", "All presets" })
    {
        selectFolder (key);
        EXPECT_FALSE (b.renameButton.isEnabled()) << key;
        EXPECT_FALSE (b.trashButton.isEnabled()) << key;
    }

    // Factory presets are read-only: the same two buttons that worked for the user's kit stay off.
    selectPreset ("Kits/Factory/Originals/Rezade");
    EXPECT_FALSE (b.renameButton.isEnabled());
    EXPECT_FALSE (b.trashButton.isEnabled());

    // Complete setups extract all three ways.
    selectType (4);
    // The user library holds just one kit here, so the setups in this list come from the factory.
    // Without one, selecting row 0 would select nothing.
    ASSERT_GT (b.visiblePresets.size(), 0);
    b.presetList.selectRow (0);
    EXPECT_TRUE (b.extractKitButton.isEnabled());
    EXPECT_TRUE (b.extractSequenceButton.isEnabled());
    EXPECT_TRUE (b.extractSoundsButton.isEnabled());

    selectType (3);
    b.presetList.selectRow (0);
    EXPECT_FALSE (b.extractSoundsButton.isEnabled());
}

TEST_F (PresetBrowserWindowTest, ReadoutFollowsTheFaderInWholeSteps)
{
    auto& b = makeBrowser();
    // With both slots empty there is nothing to blend, so the readout and the fader stay off and
    // the status line says how to fill them.
    EXPECT_FALSE (b.hybridReadout.isEnabled());
    EXPECT_FALSE (b.morphAmount.isEnabled());
    EXPECT_EQ (b.breedStatus.getText(), "Drag presets here or use Set A / Set B");
    EXPECT_EQ (b.slotALabel.getText(), "Empty");
    EXPECT_TRUE (b.slotAKind.getText().isEmpty());

    // No notification is sent, so the test calls the update itself. The fader ends on 37, and the
    // left number is the rest to 100: 63.
    b.morphAmount.setValue (37.4, juce::dontSendNotification);
    b.updateMorphRatio();
    EXPECT_EQ (b.morphAmount.getValue(), 37.0);
    EXPECT_EQ (b.hybridReadout.getText(), "63 / 37");
}

TEST_F (PresetBrowserWindowTest, RetargetingSoundsEndsAnUneditedPreview)
{
    // Saving changes sound 0 alone, so sound 3 still has its own pitch when the preview test
    // begins.
    saveSound ("Low", 10.0f);
    saveSound ("High", 90.0f);
    auto& b = makeBrowser();
    selectType (2);
    b.setSoundTarget (0, "Kick");

    // This edit is made and flushed before the preview starts. It therefore belongs to the state
    // to return to and does not count as an edit of the preview.
    setPitch (3, 33.0f);
    const float before = pitchOf (3);
    b.setSoundTarget (3, "Clap");
    clickRow ("Sounds/High");
    EXPECT_NEAR (pitchOf (3), 90.0f, 1.0e-3f);

    // Moving the target from sound 3 to 4 ends the preview first: sound 3 goes from 90 back to 33,
    // and only the new target is kept.
    b.setSoundTarget (4, "Snare 2");
    EXPECT_TRUE (b.auditionedPath.isEmpty());
    EXPECT_NEAR (pitchOf (3), before, 1.0e-3f);
    EXPECT_EQ (b.soundTargetPad, 4);
    EXPECT_EQ (b.soundTargetText, "PAD 5 / Snare 2");
}

TEST_F (PresetBrowserWindowTest, PaintsThePanelTheSlotsAndTheReadout)
{
    // The theme colours are static, so they are copied before being replaced. Pure black and pure
    // red make the sampled pixels easy to tell apart.
    const auto savedBackground = KlavorinTheme::backgroundBottom;
    const auto savedAccent = KlavorinTheme::accent;
    KlavorinTheme::backgroundBottom = juce::Colours::black;
    KlavorinTheme::accent = juce::Colour (0xffff0000);

    auto& b = makeBrowser();
    // Filling the slot directly skips the drop and the Set A button, so the controls have to be
    // refreshed by hand before painting.
    b.morphSlotA = "Kits/Factory/Originals/Rezade";
    b.updateMorphControls();

    const auto image = b.createComponentSnapshot (b.getLocalBounds(), false);
    // The corner outside the rounded panel keeps the background.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (juce::Colours::black));
    // Slot A's letter badge is lit in the accent (badge centre at x 23 + 6 + 12, mid-height).
    EXPECT_TRUE (LookTest::reddish (image.getPixelAt (23 + 8, 343 + 24 - 10)));

    // The readout is painted by itself on a transparent image of its own size, so a pixel with
    // alpha can only come from its paint method. The count looks below row 18.
    juce::Image readout (juce::Image::ARGB, 108, 48, true);
    juce::Graphics g (readout);
    b.hybridReadout.paint (g);
    EXPECT_GT (LookTest::countPixels (readout, { 0, 18, 108, 30 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    // The checks above are EXPECTs, which do not leave the test on failure, so the colours are put
    // back either way.
    KlavorinTheme::backgroundBottom = savedBackground;
    KlavorinTheme::accent = savedAccent;
}

TEST_F (PresetBrowserWindowTest, FollowsTheLightThemeWhenTheLookChanges)
{
    // make_tuple copies the values. The order here must match the std::tie at the end, or colours
    // would be put back into the wrong members.
    const auto saved = std::make_tuple (KlavorinTheme::display, KlavorinTheme::surfaceRaised, KlavorinTheme::accent,
                                        KlavorinTheme::text, KlavorinTheme::studioLight);
    KlavorinTheme::display = juce::Colour (0xff102030);
    KlavorinTheme::surfaceRaised = juce::Colour (0xffe0e0e0);
    KlavorinTheme::accent = juce::Colour (0xffff0000);
    KlavorinTheme::text = juce::Colour (0xff000000);

    // The colours are set before the browser is built because it takes them over for its lists and
    // labels at that point.
    auto& b = makeBrowser();
    EXPECT_EQ (b.presetList.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff102030));
    EXPECT_EQ (b.headingLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff0000));

    KlavorinTheme::studioLight = true;
    // Changing the static flag tells no component; this call makes the browser fetch its colours
    // again. The lists then use the raised surface instead of the display colour.
    b.sendLookAndFeelChange();
    EXPECT_EQ (b.folderList.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xffe0e0e0));
    // On the light theme the accent is moved 35 percent towards black, so red drops from 255 to
    // about 166.
    EXPECT_EQ (b.foldersLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff0000).interpolatedWith (juce::Colours::black, 0.35f));
    EXPECT_EQ (b.searchBox.getTextToShowWhenEmpty(), "Search presets");
    EXPECT_EQ (b.slotALabel.getMinimumHorizontalScale(), 1.0f);

    // The magnifier is drawn over the search field's left indent.
    const auto image = b.searchBox.createComponentSnapshot (b.searchBox.getLocalBounds(), false);
    // A pixel near the corner gives the plain field colour. Anything different inside the indent
    // must then be part of the drawn icon.
    const auto field = image.getPixelAt (3, 3);
    EXPECT_GT (LookTest::countPixels (image, { 8, 8, 13, 13 }, [field] (juce::Colour c) { return c != field; }), 0);

    std::tie (KlavorinTheme::display, KlavorinTheme::surfaceRaised, KlavorinTheme::accent, KlavorinTheme::text, KlavorinTheme::studioLight) = saved;
}
