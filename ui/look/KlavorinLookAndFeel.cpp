/*
 * Paints buttons, combo boxes, labels, slider readouts and alert boxes in the theme's colours.
 * refreshTheme copies the current theme into JUCE's colour ids; the drawing methods then read some
 * colours through findColour and others straight from KlavorinTheme, so after a theme change the
 * ids stay old until refreshTheme runs again. A component picks a special appearance through its
 * component ID or a boolean property, read by hasFlag. One-line label text and button text pass
 * through fittedFont, which lowers the font height before any squeezing. Message boxes are built
 * as KlavorinAlertWindow, which brings its own instance of this look.
 */
#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/ColourHelpers.h"
#include "ui/look/KlavorinAlertWindow.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

namespace
{
using ColourHelpers::withAlphaByte;

// A property that was not set counts as false, so a component has to opt in to a special
// appearance.
bool hasFlag (const juce::Component& component, const char* property)
{
    return static_cast<bool> (component.getProperties().getWithDefault (property, false));
}

// Both drawComboBox and positionComboBoxText ask this, so the text takes the whole box exactly
// when no chevron is drawn there.
bool hidesArrow (const juce::ComboBox& box)
{
    return box.getComponentID() == "NoArrow" || hasFlag (box, "hideArrow");
}

// The soft ring and fill of a lit face, shared by the accent action button and flat toggles.
void drawOnGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    g.setColour (colour.brighter (0.35f).withMultipliedAlpha (0.2f));
    // The ring's 1.5-pixel stroke covers 0.25 to 1.75 pixels inside the edge and the fill below
    // starts at 1.5, so the two overlap slightly and leave no gap.
    g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 1.5f);
    g.setColour (colour.brighter (0.38f).withMultipliedAlpha (0.16f));
    g.fillRoundedRectangle (area.reduced (1.5f), 3.0f);
}
} // namespace

KlavorinLookAndFeel::KlavorinLookAndFeel()
{
    // Fills the colour ids at once, so a new instance is usable without a further call.
    refreshTheme();
}

// Safe to repeat, since each call overwrites the same ids. It repaints nothing, and a colour set
// directly on a component still wins over the ones set here.
void KlavorinLookAndFeel::refreshTheme()
{
    using namespace KlavorinTheme;

    setColour (juce::ResizableWindow::backgroundColourId, backgroundBottom);
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, outline);
    setColour (juce::Slider::thumbColourId, accent);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, surfaceRaised.darker (0.13f));
    setColour (juce::Slider::textBoxOutlineColourId, withAlphaByte (outline, 0xb2));
    setColour (juce::ComboBox::backgroundColourId, surfaceRaised);
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::TextButton::buttonColourId, surfaceRaised);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, text);
    // A button that is on is filled with the accent, so its text switches to the background
    // colour.
    setColour (juce::TextButton::textColourOnId, backgroundBottom);
    setColour (juce::Label::textColourId, text);

    // Dark themes keep the scheme's white toggle text; the light theme needs dark text.
    const auto toggleColour = studioLight ? text
                                          : getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText);
    setColour (juce::ToggleButton::textColourId, toggleColour);
    setColour (juce::ToggleButton::tickColourId, toggleColour);
    // 0x80 is 128 of 255, so a disabled tick shows at about half strength.
    setColour (juce::ToggleButton::tickDisabledColourId, withAlphaByte (toggleColour, 0x80));

    setColour (juce::PopupMenu::backgroundColourId, surfaceRaised);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, backgroundBottom);

    // Dialogs, their text fields and the preset window's title follow the theme too.
    setColour (juce::AlertWindow::backgroundColourId, header);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, outline);
    setColour (juce::TextEditor::backgroundColourId, surfaceRaised);
    setColour (juce::TextEditor::textColourId, text);
    // 0x66 is 102 of 255, a 40% tint: selected text keeps its normal colour and the field's
    // background shows through the selection.
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (accent, 0x66));
    setColour (juce::TextEditor::highlightedTextColourId, text);
    setColour (juce::TextEditor::outlineColourId, outline);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::CaretComponent::caretColourId, text);
    setColour (juce::DocumentWindow::textColourId, text);
}

