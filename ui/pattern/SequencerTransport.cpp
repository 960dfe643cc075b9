/*
 * Lays out the play, mode, pattern, clipboard and song-chain controls on one strip of fixed pixels
 * and shows it through groups that act as windows onto it. Painting a group draws the strip moved
 * back by the group's origin and lets the clip keep its part; a mouse press adds the same origin
 * and looks up the zone. Strip presses act on mouse down, through the processor or the grid's
 * clipboard, while the hover and pressed numbers affect drawing alone. What is drawn is read
 * afresh from the processor's atomics and the grid, and the grid's onTransportStateChanged asks
 * for the repaint. Clear, Random, help and the bypass switches are real buttons, placed from the
 * bounds of the mode and patterns groups. The grid must outlive the transport, which installs that
 * callback and removes it on destruction.
 */
#include "ui/pattern/SequencerTransport.h"

#include "ui/look/KlavorinAlertWindow.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

#include <cmath>
#include <tuple>

namespace
{
// The strip's click band and zones (strip pixels, inclusive).
constexpr int bandTop = 20;
constexpr int bandBottom = 43;
constexpr int playLeft = 16, playRight = 71;
constexpr int stopLeft = 78, stopRight = 133;
// One zone split at songModeLeft: x 355 to 361, the gap between the two drawn buttons, still
// chooses pattern mode.
constexpr int modeLeft = 290, songModeLeft = 362, modeRight = 433;
// A button is drawn 40 wide on a pitch of 46, so the 6 pixels after it count as part of it. The
// last pixel, 631, gives (631 - 448) / 46 = 3, which keeps the index in 0 to 3.
constexpr int patternsLeft = 448, patternPitch = 46, patternsRight = 448 + 46 * 4 - 1;
// The Copy and Paste zones meet at 700, though the drawn buttons leave 696 to 703 empty between
// them.
constexpr int copyLeft = 640, copyRight = 699;
constexpr int pasteLeft = 700, pasteRight = 759;
// Sixteen slots end at 1163, and (1163 - 780) / 24 = 15, so the division cannot go past the last
// slot.
constexpr int slotsLeft = 780, slotPitch = 24, slotsRight = 780 + 24 * 16 - 1;

// Scales the colour's own alpha rather than replacing it: an opaque colour at 0.55 gives 255 ×
// 0.55 = 140.25, so 140. The clamp keeps a factor above 1 from wrapping round in the 8-bit value.
juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    const auto alpha = std::lround (static_cast<float> (colour.getAlpha()) * factor);
    // The cast matters: it picks the withAlpha overload that takes 0 to 255, where the float
    // overload expects 0 to 1.
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit<long> (0, 255, alpha)));
}

// The strip's own actions; the transport rules are the sequencer's.
void pressPlay (SequencerComponent& grid)
{
    auto& p = grid.processor;
    if (! p.startSequencer())
        p.notifyHostOfStateChange();
}

void pressStop (SequencerComponent& grid)
{
    auto& p = grid.processor;
    if (p.stopSequencer())
        p.notifyHostOfStateChange();
}

void pressMode (SequencerComponent& grid, bool song)
{
    auto& p = grid.processor;
    if (p.setSongMode (song))
        p.notifyHostOfStateChange();
}

// The lock selection names a pattern as well as a lane and step, so it is dropped with any pattern
// press, even one on the pattern already current.
void pressPattern (SequencerComponent& grid, int index)
{
    grid.processor.selectSequencerPattern (index);
    grid.clearLockSelection();
}

void copyPattern (SequencerComponent& grid)
{
    // The clipboard is made from the grid's own arrays, which keep the copy after this call. The
    // flag is set once they are filled, and it is what lets pastePattern read them.
    grid.processor.copySequencerPattern (grid.processor.currentPattern.load(), grid.patternClipboard());
    grid.hasCopiedPattern = true;
    grid.repaint();
}

