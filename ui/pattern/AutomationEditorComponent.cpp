/*
 * Runs the automation panel from two directions: user gestures that change lanes, and a timer tick
 * that catches changes made elsewhere. A handler on a lane setting passes a small edit to
 * updateSelected(), which applies it to the lane found by selectedLaneId and hands the whole set
 * to publish(); that calls refresh(), which reloads the lanes, settles the selection and ends in
 * setSelectedControls(). The updatingControls flag is raised while controls are filled from a
 * lane, so the callbacks this causes do not come back as edits. timerCallback() compares the
 * store's revision with lastRevision, feeds a running recording and moves the playhead by
 * repainting narrow strips of the curve. The humanize sliders take a shorter way and write
 * straight to the processor's atomics for padSlot.
 */
#include "ui/pattern/AutomationEditorComponent.h"

#include "ui/look/KlavorinTheme.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int numTargets = DSP::numAutomationTargets;

// Item ids are the table row plus one, because JUCE keeps 0 for "nothing chosen": item 1 is row 0.
// An id outside 1 to numTargets gives an empty string, which the target box's handler tests for
// before it edits a lane.
juce::String targetIdOfItem (int itemId)
{
    return itemId >= 1 && itemId <= numTargets ? juce::String (DSP::automationTargets[(size_t) (itemId - 1)].id) : juce::String();
}

// The inverse of targetIdOfItem(). An id the table does not know gives 0, so the target box shows
// its "Select parameter..." text.
int itemOfTargetId (const std::string& id)
{
    const auto row = DSP::findAutomationTarget (id);
    return row >= 0 ? row + 1 : 0;
}

// An alpha of 0.45 is stored as 115/255, about 0.45098. The difference of 0.00098 is below the
// threshold of about 0.00196, so repeated calls with the same alpha do nothing.
void setAlphaIfChanged (juce::Component& component, float alpha)
{
    // The component keeps its alpha in 8 bits; compare at that precision.
    if (std::abs (component.getAlpha() - alpha) > 0.5f / 255.0f)
        component.setAlpha (alpha);
}
} // namespace

//==============================================================================
juce::String AutomationEditorComponent::formatCompactNumber (double value)
{
    // Zeros are trimmed before the point, so the trimming stops at the point and whole numbers
    // keep their own zeros: 10 becomes "10.000000000000", then "10.", then "10". Twelve decimals
    // are enough to show 0.0009765625, the shortest length in bars, exactly.
    auto text = juce::String::formatted ("%.12f", value);
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        text = text.trimCharactersAtEnd (".");
    }
    return text;
}

juce::Colour AutomationEditorComponent::displayFillColour()
{
    const auto display = KlavorinTheme::display;
    if (KlavorinTheme::studioLight)
    {
        // The weights add up to 1, so a grey of level v has a brightness of v. In the light theme
        // a display colour below 0.5 is replaced by the raised surface colour.
        const auto r = display.getFloatRed(), g = display.getFloatGreen(), b = display.getFloatBlue();
        if (std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) < 0.5f)
            return KlavorinTheme::surfaceRaised;
    }
    return display;
}

double AutomationEditorComponent::playheadPosition (const DSP::AutomationLane& lane) const noexcept
{
    // The two values are loaded one after the other without ordering, so they may belong to
    // slightly different moments. That is enough for a position on screen, but not for editing
    // lane data.
    return lane.cyclePosition (processor.transportPpq.load (std::memory_order_relaxed),
                               processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed));
}

//==============================================================================
AutomationEditorComponent::HumanizeSlider::HumanizeSlider (const juce::String& name, const juce::String& shortNameToUse)
    : juce::Slider (name), shortName (shortNameToUse)
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A press leaves the value where it is and a drag moves it from there; the value does not jump
    // to the mouse.
    setSliderSnapsToMousePosition (false);
    setScrollWheelEnabled (false);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // A double click returns the amount to 0, and so does a single click with Alt held.
    setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    // The button is just the strip's face and caption. It lets the mouse through to the slider and
    // stays out of keyboard focus and accessibility, so the strip acts as one control.
    valueButton.setInterceptsMouseClicks (false, false);
    valueButton.setWantsKeyboardFocus (false);
    valueButton.setAccessible (false);
    addAndMakeVisible (valueButton);
}

// Shows the value as a share of the slider's range, not in its own unit: a timing of 15 on the 0
// to 30 range reads 50%. A slider set without notification does not call valueChanged(), so code
// that does this must call this method itself.
void AutomationEditorComponent::HumanizeSlider::refreshValueLabel()
{
    const auto span = getMaximum() - getMinimum();
    const auto proportion = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    valueButton.setButtonText (shortName + " " + juce::String (std::lround (proportion * 100.0)) + "%");
}

// Left empty to keep the look and feel from drawing its own track and thumb; the child button
// draws the face and paintOverChildren() the amount.
void AutomationEditorComponent::HumanizeSlider::paint (juce::Graphics&)
{
}

