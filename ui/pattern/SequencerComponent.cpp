/*
 * Draws a twelve-lane step grid and turns presses and drags on it into edits of the processor's
 * sequencer state. The processor holds the patterns; this component keeps the lock selection, the
 * drag in progress and snapshots of what it last showed. Presses and menu choices write straight
 * to the processor, and timerCallback, which has to be called regularly, compares fresh snapshots
 * with the last ones and repaints the difference. Painting works from such a snapshot too: during
 * playback paint assembles the grid from four cached pictures, which paintGrid draws, and puts the
 * playhead line on top. Hit testing, repaint areas and drawing share the same column constants and
 * row helpers, so a layout change has to reach them together.
 */
#include "ui/pattern/SequencerComponent.h"

#include "ui/look/ColourHelpers.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Left edges in pixels of the columns in a row. The grid spans from stepsX to 24 pixels before the
// right edge, which is where the 272 (248 + 24) in the width calculations comes from.
constexpr int divisionX = 10;
constexpr int labelX = 72;
constexpr int lengthX = 143;
constexpr int muteX = 190;
constexpr int soloX = 218;
constexpr int stepsX = 248;

// Scales the existing alpha instead of replacing it, so a translucent theme colour stays
// translucent when a lane is dimmed. An opaque colour at 0.55 gets 255 * 0.55 = 140.25, rounded to
// 140.
juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    const auto alpha = std::lround (static_cast<float> (colour.getAlpha()) * factor);
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit<long> (0, 255, alpha)));
}

// Darkens a colour and keeps its alpha. Nothing clamps the result, so the factor must stay within
// 0 to 1: 255 * 0.645161 rounds to 165, while a factor above 1 could leave the byte range.
juce::Colour scaledRgb (juce::Colour colour, float factor)
{
    const auto scale = [factor] (juce::uint8 c) { return static_cast<juce::uint8> (std::lround (c * factor)); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

// Guards array indexing by pattern. The current pattern is loaded from the processor on each use,
// and an out-of-range value makes callers skip the access instead of reading past the arrays.
bool patternInRange (int pattern)
{
    return pattern >= 0 && pattern < SequencerState::numPatterns;
}
} // namespace

//==============================================================================
bool SequencerComponent::RowVisualState::operator== (const RowVisualState& other) const
{
    // Decides whether a lane needs repainting, so a field added to the row state must be compared
    // here as well or its changes won't reach the screen.
    return name == other.name && resolution == other.resolution && length == other.length && playStep == other.playStep
        && muted == other.muted && soloed == other.soloed && selected == other.selected && cells == other.cells
        && velocities == other.velocities;
}

bool SequencerComponent::GridVisualState::operator== (const GridVisualState& other) const
{
    // The row arrays come last, so a difference in one of the plain numbers settles the answer
    // before names and cells are compared.
    return pattern == other.pattern && playingSixteenth == other.playingSixteenth
        && selectedLockPattern == other.selectedLockPattern && selectedLockLane == other.selectedLockLane
        && selectedLockStep == other.selectedLockStep && playing == other.playing && rows == other.rows;
}

bool SequencerComponent::TransportVisualState::operator== (const TransportVisualState& other) const
{
    // A difference here leads to onTransportStateChanged, not to a repaint of the grid.
    return pattern == other.pattern && playing == other.playing && songMode == other.songMode
        && songPosition == other.songPosition && hasCopiedPattern == other.hasCopiedPattern && armedMode == other.armedMode
        && songChain == other.songChain && automationEnabled == other.automationEnabled
        && humanizeEnabled == other.humanizeEnabled;
}

//==============================================================================
SequencerComponent::SequencerComponent (KlavorinV2AudioProcessor& p)
    : processor (p)
{
    bpmSlider.setRange (40.0, 240.0, 1.0);
    // Set without notification: the value comes from the processor, so it must not count as an
    // edit.
    bpmSlider.setValue (processor.bpm.load(), juce::dontSendNotification);
    bpmSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 20);
    bpmSlider.setTooltip ("Sequencer BPM");
    // Writes the tempo first and marks an edit only for a real change. The tolerance grows with
    // the value: at 120 BPM a difference up to 0.00012 counts as unchanged.
    bpmSlider.onValueChange = [this]
    {
        const auto value = static_cast<float> (juce::jlimit (40.0, 240.0, bpmSlider.getValue()));
        const auto previous = processor.bpm.exchange (value);
        if (std::abs (previous - value) > 1.0e-6f * std::max (1.0f, std::abs (value)))
            processor.markSequenceEdited (false);
    };

    lockButton.setClickingTogglesState (true);
    lockButton.getProperties().set ("tactileToggle", true);
    lockButton.setTooltip ("Select a step to edit its parameter locks");
    // Leaving lock mode also drops the selected step, which tells the listener through
    // onLockStepSelected that no step is being edited any more.
    lockButton.onClick = [this]
    {
        lockMode = lockButton.getToggleState();
        if (! lockMode)
            clearLockSelection();
        repaint();
    };

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& button = divisionButtons[(size_t) lane];
        button.setButtonText (divisionName (processor.sequencerResolution[(size_t) lane].load()));
        button.setTooltip ("Pattern row resolution");
        button.onClick = [this, lane] { showDivisionMenu (lane); };
        addAndMakeVisible (button);

        auto& selector = laneLengthSelectors[(size_t) lane];
        selector.setComponentID ("sequencer-lane-length-" + juce::String (lane));
        selector.getProperties().set ("hideArrow", true);
        selector.onChange = [this, lane] { laneLengthChosen (lane); };
        addAndMakeVisible (selector);
    }

    // Fills the selectors' items and selects the current lengths. The refresh sends no change
    // notification, so laneLengthChosen doesn't run here.
    for (int lane = 0; lane < numLanes; ++lane)
        refreshLaneLengthSelector (lane);
}

SequencerComponent::~SequencerComponent() = default;

//==============================================================================
juce::String SequencerComponent::divisionName (int resolution)
{
    if (resolution < 0 || resolution >= SequencerState::numResolutions)
        return {};
    return SequencerState::sequencerResolutionLabels[(size_t) resolution];
}

int SequencerComponent::laneHeight() const noexcept
{
    // Integer division leaves up to 11 pixels unused at the bottom. A height of 412 gives (412 -
    // 40) / 12 = 31 pixels a lane. The minimum of 1 matters because pressAt divides by this value.
    return std::max (1, (getHeight() - 40) / 12);
}

