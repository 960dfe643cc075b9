// Measures the factory kits as the level checks do and writes the mix levels that the
// content generator applies (tools/factory/MixLevels.inc):
//   build/tools/klavorin_factory_levels tools/factory/MixLevels.inc [target LUFS [i/n]]
// Every kit plays the measuring groove with each pad on a bus of its own, so that the
// pads' levels can be weighed against each other without rendering again; then:
//   - each pad is kept inside the single-hit window (-17.6 to -4 dBFS, inside the -18 to
//     -3 the checks allow), the kit's own balance otherwise untouched;
//   - the whole kit is set to the target loudness, or lower where its true peak would
//     pass -1.5 dBTP at either rate;
//   - levels are rounded to the parameter's step and checked again.
// The found sounds without a pad of their own get their single-hit peak to -9 dBFS.
// Run the generator afterwards: build/tools/klavorin_factory_content resources
#include "sequencer/StateIdentifiers.h"
#include "tests/support/AudioMeasures.h"
#include "tests/support/MeasuringGroove.h"
#include "tests/support/TemporaryHome.h"
#include "tools/factory/FactoryContent.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
using AudioMeasures::toDecibels;

constexpr double rates[] { 44100.0, 48000.0 };
constexpr double truePeakCeilingDb = -1.5;
constexpr double padPeakLowDb = -17.6, padPeakHighDb = -4.0;
constexpr double singleSoundPeakDb = -9.0;

double fromDecibels (double db) { return std::pow (10.0, db / 20.0); }

// The kit's tree with each pad routed to a bus of its own.
juce::ValueTree withPadsOnTheirOwnBuses (juce::ValueTree tree)
{
    for (auto param : tree)
    {
        const auto id = param[StateIds::idProperty].toString();
        if (param.hasType (StateIds::paramType) && id.endsWith ("_outputBus"))
            param.setProperty (StateIds::valueProperty, id.substring (1, 3).getIntValue(), nullptr);
    }
    return tree;
}

struct Mix
{
    double loudness = 0.0, truePeak = 0.0;
};

// The stems summed with the gains: loudness at 48 kHz, the larger true peak of both rates.
Mix mixOf (const std::vector<juce::AudioBuffer<float>>& stemsPerRate, const std::array<double, 12>& gains)
{
    Mix result { 0.0, -std::numeric_limits<double>::infinity() };
    for (size_t r = 0; r < std::size (rates); ++r)
    {
        const auto& stems = stemsPerRate[r];
        juce::AudioBuffer<float> mix (2, stems.getNumSamples());
        mix.clear();
        for (int pad = 0; pad < 12; ++pad)
            for (int channel = 0; channel < 2; ++channel)
                mix.addFrom (channel, 0, stems, 2 * pad + channel, 0, stems.getNumSamples(), (float) gains[(size_t) pad]);
        for (int channel = 0; channel < 2; ++channel)
            result.truePeak = std::max (result.truePeak, toDecibels (AudioMeasures::truePeak (mix.getReadPointer (channel), mix.getNumSamples())));
        if (rates[r] == 48000.0)
            result.loudness = AudioMeasures::integratedLoudness ({ mix.getReadPointer (0), mix.getReadPointer (1) }, mix.getNumSamples(), rates[r]);
    }
    return result;
}

double hitPeak (KlavorinV2AudioProcessor& processor, int pad)
{
    const auto hit = MeasuringGroove::playOneHit (processor, pad, 48000.0, 10.0);
    return std::max (AudioMeasures::samplePeak (hit.getReadPointer (0), hit.getNumSamples()),
                     AudioMeasures::samplePeak (hit.getReadPointer (1), hit.getNumSamples()));
}

double rounded (double level) { return juce::jlimit (0.01, 1.0, std::round (level * 100.0) / 100.0); }