// The bar has to be drawn after the children, or the button that fills the strip would cover it.
// It is left out at zero and while the slider is disabled.
void AutomationEditorComponent::HumanizeSlider::paintOverChildren (juce::Graphics& g)
{
    if (! isEnabled() || getValue() <= 0.0)
        return;

    const auto span = getMaximum() - getMinimum();
    const auto proportion = span > 0.0 ? (float) ((getValue() - getMinimum()) / span) : 0.0f;
    // The bar keeps 5 pixels free at either side and 3 at the bottom. A strip of 104 by 26 at half
    // its range gets a bar 47 wide and 2 high, starting at y = 21.
    const auto w = (float) std::max (getWidth() - 10, 0);
    const auto h = (float) std::max (getHeight() - 6, 0);
    const auto b = std::min (h, 2.0f);
    g.setColour (KlavorinTheme::accent.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (5.0f, 3.0f + h - b, std::max (proportion * w, 0.0f), b, 1.0f);
}

void AutomationEditorComponent::HumanizeSlider::resized()
{
    // The base class works out the slider's own layout here, which dragging depends on, so the
    // call must stay.
    juce::Slider::resized();
    valueButton.setBounds (getLocalBounds());
}

void AutomationEditorComponent::HumanizeSlider::valueChanged()
{
    refreshValueLabel();
}

//==============================================================================
AutomationEditorComponent::LocateButton::LocateButton()
{
    // The button has no text, so the title is what a screen reader can announce.
    setTitle ("Locate");
}

void AutomationEditorComponent::LocateButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    // The look and feel draws just the face, so hover, press and toggle colours match other text
    // buttons; the sight is drawn on top in place of a caption.
    lf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), highlighted, down);

    // A ring with four ticks that reach past it, as on a sight.
    const auto area = getLocalBounds().toFloat();
    // Leaves 4 pixels between the ticks and the nearer edges. At 24 by 21 pixels the radius is
    // 10.5 - 4 = 6.5 and the ring's about 4.0. A button too small for a sight keeps its plain
    // face.
    const auto radius = std::max (0.0f, std::min (area.getWidth(), area.getHeight()) * 0.5f - 4.0f);
    if (radius <= 0.0f)
        return;

    const auto centre = area.getCentre();
    const auto ring = radius * 0.62f;
    juce::Path sight;
    sight.addEllipse (centre.x - ring, centre.y - ring, ring * 2.0f, ring * 2.0f);
    sight.addEllipse (centre.x - 0.9f, centre.y - 0.9f, 1.8f, 1.8f);
    // The ticks start inside the ring and cross it, which leaves a gap around the centre dot.
    const auto inner = ring * 0.45f;
    for (const auto& direction : { juce::Point<float> (1.0f, 0.0f), juce::Point<float> (-1.0f, 0.0f),
                                   juce::Point<float> (0.0f, 1.0f), juce::Point<float> (0.0f, -1.0f) })
    {
        sight.startNewSubPath (centre + direction * inner);
        sight.lineTo (centre + direction * radius);
    }

    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.strokePath (sight, juce::PathStrokeType (1.2f));
}

//==============================================================================
AutomationEditorComponent::LaneActions::LaneActions (AutomationEditorComponent& o)
    : owner (o)
{
    // This component covers its whole row. Clicks beside the button must fall through to the list,
    // or the row could not be selected.
    setInterceptsMouseClicks (false, true);
    locateButton.setTooltip ("Locate parameter in the sound controls");
    locateButton.onClick = [this] { locate(); };
    addAndMakeVisible (locateButton);
}

// The list reuses row components, so the row and the id derived from it must change together
// whenever a component is given another row.
void AutomationEditorComponent::LaneActions::setRow (int newRow)
{
    row = newRow;
    locateButton.setComponentID ("automation-locate-" + juce::String (row));
}

void AutomationEditorComponent::LaneActions::locate()
{
    // The lane is looked up at the moment of the click, and the row number may be older than the
    // current lanes, hence the range check. With no onLocate set, the click does nothing.
    if (row < 0 || row >= (int) owner.lanes.size() || ! owner.onLocate)
        return;
    const auto& lane = owner.lanes[(size_t) row];
    // The sound goes by value and the parameter as a new string, so the callback may cause a
    // refresh() without losing its arguments.
    owner.onLocate (lane.sound, juce::String (lane.parameter));
}

void AutomationEditorComponent::LaneActions::resized()
{
    // The button sits in the rightmost 28 pixels, 2 pixels in from each edge; paintListBoxItem()
    // ends its text before that area.
    const int s = std::min (getWidth(), 28);
    locateButton.setBounds (getWidth() - s + 2, 2, std::max (s - 4, 0), std::max (getHeight() - 4, 0));
}

