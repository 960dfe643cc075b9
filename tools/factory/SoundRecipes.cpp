/*
 * Builds drum sounds as sets of host parameter values. Each recipe starts from a new Sound, or
 * from another recipe's result, which already holds the host defaults and a few house settings,
 * and then overrides what its drum needs; whatever it leaves alone keeps those starting values.
 * Values written through set are looked up by name and clamped to the parameter's range.
 * applyCharacter is meant to run last, on a finished sound, because it reads the values the recipe
 * left and adds to, scales or caps them.
 */
#include "tools/factory/SoundRecipes.h"

#include <cmath>
#include <stdexcept>

namespace FactoryContent
{

// values runs parallel to hostParameters(), so one index serves both. The defaults go in first,
// because the settings after them are overrides that recipes then rely on: tambourine, for one,
// never sets oscShape and keeps the -20 from here.
Sound::Sound()
{
    const auto& table = hostParameters();
    for (size_t i = 0; i < table.size(); ++i)
        values[i] = table[i].defaultValue;

    // The house starting point: dynamics on, both resonator stages out of the path.
    set ("velVol", 0.6);
    set ("oscShape", -20);
    set ("noiseShape", -20);
    set ("pitchEnvShape", -40);
    set ("metalCombFeedbackTrim1", 0.8);
}

// Out-of-range values are clamped without notice, but a misspelt id throws when the recipe runs.
// Returning the sound itself is what lets recipes chain their calls; when an id is set twice, the
// last call wins.
Sound& Sound::set (const std::string& id, double value)
{
    const auto index = hostParameterIndex (id);
    if (index < 0)
        throw std::runtime_error ("unknown parameter " + id);
    const auto& p = hostParameters()[(size_t) index];
    values[(size_t) index] = juce::jlimit (p.minimum, p.maximum, value);
    return *this;
}

// Gives the stored value, which may differ from the one asked for if set clamped it.
double Sound::get (const std::string& id) const
{
    const auto index = hostParameterIndex (id);
    if (index < 0)
        throw std::runtime_error ("unknown parameter " + id);
    return values[(size_t) index];
}

// Attack times and the stutter length are not scaled. Each result is clamped, so doubling and then
// halving need not restore a decay that hit its limit.
Sound& Sound::decays (double factor)
{
    for (const char* id : { "oscDecay", "noiseDecay", "pitchEnvDecay" })
        set (id, get (id) * factor);
    return *this;
}

namespace Recipes
{

// Note 69 is 440 Hz and every 12 notes double it, so 57 gives 220 Hz. Fractional notes work too.
double noteToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

namespace
{
    // bank counts from 0 but the parameter names count from 1: bank 1 with k = 2 writes
    // metalCombFrequency7. Feedback drops by 0.01 per comb, so 0.9 becomes 0.9, 0.89, 0.88, 0.87.
    // The bypass and the mix are left to the caller.
    void combBank (Sound& s, int bank, const std::array<double, 4>& freqs, double feedback, double highpass, double level, double pan)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto n = std::to_string (bank * 4 + k + 1);
            s.set ("metalCombFrequency" + n, freqs[(size_t) k]);
            s.set ("metalCombFeedbackTrim" + n, feedback - 0.01 * k);
        }
        const auto b = std::to_string (bank + 1);
        s.set ("metalBankHighpassCutoff" + b, highpass);
        s.set ("metalBankLevel" + b, level);
        s.set ("metalBankPan" + b, pan);
    }

    // Fills all twelve combs. The 17000 Hz cap makes high ones coincide: at tambourine's 5200 Hz,
    // ratio 2.97 gives 15444 Hz, but 3.31 would give 17212, so the whole third bank sits at 17000.
    // Each bank's highpass follows the base, here 3640 Hz.
    void metallicCombs (Sound& s, double baseHz, double feedback, double mix)
    {
        // Inharmonic ratios of a struck plate, spread over three banks panned apart.
        static constexpr double ratios[12] { 1.0, 1.37, 1.59, 1.83, 2.11, 2.39, 2.71, 2.97, 3.31, 3.68, 4.07, 4.43 };
        s.set ("metalCombBypass", 0);
        s.set ("metalCombMix", mix);
        for (int bank = 0; bank < 3; ++bank)
        {
            std::array<double, 4> f {};
            for (int k = 0; k < 4; ++k)
                f[(size_t) k] = std::min (17000.0, baseHz * ratios[bank * 4 + k]);
            combBank (s, bank, f, feedback, baseHz * 0.7, 0.6, bank == 0 ? -0.6 : (bank == 1 ? 0.0 : 0.6));
        }
    }
} // namespace