int SequencerComponent::innerHeight() const noexcept
{
    const auto height = laneHeight();
    // Leaves 6 pixels between the boxes of neighbouring rows. Rows under 8 pixels get 1, so the
    // result stays positive for the division in dragTo.
    return height >= 8 ? height - 6 : 1;
}

int SequencerComponent::rowTop (int lane) const noexcept
{
    // Lanes are stacked upwards: lane 11 is the top row and lane 0 the bottom one. pressAt inverts
    // this with the same 11 - row.
    return headerHeight + (11 - lane) * laneHeight();
}

int SequencerComponent::contentTop (int lane) const noexcept
{
    // Centres the box in its row: with a 31 pixel row and a 25 pixel box it starts 3 pixels below
    // the row's top.
    return rowTop (lane) + (laneHeight() - innerHeight()) / 2;
}

// The number of cells the lane shows, as the grid always covers four beats. An invalid lane is
// treated as having resolution 0, so callers still get a step count to divide by.
int SequencerComponent::stepsPerFourBeats (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return SequencerState::sequencerResolutionSteps (0);
    return SequencerState::sequencerResolutionSteps (processor.sequencerResolution[(size_t) lane].load());
}

// The loop length used for drawing and editing, derived from the stored length and the lane's
// resolution. The stored value is left untouched, so a length too long for a coarse division is
// still there when a finer one is chosen.
int SequencerComponent::effectiveLength (int lane) const noexcept
{
    const auto pattern = processor.currentPattern.load();
    const auto stored = patternInRange (pattern) && lane >= 0 && lane < numLanes
                            ? processor.sequencerLength[(size_t) pattern][(size_t) lane].load()
                            : 0;
    return SequencerState::effectiveSequencerLength (stored, stepsPerFourBeats (lane));
}

float SequencerComponent::cellWidth (int lane) const noexcept
{
    // Becomes zero or negative once the component is 272 pixels wide or less; stepAt checks for
    // that before it divides.
    return static_cast<float> (getWidth() - 272) / static_cast<float> (stepsPerFourBeats (lane));
}

// Maps an x position to a step index. It gives -1 left of the grid or when cells have no width,
// and numSteps, one past the last valid index, for positions beyond the storage. Callers must
// check both ends and the lane's own length.
int SequencerComponent::stepAt (int lane, int x) const noexcept
{
    const auto cell = cellWidth (lane);
    // Written as a negated comparison so that a cell width that is not a number is refused too.
    if (x < stepsX || ! (cell > 0.0f))
        return -1;

    // Compared as a float first: a pointer far to the right must not overflow the cast.
    const auto position = static_cast<float> (x - stepsX) / cell;
    return position < static_cast<float> (numSteps) ? static_cast<int> (position) : numSteps;
}

//==============================================================================
void SequencerComponent::clearLockSelection()
{
    // The three indices are reset together, as other code tests selectedLockPattern alone to learn
    // whether a step is selected. No repaint is requested here: callers do that, or the next beat
    // notices the changed selection.
    selectedLockPattern = selectedLockLane = selectedLockStep = -1;
    if (onLockStepSelected)
        onLockStepSelected (-1, -1, -1);
}

void SequencerComponent::selectLockStep (int lane, int step)
{
    // The selection is stored before either callback runs, so code they reach already sees the new
    // step. The pattern is kept with it so that a later pattern change can be detected.
    selectedLockPattern = processor.currentPattern.load();
    selectedLockLane = lane;
    selectedLockStep = step;

    if (onLaneSelected)
        onLaneSelected (lane);
    if (onLockStepSelected)
        onLockStepSelected (selectedLockPattern, lane, step);
    repaint();
}

//==============================================================================
void SequencerComponent::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.getPosition());
}

void SequencerComponent::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.getPosition());
}

void SequencerComponent::pressAt (juce::Point<int> position)
{
    // Forgets the previous drag first. Presses on a box, a label or a step in lock mode then leave
    // these at -1, and dragTo ignores the movement that follows.
    dragLane = dragStep = -1;

    const auto x = position.x;
    const auto y = position.y;
    // Besides ignoring the header, this keeps the division below from turning small negative
    // offsets into row 0.
    if (y < headerHeight)
        return;

    // With 31 pixel rows, a press 65 pixels below the header gives row 2, which is lane 9. Rows
    // past 11 lie in the strip under the last lane.
    const auto row = (y - headerHeight) / laneHeight();
    if (row > 11)
        return;
    const auto lane = 11 - row;

    // A box press marks the sequence even when another writer's toggle got in between
    // (the toggle itself marks only a change it made).
    if (x >= muteX && x <= muteX + 21)
    {
        processor.toggleSequencerMute (lane);
        processor.markSequenceEdited (false);
        return;
    }

    if (x >= soloX && x <= soloX + 21)
    {
        processor.toggleSequencerSolo (lane);
        processor.markSequenceEdited (false);
        return;
    }

    if (x >= labelX && x <= lengthX - 1)
    {
        if (onLaneSelected)
            onLaneSelected (lane);
        return;
    }

    if (x >= stepsX && x < getWidth() - 24)
    {
        const auto step = stepAt (lane, x);
        // stepAt can return numSteps, so the storage limit is tested as well as the loop length.
        // Steps drawn dimmed beyond the loop can't be edited.
        if (step < 0 || step > numSteps - 1 || step >= effectiveLength (lane))
            return;

        // In lock mode a press selects the step without toggling its hit, and no drag starts
        // because dragLane is still -1.
        if (lockMode)
        {
            selectLockStep (lane, step);
            return;
        }

        dragLane = lane;
        dragStep = step;

        const auto pattern = processor.currentPattern.load();
        if (patternInRange (pattern))
        {
            auto& hit = processor.sequencerSteps[(size_t) pattern][(size_t) lane][(size_t) step];
            // Flips the hit and sets full velocity in both directions, so a step switched on again
            // later starts at 1.0. Nothing is repainted here; the next timerCallback sees the
            // changed cell.
            hit.exchange (! hit.load());
            processor.sequencerVelocities[(size_t) pattern][(size_t) lane][(size_t) step].exchange (1.0f);
        }

        processor.markSequenceEdited (true);
    }
}