// The first match decides: the component ID, then momentaryHardwareButton, then tactileToggle,
// then the flat face. A button carrying both flags is therefore drawn as momentary. The
// backgroundColour argument matters to the flat face alone; the other branches take their colours
// from the theme or the button's own ids.
void KlavorinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();

    if (button.getComponentID() == "presetPrimaryAction")
    {
        // With on and glowWhenOn false, drawSwitchSurface gives the neutral raised face and
        // ignores the accent passed in; the accent comes from the glow and outline added below.
        KlavorinHardwareStyle::drawSwitchSurface (g, area, KlavorinTheme::accent, 4.0f,
                                                  false, highlighted, down, enabled, false, true);
        // A disabled action button stops here and keeps the neutral face, without any accent.
        if (! enabled)
            return;

        drawOnGlow (g, area, KlavorinTheme::accent);
        g.setColour (withAlphaByte (KlavorinTheme::accent, 0xbf));
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
        return;
    }

    if (hasFlag (button, "momentaryHardwareButton"))
    {
        // The toggle state is not passed on, so such a button never looks latched. down is masked
        // with enabled because drawSwitchSurface picks its sunken gradient from down without
        // checking enabled itself.
        KlavorinHardwareStyle::drawSwitchSurface (g, area, KlavorinTheme::accent, 4.0f, false,
                                                  highlighted && enabled, down && enabled, enabled, false, true);
        return;
    }

    if (hasFlag (button, "tactileToggle"))
    {
        // The lit colour comes from findColour, so a single button can have its own. A disabled
        // toggle that is on keeps the sunken shading but loses the light, as drawSwitchSurface
        // lights a face only when it is enabled.
        KlavorinHardwareStyle::drawSwitchSurface (g, area, button.findColour (juce::TextButton::buttonOnColourId), 4.0f,
                                                  button.getToggleState(), highlighted && enabled, down && enabled,
                                                  enabled, true, false);
        return;
    }

    auto face = (highlighted || down) ? backgroundColour.brighter (0.1f) : backgroundColour;
    // A disabled button that is on moves 65% of the way to the raised surface colour, so 35% of
    // its given colour still hints at the state.
    if (! enabled && button.getToggleState())
        face = face.interpolatedWith (KlavorinTheme::surfaceRaised, 0.65f);

    g.setColour (face);
    g.fillRoundedRectangle (area, 4.0f);

    if (enabled && button.getToggleState())
        drawOnGlow (g, area, button.findColour (juce::TextButton::buttonOnColourId));

    // The outline comes last so that the glow does not tint it.
    g.setColour (KlavorinTheme::outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

// The button rectangle JUCE passes is ignored: the chevron sits at fixed distances from the right
// edge, whatever the box's width.
void KlavorinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                        int, int, int, int, juce::ComboBox& box)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    if (hidesArrow (box))
        return;

    // The integer division keeps the chevron on whole pixels. A box 100 wide and 25 high gives m =
    // 12: the arms start at (73, 10) and (87, 10) and meet at (80, 15).
    const auto m = static_cast<float> (height / 2);
    juce::Path chevron;
    chevron.startNewSubPath (w - 27.0f, m - 2.0f);
    chevron.lineTo (w - 20.0f, m + 3.0f);
    chevron.lineTo (w - 13.0f, m - 2.0f);

    // withAlphaByte replaces the arrow colour's own alpha: 0xe6 is about 90% for an enabled box,
    // 0x33 is 20% for a disabled one.
    g.setColour (withAlphaByte (box.findColour (juce::ComboBox::arrowColourId), box.isEnabled() ? 0xe6 : 0x33));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void KlavorinLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (! hidesArrow (box))
    {
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }

    // Without an arrow there is no room to reserve at the right, so centred text sits in the
    // middle of the whole box.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (juce::Font (13.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
}

void KlavorinLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label without a parent gives a null pointer here, and the cast then yields null too, so it
    // simply skips the hover panel.
    if (const auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
    {
        // The hover test works only if the label repaints when the mouse enters and leaves;
        // createSliderTextBox switches that on for these readouts.
        if (hasFlag (*slider, "soundReadout") && label.isEnabled() && label.isMouseOver() && ! label.isBeingEdited())
        {
            // The panel goes down before the label's background fill, so it shows through only
            // where that background colour is translucent.
            g.setColour (withAlphaByte (KlavorinTheme::surfaceRaised, 0xa6));
            g.fillRoundedRectangle (0.5f, 0.5f,
                                    juce::jmax (0.0f, static_cast<float> (label.getWidth()) - 1.0f),
                                    juce::jmax (0.0f, static_cast<float> (label.getHeight()) - 1.0f), 3.0f);
        }
    }

    // JUCE's label drawing, except that a one-line text too wide for the label is set
    // smaller rather than squeezed or cut.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    // While the label is being edited its text editor shows the text, so drawing it here as well
    // would double it.
    if (! label.isBeingEdited())
    {
        auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // An area 30 high with a 13-high font gives 2 lines, and one 20 high gives 1. Even an area
        // lower than the font counts as one line. Text that may wrap, or that holds line breaks,
        // keeps its font size and is left to drawFittedText.
        const int maxLines = std::max (1, (int) ((float) textArea.getHeight() / font.getHeight()));
        if (maxLines == 1 && ! label.getText().containsAnyOf ("\r\n"))
            font = fittedFont (font, label.getText(), (float) textArea.getWidth());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // fittedFont stops at a smallest height, so a very long text can still be too wide here;
        // the minimum horizontal scale then says how far it may be squeezed.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maxLines,
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // Uses the outline colour chosen in the branches above.
    g.drawRect (label.getLocalBounds());
}

// Returns the font unchanged if the text fits, otherwise a lower one. The smallest height is at
// most 75% of the starting height, so it always lies below the start: an 8-high font can go down
// to 6 even if minimumTextHeight is larger.
juce::Font KlavorinLookAndFeel::fittedFont (juce::Font font, const juce::String& text, float width)
{
    const auto trimmed = text.trim();
    // A font that starts small (a button drawn at a small window scale) may still give a quarter.
    const auto floor = std::min (minimumTextHeight, font.getHeight() * 0.75f);
    const auto natural = font.getStringWidthFloat (trimmed);
    // Besides text that fits, this catches empty text and an area without width, so the division
    // below has a positive divisor and the search has a width it can aim for.
    if (natural <= width || natural <= 0.0f || width <= 0.0f)
        return font;

    // Widths grow with the height: start from the proportional guess, then step down.
    auto height = std::max (floor, font.getHeight() * width / natural);
    // A 16-high font whose text measures 100 in a width of 80 starts at 12.8. If that is still too
    // wide, it tries 12.55, then 12.3, and so on.
    for (;;)
    {
        auto candidate = font.withHeight (height);
        // The second condition ends the loop: the max below lands exactly on the smallest height,
        // and that font is returned even if the text is still too wide.
        if (candidate.getStringWidthFloat (trimmed) <= width || height <= floor)
            return candidate;
        height = std::max (floor, height - 0.25f);
    }
}

void KlavorinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // JUCE's button text, on one line, set smaller when it does not fit. The margins follow
    // the keys' 4-pixel corners rather than JUCE's corners of half the button's height.
    constexpr int cornerSize = 4;
    const auto font = getTextButtonFont (button, button.getHeight());
    // The margin above and below is 30% of the height, capped at 4 pixels: 3 for a button 10 high,
    // 4 for one 24 high.
    const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A free side gets 2 + 4 / 2 = 4 pixels, a side joined to another button 2 + 4 / 4 = 3. The
    // cap at 60% of the font height keeps margins small on tiny buttons: a 5-high font allows 3.
    const int leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    if (textWidth <= 0)
        return;

    // The font is fitted to the same textWidth that the text is drawn into below; change the two
    // together.
    g.setFont (fittedFont (font, button.getButtonText(), (float) textWidth));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                      juce::Justification::centred, 1);
}