//==============================================================================
AutomationEditorComponent::AutomationEditorComponent (KlavorinV2AudioProcessor& p)
    : processor (p)
{
    laneList.setName ("Automation lanes");
    laneList.setComponentID ("automation-list");
    laneList.setRowHeight (25);
    laneList.setModel (this);

    enabledButton.setComponentID ("automation-enabled");
    enabledButton.setClickingTogglesState (true);
    recordButton.setComponentID ("automation-record");
    recordButton.setClickingTogglesState (true);
    recordButton.setTooltip ("Arm recording and move a knob while the transport plays");

    targetBox.setComponentID ("automation-target");
    for (int row = 0; row < numTargets; ++row)
        targetBox.addItem (DSP::automationTargets[(size_t) row].displayName, row + 1);
    targetBox.setTextWhenNothingSelected ("Select parameter...");
    targetBox.setTooltip ("Change the selected lane's parameter");

    loopBox.setComponentID ("automation-loop");
    // The order is part of the data: the handler casts item id - 1 to LoopMode and
    // setSelectedControls() casts back, so the texts must follow the enum's values.
    loopBox.addItemList ({ "Forward", "Reverse", "Ping-pong", "One-shot" }, 1);
    interpolationBox.setComponentID ("automation-interpolation");
    // As with the loop modes, item id - 1 is cast to Interpolation, so this order must match that
    // enum too.
    interpolationBox.addItemList ({ "Linear", "Hold" }, 1);
    lengthUnitBox.setComponentID ("automation-length-unit");
    lengthUnitBox.addItemList ({ "bars", "beats" }, 1);
    // Matches the initial lengthInBeats of false. Change the two together, or the field shows a
    // length in another unit than the box names.
    lengthUnitBox.setSelectedId (1, juce::dontSendNotification);

    lengthLabel.setText ("Length", juce::dontSendNotification);
    lengthField.setComponentID ("automation-length");
    // One click or a double click starts editing, and leaving the field keeps the typed text,
    // which then reaches lengthEntered().
    lengthField.setEditable (true, true, false);
    lengthField.setJustificationType (juce::Justification::centred);
    lengthField.setTooltip ("Full cycle length, independent of the drum pattern. Enter 0.0009765625 to 1024 bars; beats are quarter notes.");
    lengthField.setColour (juce::Label::outlineColourId, KlavorinTheme::surfaceRaised);

    velocitySlider.setComponentID ("humanize-velocity");
    // The upper ends of this range and of the timing range below must agree with the limits of 100
    // and 30 passed to humanizeChanged().
    velocitySlider.setRange (0.0, 100.0, 1.0);
    velocitySlider.setTooltip ("Drag to humanize velocity. At 100%, each hit uses a random MIDI velocity from 1 to 127.");
    timingSlider.setComponentID ("humanize-timing");
    timingSlider.setRange (0.0, 30.0, 1.0);
    timingSlider.setTooltip ("Drag to move hits early or late. At 100%, the range is up to 30 ms in either direction.");

    // Has to exist before the child list below and before the first refresh(), which uses the
    // curve without a null check.
    curve = std::make_unique<Curve> (*this);

    for (auto* child : std::initializer_list<juce::Component*> { &laneList, &addLaneButton, &removeButton, &enabledButton, &recordButton,
                                                               &targetBox, &loopBox, &interpolationBox, &lengthUnitBox, &lengthLabel,
                                                               &lengthField, curve.get(), &velocitySlider, &timingSlider })
        addAndMakeVisible (child);

    addLaneButton.onClick = [this]
    {
        // The menu answers later, when the editor may already be gone, so the callback holds a
        // SafePointer. The sound is fixed at the click: choosing another sound while the menu is
        // open does not redirect the new lane.
        juce::Component::SafePointer<AutomationEditorComponent> safeThis (this);
        const auto sound = currentSound;
        buildTargetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addLaneButton),
                                         [safeThis, sound] (int result) { addLaneChosen (safeThis, sound, result); });
    };
    removeButton.onClick = [this] { removeSelectedLane(); };
    enabledButton.onClick = [this]
    {
        // The button has already flipped by the time onClick runs, so this reads the new state.
        const bool enabled = enabledButton.getToggleState();
        updateSelected ([enabled] (DSP::AutomationLane& lane) { lane.enabled = enabled; });
    };
    recordButton.onClick = [this]
    {
        // Switching on just arms recording; switching off ends one that is running. The repaint is
        // needed because the hint in an empty panel depends on this button.
        if (! recordButton.getToggleState())
            finishRecording();
        repaint();
    };
    targetBox.onChange = [this]
    {
        const auto id = targetIdOfItem (targetBox.getSelectedId());
        if (id.isNotEmpty())
            updateSelected ([id] (DSP::AutomationLane& lane) { lane.parameter = id.toStdString(); });
    };
    loopBox.onChange = [this]
    {
        const auto mode = juce::jlimit (0, 3, loopBox.getSelectedId() - 1);
        updateSelected ([mode] (DSP::AutomationLane& lane) { lane.loop = static_cast<DSP::AutomationLane::LoopMode> (mode); });
    };
    interpolationBox.onChange = [this]
    {
        const auto mode = juce::jlimit (0, 1, interpolationBox.getSelectedId() - 1);
        updateSelected ([mode] (DSP::AutomationLane& lane) { lane.interpolation = static_cast<DSP::AutomationLane::Interpolation> (mode); });
    };
    lengthUnitBox.onChange = [this]
    {
        // Changes how the length is shown and read, not the lane: 2 bars at 4 quarter notes a bar
        // turn into "8" while lane.bars stays 2.
        lengthInBeats = lengthUnitBox.getSelectedId() == 2;
        setSelectedControls();
    };
    lengthField.onTextChange = [this] { lengthEntered(); };
    // padSlot can be -1, and the array element is picked before humanizeChanged() gets to check
    // it. The clamp keeps the index valid; humanizeChanged() then returns without writing.
    velocitySlider.onValueChange = [this] { humanizeChanged (velocitySlider, processor.humanizeVelocity[(size_t) juce::jlimit (0, 11, padSlot)], 100); };
    timingSlider.onValueChange = [this] { humanizeChanged (timingSlider, processor.humanizeTiming[(size_t) juce::jlimit (0, 11, padSlot)], 30); };

    // JUCE calls this when the look changes later on, so the first colours are set by hand.
    // refresh() then loads the lanes and selects the first one, if there is one.
    lookAndFeelChanged();
    refresh();
    refreshHumanizeSliders();
    refreshPlaybackAppearance();
}