void pastePattern (SequencerComponent& grid)
{
    // Before the first copy the arrays hold only zeros, lengths included, so pasting them would
    // wipe the current pattern.
    if (! grid.hasCopiedPattern)
    {
        grid.repaint();
        return;
    }

    auto& p = grid.processor;
    p.markSequenceEdited (true);
    // The target is the pattern current now, not the one copied from, so choosing another pattern
    // between Copy and Paste carries the steps, lengths, velocities and locks across.
    p.pasteSequencerPattern (p.currentPattern.load(), grid.patternClipboard());
    grid.repaint();
}

void stepSongSlot (SequencerComponent& grid, int slot)
{
    grid.processor.stepSongSlot (slot);
    grid.repaint();
}
} // namespace

//==============================================================================
SequencerTransport::Group::Group (SequencerComponent& g, const juce::String& componentId, juce::Point<int> origin)
    : grid (g), stripOrigin (origin)
{
    // The ID is more than a label: updateModeHover compares it to decide which zones the group
    // has, so renaming it there or here alone turns the group's hover off.
    setComponentID (componentId);
}

// Works out what is under the pointer from scratch, so a number left from an earlier position
// cannot survive. The x ranges are in the group's own pixels while y is turned into strip pixels,
// since groups start at different heights. The ranges match the drawn buttons and exclude their
// right edge, so the gaps do not light up even where pressStripAt accepts them.
void SequencerTransport::Group::updateModeHover (juce::Point<float> position)
{
    const auto old = std::make_tuple (modeHover, clipboardHover, buttonHover);
    modeHover = clipboardHover = buttonHover = -1;

    const auto x = position.x;
    const auto stripY = static_cast<float> (stripOrigin.y) + position.y;
    const auto inRange = [x] (float from, float to) { return x >= from && x < to; };

    if (stripY >= 20.0f && stripY < 44.0f)
    {
        const auto& id = getComponentID();
        if (id == "sequencer-mode")
        {
            if (inRange (0.0f, 64.0f)) modeHover = 0;
            else if (inRange (72.0f, 136.0f)) modeHover = 1;
        }
        else if (id == "sequencer-patterns")
        {
            // Button numbers share one series: 0 and 1 are play and stop, 2 to 5 the patterns, 6
            // to 21 the song slots. paintStrip relies on the same numbers.
            for (int n = 0; n < 4; ++n)
                if (inRange (10.0f + 46.0f * (float) n, 50.0f + 46.0f * (float) n))
                    buttonHover = 2 + n;
            if (inRange (202.0f, 258.0f)) clipboardHover = 0;
            else if (inRange (266.0f, 322.0f)) clipboardHover = 1;
        }
        else if (id == "sequencer-playback")
        {
            if (inRange (16.0f, 72.0f)) buttonHover = 0;
            else if (inRange (78.0f, 134.0f)) buttonHover = 1;
        }
        else if (id == "sequencer-song")
        {
            for (int k = 0; k < 16; ++k)
                if (inRange (24.0f * (float) k, 24.0f * (float) k + 20.0f))
                    buttonHover = 6 + k;
        }
    }

    // The pointer moves far more often than it crosses a button's edge, so an unchanged result
    // costs no repaint.
    if (old != std::make_tuple (modeHover, clipboardHover, buttonHover))
        repaint();
}

// Takes strip pixels, whichever group was pressed, and runs at most one action. Rows outside 20 to
// 43, such as the captions, do nothing. For example x = 500 lies in the patterns zone and gives
// (500 - 448) / 46 = 1, the second pattern.
void SequencerTransport::Group::pressStripAt (juce::Point<int> strip)
{
    if (strip.y < bandTop || strip.y > bandBottom)
        return;

    const auto x = strip.x;
    if (x >= playLeft && x <= playRight)
        pressPlay (grid);
    else if (x >= stopLeft && x <= stopRight)
        pressStop (grid);
    else if (x >= modeLeft && x <= modeRight)
        pressMode (grid, x >= songModeLeft);
    else if (x >= patternsLeft && x <= patternsRight)
        pressPattern (grid, (x - patternsLeft) / patternPitch);
    else if (x >= copyLeft && x <= copyRight)
        copyPattern (grid);
    else if (x >= pasteLeft && x <= pasteRight)
        pastePattern (grid);
    else if (x >= slotsLeft && x <= slotsRight)
        stepSongSlot (grid, (x - slotsLeft) / slotPitch);
}

