/*
 * Turns the skin's palette into the colours the sound panel draws with. applySkinTheme copies the
 * skin's overrides into the shared KlavorinTheme values, then applySectionPalette tints controls
 * and displays by section, asking sectionColour for each tint. An edit in the palette window
 * arrives in changeListenerCallback, which stores it, saves the skin and applies the theme again.
 * The theme values have to be written first, since the section tints fall back on them and are
 * mixed with them.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"
#include "ui/sound/SoundPanelDisplays.h"

// Several names share one role, and a name that matches nothing falls to synthesis. The skin's
// colour for the role wins over the built-in one: "EQ" is lowered to "eq", takes the role finish
// and gives 0xffaaa0f6 when the skin has no finish entry.
juce::Colour SoundControlsComponent::sectionColour (const juce::String& key) const
{
    const auto name = key.toLowerCase();

    juce::String role { "synthesis" };
    auto builtIn = KlavorinTheme::accent;
    if (name == "velocity")
    {
        role = "velocity";
        builtIn = juce::Colour (0xff5ec9ff);
    }
    else if (name == "dispersion")
    {
        role = "dispersion";
        builtIn = juce::Colour (0xff49d6c5);
    }
    else if (name == "resonators" || name.startsWith ("resonator "))
    {
        role = "resonators";
        builtIn = juce::Colour (0xff91dc72);
    }
    else if (name == "finish" || name == "dist" || name == "eq" || name == "output" || name == "scope")
    {
        role = "finish";
        builtIn = juce::Colour (0xffaaa0f6);
    }

    const auto found = skin.palette.find (role);
    return found != skin.palette.end() ? juce::Colour (found->second) : builtIn;
}

// Falls back to the accent just as paletteRoleColour does, so the picker and the steps agree while
// the skin has no entry.
juce::Colour SoundControlsComponent::sequencerStepColour() const
{
    const auto found = skin.palette.find ("sequencerSteps");
    return found != skin.palette.end() ? juce::Colour (found->second) : KlavorinTheme::accent;
}

//==============================================================================
void SoundControlsComponent::applySkinTheme()
{
    // Set before applySectionPalette runs, because its display tints depend on this flag.
    KlavorinTheme::studioLight = skin.theme == "Studio Light";

    // Section roles and sequencerSteps are absent because they are looked up in the skin directly.
    // A role the skin lacks keeps the value KlavorinTheme already holds.
    const std::pair<const char*, juce::Colour*> roles[] = {
        { "backgroundTop", &KlavorinTheme::backgroundTop }, { "backgroundBottom", &KlavorinTheme::backgroundBottom },
        { "header", &KlavorinTheme::header }, { "surface", &KlavorinTheme::surface },
        { "surfaceRaised", &KlavorinTheme::surfaceRaised }, { "display", &KlavorinTheme::display },
        { "displayGrid", &KlavorinTheme::displayGrid }, { "outline", &KlavorinTheme::outline },
        { "text", &KlavorinTheme::text }, { "mutedText", &KlavorinTheme::mutedText },
        { "accent", &KlavorinTheme::accent }, { "padFlashLow", &KlavorinTheme::padFlashLow },
        { "padFlashHigh", &KlavorinTheme::padFlashHigh },
    };
    for (const auto& [role, colour] : roles)
        if (const auto found = skin.palette.find (role); found != skin.palette.end())
            *colour = juce::Colour (found->second);

    lookAndFeel.refreshTheme();
    applySectionPalette();
    sendLookAndFeelChange();
    repaint();
}

void SoundControlsComponent::applySectionPalette()
{
    for (const auto& [control, frame] : controlFrames)
    {
        if (control == nullptr)
            continue;

        // A control's own section entry takes precedence over the frame it is listed with.
        const auto section = controlSections.find (control);
        const auto tint = sectionColour (section != controlSections.end() ? section->second : frame);

        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            slider->setColour (juce::Slider::rotarySliderFillColourId, tint);
            slider->setColour (juce::Slider::thumbColourId, tint);
            // Moves the outline 18 percent of the way to the tint: for opaque colours, a channel
            // of 40 against a tint of 140 ends near 58.
            slider->setColour (juce::Slider::rotarySliderOutlineColourId, KlavorinTheme::outline.interpolatedWith (tint, 0.18f));
            slider->setColour (juce::Slider::textBoxTextColourId, KlavorinTheme::text);
            slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
            slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        }
        else if (auto* comboBox = dynamic_cast<juce::ComboBox*> (control))
        {
            comboBox->setColour (juce::ComboBox::arrowColourId, tint);
            comboBox->setColour (juce::ComboBox::outlineColourId, KlavorinTheme::outline.interpolatedWith (tint, 0.2f));
        }
        else if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            button->setColour (juce::TextButton::buttonOnColourId, tint);
        }
    }

    // The light theme darkens the display tints, keeping their alpha.
    const auto displayTint = [] (juce::Colour colour)
    {
        if (! KlavorinTheme::studioLight)
            return colour;
        // The casts below drop the fraction, so the built-in finish colour 170, 160, 246 becomes
        // 125, 118, 182.
        constexpr float scale = 20.0f / 27.0f;
        return juce::Colour ((juce::uint8) (colour.getRed() * scale), (juce::uint8) (colour.getGreen() * scale),
                             (juce::uint8) (colour.getBlue() * scale), colour.getAlpha());
    };

    const auto synthesis = displayTint (sectionColour ("synthesis"));
    const auto finish = displayTint (sectionColour ("finish"));
    // The displays are used without a null check, so they must exist before this method is called.
    oscEnvelopeDisplay->colour = synthesis;
    noiseEnvelopeDisplay->colour = synthesis;
    pitchEnvelopeDisplay->colour = synthesis;
    waveformDisplay->colour = synthesis;
    filterDisplay->colour = synthesis;
    eqDisplay->colour = finish;
    scopeDisplay->colour = finish;
}

void SoundControlsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    // With no role chosen there is no key to store the colour under.
    if (selectedPaletteRole.isEmpty() || selector == nullptr)
        return;

    // The selector itself gives an opaque colour unless it shows an alpha channel.
    skin.palette[selectedPaletteRole] = selector->getCurrentColour().getARGB();
    // Comes after the palette entry is written, so the saved skin and the theme applied next both
    // hold the edit.
    skin.save();
    applySkinTheme();
    if (onPaletteChanged)
        onPaletteChanged();
    repaint();
}