//==============================================================================
juce::AlertWindow* KlavorinLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                           const juce::String& button1, const juce::String& button2,
                                                           const juce::String& button3, juce::MessageBoxIconType iconType,
                                                           int numButtons, juce::Component* associatedComponent)
{
    // The buttons and their keys as JUCE's own message boxes have them.
    auto* window = new KlavorinAlertWindow (title, message, iconType, associatedComponent);

    if (numButtons == 1)
    {
        // Escape and Return both press the single button, and the result is 0 either way.
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }

    const juce::KeyPress firstLetter ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress secondLetter ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
    // With "Save" and "Skip" both letters would be s: the first button keeps it and the second is
    // left with an empty key press, so one key cannot mean two answers.
    if (firstLetter == secondLetter)
        secondLetter = juce::KeyPress();

    if (numButtons == 2)
    {
        // Return answers 1 and Escape answers 0, so 0 is the result of backing out.
        window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), firstLetter);
        window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), secondLetter);
    }
    else if (numButtons == 3)
    {
        // With three buttons the results are 1, 2 and 0 from first to last. Escape still gives 0,
        // but Return is not assigned to any of them.
        window->addButton (button1, 1, firstLetter);
        window->addButton (button2, 2, secondLetter);
        window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    // The window is handed over as a raw pointer, so the caller owns it.
    return window;
}

juce::Rectangle<int> KlavorinLookAndFeel::alertIconBounds (juce::Rectangle<int> windowBounds)
{
    // The window leaves an 80-pixel column at its left free of text for the icon.
    constexpr int column = 80, largest = 52, top = 26;
    // A window 150 high gets the full 52 pixels; one 70 high leaves 70 - 26 - 12 = 32. At a height
    // of 38 or less the size is 0 rather than negative.
    const int size = std::max (0, std::min ({ largest, column - 24, windowBounds.getHeight() - top - 12 }));
    // Centres the icon in the column: a 52-pixel icon starts 14 pixels from the window's left
    // edge.
    return { windowBounds.getX() + (column - size) / 2, windowBounds.getY() + top, size, size };
}

void KlavorinLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // Half of the 2-pixel stroke falls outside the window, so one pixel shows inside. The box
    // below is filled one pixel further in, and the clip keeps everything after it off that
    // border.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto iconArea = alertIconBounds (alert.getLocalBounds()).toFloat();
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;

        juce::Path icon;
        if (warning)
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
        else
            icon.addEllipse (iconArea);
        // Rounded before the sign is added, so that the corners of the glyph stay sharp.
        if (warning)
            icon = icon.createPathWithRoundedCorners (5.0f);

        // The sign is cut out of the shape.
        const auto sign = warning ? '!' : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        juce::GlyphArrangement glyphs;
        // A triangle is narrow at its top, so the sign moves down a quarter: a 52-pixel icon
        // leaves an area 39 high, and the font becomes 27.3 high instead of 36.4.
        const auto signArea = warning ? iconArea.withTrimmedTop (iconArea.getHeight() * 0.25f) : iconArea;
        glyphs.addFittedText (juce::Font (signArea.getHeight() * 0.7f, juce::Font::bold), juce::String::charToString (sign),
                              signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(),
                              juce::Justification::centred, 1);
        glyphs.createPath (icon);
        // The glyph was appended to the same path, so the even-odd rule turns it into a hole
        // through which the box's background shows.
        icon.setUsingNonZeroWinding (false);

        g.setColour (warning ? juce::Colour (0xffff6a3d).withAlpha (0.75f) : KlavorinTheme::accent.withAlpha (0.6f));
        g.fillPath (icon);
        // Must match the column width in alertIconBounds, or the text would run into the icon or
        // stand apart from it.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon, a window 400 wide gives text from x = 81 with a width of 318; without one it
    // starts at x = 1 and is 398 wide.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, 30, bounds.getWidth() - iconSpace,
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

