/*
 * Draws a row of twelve drum pads, turns mouse presses into notes and setting changes, and lights
 * pads for notes and sequencer hits. Note callbacks leave their news in atomics; tick collects it
 * together with the sequencer's triggers, fades the flashes and repaints what changed. paint
 * copies a stored picture of the dark pads and lays a stored lit frame over each flashing surface.
 * updatePictures has to run before litFrameFor, since the frames are composed from its layers, and
 * layersKey tells when those layers are out of date. Drawing, clicks and repaint areas share the
 * layout from geometryOf.
 */
#include "ui/editor/MainPanel.h"

#include "dsp/PadNotes.h"
#include "processor/PluginProcessor.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int numSlots = 12;

// The low end belongs to the range and the high end does not, so two zones that touch share no
// pixel and a zone of no width contains no point.
bool inRange (int value, int low, int high) noexcept { return value >= low && value < high; }

bool inZone (juce::Point<int> p, int x0, int x1, int y0, int y1) noexcept
{
    return inRange (p.x, x0, x1) && inRange (p.y, y0, y1);
}
} // namespace

using DrumPads = MainPanel::DrumPadComponent;

DrumPads::DrumPadComponent (KlavorinV2AudioProcessor& p, MainPanel& panel)
    : processor (p), owner (panel)
{
    // Laid out like one octave of a piano: the letters play the white keys from C at 36, and the
    // digits 2, 3, 5, 6 and 7 play the black keys between them.
    keyToNote = { { 'Q', 36 }, { '2', 37 }, { 'W', 38 }, { '3', 39 }, { 'E', 40 }, { 'R', 41 },
                  { '5', 42 }, { 'T', 43 }, { '6', 44 }, { 'Y', 45 }, { '7', 46 }, { 'U', 47 } };
    for (auto& v : noteVelocity)
        v.store (1.0f);

    setWantsKeyboardFocus (true);
    // Registered last, when the arrays that the callbacks write to are ready.
    processor.keyboardState.addListener (this);
}

DrumPads::~DrumPadComponent()
{
    // The keyboard state belongs to the processor and can outlive this component; a listener left
    // behind would be called after it is gone.
    processor.keyboardState.removeListener (this);
}

// Splits a pad into its key row and rubber surface after taking off a 3 pixel border on each side.
// A pad 126 high has 120 inside: 20 for the row, a gap of 4 and 96 for the surface, whose label
// takes 38 (38.4 cut down). In a small pad the row is served first and the surface drops to 0 when
// fewer than 5 pixels remain. The mute key takes its width before the solo key.
DrumPads::Geometry DrumPads::geometryOf (juce::Rectangle<int> b)
{
    Geometry g;
    g.x = b.getX();
    g.y = b.getY();
    g.innerWidth = std::max (0, b.getWidth() - 6);
    g.innerHeight = std::max (0, b.getHeight() - 6);
    g.nameRowHeight = std::min (g.innerHeight, 20);
    g.muteKeyWidth = std::min (g.innerWidth, 18);
    g.soloKeyWidth = std::min (g.innerWidth - g.muteKeyWidth, 18);
    g.surfaceHeight = g.innerHeight - g.nameRowHeight >= 5 ? g.innerHeight - g.nameRowHeight - 4 : 0;
    g.soundLabelHeight = std::min (g.surfaceHeight, static_cast<int> (g.surfaceHeight * 0.4));
    return g;
}

int DrumPads::soundOf (int padSlot) const
{
    return processor.soundForPad (padSlot);
}

void DrumPads::resized()
{
    const int innerWidth = std::max (0, getWidth() - 16);
    const int innerHeight = std::max (0, getHeight() - 16);
    // Twelve pads have eleven gaps of 6 between them, hence 66. At a width of 802, less 8 on
    // either side, 720 remain and each pad gets 60. What the division leaves over stays free at
    // the right.
    const int padWidth = (innerWidth - 66) / 12;

    for (int i = 0; i < numSlots; ++i)
        pads[(size_t) i].bounds = { 8 + i * (padWidth + 6), 8, padWidth, innerHeight };
}

int DrumPads::getPadIndexAt (juce::Point<float> position) const
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto b = pads[(size_t) i].bounds.toFloat();
        if (position.x >= b.getX() && position.x < b.getRight() && position.y >= b.getY() && position.y < b.getBottom())
            return i;
    }
    // The gaps between the pads and the margin around them belong to no pad.
    return -1;
}

