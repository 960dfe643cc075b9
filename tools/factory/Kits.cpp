/*
 * Builds the whole list of factory kits as data, with the sounds themselves coming from the recipe
 * functions. A pad starts as a recipe call, is adjusted by chained settings or the small helpers
 * here, and is named by P. K then applies one Character across the kit's pads and files them under
 * a category. The Junk kit skips K and takes its pads from the junk sample functions. Level
 * setting comes last, over the finished list, so a kit has to be added before that call to be
 * included.
 */
#include "tools/factory/SoundRecipes.h"

namespace FactoryContent
{
namespace
{
using namespace Recipes;

// The empty braces leave the pad's second member at its default. Both arguments are taken by value
// and moved in, so a temporary Sound from a recipe chain is not copied again here.
Pad P (std::string name, Sound s) { return { std::move (name), {}, std::move (s) }; }

// The pads arrive complete with their own drive, filters and levels, because arguments are
// evaluated before the call; the Character is therefore applied on top of those settings. Watch
// the order: K takes the voicing text before the pads, while Kit stores the pads before the
// voicing.
Kit K (std::string category, std::string name, std::string voicing, Character c, std::vector<Pad> pads)
{
    // By reference, so the Character changes the pads that go into the kit and not copies of them.
    for (auto& p : pads)
        applyCharacter (p.sound, c);
    return { std::move (category), std::move (name), std::move (pads), std::move (voicing) };
}

// Toms sit from the drummer's seat: floor tom right, high tom left.
Sound lowTom (Sound s) { return s.panned (0.3); }
// Mirror image of lowTom. Both wrappers only set the pan, so they also serve for congas, zaps and
// metal hits that take a tom's place; a middle tom is left unwrapped and keeps its recipe's
// position.
Sound highTom (Sound s) { return s.panned (-0.3); }

// Applied around a finished recipe, so it replaces the waveform and the three envelope shapes the
// recipe chose. Settings chained after it win, which is how the 8-Bit kit sets its own lowpass and
// pitch envelope time. Colour goes straight to crush.
Sound chip (Sound s, double colour)
{
    s.wave (3).crush (colour).set ("oscShape", 0).set ("noiseShape", 0).set ("pitchEnvShape", 0);
    return s;
}

// Touches one parameter only; waveform, envelopes and filters stay as the recipe made them, so it
// can wrap drums and metals alike.
Sound fm (Sound s, double amount) { return s.set ("xModAmount", amount); }

// Always starts from the closed-hat recipe with a fixed second argument of 3000; colour goes to
// crush instead. Open or closed is a matter of decay: the 8-Bit kit uses 0.03 for one and 0.22 for
// the other, and sets the choke group of the open hat itself.
Sound chipHat (double decay, double colour)
{
    Sound s = hatClosed (decay, 3000);
    s.mix (1).crush (colour).set ("noiseShape", 0);
    return s;
}

// Swaps the usual proportions of a noise hit: the burst is only 0.05 long while the attack takes
// the whole requested length. With length 1.0 the noise climbs for that long and is then gone
// almost at once.
Sound reverseSwell (double length)
{
    Sound s = noiseBurst (0.05, 14000, -0.4);
    s.set ("noiseAttack", length).set ("noiseShape", 30).set ("filterEnvAmount", 0.7).level (0.5);
    return s;
}

// Fixes everything but the note, so the kits that use it differ only in tuning: 56 in Electro and
// KV-SOS, 57 in Electro Boogie. The waveform, pitch envelope amount and highpass are set after the
// recipe and override it.
Sound eightOhEightSnare (double note)
{
    Sound s = snare (note, 0.12, 0.2, 0.55, 13000);
    s.wave (0).set ("pitchEnvAmount", 3).highpass (180);
    return s;
}

// Only note and decay are left open, so the kits sharing this kick keep the same attack and differ
// in tuning, length and what they chain on.
Sound nineOhNineKick (double note, double decay) { return kick (note, decay, 30, 0.035, 0.6); }
// Same idea with a smaller third and fifth argument, a changed oscillator shape and a 3000
// lowpass. Trap shows how to vary it further: its pitch envelope settings are chained after the
// call and replace the ones made here.
Sound eightOhEightKick (double note, double decay) { return kick (note, decay, 9, 0.03, 0.15).set ("oscShape", -8).lowpass (3000); }

// The closed and open versions share mix, pitch and tone and differ in recipe and decay. Change
// both together, or the pair stops sounding like one instrument.
Sound cluster808Hat (double decay) { return hatClosed (decay, 6500).mix (0.35).pitch (78); }
Sound cluster808Open (double decay) { return hatOpen (decay, 6500).mix (0.35).pitch (78); }

} // namespace

// Builds the list afresh on each call. Kits appear in the order they are pushed, grouped by
// category, and pads in the order they are written. In the drum kits that order follows the
// General MIDI drum map for its first eleven steps: kick, side stick, snare, clap, second snare,
// low tom, closed hat, and so on up to the open hat. Other instruments may stand in a place, but
// the closed hat is always the seventh pad.
std::vector<Kit> buildKits()
{
    std::vector<Kit> kits;
    // Shared by several kits, so a change to this or the next Character is heard in all that pass
    // it. Fields are filled by position.
    const Character acoustic { 0, 20000, 1, 0, 0.75, 1 };
    // Differs from the acoustic one only in the last two values, 0.55 and 0.8 against 0.75 and 1.
    const Character electronic { 0, 20000, 1, 0, 0.55, 0.8 };

    // ---------------------------------------------------------------- Acoustic
    kits.push_back (K ("Acoustic", "Blacktop", "rock kit on tarmac: short punchy kick with beater click, cracking 55 snare, toms 41/48/53, tight hats",
        acoustic, {
        P ("Kick", kick (38, 0.45, 18, 0.04, 0.5).drive (1)),
        P ("Sidestick", rim (77, 0.05)),
        P ("Snare", snare (55, 0.14, 0.26, 0.62, 11000).drive (1.5)),
        P ("Clap", clap (1200, 0.22, 0.45)),
        P ("Snare Accent", snare (57, 0.1, 0.2, 0.55, 14000).drive (3).eq (3000, 4, 1)),
        P ("Floor Tom", lowTom (tom (41, 0.7, 6))),
        P ("Hat Closed", hatClosed (0.06, 7500)),
        P ("Rack Tom", tom (48, 0.5, 6)),
        P ("Hat Pedal", hatPedal (0.07, 7000)),
        P ("High Tom", highTom (tom (53, 0.4, 6))),
        P ("Hat Open", hatOpen (0.45, 7000)),
        P ("Crash", crash (1.8, 3500)) }));

    // The two kicks share note and tone but differ slightly in decay, 0.26 against 0.25, and sit
    // 0.05 to either side of centre, so fast alternating hits do not repeat one identical sound.
    // The toms climb by six semitones, 40, 46 and 52.
    kits.push_back (K ("Acoustic", "Doublekick", "metal kit: two clicky 40 kicks for double bass runs, dry snare, ride on the open-hat pad, china on the clap pad",
        acoustic, {
        P ("Kick", kick (40, 0.26, 20, 0.02, 0.9).eq (3500, 6, 1.5).panned (-0.05)),
        P ("Kick 2", kick (40, 0.25, 20, 0.02, 0.9).eq (3500, 6, 1.5).panned (0.05)),
        P ("Snare", snare (57, 0.12, 0.22, 0.6, 12000).drive (2)),
        P ("China", crash (1.2, 2200).bandpass (4500, 1.5).drive (2)),
        P ("Snare Ghost", snare (57, 0.08, 0.14, 0.6, 12000).level (0.45)),
        P ("Floor Tom", lowTom (tom (40, 0.65, 8))),
        P ("Hat Closed", hatClosed (0.05, 8000)),
        P ("Rack Tom", tom (46, 0.5, 8)),
        P ("Hat Pedal", hatPedal (0.06, 7500)),
        P ("High Tom", highTom (tom (52, 0.4, 8))),
        P ("Ride", ride (2.2, 0.4)),
        P ("Crash", crash (1.6, 3800)) }));

    // Uses its own Character because the dullness and dirt belong to the whole kit; no pad sets
    // drive or a filter itself. Decays are longer than in Blacktop, 0.6 against 0.45 for both the
    // kick and the open hat, and the toms are five semitones apart.
    kits.push_back (K ("Acoustic", "Garage", "loose garage rock kit: boomy kick, ringing snare, slightly dull and driven, trashy cymbals",
        Character { 2, 12000, 1.2, 0, 0.75, 1 }, {
        P ("Kick", kick (36, 0.6, 14, 0.05, 0.35)),
        P ("Rim", rim (74, 0.06)),
        P ("Snare", snare (52, 0.2, 0.34, 0.58, 9000)),
        P ("Clap", clap (1000, 0.26, 0.5)),
        P ("Snare 2", snare (50, 0.22, 0.4, 0.55, 8000)),
        P ("Floor Tom", lowTom (tom (40, 0.8, 5))),
        P ("Hat Closed", hatClosed (0.08, 6000)),
        P ("Rack Tom", tom (45, 0.6, 5)),
        P ("Hat Pedal", hatPedal (0.09, 6000)),
        P ("High Tom", highTom (tom (50, 0.5, 5))),
        P ("Hat Open", hatOpen (0.6, 6000)),
        P ("Crash", crash (2.2, 2800)) }));

    // The brushes depend on the noise attack: 0.012 softens the front of the brushed snare, and
    // the swirl, made from a shaker, takes ten times as long at 0.12. Several pads are turned down
    // one by one, the hat and crash to 0.45, so the balance inside the kit is set here.
    kits.push_back (K ("Acoustic", "Jazz Room", "small bop kit in a room: high-tuned 45 kick, brushed snare, cross stick, toms 50/55/60, a ride on the open-hat pad",
        Character { 0, 16000, 1, 0, 0.85, 1 }, {
        P ("Kick", kick (45, 0.35, 7, 0.03, 0.25).level (0.7)),
        P ("Cross Stick", rim (79, 0.045)),
        P ("Snare Brush", snare (57, 0.06, 0.32, 0.8, 7000).set ("noiseAttack", 0.012).set ("noiseShape", 0)),
        P ("Snare Brush Swirl", shaker (0.45).set ("noiseAttack", 0.12).bandpass (3500, 0.8).level (0.6)),
        P ("Snare", snare (58, 0.12, 0.18, 0.55, 10000).level (0.65)),
        P ("Floor Tom", lowTom (tom (50, 0.6, 3))),
        P ("Hat Closed", hatClosed (0.05, 6000).level (0.45)),
        P ("Rack Tom", tom (55, 0.45, 3)),
        P ("Hat Pedal", hatPedal (0.08, 5500)),
        P ("High Tom", highTom (tom (60, 0.35, 3))),
        P ("Ride", ride (3.0, 0.3)),
        P ("Crash", crash (2.4, 3000).level (0.45)) }));

    // The comb is switched on by hand for two pads, the Tin Snare and the Floor Tom, by setting
    // its bypass to 0 along with a mix; set both when adding it elsewhere. The snare's lambda is
    // called on the spot by its trailing parentheses, so P receives a Sound and not a function.
    kits.push_back (K ("Acoustic", "Tin Roof", "thin, trashy kit under a tin roof: metallic resonances on snare and toms, rattling hats",
        acoustic, {
        P ("Kick", kick (41, 0.3, 12, 0.03, 0.6).eq (400, -4, 1)),
        P ("Rim", metalHit (82, 0.12)),
        P ("Tin Snare", [] { Sound s = snare (60, 0.1, 0.22, 0.7, 15000); s.set ("metalCombBypass", 0).set ("metalCombMix", 0.3); return s; }()),
        P ("Clap", clap (1500, 0.2, 0.35)),
        P ("Snare 2", snare (62, 0.08, 0.16, 0.7, 16000)),
        P ("Floor Tom", lowTom (tom (45, 0.45, 4).set ("metalCombBypass", 0).set ("metalCombMix", 0.2))),
        P ("Hat Closed", hatClosed (0.05, 9000)),
        P ("Rack Tom", tom (50, 0.35, 4)),
        P ("Hat Pedal", hatPedal (0.06, 8500)),
        P ("High Tom", highTom (tom (55, 0.3, 4))),
        P ("Hat Open", hatOpen (0.35, 9000)),
        P ("Crash", crash (1.2, 5000)) }));

    // -------------------------------------------------------------- Electronic
    kits.push_back (K ("Electronic", "8-Bit", "chip drums: square-wave kick and toms with stepped linear sweeps, sample-and-hold noise snare and hats, no filters",
        Character { 0, 20000, 1, 0, 0.4, 0.6 }, {
        P ("Kick", chip (kick (33, 0.18, 36, 0.07, 0), 3000)),
        P ("Blip", chip (blip (84, 0.05), 4000)),
        P ("Snare", chip (snare (57, 0.08, 0.16, 0.75, 5000), 5000).lowpass (20000)),
        P ("Clap", chip (clap (2000, 0.12, 0.3), 6000).lowpass (20000)),
        P ("Noise Snare", chip (noiseBurst (0.12, 4000, 0), 4000).lowpass (20000)),
        P ("Tom Low", lowTom (chip (tom (45, 0.25, 12), 3000).set ("pitchEnvDecay", 0.2).lowpass (20000))),
        P ("Hat Closed", chipHat (0.03, 11000)),
        P ("Tom Mid", chip (tom (52, 0.22, 12), 3000).set ("pitchEnvDecay", 0.18).lowpass (20000)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (chip (tom (59, 0.2, 12), 3000).set ("pitchEnvDecay", 0.16).lowpass (20000))),
        P ("Hat Open", chipHat (0.22, 12000).set ("chokeGroup", 1)),
        P ("Crash", [] { Sound s = crash (0.9, 5000); s.mix (1).crush (7000).set ("noiseShape", 0).set ("metalCombBypass", 1); return s; }()) }));

    // Congas at 55 and 62 and a bongo at 69 take the three tom places, each seven semitones above
    // the last. The pan wrappers still put the lowest on the right and the highest on the left.
    kits.push_back (K ("Electronic", "Broken Beat", "West London broken beat: round kick, tight snappy snare, congas and bongo where the toms sit, shaker",
        electronic, {
        P ("Kick", kick (40, 0.4, 14, 0.035, 0.35)),
        P ("Rimshot", rim (76, 0.06).drive (2)),
        P ("Snare", snare (58, 0.1, 0.16, 0.62, 12000)),
        P ("Tambourine", tambourine (0.2)),
        P ("Snare 2", snare (61, 0.07, 0.12, 0.65, 13000).level (0.55)),
        P ("Conga Low", lowTom (conga (55, 0.35, 0))),
        P ("Hat Closed", hatClosed (0.04, 8500)),
        P ("Conga High", conga (62, 0.25, 0)),
        P ("Shaker", shaker (0.09)),
        P ("Bongo", highTom (bongo (69))),
        P ("Hat Open", hatOpen (0.3, 8500)),
        P ("Ride", ride (1.8, 0.5)) }));

    // No pad here sets drive, so the clipping comes from the Character and reaches every voice
    // equally. The click is a blip with its waveform replaced after the recipe. Rim 2, Kick 2 and
    // Ride are the same calls as in Overdrive and differ only through the Character.
    kits.push_back (K ("Electronic", "Clip", "hard digital clipping on every voice: square-edged kick, crunchy snare and clicks",
        Character { 8, 20000, 0.8, 0, 0.45, 0.8 }, {
        P ("Kick", kick (38, 0.3, 24, 0.03, 0.7)),
        P ("Click", blip (96, 0.01).wave (2)),
        P ("Snare", snare (56, 0.1, 0.18, 0.6, 14000)),
        P ("Clap", clap (1600, 0.16, 0.3)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.03, 9000)),
        P ("Tom Mid", tom (48, 0.25, 10)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (53, 0.2, 10))),
        P ("Hat Open", hatOpen (0.2, 9000)),
        P ("Crash", crash (1.0, 4000)) }));

    // Shares the electronic Character, so the extra weight is added pad by pad: drive 2 on the
    // kick, 4 on the snare and 3 on the second snare. A second kick takes the low tom's place,
    // leaving toms at 50 and 56, and two rides replace the pedal hat and crash.
    kits.push_back (K ("Electronic", "Drum and Bass Jump Up", "jump-up DnB: tight punchy kick, loud driven 58 snare crack, second kick, bright short hats",
        electronic, {
        P ("Kick", kick (40, 0.3, 26, 0.03, 0.7).drive (2)),
        P ("Rim", rim (78, 0.04)),
        P ("Snare", snare (58, 0.12, 0.22, 0.62, 15000).drive (4)),
        P ("Clap", clap (1500, 0.2, 0.4)),
        P ("Snare 2", snare (62, 0.08, 0.14, 0.7, 16000).drive (3)),
        P ("Kick 2", kick (36, 0.5, 18, 0.05, 0.3)),
        P ("Hat Closed", hatClosed (0.035, 9500)),
        P ("Tom Mid", tom (50, 0.3, 12)),
        P ("Ride Bell", ride (0.9, 0.9)),
        P ("Tom High", highTom (tom (56, 0.25, 12))),
        P ("Hat Open", hatOpen (0.25, 9500)),
        P ("Ride", ride (1.6, 0.6)) }));

    // The ghost snare is the main snare's recipe two semitones up, at 56, with both lengths cut to
    // about half and the level at 0.4. If the main snare is retuned, move the ghost with it. Toms
    // are at 43, 48 and 53.
    kits.push_back (K ("Electronic", "Drum and Bass Roller", "rolling DnB: deep kick, fat 54 snare, ghost snare, shaker and rides for the shuffle",
        electronic, {
        P ("Kick", kick (37, 0.45, 20, 0.04, 0.45)),
        P ("Rim", rim (75, 0.05)),
        P ("Snare", snare (54, 0.16, 0.28, 0.58, 12000).drive (1.5)),
        P ("Tambourine", tambourine (0.22)),
        P ("Snare Ghost", snare (56, 0.08, 0.12, 0.62, 12000).level (0.4)),
        P ("Tom Low", lowTom (tom (43, 0.5, 8))),
        P ("Hat Closed", hatClosed (0.04, 8000)),
        P ("Tom Mid", tom (48, 0.4, 8)),
        P ("Shaker", shaker (0.1)),
        P ("Tom High", highTom (tom (53, 0.35, 8))),
        P ("Hat Open", hatOpen (0.35, 8000)),
        P ("Ride", ride (2.0, 0.35)) }));

    // The sub kick stands in the low tom's place but is not wrapped in lowTom, so it is not moved
    // to the right as a tom would be. The conga in the high tom's place is wrapped and goes left.
    kits.push_back (K ("Electronic", "Dubstep Deep", "deep dubstep: long sub kick at 31, huge slow snare, sub kick on the low tom, dark hats",
        Character { 0, 14000, 1, 0, 0.55, 0.8 }, {
        P ("Kick", kick (33, 0.7, 20, 0.05, 0.3)),
        P ("Rim", rim (72, 0.06)),
        P ("Snare", snare (52, 0.2, 0.55, 0.6, 9000).drive (1)),
        P ("Clap", clap (900, 0.4, 0.55)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Sub Kick", subKick (28, 1.4)),
        P ("Hat Closed", hatClosed (0.05, 7000)),
        P ("Tom Mid", tom (45, 0.6, 10)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Perc", highTom (conga (62, 0.2, 0.3))),
        P ("Hat Open", hatOpen (0.5, 7000)),
        P ("Crash", crash (2.5, 2500)) }));

    // Drive is set per pad, from 3 on the sub kick to 8 on the snare and noise hit, and the
    // Character comes on top of that. The downlifter is an ordinary zap made long: 0.9 as its last
    // argument, where the Psytrance zaps use 0.1 or less.
    kits.push_back (K ("Electronic", "Dubstep Impact", "distorted dubstep: clipped kick and snare, metallic impact, downlifter",
        Character { 3, 20000, 1, 0, 0.5, 0.8 }, {
        P ("Kick", kick (35, 0.5, 30, 0.04, 0.6).drive (6)),
        P ("Rim", metalHit (80, 0.15)),
        P ("Snare", snare (53, 0.18, 0.4, 0.6, 14000).drive (8)),
        P ("Clap", clap (1400, 0.3, 0.5).drive (4)),
        P ("Noise Hit", noiseBurst (0.3, 12000, -0.5).drive (8)),
        P ("Sub Kick", subKick (29, 1.2).drive (3)),
        P ("Hat Closed", hatClosed (0.04, 9000)),
        P ("Impact", noiseBurst (1.2, 9000, -0.6).drive (6).set ("noiseShape", -25)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Downlifter", zap (70, 24, 0.9)),
        P ("Hat Open", hatOpen (0.4, 9000)),
        P ("Crash", crash (2.0, 3000)) }));

    // The gated effect comes from positive noise shapes, 20 on the snare and 30 on the second one:
    // the noise holds up and then drops, as the late-falling oscillator curve does for the junk
    // samples. Lowering them towards 0 loses the gate.
    kits.push_back (K ("Electronic", "EBM", "electronic body music: stiff driven kick, gated noise snare, clanking metal, mechanical hats",
        Character { 2, 16000, 0.9, 0, 0.4, 0.7 }, {
        P ("Kick", kick (38, 0.3, 22, 0.03, 0.6).drive (5)),
        P ("Clank", metalHit (76, 0.2)),
        P ("Snare", snare (55, 0.1, 0.25, 0.75, 16000).set ("noiseShape", 20)),
        P ("Block", woodblock (80)),
        P ("Snare 2", noiseBurst (0.2, 10000, 0.5).set ("noiseShape", 30).level (0.6)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.03, 9000)),
        P ("Tom Mid", tom (47, 0.3, 14)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (52, 0.25, 14))),
        P ("Hat Open", hatOpen (0.25, 9000)),
        P ("Crash", crash (1.4, 3500)) }));

    // The kick, snare and both hats come from the shared helpers, so a change there is also heard
    // in KV-SOS and Electro Boogie. The toms, at 45, 50 and 55, get their slow sweep from a pitch
    // envelope decay of 0.3 set after the recipe.
    kits.push_back (K ("Electronic", "Electro", "808-style electro: long booming kick, two-tone snare, clap, cowbell, sweeping sine toms, cluster hats",
        electronic, {
        P ("Kick", eightOhEightKick (34, 0.9)),
        P ("Cowbell", cowbell (77, 0.25)),
        P ("Snare", eightOhEightSnare (56)),
        P ("Clap", clap (1100, 0.3, 0.4)),
        P ("Laser", zap (88, 30, 0.15)),
        P ("Tom Low", lowTom (tom (45, 0.5, 4).set ("pitchEnvDecay", 0.3))),
        P ("Hat Closed", cluster808Hat (0.05)),
        P ("Tom Mid", tom (50, 0.45, 4).set ("pitchEnvDecay", 0.3)),
        P ("Cymbal", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (55, 0.4, 4).set ("pitchEnvDecay", 0.3))),
        P ("Hat Open", cluster808Open (0.4)),
        P ("Crash", crash (1.6, 3500)) }));

    // All twelve pads go through fm, so a new pad needs wrapping as well to belong here. The
    // amount stays at 0.15 to 0.2 for the kick and toms and rises to 0.5 on the Glass Snare. The
    // rim also switches the comb on, with bypass 0 and a mix of 0.4.
    kits.push_back (K ("Electronic", "FM Glass", "glassy FM percussion: noise-modulated sine kick and toms, bell-like rim and clave, shimmering metals",
        electronic, {
        P ("Kick", fm (kick (38, 0.4, 20, 0.04, 0.1), 0.15)),
        P ("Glass Rim", fm (rim (86, 0.12), 0.4).set ("metalCombBypass", 0).set ("metalCombMix", 0.4)),
        P ("Snare", fm (snare (60, 0.15, 0.18, 0.5, 14000), 0.3)),
        P ("Glass Block", fm (woodblock (86), 0.3)),
        P ("Glass Snare", fm (snare (64, 0.2, 0.12, 0.4, 16000), 0.5)),
        P ("Tom Low", lowTom (fm (tom (48, 0.5, 5), 0.2))),
        P ("Hat Closed", fm (hatClosed (0.04, 9000), 0.3)),
        P ("Tom Mid", fm (tom (53, 0.45, 5), 0.2)),
        P ("Glass Clave", fm (clave (91), 0.35)),
        P ("Tom High", highTom (fm (tom (58, 0.4, 5), 0.2))),
        P ("Hat Open", fm (hatOpen (0.4, 9000), 0.3)),
        P ("Glass Bell", fm (metalHit (88, 0.9), 0.2)) }));

    // The kick carries a drive of 16, and its level is pulled back to 0.75 at the end of the
    // chain. Kick Tail is a layer to play along with it: longer at 0.9, driven to 20 and lowpassed
    // at 1800, with the recipe's last argument at 0. The riser takes the high tom's place without
    // being panned.
    kits.push_back (K ("Electronic", "Hardstyle", "hardstyle: heavily distorted kick with a long pitched tail, kick tail layer, huge clap, riser",
        Character { 0, 20000, 1, 0, 0.45, 0.8 }, {
        P ("Kick", kick (36, 0.65, 42, 0.09, 0.7).drive (16).eq (120, 4, 0.8).level (0.75)),
        P ("Rim", rim (78, 0.05)),
        P ("Snare", snare (57, 0.14, 0.3, 0.62, 14000).drive (3)),
        P ("Clap", clap (1300, 0.35, 0.55).drive (2)),
        P ("Snare 2", snare (60, 0.1, 0.2, 0.66, 15000)),
        P ("Kick Tail", kick (36, 0.9, 4, 0.2, 0).drive (20).lowpass (1800)),
        P ("Hat Closed", hatClosed (0.04, 9000)),
        P ("Tom Mid", tom (48, 0.4, 14)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Riser", reverseSwell (1.0)),
        P ("Hat Open", hatOpen (0.3, 9000)),
        P ("Crash", crash (2.2, 3500)) }));

    // None of the pads sets crush, drive or a filter, so the dusty sound comes entirely from the
    // Character; change that, not the pads, to make the kit cleaner or rougher. A bongo at 68 and
    // a shaker fill the mid tom and pedal hat places.
    kits.push_back (K ("Electronic", "Hip-Hop", "dusty boom bap: round low-passed kick, fat 52 snare, sidestick, shaker, all slightly crushed",
        Character { 1, 9000, 1, 11000, 0.65, 0.7 }, {
        P ("Kick", kick (38, 0.5, 12, 0.04, 0.3)),
        P ("Sidestick", rim (76, 0.05)),
        P ("Snare", snare (52, 0.16, 0.26, 0.6, 9000)),
        P ("Clap", clap (1000, 0.25, 0.45)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Kick 2", kick (36, 0.6, 10, 0.05, 0.2)),
        P ("Hat Closed", hatClosed (0.05, 6000)),
        P ("Bongo", bongo (68)),
        P ("Shaker", shaker (0.1)),
        P ("Tom High", highTom (tom (52, 0.35, 6))),
        P ("Hat Open", hatOpen (0.35, 6000)),
        P ("Crash", crash (1.8, 3000)) }));

    // Conga 57, bongo 67 and tom 53 stand in the tom places, so pitch does not rise across them as
    // it does in other kits; only the panning, right, centre and left, follows the usual plan.
    kits.push_back (K ("Electronic", "House", "909-style house: punchy kick, clap, bright cluster hats, conga and bongo on the toms, shaker",
        electronic, {
        P ("Kick", nineOhNineKick (36, 0.5)),
        P ("Rim", rim (78, 0.05)),
        P ("Snare", snare (57, 0.12, 0.22, 0.6, 13000)),
        P ("Clap", clap (1200, 0.25, 0.45)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Conga", lowTom (conga (57, 0.3, 0))),
        P ("Hat Closed", hatClosed (0.045, 8500)),
        P ("Bongo", bongo (67)),
        P ("Shaker", shaker (0.08)),
        P ("Tom High", highTom (tom (53, 0.3, 8))),
        P ("Hat Open", hatOpen (0.32, 8500)),
        P ("Ride", ride (1.6, 0.5)) }));

    // The metal toms are metal hits with their top cut so that they read as drums: 48, 53 and 58,
    // lowpassed at 5000, 6000 and 7000. Filter and note climb together, so shift both when
    // retuning. The chain is a tambourine, crushed and highpassed.
    kits.push_back (K ("Electronic", "Industrial", "factory floor: distorted kick, anvil and chain hits, noise snare, metal toms",
        Character { 4, 18000, 1, 0, 0.4, 0.8 }, {
        P ("Kick", kick (36, 0.45, 26, 0.04, 0.8).drive (6)),
        P ("Anvil", metalHit (84, 0.4)),
        P ("Snare", snare (54, 0.12, 0.3, 0.75, 16000).drive (4)),
        P ("Anvil 2", metalHit (78, 0.3)),
        P ("Chain", tambourine (0.3).crush (9000).highpass (2500)),
        P ("Metal Tom Low", lowTom (metalHit (48, 0.6).lowpass (5000))),
        P ("Hat Closed", hatClosed (0.04, 7000)),
        P ("Metal Tom Mid", metalHit (53, 0.5).lowpass (6000)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Metal Tom High", highTom (metalHit (58, 0.4).lowpass (7000))),
        P ("Hat Open", hatOpen (0.4, 7000)),
        P ("Crash", crash (1.8, 2500)) }));

    // The ghost snare sits two semitones above the main one, 63 against 61, with shorter lengths
    // and level 0.4. The ride takes the open hat's place, so the closed and pedal hats are the
    // only hats here. No pad sets crush; that grit comes from the Character.
    kits.push_back (K ("Electronic", "Jungle Break Room", "amen-style break kit: tight high-tuned kick and snare, crushed, ride and crash from the break",
        Character { 1, 11000, 0.9, 12000, 0.7, 0.9 }, {
        P ("Kick", kick (41, 0.3, 14, 0.03, 0.45)),
        P ("Rim", rim (77, 0.05)),
        P ("Snare", snare (61, 0.11, 0.2, 0.62, 12000)),
        P ("Tambourine", tambourine (0.25)),
        P ("Snare Ghost", snare (63, 0.06, 0.1, 0.65, 12000).level (0.4)),
        P ("Tom Low", lowTom (tom (45, 0.4, 6))),
        P ("Hat Closed", hatClosed (0.045, 7000)),
        P ("Tom Mid", tom (50, 0.35, 6)),
        P ("Hat Pedal", hatPedal (0.06, 7000)),
        P ("Tom High", highTom (tom (55, 0.3, 6))),
        P ("Ride", ride (1.8, 0.4)),
        P ("Crash", crash (1.6, 3000)) }));

    // Both stabs start as zaps with a small negative second argument, -2 and -5, where Rave Zap
    // uses 36. They then swap the waveform, take a lowpass with some resonance and drop to 0.45.
    // The lambdas allow those steps on a local Sound before it is handed to P.
    kits.push_back (K ("Electronic", "Jungle Rave Tape", "early-90s rave on tape: saturated dull kick and snare, rave zap, hoover stab",
        Character { 3, 8000, 1, 9000, 0.6, 0.8 }, {
        P ("Kick", kick (39, 0.35, 18, 0.03, 0.5)),
        P ("Rave Zap", zap (84, 36, 0.12)),
        P ("Snare", snare (59, 0.12, 0.22, 0.6, 10000)),
        P ("Clap", clap (1200, 0.24, 0.45)),
        P ("Rave Stab", [] { Sound s = zap (67, -2, 0.2); s.wave (1).lowpass (2500, 2).level (0.45); return s; }()),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.05, 6000)),
        P ("Tom Mid", tom (49, 0.35, 8)),
        P ("Shaker", shaker (0.09)),
        P ("Hoover Stab", [] { Sound s = zap (55, -5, 0.3); s.wave (2).set ("xModAmount", 0.2).lowpass (3000, 2).level (0.45); return s; }()),
        P ("Hat Open", hatOpen (0.35, 6000)),
        P ("Crash", crash (1.8, 2500)) }));

    // Short sounds at full level are still quiet beside the other kits: the drive stage
    // adds the last 3 dB as make-up gain, its curve barely bending at these levels.
    kits.push_back (K ("Electronic", "Minimal", "microhouse: short soft kick, clicks and ticks, tiny snare, dry everything",
        Character { 0.41, 20000, 0.6, 0, 0.6, 1.2 }, {
        P ("Kick", kick (38, 0.3, 10, 0.02, 0.25)),
        P ("Click", blip (100, 0.006).wave (0)),
        P ("Snare", snare (62, 0.06, 0.1, 0.6, 15000).level (0.6)),
        P ("Block", woodblock (88)),
        P ("Snap", snap()),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.025, 10000)),
        P ("Tick", woodblock (96).level (0.5)),
        P ("Shaker", shaker (0.09)),
        P ("Perc", highTom (conga (66, 0.15, 0.4))),
        P ("Hat Open", hatOpen (0.18, 10000)),
        P ("Ride", ride (1.0, 0.6)) }));

    // The drive lives in the Character, whose first value of 10 is the highest in the list, so
    // pads need none of their own; adding some would stack with it.
    kits.push_back (K ("Electronic", "Overdrive", "every voice through heavy drive: fat saturated kick, crunchy snare and toms",
        Character { 10, 14000, 1, 0, 0.5, 0.8 }, {
        P ("Kick", kick (37, 0.45, 20, 0.04, 0.5)),
        P ("Rim", rim (76, 0.05)),
        P ("Snare", snare (55, 0.14, 0.25, 0.6, 13000)),
        P ("Clap", clap (1200, 0.22, 0.45)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.04, 8000)),
        P ("Tom Mid", tom (48, 0.4, 8)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (53, 0.35, 8))),
        P ("Hat Open", hatOpen (0.3, 8000)),
        P ("Crash", crash (1.6, 3000)) }));

    // The ping is an extremely short noise burst, 0.005, sent into a very narrow bandpass: the
    // burst only excites the filter, and what is heard is its ringing around 1200. Widening the
    // band would turn it back into a tick of noise. The two blips are an octave apart, 79 and 91.
    kits.push_back (K ("Electronic", "Patch", "a modular patch: sine and square blips, FM percussion, pinged filters",
        electronic, {
        P ("Kick", kick (36, 0.4, 24, 0.05, 0)),
        P ("Blip", blip (79, 0.06)),
        P ("Snare", fm (snare (58, 0.12, 0.2, 0.55, 12000), 0.25)),
        P ("Cowbell", cowbell (76, 0.2)),
        P ("Ping", [] { Sound s = noiseBurst (0.005, 12000, 0); s.bandpass (1200, 9).level (0.7); return s; }()),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.04, 8000)),
        P ("Perc", fm (conga (64, 0.2, 0.3), 0.5)),
        P ("Shaker", shaker (0.09)),
        P ("Blip 2", highTom (blip (91, 0.05))),
        P ("Hat Open", hatOpen (0.3, 8000)),
        P ("Crash", crash (1.5, 3500)) }));

    // Three zaps with different starting notes, sweeps and lengths stand in for rim, second snare
    // and high tom; only the last is panned, through highTom. The kick's decay of 0.26 is short on
    // purpose of the style, so lengthening it would fill the space meant for the bass.
    kits.push_back (K ("Electronic", "Psytrance Dark Prog", "dark progressive psy: short tight kick for the rolling bass, zaps, dark clap and hats",
        Character { 1, 15000, 0.9, 0, 0.5, 0.8 }, {
        P ("Kick", kick (37, 0.26, 28, 0.025, 0.7).drive (3)),
        P ("Zap", zap (90, 40, 0.08)),
        P ("Snare", snare (56, 0.12, 0.22, 0.65, 12000)),
        P ("Clap", clap (1000, 0.25, 0.4)),
        P ("Zap Down", zap (80, 24, 0.1)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.035, 8000)),
        P ("Perc", fm (conga (61, 0.18, 0.5), 0.3)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Zap 2", highTom (zap (84, 30, 0.06))),
        P ("Hat Open", hatOpen (0.28, 8000)),
        P ("Crash", crash (1.6, 3000)) }));

    // Mixes helpers from both machine families: the kick is the longest use of nineOhNineKick at
    // 0.55, while the hats are the cluster pair at 0.05 and 0.35. Editing either helper therefore
    // changes this kit too.
    kits.push_back (K ("Electronic", "Retro House", "late-80s house box: 909 kick, 808 cowbell and clap, shaker, cluster hats",
        electronic, {
        P ("Kick", nineOhNineKick (36, 0.55)),
        P ("Cowbell", cowbell (79, 0.2)),
        P ("Snare", snare (57, 0.12, 0.2, 0.6, 12000)),
        P ("Clap", clap (1100, 0.28, 0.45)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Tom Low", lowTom (tom (45, 0.45, 6))),
        P ("Hat Closed", cluster808Hat (0.05)),
        P ("Tom Mid", tom (50, 0.4, 6)),
        P ("Shaker", shaker (0.08)),
        P ("Tom High", highTom (tom (55, 0.35, 6))),
        P ("Hat Open", cluster808Open (0.35)),
        P ("Crash", crash (1.8, 3200)) }));

    // The toms are tuned closely, 36, 40 and 43, which spells a C major chord, and their decays
    // shorten from 0.9 to 0.7 as they rise. The two sub kicks are five semitones apart, 31 and 26,
    // and stay unpanned.
    kits.push_back (K ("Electronic", "Sub", "sub-bass kit: long low sine kicks and sub toms, soft snare, dark hats",
        Character { 0, 12000, 1.2, 0, 0.55, 0.8 }, {
        P ("Kick", subKick (31, 1.2)),
        P ("Rim", rim (74, 0.05)),
        P ("Snare", snare (54, 0.14, 0.24, 0.55, 9000)),
        P ("Clap", clap (1000, 0.25, 0.45)),
        P ("Sub Kick", subKick (26, 1.6)),
        P ("Sub Tom Low", lowTom (tom (36, 0.9, 5))),
        P ("Hat Closed", hatClosed (0.04, 7000)),
        P ("Sub Tom Mid", tom (40, 0.8, 5)),
        P ("Shaker", shaker (0.09)),
        P ("Sub Tom High", highTom (tom (43, 0.7, 5))),
        P ("Hat Open", hatOpen (0.35, 7000)),
        P ("Crash", crash (1.8, 2800)) }));

    // The rumble is a sub kick with drive 6 and a lowpass at 500, placed where the low tom would
    // be and left unpanned. Ride Bell and Ride are one recipe with different arguments, and the
    // second takes the crash's place, so this kit has no crash.
    kits.push_back (K ("Electronic", "Techno", "driving techno: 909 kick with drive, rumble kick, clap, tight hats, ride",
        Character { 1, 20000, 1, 0, 0.5, 0.8 }, {
        P ("Kick", nineOhNineKick (36, 0.45).drive (3)),
        P ("Rim", rim (78, 0.04)),
        P ("Snare", snare (58, 0.1, 0.2, 0.62, 14000)),
        P ("Clap", clap (1300, 0.24, 0.45)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Kick Rumble", subKick (33, 0.9).drive (6).lowpass (500, 1.5)),
        P ("Hat Closed", hatClosed (0.035, 9000)),
        P ("Perc", fm (conga (60, 0.2, 0.4), 0.2)),
        P ("Ride Bell", ride (0.9, 0.9)),
        P ("Tom High", highTom (tom (53, 0.3, 12))),
        P ("Hat Open", hatOpen (0.28, 9000)),
        P ("Ride", ride (1.6, 0.5)) }));

    // Starts from the same kick helper as Techno but with drive 1 instead of 3. The snare and clap
    // have long tails of about 0.3, which lets them work as one layered hit, and the crash has the
    // longest first argument of any in the list, 2.6.
    kits.push_back (K ("Electronic", "Trance Oldschool", "90s trance: punchy kick, big clap-snare, offbeat open hat, long crash",
        electronic, {
        P ("Kick", nineOhNineKick (36, 0.5).drive (1)),
        P ("Rim", rim (77, 0.05)),
        P ("Snare", snare (58, 0.12, 0.3, 0.65, 13000)),
        P ("Clap", clap (1200, 0.32, 0.5)),
        P ("Rim 2", rim (74, 0.06)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.04, 9000)),
        P ("Tom Mid", tom (50, 0.4, 8)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (55, 0.35, 8))),
        P ("Hat Open", hatOpen (0.3, 8500)),
        P ("Crash", crash (2.6, 3200)) }));

    // Takes the Techno rumble further, with drive 10 and a tighter lowpass at 400. The two metal
    // hits are seven semitones apart, 79 and 72. Of the hats only the closed one is crushed; the
    // open one shares its tone value of 7500 but stays uncrushed.
    kits.push_back (K ("Electronic", "Warehouse Techno", "raw warehouse techno: distorted kick, rumble, metallic perc, noisy hats",
        Character { 2, 16000, 1, 0, 0.45, 0.8 }, {
        P ("Kick", kick (35, 0.5, 24, 0.04, 0.6).drive (8)),
        P ("Metal Perc", metalHit (79, 0.15)),
        P ("Snare", snare (56, 0.12, 0.25, 0.7, 12000)),
        P ("Clap", clap (1100, 0.28, 0.5)),
        P ("Snare 2", noiseBurst (0.25, 12000, -0.3)),
        P ("Kick Rumble", subKick (32, 1.0).drive (10).lowpass (400, 2)),
        P ("Hat Closed", hatClosed (0.04, 7500).crush (12000)),
        P ("Metal Perc 2", metalHit (72, 0.2)),
        P ("Ride Bell", ride (0.9, 0.9)),
        P ("Tom High", highTom (tom (52, 0.3, 14))),
        P ("Hat Open", hatOpen (0.4, 7500)),
        P ("Ride", ride (2.0, 0.3)) }));

    // Most animals are zaps: the sign of the second argument sets the direction of the sweep, so
    // Chirp (12) and Squeak (-12) move opposite ways. The croak gets its broken-up sound from the
    // two stutter settings, and the buzz is a blip with strong cross modulation through a
    // bandpass.
    kits.push_back (K ("Electronic", "Zoo", "a menagerie: chirps, croaks and squeaks from pitch sweeps over a soft kick and conga",
        electronic, {
        P ("Kick", kick (40, 0.35, 16, 0.04, 0.2)),
        P ("Chirp", zap (96, 12, 0.03)),
        P ("Snare", snare (60, 0.1, 0.18, 0.6, 12000)),
        P ("Block", woodblock (84)),
        P ("Croak", [] { Sound s = zap (45, -7, 0.2); s.wave (2).set ("stutterLength", 0.8).set ("stutterStrength", 0.9).lowpass (1500, 3); return s; }()),
        P ("Bongo Low", lowTom (bongo (62))),
        P ("Hat Closed", hatClosed (0.04, 8000)),
        P ("Squeak", zap (100, -12, 0.06)),
        P ("Shaker", shaker (0.09)),
        P ("Hoot", zap (74, 2, 0.3).wave (1)),
        P ("Hat Open", hatOpen (0.3, 8000)),
        P ("Buzz", [] { Sound s = blip (55, 0.3); s.wave (2).set ("xModAmount", 0.6).bandpass (900, 3); return s; }()) }));

    // ---------------------------------------------------------------- Found Sound
    {
        // Built directly instead of through K, because K would apply a Character and these samples
        // already carry the playback settings chosen in junkSampleSound. The pads start empty and
        // are filled below.
        Kit junk { "Found Sound", "Junk", {}, "found objects: twelve synthesised junk samples (bin, can, box, pot lid, keys...) played through the sample oscillator, tuned and lightly filtered" };
        // Takes the first twelve recipes in table order, so that table decides which sound lands
        // on which pad.
        for (int i = 0; i < 12; ++i)
            junk.pads.push_back (P (junkSampleName (i), junkSampleSound (i)));
        // Stores a copy, so this has to follow the loop: pads added to the local kit afterwards
        // would not reach the list.
        kits.push_back (junk);
    }

    // ---------------------------------------------------------------- Machines
    kits.push_back (K ("Machines", "Airlock", "pneumatic machine: hiss bursts with slow attacks, valve clicks, a thudding hatch kick",
        Character { 0, 16000, 1, 0, 0.5, 0.9 }, {
        P ("Kick", kick (37, 0.4, 14, 0.04, 0.5).lowpass (3000)),
        P ("Valve", rim (72, 0.04).highpass (800)),
        P ("Snare", snare (56, 0.1, 0.3, 0.8, 16000).set ("noiseAttack", 0.01)),
        P ("Cabasa", shaker (0.06)),
        P ("Hiss", shaker (0.4).set ("noiseAttack", 0.08).highpass (3000)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.05, 8000).mix (0.95)),
        P ("Tom Mid", tom (47, 0.4, 6)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Valve 2", highTom (rim (67, 0.05).highpass (600))),
        P ("Hat Open", hatOpen (0.4, 8000).mix (0.95)),
        P ("Release", noiseBurst (1.5, 16000, 0.4).highpass (1500).set ("noiseAttack", 0.3)) }));

    // The hats and the crash set a crush of 6000 themselves, before the Character is applied,
    // while the drums rely on the Character for their roughness. The toms keep the common spacing
    // of 45, 50 and 55, with decays falling from 0.4 to 0.3.
    kits.push_back (K ("Machines", "EPROM", "early sample-ROM drum machine: low-rate gritty noise, dull 8-bit-ish kick and snare",
        Character { 0.5, 9000, 1, 7000, 0.5, 0.7 }, {
        P ("Kick", kick (38, 0.35, 12, 0.03, 0.3)),
        P ("Rim", rim (76, 0.05)),
        P ("Snare", snare (57, 0.12, 0.2, 0.6, 7000)),
        P ("Clap", clap (1100, 0.22, 0.4)),
        P ("Snare 2", snare (60, 0.1, 0.16, 0.6, 7000)),
        P ("Tom Low", lowTom (tom (45, 0.4, 5))),
        P ("Hat Closed", hatClosed (0.05, 5500).crush (6000)),
        P ("Tom Mid", tom (50, 0.35, 5)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (55, 0.3, 5))),
        P ("Hat Open", hatOpen (0.3, 5500).crush (6000)),
        P ("Crash", crash (1.2, 3000).crush (6000)) }));

    // Apart from the panned toms, every pad is a bare recipe call with no drive, crush or filter,
    // so its sound depends directly on the recipes and the electronic Character. Tambourine and
    // cowbell take the places of the clap and second snare.
    kits.push_back (K ("Machines", "Matrix", "digital drum computer: clean precise kick, bright snare, crisp hats, clave and cowbell",
        electronic, {
        P ("Kick", kick (37, 0.4, 18, 0.03, 0.45)),
        P ("Clave", clave (94)),
        P ("Snare", snare (59, 0.1, 0.2, 0.62, 15000)),
        P ("Tambourine", tambourine (0.2)),
        P ("Cowbell", cowbell (81, 0.18)),
        P ("Tom Low", lowTom (tom (44, 0.4, 8))),
        P ("Hat Closed", hatClosed (0.04, 10000)),
        P ("Tom Mid", tom (49, 0.35, 8)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (54, 0.3, 8))),
        P ("Hat Open", hatOpen (0.3, 10000)),
        P ("Crash", crash (1.6, 4000)) }));

    // The hiss is a shaker whose noise fades in over 0.04, a fifth of its 0.2 length, the same
    // proportion as Airlock's Hiss with 0.08 and 0.4. Keep that ratio when changing the length, or
    // it becomes either a plain shaker hit or a late swell.
    kits.push_back (K ("Machines", "Piston", "engine room: hammering kick, metal clanks, piston hiss",
        Character { 3, 15000, 0.9, 0, 0.45, 0.8 }, {
        P ("Kick", kick (36, 0.35, 24, 0.03, 0.7).drive (4)),
        P ("Clank", metalHit (74, 0.18)),
        P ("Snare", snare (55, 0.1, 0.22, 0.72, 14000)),
        P ("Block", woodblock (78)),
        P ("Piston Hiss", shaker (0.2).set ("noiseAttack", 0.04).highpass (2500)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.035, 8500)),
        P ("Tom Mid", tom (47, 0.3, 12)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Clank 2", highTom (metalHit (70, 0.15))),
        P ("Hat Open", hatOpen (0.3, 8500)),
        P ("Crash", crash (1.4, 3500)) }));

    // The kick is made small by its high note of 42, a short decay of 0.22 and an equaliser cut of
    // 4 around 100. Pad names are plain text and vary, this one being Hihat Closed where others
    // say Hat Closed, so a pad's place says more about its role than its name.
    kits.push_back (K ("Machines", "Pocket", "tiny pocket synth box: small bright kick, chirpy snare, thin hats",
        Character { 1, 14000, 0.7, 0, 0.4, 0.6 }, {
        P ("Kick", kick (42, 0.22, 24, 0.02, 0.4).eq (100, -4, 1)),
        P ("Blip", blip (88, 0.03)),
        P ("Snare", snare (62, 0.08, 0.14, 0.62, 14000)),
        P ("Clap", clap (1800, 0.16, 0.3)),
        P ("Snare 2", snare (65, 0.06, 0.1, 0.65, 15000)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hihat Closed", hatClosed (0.03, 10000)),
        P ("Tom Mid", tom (55, 0.22, 10)),
        P ("Shaker", shaker (0.09)),
        P ("Tom High", highTom (tom (60, 0.2, 10))),
        P ("Hat Open", hatOpen (0.2, 10000)),
        P ("Crash", crash (1.0, 5000)) }));

    // Only three pads go through chip: Snare 2 with 8000, and the tom and conga with 6000. The
    // others keep the waveforms of their recipes. Since chip never touches the pan, it makes no
    // difference that highTom is wrapped around it.
    kits.push_back (K ("Machines", "Raster", "grid-locked digital box: stepped square percussion, clipped clicks, narrow hats",
        Character { 2, 18000, 0.8, 12000, 0.4, 0.7 }, {
        P ("Kick", kick (37, 0.3, 22, 0.03, 0.5)),
        P ("Click", blip (92, 0.008)),
        P ("Snare", snare (58, 0.09, 0.16, 0.65, 12000)),
        P ("Clap", clap (1500, 0.18, 0.3)),
        P ("Snare 2", chip (snare (61, 0.07, 0.12, 0.7, 8000), 8000)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.03, 9500)),
        P ("Tom Mid", chip (tom (50, 0.22, 10), 6000)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Perc", highTom (chip (conga (64, 0.12, 0.3), 6000))),
        P ("Hat Open", hatOpen (0.22, 9500)),
        P ("Crash", crash (1.1, 4000)) }));

    // Both hats set the same mix of 0.95 after the recipe, which keeps them a matched pair; change
    // them together. The toms are closely spaced, four semitones apart at 48, 52 and 56, and
    // short, from 0.3 down to 0.25.
    kits.push_back (K ("Machines", "KV-BOB", "small analogue box: soft short kick, noisy snare, ticking hats, thin toms",
        Character { 0, 15000, 0.8, 0, 0.4, 0.6 }, {
        P ("Kick", kick (40, 0.25, 10, 0.025, 0.3)),
        P ("Rim", rim (80, 0.04)),
        P ("Snare", snare (59, 0.08, 0.18, 0.7, 12000)),
        P ("Cowbell", cowbell (80, 0.15)),
        P ("Snare 2", snare (62, 0.06, 0.14, 0.72, 13000)),
        P ("Tom Low", lowTom (tom (48, 0.3, 4))),
        P ("Hihat", hatClosed (0.04, 9000).mix (0.95)),
        P ("Tom Mid", tom (52, 0.28, 4)),
        P ("Shaker", shaker (0.09)),
        P ("Tom High", highTom (tom (56, 0.25, 4))),
        P ("Hat Open", hatOpen (0.25, 9000).mix (0.95)),
        P ("Crash", crash (1.2, 4500)) }));

    // All three hats share a tone of 9000 and a mix of 0.9, and differ in recipe and decay. Snare
    // 2 is the gated one: its noise shape of 25 holds the noise up before it drops.
    kits.push_back (K ("Machines", "KV-GOG", "late-80s sampled box: bright tight kick, snappy snare, gated tom, crisp open hat",
        electronic, {
        P ("Kick", kick (38, 0.32, 16, 0.03, 0.55)),
        P ("Rimshot", rim (79, 0.05).eq (2500, 5, 1.5)),
        P ("Snare", snare (59, 0.1, 0.2, 0.62, 14000)),
        P ("Clap", clap (1400, 0.2, 0.4)),
        P ("Snare 2", snare (57, 0.12, 0.3, 0.6, 12000).set ("noiseShape", 25)),
        P ("Tom Low", lowTom (tom (45, 0.4, 7))),
        P ("Hihat Closed", hatClosed (0.04, 9000).mix (0.9)),
        P ("Tom Mid", tom (50, 0.35, 7)),
        P ("Hat Pedal", hatPedal (0.05, 9000).mix (0.9)),
        P ("Tom High", highTom (tom (55, 0.3, 7))),
        P ("Hat Open", hatOpen (0.35, 9000).mix (0.9)),
        P ("Crash", crash (1.6, 4000)) }));

    // Close to the Electro kit and built from the same helpers, but slower and deeper: the kick is
    // at 33 with decay 1.1 instead of 34 with 0.9, and the toms are two semitones lower with a
    // pitch envelope decay of 0.35 instead of 0.3.
    kits.push_back (K ("Machines", "KV-SOS", "808-type analogue: long boom kick, two-tone snare, cowbell, clave, sweeping toms, cluster hats",
        electronic, {
        P ("Kick", eightOhEightKick (33, 1.1)),
        P ("Clave", clave (92)),
        P ("Snare", eightOhEightSnare (56)),
        P ("Clap", clap (1100, 0.28, 0.45)),
        P ("Cowbell", cowbell (77, 0.25)),
        P ("Tom Low", lowTom (tom (43, 0.55, 3).set ("pitchEnvDecay", 0.35))),
        P ("Hat Closed", cluster808Hat (0.045)),
        P ("Tom Mid", tom (48, 0.5, 3).set ("pitchEnvDecay", 0.35)),
        P ("Cymbal", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (53, 0.45, 3).set ("pitchEnvDecay", 0.35))),
        P ("Hat Open", cluster808Open (0.45)),
        P ("Crash", crash (2.0, 3500).mix (0.45)) }));

    // The kick is the shared helper with a boost of 3 around 3000 to bring out its click, added
    // here so that the other kits using it are unaffected. The hats share a mix of 0.85. Two rides
    // fill the pedal hat and crash places.
    kits.push_back (K ("Machines", "KV-TOT", "909-type hybrid: punchy clicky kick, noisy tuned snare, bright noise hats, ride",
        electronic, {
        P ("Kick", nineOhNineKick (36, 0.45).eq (3000, 3, 1)),
        P ("Rim", rim (79, 0.04)),
        P ("Snare", snare (58, 0.1, 0.22, 0.66, 15000)),
        P ("Clap", clap (1250, 0.26, 0.45)),
        P ("Snare 2", snare (61, 0.08, 0.18, 0.7, 15000)),
        P ("Tom Low", lowTom (tom (44, 0.45, 10))),
        P ("Hat Closed", hatClosed (0.04, 9500).mix (0.85)),
        P ("Tom Mid", tom (49, 0.4, 10)),
        P ("Ride Bell", ride (0.9, 0.9)),
        P ("Tom High", highTom (tom (54, 0.35, 10))),
        P ("Hat Open", hatOpen (0.35, 9500).mix (0.85)),
        P ("Ride", ride (1.8, 0.5)) }));

    // Five pads add their own drive, from 2 on the rim and clap to 4 on the impact, before the
    // Character acts on the whole kit. The impact is the same kind of noise burst as in Dubstep
    // Impact at half the length, 0.6 against 1.2.
    kits.push_back (K ("Machines", "Strike", "hard-hitting box: dense compressed-sounding kick and snare, big clap, metallic crash",
        Character { 1.5, 18000, 1, 0, 0.5, 0.8 }, {
        P ("Kick", kick (37, 0.4, 22, 0.035, 0.6).drive (3)),
        P ("Rim", rim (77, 0.05).drive (2)),
        P ("Snare", snare (56, 0.13, 0.24, 0.62, 13000).drive (3)),
        P ("Clap", clap (1200, 0.26, 0.5).drive (2)),
        P ("Impact", noiseBurst (0.6, 9000, -0.5).drive (4)),
        P ("Kick 2", kick (34, 0.6, 16, 0.05, 0.2).lowpass (2500)),
        P ("Hat Closed", hatClosed (0.04, 8500)),
        P ("Tom Mid", tom (48, 0.4, 9)),
        P ("Ride", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (53, 0.35, 9))),
        P ("Hat Open", hatOpen (0.35, 8500)),
        P ("Crash", crash (1.8, 3200)) }));

    // --------------------------------------------------------------- Originals
    kits.push_back (K ("Originals", "Electro Boogie", "80s electro-funk: 808 boom, handclap, cowbell, snappy snare, open hat for the boogie",
        electronic, {
        P ("Kick", eightOhEightKick (35, 0.7)),
        P ("Cowbell", cowbell (78, 0.22)),
        P ("Snare", eightOhEightSnare (57)),
        P ("Clap", clap (1150, 0.3, 0.45)),
        P ("Laser", zap (86, 28, 0.15)),
        P ("Tom Low", lowTom (tom (45, 0.5, 4).set ("pitchEnvDecay", 0.3))),
        P ("Hat Closed", cluster808Hat (0.05)),
        P ("Tom Mid", tom (50, 0.45, 4).set ("pitchEnvDecay", 0.3)),
        P ("Cymbal", ride (1.8, 0.4)),
        P ("Tom High", highTom (tom (55, 0.4, 4).set ("pitchEnvDecay", 0.3))),
        P ("Hat Open", cluster808Open (0.35)),
        P ("Crash", crash (1.8, 3500)) }));

    // The ghost snare is one semitone above the main snare, shorter and at level 0.4. The toms
    // have the same notes and decays as Rezade's (43, 48 and 53 with 0.5, 0.42 and 0.36) and
    // differ only in the third argument, 5 against 7. A long ride replaces the crash.
    kits.push_back (K ("Originals", "Groovy Rider", "funky live-electronic hybrid: warm kick, ghosty snare, tambourine, ride for riding the groove",
        Character { 0.5, 16000, 1, 0, 0.7, 0.9 }, {
        P ("Kick", kick (39, 0.42, 14, 0.035, 0.4)),
        P ("Sidestick", rim (76, 0.05)),
        P ("Snare", snare (57, 0.13, 0.22, 0.6, 11000)),
        P ("Tambourine", tambourine (0.25)),
        P ("Snare Ghost", snare (58, 0.08, 0.12, 0.6, 11000).level (0.4)),
        P ("Tom Low", lowTom (tom (43, 0.5, 5))),
        P ("Hat Closed", hatClosed (0.05, 7500)),
        P ("Tom Mid", tom (48, 0.42, 5)),
        P ("Hat Pedal", hatPedal (0.07, 7000)),
        P ("Tom High", highTom (tom (53, 0.36, 5))),
        P ("Hat Open", hatOpen (0.4, 7500)),
        P ("Ride", ride (2.4, 0.45)) }));

    // The kick chains a mild drive of 1.5 and a small boost of 2 around 60; the snare takes a
    // drive of 1, and the other pads are bare recipes apart from the tom panning.
    kits.push_back (K ("Originals", "Rezade", "the house kit: balanced modern kick with click, layered snare, wide clap, clean toms 43/48/53, full hats and crash",
        Character { 0.5, 20000, 1, 0, 0.6, 0.9 }, {
        P ("Kick", kick (36, 0.5, 24, 0.04, 0.5).drive (1.5).eq (60, 2, 1)),
        P ("Rim", rim (78, 0.05)),
        P ("Snare", snare (56, 0.14, 0.24, 0.62, 13000).drive (1)),
        P ("Clap", clap (1200, 0.26, 0.45)),
        P ("Snare 2", snare (59, 0.1, 0.2, 0.65, 14000)),
        P ("Tom Low", lowTom (tom (43, 0.5, 7))),
        P ("Hat Closed", hatClosed (0.045, 8500)),
        P ("Tom Mid", tom (48, 0.42, 7)),
        P ("Hat Pedal", hatPedal (0.06, 8000)),
        P ("Tom High", highTom (tom (53, 0.36, 7))),
        P ("Hat Open", hatOpen (0.38, 8500)),
        P ("Crash", crash (1.9, 3500)) }));

    // The main kick overrides the helper's pitch envelope with amount 5 and decay 0.3, which has
    // to come after the call because the helper builds a fresh kick. Kick Punch, in the low tom's
    // place, is a short kick of 0.25 that supplies attack next to the long 1.6 tail.
    kits.push_back (K ("Originals", "Trap", "trap: long 808 sub kick with a pitch drop, crisp snare and clap, rolling hats, rimshot",
        electronic, {
        P ("Kick", eightOhEightKick (31, 1.6).set ("pitchEnvAmount", 5).set ("pitchEnvDecay", 0.3).drive (2)),
        P ("Rimshot", rim (80, 0.04)),
        P ("Snare", snare (60, 0.1, 0.22, 0.66, 15000)),
        P ("Clap", clap (1400, 0.28, 0.5)),
        P ("Snap", snap()),
        P ("Kick Punch", kick (38, 0.25, 24, 0.025, 0.6)),
        P ("Hat Closed", hatClosed (0.03, 10000)),
        P ("Perc", conga (64, 0.16, 0.5)),
        P ("Hat Pedal", hatPedal (0.04, 10000)),
        P ("Tom High", highTom (tom (55, 0.35, 6))),
        P ("Hat Open", hatOpen (0.3, 10000)),
        P ("Crash", crash (2.0, 3500)) }));

    // -------------------------------------------------------------- Percussion
    kits.push_back (K ("Percussion", "Congas", "a conga set: tumba, conga and quinto tuned to F3, A#3 and D#4, each open, muted and slapped (the bass and heel strokes below), from the low drum on the first pads to the quinto on the last",
        Character { 0, 20000, 1, 0, 0.8, 1 }, {
        P ("Tumba Bass", conga (50, 0.45, 0).lowpass (2500)),
        P ("Tumba Mute", conga (53, 0.12, 0.1)),
        P ("Tumba Open", conga (53, 0.4, 0).panned (0.3)),
        P ("Tumba Slap", conga (53, 0.3, 1).panned (0.3)),
        P ("Conga Mute", conga (58, 0.1, 0.1)),
        P ("Conga Open", conga (58, 0.35, 0)),
        P ("Conga Slap", conga (58, 0.25, 1)),
        P ("Conga Tip", conga (58, 0.08, 0.3).level (0.5)),
        P ("Conga Heel", conga (55, 0.15, 0).lowpass (2000).level (0.6)),
        P ("Quinto Mute", conga (63, 0.09, 0.1).panned (-0.3)),
        P ("Quinto Open", conga (63, 0.3, 0).panned (-0.3)),
        P ("Quinto Slap", conga (63, 0.22, 1).panned (-0.3)) }));

    {
        // Names must stay in step with the notes computed below: entry 0 is F2, note 41, and entry
        // 11 is E3, note 52.
        static const char* noteNames[12] { "F2", "F#2", "G2", "G#2", "A2", "A#2", "B2", "C3", "C#3", "D3", "D#3", "E3" };
        std::vector<Pad> pads;
        // One semitone per pad, spread from left to right: the pan starts at -0.3, passes the
        // centre at the seventh pad and ends at 0.25. Low drums are therefore on the left, the
        // reverse of the tom panning in the drum kits.
        for (int i = 0; i < 12; ++i)
            pads.push_back (P (std::string ("Timpani ") + noteNames[i], timpani (41 + i).panned (-0.3 + 0.05 * i)));
        // The pads are moved into the kit, so the local list must not be used after this. The
        // surrounding braces keep its name free for the next block.
        kits.push_back (K ("Percussion", "Timpani", "orchestral timpani tuned chromatically from F2 to E3 across the pads: sine principal with tuned comb modes and a felt-mallet noise",
            Character { 0, 20000, 1, 0, 0.75, 1 }, std::move (pads)));
    }

    {
        // Labels only; note, decay and pan come from the position in this list, so it has to run
        // from the largest drum to the smallest.
        static const char* sizes[12] { "Floor Tom 18", "Floor Tom 16", "Floor Tom 14", "Rack Tom 14", "Rack Tom 13", "Rack Tom 12",
                                       "Rack Tom 11", "Rack Tom 10", "Concert Tom 10", "Concert Tom 8", "Concert Tom 6", "Roto Tom" };
        std::vector<Pad> pads;
        // Three straight lines over the index: the note rises from 38 to 60 in whole tones, the
        // decay shrinks from 0.9 to 0.35, and the pan moves from 0.4 on the right to -0.37 on the
        // left. Going beyond twelve drums would need gentler slopes, as the decay would reach 0 at
        // index 18.
        for (int i = 0; i < 12; ++i)
            pads.push_back (P (sizes[i], tom (38 + 2 * i, 0.9 - 0.05 * i, 5).panned (0.4 - 0.07 * i)));
        // Uses the shared acoustic Character, so a change made there for the drum kits is heard on
        // these toms as well.
        kits.push_back (K ("Percussion", "Tom Rack", "a wall of toms from an 18-inch floor tom to a roto tom, tuned in whole tones low to high across the pads",
            acoustic, std::move (pads)));
    }

    // Must stay after the last push_back. It works on the finished list, including the Junk kit
    // that bypassed K, and a kit added below it would miss this step.
    applyKitLevels (kits);
    return kits;
}

} // namespace FactoryContent
