#pragma once

#include <JuceHeader.h>

#include "tools/factory/HostParameterTable.h"

#include <array>
#include <string>
#include <vector>

// The factory library as data: sound recipes, the kits built from them, the
// sequences and setups, and the writer that turns them into resource files.
namespace FactoryContent
{

// One pad's sound: a value for each of the 109 host parameters, plus the
// optional pad sample (WAV bytes) and where the sound preset is filed.
struct Sound
{
    Sound();

    Sound& set (const std::string& id, double value);
    double get (const std::string& id) const;

    // Shorthands used by the recipes.
    Sound& level (double v) { return set ("masterVol", v); }
    Sound& panned (double v) { return set ("pan", v); }
    Sound& choke (int group) { return set ("chokeGroup", group); }
    Sound& drive (double v) { return set ("distDrive", v); }
    Sound& lowpass (double cutoff, double res = 0.707) { set ("filterType", 0); set ("filterRes", res); return set ("filterCutoff", cutoff); }
    Sound& bandpass (double cutoff, double res = 1.0) { set ("filterType", 1); set ("filterRes", res); return set ("filterCutoff", cutoff); }
    Sound& highpass (double cutoff, double res = 0.707) { set ("filterType", 2); set ("filterRes", res); return set ("filterCutoff", cutoff); }
    Sound& eq (double freq, double gain, double q = 1.0) { set ("eqFreq", freq); set ("eqGain", gain); return set ("eqQ", q); }
    Sound& pitch (double note) { return set ("oscPitch", note); }
    Sound& decays (double factor);
    Sound& crush (double noiseColour) { return set ("noiseFilterCutoff", noiseColour); }
    Sound& wave (int w) { return set ("oscWaveform", w); }
    Sound& mix (double m) { return set ("sourceMix", m); }

    std::array<double, 109> values {};
    juce::MemoryBlock sample;
};

struct Pad
{
    std::string name;     // the name in "SoundMetadata" and in the sound preset's name
    std::string category; // the sound folder its preset is filed in
    Sound sound;
};

struct Kit
{
    std::string category;
    std::string name;
    std::vector<Pad> pads; // twelve, in the processor's sound order
    std::string voicing;   // one line on how the kit was voiced
};

struct SoundPreset
{
    std::string category;
    std::string name; // "Instrument - Kit"
    Sound sound;
    int voiceIndex = 0; // the pad the sound comes from
    std::string kitCategory;
};

// Sequencer content (the writer fills in the sequencer element's defaults).
struct Row
{
    std::string steps = std::string (48, '0');
    std::array<double, 48> velocities {};
    int resolution = 2;
    int length = 16;
    int humanizeVelocity = 0;
    int humanizeTiming = 0;
    Row() { velocities.fill (1.0); }
};

struct Pattern
{
    std::array<Row, 12> rows;
};

struct LanePoint
{
    double position;
    double value;
};

struct Lane
{
    juce::int64 id;
    int sound;
    std::string parameter;
    double bars = 1.0;
    int loop = 0;
    int interpolation = 0;
    std::vector<LanePoint> points;
};

struct Sequence
{
    std::string name;
    double bpm = 120.0;
    std::array<Pattern, 4> patterns;
    std::array<int, 16> songChain {};
    bool songMode = false;
    std::vector<Lane> lanes;
    bool secondTextForm = false;
};

struct Setup
{
    std::string name;
    std::string kit;      // "Category/Name" of the kit
    std::string sequence; // name of the sequence
};

// The recipes.
std::vector<Kit> buildKits();
std::vector<SoundPreset> buildSoundPresets (const std::vector<Kit>& kits);
std::vector<Sequence> buildSequences();
std::vector<Setup> buildSetups();
juce::String buildSkinJson();

// The found-sound samples: 16-bit mono WAV files synthesised from modal recipes.
juce::MemoryBlock synthesiseJunkSample (int recipeIndex);
int junkSampleCount();
std::string junkSampleName (int recipeIndex);
std::string junkSampleCategory (int recipeIndex);
Sound junkSampleSound (int recipeIndex);
int junkSampleVoiceIndex (int recipeIndex);

// The preset trees exactly as the files hold them.
juce::ValueTree kitPresetTree (const Kit& kit);
juce::ValueTree soundPresetTree (const SoundPreset& preset, bool legacyIds = false);

// The mix: every pad's level (its "masterVol") as the level tool measured it, so that
// each kit leaves headroom, the kits match in loudness and every sound sits in its
// level window. A kit or sound missing from the tables keeps its recipe's level.
struct KitLevels
{
    std::string kit;
    std::array<double, 12> pads {};
};
const std::vector<KitLevels>& kitLevels();
// The found sounds filed without a pad of their own, by name.
const std::vector<std::pair<std::string, double>>& singleSoundLevels();
void applyKitLevels (std::vector<Kit>& kits);
double singleSoundLevel (const std::string& name, double recipeLevel);

// The resource naming rule of the binary-data build step.
std::string resourceNameFor (const std::string& fileName, const std::vector<std::string>& earlierNames);
juce::uint32 resourceNameHash (const std::string& name);

// Writes every resource file into folder; returns false on any failure (with a
// message on stderr).
bool writeFactoryContent (const juce::File& folder);

} // namespace FactoryContent