juce::Label* KlavorinLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The standard label is built in either case. For a readout it serves as the template for
    // font, alignment and colours and is deleted on return.
    std::unique_ptr<juce::Label> standard (juce::LookAndFeel_V4::createSliderTextBox (slider));
    if (! hasFlag (slider, "soundReadout"))
        return standard.release();

    auto readout = std::make_unique<SoundReadoutLabel> (juce::String(), juce::String());
    readout->setFont (standard->getFont());
    readout->setJustificationType (standard->getJustificationType());
    readout->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    // The colours are fixed on the readout itself, so a later refreshTheme does not reach them;
    // the slider needs a new text box for that.
    for (const auto id : { static_cast<int> (juce::Label::textColourId),
                           static_cast<int> (juce::Label::backgroundColourId),
                           static_cast<int> (juce::Label::outlineColourId),
                           static_cast<int> (juce::TextEditor::textColourId),
                           static_cast<int> (juce::TextEditor::backgroundColourId),
                           static_cast<int> (juce::TextEditor::outlineColourId),
                           static_cast<int> (juce::TextEditor::highlightColourId) })
        readout->setColour (id, standard->findColour (id));

    // drawLabel passes this to drawFittedText, so a value still too wide at the smallest font may
    // shrink to 55% of its width.
    readout->setMinimumHorizontalScale (0.55f);
    readout->setBorderSize (juce::BorderSize<int> (0, 1, 0, 1));
    readout->setRepaintsOnMouseActivity (true);

    // These must follow the copying loop, since they replace the text editor background it has
    // just set.
    readout->setColour (juce::Label::backgroundWhenEditingColourId, KlavorinTheme::surfaceRaised);
    readout->setColour (juce::TextEditor::backgroundColourId, KlavorinTheme::surfaceRaised);
    readout->setColour (juce::Label::outlineWhenEditingColourId, withAlphaByte (KlavorinTheme::accent, 0xb2));
    readout->setColour (juce::TextEditor::focusedOutlineColourId, withAlphaByte (KlavorinTheme::accent, 0xb2));

    // The caller takes ownership of the label.
    return readout.release();
}

// Hands the wheel to the nearest enclosing viewport, so turning it over a readout scrolls the page
// and leaves the slider's value alone. Without such a viewport the movement has no effect.
void KlavorinLookAndFeel::SoundReadoutLabel::mouseWheelMove (const juce::MouseEvent& event,
                                                             const juce::MouseWheelDetails& wheel)
{
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* viewport = dynamic_cast<juce::Viewport*> (parent))
        {
            // The event's position is relative to the label and has to be converted to the
            // viewport's coordinates first.
            viewport->mouseWheelMove (event.getEventRelativeTo (viewport), wheel);
            return;
        }
    }
}

std::unique_ptr<juce::AccessibilityHandler> KlavorinLookAndFeel::SoundReadoutLabel::createAccessibilityHandler()
{
    // The ignored role keeps the label from appearing to screen readers as an element of its own.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
}

// Puts the full value first, which helps when the readout had to shrink or cut it. With the text
// "-6 dB" and a tooltip "Level", the result is "-6 dB" with "Level" on a second line.
juce::String KlavorinLookAndFeel::SoundReadoutLabel::getTooltip()
{
    const auto own = juce::Label::getTooltip();
    return own.isEmpty() ? getText() : getText() + "\n" + own;
}