void DrumPads::mouseDown (const juce::MouseEvent& e)
{
    const int slot = getPadIndexAt (e.position);
    if (slot < 0)
        return;

    const auto p = e.getPosition();
    const auto g = geometryOf (pads[(size_t) slot].bounds);
    const int sound = soundOf (slot);
    // These zones follow the shapes that paintKeysAndPlate draws, and tooltipAt repeats them, so a
    // change to one has to be made in the others.
    const int keyTop = g.y + 4, keyBottom = g.y + std::max (g.nameRowHeight - 2, 0) + 4;

    if (inZone (p, g.x + g.muteKeyWidth + 3, g.x + g.innerWidth - g.soloKeyWidth + 3, g.y + 3, g.y + g.nameRowHeight + 3))
    {
        if (sound >= 0)
            owner.selectSound (sound, slot);
        repaint();
    }
    else if (inZone (p, g.x + 4, g.x + std::max (g.muteKeyWidth, 2) + 2, keyTop, keyBottom))
    {
        if (sound >= 0)
            processor.sounds[(size_t) sound].muted = ! processor.sounds[(size_t) sound].muted.load();
        repaint();
    }
    else if (inZone (p, g.x + g.innerWidth - g.soloKeyWidth + 4, g.x + g.innerWidth - g.soloKeyWidth + std::max (g.soloKeyWidth, 2) + 2, keyTop, keyBottom))
    {
        if (sound >= 0)
            processor.sounds[(size_t) sound].soloed = ! processor.sounds[(size_t) sound].soloed.load();
        repaint();
    }
    else if (g.soundLabelHeight >= 1 && inZone (p, g.x + 3, g.x + g.innerWidth + 3, g.y + g.nameRowHeight + g.surfaceHeight - g.soundLabelHeight + 7, g.y + g.nameRowHeight + g.surfaceHeight + 7))
    {
        // The label lies inside the rubber surface, so its zone is tested first, or a click on it
        // would play the pad. Adding 11 modulo 12 steps back by one: a right click turns sound 0
        // into 11. A pad without a sound counts as 0, so a left click gives it sound 1.
        const int current = std::max (sound, 0);
        const int step = e.mods.isRightButtonDown() ? numSlots - 1 : 1;
        processor.midiMapping[(size_t) slot].store ((current + step) % numSlots);
        repaint();
    }
    else if (inZone (p, g.x + 3, g.x + g.innerWidth + 3, g.y + g.nameRowHeight + 7, g.y + g.nameRowHeight + g.surfaceHeight + 7))
    {
        pressedPad = slot;
        triggerPadOn (slot);
    }
}

void DrumPads::triggerPadOn (int padSlot)
{
    if (! inRange (padSlot, 0, numSlots))
        return;

    auto& pad = pads[(size_t) padSlot];
    pad.pressed = true;
    pad.flash = 1.0f;
    pad.flashVelocity = 1.0f;
    // noteOn calls its listeners at once, this component among them, so handleNoteOn records the
    // hit for the next tick as well. The fields above are set directly so that the repaint below
    // can show the flash without waiting for that tick.
    processor.keyboardState.noteOn (1, DSP::firstPadNote + padSlot, 1.0f);
    owner.heartbeat.wake();

    const int sound = soundOf (padSlot);
    if (sound >= 0)
        owner.selectSound (sound, padSlot);
    repaint();
}

void DrumPads::mouseUp (const juce::MouseEvent& e)
{
    if (pressedPad >= 0)
    {
        pressedPad = -1;
        repaint();
    }

    const int slot = getPadIndexAt (e.position);
    if (slot >= 0)
    {
        pads[(size_t) slot].pressed = false;
        processor.keyboardState.noteOff (1, DSP::firstPadNote + slot, 0.0f);
        repaint();
    }
}

void DrumPads::mouseMove (const juce::MouseEvent& e)
{
    int hovered = -1;
    const int slot = getPadIndexAt (e.position);
    if (slot >= 0)
    {
        const auto g = geometryOf (pads[(size_t) slot].bounds);
        // The pointer counts as hovering over the rubber surface alone, not over the keys, the
        // name plate or the gap beneath them.
        if (inZone (e.getPosition(), g.x + 3, g.x + g.innerWidth + 3, g.y + g.nameRowHeight + 7, g.y + g.nameRowHeight + 7 + g.surfaceHeight))
            hovered = slot;
    }

    // hoverPad is part of layersKey, so a new value makes the next paint rebuild the stored
    // pictures; moves within the same pad must not cost that.
    if (hovered != hoverPad)
    {
        hoverPad = hovered;
        repaint();
    }
}