// Paints hits across the lane where the drag began: x picks the step and y sets its velocity.
// Leaving the row vertically doesn't change the lane. Steps are set to on, not toggled, so moving
// within a step that the press switched off switches it back on.
void SequencerComponent::dragTo (juce::Point<int> position)
{
    if (dragLane < 0 || dragStep < 0)
        return;

    const auto lane = dragLane;
    const auto step = stepAt (lane, position.x);
    if (step < 0 || step >= stepsPerFourBeats (lane) || step > numSteps - 1
        || step >= effectiveLength (lane))
        return;

    dragStep = step;

    // The top of the box is full velocity. With a 24 pixel box, a pointer 6 pixels below its top
    // gives 1 - 6 / 24 = 0.75. Positions above or below the box are clamped, and the floor of 0.01
    // keeps a dragged hit from reaching zero.
    const auto velocity = juce::jlimit (0.01f, 1.0f,
                                        1.0f - static_cast<float> (position.y - contentTop (lane)) / static_cast<float> (innerHeight()));

    const auto pattern = processor.currentPattern.load();
    if (patternInRange (pattern))
    {
        processor.sequencerSteps[(size_t) pattern][(size_t) lane][(size_t) step].exchange (true);
        processor.sequencerVelocities[(size_t) pattern][(size_t) lane][(size_t) step].exchange (velocity);
    }

    processor.markSequenceEdited (true);
    repaint();
}

//==============================================================================
juce::PopupMenu SequencerComponent::buildDivisionMenu (int lane) const
{
    // An invalid lane gives -1, which ticks no item: item ids are the resolution index plus 1, and
    // the ids in use start at 1.
    const auto current = lane >= 0 && lane < numLanes ? processor.sequencerResolution[(size_t) lane].load() : -1;

    // Coarsest first, although 1/4 was the last division to be added.
    juce::PopupMenu menu;
    menu.addItem (7, "1/4", true, current + 1 == 7);
    for (int id = 1; id <= 6; ++id)
        menu.addItem (id, divisionName (id - 1), true, current + 1 == id);
    return menu;
}

void SequencerComponent::showDivisionMenu (int lane)
{
    if (lane < 0 || lane >= numLanes)
        return;

    // The menu answers later, when this component may already be gone, so the callback holds a
    // SafePointer and does nothing if it has become null.
    buildDivisionMenu (lane).showMenuAsync (juce::PopupMenu::Options {},
                        [safeThis = juce::Component::SafePointer<SequencerComponent> (this), lane] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->applyDivisionChoice (lane, result);
                        });
}

void SequencerComponent::applyDivisionChoice (int lane, int result)
{
    // A result of 0 means the menu was dismissed without a choice. Ids 1 to 7 stand for
    // resolutions 0 to 6.
    if (lane < 0 || lane >= numLanes || result < 1 || result > 7)
        return;

    const auto resolution = std::min (result - 1, 6);
    processor.sequencerResolution[(size_t) lane].exchange (resolution);

    auto& button = divisionButtons[(size_t) lane];
    if (button.getButtonText() != divisionName (resolution))
        button.setButtonText (divisionName (resolution));

    // The new division changes how many lengths can be chosen and may push the selected lock step
    // out of the loop, so the selector is brought up to date at once instead of on the next beat.
    refreshLaneLengthSelector (lane);
    repaint();
}

// Condenses what refreshLaneLengthSelector depends on into one number, letting the beat skip lanes
// where nothing changed. A new input to that method must be mixed in here, or its changes go
// unnoticed. The order of the mix calls matters to the result.
std::uint64_t SequencerComponent::laneControlsKey (int lane) const
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h] (std::int64_t v) { h = (h ^ (std::uint64_t) v) * 1099511628211ull; };
    const auto pattern = processor.currentPattern.load();
    const auto& selector = laneLengthSelectors[(size_t) lane];
    mix (pattern);
    mix (patternInRange (pattern) ? processor.sequencerLength[(size_t) pattern][(size_t) lane].load() : 0);
    mix (processor.sequencerResolution[(size_t) lane].load());
    // The selected step counts for its own lane and the current pattern only, so moving the
    // selection leaves the keys of unrelated lanes alone.
    mix (selectedLockPattern == pattern && selectedLockLane == lane ? selectedLockStep : -1);
    // Closing the popup changes the key, which triggers the refresh that was held back while it
    // was open.
    mix (selector.isPopupActive() ? 1 : 0);
    // A choice the user made in the menu that the sequencer did not take shows until reset.
    mix (selector.getText().hashCode64());
    // Zero is never returned, so a stored key of 0 can't match and always leads to a refresh.
    return h == 0 ? 1 : h;
}

// Brings a lane's length selector, tooltip and division button in line with the processor. It
// changes the controls without notification, so it does not come back through laneLengthChosen and
// write the length again.
void SequencerComponent::refreshLaneLengthSelector (int lane)
{
    if (lane < 0 || lane >= numLanes)
        return;

    auto& selector = laneLengthSelectors[(size_t) lane];
    const auto steps = stepsPerFourBeats (lane);

    // The item list depends on the step count alone, so it is rebuilt when that differs from the
    // count it was last built for. An open popup is closed first because it shows the old items.
    if (steps != laneLengthItemCounts[lane])
    {
        if (selector.isPopupActive())
        {
            selector.hidePopup();
            juce::PopupMenu::dismissAllActiveMenus();
            selector.repaint();
        }

        selector.clear (juce::dontSendNotification);
        for (int item = 1; item <= steps; ++item)
            selector.addItem (juce::String (item), item);
        laneLengthItemCounts[lane] = steps;
    }

    const auto pattern = processor.currentPattern.load();
    const auto stored = patternInRange (pattern) ? processor.sequencerLength[(size_t) pattern][(size_t) lane].load() : 0;
    const auto effective = SequencerState::effectiveSequencerLength (stored, steps);

    // A shorter loop can leave the selected lock step outside it, where it could no longer be
    // selected by a press, so the selection is dropped.
    if (selectedLockPattern == pattern && selectedLockLane == lane && selectedLockStep >= effective)
        clearLockSelection();

    // While the popup is open the selection is left alone, so that a beat doesn't interfere with
    // the user's choice. After a rebuild the list has no selection, and this sets it again.
    if (! selector.isPopupActive() && selector.getSelectedId() != effective)
        selector.setSelectedId (effective, juce::dontSendNotification);

    // Asked on every beat for every lane: the usual text is made once.
    static const juce::String usualTooltip ("Loop length in steps (up to four beats)");
    const juce::String tooltip = stored > steps
                                     ? "Loop length in steps. Saved length " + juce::String (stored)
                                           + " exceeds four beats at this division; choose a finer division to restore it."
                                     : usualTooltip;
    if (selector.getTooltip() != tooltip)
        selector.setTooltip (tooltip);

    auto& button = divisionButtons[(size_t) lane];
    const auto name = divisionName (processor.sequencerResolution[(size_t) lane].load());
    if (button.getButtonText() != name)
        button.setButtonText (name);
}

