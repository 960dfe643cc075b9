/*
 * Switches the panel's layout editor on and off and turns its mouse gestures into saved sizes and
 * positions. A press picks one target and records where the drag began. Each drag step then works
 * out the result from that fixed start, writes it to the skin, saves it and calls resized(). The
 * release commits a dragged frame and clears the drag state. Skin values are mostly held unscaled,
 * so screen pixels are divided by layoutScale on the way in. Transparent overlays stand in for the
 * controls, and their raw-pointer map must stay in step with the vector that owns them.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"
#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
using Span = KlavorinSkin::SectionSpan;

constexpr int largestSize = 536870911; // 2^29 - 1: large enough, and safe to add to

// Halves go away from zero, so 12 gives 16 and -12 gives -16; 11 gives 8.
int snapToGrid (int value)
{
    return 8 * (int) std::lround ((double) value / 8.0);
}

// Unlike juce::jlimit, this accepts limits that have crossed, which happens when a frame is larger
// than the room it must fit in. The low limit then wins: value 50 with low 14 and high 5 gives min
// 5, then max 14, so the frame lines up with the left or top edge.
int clampLowWins (int value, int low, int high)
{
    return std::max (low, std::min (value, high));
}

// Drops the fraction, so 21.9 counts as 21. Corners whose distances differ by less than a pixel
// can therefore tie, and the caller settles the tie by other means.
int truncatedDistance (juce::Point<int> a, juce::Point<int> b)
{
    return (int) a.getDistanceFrom (b);
}

// Frames with these keys are held without the 8-pixel strip above them. Code that saves their
// height or top edge has to add the strip back, and code that starts from the held frame must not
// count it twice.
bool isLegendPanel (const juce::String& key)
{
    return key == "lock inspector" || key == "automation";
}

// The width is widened before the multiplication, so the product is worked out in 64 bits and
// large frames cannot overflow an int.
juce::int64 areaOf (juce::Rectangle<int> r)
{
    return (juce::int64) r.getWidth() * r.getHeight();
}

// Halves go to the even neighbour, as juce::roundToInt does.
int roundHalfToEven (float value) noexcept
{
    return juce::roundToInt (value);
}

// Rounded, then snapped to the 8-pixel grid with halves away from zero (12 gives 16).
int snapToGrid (float value) noexcept
{
    // Rounding to a whole number first can change the result: 11.6 becomes 12, then 1.5 cells,
    // then 16, whereas dividing 11.6 directly would give 1.45 cells and 8.
    const int rounded = roundHalfToEven (value);
    return static_cast<int> (std::lround (rounded / 8.0)) * 8;
}
} // namespace

//==============================================================================
// The developer layout editor: while it is on, the panel takes every click, and its drags
// move and resize frames and controls, each step written straight to the skin.
void SoundControlsComponent::setLayoutEditing (bool on)
{
    // Runs only on a change from on to off, so passing false while the editor is already off
    // writes nothing to the skin.
    if (! on && layoutEditMode)
    {
        // The frames the editor moved or resized become the skin's layout.
        for (const auto& [key, frame] : editableFrames)
        {
            // Without a default position there is nothing to measure an offset from, so such a
            // frame is left out of the commit altogether, its size included.
            const auto defaultPosition = defaultPositions.find (key);
            if (defaultPosition == defaultPositions.end())
                continue;

            const auto parent = frameParents.find (key);
            const bool hasParent = parent != frameParents.end();

            juce::String spanKey = key, offsetSuffix = "/offset";
            if (hasParent && parent->second == "finish")
            {
                // A finish frame taller than it is wide counts as vertical and has its own offset
                // keys, so the two orientations keep separate layouts. A square one, or a missing
                // one, uses the ordinary keys.
                const auto finish = editableFrames.find ("finish");
                if (finish != editableFrames.end() && finish->second.getHeight() > finish->second.getWidth())
                {
                    offsetSuffix = "/vertical-offset";
                    if (key == "scope")
                        spanKey = "scope/vertical";
                }
            }

            int x = frame.getX(), y = frame.getY(), w = frame.getWidth(), h = frame.getHeight();
            // The legend strip above these hosted panels belongs to their frame.
            if (key == "lock inspector" || key == "automation")
            {
                y -= 8;
                h = std::max (0, h + 8);
            }

            // Sizes are stored unscaled and never below 1: at a layoutScale of 1.25, a frame 300
            // pixels wide is saved as 240.
            skin.spans[spanKey] = { std::max (1, roundHalfToEven ((float) w / layoutScale)),
                                    std::max (1, roundHalfToEven ((float) h / layoutScale)) };
            skin.save();

            // A frame with a parent is saved as an offset from its default place, to the nearest
            // unit. A frame without one is saved as an absolute position on the 8-unit grid: x 100
            // at scale 1.5 gives 66.67, rounds to 67 and snaps to 64.
            if (hasParent)
                skin.positions[key + offsetSuffix] = { roundHalfToEven ((float) (x - defaultPosition->second.x) / layoutScale),
                                                       roundHalfToEven ((float) (y - defaultPosition->second.y) / layoutScale) };
            else
                skin.positions[key] = { snapToGrid ((float) x / layoutScale), snapToGrid ((float) y / layoutScale) };
            skin.save();
        }
    }

    // Has to be set before updateLayoutOverlays() is called below, because that method returns at
    // once while the mode is off.
    layoutEditMode = on;
    layoutDragKey.clear();

    // In the layout editor the panel itself gets the clicks.
    for (auto* hosted : { static_cast<juce::Component*> (scopeDisplay.get()), sequencerGrid })
        if (hosted != nullptr)
            hosted->setInterceptsMouseClicks (! on, ! on);
    for (const auto& panel : workspacePanels)
        if (panel.component != nullptr)
            panel.component->setInterceptsMouseClicks (! on, ! on);

    // The map's keys are raw pointers to overlays owned by layoutOverlays, so it is emptied first
    // and never holds keys to destroyed overlays. Both are rebuilt from nothing on each call,
    // which also makes a repeated switch-on harmless to the pairing.
    overlayTargets.clear();
    layoutOverlays.clear();

    if (on)
    {
        for (const auto& entry : controlBaseBounds)
        {
            auto overlay = std::make_unique<LayoutHitOverlay> (*this);
            // The raw pointer is recorded before ownership moves into the vector. Moving a
            // unique_ptr does not move the object, so the key stays valid.
            overlayTargets[overlay.get()] = entry.first;
            addAndMakeVisible (*overlay);
            overlay->toFront (false);
            layoutOverlays.push_back (std::move (overlay));
        }
        updateLayoutOverlays();
    }
    else
    {
        // The window is hidden rather than destroyed, and the next press on the palette button
        // shows the same one again.
        if (paletteWindow != nullptr)
            paletteWindow->setVisible (false);
        selectedLayoutControl = nullptr;
    }
}

// Brings the overlays into line with the controls: it adds one for each collected control that has
// none, then copies visibility and bounds from control to overlay. Overlays are not removed here,
// only hidden, so their number can grow until setLayoutEditing() clears them.
void SoundControlsComponent::updateLayoutOverlays()
{
    if (! layoutEditMode)
        return;

    for (const auto& [control, base] : controlBaseBounds)
    {
        juce::ignoreUnused (base);
        // The map runs from overlay to control, so finding out whether a control is covered means
        // searching its values. The capture copies the structured binding into c, since a binding
        // itself cannot be captured portably in C++17.
        const bool covered = std::any_of (overlayTargets.begin(), overlayTargets.end(),
                                          [c = control] (const auto& entry) { return entry.second == c; });
        if (covered)
            continue;

        auto overlay = std::make_unique<LayoutHitOverlay> (*this);
        overlayTargets[overlay.get()] = control;
        addAndMakeVisible (*overlay, -1);
        layoutOverlays.push_back (std::move (overlay));
    }

    // Remembered here and raised only after the loop, because the loop brings each overlay to the
    // front in turn and would bury the selected one again.
    LayoutHitOverlay* selectedOverlay = nullptr;
    for (const auto& overlay : layoutOverlays)
    {
        // The control pointer is only compared and looked up until controlBaseBounds confirms it.
        // Dereferencing it before that check could touch a control that has been deleted.
        const auto target = overlayTargets.find (overlay.get());
        auto* control = target != overlayTargets.end() ? target->second : nullptr;

        // A control that a new pass no longer collects has gone from the canvas.
        if (control != nullptr && controlBaseBounds.count (control) > 0)
        {
            overlay->setVisible (control->isVisible());
            overlay->setBounds (control->getBounds());
        }
        else
        {
            overlay->setVisible (false);
        }
        overlay->toFront (false);

        if (control != nullptr && control == selectedLayoutControl)
            selectedOverlay = overlay.get();
    }

    if (selectedOverlay != nullptr)
        selectedOverlay->toFront (false);
}

//==============================================================================
void SoundControlsComponent::layoutEditorMouseDown (const juce::MouseEvent& e)
{
    // Presses may arrive from an overlay or another child, so the point is converted to panel
    // coordinates before any test. The numbered steps run in order and the first match ends the
    // method, which makes their order part of the behaviour.
    const auto point = e.getEventRelativeTo (this).getPosition();
    auto* clicked = e.originalComponent;

    // An overlay stands for the control behind it, so the later steps work on that control.
    // Anything else that was clicked is its own target, and step 2 and step 6 then do not apply.
    auto* overlay = dynamic_cast<LayoutHitOverlay*> (clicked);
    juce::Component* target = clicked;
    if (overlay != nullptr)
    {
        const auto found = overlayTargets.find (overlay);
        target = found != overlayTargets.end() ? found->second : nullptr;
    }

    // 1. The palette button drawn by the overlay.
    if (paletteButtonBounds.contains (point))
    {
        // Created on first use and kept afterwards, so later presses reuse the same window.
        if (paletteWindow == nullptr)
            paletteWindow = std::make_unique<PaletteWindow> (*this);
        if (auto* content = dynamic_cast<PaletteWindow::Content*> (paletteWindow->getContentComponent()))
            content->selectRole();
        paletteWindow->setVisible (true);
        paletteWindow->toFront (true);
        return;
    }

    // 2. Alt-click steps to the next overlay under the mouse, so stacked controls can be picked.
    if (e.mods.isAltDown() && overlay != nullptr)
    {
        // Candidates are gathered in the order of layoutOverlays, not in their stacking order.
        // Raising an overlay does not alter that order, so repeated clicks at one spot walk
        // through the whole stack.
        std::vector<LayoutHitOverlay*> stack;
        for (const auto& candidate : layoutOverlays)
            if (candidate->isVisible() && candidate->getBounds().contains (point))
                stack.push_back (candidate.get());

        const auto n = (int) stack.size();
        // With nothing to cycle to, the press ends here: it neither selects nor starts a drag.
        if (n < 2)
            return;

        const auto position = std::find (stack.begin(), stack.end(), overlay);
        // Steps one place backwards with wrap-around. Adding n before the remainder keeps the
        // index from going negative: with three overlays, index 0 leads to 2, then 1, then 0. The
        // chosen overlay is brought to the front, so it receives the next click and the walk goes
        // on from there.
        const int i = position != stack.end() ? (int) (position - stack.begin()) : n - 1;
        auto* next = stack[(size_t) ((i + n - 1) % n)];
        selectedLayoutControl = overlayTargets[next];
        next->toFront (false);
        repaint();
        return;
    }

    // Selects the control and stores its bounds as they are at the press. Drag steps add the whole
    // mouse distance to these bounds, so rounding from one step does not build up in the next.
    const auto startControlDrag = [this, point] (juce::Component* control, bool resizing)
    {
        draggedControl = selectedLayoutControl = control;
        draggedControlStartBounds = control->getBounds();
        draggedControlFrame = controlFrames[control];
        layoutDragStart = point;
        controlDragResizing = resizing;
        repaint();
    };

    // Prepares a resize by storing the frame's starting size in unscaled units, which the drag
    // multiplies by layoutScale again.
    const auto startFrameResize = [this, point] (const juce::String& key)
    {
        layoutDragKey = key;
        layoutDragResizing = true;
        layoutDragStart = point;

        const auto frame = editableFrames[key];
        // Measured from the held frame, which lacks the legend strip. The saved span includes the
        // strip, and the drag adds it once more at the end, so starting from the saved span would
        // make the panel grow with each drag.
        if (isLegendPanel (key))
        {
            layoutDragSpanStart = { juce::roundToInt ((float) frame.getWidth() / layoutScale),
                                    juce::roundToInt ((float) frame.getHeight() / layoutScale) };
        }
        else
        {
            const auto spanKey = key == "scope" && finishVertical ? juce::String ("scope/vertical") : key;
            // A saved span is preferred; a frame that has none yet starts from its default size,
            // which is in screen pixels and so is divided by the scale.
            if (const auto found = skin.spans.find (spanKey); found != skin.spans.end())
                layoutDragSpanStart = found->second;
            else
            {
                const auto natural = defaultSpans[key];
                layoutDragSpanStart = { juce::roundToInt ((float) natural.width / layoutScale),
                                        juce::roundToInt ((float) natural.height / layoutScale) };
            }
        }
        repaint();
    };

    const auto startFrameMove = [this, point] (const juce::String& key)
    {
        layoutDragKey = key;
        layoutDragResizing = false;
        layoutDragStart = point;
        layoutDragFrameStart = editableFrames[key].getPosition();
        repaint();
    };

    // Only controls collected in controlBaseBounds can be moved or resized; a press on the bare
    // panel or on some other child falls through to the frame steps.
    const bool targetIsEditable = target != nullptr && controlBaseBounds.count (target) > 0;

    // 3. A control's bottom-right corner resizes it.
    if (targetIsEditable)
    {
        const auto bounds = target->getBounds();
        // Tested before the frame corners, so a control lying in a frame's corner keeps its own
        // handle. With a right edge at 200, the zone starts at x 190.
        if (point.x >= bounds.getRight() - 10 && point.y >= bounds.getBottom() - 10)
        {
            startControlDrag (target, true);
            return;
        }
    }

    // 4. A frame's corner square.
    {
        juce::String nearest;
        int nearestDistance = std::numeric_limits<int>::max();
        for (const auto& [key, frame] : editableFrames)
        {
            // The square reaches 12 pixels inward and stops short of the corner itself. Where
            // squares of nested frames overlap, the closest corner wins, and on equal distance the
            // frame met first is kept.
            const auto corner = frame.getBottomRight();
            if (point.x >= corner.x - 12 && point.x < corner.x && point.y >= corner.y - 12 && point.y < corner.y)
            {
                const auto distance = truncatedDistance (point, corner);
                if (distance < nearestDistance)
                {
                    nearest = key;
                    nearestDistance = distance;
                }
            }
        }
        if (nearest.isNotEmpty())
        {
            startFrameResize (nearest);
            return;
        }
    }

    // 5. A frame's tab.
    {
        juce::String smallest;
        juce::int64 smallestArea = 0;
        for (const auto& [key, frame] : editableFrames)
        {
            // The same 108 by 16 area that paintLayoutEditorOverlay() fills for the tab, so the
            // two must change together. When tabs overlap, the frame with the smallest area wins,
            // which favours an inner frame over the one around it.
            if (point.x >= frame.getX() + 8 && point.x < frame.getX() + 116 && point.y >= frame.getY() - 11 && point.y < frame.getY() + 5)
            {
                if (smallest.isEmpty() || areaOf (frame) < smallestArea)
                {
                    smallest = key;
                    smallestArea = areaOf (frame);
                }
            }
        }
        if (smallest.isNotEmpty())
        {
            startFrameMove (smallest);
            return;
        }
    }

    // 6. A control under its overlay moves.
    if (overlay != nullptr && targetIsEditable)
    {
        startControlDrag (target, false);
        return;
    }

    // 7. Near a frame's corner, off the controls.
    if (overlay == nullptr)
    {
        juce::String nearest;
        int nearestDistance = 22;
        juce::int64 nearestArea = 0;
        for (const auto& [key, frame] : editableFrames)
        {
            // A looser test than step 4: any point less than 22 pixels from the corner counts,
            // outside the frame as well. It is limited to presses that did not land on an overlay,
            // so it cannot take a press meant for a control.
            const auto distance = truncatedDistance (point, frame.getBottomRight());
            if (distance >= 22)
                continue;
            if (nearest.isEmpty() || distance < nearestDistance || (distance == nearestDistance && areaOf (frame) < nearestArea))
            {
                nearest = key;
                nearestDistance = distance;
                nearestArea = areaOf (frame);
            }
        }
        if (nearest.isNotEmpty())
        {
            startFrameResize (nearest);
            return;
        }
    }

    // 8. The control itself; a grid resizes from near its corner.
    if (targetIsEditable)
    {
        const bool resizing = dynamic_cast<ResonatorGrid*> (target) != nullptr
                           && truncatedDistance (point, target->getBounds().getBottomRight()) < 22;
        startControlDrag (target, resizing);
        return;
    }

    // 9. The strip along a frame's top edge.
    {
        juce::String smallest;
        juce::int64 smallestArea = 0;
        for (const auto& [key, frame] : editableFrames)
        {
            const auto w = frame.getWidth();
            // The strip runs from 18 pixels above the top edge to 8 below it and 4 beyond each
            // side. The lower bound of -8 on the width keeps the right end from falling left of
            // the left end. If no frame matches, the press does nothing.
            if (point.x >= frame.getX() - 4 && point.x < frame.getX() + std::max (w, -8) + 4 && point.y >= frame.getY() - 18
                && point.y < frame.getY() + 8)
            {
                if (smallest.isEmpty() || areaOf (frame) < smallestArea)
                {
                    smallest = key;
                    smallestArea = areaOf (frame);
                }
            }
        }
        if (smallest.isNotEmpty())
            startFrameMove (smallest);
    }
}

//==============================================================================
void SoundControlsComponent::layoutEditorMouseDrag (const juce::MouseEvent& e)
{
    const auto point = e.getEventRelativeTo (this).getPosition();
    const auto d = point - layoutDragStart;
    // One grid cell in screen pixels: 10 at a scale of 1.25. The minimum of 2 keeps the division
    // in onGrid valid when the scale is very small.
    const int t = std::max (juce::roundToInt (8.0f * layoutScale), 2);
    const auto onGrid = [t] (int value) { return t * juce::roundToInt ((float) value / (float) t); };
    const auto unscaled = [this] (int value) { return juce::roundToInt ((float) value / layoutScale); };

    if (draggedControl != nullptr)
    {
        auto* control = draggedControl;
        const bool bank = isResonatorBankControl (control);
        const auto name = editableControlKey (control).fromFirstOccurrenceOf ("control/", false, false);

        // Marks the control as freely placed. The entry's presence is what is tested, and an
        // existing one is left alone. Bank controls do not get this mark.
        if (! bank && ! skin.hasPosition ("control-free/" + name))
            skin.positions["control-free/" + name] = { 0, 0 };

        const auto start = draggedControlStartBounds;

        if (controlDragResizing)
        {
            const bool grid = dynamic_cast<ResonatorGrid*> (control) != nullptr;
            const int minimumWidth = juce::roundToInt ((grid ? 160.0f : 16.0f) * layoutScale);
            const int minimumHeight = juce::roundToInt ((grid ? 80.0f : 16.0f) * layoutScale);

            const auto snappedSize = [&] (juce::Rectangle<int> from, juce::Point<int> delta)
            {
                // Snaps the moving edge, not the size: with 8-pixel cells, left 20, width 50 and a
                // drag of 5, the edge at 75 goes to 72 and the width becomes 52. An axis without
                // movement keeps its exact size. Vertical snapping takes off 32 first, since the
                // grid starts at y 32.
                int w = delta.x == 0 ? from.getWidth() : onGrid (from.getX() + delta.x + from.getWidth()) - from.getX();
                int h = delta.y == 0 ? from.getHeight() : onGrid (from.getY() + from.getHeight() + delta.y - 32) - from.getY() + 32;
                return juce::Point<int> { juce::jlimit (minimumWidth, largestSize, w), juce::jlimit (minimumHeight, largestSize, h) };
            };

            // Writes one size for an ordinary control, or the same size to the matching control in
            // each of the three resonator banks, so that the banks stay alike. A bank with no
            // match is skipped.
            const auto storeControlSize = [this, control, bank] (juce::Point<int> size)
            {
                const Span span { std::max (size.x, 1), std::max (size.y, 1) };
                if (! bank)
                {
                    skin.spans[editableControlSizeKey (control)] = span;
                    skin.save();
                    return;
                }
                for (size_t b = 0; b < 3; ++b)
                {
                    if (auto* match = correspondingResonatorControl (control, b))
                    {
                        skin.spans[editableControlSizeKey (match)] = span;
                        skin.save();
                    }
                }
            };

            auto size = snappedSize (start, d);
            // A ResonatorGrid's size is stored as measured on screen, while other controls' sizes
            // are stored unscaled.
            if (! grid)
                size = { unscaled (size.x), unscaled (size.y) };
            storeControlSize (size);
            resized();

            if (! grid)
            {
                // Clamping may have moved the control; keep its far corner on the grid.
                const auto now = control->getBounds();
                // Read after resized(), so this is the size the layout really gave. The comparison
                // below avoids a second save and layout pass when the far corner is already on the
                // grid.
                const juce::Point<int> nowSize { now.getWidth(), now.getHeight() };
                const juce::Point<int> again {
                    juce::jlimit (minimumWidth, largestSize, onGrid (now.getRight()) - now.getX()),
                    juce::jlimit (minimumHeight, largestSize, onGrid (now.getBottom() - 32) - now.getY() + 32),
                };
                if (again != nowSize)
                {
                    storeControlSize ({ unscaled (again.x), unscaled (again.y) });
                    resized();
                }
            }
            repaint();
            return;
        }

        const int x = onGrid (start.getX() + d.x);
        // Measured from the grid's first line at y 32: a start of 50 dragged by 9 gives 27 below
        // that line, which snaps to 24, so y becomes 56.
        const int y = onGrid (start.getY() + d.y - 32) + 32;

        if (bank)
        {
            // Keeps the control at the same place inside each bank's frame. If it sits at x 130 in
            // a frame starting at 100, its match in a frame starting at 400 goes to 430; with a
            // base x of 420, the saved offset is 10 at scale 1.
            const auto frame = editableFrames[draggedControlFrame];
            for (size_t b = 0; b < 3; ++b)
            {
                auto* match = correspondingResonatorControl (control, b);
                if (match == nullptr || controlFrames.count (match) == 0 || controlBaseBounds.count (match) == 0)
                    continue;
                const auto matchFrame = editableFrames[controlFrames[match]];
                const auto base = controlBaseBounds[match];
                skin.positions[editableControlKey (match)] = { unscaled (matchFrame.getX() + x - frame.getX() - base.getX()),
                                                               unscaled (matchFrame.getY() + y - frame.getY() - base.getY()) };
                skin.save();
            }
        }
        else
        {
            // What is saved is the distance from the control's base bounds, so an entry of 0, 0
            // means the control stays at its base place.
            const auto base = controlBaseBounds[control];
            skin.positions["control/" + name] = { unscaled (x - base.getX()), unscaled (y - base.getY()) };
            skin.save();
        }

        resized();
        repaint();
        return;
    }

    // No frame is being dragged, or the dragged one is no longer among the editable frames, so the
    // movement is ignored.
    if (layoutDragKey.isEmpty() || editableFrames.count (layoutDragKey) == 0)
        return;

    const auto key = layoutDragKey;
    const auto frame = editableFrames[key];
    const auto parentEntry = frameParents.find (key);
    const auto parent = parentEntry != frameParents.end() ? parentEntry->second : juce::String();
    const auto parentFrame = parent.isNotEmpty() && editableFrames.count (parent) > 0 ? editableFrames[parent] : juce::Rectangle<int>();
    const bool vertical = parent == "finish" && editableFrames.count ("finish") > 0
                       && editableFrames["finish"].getHeight() > editableFrames["finish"].getWidth();
    const auto freeKey = key + (vertical ? "/vertical-free" : "/free");
    // Adds the free-placement mark for the current orientation and leaves an existing entry as it
    // is.
    const auto markFree = [this, &freeKey]
    {
        if (! skin.hasPosition (freeKey))
            skin.positions[freeKey] = { 0, 0 };
    };

    if (layoutDragResizing)
    {
        // Records the size from before the first resize as a basis. Once a basis with a positive
        // width exists it is kept, so later drags do not replace it.
        if (key == "resonators" || key == "finish" || key == "velocity" || key == "dispersion")
        {
            const auto basis = skin.spans.find (key + "/layout-basis");
            if (basis == skin.spans.end() || basis->second.width <= 0)
            {
                skin.spans[key + "/layout-basis"] = { std::max (layoutDragSpanStart.width, 1), std::max (layoutDragSpanStart.height, 1) };
                skin.save();
            }
        }

        // The smallest allowed size in screen pixels, with 120 by 72 units for frames that have no
        // entry of their own.
        const auto scaledMinimum = [this] (const juce::String& frameKey)
        {
            Span smallest { 120, 72 };
            if (const auto found = frameMinimumSizes.find (frameKey); found != frameMinimumSizes.end())
                smallest = found->second;
            return juce::Point<int> { juce::roundToInt ((float) smallest.width * layoutScale),
                                      juce::roundToInt ((float) smallest.height * layoutScale) };
        };

        auto minimum = scaledMinimum (key);
        juce::Point<int> maximum { largestSize, largestSize };

        if (parent.isNotEmpty())
        {
            if (parent != "finish")
            {
                // Lets the right and bottom edges go no further than 6 pixels inside the parent.
                // With a parent at x 100 and 400 wide and a frame at x 150, the limit is 388 + 100
                // - 150 + 6 = 344, which puts the right edge at 494. It never falls below the
                // minimum.
                maximum = { std::max (std::max (parentFrame.getWidth() - 12, 0) + parentFrame.getX() - frame.getX() + 6, minimum.x),
                            std::max (std::max (parentFrame.getHeight() - 12, 0) + parentFrame.getY() - frame.getY() + 6, minimum.y) };
            }
            else
            {
                markFree();
                maximum = { largestSize, largestSize };
            }
        }

        const bool resonatorBank = key == "resonator 1" || key == "resonator 2" || key == "resonator 3";
        if (resonatorBank)
        {
            // The three banks share one size, so it must satisfy the largest minimum among them on
            // each axis.
            for (const char* bank : { "resonator 1", "resonator 2", "resonator 3" })
            {
                const auto other = scaledMinimum (bank);
                minimum = { std::max (minimum.x, other.x), std::max (minimum.y, other.y) };
            }
            maximum = { largestSize, largestSize };
        }

        auto width = juce::roundToInt ((float) layoutDragSpanStart.width * layoutScale + (float) d.x);
        auto height = juce::roundToInt ((float) layoutDragSpanStart.height * layoutScale + (float) d.y);
        // Snaps the far edge rather than the size: a frame at x 20 with a width of 101 ends at
        // 121, which snaps to 120 and gives a width of 100.
        width = snapToGrid (frame.getX() + width) - frame.getX();
        height = snapToGrid (frame.getY() + height) - frame.getY();
        width = juce::jlimit (minimum.x, std::max (minimum.x, maximum.x), width);
        height = juce::jlimit (minimum.y, std::max (minimum.y, maximum.y), height);
        width = unscaled (width);
        height = unscaled (height);
        // Puts the legend strip back into the saved height, converted to units: at a scale of 2,
        // the 8 pixels become 4.
        if (isLegendPanel (key))
            height += juce::roundToInt (8.0f / layoutScale);

        const Span span { std::max (width, 1), std::max (height, 1) };
        if (resonatorBank)
        {
            for (const char* bank : { "resonator 1", "resonator 2", "resonator 3" })
                skin.spans[bank] = span;
        }
        else
        {
            skin.spans[key == "scope" && finishVertical ? juce::String ("scope/vertical") : key] = span;
        }
        skin.save();

        resized();
        repaint();
        return;
    }

    auto p = layoutDragFrameStart + d;

    if (parent.isNotEmpty())
    {
        if (parent != "resonators" && parent != "finish")
        {
            // Keeps the frame 6 pixels inside its parent. A frame too large to fit goes to the
            // left or top margin.
            const auto clampIntoParent = [&] (juce::Point<int> q)
            {
                return juce::Point<int> {
                    clampLowWins (q.x, parentFrame.getX() + 6, parentFrame.getX() + 6 + std::max (parentFrame.getWidth() - 12, 0) - frame.getWidth()),
                    clampLowWins (q.y, parentFrame.getY() + 6, parentFrame.getY() + 6 + std::max (parentFrame.getHeight() - 12, 0) - frame.getHeight()),
                };
            };
            p = clampIntoParent (p);
            p = { snapToGrid (p.x), snapToGrid (p.y) };
            // Clamped a second time because snapping can push the frame back over the margin: with
            // a left limit of 106, x 104 is clamped to 106, snaps to 104 and has to be brought
            // back to 106.
            p = clampIntoParent (p);
        }
        else
        {
            // Children of these two parents are not held inside them; they are marked as free and
            // only snapped.
            markFree();
            p = { snapToGrid (p.x), snapToGrid (p.y) };
        }

        const auto natural = defaultPositions[key];
        skin.positions[key + (vertical ? "/vertical-offset" : "/offset")] = { unscaled (p.x - natural.x), unscaled (p.y - natural.y) };
    }
    else
    {
        // Leaves 8 pixels at the right and bottom: in a panel 1000 wide, a frame of 300 can reach
        // x 692, so it ends at 992. The top limit of 40 keeps frames below the upper strip of the
        // panel.
        const int x = clampLowWins (p.x, 8, std::max (getWidth() - 16, 0) - frame.getWidth() + 8);
        int y = clampLowWins (p.y, 40, std::max (getHeight() - 32, 16) - frame.getHeight() + 24);
        // The saved top edge includes the legend strip, which lies 8 pixels above the held frame.
        // This comes after the clamp, so the limits apply to the frame without its strip.
        if (isLegendPanel (key))
            y -= 8;
        skin.positions[key] = { snapToGrid (unscaled (x)), snapToGrid (unscaled (y)) };
    }
    skin.save();

    resized();
    repaint();
}

//==============================================================================
// Ends any drag the editor started, and commits a frame that was dragged.
void SoundControlsComponent::endLayoutDrag()
{
    // Every click's release in the panel and its controls comes here: only the end of a drag
    // in the layout editor changes what the panel shows.
    const bool dragging = draggedControl != nullptr || layoutDragKey.isNotEmpty() || controlDragResizing || layoutDragResizing;
    // A dragged control needs no commit here, because each drag step has already saved its
    // position or size.
    draggedControl = nullptr;
    draggedControlFrame = {};
    controlDragResizing = false;

    // If the frame has gone from editableFrames in the meantime, nothing is written and only the
    // drag state is cleared.
    if (layoutDragKey.isNotEmpty() && editableFrames.count (layoutDragKey) > 0)
    {
        const auto key = layoutDragKey;
        auto r = editableFrames[key];
        if (isLegendPanel (key))
            r = { r.getX(), r.getY() - 8, r.getWidth(), r.getHeight() + 8 };

        const auto parentEntry = frameParents.find (key);
        const bool hasParent = parentEntry != frameParents.end();
        const bool verticalFinish = hasParent && parentEntry->second == "finish" && finishVertical;
        const auto unscaled = [this] (int value) { return juce::roundToInt ((float) value / layoutScale); };

        // A vertical finish section reads its own keys, so those are the ones written.
        if (layoutDragResizing)
        {
            skin.spans[key == "scope" && verticalFinish ? juce::String ("scope/vertical") : key]
                = { std::max (unscaled (r.getWidth()), 1), std::max (unscaled (r.getHeight()), 1) };
        }
        else if (hasParent)
        {
            // An offset can only be measured from a default position, so without one no position
            // is written.
            if (const auto natural = defaultPositions.find (key); natural != defaultPositions.end())
                skin.positions[key + (verticalFinish ? "/vertical-offset" : "/offset")]
                    = { unscaled (r.getX() - natural->second.x), unscaled (r.getY() - natural->second.y) };
        }
        else
        {
            skin.positions[key] = { unscaled (snapToGrid (r.getX())), unscaled (snapToGrid (r.getY())) };
        }
        skin.save();
    }

    // Cleared only after the commit above, which still depends on both the key and the resize
    // flag.
    layoutDragKey = {};
    layoutDragResizing = false;
    if (dragging)
        repaint();
}

//==============================================================================
// The grid, the frames with their tabs and corner squares, the controls' handles, the
// banner and the palette button.
void SoundControlsComponent::paintLayoutEditorOverlay (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // Must match the cell size used in layoutEditorMouseDrag(), so that controls snap to the lines
    // drawn here. The horizontal lines start at y 32 for the same reason.
    const int t = std::max (juce::roundToInt (8.0f * layoutScale), 2);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    for (int x = 0; x < width; x += t)
        if (height > 32)
            g.fillRect (x, 32, 1, height - 32);
    for (int y = 32; y < height; y += t)
        g.fillRect (0, y, width, 1);

    const juce::Font tabFont (9.0f, juce::Font::bold);
    for (const auto& [key, r] : editableFrames)
    {
        const auto colour = sectionColour (key).withAlpha ((juce::uint8) (key == layoutDragKey ? 0xe6 : 0x8f));
        g.setColour (colour);
        // The inset of 0.75 is half the line's thickness and keeps the outline inside the frame.
        // Very small frames are held at zero size instead of going negative.
        g.drawRoundedRectangle ((float) r.getX() + 0.75f, (float) r.getY() + 0.75f, std::max ((float) r.getWidth() - 1.5f, 0.0f),
                                std::max ((float) r.getHeight() - 1.5f, 0.0f), 5.5f, 1.5f);
        g.fillRoundedRectangle ((float) r.getX() + 8.0f, (float) r.getY() - 11.0f, 108.0f, 16.0f, 3.0f);

        g.setColour (KlavorinTheme::backgroundTop);
        g.setFont (tabFont);
        g.drawText (key.toUpperCase() + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  DRAG")),
                    juce::Rectangle<int> (r.getX() + 8, r.getY() - 11, 108, 16), juce::Justification::centred, true);
        // Drawn 2 pixels in from both edges, inside the 12-pixel square that starts a resize in
        // layoutEditorMouseDown().
        g.fillRect (r.getRight() - 12, r.getBottom() - 12, 10, 10);
    }

    for (const auto& [control, r] : controlBaseBounds)
    {
        juce::ignoreUnused (r);
        if (! control->isVisible() || control->getBounds().isEmpty())
            continue;
        // The map supplies only the list of controls. The handle is drawn at the control's current
        // bounds, as the base bounds do not include what the user has moved or resized.
        const auto now = control->getBounds();
        g.setColour (sectionColour (controlFrames[control]).withAlpha ((juce::uint8) 0xd9));
        g.fillRect (now.getRight() - 8, now.getBottom() - 8, 6, 6);
    }

    g.setColour (KlavorinTheme::backgroundTop.withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle ((float) (width - 290), 40.0f, 278.0f, 24.0f, 4.0f);
    g.setColour (KlavorinTheme::accent);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("LAYOUT EDIT \xc2\xb7 ALT-CLICK TO CYCLE OVERLAPS")),
                juce::Rectangle<int> (width - 290, 40, 278, 24), juce::Justification::centred, true);

    // Stored while painting because layoutEditorMouseDown() tests presses against it, so the
    // button reacts where it was last drawn. In a panel 800 wide, it spans x 706 to 788.
    paletteButtonBounds = { width - 94, 68, 82, 26 };
    const auto button = paletteButtonBounds.toFloat();
    g.setColour (KlavorinTheme::backgroundTop.withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle (button, 4.0f);
    g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (button.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (KlavorinTheme::mutedText);
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText ("PALETTE", paletteButtonBounds, juce::Justification::centred, true);
}