AutomationEditorComponent::~AutomationEditorComponent()
{
    // The recording is finished while the members it works with still exist, and the list lets go
    // of its model, which is this object, before it is destroyed.
    finishRecording();
    laneList.setModel (nullptr);
}

//==============================================================================
const DSP::AutomationLane* AutomationEditorComponent::selectedLane() const noexcept
{
    // Id 0 means that no lane is selected. The result points into lanes, so it becomes invalid as
    // soon as refresh() replaces that vector; do not keep it across an edit.
    if (selectedLaneId == 0)
        return nullptr;
    for (const auto& lane : lanes)
        if (lane.id == selectedLaneId)
            return &lane;
    return nullptr;
}

void AutomationEditorComponent::setCurrentSound (int sound, int slot)
{
    currentSound = juce::jlimit (0, 11, sound);

    // Without a valid slot, the first pad mapped to the sound is taken: if pads 2 and 5 both play
    // sound 3, padSlot becomes 2. If no pad plays it, padSlot stays -1 and the humanize sliders
    // are disabled.
    if (slot < 0 || slot > 11)
    {
        slot = -1;
        for (int i = 0; i < KlavorinV2AudioProcessor::numPads && slot < 0; ++i)
            if (processor.midiMapping[(size_t) i].load() == currentSound)
                slot = i;
    }
    padSlot = slot;

    refreshHumanizeSliders();
    refreshPlaybackAppearance();
}

void AutomationEditorComponent::refreshHumanizeSliders()
{
    const bool hasSlot = padSlot >= 0 && padSlot <= 11;
    velocitySlider.setEnabled (padSlot >= 0);
    timingSlider.setEnabled (padSlot >= 0);
    // Set without notification, or showing a pad's amount would count as an edit of it. For the
    // same reason the captions are refreshed by hand below.
    velocitySlider.setValue (hasSlot ? processor.humanizeVelocity[(size_t) padSlot].load() : 0, juce::dontSendNotification);
    timingSlider.setValue (hasSlot ? processor.humanizeTiming[(size_t) padSlot].load() : 0, juce::dontSendNotification);
    velocitySlider.refreshValueLabel();
    timingSlider.refreshValueLabel();
}

void AutomationEditorComponent::humanizeChanged (HumanizeSlider& slider, std::atomic<int>& amount, int maximum)
{
    slider.refreshValueLabel();
    if (padSlot < 0 || padSlot > 11)
        return;

    const auto value = juce::jlimit (0, maximum, static_cast<int> (slider.getValue()));
    // exchange() returns the former amount, so the sequence is marked as edited when the whole
    // number really changes and not on repeats of the same value.
    if (amount.exchange (value) != value)
        processor.markSequenceEdited (true);
}

void AutomationEditorComponent::addLane (int sound, const juce::String& parameterId)
{
    const auto id = parameterId.toStdString();
    // An id the target table does not know is dropped before anything is copied or published.
    if (DSP::findAutomationTarget (id) < 0)
        return;

    // Starts from the store and not from lanes, which can be behind until the next timer tick;
    // publishing an edit of a stale copy would undo a change made elsewhere.
    auto copy = processor.automationStore.copyCurrentLanes();
    DSP::AutomationLane lane;
    lane.id = processor.nextAutomationLaneId.fetch_add (1);
    lane.sound = juce::jlimit (0, 11, sound);
    lane.parameter = id;
    lane.targetIndex = -1;
    lane.enabled = true;
    lane.bars = 1.0;
    lane.phase = 0.0;
    lane.loop = DSP::AutomationLane::LoopMode::forward;
    lane.interpolation = DSP::AutomationLane::Interpolation::linear;
    // A new lane is a flat line at half height, with a point at either end of the cycle.
    lane.points = { { 0.0, 0.5f }, { 1.0, 0.5f } };
    copy.push_back (std::move (lane));

    // Must happen before publish(): the id is read before the vector is moved away, and the
    // refresh() inside publish() then finds the new lane, selects it and scrolls to it.
    selectedLaneId = copy.back().id;
    publish (std::move (copy));
}

