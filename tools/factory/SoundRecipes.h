#pragma once

#include "tools/factory/FactoryContent.h"

// Parametric drum recipes: each builds a complete sound from a few musical
// choices (pitch as a MIDI note, decay in seconds, colour in Hz).
namespace FactoryContent::Recipes
{

double noteToHz (double note);

Sound kick (double note, double decay, double punch, double punchDecay, double click);
Sound subKick (double note, double decay);
Sound snare (double note, double toneDecay, double noiseDecay, double snappy, double colour);
Sound clap (double centre, double decay, double spread);
Sound rim (double note, double decay);
Sound tom (double note, double decay, double punch);
Sound hatClosed (double decay, double tone);
Sound hatPedal (double decay, double tone);
Sound hatOpen (double decay, double tone);
Sound crash (double decay, double tone);
Sound ride (double decay, double bell);
Sound cowbell (double note, double decay);
Sound clave (double note);
Sound woodblock (double note);
Sound shaker (double decay);
Sound tambourine (double decay);
Sound conga (double note, double decay, double slap);
Sound bongo (double note);
Sound zap (double note, double sweep, double decay);
Sound noiseBurst (double decay, double colour, double sweep);
Sound snap();
Sound blip (double note, double decay);
Sound timpani (double note);
Sound metalHit (double note, double decay);

// Kit-wide voicing: applied to every pad after its recipe.
struct Character
{
    double drive = 0;        // added drive
    double tilt = 20000;     // low-pass ceiling over the whole kit
    double decayScale = 1;   // scales every decay
    double crush = 0;        // >0: noise colour ceiling (sample-and-hold grit)
    double velocity = 0.6;   // velocity to level
    double width = 1;        // scales the pads' pans
};

void applyCharacter (Sound& sound, const Character& character);

} // namespace FactoryContent::Recipes