void DrumPads::mouseExit (const juce::MouseEvent&)
{
    if (hoverPad >= 0)
    {
        hoverPad = -1;
        repaint();
    }
}

// JUCE calls this on whichever thread feeds the keyboard state, which can be the audio thread, so
// it writes atomics and leaves the pads and the repainting to tick. The velocity is stored before
// the lit bit, so a tick that sees the bit finds the velocity of that hit or of a later one. The
// channel is ignored.
void DrumPads::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float velocity)
{
    const int slot = midiNoteNumber - DSP::firstPadNote;
    if (! inRange (slot, 0, numSlots))
        return;

    noteVelocity[(size_t) slot].store (juce::jlimit (0.0f, 1.0f, velocity));
    noteHoldState[(size_t) slot].store (lastWasOn);
    noteLitFlags.fetch_or (1u << slot);
}

void DrumPads::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    const int slot = midiNoteNumber - DSP::firstPadNote;
    // A note that starts and ends between two ticks leaves lastWasOff here while its lit bit
    // stands, so the pad flashes without staying pressed.
    if (inRange (slot, 0, numSlots))
        noteHoldState[(size_t) slot].store (lastWasOff);
}

bool DrumPads::hasNoteEvents() const noexcept
{
    // Looks without clearing, so the events are still there for takeNoteEvents.
    return noteLitFlags.load() != 0
        || std::any_of (noteHoldState.begin(), noteHoldState.end(), [] (const auto& hold) { return hold.load() != noChange; });
}

void DrumPads::takeNoteEvents (std::array<juce::Rectangle<int>, 12>& changed)
{
    // exchange reads and clears in one step, so a note that arrives in between is kept for the
    // next tick rather than wiped. Bit i stands for pad i: a value of 9 lights pads 0 and 3.
    const auto lit = noteLitFlags.exchange (0);
    for (int i = 0; i < numSlots; ++i)
    {
        auto& pad = pads[(size_t) i];
        auto& area = changed[(size_t) i];
        if ((lit >> i) & 1u)
        {
            pad.flash = 1.0f;
            pad.flashVelocity = noteVelocity[(size_t) i].load();
            area = area.getUnion (flashAreaOf (i));
        }

        const int hold = noteHoldState[(size_t) i].exchange (noChange);
        if (hold != noChange)
        {
            // The last event since the previous tick decides, and noChange leaves the pad as it
            // was, so a long note stays pressed without being reported again.
            pad.pressed = (hold == lastWasOn);
            area = area.getUnion (surfaceAreaOf (i));
        }
    }
}

void DrumPads::tick()
{
    std::array<juce::Rectangle<int>, 12> changed {};
    takeNoteEvents (changed);

    const auto bits = processor.sequencerTriggerFlags.exchange (0);
    for (int r = 0; r < numSlots; ++r)
    {
        if (((bits >> r) & 1u) == 0)
            continue;
        auto& pad = pads[(size_t) r];
        auto& area = changed[(size_t) r];
        // The area is chosen while pressed still holds its old value: a held pad that is let go by
        // the trigger needs the whole surface, others just the flash.
        area = area.getUnion (pad.pressed ? surfaceAreaOf (r) : flashAreaOf (r));
        pad.pressed = false;
        pad.flash = 1.0f;
        pad.flashVelocity = juce::jlimit (0.0f, 1.0f, processor.sequencerTriggerVelocity[(size_t) r].load());
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto& pad = pads[(size_t) i];
        auto& area = changed[(size_t) i];
        if (pad.pressed && pad.flash < 1.0f)
        {
            // A held pad stays fully lit; its fade starts once pressed is cleared.
            pad.flash = 1.0f;
            area = area.getUnion (flashAreaOf (i));
        }
        else if (! pad.pressed && pad.flash > 0.0f)
        {
            // The pad is drawn from its flash colour alone: a beat that leaves that colour as it
            // was draws nothing new, and a colour with too little light to see ends the fade.
            const auto before = KlavorinHardwareStyle::rubberPadFlashColour (pad.flash, pad.flashVelocity);
            pad.flash *= fadePerTick;
            const auto after = KlavorinHardwareStyle::rubberPadFlashColour (pad.flash, pad.flashVelocity);
            // Multiplying alone would take very long to reach exactly 0, and isFading would report
            // a fade all that time, so either limit ends it.
            if (pad.flash < 0.001f || after.getAlpha() < faintestFlashAlpha)
                pad.flash = 0.0f;
            if (pad.flash == 0.0f ? before.getAlpha() != 0 : after != before)
                area = area.getUnion (flashAreaOf (i));
        }
    }

    // Neighbouring pads that changed go as one area (the gap between them costs a few
    // copied pixels, each separate area a pass of the window's painting); pads apart stay
    // apart, so that the unchanged ones between them are not copied again.
    juce::Rectangle<int> run;
    for (int i = 0; i < numSlots; ++i)
    {
        if (const auto& area = changed[(size_t) i]; ! area.isEmpty())
        {
            // If pads 2, 3 and 7 changed, pad 4 closes the first run, so 2 and 3 are repainted
            // together and 7 by itself. A run that reaches the last pad is repainted after the
            // loop.
            run = run.isEmpty() ? area : run.getUnion (area);
            continue;
        }
        if (! run.isEmpty())
            repaint (run);
        run = {};
    }
    if (! run.isEmpty())
        repaint (run);
}