Sound kick (double note, double decay, double punch, double punchDecay, double click)
{
    Sound s;
    s.mix (juce::jlimit (0.0, 0.49, click * 0.5)).wave (0).pitch (note);
    s.set ("oscDecay", decay).set ("oscShape", -28);
    s.set ("pitchEnvAmount", punch).set ("pitchEnvDecay", punchDecay).set ("pitchEnvShape", -55);
    s.set ("noiseDecay", 0.018).set ("noiseShape", -45).crush (9000);
    s.lowpass (9000).level (0.85).set ("velVol", 0.5).set ("velPitch", 0.3);
    return s;
}

// Reuses kick with a fixed punch and little click, then overrides it, so oscShape goes from -28 to
// -10. Other changes to kick carry over to this sound.
Sound subKick (double note, double decay)
{
    Sound s = kick (note, decay, 12, 0.04, 0.1);
    s.set ("oscShape", -10).lowpass (2000).level (0.8);
    return s;
}

// The eq is given the drum's own pitch, so it follows note: 57 puts it at 220 Hz.
Sound snare (double note, double toneDecay, double noiseDecay, double snappy, double colour)
{
    Sound s;
    s.mix (snappy).wave (1).pitch (note);
    s.set ("oscDecay", toneDecay).set ("oscShape", -30);
    s.set ("pitchEnvAmount", 7).set ("pitchEnvDecay", 0.03).set ("pitchEnvShape", -40);
    s.set ("noiseDecay", noiseDecay).set ("noiseShape", -32).crush (colour);
    s.lowpass (14000).eq (noteToHz (note), 2.5, 1.2).level (0.75).set ("velNoise", 0.3);
    return s;
}

// centre steers two stages: 1200 sends 1200 to the bandpass and 2400 to the eq.
Sound clap (double centre, double decay, double spread)
{
    Sound s;
    s.mix (1).set ("noiseDecay", decay).set ("noiseShape", -45).crush (14000);
    s.bandpass (centre, 1.3).set ("stutterLength", spread).set ("stutterStrength", 0.95);
    s.set ("noiseStereo", 0.3).eq (centre * 2, 3, 0.8).level (0.9);
    return s;
}

Sound rim (double note, double decay)
{
    Sound s;
    s.mix (0.35).wave (1).pitch (note).set ("oscDecay", decay).set ("oscShape", -40);
    s.set ("pitchEnvAmount", 4).set ("pitchEnvDecay", 0.006);
    s.set ("noiseDecay", 0.012).set ("noiseShape", -50).crush (12000);
    s.highpass (350).eq (noteToHz (note) * 2, 4, 2).level (0.65);
    return s;
}

// punch changes only the depth of the pitch envelope; its decay is 0.12 whatever decay is.
Sound tom (double note, double decay, double punch)
{
    Sound s;
    s.mix (0.12).wave (0).pitch (note).set ("oscDecay", decay).set ("oscShape", -22);
    s.set ("pitchEnvAmount", punch).set ("pitchEnvDecay", 0.12).set ("pitchEnvShape", -30);
    s.set ("noiseDecay", 0.035).set ("noiseShape", -40).crush (5000);
    s.lowpass (7000).level (0.8).set ("velPitch", 0.2);
    return s;
}

// hatPedal and hatOpen start from this sound, so the choke and the pan set here hold for all
// three.
Sound hatClosed (double decay, double tone)
{
    Sound s;
    s.mix (0.72).wave (4).pitch (80).set ("oscDecay", decay).set ("oscShape", -35);
    s.set ("noiseDecay", decay).set ("noiseShape", -35).crush (17000);
    s.highpass (tone, 1.1).choke (1).panned (-0.25).level (0.65).set ("velCut", 0.2);
    return s;
}

Sound hatPedal (double decay, double tone)
{
    Sound s = hatClosed (decay, tone);
    s.set ("noiseAttack", 0.004).set ("noiseShape", -10).level (0.45);
    return s;
}

// The shapes change but the decay does not, so a longer ring has to come from the caller's decay.
Sound hatOpen (double decay, double tone)
{
    Sound s = hatClosed (decay, tone);
    s.set ("oscShape", -18).set ("noiseShape", -15).set ("noiseStereo", 0.3).level (0.5);
    return s;
}

