#pragma once

#include <JuceHeader.h>

// What part a sound plays in a groove, judged from its name.
enum class DrumRole
{
    kick = 0,
    snare = 1,
    clap = 2,
    rim = 3,
    closedHat = 4,
    openHat = 5,
    ride = 6,
    crash = 7,
    tom = 8,
    other = 9
};

// Whole words of the name before any " - " decide; "Kick 2" is a kick, "Kicker" is not.
DrumRole drumRoleForName (const juce::String& name);