// A hit or a fade changes the rubber surface only, not the keys and the name above it; the
// selection ring is drawn a pixel outside the surface.
juce::Rectangle<int> DrumPads::surfaceAreaOf (int padSlot) const
{
    return surfaceOf (padSlot, 2);
}

// The flash fills the surface inset by a pixel: the rim and the selection ring around it stay
// as they were.
juce::Rectangle<int> DrumPads::flashAreaOf (int padSlot) const
{
    return surfaceOf (padSlot, -1);
}

// The rubber surface of a pad grown by margin pixels on each side (shrunk where it is
// negative), kept inside the pad.
juce::Rectangle<int> DrumPads::surfaceOf (int padSlot, int margin) const
{
    if (! inRange (padSlot, 0, numSlots))
        return {};
    const auto& bounds = pads[(size_t) padSlot].bounds;
    const auto g = geometryOf (bounds);
    // A surface of 60 by 96 becomes 64 by 100 with a margin of 2, and 58 by 94 with a margin of
    // -1.
    return juce::Rectangle<int> (g.x + 3, g.y + g.nameRowHeight + 7, g.innerWidth, g.surfaceHeight).expanded (margin).getIntersection (bounds);
}

bool DrumPads::isFading() const noexcept
{
    // Held pads are left out because they stay at full flash until they are released.
    return std::any_of (pads.begin(), pads.end(), [] (const Pad& pad) { return ! pad.pressed && pad.flash > 0.0f; });
}

juce::String DrumPads::getTooltip()
{
    // getTooltip is given no position, so the pointer is read in screen coordinates and converted
    // to this component's own.
    return tooltipAt (getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt());
}

juce::String DrumPads::tooltipAt (juce::Point<int> p) const
{
    const int slot = getPadIndexAt (p.toFloat());
    if (slot < 0)
        return {};

    const auto g = geometryOf (pads[(size_t) slot].bounds);
    const int keyTop = g.y + 4, keyBottom = g.y + std::max (g.nameRowHeight - 2, 0) + 4;

    if (inZone (p, g.x + 4, g.x + std::max (g.muteKeyWidth, 2) + 2, keyTop, keyBottom))
        return "Mute Sound";
    if (inZone (p, g.x + g.innerWidth - g.soloKeyWidth + 4, g.x + g.innerWidth - g.soloKeyWidth + std::max (g.soloKeyWidth, 2) + 2, keyTop, keyBottom))
        return "Solo Sound";
    if (inZone (p, g.x + g.muteKeyWidth + 3, g.x + g.innerWidth - g.soloKeyWidth + 3, g.y + 3, g.y + g.nameRowHeight + 3))
        return "Edit Sound";
    if (inZone (p, g.x + 3, g.x + g.innerWidth + 3, g.y + g.nameRowHeight + 3, g.y + g.innerHeight + 3))
        return "Trigger Sound";
    return {};
}

