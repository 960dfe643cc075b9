/*
 * Tests renaming a sound, the clicks and menu that belong to a bound control, and the palette
 * editor, all without opening a window. The rename tests hand an answer straight to
 * renameWindowFinished, or send mouse events and count the modal components. The palette tests
 * build the window's content on its own and follow a role from the combo box to the panel's
 * selected key and the colour shown.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/look/KlavorinTheme.h"

namespace
{
using SoundPanelTest::Fixture;
using SoundPanelTest::mouseAt;

// The dialog itself needs a display; its answer and the clicks that open it do not.
class SoundPanelRename : public Fixture
{
protected:
    SoundPanelRename() { makePanel(); }

    // The count covers the whole application, so a dialog left open by anything else would also be
    // seen here.
    static int openDialogs() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    static void addLane (std::vector<DSP::AutomationLane>& lanes, int sound, const char* parameter)
    {
        DSP::AutomationLane lane;
        lane.sound = sound;
        lane.parameter = parameter;
        // Ids follow the list's length, so they start at 1 and stay unique as long as lanes are
        // only appended.
        lane.id = lanes.size() + 1;
        lanes.push_back (lane);
    }
};

TEST_F (SoundPanelRename, OkRenamesAndMarksTheKitEvenWithAnEmptyNameButNotWithTheSameName)
{
    panel->setSoundIndex (4);

    // A result of 0 drops the typed text and 1 accepts it. Accepted text is stored as typed, with
    // its spaces or even empty, and the kit is marked only if the name really changes.
    const struct { int result; const char* typed; const char* expected; bool dirty; } cases[] = {
        { 0, "Ignored", "Before", false },
        { 1, "Snare 2 Tight", "Snare 2 Tight", true },
        { 1, "", "", true },
        { 1, "  padded ", "  padded ", true },
        { 1, "Before", "Before", false },
    };
    for (const auto& c : cases)
    {
        // Name and flag are reset for each case, since an earlier rename would otherwise decide
        // whether the next one counts as a change.
        processor.sounds[4].name = "Before";
        processor.presetManager.kitDirty = false;
        panel->renameWindowFinished (c.result, c.typed);
        EXPECT_EQ (processor.sounds[4].name, juce::String (c.expected)) << c.result << c.typed;
        EXPECT_EQ ((bool) processor.presetManager.kitDirty, c.dirty) << c.result << c.typed;
        // The neighbouring sound must keep its name, which shows that only the selected index is
        // written.
        EXPECT_EQ (processor.sounds[3].name, "Clap");
    }
}

TEST_F (SoundPanelRename, ClicksAwayFromTheLeftOfTheTopStripOpenNothing)
{
    // Nothing before a sound is chosen.
    panel->mouseDown (mouseAt (*panel, { 100.0f, 10.0f }));
    EXPECT_EQ (openDialogs(), 0);

    panel->setSoundIndex (1);
    // The first point is in the right columns but on row 32, just below the strip; the second is
    // inside the strip but too far to the right.
    for (const auto point : { juce::Point<float> (100.0f, 32.0f), juce::Point<float> (600.0f, 10.0f) })
    {
        panel->mouseDown (mouseAt (*panel, point));
        EXPECT_EQ (openDialogs(), 0);
    }

    // A click on a control in the strip is the control's.
    panel->mouseDown (mouseAt (panel->initButton, { 2.0f, 2.0f }));
    EXPECT_EQ (openDialogs(), 0);
}

TEST_F (SoundPanelRename, ContextClicksFindTheBoundControlNotItsLabel)
{
    panel->setSoundIndex (0);
    auto* knob = panel->filterCutoffSlider.get();
    // getChildComponent (0) returns null for a slider without children, and the second check below
    // would then test nothing useful.
    ASSERT_GT (knob->getNumChildComponents(), 0);

    EXPECT_EQ (panel->parameterControlAt (knob), knob);
    // A click can land on a part inside the control, so the search goes up through the parents
    // until it meets a bound one. The label is not inside the knob and therefore finds nothing.
    EXPECT_EQ (panel->parameterControlAt (knob->getChildComponent (0)), knob);
    EXPECT_EQ (panel->parameterControlAt (panel->labelFor (knob)), nullptr);
    EXPECT_EQ (panel->parameterControlAt (panel.get()), nullptr);
    EXPECT_EQ (panel->parameterControlAt (panel->chokeSelector->buttons[1]), panel->chokeSelector.get());
}

TEST_F (SoundPanelRename, TheMenuCountsTheLanesOfTheSoundAndParameter)
{
    std::vector<DSP::AutomationLane> lanes;
    addLane (lanes, 0, "filterCutoff");
    addLane (lanes, 0, "filterCutoff");
    // Differs from the first two lanes only in its sound, and the next only in its parameter, so
    // both must match for a lane to be counted.
    addLane (lanes, 1, "filterCutoff");
    addLane (lanes, 0, "oscPitch");
    processor.setAutomationLanes (lanes);

    EXPECT_EQ (panel->automationLaneCount (0, "filterCutoff"), 2);
    EXPECT_EQ (panel->automationLaneCount (1, "filterCutoff"), 1);
    EXPECT_EQ (panel->automationLaneCount (0, "eqGain"), 0);

    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, bool>> items;
        // The iterator starts before the first item, so next() has to succeed before getItem() may
        // be called.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().text, it.getItem().isSectionHeader);
        return items;
    };

    const auto none = itemsOf (SoundControlsComponent::makeControlMenu (0));
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].first, "Add automation lane");

    const auto two = itemsOf (SoundControlsComponent::makeControlMenu (2));
    ASSERT_EQ (two.size(), 2u);
    // The count is a section header, which cannot be chosen; with no lanes it is left out
    // altogether.
    EXPECT_EQ (two[0], std::make_pair (juce::String ("2 automation lane(s)"), true));
    EXPECT_EQ (two[1].first, "Add automation lane");
}

//==============================================================================
class SoundPanelPalette : public Fixture
{
protected:
    SoundPanelPalette() { makePanel(); }
};

TEST_F (SoundPanelPalette, TheEditorOpensOnTheFirstRoleAndShowsItsColour)
{
    // Set before the content is built, because the constructor already selects the first role and
    // shows its colour. The alpha of 0x80 must survive too.
    panel->skin.palette["velocity"] = 0x80123456;
    SoundControlsComponent::PaletteWindow::Content content (*panel);

    EXPECT_EQ (content.roleBox.getNumItems(), 12);
    // Item indexes start at 0 and ids at 1, so index 9 is the role chosen by id 10 in the next
    // test.
    EXPECT_EQ (content.roleBox.getItemText (9), "Sequencer Steps");
    EXPECT_EQ (content.roleBox.getSelectedId(), 1);
    EXPECT_EQ (panel->selectedPaletteRole, "velocity");
    EXPECT_EQ (content.colourSelector.getCurrentColour().getARGB(), 0x80123456u);

    content.setSize (320, 410);
    EXPECT_EQ (content.roleBox.getBounds(), juce::Rectangle<int> (10, 10, 300, 28));
    // The selector starts 6 px below the box, at 10 + 28 + 6 = 44, and leaves 10 px at the bottom:
    // 410 - 44 - 10 = 356.
    EXPECT_EQ (content.colourSelector.getBounds(), juce::Rectangle<int> (10, 44, 300, 356));
}

TEST_F (SoundPanelPalette, ChoosingARoleShowsItsColourWithoutWritingThePalette)
{
    panel->skin.palette.erase ("sequencerSteps");
    // Copied after the erase, so a default colour written back for the missing role would show up
    // as a difference.
    const auto before = panel->skin.palette;
    SoundControlsComponent::PaletteWindow::Content content (*panel);

    // The synchronous notification runs the change handler before this call returns, so the
    // results can be checked at once.
    content.roleBox.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (panel->selectedPaletteRole, "sequencerSteps");
    EXPECT_EQ (content.colourSelector.getCurrentColour().getARGB(), KlavorinTheme::accent.getARGB());
    EXPECT_EQ (panel->skin.palette, before);

    panel->skin.palette.erase ("surface");
    content.roleBox.setSelectedId (8, juce::sendNotificationSync);
    // A second missing role gives a different colour, so each falls back to its own theme default
    // rather than to a shared one.
    EXPECT_EQ (content.colourSelector.getCurrentColour().getARGB(), KlavorinTheme::surface.getARGB());
}

TEST_F (SoundPanelPalette, RoleKeysAreClampedToTheTable)
{
    // Ids run from 1 to 12; -3 and 0 are raised to 1, and 40 is lowered to 12.
    const std::pair<int, const char*> cases[] = { { -3, "velocity" }, { 0, "velocity" }, { 1, "velocity" }, { 5, "finish" },
                                                  { 6, "backgroundTop" }, { 12, "padFlashHigh" }, { 40, "padFlashHigh" } };
    for (const auto& [id, key] : cases)
        EXPECT_EQ (SoundControlsComponent::paletteRoleKey (id), key) << id;
}
} // namespace