void SequencerComponent::laneLengthChosen (int lane)
{
    if (lane < 0 || lane >= numLanes)
        return;

    // The id equals the length in steps. An id of 0 means nothing is selected, and an id above the
    // current step count may come from a list made for another division.
    const auto chosen = laneLengthSelectors[(size_t) lane].getSelectedId();
    if (chosen < 1 || chosen > stepsPerFourBeats (lane))
        return;

    const auto pattern = processor.currentPattern.load();
    if (patternInRange (pattern))
        processor.sequencerLength[(size_t) pattern][(size_t) lane].exchange (std::min (chosen, numSteps));

    // Compared with the new length: after choosing 8, steps 0 to 7 remain in the loop and a
    // selection on step 8 or later is cleared.
    if (selectedLockPattern == pattern && selectedLockLane == lane && selectedLockStep >= chosen)
        clearLockSelection();

    processor.markSequenceEdited (true);
    repaint();
}

//==============================================================================
void SequencerComponent::resized()
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        divisionButtons[(size_t) lane].setBounds (divisionX, contentTop (lane), 50, innerHeight());
        laneLengthSelectors[(size_t) lane].setBounds (lengthX, contentTop (lane), 32, innerHeight());
    }
}

// Runs in a fixed order: stale lock selections go first, then the lane controls are refreshed, and
// the snapshots are taken last so that they include what the earlier steps changed.
void SequencerComponent::timerCallback()
{
    const auto pattern = processor.currentPattern.load();

    // A lock selection belongs to the pattern it was made in. The repaint is explicit, and the
    // selection is reported as gone before anything else on this beat.
    if (selectedLockPattern >= 0 && selectedLockPattern != pattern)
    {
        clearLockSelection();
        repaint();
    }

    if (selectedLockPattern >= 0 && selectedLockStep >= effectiveLength (selectedLockLane))
        clearLockSelection();

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (const auto key = laneControlsKey (lane); key != laneControlsShown[(size_t) lane])
        {
            refreshLaneLengthSelector (lane);
            // The key is computed again after the refresh, since the refresh may have changed the
            // selector's text, its popup or the lock selection. Storing the earlier key would
            // cause a second refresh on the next beat.
            laneControlsShown[(size_t) lane] = laneControlsKey (lane);
        }
    }

    // Follows tempo changes made elsewhere. Without notification the slider doesn't write its
    // value back to the processor or mark the sequence as edited.
    if (std::abs (static_cast<double> (processor.bpm.load()) - bpmSlider.getValue()) > 0.0)
        bpmSlider.setValue (processor.bpm.load(), juce::dontSendNotification);

    const auto grid = makeGridVisualState();
    const auto transport = makeTransportVisualState();

    // The first call has no earlier snapshot to compare with, so it repaints everything and
    // reports the transport state once.
    if (! hasVisualState)
        repaint();
    else if (grid != lastGridState)
        repaintChanges (lastGridState, grid);
    if ((! hasVisualState || transport != lastTransportState) && onTransportStateChanged)
        onTransportStateChanged();

    lastGridState = grid;
    lastTransportState = transport;
    hasVisualState = true;
}

// While the sequencer plays, only its playhead moves: the column and the lanes' cells it
// leaves and enters are repainted, not the whole grid.
void SequencerComponent::repaintChanges (const GridVisualState& before, const GridVisualState& now)
{
    // Puts the old playhead into a copy of the new state. If that copy still differs from the old
    // state, something other than the playhead changed and the whole component is repainted.
    // Starting and stopping count as such a change, because the playing flag is left as it is.
    auto rest = now;
    rest.playingSixteenth = before.playingSixteenth;
    for (size_t lane = 0; lane < rest.rows.size(); ++lane)
        rest.rows[lane].playStep = before.rows[lane].playStep;
    if (rest != before)
    {
        repaint();
        return;
    }

    const auto span = static_cast<float> (getWidth() - 272);
    const auto sixteenth = span / 16.0f;
    const auto columnHeight = 12 * laneHeight() + 8;
    std::vector<juce::Rectangle<int>> areas;
    // Both the column being left and the one being entered need drawing. An index of -1 means
    // there is none. The extra pixel on each side covers rounded and blended edges.
    for (const int s : { before.playingSixteenth, now.playingSixteenth })
        if (s >= 0)
            areas.push_back (juce::Rectangle<float> (static_cast<float> (stepsX) + static_cast<float> (s) * sixteenth - 1.0f, 28.0f,
                                                     sixteenth + 2.0f, static_cast<float> (columnHeight + 1))
                                 .getSmallestIntegerContainer());

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Lanes can have different step counts, so a cell's width is worked out for each lane and
        // its playing step needn't lie in the highlighted sixteenth.
        const auto cell = span / static_cast<float> (SequencerState::sequencerResolutionSteps (now.rows[(size_t) lane].resolution));
        for (const int s : { before.rows[(size_t) lane].playStep, now.rows[(size_t) lane].playStep })
            if (s >= 0)
                areas.push_back (juce::Rectangle<float> (static_cast<float> (stepsX) + static_cast<float> (s) * cell - 2.0f,
                                                         static_cast<float> (rowTop (lane)), cell + 4.0f, static_cast<float> (laneHeight()))
                                     .getSmallestIntegerContainer());
    }

    // The window draws and sends each repainted rectangle on its own: the cells a column
    // crosses, which overlap it, go with it as one rectangle, and only cells elsewhere (a
    // lane of another length) stay apart.
    std::sort (areas.begin(), areas.end(), [] (const auto& a, const auto& b) { return a.getX() < b.getX(); });
    juce::Rectangle<int> merged;
    for (const auto& area : areas)
    {
        if (! merged.isEmpty() && area.getX() <= merged.getRight())
        {
            merged = merged.getUnion (area);
            continue;
        }
        if (! merged.isEmpty())
            repaint (merged);
        merged = area;
    }
    // The loop repaints a group when the next one begins, so the last group is still pending here.
    if (! merged.isEmpty())
        repaint (merged);
}