// While the sequencer plays, pads flash many times a second. The pads as they look dark are
// kept as a picture at the screen's pixel scale, and each lit pad's surface as a small picture
// for each flash colour it has shown, so that a flash costs two copies rather than the pad's
// gradients, outlines and texts, or the parent's background beneath them.
void DrumPads::paint (juce::Graphics& gr)
{
    const float scale = gr.getInternalContext().getPhysicalPixelScaleFactor();
    // Without a usable area or scale there is nothing to size the pictures by, so the pads are
    // drawn directly. The condition is written as a negation so that a scale that is not a number
    // ends up here too. An opaque component has to fill its own background, hence the backdrop
    // first.
    if (getWidth() <= 0 || getHeight() <= 0 || ! (scale > 0.0f && scale <= 16.0f))
    {
        if (bakesBackdrop())
            paintBackdrop (gr);
        paintPads (gr, gr.getClipBounds(), Layers::all);
        return;
    }

    updatePictures (scale);

    const auto clip = gr.getClipBounds();
    // A pad whose flash has ended, or whose surface lies outside the clip, needs no frame and is
    // served from the dark picture.
    const auto lit = [this, &clip] (int slot) { return pads[(size_t) slot].flash > 0.0f && surfaceAreaOf (slot).intersects (clip); };
    {
        // A lit frame covers its whole area: the dark picture is not copied beneath it. It is
        // copied over each pad and each gap between pads that the window really repaints:
        // pads that change together often lie far apart, and one copy over all between them
        // would cut every pad left as it was out of its edge table, line by line.
        juce::RectangleList<int> unlit;
        const auto take = [&] (juce::Rectangle<int> part)
        {
            if (! part.isEmpty() && gr.clipRegionIntersects (part))
                unlit.add (part);
        };
        // Starts as the whole visible area and loses each pad's bounds in the loop, so that the
        // margins and the spaces between pads remain. A lit pad still gives its key row and border
        // to the dark copy, because just its surface is taken out.
        juce::RectangleList<int> gaps (clip.getIntersection (getLocalBounds()));
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto& bounds = pads[(size_t) slot].bounds;
            gaps.subtract (bounds);
            juce::RectangleList<int> rest (bounds.getIntersection (clip));
            if (lit (slot))
                rest.subtract (surfaceAreaOf (slot));
            for (const auto& part : rest)
                take (part);
        }
        for (const auto& gap : gaps)
            take (gap);
        // The picture is stored in screen pixels, so it is drawn at the inverse scale: at 2, one
        // 1600 pixels wide covers 800 units.
        KlavorinHardwareStyle::drawPicture (gr, dark, juce::AffineTransform::scale (1.0f / scale), unlit);
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! lit (slot))
            continue;
        const auto area = surfaceAreaOf (slot);
        const auto& frame = litFrameFor (slot, scale);
        // The frame is placed by its pixel position and then scaled back: at a scale of 2, a frame
        // at pixel (100, 60) lands at (50, 30).
        KlavorinHardwareStyle::drawPicture (gr, frame.picture,
                                            juce::AffineTransform::translation ((float) frame.pixels.getX(), (float) frame.pixels.getY())
                                                .scaled (1.0f / scale),
                                            area);
    }
}

void DrumPads::parentHierarchyChanged()
{
    // Being opaque lets JUCE skip the parent's painting behind the pads, which holds only while
    // the backdrop is part of the pictures. Both therefore rest on the same test.
    setOpaque (bakesBackdrop());
}

// The backdrop can be taken into the pictures when the parent covers everything behind it and this
// component is placed by a plain offset. With another transform, the offset used in paintBackdrop
// would not match what lies beneath.
bool DrumPads::bakesBackdrop() const
{
    const auto* parent = getParentComponent();
    return parent != nullptr && parent->isOpaque() && getTransform().isIdentity();
}

// The parent's own painting of the pads' bounds: what it shows behind them.
void DrumPads::paintBackdrop (juce::Graphics& gr)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const juce::Graphics::ScopedSaveState saved (gr);
    // Moves the origin to the parent's corner: for pads at (40, 300) it shifts by (-40, -300), so
    // the parent's drawing lands where it would show. The clip then keeps it to the pads' bounds.
    // Calling paint by itself leaves out the parent's children.
    gr.setOrigin (-getPosition());
    gr.reduceClipRegion (getBounds());
    parent->paint (gr);
}