Sound crash (double decay, double tone)
{
    Sound s;
    s.mix (0.8).wave (4).pitch (83).set ("oscDecay", decay * 0.6).set ("oscShape", -30);
    s.set ("noiseDecay", decay).set ("noiseShape", -25).crush (18000).set ("noiseStereo", 0.7);
    s.highpass (tone, 0.9);
    metallicCombs (s, 3200, 0.82, 0.35);
    s.panned (-0.3).level (0.55).set ("velCut", 0.3);
    return s;
}

Sound ride (double decay, double bell)
{
    Sound s;
    s.mix (0.55).wave (4).pitch (88).set ("oscDecay", decay).set ("oscShape", -22);
    s.set ("noiseDecay", decay * 0.7).set ("noiseShape", -30).crush (16000).set ("noiseStereo", 0.4);
    // The stick's ping and the bell ring above 4 kHz, where a ride's shimmer lives.
    s.highpass (4500, 1.2);
    // bell raises both the comb pitch and their share: 0 gives 4200 Hz and a mix of 0.25, 0.5
    // gives 5000 Hz and 0.4, 1 gives 5800 Hz and 0.55.
    metallicCombs (s, 4200 + bell * 1600, 0.88, 0.25 + bell * 0.3);
    s.panned (0.35).level (0.5);
    return s;
}

Sound cowbell (double note, double decay)
{
    Sound s;
    s.mix (0.04).wave (3).pitch (note).set ("oscDecay", decay).set ("oscShape", -30);
    s.bandpass (noteToHz (note) * 1.25, 2.4);
    s.set ("metalCombBypass", 0).set ("metalCombMix", 0.45);
    combBank (s, 0, { noteToHz (note) * 1.48, noteToHz (note) * 2.96, noteToHz (note) * 4.44, noteToHz (note) * 5.9 }, 0.9, 300, 0.8, 0.1);
    // Only the first bank was tuned above. The other two would still hold their starting
    // frequencies, so their levels are set to 0.
    s.set ("metalBankLevel2", 0).set ("metalBankLevel3", 0).level (0.55).panned (0.2);
    return s;
}

Sound clave (double note)
{
    Sound s;
    s.mix (0).wave (0).pitch (note).set ("oscDecay", 0.07).set ("oscShape", -20).level (0.6).panned (0.15);
    return s;
}

Sound woodblock (double note)
{
    Sound s;
    s.mix (0.2).wave (1).pitch (note).set ("oscDecay", 0.09).set ("oscShape", -30);
    s.set ("pitchEnvAmount", 3).set ("pitchEnvDecay", 0.01).set ("noiseDecay", 0.01).crush (8000);
    s.bandpass (noteToHz (note), 1.5).level (0.7).panned (-0.15);
    return s;
}

Sound shaker (double decay)
{
    Sound s;
    s.mix (1).set ("noiseAttack", 0.018).set ("noiseDecay", decay).set ("noiseShape", -10).crush (16000);
    s.highpass (6000, 0.9).set ("noiseStereo", 0.4).level (0.6).panned (0.3);
    return s;
}

Sound tambourine (double decay)
{
    Sound s;
    s.mix (0.92).wave (4).pitch (96).set ("oscDecay", decay * 0.5);
    s.set ("noiseAttack", 0.003).set ("noiseDecay", decay).set ("noiseShape", -25).crush (18000);
    s.highpass (5000, 1.0);
    metallicCombs (s, 5200, 0.75, 0.3);
    s.level (0.45).panned (0.3);
    return s;
}

Sound conga (double note, double decay, double slap)
{
    Sound s;
    s.mix (0.1 + slap * 0.35).wave (0).pitch (note).set ("oscDecay", decay * (1.0 - 0.6 * slap)).set ("oscShape", -16);
    s.set ("pitchEnvAmount", 2.5 + slap * 4).set ("pitchEnvDecay", 0.02).set ("pitchEnvShape", -30);
    s.set ("noiseDecay", 0.02 + slap * 0.04).set ("noiseShape", -40).crush (4000 + slap * 6000);
    s.lowpass (4500 + slap * 5000, 1.1).eq (noteToHz (note) * 2.3, 3 + slap * 3, 1.5).level (0.8);
    return s;
}

Sound bongo (double note)
{
    Sound s = conga (note, 0.16, 0.2);
    s.level (0.7);
    return s;
}