// Caches the sound names and reads them again only when the processor's revision number changes,
// since the grid state is built on every beat and every paint. The returned reference points into
// the cache, so its text can change on a later call; the caller copies it.
const juce::String& SequencerComponent::soundNameShown (int sound) const
{
    // The separate flag forces the first read even if the processor's revision happens to equal
    // the initial value of the stored one.
    if (const auto revision = processor.soundNamesRevision(); ! soundNamesRead || revision != soundNamesRevisionShown)
    {
        for (int s = 0; s < KlavorinV2AudioProcessor::numSounds; ++s)
            soundNamesShown[(size_t) s] = processor.getSoundName (s);
        soundNamesRevisionShown = revision;
        soundNamesRead = true;
    }
    static const juce::String none;
    return sound >= 0 && sound < KlavorinV2AudioProcessor::numSounds ? soundNamesShown[(size_t) sound] : none;
}

// Takes a snapshot of everything the grid shows. The beat compares these snapshots and paint draws
// from one, so a value shown in the grid belongs here rather than being read while drawing.
SequencerComponent::GridVisualState SequencerComponent::makeGridVisualState() const
{
    GridVisualState state;
    const auto pattern = processor.currentPattern.load();
    const auto playing = processor.sequencerPlaying.load();

    state.pattern = pattern;
    state.playing = playing;
    // Play positions are replaced with -1 while stopped, so leftover counters in the processor
    // neither draw a playhead nor count as a change.
    state.playingSixteenth = playing ? processor.currentSixteenth.load() : -1;
    state.selectedLockPattern = selectedLockPattern;
    state.selectedLockLane = selectedLockLane;
    state.selectedLockStep = selectedLockStep;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& row = state.rows[(size_t) lane];
        const auto sound = processor.soundForPad (lane);

        row.name = sound >= 0 ? soundNameShown (sound) : "Pad " + juce::String (lane + 1);
        row.resolution = processor.sequencerResolution[(size_t) lane].load();
        row.length = effectiveLength (lane);
        row.playStep = playing ? processor.sequencerPlayStep[(size_t) lane].load() : -1;
        row.muted = processor.sequencerMutes[(size_t) lane].load();
        row.soloed = processor.sequencerSolos[(size_t) lane].load();
        // The test for a non-negative selection keeps pads without a sound, where soundForPad is
        // negative, from being outlined when no sound is selected.
        row.selected = selectedSound >= 0 && sound == selectedSound;

        if (! patternInRange (pattern))
            continue;

        // Only the steps visible at this resolution are read. Later entries keep their default, so
        // edits hidden by a coarse division don't cause repaints.
        const auto steps = stepsPerFourBeats (lane);
        for (int step = 0; step < steps; ++step)
        {
            const auto p = (size_t) pattern, l = (size_t) lane, s = (size_t) step;
            const bool hit = processor.sequencerSteps[p][l][s].load();
            const auto locks = processor.getSequencerLockMask (pattern, lane, step).count();
            // Packs two facts into one number: bit 0 is the hit and the rest is the lock count.
            // Three locks on a step with a hit give 3 * 2 + 1 = 7. paintGrid reads an odd value as
            // a hit and 2 or more as having locks.
            row.cells[s] = locks * 2 + (hit ? 1 : 0);
            // A step without a hit reports velocity 0 whatever is stored, because its velocity
            // isn't drawn and shouldn't cause a repaint.
            row.velocities[s] = hit ? processor.sequencerVelocities[p][l][s].load() : 0.0f;
        }
    }

    return state;
}

SequencerComponent::TransportVisualState SequencerComponent::makeTransportVisualState() const
{
    TransportVisualState state;
    state.pattern = processor.currentPattern.load();
    state.playing = processor.sequencerPlaying.load();
    state.songMode = processor.songMode.load();
    state.songPosition = processor.songPosition.load();
    state.hasCopiedPattern = hasCopiedPattern;
    state.armedMode = armedMode;
    for (size_t slot = 0; slot < state.songChain.size(); ++slot)
        state.songChain[slot] = processor.songChain[slot].load();
    state.automationEnabled = processor.automationEnabled.load();
    state.humanizeEnabled = processor.humanizeEnabled.load();
    return state;
}

void SequencerComponent::parentHierarchyChanged()
{
    // An opaque component has to fill every pixel itself, as JUCE then skips what lies behind it.
    // That is possible only where the parent's background can be baked in, which may differ after
    // a move to another parent.
    setOpaque (BackdropPicture::canBakeBackdrop (*this));
}

// Identifies the background behind the grid. Position counts as well as size, because moving the
// component reveals another part of the parent.
juce::uint64 SequencerComponent::backdropKey() const
{
    juce::uint64 h = 1469598103934665603ull;
    const auto mix = [&h] (juce::uint64 v) { h = (h ^ v) * 1099511628211ull; };
    const auto b = getBounds();
    // Both halves are cast to 32 bits unsigned before being joined. A negative y would otherwise
    // be sign-extended and overwrite the x in the upper half.
    mix ((juce::uint64) (juce::uint32) b.getX() << 32 | (juce::uint32) b.getY());
    mix ((juce::uint64) (juce::uint32) b.getWidth() << 32 | (juce::uint32) b.getHeight());
    mix ((juce::uint64) (juce::pointer_sized_uint) getParentComponent());
    if (parentBackgroundKey)
        mix (parentBackgroundKey());
    return h;
}

