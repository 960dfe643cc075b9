/*
 * Draws and handles the small custom controls of the sound panel: a power switch, a three-way
 * group selector, an output chooser with a popup menu and a lock badge. The two selectors report a
 * choice through their onChange callback, the group as 0 to 2 and the output as 1 to 12, and work
 * without one. The output chooser keeps its own selected number, while the group selector leaves
 * its state to the toggle buttons. Badge drawing is a separate function, which the badge button
 * calls with its own bounds and text.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>

namespace
{
// Returns a byte so that callers reach the 0..255 overload of withAlpha and not the float one. An
// alpha of 255 at 0.45 gives 114.75, rounded to 115. The factor must not be negative, as only the
// upper end is capped.
juce::uint8 scaledAlpha (juce::Colour colour, float factor)
{
    return (juce::uint8) std::min (255L, std::lround ((float) colour.getAlpha() * factor));
}
} // namespace

//==============================================================================
SoundControlsComponent::PowerSwitchButton::PowerSwitchButton (const juce::String& name)
{
    setName (name);
    setButtonText ({});
    setClickingTogglesState (true);
}

void SoundControlsComponent::PowerSwitchButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                             bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The look is inverted: the switch is lit while its toggle state is off, and turning it on
    // mutes the glyph.
    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const auto onColour = findColour (juce::TextButton::buttonOnColourId);

    const juce::Rectangle<float> r (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));
    KlavorinHardwareStyle::drawSwitchSurface (g, r, onColour, 5.0f, ! on, shouldDrawButtonAsHighlighted,
                                              shouldDrawButtonAsDown, enabled, false, false);

    const auto cx = 1.0f + r.getWidth() / 2.0f;
    const auto cy = 1.0f + r.getHeight() / 2.0f;

    // The gap of the power symbol sits at the top, where the stem enters it.
    juce::Path arc;
    // Angles run clockwise from the top in radians. The end is two pi minus the start, so the gap
    // of about 83 degrees is centred on the stem.
    arc.addCentredArc (cx, cy + 1.0f, 6.0f, 6.0f, 0.0f, 0.7225664f, 5.5606194f, true);
    // The ring's centre is at cy + 1 with radius 6, so its top would be at cy - 5; the stem
    // reaches 2 pixels above that.
    const juce::Line<float> stem (cx, cy - 7.0f, cx, cy + 0.5f);

    const auto base = (on || ! enabled) ? KlavorinTheme::mutedText : onColour;
    const auto glyphColour = base.withAlpha (scaledAlpha (base, enabled ? 1.0f : 0.45f));

    // The glow goes down first, wide and faint before narrower and stronger, so the sharp glyph
    // lies on top.
    if (! on && enabled)
    {
        KlavorinLighting::glowPath (g, arc, onColour, 1.8f, 0.55f, 1.0f);
        g.setColour (onColour.withAlpha (scaledAlpha (onColour, 0.0495f)));
        g.drawLine (stem, 6.8f);
        g.setColour (onColour.withAlpha (scaledAlpha (onColour, 0.099f)));
        g.drawLine (stem, 4.3f);
    }

    g.setColour (glyphColour);
    g.strokePath (arc, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.drawLine (stem, 1.8f);

    if (hasKeyboardFocus (true))
    {
        g.setColour (KlavorinTheme::text.withAlpha ((juce::uint8) 0xbf));
        g.drawRoundedRectangle (3.0f, 3.0f, std::max (w - 6.0f, 0.0f), std::max (h - 6.0f, 0.0f), 3.0f, 1.0f);
    }
}

//==============================================================================
SoundControlsComponent::ChokeSelector::ChokeSelector()
{
    // The position in this list is the group number passed to onChange.
    const char* names[] = { "Off", "A", "B" };
    for (int group = 0; group < 3; ++group)
    {
        // The array owns the buttons, so their callbacks, which capture this, do not outlive the
        // selector.
        auto* button = buttons.add (new juce::ToggleButton (names[group]));
        // JUCE applies a radio group among siblings only, so several selectors can share this id
        // without switching each other off.
        button->setRadioGroupId (1002);
        button->setClickingTogglesState (true);
        // Every click reports, a click on the group already chosen too; the key that the
        // radio group turns off reports nothing.
        button->onClick = [this, group]
        {
            if (onChange && buttons[group]->getToggleState())
                onChange (group);
        };
        addAndMakeVisible (button);
    }
}

void SoundControlsComponent::ChokeSelector::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Rows are equal and whole, and leftover pixels stay empty at the bottom: a height of 50 gives
    // three rows of 16 and 2 unused.
    const int c = h / 3;

    const int first = std::min (h, c);
    const int h1 = h - first;
    const int second = std::min (h1, c);
    const int third = std::min (h1 - second, c);

    buttons[0]->setBounds (0, 0, w, first);
    buttons[1]->setBounds (0, first, w, second);
    buttons[2]->setBounds (0, first + second, w, third);
}

//==============================================================================
juce::PopupMenu SoundControlsComponent::OutputSelector::makeMenu() const
{
    juce::PopupMenu menu;
    // Item ids are the bus numbers themselves; starting at 1 keeps clear of 0, which JUCE returns
    // for a dismissed menu.
    for (int bus = 1; bus <= 12; ++bus)
        menu.addItem (bus, juce::String (bus), true, bus == selectedBus);
    return menu;
}

void SoundControlsComponent::OutputSelector::menuChosen (int result)
{
    // A dismissed menu leaves the selection as it was and reports nothing.
    if (result < 1)
        return;

    // The number is stored before the callback runs, so a listener that reads it back sees the new
    // choice. Choosing the current bus again reports too.
    selectedBus = result;
    repaint();
    if (onChange)
        onChange (selectedBus);
}

void SoundControlsComponent::OutputSelector::mouseDown (const juce::MouseEvent&)
{
    // The menu is asynchronous and this component may be deleted while it is open; the safe
    // pointer then turns null and the result is dropped.
    juce::Component::SafePointer<OutputSelector> safeThis (this);
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->menuChosen (result);
    });
}

void SoundControlsComponent::OutputSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool studioLight = KlavorinTheme::studioLight;

    g.setColour (studioLight ? KlavorinTheme::surfaceRaised : juce::Colour (0xff2a2e37));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // The half-pixel inset centres the one-pixel stroke on the pixel row, which keeps it sharp and
    // inside the bounds.
    g.setColour (studioLight ? KlavorinTheme::outline : juce::Colour (0xff3d4251));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 4.0f, 1.0f);

    g.setColour (studioLight ? KlavorinTheme::text : juce::Colour (0xffffffff));
    g.setFont (juce::Font (18.0f, juce::Font::plain));
    g.drawText (juce::String (selectedBus), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void SoundControlsComponent::drawLockBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                            bool highlighted, bool down)
{
    // The badge is the largest centred square that fits, up to 16 pixels: an area of 40 by 20
    // gives s = 16, offset by 12 and 2.
    const auto s = std::min ({ area.getHeight(), area.getWidth(), 16.0f });
    const juce::Rectangle<float> square (area.getX() + (area.getWidth() - s) / 2.0f,
                                         area.getY() + (area.getHeight() - s) / 2.0f, s, s);

    // Pressed takes precedence over highlighted, since both can hold at once.
    const juce::Colour fill = down ? juce::Colour (0xffeaa046)
                                   : (highlighted ? juce::Colour (0xffffc77b) : juce::Colour (0xffffb65b));
    g.setColour (fill);
    g.fillRoundedRectangle (square, std::min (0.2f * s, 3.0f));

    g.setColour (juce::Colour (0xff24201a));
    // The text scales with the badge but stays at 7 or more: s = 16 gives 12, while s = 8 would
    // give 6 and is raised to 7.
    g.setFont (juce::Font (std::max (0.75f * s, 7.0f), juce::Font::bold));
    g.drawText (text, square.toNearestInt(), juce::Justification::centred, true);
}

void SoundControlsComponent::LockBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawLockBadge (g, getLocalBounds().toFloat(), getButtonText(), highlighted, down);
}