// The oscillator decays over 1.5 times the sweep's time, so a decay of 0.2 leaves the tone 0.3.
Sound zap (double note, double sweep, double decay)
{
    Sound s;
    s.mix (0).wave (0).pitch (note).set ("oscDecay", decay * 1.5).set ("oscShape", -10);
    s.set ("pitchEnvAmount", sweep).set ("pitchEnvDecay", decay).set ("pitchEnvShape", -20).level (0.6);
    return s;
}

// colour is used twice: 10000 goes to crush as it is and to the lowpass as 3000.
Sound noiseBurst (double decay, double colour, double sweep)
{
    Sound s;
    s.mix (1).set ("noiseAttack", 0.002).set ("noiseDecay", decay).set ("noiseShape", -15).crush (colour);
    s.lowpass (colour * 0.3, 3.5).set ("filterEnvAmount", sweep).set ("noiseStereo", 0.5).level (0.55);
    return s;
}

Sound snap()
{
    Sound s;
    s.mix (0.85).wave (0).pitch (86).set ("oscDecay", 0.02);
    s.set ("noiseDecay", 0.05).set ("noiseShape", -40).crush (12000).bandpass (2300, 1.6).level (0.8);
    return s;
}

Sound blip (double note, double decay)
{
    Sound s;
    s.mix (0).wave (3).pitch (note).set ("oscDecay", decay).set ("oscShape", 0).lowpass (8000).level (0.45);
    return s;
}

Sound timpani (double note)
{
    // A kettle drum: the principal mode from the oscillator, the next modes
    // (near 1.5, 2, 2.5 and 3 times the principal) ringing in the first comb bank,
    // excited by a soft mallet of low noise.
    Sound s;
    const auto f = noteToHz (note);
    s.mix (0.22).wave (0).pitch (note).set ("oscDecay", 3.2).set ("oscShape", -12);
    s.set ("pitchEnvAmount", 0.7).set ("pitchEnvDecay", 0.25).set ("pitchEnvShape", -20);
    s.set ("noiseDecay", 0.07).set ("noiseShape", -30).crush (2500);
    s.set ("metalCombBypass", 0).set ("metalCombMix", 0.3);
    // For note 45, which is 110 Hz, this bank gets about 165, 192, 220 and 247 Hz, and the next
    // one 274, 308, 329 and 385. The principal itself is left to the oscillator.
    combBank (s, 0, { f * 1.504, f * 1.742, f * 2.0, f * 2.245 }, 0.985, 60, 0.7, -0.2);
    combBank (s, 1, { f * 2.494, f * 2.8, f * 2.99, f * 3.5 }, 0.97, 80, 0.35, 0.2);
    s.set ("metalBankLevel3", 0);
    s.lowpass (3500).level (0.85).set ("velVol", 0.75).set ("velCut", 0.3);
    return s;
}

Sound metalHit (double note, double decay)
{
    Sound s;
    s.mix (0.5).wave (4).pitch (note).set ("oscDecay", decay).set ("oscShape", -25);
    s.set ("noiseDecay", decay * 0.4).crush (12000);
    // Doubling the base puts the lowest comb an octave above the oscillator.
    metallicCombs (s, noteToHz (note) * 2, 0.9, 0.5);
    s.highpass (400).level (0.55);
    return s;
}

// Changes the sound in place and should run once per sound: drive is added and decays and pan are
// multiplied, so a second run would apply them again.
void applyCharacter (Sound& s, const Character& c)
{
    if (c.drive > 0)
        s.set ("distDrive", s.get ("distDrive") + c.drive);
    // The tilt darkens low-passed voices only; high- and band-passed ones keep their band.
    if (s.get ("filterType") < 0.5)
        s.set ("filterCutoff", std::min (s.get ("filterCutoff"), c.tilt));
    if (std::abs (c.decayScale - 1.0) > 1e-9)
        s.decays (c.decayScale);
    // Zero or less means no ceiling; otherwise the noise cutoff can only be lowered.
    if (c.crush > 0)
        s.crush (std::min (s.get ("noiseFilterCutoff"), c.crush));
    // Replaces the recipe's own value, so the 0.5 from kick and the 0.75 from timpani do not
    // survive this step.
    s.set ("velVol", c.velocity);
    // A width of 0 gives a pan of 0, and 0.5 turns -0.25 into -0.125. The comb banks have pans of
    // their own, which stay as they are.
    s.set ("pan", s.get ("pan") * c.width);
}

} // namespace Recipes
} // namespace FactoryContent