void SequencerTransport::Group::mouseMove (const juce::MouseEvent& e)  { updateModeHover (e.position); }
void SequencerTransport::Group::mouseEnter (const juce::MouseEvent& e) { updateModeHover (e.position); }
// A drag updates the hover but not the pressed numbers. Since the pressed look needs both to
// agree, it goes when the pointer leaves the button and returns when it comes back.
void SequencerTransport::Group::mouseDrag (const juce::MouseEvent& e)  { updateModeHover (e.position); }

void SequencerTransport::Group::mouseExit (const juce::MouseEvent&)
{
    const bool anySet = modeHover >= 0 || clipboardHover >= 0 || buttonHover >= 0;
    modeHover = clipboardHover = buttonHover = -1;
    if (anySet)
        repaint();
}

// The hover is worked out first because the pressed numbers are copied from it, and a press may
// arrive without a move before it. The repaint is only queued, so it shows the state after the
// action below has run.
void SequencerTransport::Group::mouseDown (const juce::MouseEvent& e)
{
    updateModeHover (e.position);
    modePressed = modeHover;
    clipboardPressed = clipboardHover;
    buttonPressed = buttonHover;
    if (modeHover >= 0 || clipboardHover >= 0 || buttonHover >= 0)
        repaint();

    // The origin is fixed, so the result does not depend on where the group sits on screen: the
    // song group's local (50, 30) is strip (830, 30), and (830 - 780) / 24 = 2 picks the third
    // slot.
    const auto strip = e.position + stripOrigin.toFloat();
    pressStripAt ({ static_cast<int> (std::lround (strip.x)), static_cast<int> (std::lround (strip.y)) });
}

// Runs no action, as the press already did, so releasing elsewhere cannot cancel it. The plain
// repaint is needed because updateModeHover repaints for a changed hover but not for the pressed
// numbers cleared here.
void SequencerTransport::Group::mouseUp (const juce::MouseEvent& e)
{
    modePressed = clipboardPressed = buttonPressed = -1;
    updateModeHover (e.position);
    repaint();
}

void SequencerTransport::Group::resized()
{
    if (onLayoutChanged)
        onLayoutChanged();
}

// Position counts as much as size, because the toolbar buttons are placed relative to the groups.
// A group without a handler ignores both.
void SequencerTransport::Group::moved()
{
    if (onLayoutChanged)
        onLayoutChanged();
}

void SequencerTransport::Group::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::translation ((float) -stripOrigin.x, (float) -stripOrigin.y));
    paintStrip (g);
}