// Rebuilds the stored layers when their content or the scale has changed, and otherwise returns at
// once. The scale is compared separately because layersKey does not contain it.
void DrumPads::updatePictures (float scale)
{
    const auto key = layersKey();
    if (! dark.isNull() && key == layersKeyUsed && scale == layersScale)
        return;

    const bool opaque = bakesBackdrop();
    // Rounded up so that a part pixel at the edge is covered: a width of 101 at a scale of 1.5 is
    // 151.5 and gives 152.
    const int w = juce::roundToInt (std::ceil ((float) getWidth() * scale));
    const int h = juce::roundToInt (std::ceil ((float) getHeight() * scale));
    // With the backdrop painted in, nothing shows through and no alpha is needed; otherwise the
    // background must stay transparent. aboveFlash keeps its alpha either way, since the flash has
    // to show through it.
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    belowFlash = juce::Image (format, w, h, true);
    aboveFlash = juce::Image (juce::Image::ARGB, w, h, true);
    dark = juce::Image (format, w, h, true);
    {
        juce::Graphics picture (belowFlash);
        picture.addTransform (juce::AffineTransform::scale (scale));
        if (opaque)
            paintBackdrop (picture);
        paintPads (picture, getLocalBounds(), Layers::belowFlash);
    }
    {
        juce::Graphics picture (aboveFlash);
        picture.addTransform (juce::AffineTransform::scale (scale));
        paintPads (picture, getLocalBounds(), Layers::aboveFlash);
    }
    {
        juce::Graphics picture (dark);
        // The two layers without a flash between them make the dark picture. litFrameFor stacks
        // the same layers with the flash in the middle, so the two agree wherever the flash does
        // not reach.
        picture.drawImageAt (belowFlash, 0, 0);
        picture.drawImageAt (aboveFlash, 0, 0);
    }
    // Lit frames contain pieces of the old layers and must not outlast them.
    for (auto& frames : litFrames)
        frames.clear();
    layersKeyUsed = key;
    layersScale = scale;
}

// Finds or builds the picture of a pad's surface for its present flash colour. The exact ARGB
// value is the key, so two fades that pass through the same colour share a frame. Use the returned
// reference at once: a later call for the same pad may clear or move the frames.
const DrumPads::LitFrame& DrumPads::litFrameFor (int padSlot, float scale)
{
    const auto& pad = pads[(size_t) padSlot];
    const auto colour = KlavorinHardwareStyle::rubberPadFlashColour (pad.flash, pad.flashVelocity).getARGB();
    auto& frames = litFrames[(size_t) padSlot];
    for (const auto& frame : frames)
        if (frame.colour == colour)
            return frame;

    // A full list is emptied as a whole, which bounds the memory; colours still in use are simply
    // built again.
    if (frames.size() >= maxLitFramesPerPad)
        frames.clear();

    const auto area = surfaceAreaOf (padSlot);
    LitFrame frame;
    frame.colour = colour;
    // Rounded outwards to whole pixels, so that the edges are covered: from 3 to 63 at a scale of
    // 1.5 is 4.5 to 94.5 and becomes 4 to 95. The intersection keeps the frame inside the layers
    // it is copied from.
    frame.pixels = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection ({ belowFlash.getWidth(), belowFlash.getHeight() });
    // A juce::Image needs at least one pixel each way, even where the surface has shrunk to
    // nothing.
    frame.picture = juce::Image (belowFlash.getFormat(), std::max (frame.pixels.getWidth(), 1), std::max (frame.pixels.getHeight(), 1), true);
    {
        juce::Graphics picture (frame.picture);
        // With the origin shifted, drawing a whole layer at (0, 0) copies just the part beneath
        // this frame.
        picture.setOrigin (-frame.pixels.getPosition());
        picture.drawImageAt (belowFlash, 0, 0);
        {
            const juce::Graphics::ScopedSaveState saved (picture);
            // The layers are already in pixels but the flash is drawn in component units, so the
            // scale applies within this block alone and is gone before aboveFlash is copied.
            picture.addTransform (juce::AffineTransform::scale (scale));
            const auto g = geometryOf (pad.bounds);
            KlavorinHardwareStyle::drawRubberPadLayer (picture, KlavorinHardwareStyle::RubberPadLayer::flash,
                                                       { (float) (g.x + 3), (float) (g.y + g.nameRowHeight + 7), (float) g.innerWidth, (float) g.surfaceHeight },
                                                       KlavorinTheme::accent, false, false, false, pad.flash, juce::Colour(), pad.flashVelocity);
        }
        picture.drawImageAt (aboveFlash, 0, 0);
    }
    frames.push_back (std::move (frame));
    return frames.back();
}

