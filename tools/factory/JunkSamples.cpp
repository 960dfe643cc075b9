/*
 * Turns a table of struck-object recipes into WAV images held in memory, and wraps each one in a
 * Sound that plays it. A recipe's position in the table is its identity: the same index selects
 * the name, category and voice index, and also seeds the random generator. Synthesis renders
 * partials and noise together, adds the clicks, finds the peak, then writes a header and 16-bit
 * frames. No audio is cached, so each request for a Sound renders its sample again and gets the
 * same bytes.
 */
#include "tools/factory/SoundRecipes.h"

#include <cmath>

// The found-sound samples are modal models of struck household objects: a few
// exponentially decaying partials, a filtered noise burst for the contact, and
// optionally a pitch glide or a rattle of tiny clicks. Everything is computed
// from the recipe with a fixed-seed generator, so the bytes never change.
namespace FactoryContent
{
namespace
{
// One sine partial with an exponentially falling envelope.
struct Mode
{
    // Frequency is in Hz and decay is a time constant in seconds, not a length: with 0.18 the
    // partial is at 37% after 0.18 s and 14% after 0.36 s. Decay is a divisor, so it must not be
    // zero. Amplitudes matter only relative to the noise and clicks, since the result is
    // normalised.
    double frequency, decay, amplitude;
};

// The table fills this by position, so inserting or moving a field shifts the numbers in every
// row. Fields at the end may be left out, and then take the defaults below.
struct JunkRecipe
{
    const char* name;
    // Compared as text in junkSampleSound: "Toms" enables the tuning offset and "Cymbals" selects
    // the highpass, so spelling matters.
    const char* category;
    int voiceIndex;
    // May be empty, as for the shaker and the zipper; the sound is then noise and clicks alone.
    std::vector<Mode> modes;
    // Noise level, time constant in seconds, and cutoff in Hz of the one-pole lowpass the noise
    // runs through.
    double noiseLevel, noiseDecay, noiseColour;
    double glide = 0, glideTime = 0.05; // partials start at (1 + glide) times their frequency
    int rattles = 0;                    // tiny clicks spread over rattleSpan seconds
    double rattleSpan = 0;
    double length = 0.5;
    // Non-zero is passed on as the choke group and also moves the sound to the left.
    int choke = 0;
};

// Built on the first call and never changed, so references into it stay valid for the rest of the
// run.
const std::vector<JunkRecipe>& recipes()
{
    // Order matters twice. The Junk kit takes the first twelve rows as its pads, and the index
    // seeds the generator, so inserting a row changes the noise of every sample after it. New rows
    // belong at the end.
    static const std::vector<JunkRecipe> list {
        // The twelve pads of the kit, in pad order.
        { "Bin Kick", "Kicks", 0, { { 58, 0.18, 1.0 }, { 131, 0.06, 0.35 }, { 347, 0.02, 0.2 } }, 0.5, 0.02, 1800, 0.6, 0.03, 0, 0, 0.45 },
        { "Pipe Rim", "Rims", 1, { { 1130, 0.09, 0.8 }, { 3100, 0.05, 0.45 }, { 6075, 0.02, 0.25 } }, 0.35, 0.006, 9000, 0, 0.05, 0, 0, 0.3 },
        { "Paper Snare", "Snares", 2, { { 190, 0.05, 0.5 }, { 410, 0.03, 0.25 } }, 0.9, 0.16, 7000, 0, 0.05, 40, 0.15, 0.4 },
        { "Book Clap", "Claps", 3, { { 420, 0.015, 0.5 }, { 980, 0.01, 0.3 } }, 1.0, 0.05, 5000, 0, 0.05, 3, 0.02, 0.25 },
        { "Tray Snare", "Snares", 2, { { 240, 0.06, 0.4 }, { 1630, 0.12, 0.3 }, { 2770, 0.09, 0.2 } }, 0.8, 0.12, 9000, 0, 0.05, 25, 0.1, 0.4 },
        { "Bucket Tom", "Toms", 5, { { 98, 0.25, 1.0 }, { 231, 0.1, 0.35 }, { 402, 0.05, 0.15 } }, 0.3, 0.02, 2500, 0.15, 0.04, 0, 0, 0.6 },
        { "Keys Hat", "Hi-Hats", 6, { { 5200, 0.03, 0.3 }, { 7800, 0.02, 0.2 } }, 0.6, 0.03, 14000, 0, 0.05, 18, 0.04, 0.15, 1 },
        { "Pot Tom", "Toms", 7, { { 147, 0.3, 1.0 }, { 349, 0.12, 0.3 }, { 833, 0.08, 0.15 } }, 0.3, 0.02, 3000, 0.1, 0.04, 0, 0, 0.6 },
        { "Chain Hat", "Hi-Hats", 8, { { 4300, 0.04, 0.25 }, { 6900, 0.03, 0.2 } }, 0.5, 0.05, 12000, 0, 0.05, 25, 0.07, 0.2, 1 },
        { "Pan Tom", "Toms", 9, { { 208, 0.3, 1.0 }, { 506, 0.15, 0.3 }, { 1190, 0.1, 0.2 } }, 0.3, 0.02, 3500, 0.08, 0.04, 0, 0, 0.6 },
        { "Foil Hat Open", "Hi-Hats", 10, { { 3900, 0.2, 0.2 }, { 6100, 0.15, 0.2 }, { 8700, 0.1, 0.15 } }, 0.7, 0.25, 15000, 0, 0.05, 60, 0.3, 0.6, 1 },
        { "Pot Lid Crash", "Cymbals", 11, { { 1307, 0.9, 0.5 }, { 2968, 0.7, 0.45 }, { 5233, 0.5, 0.4 }, { 8528, 0.4, 0.3 }, { 13175, 0.3, 0.25 } }, 0.5, 0.4, 16000, 0, 0.05, 0, 0, 1.5 },
        // The rest of the junk pile, filed as single sounds.
        { "Box Kick", "Kicks", 0, { { 64, 0.12, 1.0 }, { 160, 0.04, 0.3 } }, 0.7, 0.03, 1500, 0.4, 0.02, 0, 0, 0.35 },
        { "Suitcase Kick", "Kicks", 0, { { 52, 0.22, 1.0 }, { 118, 0.08, 0.4 } }, 0.4, 0.03, 1200, 0.5, 0.04, 4, 0.03, 0.5 },
        { "Bucket Kick", "Kicks", 0, { { 71, 0.2, 1.0 }, { 170, 0.09, 0.45 }, { 298, 0.05, 0.2 } }, 0.4, 0.02, 2000, 0.7, 0.025, 0, 0, 0.45 },
        { "Bag Snare", "Snares", 2, { { 210, 0.04, 0.4 } }, 1.0, 0.2, 6000, 0, 0.05, 50, 0.2, 0.45 },
        { "Crate Snare", "Snares", 2, { { 180, 0.07, 0.6 }, { 520, 0.04, 0.3 } }, 0.8, 0.15, 8000, 0.1, 0.03, 12, 0.08, 0.4 },
        { "Plank Clap", "Claps", 3, { { 610, 0.02, 0.6 }, { 1410, 0.015, 0.3 } }, 1.0, 0.04, 6000, 0, 0.05, 2, 0.015, 0.2 },
        { "Mug Rim", "Rims", 1, { { 1760, 0.12, 0.7 }, { 4310, 0.06, 0.35 } }, 0.3, 0.005, 10000, 0, 0.05, 0, 0, 0.35 },
        { "Kettle Tom", "Toms", 5, { { 123, 0.35, 1.0 }, { 277, 0.15, 0.35 }, { 610, 0.1, 0.2 } }, 0.25, 0.02, 2800, 0.12, 0.05, 0, 0, 0.7 },
        { "Tin Hat Pedal", "Hi-Hats", 8, { { 4700, 0.05, 0.3 }, { 7300, 0.03, 0.2 } }, 0.5, 0.04, 13000, 0, 0.05, 8, 0.03, 0.15, 1 },
        { "Hubcap Ride", "Cymbals", 11, { { 1850, 1.1, 0.5 }, { 4150, 0.8, 0.4 }, { 7400, 0.6, 0.3 }, { 11625, 0.4, 0.2 } }, 0.25, 0.1, 16000, 0, 0.05, 0, 0, 1.5 },
        { "Tray Crash", "Cymbals", 11, { { 1525, 0.7, 0.4 }, { 3575, 0.6, 0.4 }, { 6275, 0.5, 0.35 }, { 10050, 0.4, 0.3 } }, 0.7, 0.5, 16000, 0, 0.05, 30, 0.4, 1.3 },
        { "Saw Blade Cymbal", "Cymbals", 11, { { 2640, 1.0, 0.5 }, { 6360, 0.8, 0.4 }, { 11060, 0.6, 0.3 } }, 0.3, 0.2, 16000, 0, 0.05, 0, 0, 1.4 },
        { "Bottle", "Percussion", 1, { { 830, 0.25, 1.0 }, { 2310, 0.08, 0.2 } }, 0.2, 0.01, 6000, 0, 0.05, 0, 0, 0.5 },
        { "Can", "Percussion", 1, { { 690, 0.1, 0.7 }, { 1570, 0.08, 0.5 }, { 2890, 0.05, 0.35 } }, 0.4, 0.02, 8000, 0, 0.05, 0, 0, 0.35 },
        { "Glass", "Percussion", 1, { { 1480, 0.5, 0.8 }, { 3930, 0.25, 0.3 } }, 0.15, 0.005, 9000, 0, 0.05, 0, 0, 0.9 },
        { "Jar Lid", "Percussion", 1, { { 990, 0.15, 0.7 }, { 2440, 0.1, 0.4 } }, 0.4, 0.02, 9000, 0, 0.05, 6, 0.05, 0.4 },
        { "Spoon", "Percussion", 1, { { 2350, 0.12, 0.7 }, { 5900, 0.05, 0.3 } }, 0.2, 0.004, 12000, 0, 0.05, 0, 0, 0.3 },
        { "Drawer", "Percussion", 4, { { 130, 0.06, 0.6 }, { 380, 0.05, 0.3 } }, 0.8, 0.08, 4000, 0, 0.05, 20, 0.1, 0.35 },
        { "Cardboard Tube", "Percussion", 7, { { 330, 0.08, 1.0 }, { 670, 0.05, 0.3 } }, 0.3, 0.02, 3000, 0.05, 0.02, 0, 0, 0.3 },
        { "Matchbox Shaker", "Percussion", 8, {}, 0.8, 0.06, 11000, 0, 0.05, 30, 0.05, 0.15 },
        { "Rice Tin Shaker", "Percussion", 8, { { 3100, 0.03, 0.1 } }, 0.9, 0.09, 12000, 0, 0.05, 60, 0.08, 0.2 },
        { "Spray Can", "Percussion", 1, { { 1210, 0.05, 0.3 } }, 0.6, 0.04, 10000, 0, 0.05, 14, 0.05, 0.2 },
        { "Radiator Bell", "Percussion", 1, { { 587, 0.8, 0.6 }, { 1612, 0.5, 0.4 }, { 3074, 0.3, 0.25 } }, 0.2, 0.01, 6000, 0, 0.05, 0, 0, 1.2 },
        { "Wine Glass Bell", "Percussion", 1, { { 1760, 0.9, 0.8 }, { 4820, 0.4, 0.2 } }, 0.1, 0.004, 8000, 0, 0.05, 0, 0, 1.2 },
        { "Spring", "Misc", 4, { { 220, 0.4, 0.8 }, { 590, 0.3, 0.4 } }, 0.2, 0.02, 5000, 3.0, 0.12, 0, 0, 0.7 },
        { "Creak", "Misc", 4, { { 310, 0.3, 0.5 }, { 930, 0.2, 0.3 } }, 0.3, 0.3, 2000, -0.4, 0.3, 40, 0.35, 0.5 },
        { "Rubber Band", "Misc", 4, { { 140, 0.3, 1.0 }, { 280, 0.2, 0.3 } }, 0.1, 0.01, 3000, 0.8, 0.06, 0, 0, 0.5 },
        { "Balloon Pop", "Misc", 4, { { 90, 0.05, 0.4 } }, 1.0, 0.03, 9000, 0, 0.05, 0, 0, 0.3 },
        { "Zipper", "Misc", 4, {}, 0.3, 0.25, 7000, 0, 0.05, 70, 0.25, 0.35 },
        { "Door Slam", "Misc", 4, { { 48, 0.2, 1.0 }, { 112, 0.1, 0.4 }, { 260, 0.05, 0.2 } }, 0.7, 0.06, 2500, 0.2, 0.03, 3, 0.04, 0.6 },
        { "Sheet Metal", "Misc", 4, { { 173, 0.7, 0.5 }, { 411, 0.6, 0.4 }, { 797, 0.5, 0.4 }, { 1553, 0.4, 0.3 } }, 0.5, 0.1, 8000, 0, 0.05, 0, 0, 1.3 },
    };
    return list;
}

// A fixed-seed 32-bit linear congruential generator: the samples must be the
// same on every machine and every run.
struct Lcg
{
    juce::uint32 state;
    double next() // -1 .. 1
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which is what makes the sequence
        // portable.
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, the least random ones in such a generator. The remaining 24
        // bits run from 0 to 16777215, so 0 gives -1, 8388608 gives 0, and the top value stays
        // just under 1.
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

// Puts the lowest byte first whatever the host's byte order: 44100 (0xAC44) in four bytes becomes
// 44 AC 00 00. At most four bytes may be asked for, the width of the value.
void writeLittleEndian (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

} // namespace

// Indices for the functions here run from 0 to one less than this; they index the table directly,
// so the caller must stay in range.
int junkSampleCount() { return (int) recipes().size(); }
std::string junkSampleName (int i) { return recipes()[(size_t) i].name; }
std::string junkSampleCategory (int i) { return recipes()[(size_t) i].category; }

// The order of random draws is part of the result: click times first, then one draw per frame,
// then the click bodies. Moving any of them changes the bytes.
juce::MemoryBlock synthesiseJunkSample (int index)
{
    const auto& r = recipes()[(size_t) index];
    constexpr double sampleRate = 44100.0;
    const auto frames = (int) std::lround (r.length * sampleRate);
    std::vector<double> x ((size_t) frames, 0.0);

    // The index offsets the seed, so recipes with equal noise settings still get different noise.
    Lcg random { 0x9e3779b9u + (juce::uint32) index * 7919u };
    // Phases are counted in cycles, not radians. Partials start a quarter cycle apart (0, 0.25,
    // 0.5, 0.75) instead of all at the same point.
    std::vector<double> phases;
    for (size_t m = 0; m < r.modes.size(); ++m)
        phases.push_back (0.25 * (double) m);

    // Rattle clicks land at fixed pseudo-random times inside the span.
    std::vector<int> clickStarts;
    // Maps a draw from -1..1 to 0..1 of the span: a draw of 0 with a 0.15 s span starts at frame
    // 3307. The result is never negative.
    for (int c = 0; c < r.rattles; ++c)
        clickStarts.push_back ((int) ((0.5 + 0.5 * random.next()) * r.rattleSpan * sampleRate));

    // One-pole coefficient for the cutoff: 1800 Hz gives about 0.23, 16000 Hz about 0.90, so a
    // higher colour follows the raw noise more closely.
    const auto colour = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * r.noiseColour / sampleRate);
    double lowpassed = 0;
    for (int n = 0; n < frames; ++n)
    {
        const auto t = n / sampleRate;
        double v = 0;
        // Bin Kick starts at 58 * 1.6 = 92.8 Hz and settles to 58; a negative glide, as in Creak,
        // rises instead. The division happens even without a glide, so glideTime must stay
        // non-zero.
        const auto glideFactor = 1.0 + r.glide * std::exp (-t / r.glideTime);
        for (size_t m = 0; m < r.modes.size(); ++m)
        {
            const auto& mode = r.modes[m];
            // Adding up phase step by step keeps the wave continuous while the frequency moves;
            // computing it from t and the current frequency would bend the pitch wrongly.
            phases[m] += mode.frequency * glideFactor / sampleRate;
            phases[m] -= std::floor (phases[m]);
            v += mode.amplitude * std::exp (-t / mode.decay) * std::sin (2.0 * juce::MathConstants<double>::pi * phases[m]);
        }
        lowpassed += colour * (random.next() - lowpassed);
        v += r.noiseLevel * lowpassed * std::exp (-t / r.noiseDecay);
        x[(size_t) n] = v;
    }