// Draws in strip pixels without regard to which group is painting. The hover and pressed numbers
// are this group's own, so pointing at one group leaves the others unlit. The main transport
// values are loaded once at the top, so that a change during painting cannot light, say, both Play
// and Stop.
void SequencerTransport::Group::paintStrip (juce::Graphics& g) const
{
    const auto& p = grid.processor;
    const bool songMode = p.songMode.load();
    const bool playing = p.sequencerPlaying.load();
    const int pattern = p.currentPattern.load();
    const int songPosition = p.songPosition.load();
    const bool canPaste = grid.hasCopiedPattern;
    const auto accent = grid.accentColour;

    const auto face = [&g, accent] (juce::Rectangle<float> area, bool on, bool hovered, bool pressed, bool enabled, bool glow, bool plain)
    {
        KlavorinHardwareStyle::drawSwitchSurface (g, area, accent, 4.0f, on, hovered, pressed, enabled, glow, plain);
    };
    const auto label = [&g] (const juce::String& text, juce::Rectangle<float> area, juce::Font font, juce::Colour colour,
                             juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    };
    const auto bold = [] (float height) { return juce::Font (height, juce::Font::bold); };
    // A lit face takes the dark background colour for its text, an unlit one the normal text
    // colour.
    const auto onText = [] (bool on) { return on ? KlavorinTheme::backgroundBottom : KlavorinTheme::text; };

    // Mode switch.
    {
        const juce::Rectangle<float> patternArea (290, 20, 64, 24), songArea (362, 20, 64, 24);
        face (patternArea, ! songMode, modeHover == 0, modeHover == 0 && modePressed == 0, true, true, false);
        label ("PATTERN", patternArea, bold (12.0f), onText (! songMode), juce::Justification::centred);
        face (songArea, songMode, modeHover == 1, modeHover == 1 && modePressed == 1, true, true, false);
        label ("SONG", songArea, bold (12.0f), onText (songMode), juce::Justification::centred);
    }

    // Patterns, Copy and Paste.
    label ("PATTERN", { 448, 0, 80, 18 }, juce::Font (12.0f), KlavorinTheme::mutedText, juce::Justification::centredLeft);
    // n is the printed number, one above the pattern index and one below the hover number: button
    // 3 is pattern 2, hover number 4, and starts at 448 + 92 = 540.
    for (int n = 1; n <= 4; ++n)
    {
        const juce::Rectangle<float> area ((float) (448 + 46 * (n - 1)), 20, 40, 24);
        const bool on = pattern == n - 1;
        face (area, on, buttonHover == n + 1, buttonHover == n + 1 && buttonPressed == n + 1, true, true, false);
        label (juce::String (n), area, bold (13.0f), onText (on), juce::Justification::centred);
    }
    {
        const juce::Rectangle<float> copyArea (640, 20, 56, 24), pasteArea (704, 20, 56, 24);
        face (copyArea, false, clipboardHover == 0, clipboardHover == 0 && clipboardPressed == 0, true, false, true);
        label ("Copy", copyArea, bold (12.0f), KlavorinTheme::text, juce::Justification::centred);
        // With nothing to paste the button stays dimmed and does not react to the pointer. A press
        // still reaches pastePattern, which returns early.
        const bool pasteHover = clipboardHover == 1 && canPaste;
        face (pasteArea, false, pasteHover, pasteHover && clipboardPressed == 1, canPaste, false, true);
        label ("Paste", pasteArea, bold (12.0f), canPaste ? KlavorinTheme::text : withAlphaTimes (KlavorinTheme::mutedText, 0.55f),
               juce::Justification::centred);
    }

    // Song chain.
    label ("SONG CHAIN", { 780, 0, 180, 18 }, bold (12.0f),
           songMode ? KlavorinTheme::mutedText : KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0x8c),
           juce::Justification::centredLeft);
    for (int k = 0; k < 16; ++k)
    {
        const juce::Rectangle<float> area ((float) (780 + 24 * k), 20, 20, 24);
        // The song position is marked in song mode alone; in pattern mode no slot is lit.
        const bool on = songMode && k == songPosition;
        face (area, on, buttonHover == k + 6, buttonHover == k + 6 && buttonPressed == k + 6, true, true, false);
        // Slots 0, 4, 8 and 12 get an outline that divides the chain into fours, unless the lit
        // face already marks them. The half-pixel inset puts the one-pixel line on whole pixels
        // inside the 20 by 24 button.
        if (k % 4 == 0 && ! on)
        {
            g.setColour (songMode ? withAlphaTimes (KlavorinTheme::mutedText, 0.9f) : KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0x6e));
            g.drawRoundedRectangle ((float) (780 + 24 * k) + 0.5f, 20.5f, 19.0f, 23.0f, 4.0f, 1.0f);
        }
        const auto colour = on ? KlavorinTheme::backgroundBottom : (songMode ? KlavorinTheme::text : KlavorinTheme::mutedText);
        // The chain stores pattern indices from 0, while the buttons count from 1.
        label (juce::String (p.songChain[(size_t) k].load() + 1), area, bold (12.0f), colour, juce::Justification::centred);
    }

    // Play and stop.
    {
        const juce::Rectangle<float> playArea (16, 20, 56, 24), stopArea (78, 20, 56, 24);
        face (playArea, playing, buttonHover == 0, buttonHover == 0 && buttonPressed == 0, true, true, false);
        face (stopArea, ! playing, buttonHover == 1, buttonHover == 1 && buttonPressed == 1, true, true, false);

        juce::Path triangle;
        triangle.addTriangle (39.0f, 25.0f, 39.0f, 39.0f, 51.0f, 32.0f);
        g.setColour (playing ? KlavorinTheme::backgroundBottom : KlavorinTheme::text);
        g.fillPath (triangle);
        // The colours are the reverse of the triangle's, because Stop is the lit face while
        // nothing plays.
        g.setColour (playing ? KlavorinTheme::text : KlavorinTheme::backgroundBottom);
        g.fillRect (100.0f, 26.0f, 12.0f, 12.0f);
    }

    label ("BPM", { 1180, 20, 50, 24 }, bold (12.0f), KlavorinTheme::text, juce::Justification::centredLeft);

    // The armed notice sits under PLAY and STOP, where the playback group shows it
    // whenever it is taller than its buttons.
    if (grid.armedMode == 1 || grid.armedMode == 2)
        label (grid.armedMode == 1 ? "MUTE ARMED - press a pad key" : "SOLO ARMED - press a pad key", { 16, 46, 190, 17 },
               bold (11.0f), juce::Colour (grid.armedMode == 1 ? 0xffffc857 : 0xfff47cff), juce::Justification::centredLeft);
}