juce::PopupMenu AutomationEditorComponent::buildTargetMenu() const
{
    juce::PopupMenu menu;
    for (int row = 0; row < numTargets; ++row)
        menu.addItem (row + 1, DSP::automationTargets[(size_t) row].displayName);
    return menu;
}

void AutomationEditorComponent::addLaneChosen (juce::Component::SafePointer<AutomationEditorComponent> editor, int sound, int result)
{
    // A menu closed without a choice returns 0, and the editor may have been deleted in the
    // meantime; both end here.
    if (editor == nullptr || result < 1 || result > numTargets)
        return;
    editor->addLane (sound, targetIdOfItem (result));
}

void AutomationEditorComponent::removeSelectedLane()
{
    auto copy = processor.automationStore.copyCurrentLanes();
    const auto id = selectedLaneId;
    copy.erase (std::remove_if (copy.begin(), copy.end(), [id] (const DSP::AutomationLane& lane) { return lane.id == id; }), copy.end());
    // With no id selected, refresh() falls back to the first remaining lane, or to none if the set
    // is now empty.
    selectedLaneId = 0;
    publish (std::move (copy));
}

// The set must be in the store before refresh(), which reads it back from there. refresh() also
// notes the current revision, so the next tick does not take this change for one made elsewhere.
void AutomationEditorComponent::publish (std::vector<DSP::AutomationLane> newLanes)
{
    processor.setAutomationLanes (std::move (newLanes));
    processor.markSequenceEdited (true);
    refresh();
}

void AutomationEditorComponent::updateSelected (const std::function<void (DSP::AutomationLane&)>& edit)
{
    // While controls are being filled from a lane, their callbacks end here; without this check,
    // showing a lane would publish it again.
    if (updatingControls || selectedLaneId == 0)
        return;

    auto copy = processor.automationStore.copyCurrentLanes();
    for (auto& lane : copy)
    {
        if (lane.id == selectedLaneId)
        {
            edit (lane);
            // The vector being looped over is moved away here, so the return must follow at once.
            // If the lane has vanished from the store, the loop ends and nothing is published.
            publish (std::move (copy));
            return;
        }
    }
}

bool AutomationEditorComponent::isListRowFullyVisible (int row) const
{
    if (row < 0 || row >= (int) lanes.size())
        return false;
    auto* viewport = laneList.getViewport();
    if (viewport == nullptr)
        return false;
    // The view area is measured in the list's content, as are the row tops. With rows 25 high and
    // a view from 50 to 98, row 2 (50 to 75) is fully visible and row 3 (75 to 100) is not.
    const auto view = viewport->getViewArea();
    const int top = row * laneList.getRowHeight();
    return top >= view.getY() && top + laneList.getRowHeight() <= view.getBottom();
}

void AutomationEditorComponent::refresh()
{
    // Selecting rows below calls selectedRowsChanged(), which must not act on a half-finished
    // refresh. The setter restores the former value on return, so the nested one in
    // setSelectedControls() does not lower the flag early.
    const juce::ScopedValueSetter<bool> updating (updatingControls, true);

    // Read before the lanes. A publish between the two lines then leaves an old revision here and
    // the next tick refreshes again; in the opposite order that change could go unnoticed.
    lastRevision = processor.automationStore.revision.load();
    lanes = processor.automationStore.copyCurrentLanes();
    laneList.setVisible (! lanes.empty());
    // Asks getNumRows() for the count, so lanes must already hold the new set.
    laneList.updateContent();

    int row = -1;
    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].id == selectedLaneId)
            row = (int) i;

    // The selection follows the lane's id, not its row, so it survives lanes being added or
    // removed above it. If the id is gone, the first lane takes over.
    if (lanes.empty())
        selectedLaneId = 0;
    else if (row < 0)
    {
        selectedLaneId = lanes.front().id;
        row = 0;
    }

    if (row >= 0)
        laneList.selectRow (row, true, true);
    else
        laneList.deselectAllRows();

    // Scrolls when another lane has become the selected one, but not on each refresh, which would
    // pull the list away from where the user has scrolled it.
    if (row >= 0 && selectedLaneId != scrolledLaneId)
    {
        laneList.scrollToEnsureRowIsOnscreen (row);
        scrolledLaneId = selectedLaneId;
    }

    setSelectedControls();
    laneList.repaint();
    curve->repaint();
}

