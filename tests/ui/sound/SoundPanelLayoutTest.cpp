/*
 * Checks where the panel puts its sections, groups and controls for a given skin. The fixture
 * empties the skin to get the natural layout; a test then writes positions or spans, calls
 * resized() and reads the maps that the layout fills again, such as editableFrames, frameParents
 * and controlBaseBounds. Sections stand at the top level, groups are snapped and kept inside their
 * section, and controls follow their group. Tests that need the built-in skin call makePanel()
 * once more.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

namespace
{
using SoundPanelTest::Fixture;
using Rect = juce::Rectangle<int>;

// Most cases start from an empty skin, so the panel shows its natural layout.
class SoundPanelLayout : public Fixture
{
protected:
    SoundPanelLayout()
    {
        makePanel();
        clearSkin();
    }

    void clearSkin()
    {
        panel->skin.positions.clear();
        panel->skin.spans.clear();
        // Changing the skin does not move anything by itself; the frames follow when the layout
        // runs.
        panel->resized();
    }

    // What the pair means depends on the key: a place for a section, a distance for "/offset" and
    // "control/" keys. The "/free" and "control-free/" keys are markers that count by being there,
    // so the tests store zeros.
    void setPosition (const juce::String& key, int x, int y) { panel->skin.positions[key] = { x, y }; }
    void setSpan (const juce::String& key, int w, int h) { panel->skin.spans[key] = { w, h }; }

    Rect frame (const juce::String& key) const
    {
        // Reports an unknown key as a failure and returns an empty rectangle, so the rest of the
        // test can still run. minimum() throws instead.
        const auto found = panel->editableFrames.find (key);
        EXPECT_NE (found, panel->editableFrames.end()) << key;
        return found != panel->editableFrames.end() ? found->second : Rect();
    }

    juce::Point<int> minimum (const juce::String& key) const
    {
        const auto& size = panel->frameMinimumSizes.at (key);
        return { size.width, size.height };
    }
};

TEST_F (SoundPanelLayout, AnEmptySkinGivesTheNaturalSections)
{
    EXPECT_EQ (frame ("velocity"), Rect (24, 56, 164, 341));
    EXPECT_EQ (frame ("synthesis"), Rect (208, 56, 970, 212));
    EXPECT_EQ (frame ("dispersion"), Rect (208, 334, 970, 92));
    EXPECT_EQ (frame ("resonators"), Rect (16, 436, 1168, 252));
    EXPECT_EQ (frame ("finish"), Rect (16, 706, 1168, 112));
    EXPECT_EQ (frame ("scope"), Rect (664, 712, 512, 96));
    EXPECT_FALSE (panel->finishVertical);

    // Having no entry in frameParents is what marks a frame as top level.
    for (const char* top : { "velocity", "dispersion", "resonators", "finish" })
    {
        EXPECT_EQ (panel->frameParents.count (top), 0u) << top;
        EXPECT_EQ (minimum (top), juce::Point<int> (64, 32)) << top;
    }
    EXPECT_EQ (minimum ("scope"), juce::Point<int> (32, 24));
    EXPECT_EQ (panel->frameParents.at ("scope"), "finish");
    EXPECT_EQ (panel->frameParents.at ("waveform"), "osc");
    EXPECT_EQ (panel->frameParents.at ("resonator 2"), "resonators");

    // The synthesis frame may not shrink past its groups.
    EXPECT_EQ (minimum ("synthesis"), juce::Point<int> (frame ("filter").getRight() - 208 + 6, frame ("noise envelope").getBottom() - 56 + 6));

    // The header keys are cut from the right end of the top strip; lying in no frame,
    // they are then kept 6 px inside the panel.
    EXPECT_EQ (panel->controlBaseBounds.at (&panel->pasteButton), Rect (1146, 4, 50, 24));
    // The keys are 50 px wide with 4 px gaps, counted from the right: 1146, 1092, 1038, 984.
    EXPECT_EQ (panel->controlBaseBounds.at (&panel->copyButton), Rect (1092, 4, 50, 24));
    EXPECT_EQ (panel->controlBaseBounds.at (&panel->evolveButton), Rect (1038, 4, 50, 24));
    EXPECT_EQ (panel->controlBaseBounds.at (&panel->initButton), Rect (984, 4, 50, 24));
    // The base may reach past the inset; the control itself may not. 1200 - 6 - 50 gives 1144, and
    // y 4 becomes 6. The init key lies far enough left to change in y alone.
    EXPECT_EQ (panel->pasteButton.getBounds(), Rect (1144, 6, 50, 24));
    EXPECT_EQ (panel->initButton.getBounds(), Rect (984, 6, 50, 24));
}

TEST_F (SoundPanelLayout, GroupsAreSnappedAndKeptInsideTheirSection)
{
    // The natural osc frame (203, 51) snaps to (200, 48) and is then kept 6 px inside.
    EXPECT_EQ (frame ("osc"), Rect (214, 62, 442, 110));
    // The defaults keep the natural place from before snapping and clamping, because stored
    // offsets are measured from there.
    EXPECT_EQ (panel->defaultPositions.at ("osc").x, 203);
    EXPECT_EQ (panel->defaultSpans.at ("osc").width, 442);
    EXPECT_EQ (minimum ("osc"), juce::Point<int> (32, 24));
    EXPECT_EQ (frame ("resonator 1"), Rect (22, 470, 313, 212));
    EXPECT_EQ (minimum ("resonator 1"), juce::Point<int> (64, 32));

    // Controls and labels move with their group and take its section.
    EXPECT_EQ (panel->controlBaseBounds.at (panel->oscDecaySlider.get()), Rect (367, 89, 58, 78));
    // The label is placed from the slider's final position, not from its base, so it stays with a
    // slider that was clamped: 13 px higher and 16 px tall, it overlaps the slider by 3 px.
    const auto* label = panel->labelFor (panel->oscDecaySlider.get());
    EXPECT_EQ (label->getBounds(), Rect (panel->oscDecaySlider->getX(), panel->oscDecaySlider->getY() - 13, 58, 16));
    // A label attached in the JUCE way would move itself whenever its slider moves; here the
    // layout places it.
    EXPECT_EQ (label->getAttachedComponent(), nullptr);
    EXPECT_EQ (panel->controlSections.at (panel->oscDecaySlider.get()), "synthesis");
    // "osc" is itself a group of the synthesis section, so a control's section need not be a
    // top-level frame.
    EXPECT_EQ (panel->controlSections.at (panel->waveformBox.get()), "osc");
    EXPECT_EQ (panel->controlSections.at (panel->eqQSlider.get()), "finish");
    EXPECT_EQ (panel->controlSections.at (panel->metalVibratoSmoothingSlider.get()), "dispersion");
}

TEST_F (SoundPanelLayout, GroupOffsetsSnapHalfwayAwayFromZero)
{
    // The clapper's natural x is 705: 3 px more reaches 708, which is halfway and goes up.
    const struct { int offset; int expectedX; } cases[] = { { 0, 704 }, { 2, 704 }, { 3, 712 }, { 10, 712 }, { 11, 720 } };
    for (const auto& c : cases)
    {
        // The offset is added before the snap: 705 + 2 = 707 is 88.4 steps and gives 704, 705 + 3
        // = 708 is 88.5 and gives 712, and 705 + 11 = 716 is 89.5 and gives 720.
        setPosition ("clapper/offset", c.offset, 0);
        panel->resized();
        EXPECT_EQ (frame ("clapper").getX(), c.expectedX) << c.offset;
    }
}

TEST_F (SoundPanelLayout, AGroupPushedOutOfItsSectionStopsAtTheInnerEdgeUnlessFree)
{
    setPosition ("clapper/offset", 2000, 0);
    panel->resized();
    // The limit is the section's right edge less the 6 px inset, 1172.
    EXPECT_EQ (frame ("clapper").getRight(), frame ("synthesis").getX() + 6 + 970 - 12);

    // A layout basis, not the frame, is what the group is kept inside.
    setSpan ("synthesis/layout-basis", 600, 212);
    // With a basis 600 wide the same offset now stops at 802 instead of 1172.
    panel->resized();
    EXPECT_EQ (frame ("clapper").getRight(), 208 + 6 + 600 - 12);

    // The free marker counts only in the resonators and finish sections.
    setPosition ("clapper/free", 0, 0);
    // The marker changes nothing in the synthesis section, so the edge stays at 802.
    panel->resized();
    EXPECT_EQ (frame ("clapper").getRight(), 208 + 6 + 600 - 12);

    setPosition ("eq/offset", 2000, 0);
    panel->resized();
    EXPECT_EQ (frame ("eq").getX(), 884);
    setPosition ("eq/free", 0, 0);
    panel->resized();
    // Once free, the group takes its full offset and even leaves the 1200 px panel. Its controls
    // go with it, as the next check shows.
    EXPECT_EQ (frame ("eq").getX(), 2096);
    EXPECT_GT (panel->eqQSlider->getX(), 2096);
}

TEST_F (SoundPanelLayout, ASectionNarrowerThanAGroupPinsItToTheLeftInset)
{
    setSpan ("synthesis", 100, 100);
    // The section is narrower than the 442 px group, so keeping its right edge inside would put it
    // left of the section. The left inset wins, 208 + 6 = 214, and the group keeps its width.
    panel->resized();
    EXPECT_EQ (frame ("osc").getPosition(), juce::Point<int> (214, 62));
    EXPECT_EQ (frame ("osc").getWidth(), 442);
}

TEST_F (SoundPanelLayout, TheBuiltInSkinLaysTheFinishSectionOutVertically)
{
    // A new panel brings the built-in skin back after the fixture emptied it.
    makePanel();
    panel->resized();

    EXPECT_TRUE (panel->finishVertical);
    EXPECT_EQ (frame ("finish"), Rect (1168, 40, 168, 392));
    // The vertical layout has a key of its own for the scope, so placing it there leaves the
    // horizontal layout's entry alone.
    EXPECT_EQ (panel->editableControlKey (panel->scopeDisplay.get()), "control/scope-display-vertical");
    EXPECT_EQ (panel->frameParents.at ("eq"), "finish");

    // Every group of the synthesis section lies inside the section's minimum.
    const auto synthesis = frame ("synthesis");
    const auto& smallest = panel->frameMinimumSizes.at ("synthesis");
    // The minimum has to reach 6 px past the rightmost group, or shrinking the section could cut
    // groups off.
    for (const auto& [key, parent] : panel->frameParents)
    {
        if (parent == "synthesis")
        {
            EXPECT_LE (frame (key).getRight(), synthesis.getX() + smallest.width - 6) << key;
        }
    }

    // The horizontal layout names the scope without the suffix.
    clearSkin();
    EXPECT_EQ (panel->editableControlKey (panel->scopeDisplay.get()), "control/scope-display");
}

TEST_F (SoundPanelLayout, TheDispersionDisplayFollowsTheLayoutBasis)
{
    EXPECT_EQ (panel->dispersionDisplayBounds, Rect (918, 347, 254, 72));
    // The display's right edge is 918 + 254 = 1172, 6 px inside the dispersion section.
    EXPECT_EQ (panel->dispersionResponseDisplay.getBounds(), panel->dispersionDisplayBounds);

    setSpan ("dispersion/layout-basis", 400, 60);
    panel->resized();
    EXPECT_EQ (panel->dispersionDisplayBounds.getHeight(), 48);
    EXPECT_EQ (panel->dispersionDisplayBounds.getWidth(), 180);
}

TEST_F (SoundPanelLayout, AVeryNarrowPanelGivesEmptyColumns)
{
    // The change of size runs the layout. At 20 px there is no room left for the columns, and
    // their widths must end at 0 and not below it.
    panel->setSize (20, 900);
    EXPECT_EQ (frame ("velocity").getWidth(), 0);
    EXPECT_EQ (panel->defaultSpans.at ("synthesis").width, 0);
    EXPECT_EQ (panel->velVolSlider->getWidth(), 0);
}

TEST_F (SoundPanelLayout, TheSampleDropZoneSurroundsTheOscillatorControls)
{
    const auto zone = panel->sampleDropZone;
    // From the waveform box (synthesis x + 84, y) to the FM knob's right edge, 8 px around.
    EXPECT_EQ (zone, Rect (208 + 84 - 8, 56 - 8, 640 - 292 + 16, 156 - 56 + 16));
}

//==============================================================================
TEST_F (SoundPanelLayout, EveryEditableControlHasAFrame)
{
    auto& frames = panel->controlFrames;
    EXPECT_EQ (frames.at (panel->velCutSlider.get()), "velocity");
    EXPECT_EQ (frames.at (panel->waveformDisplay.get()), "waveform");
    EXPECT_EQ (frames.at (panel->oscEnvelopeDisplay.get()), "osc");
    EXPECT_EQ (frames.at (panel->oscDecaySlider.get()), "osc");
    EXPECT_EQ (frames.at (panel->filterCutoffSlider.get()), "filter");
    EXPECT_EQ (frames.at (panel->scopeDisplay.get()), "scope");
    EXPECT_EQ (frames.at (&panel->combBypassSwitch), "resonators");
    EXPECT_EQ (frames.at (panel->resonatorGrids[1].get()), "resonator 2");
    EXPECT_EQ (frames.at (panel->bankPanSliders[2].get()), "resonator 3");
    EXPECT_EQ (frames.at (panel->outputSelector.get()), "output");
    // Controls outside all frames go under this name and are kept inside the panel instead of a
    // group.
    EXPECT_EQ (frames.at (&panel->copyButton), "__canvas");

    // Labels and collapsed comb sliders are not editable.
    EXPECT_EQ (frames.count (panel->labelFor (panel->oscDecaySlider.get())), 0u);
    EXPECT_EQ (frames.count (panel->combFrequencySliders[0].get()), 0u);
    // Equal counts tie the two maps together: a control with base bounds but no frame would show
    // up here.
    EXPECT_EQ (panel->controlBaseBounds.size(), frames.size());
}

TEST_F (SoundPanelLayout, AControlOffsetIsClampedInsideItsGroupUntilItIsFree)
{
    const auto base = panel->controlBaseBounds.at (panel->oscDecaySlider.get());
    // The base is the place before the skin's offset, so it must read the same at the end of the
    // test.
    EXPECT_EQ (base.getPosition(), juce::Point<int> (367, 89));

    setPosition ("control/osc-decay", 500, 0);
    panel->resized();
    // 367 + 500 = 867 was asked for. The group's inner right edge is 650, which leaves 650 - 58 =
    // 592 for the knob.
    EXPECT_EQ (panel->oscDecaySlider->getX(), 214 + 6 + 442 - 12 - 58);
    EXPECT_EQ (panel->labelFor (panel->oscDecaySlider.get())->getX(), panel->oscDecaySlider->getX());

    setPosition ("control-free/osc-decay", 0, 0);
    panel->resized();
    // Free, it gets the full 867. That is not a multiple of 8, so the layout does not snap a
    // control; the editor does this while dragging.
    EXPECT_EQ (panel->oscDecaySlider->getX(), 867);
    EXPECT_EQ (panel->controlBaseBounds.at (panel->oscDecaySlider.get()), base);
}

TEST_F (SoundPanelLayout, ACanvasControlIsKeptInsideThePanel)
{
    setPosition ("control/sound-copy", -2000, -2000);
    setPosition ("control/sound-paste", 2000, 2000);
    panel->resized();
    // Both keys stop 6 px inside the panel's edges, one at the top left and one at the bottom
    // right.
    EXPECT_EQ (panel->copyButton.getPosition(), juce::Point<int> (6, 6));
    EXPECT_EQ (panel->pasteButton.getPosition(), juce::Point<int> (1200 - 6 - 50, 900 - 6 - 24));
}

TEST_F (SoundPanelLayout, ChildIndexKeysStillMoveAControlWithoutANamedKey)
{
    // This older form of key is the control's index among the panel's children, so it holds only
    // while their order stays the same.
    const auto legacy = "control/" + juce::String (panel->getIndexOfChildComponent (panel->oscDecaySlider.get()));
    setPosition (legacy, 40, 0);
    panel->resized();
    EXPECT_EQ (panel->oscDecaySlider->getX(), 407);

    // A named key wins by being present, even with a zero offset: the 40 px of the index key,
    // which is still in the skin, no longer count.
    setPosition ("control/osc-decay", 0, 0);
    panel->resized();
    EXPECT_EQ (panel->oscDecaySlider->getX(), 367);
}

TEST_F (SoundPanelLayout, ControlSizesComeFromTheSkin)
{
    setSpan ("control-size/resonator-1-grid", 200, 100);
    // An older spelling for the second bank's grid, which still has to work in skins that use it.
    setSpan ("control-size/resonator-grid-2", 210, 90);
    setSpan ("control-size/osc-decay", 40, 60);
    panel->resized();

    EXPECT_EQ (panel->resonatorGrids[0]->getBounds().getWidth(), 200);
    EXPECT_EQ (panel->resonatorGrids[0]->getBounds().getHeight(), 100);
    EXPECT_EQ (panel->resonatorGrids[1]->getWidth(), 210);
    EXPECT_EQ (panel->resonatorGrids[1]->getHeight(), 90);
    EXPECT_EQ (panel->oscDecaySlider->getWidth(), 40);
    EXPECT_EQ (panel->oscDecaySlider->getHeight(), 60);
    // The label takes the width of its resized control.
    EXPECT_EQ (panel->labelFor (panel->oscDecaySlider.get())->getWidth(), 40);

    // The named key wins over the old one.
    setSpan ("control-size/resonator-2-grid", 180, 88);
    // The older entry of 210 is still in the skin; 180 shows that it is no longer used.
    panel->resized();
    EXPECT_EQ (panel->resonatorGrids[1]->getWidth(), 180);
}

TEST_F (SoundPanelLayout, TheScopeOfAVerticalFinishIgnoresChildIndexKeys)
{
    makePanel();
    panel->resized();
    const auto before = panel->scopeDisplay->getBounds();

    // The same kind of key moves the decay knob in the test above, but it must leave the scope
    // alone here.
    setPosition ("control/" + juce::String (panel->getIndexOfChildComponent (panel->scopeDisplay.get())), 16, 16);
    panel->resized();
    EXPECT_EQ (panel->scopeDisplay->getBounds(), before);
}

TEST_F (SoundPanelLayout, ControlsAnswerToStableNames)
{
    // Skins store positions under these names, which need not match the members: xModAmountSlider
    // answers to "osc-fm". Changing a name would cut existing skins off from their entries.
    const std::pair<juce::Component*, const char*> cases[] = {
        { panel->sourceMixSlider.get(), "control/source-mix" }, { panel->xModAmountSlider.get(), "control/osc-fm" },
        { panel->noiseFilterCutoffSlider.get(), "control/noise-colour" },
        { panel->stutterStrengthSlider.get(), "control/clapper-strength" },
        { panel->metalAllpass2Slider.get(), "control/dispersion-diffuse-b" },
        { &panel->dispersionResponseDisplay, "control/dispersion-response-display" },
        { &panel->initButton, "control/sound-init" }, { panel->velPitchSlider.get(), "control/velocity-pitch-envelope" },
        { panel->chokeSelector.get(), "control/output-choke" }, { &panel->combBypassSwitch, "control/resonators-power" },
        { panel->resonatorGrids[2].get(), "control/resonator-3-grid" },
        { panel->bankHighpassSliders[0].get(), "control/resonator-1-highpass" },
        { panel->bankShiftSliders[1].get(), "control/resonator-2-shift" },
    };
    for (const auto& [control, key] : cases)
        EXPECT_EQ (panel->editableControlKey (control), key);

    const auto smoothing = panel->editableControlKey (panel->metalVibratoSmoothingSlider.get());
    // A control without a name gets its child index instead, so its key changes when the order of
    // the children does.
    EXPECT_EQ (smoothing, "control/unknown-" + juce::String (panel->getIndexOfChildComponent (panel->metalVibratoSmoothingSlider.get())));

    EXPECT_EQ (panel->editableControlSizeKey (panel->resonatorGrids[1].get()), "control-size/resonator-2-grid");
    EXPECT_EQ (panel->editableControlSizeKey (panel->eqQSlider.get()), "control-size/eq-q");

    // The second argument is the bank counted from 0, so 2 asks for the third bank. A control that
    // belongs to no bank gives null.
    EXPECT_EQ (panel->correspondingResonatorControl (panel->bankShiftSliders[0].get(), 2), panel->bankShiftSliders[2].get());
    EXPECT_EQ (panel->correspondingResonatorControl (panel->resonatorGrids[2].get(), 0), panel->resonatorGrids[0].get());
    EXPECT_EQ (panel->correspondingResonatorControl (panel->oscDecaySlider.get(), 1), nullptr);
}

TEST_F (SoundPanelLayout, HiddenAndAdvancedControlsFollowTheToggle)
{
    // These first checks run with the advanced controls shown, so the ones found hidden here stay
    // hidden in spite of the toggle.
    panel->updateCymbalControlsVisibility();
    EXPECT_FALSE (panel->cymbalWashSlider->isVisible());
    EXPECT_FALSE (panel->labelFor (panel->cymbalWashSlider.get())->isVisible());
    EXPECT_FALSE (panel->combFeedbackSliders[5]->isVisible());
    EXPECT_FALSE (panel->advancedButton.isVisible());
    EXPECT_TRUE (panel->metalDispDelaySlider->isVisible());
    EXPECT_TRUE (panel->oscDecaySlider->isVisible());

    panel->showAdvancedControls = false;
    // Setting the flag is not enough; this call applies it to the controls, their labels, the
    // grids and the dispersion display. The sample button does not depend on it.
    panel->updateCymbalControlsVisibility();
    EXPECT_FALSE (panel->metalDispDelaySlider->isVisible());
    EXPECT_FALSE (panel->labelFor (panel->bankLevelSliders[1].get())->isVisible());
    EXPECT_FALSE (panel->resonatorGrids[0]->isVisible());
    EXPECT_FALSE (panel->dispersionResponseDisplay.isVisible());
    EXPECT_TRUE (panel->loadSampleButton->isVisible());
}
} // namespace