//==============================================================================
SequencerTransport::HelpButton::HelpButton()
    : juce::TextButton ("?")
{
}

void SequencerTransport::HelpButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced (2.0f);
    if (highlighted || down)
    {
        g.setColour (KlavorinTheme::mutedText.withAlpha ((juce::uint8) (down ? 0x38 : 0x1f)));
        g.fillEllipse (r);
    }
    const auto outline = KlavorinTheme::mutedText.withAlpha ((juce::uint8) (highlighted ? 0xf2 : 0xa6));
    g.setColour (outline);
    g.drawEllipse (r, 1.0f);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
const char* const SequencerTransport::shortcutsTitle = "Sequencer shortcuts";
const char* const SequencerTransport::shortcutsMessage =
    "Keyboard: M/S + pad = mute/solo; Alt+1-4 = pattern; Space = play/stop.\n\n"
    "MIDI: C3-D#3 = patterns; E3 = play/stop; C4-B4 = mute; C5-B5 = solo.";

// A group's origin must agree with the strip positions used in painting and pressing. The patterns
// and song groups start at 0 to include the captions above their buttons; the others start at 18,
// which puts the button row at local y 2 instead of 20.
SequencerTransport::SequencerTransport (SequencerComponent& g)
    : playbackGroup (g, "sequencer-playback", { 0, 18 }),
      modeGroup (g, "sequencer-mode", { 290, 18 }),
      patternsGroup (g, "sequencer-patterns", { 438, 0 }),
      songGroup (g, "sequencer-song", { 780, 0 }),
      bpmGroup (g, "sequencer-bpm", { 1180, 18 }),
      grid (g)
{
    helpButton.setComponentID ("sequencer-help");
    helpButton.setTooltip ("Sequencer keyboard and MIDI shortcuts");

    // The lock button and tempo slider remain members of the grid; adding them here only gives
    // them a parent. Local (144, 2) is strip (144, 20), ten pixels after the Stop button.
    playbackGroup.addAndMakeVisible (grid.lockButton);
    grid.lockButton.setBounds (144, 2, 62, 24);

    grid.bpmSlider.setComponentID ("sequencer-bpm-slider");
    bpmGroup.addAndMakeVisible (grid.bpmSlider);
    grid.bpmSlider.setBounds (36, 2, 140, 24);

    // The bypass buttons are refreshed along with the groups because their flags live in the
    // processor and can differ from what the buttons last showed.
    grid.onTransportStateChanged = [this]
    {
        for (auto* group : { &playbackGroup, &modeGroup, &patternsGroup, &songGroup, &bpmGroup })
            group->repaint();
        refreshBypassButtons();
    };

    // These are the groups whose bounds updateToolbarBounds reads.
    for (auto* group : { &modeGroup, &patternsGroup, &songGroup })
        group->onLayoutChanged = [this] { updateToolbarBounds(); };

    // Attached to the button, so the message comes in the editor's look.
    helpButton.onClick = [this]
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, shortcutsTitle, shortcutsMessage, {}, &helpButton);
    };

    configurePatternActions();

    // The two holders let clicks through to what lies beneath while their child buttons still
    // receive them, so the gaps between the buttons do not block anything.
    patternActions.setInterceptsMouseClicks (false, true);
    bypassActions.setInterceptsMouseClicks (false, true);
    patternActions.addAndMakeVisible (clearButton);
    patternActions.addAndMakeVisible (randomButton);
    bypassActions.addAndMakeVisible (automateButton);
    bypassActions.addAndMakeVisible (humanizeButton);

    refreshBypassButtons();
}