void AutomationEditorComponent::setSelectedControls()
{
    const juce::ScopedValueSetter<bool> updating (updatingControls, true);

    const auto* lane = selectedLane();
    const bool hasLane = lane != nullptr;
    // With no lane selected, these controls are hidden as well as disabled, and their old contents
    // stay untouched.
    for (auto* control : std::initializer_list<juce::Component*> { &removeButton, &enabledButton, &targetBox, &loopBox, &interpolationBox,
                                                                 &lengthUnitBox, &lengthLabel, &lengthField, curve.get() })
    {
        control->setEnabled (hasLane);
        control->setVisible (hasLane);
    }

    if (! hasLane)
        return;

    enabledButton.setToggleState (lane->enabled, juce::dontSendNotification);
    targetBox.setSelectedId (itemOfTargetId (lane->parameter), juce::dontSendNotification);
    loopBox.setSelectedId (static_cast<int> (lane->loop) + 1, juce::dontSendNotification);
    interpolationBox.setSelectedId (static_cast<int> (lane->interpolation) + 1, juce::dontSendNotification);

    // Text that is being typed is left alone; a timer tick would otherwise overwrite it.
    if (! lengthField.isBeingEdited())
    {
        // Lanes store their length in bars: 1.5 bars at 3 quarter notes a bar are shown as 4.5
        // beats.
        const auto length = lengthInBeats ? lane->bars * processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed) : lane->bars;
        lengthField.setText (formatCompactNumber (length), juce::dontSendNotification);
    }
}

void AutomationEditorComponent::lengthEntered()
{
    if (updatingControls)
        return;

    const auto text = lengthField.getText().trim().toStdString();
    const char* start = text.c_str();
    char* end = nullptr;
    // strtod() sets errno on a range error but does not clear it, so an old value would make a
    // good number look invalid.
    errno = 0;
    const double value = std::strtod (start, &end);
    // The whole text must be one number: an empty field leaves end at start, and "4x" leaves it at
    // the x. strtod() also accepts "inf" and "nan", which isfinite() turns away.
    const bool valid = end != start && end != nullptr && *end == '\0' && errno != ERANGE && std::isfinite (value);

    double bars = value;
    // 6 beats at 4 quarter notes a bar become 1.5 bars. The lower limit of 0.001 prevents a
    // division by zero.
    if (valid && lengthInBeats)
        bars = value / std::max (processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed), 0.001);

    // The limits apply to bars, after the conversion from beats. A rejected entry is replaced in
    // the field by the lane's present length.
    if (! valid || ! (bars >= DSP::AutomationLane::minBars && bars <= DSP::AutomationLane::maxBars))
    {
        setSelectedControls();
        return;
    }

    updateSelected ([bars] (DSP::AutomationLane& lane) { lane.bars = bars; });
}

void AutomationEditorComponent::refreshPlaybackAppearance()
{
    // A feature that is switched off is dimmed, not disabled, so its settings can still be edited.
    const auto humanizeAlpha = processor.humanizeEnabled.load() ? 1.0f : 0.45f;
    const auto automationAlpha = processor.automationEnabled.load() ? 1.0f : 0.45f;

    setAlphaIfChanged (velocitySlider, humanizeAlpha);
    setAlphaIfChanged (timingSlider, humanizeAlpha);
    for (auto* control : std::initializer_list<juce::Component*> { &recordButton, &enabledButton, &addLaneButton, &laneList, &removeButton,
                                                                 &targetBox, &loopBox, &interpolationBox, &lengthUnitBox, &lengthLabel,
                                                                 &lengthField, curve.get() })
        setAlphaIfChanged (*control, automationAlpha);
}

//==============================================================================
void AutomationEditorComponent::timerCallback()
{
    if (recording.has_value())
    {
        // A stopped transport ends the recording. While it runs and a first sample exists, the
        // last value is passed on again at each tick, so a knob held still keeps contributing.
        if (! processor.transportPlaying.load())
            finishRecording();
        else if (! recording->samples.empty())
            writeRecordingSample (recording->lastValue);
    }

    // Comes after the recording step, so a set published there is noticed within the same tick.
    if (processor.automationStore.revision.load() != lastRevision)
    {
        refresh();
        refreshHumanizeSliders();
        refreshPlaybackAppearance();
    }

    // The two on/off flags can change without a new lane revision, so they are looked at on each
    // tick.
    refreshPlaybackAppearance();

    bool barLengthChanged = false;
    const auto beatsPerBar = processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed);
    // While the length is being edited, lastBeatsPerBar is left as it was, so the change is still
    // noticed once editing ends. Its initial -1 makes the first tick count as a change.
    if (std::abs (beatsPerBar - lastBeatsPerBar) > 1.0e-6 && ! lengthField.isBeingEdited())
    {
        lastBeatsPerBar = beatsPerBar;
        barLengthChanged = true;
        if (lengthInBeats)
            setSelectedControls();
    }

    processor.automationStore.freeRetiredSnapshots();

    if (const auto* lane = selectedLane())
    {
        const auto o = playheadPosition (*lane);
        // The plot keeps a margin of 10 pixels at either side: in a curve 420 wide, a quarter of
        // the cycle lies at 400 * 0.25 + 10 = 110.
        const auto x = static_cast<int> (std::max (curve->getWidth() - 20, 0) * o + 10.0);
        if (barLengthChanged || lastPlayheadX < 0)
            curve->repaint();
        else if (x != lastPlayheadX)
        {
            // The playhead is a line one pixel wide: only the columns it leaves and enters change,
            // as one area while they lie close.
            const auto left = curve->playheadArea (std::min (lastPlayheadX, x));
            const auto right = curve->playheadArea (std::max (lastPlayheadX, x));
            // When the cycle wraps, for example from column 409 to column 12, two narrow strips
            // are repainted and not the whole width between them.
            if (right.getX() - left.getRight() <= 16)
                curve->repaint (left.getUnion (right));
            else
            {
                curve->repaint (left);
                curve->repaint (right);
            }
        }
        lastPlayheadX = x;
    }
    else
    {
        // Forgets the old column, so the next lane to be selected starts with a full repaint of
        // the curve.
        lastPlayheadX = -1;
    }
}