// Condenses what the stored layers depend on into one number. Whatever paintPads or
// paintKeysAndPlate comes to read has to be mixed in here, or a change to it would leave the old
// picture on screen. The flash is left out because the layers do not contain it, so a fade does
// not rebuild them.
juce::uint64 DrumPads::layersKey() const
{
    juce::uint64 h = 1469598103934665603ull;
    // Multiplying after each xor makes the order count, so the same values on two swapped pads
    // give different keys.
    const auto mix = [&h] (juce::uint64 v) { h = (h ^ v) * 1099511628211ull; };

    // Two ints share one 64-bit value, one in each half. Going through uint32 first keeps the sign
    // bits of a negative number out of the other half.
    mix ((juce::uint64) (juce::uint32) getWidth() << 32 | (juce::uint32) getHeight());
    // Adding 1 turns -1, for none, into 0 and keeps it apart from index 0, which becomes 1.
    mix ((juce::uint64) (juce::uint32) (selectedSound + 1) << 32 | (juce::uint32) (hoverPad + 1));
    mix ((juce::uint64) (juce::uint32) (pressedPad + 1));
    if (bakesBackdrop())
    {
        // The backdrop depends on which parent is behind the pads and where they sit on it, so
        // both count when it is painted in.
        mix ((juce::uint64) (juce::pointer_sized_uint) getParentComponent());
        mix ((juce::uint64) (juce::uint32) getX() << 32 | (juce::uint32) getY());
        // The sound panel draws its background from a picture whose key names all it shows.
        if (getParentComponent() == &owner.soundControls)
            mix (owner.soundControls.staticBackgroundKeyUsed);
    }
    for (const auto& c : { KlavorinTheme::accent, KlavorinTheme::surfaceRaised, KlavorinTheme::backgroundBottom,
                           KlavorinTheme::text, KlavorinTheme::mutedText, KlavorinTheme::outline })
        mix (c.getARGB());

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& pad = pads[(size_t) slot];
        const int s = soundOf (slot);
        mix ((juce::uint64) (juce::uint32) pad.bounds.getX() << 32 | (juce::uint32) pad.bounds.getY());
        mix ((juce::uint64) (juce::uint32) pad.bounds.getWidth() << 32 | (juce::uint32) pad.bounds.getHeight());
        mix ((juce::uint64) (juce::uint32) (s + 1) << 8 | (pad.pressed ? 1u : 0u));
        if (s >= 0)
        {
            const auto& sound = processor.sounds[(size_t) s];
            // Mute and solo take a bit each, so a sound with both gives 3 and the four
            // combinations stay distinct.
            mix ((sound.muted.load() ? 1u : 0u) | (sound.soloed.load() ? 2u : 0u));
            mix ((juce::uint64) processor.getSoundName (s).hashCode64());
        }
    }
    return h;
}

// Paints the pads that touch the clip, by layer: belowFlash stops after the body, aboveFlash
// starts at the rim, and all puts the flash between them. Painting the two partial layers in turn
// gives the same stack as all without its flash, which updatePictures relies on.
void DrumPads::paintPads (juce::Graphics& gr, juce::Rectangle<int> clip, Layers layers)
{
    using KlavorinHardwareStyle::RubberPadLayer;
    gr.setFont (juce::Font (11.0f, juce::Font::plain));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& pad = pads[(size_t) slot];
        if (! pad.bounds.intersects (clip))
            continue;

        const auto g = geometryOf (pad.bounds);
        const int s = soundOf (slot);
        const bool selected = s >= 0 && s == selectedSound;
        const bool muted = s >= 0 && processor.sounds[(size_t) s].muted.load();
        const bool soloed = s >= 0 && processor.sounds[(size_t) s].soloed.load();
        const juce::Rectangle<float> surface ((float) (g.x + 3), (float) (g.y + g.nameRowHeight + 7), (float) g.innerWidth, (float) g.surfaceHeight);
        const auto padLayer = [&] (RubberPadLayer layer)
        {
            KlavorinHardwareStyle::drawRubberPadLayer (gr, layer, surface, KlavorinTheme::accent, selected, slot == hoverPad,
                                                       slot == pressedPad, pad.flash, juce::Colour (0x00000000), pad.flashVelocity);
        };

        if (layers != Layers::aboveFlash)
            padLayer (RubberPadLayer::body);
        if (layers == Layers::belowFlash)
            continue;
        if (layers == Layers::all)
            padLayer (RubberPadLayer::flash);
        padLayer (RubberPadLayer::rim);

        // A flash repaints the surface alone: the keys and the plate above it are left as drawn.
        const juce::Rectangle<int> keyRow (g.x, g.y, g.innerWidth + 6, g.nameRowHeight + 4);
        if (clip.intersects (keyRow))
            paintKeysAndPlate (gr, slot, g, selected, muted, soloed);

        const juce::Rectangle<float> label ((float) (g.x + 3), (float) (g.y + g.nameRowHeight + g.surfaceHeight - g.soundLabelHeight + 7), (float) g.innerWidth, (float) g.soundLabelHeight);
        gr.setColour (KlavorinTheme::text.withAlpha ((juce::uint8) 0x1f));
        gr.fillRoundedRectangle (label, 4.0f);
        {
            const juce::Graphics::ScopedSaveState saved (gr);
            gr.setFont (juce::Font (13.0f, juce::Font::bold));
            gr.setColour (KlavorinTheme::text);
            // A sound without a name shows its number counted from 1, so sound 3 reads 4. A pad
            // without a sound shows 1, in keeping with mouseDown, which counts it as sound 0.
            const auto name = s >= 0 ? processor.getSoundName (s) : juce::String();
            gr.drawText (name.isNotEmpty() ? name : juce::String (std::max (s, 0) + 1), label.toNearestInt(),
                         juce::Justification::centred, true);
        }
    }
}