SequencerTransport::~SequencerTransport()
{
    // The callback holds a bare pointer to this object, and a later call from the grid would use
    // it after its destruction.
    grid.onTransportStateChanged = nullptr;
}

// Places the loose buttons beside the groups, using the groups' bounds as they are, so both must
// share a parent. Until the help button has one nothing is placed, and a layout change before then
// has no effect. It can be run repeatedly with the same result.
void SequencerTransport::updateToolbarBounds()
{
    if (helpButton.getParentComponent() == nullptr)
        return;

    const auto mode = modeGroup.getBounds();
    helpButton.setBounds (mode.getX() + 144, mode.getY() + 4, 20, 20);

    clearButton.setBounds (0, 0, 52, 24);
    randomButton.setBounds (58, 0, 64, 24);
    const auto patterns = patternsGroup.getBounds();
    // Paste ends at local x 322, which leaves a gap of 6. The width of 122 is Clear's 52, a gap of
    // 6 and Random's 64.
    patternActions.setBounds (patterns.getX() + 328, patterns.getY() + 20, 122, 24);

    const auto actions = patternActions.getBounds();
    const auto song = songGroup.getBounds();
    const juce::Rectangle<int> clearance (actions.getX() - 12, actions.getY(), actions.getWidth() + 24, actions.getHeight());
    // Keeps 12 pixels between Random and the song chain. With the groups at their strip origins
    // the actions span 766 to 888 and the song group starts at 780, so it shifts by 888 + 12 - 780
    // = 120, to 900. A transform is used because getBounds ignores it: the next run measures from
    // the unshifted place, so shifts do not add up, and the identity below undoes an old one.
    // Groups on separate rows do not intersect and stay put.
    if (patternActions.isVisible() && song.getWidth() > 0 && actions.getHeight() > 0 && clearance.intersects (song))
        songGroup.setTransform (juce::AffineTransform::translation ((float) (actions.getRight() + 12 - song.getX()), 0.0f));
    else
        songGroup.setTransform (juce::AffineTransform());

    automateButton.setBounds (0, 0, 72, 24);
    humanizeButton.setBounds (78, 0, 76, 24);
    bypassActions.setBounds (helpButton.getRight() + 8, mode.getY() + 2, 154, 24);
}