void AutomationEditorComponent::lookAndFeelChanged()
{
    recordButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (KlavorinTheme::studioLight ? 0xff9b2235 : 0xffc43d4f));
    recordButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    laneList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // Uses the same fill as the curve, so the field and the graph look like parts of one display.
    lengthField.setColour (juce::Label::backgroundColourId, displayFillColour());
    lengthField.setColour (juce::Label::textColourId, KlavorinTheme::text);
    // The curve fills its whole face: while that face is opaque, a playhead's repaint does not
    // make the panels beneath draw themselves first.
    if (curve != nullptr)
        curve->setOpaque (displayFillColour().isOpaque());
    if (KlavorinTheme::studioLight)
    {
        lengthField.setColour (juce::Label::textWhenEditingColourId, KlavorinTheme::text);
        lengthField.setColour (juce::TextEditor::highlightedTextColourId, KlavorinTheme::text);
    }
    else
    {
        // Removes what the light theme set, so the look and feel's own colours apply again after a
        // switch back to the dark theme.
        lengthField.removeColour (juce::Label::textWhenEditingColourId);
        lengthField.removeColour (juce::TextEditor::highlightedTextColourId);
    }
}

void AutomationEditorComponent::paint (juce::Graphics& g)
{
    // Half a pixel in from each edge, so that a line one pixel wide along the border falls on
    // whole pixels.
    const juce::Rectangle<float> area (0.5f, 0.5f, std::max ((float) getWidth() - 1.0f, 0.0f), std::max ((float) getHeight() - 1.0f, 0.0f));
    g.setColour (KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.65f));
    g.fillRoundedRectangle (area, 7.0f);
    KlavorinTheme::drawSectionLegendBorder (g, area, "AUTOMATION", KlavorinTheme::accent,
                                            KlavorinTheme::outline.interpolatedWith (KlavorinTheme::accent, 0.14f), 7.0f, false);

    const auto list = laneList.getBounds();
    if (selectedLaneId != 0)
    {
        g.setColour (KlavorinTheme::accent.withAlpha ((juce::uint8) 0x73));
        g.fillRect (list.getX(), list.getBottom() + 1, list.getWidth(), 1);
    }

    if (lanes.empty())
    {
        g.setColour (KlavorinTheme::mutedText);
        g.setFont (juce::Font (12.0f));
        // The list is hidden while there are no lanes, so its area is free for this hint.
        g.drawText (recordButton.getToggleState() ? "Play and move a knob to record" : "Add a lane to automate a parameter",
                    list.reduced (8), juce::Justification::centredLeft, false);
    }
}

