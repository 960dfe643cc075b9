#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

namespace
{
bool hasFlag (const juce::Component& component, const char* property)
{
    return static_cast<bool> (component.getProperties().getWithDefault (property, false));
}

bool hidesArrow (const juce::ComboBox& box)
{
    return box.getComponentID() == "NoArrow" || hasFlag (box, "hideArrow");
}

juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}

// The soft ring and fill of a lit face, shared by the accent action button and flat toggles.
void drawOnGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    g.setColour (colour.brighter (0.35f).withMultipliedAlpha (0.2f));
    g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 1.5f);
    g.setColour (colour.brighter (0.38f).withMultipliedAlpha (0.16f));
    g.fillRoundedRectangle (area.reduced (1.5f), 3.0f);
}
} // namespace

KlavorinLookAndFeel::KlavorinLookAndFeel()
{
    refreshTheme();
}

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
    setColour (juce::TextButton::textColourOnId, backgroundBottom);
    setColour (juce::Label::textColourId, text);

    // Dark themes keep the scheme's white toggle text; the light theme needs dark text.
    const auto toggleColour = studioLight ? text
                                          : getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText);
    setColour (juce::ToggleButton::textColourId, toggleColour);
    setColour (juce::ToggleButton::tickColourId, toggleColour);
    setColour (juce::ToggleButton::tickDisabledColourId, withAlphaByte (toggleColour, 0x80));

    setColour (juce::PopupMenu::backgroundColourId, surfaceRaised);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, backgroundBottom);
}

void KlavorinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();

    if (button.getComponentID() == "presetPrimaryAction")
    {
        KlavorinHardwareStyle::drawSwitchSurface (g, area, KlavorinTheme::accent, 4.0f,
                                                  false, highlighted, down, enabled, false, true);
        if (! enabled)
            return;

        drawOnGlow (g, area, KlavorinTheme::accent);
        g.setColour (withAlphaByte (KlavorinTheme::accent, 0xbf));
        g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
        return;
    }

    if (hasFlag (button, "momentaryHardwareButton"))
    {
        KlavorinHardwareStyle::drawSwitchSurface (g, area, KlavorinTheme::accent, 4.0f, false,
                                                  highlighted && enabled, down && enabled, enabled, false, true);
        return;
    }

    if (hasFlag (button, "tactileToggle"))
    {
        KlavorinHardwareStyle::drawSwitchSurface (g, area, button.findColour (juce::TextButton::buttonOnColourId), 4.0f,
                                                  button.getToggleState(), highlighted && enabled, down && enabled,
                                                  enabled, true, false);
        return;
    }

    auto face = (highlighted || down) ? backgroundColour.brighter (0.1f) : backgroundColour;
    if (! enabled && button.getToggleState())
        face = face.interpolatedWith (KlavorinTheme::surfaceRaised, 0.65f);

    g.setColour (face);
    g.fillRoundedRectangle (area, 4.0f);

    if (enabled && button.getToggleState())
        drawOnGlow (g, area, button.findColour (juce::TextButton::buttonOnColourId));

    g.setColour (KlavorinTheme::outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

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

    const auto m = static_cast<float> (height / 2);
    juce::Path chevron;
    chevron.startNewSubPath (w - 27.0f, m - 2.0f);
    chevron.lineTo (w - 20.0f, m + 3.0f);
    chevron.lineTo (w - 13.0f, m - 2.0f);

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

    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (juce::Font (13.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
}

void KlavorinLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (const auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
    {
        if (hasFlag (*slider, "soundReadout") && label.isEnabled() && label.isMouseOver() && ! label.isBeingEdited())
        {
            g.setColour (withAlphaByte (KlavorinTheme::surfaceRaised, 0xa6));
            g.fillRoundedRectangle (0.5f, 0.5f,
                                    juce::jmax (0.0f, static_cast<float> (label.getWidth()) - 1.0f),
                                    juce::jmax (0.0f, static_cast<float> (label.getHeight()) - 1.0f), 3.0f);
        }
    }

    juce::LookAndFeel_V2::drawLabel (g, label);
}

juce::Label* KlavorinLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    std::unique_ptr<juce::Label> standard (juce::LookAndFeel_V4::createSliderTextBox (slider));
    if (! hasFlag (slider, "soundReadout"))
        return standard.release();

    auto readout = std::make_unique<SoundReadoutLabel> (juce::String(), juce::String());
    readout->setFont (standard->getFont());
    readout->setJustificationType (standard->getJustificationType());
    readout->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    for (const auto id : { static_cast<int> (juce::Label::textColourId),
                           static_cast<int> (juce::Label::backgroundColourId),
                           static_cast<int> (juce::Label::outlineColourId),
                           static_cast<int> (juce::TextEditor::textColourId),
                           static_cast<int> (juce::TextEditor::backgroundColourId),
                           static_cast<int> (juce::TextEditor::outlineColourId),
                           static_cast<int> (juce::TextEditor::highlightColourId) })
        readout->setColour (id, standard->findColour (id));

    readout->setMinimumHorizontalScale (0.55f);
    readout->setBorderSize (juce::BorderSize<int> (0, 1, 0, 1));
    readout->setRepaintsOnMouseActivity (true);

    readout->setColour (juce::Label::backgroundWhenEditingColourId, KlavorinTheme::surfaceRaised);
    readout->setColour (juce::TextEditor::backgroundColourId, KlavorinTheme::surfaceRaised);
    readout->setColour (juce::Label::outlineWhenEditingColourId, withAlphaByte (KlavorinTheme::accent, 0xb2));
    readout->setColour (juce::TextEditor::focusedOutlineColourId, withAlphaByte (KlavorinTheme::accent, 0xb2));

    return readout.release();
}

void KlavorinLookAndFeel::SoundReadoutLabel::mouseWheelMove (const juce::MouseEvent& event,
                                                             const juce::MouseWheelDetails& wheel)
{
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* viewport = dynamic_cast<juce::Viewport*> (parent))
        {
            viewport->mouseWheelMove (event.getEventRelativeTo (viewport), wheel);
            return;
        }
    }
}

std::unique_ptr<juce::AccessibilityHandler> KlavorinLookAndFeel::SoundReadoutLabel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
}

juce::String KlavorinLookAndFeel::SoundReadoutLabel::getTooltip()
{
    const auto own = juce::Label::getTooltip();
    return own.isEmpty() ? getText() : getText() + "\n" + own;
}