    // Each click is 90 frames of fresh noise, about 2 ms, and has faded to under 0.1% by its end.
    // Overlapping clicks add up, and one near the end is cut at the last frame.
    for (auto start : clickStarts)
        for (int k = 0; k < 90 && start + k < frames; ++k)
            x[(size_t) (start + k)] += 0.3 * random.next() * std::exp (-k / 12.0);

    // The tiny floor keeps the later division defined for a silent buffer.
    double peak = 1e-9;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    // About 10 ms, or the whole sample if that is shorter.
    const auto fadeFrames = std::min (frames, (int) (0.01 * sampleRate));

    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) frames * 2;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header, hence 36. Bin Kick has
    // 19845 frames, so 39690 data bytes and 39726 here.
    writeLittleEndian (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    writeLittleEndian (out, 16, 4);
    writeLittleEndian (out, 1, 2); // PCM
    writeLittleEndian (out, 1, 2); // mono
    writeLittleEndian (out, (juce::uint32) sampleRate, 4);
    // Bytes per second, then bytes per frame and bits per sample; all three must agree with 16-bit
    // mono.
    writeLittleEndian (out, (juce::uint32) sampleRate * 2, 4);
    writeLittleEndian (out, 2, 2);
    writeLittleEndian (out, 16, 2);
    out.write ("data", 4);
    writeLittleEndian (out, dataBytes, 4);
    for (int n = 0; n < frames; ++n)
    {
        // Scales the peak to 0.89, about 1 dB below full scale.
        auto v = x[(size_t) n] / peak * 0.89;
        // Linear fade whose factor reaches exactly 0 on the last frame, so a still-ringing partial
        // does not end in a click.
        if (n >= frames - fadeFrames)
            v *= (double) (frames - 1 - n) / (double) fadeFrames;
        const auto s = (int) std::lround (juce::jlimit (-1.0, 1.0, v) * 32767.0);
        // The casts keep the two's complement bits of negative values: -1 is written as FF FF.
        writeLittleEndian (out, (juce::uint32) (juce::uint16) (juce::int16) s, 2);
    }
    return out.getMemoryBlock();
}

// Wraps the rendered sample in playback settings chosen by category, voice index and choke.
Sound junkSampleSound (int index)
{
    const auto& r = recipes()[(size_t) index];
    Sound s;
    // The toms' samples already rise from bucket to pan; a semitone either side keeps the pads in step with them.
    const double tomTuning = r.voiceIndex == 5 ? -1.0 : (r.voiceIndex == 9 ? 1.0 : 0.0);
    // Bucket Tom plays at 59, Pot Tom at 60 and Pan Tom at 61; outside the toms the pitch is a
    // plain 60.
    s.mix (0).wave (5).pitch (60 + (std::string (r.category) == "Toms" ? tomTuning : 0.0));
    // Long enough to let the whole sample through; a late-falling curve keeps its transient intact.
    s.set ("oscDecay", r.length + 0.3).set ("oscShape", 60);
    // Struck metal rings in its upper partials: the body's thud is not the cymbal.
    if (std::string (r.category) == "Cymbals")
        s.highpass (3000, 0.7);
    else
        s.lowpass (18000);
    s.level (1.0).set ("velVol", 0.7);
    s.choke (r.choke);
    if (r.choke != 0)
        s.panned (-0.25);
    s.sample = synthesiseJunkSample (index);
    return s;
}

int junkSampleVoiceIndex (int index) { return recipes()[(size_t) index].voiceIndex; }

} // namespace FactoryContent