void AutomationEditorComponent::resized()
{
    // Must be taken before any bounds change. The selected row is brought back into view at the
    // end if it was visible before, so resizing does not undo the user's own scrolling.
    const int selected = laneList.getSelectedRow();
    const bool selectedWasVisible = isListRowFullyVisible (selected);

    const int W = std::max (getWidth() - 20, 0);
    // Leaves 3 pixels above and 8 below. Each row takes its height from what remains, so in a low
    // panel the lower rows shrink to nothing and do not get negative sizes. At a height of 400 the
    // curve ends up with 224 pixels, from y = 168 to 392.
    int remaining = std::max (getHeight() - 11, 0);
    int y = 3;

    // Row 1: humanise sliders on the left, the lane buttons on the right.
    {
        const int h = std::min (remaining, 26);
        juce::Rectangle<int> row (10, y, W, h);
        addLaneButton.setBounds (row.removeFromRight (std::min (W, 72)));
        row.removeFromRight (4);
        removeButton.setBounds (row.removeFromRight (72));
        row.removeFromRight (4);
        recordButton.setBounds (row.removeFromRight (64));
        row.removeFromRight (4);
        const int r = row.getWidth();
        // The sliders share what the buttons leave, with a gap of 4, up to 104 each: 160 pixels
        // give 78 each, 260 give the full 104. Below 5 pixels they get no width, which keeps the
        // division from going negative.
        const int sliderWidth = r < 5 ? 0 : std::min ((r - 4) / 2, 104);
        velocitySlider.setBounds (10, y, sliderWidth, h);
        timingSlider.setBounds (10 + sliderWidth + 4, y, sliderWidth, h);
        y += h;
        remaining -= h;
    }

    // Row 2: the list.
    {
        const int gap = std::min (remaining, 3);
        y += gap;
        remaining -= gap;
        // The list takes 48 pixels until a quarter of the remaining height exceeds that, at 192,
        // then grows with the panel and stops at 76, from 304 upwards. The rest goes to the rows
        // below.
        const int h = std::min (remaining, remaining < 192 ? 48 : std::min (remaining / 4, 76));
        laneList.setBounds (10, y, W, h);
        y += h;
        remaining -= h;
    }

    // Row 3: target and "Enabled".
    {
        const int gap = std::min (remaining, 4);
        y += gap;
        remaining -= gap;
        const int h = std::min (remaining, 26);
        juce::Rectangle<int> row (10, y, W, h);
        enabledButton.setBounds (row.removeFromRight (std::min (W, 76)));
        row.removeFromRight (4);
        targetBox.setBounds (row);
        y += h;
        remaining -= h;
    }

    // Row 4: loop, interpolation and length.
    {
        const int h = std::min (remaining, 26);
        juce::Rectangle<int> row (10, y, W, h);
        loopBox.setBounds (row.removeFromLeft (std::min (W, 84)));
        row.removeFromLeft (4);
        interpolationBox.setBounds (row.removeFromLeft (82));
        row.removeFromLeft (4);
        lengthLabel.setBounds (row.removeFromLeft (40));
        lengthUnitBox.setBounds (row.removeFromRight (74));
        // The field gets the space between its label and the unit box, slightly inset; in a very
        // narrow panel that is zero.
        lengthField.setBounds (row.getX() + 2, y + 1, std::max (row.getWidth() - 4, 0), std::max (h - 2, 0));
        y += h;
        remaining -= h;
    }

    // Row 5: the curve takes what is left.
    {
        const int gap = std::min (remaining, 4);
        y += gap;
        remaining -= gap;
        curve->setBounds (10, y, W, remaining);
    }

    if (selectedWasVisible)
        laneList.scrollToEnsureRowIsOnscreen (selected);
}

//==============================================================================
int AutomationEditorComponent::getNumRows()
{
    return (int) lanes.size();
}

void AutomationEditorComponent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A list box can ask for rows past the last lane, for instance to fill its empty space.
    if (rowNumber < 0 || rowNumber >= (int) lanes.size())
        return;

    const auto& lane = lanes[(size_t) rowNumber];
    if (rowIsSelected)
    {
        g.setColour (KlavorinTheme::accent.withAlpha ((juce::uint8) 0x29));
        g.fillRect (0, 0, width, height);
        g.setColour (KlavorinTheme::accent);
        g.fillRect (0, 3, 2, height - 6);
    }

    g.setColour (lane.enabled ? KlavorinTheme::accent : KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (8.0f, (float) height / 2.0f - 2.5f, 5.0f, 5.0f);

    const auto sound = juce::jlimit (0, 11, lane.sound);
    const auto target = DSP::findAutomationTarget (lane.parameter);
    // A parameter missing from the target table is listed by its stored id, so the lane can still
    // be recognised and removed.
    const juce::String targetName = target >= 0 ? juce::String (DSP::automationTargets[(size_t) target].displayName) : juce::String (lane.parameter);
    const auto text = processor.getSoundName (sound) + " / " + targetName + "  " + juce::String (lane.bars, 2) + " bars";

    g.setColour (lane.enabled ? KlavorinTheme::text : KlavorinTheme::mutedText);
    g.setFont (juce::Font());
    // The text starts at 18, past the dot, and ends 32 pixels before the right edge, clear of the
    // locate button.
    g.drawFittedText (text, 18, 0, std::max (width - 50, 0), height, juce::Justification::centredLeft, 1);
}

void AutomationEditorComponent::selectedRowsChanged (int lastRowSelected)
{
    // refresh() selects rows itself and updates the controls afterwards, so its calls are ignored
    // here.
    if (updatingControls)
        return;

    if (lastRowSelected < 0)
    {
        selectedLaneId = scrolledLaneId = 0;
    }
    else
    {
        const auto id = lastRowSelected < (int) lanes.size() ? lanes[(size_t) lastRowSelected].id : std::uint64_t { 0 };
        const auto previous = scrolledLaneId;
        // Both ids are set together, so a later refresh() regards this lane as already scrolled to
        // and leaves the list's position alone.
        selectedLaneId = scrolledLaneId = id;
        if (id != previous)
            laneList.scrollToEnsureRowIsOnscreen (lastRowSelected);
    }

    setSelectedControls();
    curve->repaint();
}

juce::Component* AutomationEditorComponent::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    // The list passes in the component it used for a row before, or null for a new one, and takes
    // ownership of what is returned. A matching component is reused with its new row number;
    // another kind must be deleted here.
    if (auto* actions = dynamic_cast<LaneActions*> (existing))
    {
        actions->setRow (rowNumber);
        return actions;
    }

    delete existing;
    auto* actions = new LaneActions (*this);
    actions->setRow (rowNumber);
    return actions;
}