void SequencerTransport::configurePatternActions()
{
    clearButton.setComponentID ("sequencer-clear");
    clearButton.getProperties().set ("momentaryHardwareButton", true);
    clearButton.setTooltip ("Clear steps and parameter locks from the current pattern");
    clearButton.onClick = [this] { showClearConfirmation(); };

    randomButton.setComponentID ("sequencer-random");
    randomButton.getProperties().set ("momentaryHardwareButton", true);
    randomButton.setTooltip ("Replace the current pattern's hits using each pad's sound name and lane division");
    randomButton.onClick = [this] { randomClicked(); };

    automateButton.setComponentID ("sequencer-auto");
    // The button flips its own state before onClick runs, so bypassClicked reads the state the
    // user has just chosen.
    automateButton.setClickingTogglesState (true);
    automateButton.getProperties().set ("tactileToggle", true);
    automateButton.onClick = [this] { bypassClicked (automateButton, grid.processor.automationEnabled); };

    humanizeButton.setComponentID ("sequencer-human");
    humanizeButton.setClickingTogglesState (true);
    humanizeButton.getProperties().set ("tactileToggle", true);
    humanizeButton.onClick = [this] { bypassClicked (humanizeButton, grid.processor.humanizeEnabled); };
}

// The processor's flags decide and the buttons follow. Setting the toggle without a notification
// keeps onClick from running, which would treat the refresh as a user's choice.
void SequencerTransport::refreshBypassButtons()
{
    const bool automation = grid.processor.automationEnabled.load();
    const bool humanize = grid.processor.humanizeEnabled.load();
    automateButton.setToggleState (automation, juce::dontSendNotification);
    humanizeButton.setToggleState (humanize, juce::dontSendNotification);
    automateButton.setTooltip (automation ? "Bypass all automation lanes" : "Enable playback of active automation lanes");
    humanizeButton.setTooltip (humanize ? "Bypass velocity and timing humanization on all drum lanes"
                                        : "Enable velocity and timing humanization using each drum lane's settings");
}

void SequencerTransport::bypassClicked (juce::TextButton& button, std::atomic<bool>& flag)
{
    const bool value = button.getToggleState();
    // The exchange stores the new value and returns the old one in a single step. Turning a true
    // flag off returns true, which differs from false and marks an edit; if the flag already held
    // the value, nothing is marked.
    if (flag.exchange (value) != value)
        grid.processor.markSequenceEdited (true);
    refreshBypassButtons();
}

// Acts at once on the pattern current at the click, without the question that Clear asks.
void SequencerTransport::randomClicked()
{
    grid.processor.randomizeSequencerPattern (grid.processor.currentPattern.load(), juce::Random::getSystemRandom());
    grid.repaint();
}

void SequencerTransport::showClearConfirmation()
{
    // The pattern is fixed when the question opens. Should another become current while the window
    // is up, the answer still applies to the one named in the title; index 0 reads as pattern 1.
    const auto pattern = grid.processor.currentPattern.load();
    auto window = std::make_unique<KlavorinAlertWindow> ("Clear pattern " + juce::String (pattern + 1) + "?",
                                                         "Remove all steps and parameter locks from this pattern?",
                                                         juce::MessageBoxIconType::WarningIcon, &clearButton);
    window->addButton ("Clear pattern", 1);
    // Escape gives the same result as Cancel, 0, and clearConfirmed acts on 1 alone.
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The answer comes later, when the transport may already be gone; the safe pointer then reads
    // as null instead of dangling.
    juce::Component::SafePointer<SequencerTransport> safeThis (this);
    KlavorinAlertWindow::show (std::move (window), [safeThis, pattern] (int result, KlavorinAlertWindow&)
                               { clearConfirmed (safeThis, pattern, result); });
}

// Tests the pointer before touching anything, as there may be no transport left to work on. The
// pattern cleared is the one passed in, which need not be the current one.
void SequencerTransport::clearConfirmed (juce::Component::SafePointer<SequencerTransport> transport, int pattern, int result)
{
    if (result != 1 || transport == nullptr)
        return;

    auto& grid = transport->grid;
    auto& p = grid.processor;

    if (p.clearSequencerPattern (pattern))
        p.markSequenceEdited (true);

    // A lock selection in another pattern still points at an existing step and is kept. A negative
    // value means that nothing is selected.
    if (grid.selectedLockPattern >= 0 && grid.selectedLockPattern == pattern)
        grid.clearLockSelection();
    grid.repaint();
}