void DrumPads::paintKeysAndPlate (juce::Graphics& gr, int slot, const Geometry& g, bool selected, bool muted, bool soloed) const
{
    // Raising the size to at least 2 before taking 2 off keeps it from going negative. A key 18
    // wide is drawn 16 wide, from 4 to 20 pixels after the pad's left edge, which is the zone that
    // mouseDown tests.
    const juce::Rectangle<int> muteKey (g.x + 4, g.y + 4, std::max (g.muteKeyWidth, 2) - 2, std::max (g.nameRowHeight, 2) - 2);
    gr.setColour (muted ? juce::Colours::red : KlavorinTheme::surfaceRaised);
    gr.fillRect (muteKey);
    gr.setColour (muted ? KlavorinTheme::backgroundBottom : KlavorinTheme::text);
    gr.drawText ("M", muteKey, juce::Justification::centred, true);

    const juce::Rectangle<int> soloKey (g.x + g.innerWidth - g.soloKeyWidth + 4, g.y + 4, std::max (g.soloKeyWidth, 2) - 2, std::max (g.nameRowHeight, 2) - 2);
    gr.setColour (soloed ? juce::Colours::yellow : KlavorinTheme::surfaceRaised);
    gr.fillRect (soloKey);
    gr.setColour (soloed ? KlavorinTheme::backgroundBottom : KlavorinTheme::text);
    gr.drawText ("S", soloKey, juce::Justification::centred, true);

    // The plate fills what the two keys leave: with 54 pixels inside, it runs from 22 to 38, the
    // mute key ends at 20 and the solo key starts at 40.
    const juce::Rectangle<float> plate ((float) (g.x + g.muteKeyWidth + 4), (float) (g.y + 4),
                                        (float) std::max (0, g.innerWidth - g.muteKeyWidth - g.soloKeyWidth - 2), (float) std::max (0, g.nameRowHeight - 2));
    gr.setColour (selected ? KlavorinTheme::accent : KlavorinTheme::surfaceRaised);
    gr.fillRoundedRectangle (plate, 3.0f);
    {
        // Saved so that the bold font ends with this block and the M and S of the next pad are
        // drawn in the plain one.
        const juce::Graphics::ScopedSaveState saved (gr);
        gr.setFont (juce::Font (11.0f, juce::Font::bold));
        gr.setColour (selected ? KlavorinTheme::backgroundBottom : KlavorinTheme::mutedText);
        // The last argument makes middle C, note 60, read C3, so note 36 reads C1. The name
        // follows the pad's position and stays the same when another sound is assigned.
        gr.drawText (juce::MidiMessage::getMidiNoteName (DSP::firstPadNote + slot, true, true, 3),
                     juce::Rectangle<int> (g.x + g.muteKeyWidth + 3, g.y + 3, g.innerWidth - g.muteKeyWidth - g.soloKeyWidth, g.nameRowHeight),
                     juce::Justification::centred, true);
    }
}