// Covers what the cached pictures show, and deliberately leaves out the playing flag, the playing
// sixteenth and the play steps. The key therefore stays the same while the playhead moves, and the
// pictures can be reused. Anything new that paintGrid draws from the state must be mixed in here
// or the pictures go stale.
juce::uint64 SequencerComponent::pictureKey (const GridVisualState& state) const
{
    juce::uint64 h = backdropKey();
    const auto mix = [&h] (juce::uint64 v) { h = (h ^ v) * 1099511628211ull; };
    const auto mixFloat = [&mix] (float v)
    {
        juce::uint32 bits = 0;
        // Mixes the exact bits of the float, so that even a tiny velocity change gives a new input
        // to the key.
        std::memcpy (&bits, &v, sizeof (bits));
        mix (bits);
    };
    mix ((juce::uint64) (juce::uint32) state.pattern << 32 | (juce::uint32) state.selectedLockPattern);
    mix ((juce::uint64) (juce::uint32) state.selectedLockLane << 32 | (juce::uint32) state.selectedLockStep);
    for (const auto& row : state.rows)
    {
        mix ((juce::uint64) row.name.hashCode64());
        mix ((juce::uint64) (juce::uint32) row.resolution << 32 | (juce::uint32) row.length);
        mix ((row.muted ? 1u : 0u) | (row.soloed ? 2u : 0u) | (row.selected ? 4u : 0u));
        for (size_t s = 0; s < row.cells.size(); ++s)
        {
            mix ((juce::uint64) (juce::uint32) row.cells[s]);
            mixFloat (row.velocities[s]);
        }
    }
    // Colours are part of the key because they are baked into the pictures; a change of accent or
    // theme has to redraw them.
    for (const auto& c : { accentColour, stepColour, lockColour, KlavorinTheme::text, KlavorinTheme::mutedText,
                           KlavorinTheme::surface, KlavorinTheme::surfaceRaised })
        mix (c.getARGB());
    return h;
}

juce::Rectangle<int> SequencerComponent::playColumnArea (int sixteenth) const noexcept
{
    // Also handles the -1 used while stopped: the empty area makes callers skip the column.
    if (sixteenth < 0 || sixteenth >= 16)
        return {};
    const auto sixteenthWidth = static_cast<float> (getWidth() - 272) / 16.0f;
    // Rounds the edges, not the width, so neighbouring columns meet without a gap or overlap. At a
    // width of 1000 a sixteenth is 45.5 pixels, the edges fall at 248, 294 and 339, and the first
    // two columns are 46 and 45 pixels wide.
    const auto edge = [sixteenthWidth] (int s) { return static_cast<int> (std::lround (static_cast<float> (stepsX) + static_cast<float> (s) * sixteenthWidth)); };
    return { edge (sixteenth), 28, edge (sixteenth + 1) - edge (sixteenth), 12 * laneHeight() + 8 };
}

juce::Rectangle<int> SequencerComponent::playRingArea (const GridVisualState& state, int lane) const noexcept
{
    if (! state.playing || lane < 0 || lane >= numLanes)
        return {};
    const auto& row = state.rows[(size_t) lane];
    const auto steps = SequencerState::sequencerResolutionSteps (row.resolution);
    const auto cell = static_cast<float> (getWidth() - 272) / static_cast<float> (steps);
    const auto inner = static_cast<float> (innerHeight());
    // Repeats the conditions under which paintGrid draws a ring: inside the loop, and a cell large
    // enough for it. The two must agree, or paint would copy ring areas from pictures that hold no
    // ring there.
    if (row.playStep < 0 || row.playStep >= std::min (row.length, steps) || ! (inner - 2.0f > 3.0f && cell - 5.0f > 3.0f))
        return {};
    // The outer ring's edge, half its width outside (x + 1, y + 1, cell - 5, inner - 2).
    const auto x = static_cast<float> (stepsX) + static_cast<float> (row.playStep) * cell;
    return juce::Rectangle<float> (x + 0.5f, static_cast<float> (contentTop (lane)) + 0.5f, cell - 4.0f, inner - 1.0f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

//==============================================================================
// While the sequencer plays, a beat changes the playhead's marks alone. Each repaint copies
// the pictures over its area, each where it shows the marks as they are now, and draws the
// playhead's line: the cells' shapes and texts are drawn only when the grid itself changes.
void SequencerComponent::paint (juce::Graphics& g)
{
    const auto state = makeGridVisualState();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Pictures include the backdrop, so they are used only when the component is opaque and the
    // scale is a plausible number. Otherwise the grid is drawn directly with its live marks, over
    // the backdrop if opaque.
    if (! isOpaque() || getWidth() <= 0 || getHeight() <= 0 || ! (scale > 0.0f && scale <= 16.0f))
    {
        if (isOpaque())
            BackdropPicture::paintBackdrop (g, *this);
        paintGrid (g, state, PlayMarks::live, PlayMarks::live);
        return;
    }

    const auto key = pictureKey (state);
    // The index is a pair of flags: bit 0 tints all play columns and bit 1 rings all steps within
    // their loops. Picture 3 has both. With the marks drawn everywhere, a moving playhead changes
    // which picture an area is copied from, not the pictures themselves.
    const auto drawPictureOver = [&] (int index, const juce::RectangleList<int>& areas)
    {
        if (areas.isEmpty())
            return;
        pictures[(size_t) index].draw (g, *this, key, [this, &state, index] (juce::Graphics& picture)
        {
            paintGrid (picture, state, (index & 1) != 0 ? PlayMarks::everywhere : PlayMarks::none,
                       (index & 2) != 0 ? PlayMarks::everywhere : PlayMarks::none);
        }, areas);
    };
    // Without a playhead the unmarked picture is right for the whole component.
    if (! state.playing)
    {
        drawPictureOver (0, juce::RectangleList<int> (getLocalBounds()));
        return;
    }

    // Each pixel is copied once, from the one picture that shows it as it is now. The parts
    // are named rectangle by rectangle rather than cut out of the clip, which would make every
    // copy cut its edge table by a dozen rings.
    const auto column = playColumnArea (state.playingSixteenth);
    juce::RectangleList<int> rings;
    for (int lane = 0; lane < numLanes; ++lane)
        rings.add (playRingArea (state, lane));
    // Splits the clip into four parts that don't overlap: rings in the column, rings beside it,
    // the column without rings, and the rest. A ring can lie outside the column when its lane has
    // another length or division.
    rings.clipTo (g.getClipBounds());
    auto ringsInColumn = rings;
    ringsInColumn.clipTo (column);
    auto ringsBeside = rings;
    ringsBeside.subtract (column);
    juce::RectangleList<int> columnAlone (column.getIntersection (g.getClipBounds()));
    columnAlone.subtract (rings);
    juce::RectangleList<int> unmarked (g.getClipBounds());
    unmarked.subtract (column);
    unmarked.subtract (rings);

    drawPictureOver (0, unmarked);
    drawPictureOver (1, columnAlone);
    drawPictureOver (2, ringsBeside);
    drawPictureOver (3, ringsInColumn);

    // The line moves with the playhead, so it isn't part of the pictures and is drawn after them,
    // above the rings and cells.
    if (! column.isEmpty())
    {
        const auto sixteenth = static_cast<float> (getWidth() - 272) / 16.0f;
        g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (0xd9)));
        g.fillRect (static_cast<float> (stepsX) + static_cast<float> (state.playingSixteenth) * sixteenth, 28.0f, 2.0f,
                    static_cast<float> (12 * laneHeight() + 8));
    }
}