std::string quoted (const std::string& text) { return "\"" + text + "\""; }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: klavorin_factory_levels <MixLevels.inc> [target LUFS]" << std::endl;
        return 2;
    }
    const double target = argc > 2 ? std::atof (argv[2]) : -14.8;
    // "i/n" measures every n-th kit from the i-th (several processes side by side).
    int part = 0, parts = 1;
    if (argc > 3)
        std::sscanf (argv[3], "%d/%d", &part, &parts);
    const TestSupport::TemporaryHome home ("klavorin-levels");
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto kits = FactoryContent::buildKits();
    KlavorinV2AudioProcessor processor;
    auto& manager = processor.presetManager;

    std::string kitTable = "const KitLevels measuredKitLevels[] {\n";
    for (size_t k = 0; k < kits.size(); ++k)
    {
        const auto& kit = kits[k];
        if ((int) k % parts != part)
            continue;
        const auto tree = FactoryContent::kitPresetTree (kit);
        manager.applyPresetState (tree, PresetManager::Scope::kit, -1, false);
        std::array<double, 12> peaks {}, levels {};
        for (int pad = 0; pad < 12; ++pad)
        {
            peaks[(size_t) pad] = hitPeak (processor, pad);
            levels[(size_t) pad] = kit.pads[(size_t) pad].sound.get ("masterVol");
        }

        manager.applyPresetState (withPadsOnTheirOwnBuses (tree), PresetManager::Scope::kit, -1, false);
        std::vector<juce::AudioBuffer<float>> stems;
        for (auto rate : rates)
            stems.push_back (MeasuringGroove::playGroove (processor, rate));

        const auto start = mixOf (stems, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });

        // The levels for a balance (per-pad trims on the kit's own) once the whole kit is
        // brought to the target, or to the peak ceiling if that comes first.
        std::array<double, 12> gains {}, newLevels {};
        const auto settle = [&] (const std::array<double, 12>& balance)
        {
            double kitGain = 1.0;
            Mix mix;
            for (int pass = 0; pass < 12; ++pass)
            {
                for (size_t pad = 0; pad < 12; ++pad)
                {
                    const double peakDb = toDecibels (kitGain * balance[pad] * peaks[pad]);
                    double correction = balance[pad];
                    if (peakDb > padPeakHighDb)
                        correction *= fromDecibels (padPeakHighDb - peakDb);
                    else if (peakDb < padPeakLowDb)
                        correction *= fromDecibels (padPeakLowDb - peakDb);
                    newLevels[pad] = rounded (levels[pad] * kitGain * correction);
                    gains[pad] = newLevels[pad] / levels[pad];
                }
                mix = mixOf (stems, gains);
                const double change = std::min (target - mix.loudness, truePeakCeilingDb - mix.truePeak);
                if (std::abs (change) < 0.05 && mix.truePeak <= truePeakCeilingDb + 0.1)
                    break;
                kitGain *= fromDecibels (change);
            }
            return mix;
        };

        std::array<double, 12> balance;
        balance.fill (1.0);
        auto mix = settle (balance);
        // A kit that its peaks hold below the target: pads that cost more peak than they
        // give loudness come down step by step, at most 6 dB, while the kit gets louder.
        for (int round = 0; round < 3 && mix.loudness < target - 0.3; ++round)
            for (size_t pad = 0; pad < 12 && mix.loudness < target - 0.3; ++pad)
            {
                if (balance[pad] < 0.55)
                    continue;
                auto trial = balance;
                trial[pad] *= fromDecibels (-1.5);
                const auto tried = settle (trial);
                if (tried.loudness > mix.loudness + 0.05 && tried.truePeak <= truePeakCeilingDb + 0.1)
                {
                    balance = trial;
                    mix = tried;
                }
            }
        mix = settle (balance);
        std::printf ("%-24s from %7.2f LUFS %6.2f dBTP to %7.2f LUFS %6.2f dBTP; hits", kit.name.c_str(), start.loudness, start.truePeak,
                     mix.loudness, mix.truePeak);
        for (size_t pad = 0; pad < 12; ++pad)
            std::printf (" %6.1f", toDecibels (peaks[pad] * gains[pad]));
        std::printf ("\n");
        std::fflush (stdout);

        kitTable += "    { " + quoted (kit.name) + ", {";
        for (size_t pad = 0; pad < 12; ++pad)
            kitTable += (pad == 0 ? " " : ", ") + juce::String (newLevels[pad], 2).toStdString();
        kitTable += " } },\n";
    }
    kitTable += "};\n";

    std::string soundTable = "const std::pair<std::string, double> measuredSingleSoundLevels[] {\n";
    for (const auto& preset : FactoryContent::buildSoundPresets (kits))
    {
        if (part != 0)
            break;
        bool inKit = false;
        for (const auto& kit : kits)
            if (preset.name == kit.pads[(size_t) preset.voiceIndex].name + " - " + kit.name)
                inKit = true;
        if (inKit)
            continue;
        manager.applyPresetState (FactoryContent::soundPresetTree (preset), PresetManager::Scope::sound, 0, false);
        const double level = preset.sound.get ("masterVol");
        const double newLevel = rounded (level * fromDecibels (singleSoundPeakDb - toDecibels (hitPeak (processor, 0))));
        std::printf ("%-32s %.2f -> %.2f\n", preset.name.c_str(), level, newLevel);
        soundTable += "    { " + quoted (preset.name.substr (0, preset.name.rfind (" - "))) + ", " + juce::String (newLevel, 2).toStdString() + " },\n";
    }
    soundTable += "};\n";

    // Through a temporary file, so a failed write leaves the old table whole.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    juce::TemporaryFile temporary (file);
    const auto text = kitTable + soundTable;
    if (! temporary.getFile().replaceWithData (text.data(), text.size()) || temporary.getFile().getSize() != (juce::int64) text.size()
        || ! temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
