#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"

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

juce::Colour SoundControlsComponent::sequencerStepColour() const
{
    const auto found = skin.palette.find ("sequencerSteps");
    return found != skin.palette.end() ? juce::Colour (found->second) : KlavorinTheme::accent;
}
