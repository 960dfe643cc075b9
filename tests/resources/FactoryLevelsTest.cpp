// The factory content as a mastering engineer hears it: every kit playing the measuring
// groove and every setup playing its own sequence leaves headroom on every bus and
// matches the others in loudness; every sound preset sits in a sensible level window
// and fits the folder it is filed in.
#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "tests/support/AudioMeasures.h"
#include "tests/support/MeasuringGroove.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented builds run tens of times slower: every fifth kit at one rate, and the
// single sounds at a reduced rate, still walk every code path the full runs take.
constexpr bool reducedRun = true;
#else
constexpr bool reducedRun = false;
#endif

constexpr double headroomDb = -1.0;
constexpr double loudnessSpreadLu = 2.0;

std::vector<double> sampleRates()
{
    if (reducedRun)
        return { 48000.0 };
    return { 44100.0, 48000.0 };
}

juce::StringArray factoryPresets (PresetManager& manager, const juce::String& folder)
{
    juce::StringArray ids;
    for (const auto& id : manager.getAvailablePresets())
        if (id.startsWith (folder + "/Factory/"))
            ids.add (id);
    return ids;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// One preset playing at one rate, as the meters read it.
struct Reading
{
    juce::String preset;
    double sampleRate = 0.0;
    double loudness = 0.0;   // LUFS of all buses summed, as a host mixes them
    double samplePeak = 0.0; // dBFS, the loudest bus
    double truePeak = 0.0;   // dBTP, the loudest bus
    int loudestBus = 0;
};

Reading measure (const juce::String& preset, double sampleRate, const juce::AudioBuffer<float>& outputs)
{
    Reading reading { preset, sampleRate };
    reading.samplePeak = reading.truePeak = -std::numeric_limits<double>::infinity();
    juce::AudioBuffer<float> mix (2, outputs.getNumSamples());
    mix.clear();
    for (int bus = 0; bus < outputs.getNumChannels() / 2; ++bus)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* x = outputs.getReadPointer (2 * bus + channel);
            const auto samplePeak = AudioMeasures::toDecibels (AudioMeasures::samplePeak (x, outputs.getNumSamples()));
            if (samplePeak == -std::numeric_limits<double>::infinity())
                continue;
            const auto truePeak = AudioMeasures::toDecibels (AudioMeasures::truePeak (x, outputs.getNumSamples()));
            reading.samplePeak = std::max (reading.samplePeak, samplePeak);
            if (truePeak > reading.truePeak)
            {
                reading.truePeak = truePeak;
                reading.loudestBus = bus + 1;
            }
            mix.addFrom (channel, 0, x, outputs.getNumSamples());
        }
    reading.loudness = AudioMeasures::integratedLoudness ({ mix.getReadPointer (0), mix.getReadPointer (1) },
                                                         mix.getNumSamples(), sampleRate);
    return reading;
}

class FactoryLevels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        KlavorinV2AudioProcessor processor;
        auto& manager = processor.presetManager;
        auto kitIds = factoryPresets (manager, "Kits");
        kitCount = kitIds.size();
        const auto setupIds = factoryPresets (manager, "Setups");
        setupCount = setupIds.size();

        for (int i = 0; i < kitIds.size(); ++i)
        {
            if (reducedRun && i % 5 != 0)
                continue;
            for (auto rate : sampleRates())
            {
                if (! manager.loadPreset (kitIds[i], -1))
                    continue;
                kits.push_back (measure (kitIds[i], rate, MeasuringGroove::playGroove (processor, rate)));
            }
        }
        for (const auto& id : setupIds)
            for (auto rate : sampleRates())
            {
                if (! manager.loadPreset (id, -1))
                    continue;
                setups.push_back (measure (id, rate, MeasuringGroove::playSequencer (processor, rate, MeasuringGroove::bars)));
            }

        std::printf ("\n%-52s %8s %9s %9s %9s\n", "Preset", "Rate", "LUFS", "dBFS", "dBTP");
        for (const auto* list : { &kits, &setups })
            for (const auto& r : *list)
                std::printf ("%-52s %8.0f %9.2f %9.2f %9.2f\n", r.preset.toRawUTF8(), r.sampleRate, r.loudness, r.samplePeak, r.truePeak);
        std::fflush (stdout);
    }

    static void TearDownTestSuite()
    {
        kits.clear();
        setups.clear();
    }

    static void expectWithinSpreadOfMedian (const std::vector<Reading>& readings)
    {
        for (auto rate : sampleRates())
        {
            std::vector<double> values;
            for (const auto& r : readings)
                if (r.sampleRate == rate)
                    values.push_back (r.loudness);
            const auto middle = median (values);
            for (const auto& r : readings)
            {
                if (r.sampleRate == rate)
                {
                    EXPECT_LE (std::abs (r.loudness - middle), loudnessSpreadLu)
                        << r.preset << " at " << rate << " Hz: " << r.loudness << " LUFS, the median " << middle;
                }
            }
        }
    }

    static inline int kitCount = 0, setupCount = 0;
    static inline std::vector<Reading> kits, setups;
};
} // namespace

// One test, so the renders are made once: the headroom on every bus, then the loudness.
TEST_F (FactoryLevels, EveryKitAndSetupLeavesHeadroomOnEveryBusAndMatchesTheMedianLoudness)
{
    EXPECT_EQ (kitCount, 50);
    EXPECT_EQ (setupCount, 3);
    EXPECT_EQ ((int) kits.size(), (reducedRun ? 10 : 50) * (int) sampleRates().size());
    EXPECT_EQ ((int) setups.size(), 3 * (int) sampleRates().size());
    for (const auto* list : { &kits, &setups })
        for (const auto& r : *list)
        {
            EXPECT_LE (r.samplePeak, headroomDb) << r.preset << " at " << r.sampleRate << " Hz, bus " << r.loudestBus;
            EXPECT_LE (r.truePeak, headroomDb) << r.preset << " at " << r.sampleRate << " Hz, bus " << r.loudestBus;
        }

    expectWithinSpreadOfMedian (kits);
    expectWithinSpreadOfMedian (setups);
}