// Draws the grid from the snapshot, either straight to the screen or into a cached picture. The
// two marks are chosen separately: none, live for the actual playhead, or everywhere for the
// pictures that paint cuts its pieces from.
void SequencerComponent::paintGrid (juce::Graphics& g, const GridVisualState& state, PlayMarks tint, PlayMarks rings)
{
    const auto width = getWidth();
    const auto span = static_cast<float> (width - 272);
    const auto height = laneHeight();
    const auto inner = innerHeight();
    // While playing, only a column and a few cells are repainted: shapes and texts outside
    // them are skipped, as their paths and glyphs cost more than the few pixels drawn.
    const auto clip = g.getClipBounds();
    // The area is widened by 2 pixels so that shapes whose blended edges reach slightly into the
    // clip are still drawn.
    const auto visible = [&clip] (float x, float y, float w, float h)
    { return clip.intersects (juce::Rectangle<float> (x, y, w, h).getSmallestIntegerContainer().expanded (2)); };

    if (visible (0.0f, 0.0f, static_cast<float> (width), 28.0f))
    {
        // Header captions.
        g.setColour (KlavorinTheme::mutedText);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("DIVISION", divisionX, 13, 50, 14, juce::Justification::centred, false);
        g.drawText ("PAD", labelX, 13, 67, 14, juce::Justification::centredLeft, false);
        g.drawText ("STEPS", lengthX, 13, 32, 14, juce::Justification::centred, false);

        // Beat ruler over four beats of 32nd ticks.
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        for (int i = 0; i <= 32; ++i)
        {
            const auto x = static_cast<float> (stepsX) + static_cast<float> (i) * span / 32.0f;
            // Ticks are 12 pixels tall on beats, 4 on odd 32nds and 8 on the remaining even ones.
            // The loop includes 32, so the ruler ends with a fifth label in the right margin.
            const auto tick = i % 8 == 0 ? 12.0f : (i % 2 == 1 ? 4.0f : 8.0f);
            g.setColour (KlavorinTheme::mutedText.withAlpha (static_cast<juce::uint8> (i % 8 == 0 ? 0xcc : 0x73)));
            g.fillRect (x, 26.0f - tick, 1.0f, tick);

            if (i % 8 == 0)
            {
                g.setColour (KlavorinTheme::text);
                g.drawText (juce::String (i / 8 + 1), static_cast<int> (x) + 3, 0, 16, 24, juce::Justification::centredLeft, false);
            }
        }
    }

    const auto columnHeight = static_cast<float> (12 * height + 8);
    const auto sixteenth = span / 16.0f;

    // The union of the first and last column spans all sixteen, which tints the complete play area
    // for the cached pictures.
    const auto tinted = tint == PlayMarks::everywhere ? playColumnArea (0).getUnion (playColumnArea (15))
                                                      : (tint == PlayMarks::live && state.playing ? playColumnArea (state.playingSixteenth) : juce::Rectangle<int>());
    if (! tinted.isEmpty())
    {
        g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (0x24)));
        g.fillRect (tinted);
    }

    const bool anySoloed = std::any_of (state.rows.begin(), state.rows.end(), [] (const RowVisualState& r) { return r.soloed; });
    const auto innerF = static_cast<float> (inner);

    for (int lane = numLanes - 1; lane >= 0; --lane)
    {
        const auto& row = state.rows[(size_t) lane];
        // A lane is dimmed when muted, or when another lane is soloed and this one isn't. Mute
        // wins: a lane that is both muted and soloed is still dimmed.
        const auto k = row.muted ? 0.55f : (anySoloed && ! row.soloed ? 0.55f : 1.0f);
        const auto rowY = rowTop (lane);
        const auto yTop = contentTop (lane);
        const auto yTopF = static_cast<float> (yTop);
        if (! visible (0.0f, static_cast<float> (rowY), static_cast<float> (width), static_cast<float> (height)))
            continue;

        g.setColour (ColourHelpers::withRoundedAlphaByte (KlavorinTheme::text, 0.055f * k * 255.0f));
        g.fillRoundedRectangle (static_cast<float> (divisionX), static_cast<float> (rowY), static_cast<float> (width - 34),
                                static_cast<float> (height - 4), 4.0f);

        if (visible (static_cast<float> (labelX), yTopF, 67.0f, innerF))
        {
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.setColour (row.muted ? ColourHelpers::withRoundedAlphaByte (KlavorinTheme::mutedText, 153.0f * k) : withAlphaTimes (KlavorinTheme::text, k));
            g.drawFittedText (row.name, labelX, yTop, 67, inner, juce::Justification::centredLeft, 1, 0.75f);
        }

        // The 22 pixel width has to match the ranges tested in pressAt, or the box would react
        // beside where it is drawn.
        const auto drawBox = [&] (int x, bool on, juce::Colour onColour, const char* letter)
        {
            if (! visible (static_cast<float> (x), yTopF, 22.0f, innerF))
                return;
            g.setColour (withAlphaTimes (on ? onColour : KlavorinTheme::surfaceRaised, k));
            g.fillRoundedRectangle (static_cast<float> (x), yTopF, 22.0f, innerF, 3.0f);
            g.setColour (withAlphaTimes (KlavorinTheme::text, k));
            g.drawText (letter, x, yTop, 22, inner, juce::Justification::centred, false);
        };
        drawBox (muteX, row.muted, juce::Colour (0xffc43d4f), "M");
        drawBox (soloX, row.soloed, juce::Colour (0xffffc857), "S");

        const auto steps = SequencerState::sequencerResolutionSteps (row.resolution);
        const auto cell = span / static_cast<float> (steps);
        const auto activeBase = scaledRgb (stepColour, 0.645161f);
        const auto inactive = scaledRgb (KlavorinTheme::surface, 0.892857f);

        for (int j = 0; j < steps; ++j)
        {
            const auto x = static_cast<float> (stepsX) + static_cast<float> (j) * cell;
            const bool inside = j < row.length;
            const bool on = (row.cells[(size_t) j] & 1) != 0;
            const auto velocity = row.velocities[(size_t) j];
            if (! visible (x, yTopF, cell, innerF))
                continue;

            auto colour = inactive;
            // Even the quietest hit is a quarter of the way to the full step colour. Velocity 0.5
            // gives 0.25 + 0.75 * 0.5 = 0.625, and 1.0 gives the full colour.
            if (on)
                colour = activeBase.interpolatedWith (stepColour, velocity < 0.0f ? 0.25f : 0.25f + 0.75f * std::min (1.0f, velocity));

            g.setColour (withAlphaTimes (colour, k * (inside ? 1.0f : 0.22f)));
            // Cells are drawn 3 pixels narrower than their pitch, which leaves the gap where the
            // loop end marker goes.
            g.fillRoundedRectangle (x, yTopF, cell - 3.0f, innerF, 3.0f);

            // Steps beyond the loop show as faint boxes without ring, selection outline or lock
            // badge.
            if (! inside)
                continue;

            const bool ringed = rings == PlayMarks::everywhere || (rings == PlayMarks::live && state.playing && j == row.playStep);
            // Cells of 8 pixels or less in pitch, or boxes 5 pixels high or less, get no ring.
            // playRingArea tests the same limits.
            if (ringed && innerF - 2.0f > 3.0f && cell - 5.0f > 3.0f)
            {
                g.setColour (juce::Colour (0xd9101a1d));
                KlavorinHardwareStyle::drawRoundedOutline (g, { x + 2.0f, yTopF + 2.0f, std::max (0.0f, cell - 7.0f), std::max (0.0f, innerF - 4.0f) }, 2.0f, 1.0f);
                g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (0x6b)));
                KlavorinHardwareStyle::drawRoundedOutline (g, { x + 1.0f, yTopF + 1.0f, std::max (0.0f, cell - 5.0f), std::max (0.0f, innerF - 2.0f) }, 3.0f, 1.0f);
            }

            // The pattern is compared too, so a selection left from another pattern isn't drawn
            // between the pattern change and the beat that clears it.
            if (state.selectedLockPattern == state.pattern && state.selectedLockLane == lane && state.selectedLockStep == j)
            {
                g.setColour (juce::Colour (0xffffc857));
                KlavorinHardwareStyle::drawRoundedOutline (g, { x + 0.5f, yTopF + 0.5f, cell - 4.0f, innerF - 1.0f }, 3.0f, 1.5f);
            }

            if (row.cells[(size_t) j] >= 2)
            {
                // Places a small badge in the cell's lower right corner. For a 45.5 pixel pitch
                // and a 24 pixel box, c is 42.5, the padding is limited to 2, the width is
                // floor(0.38 * 42.5) = 16 and the height 6. Flooring the right and bottom edges
                // puts the badge on whole pixels when its size is whole.
                const auto c = std::max (0.0f, cell - 3.0f);
                const auto pad = std::min ({ 0.12f * innerF, 0.12f * c, 2.0f });
                const auto bw = std::min (std::max (0.0f, c - 2.0f * pad), std::max (std::floor (0.38f * c), 6.0f));
                const auto bh = std::min (std::max (0.0f, innerF - 2.0f * pad), 6.0f);
                const auto bx = std::floor (x + c - pad) - bw;
                const auto by = std::floor (yTopF + innerF - pad) - bh;

                g.setColour (juce::Colour (0xff0a1815));
                g.fillRoundedRectangle (bx, by, bw, bh, std::min (bh / 2.0f, 2.0f));

                const auto e = bw >= 6.0f ? 1.0f : 0.5f;
                // Moves a channel about 13 percent of the way to white: 100 becomes 255 - 155 *
                // 0.869565, or 120 after truncation. The result can't exceed 255, so no clamp is
                // needed.
                const auto lift = [] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - v) * 0.869565f); };
                const auto fill = juce::Colour (lift (lockColour.getRed()), lift (lockColour.getGreen()), lift (lockColour.getBlue()), lockColour.getAlpha());
                const auto fillHeight = std::max (0.0f, bh - 3.0f);
                g.setColour (fill);
                g.fillRoundedRectangle (bx + e, by + 1.5f, std::max (0.0f, bw - 2.0f * e), fillHeight, std::min (fillHeight / 2.0f, 1.5f));
            }
        }

        if (row.length < steps)
        {
            g.setColour (ColourHelpers::withRoundedAlphaByte (KlavorinTheme::mutedText, 0.55f * k * 255.0f));
            // Sits in the 3 pixel gap after the last step of the loop, one pixel clear of the
            // cells on both sides.
            g.fillRect (static_cast<float> (stepsX) + static_cast<float> (row.length) * cell - 2.0f, yTopF, 1.0f, innerF);
        }

        if (row.selected)
        {
            // The dimming factor is left out on purpose of visibility: a muted lane's selection
            // outline is as strong as any other.
            g.setColour (withAlphaTimes (accentColour, 0.5f));
            KlavorinHardwareStyle::drawRoundedOutline (g, { 8.0f, static_cast<float> (rowY + 1), static_cast<float> (width - 32), static_cast<float> (height - 2) }, 6.0f, 2.0f);
        }
    }

    // Marks the four beats, one line for every four sixteenths, drawn over the cells and tint.
    for (int s = 0; s < 16; s += 4)
    {
        g.setColour (KlavorinTheme::mutedText.withAlpha (static_cast<juce::uint8> (0xa6)));
        g.fillRect (static_cast<float> (stepsX) + static_cast<float> (s) * sixteenth, 28.0f, 1.0f, columnHeight);
    }

    // The playhead line belongs to direct drawing alone. In a cached picture it would stay at an
    // old position, so paint adds it there after copying.
    if (tint == PlayMarks::live && rings == PlayMarks::live && ! playColumnArea (state.playingSixteenth).isEmpty() && state.playing)
    {
        g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (0xd9)));
        g.fillRect (static_cast<float> (stepsX) + static_cast<float> (state.playingSixteenth) * sixteenth, 28.0f, 2.0f, columnHeight);
    }
}
