// Every factory sound preset, struck once at full velocity on a pad of the processor:
// it peaks inside a sensible level window and sounds like the folder it is filed in.
#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "tests/support/AudioMeasures.h"
#include "tests/support/MeasuringGroove.h"

#include <algorithm>
#include <map>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented builds run tens of times slower: every eighth sound still walks every
// path of the measurement.
constexpr int soundStride = 8;
#else
constexpr int soundStride = 1;
#endif

constexpr double sampleRate = 48000.0;
constexpr double quietestPeakDb = -18.0, loudestPeakDb = -3.0;
constexpr double lowBandHz = 200.0, highBandHz = 4000.0;
constexpr double largestDcShare = 0.01;
constexpr double pitchToleranceCents = 20.0;
// A drum with a pitch: its strongest partial stands this far above its band's median.
// Noise alone reaches about 11 dB over the band's few thousand bins.
constexpr double clearFundamentalDb = 15.0;
constexpr double lowestFundamentalHz = 30.0, highestFundamentalHz = 1000.0;
// The stick's contact and the first bend of the pitch are not the drum's note.
constexpr double attackSeconds = 0.03;

// "A#2" (scientific pitch, middle C is C4) as a MIDI note, or -1.
int noteFromName (const juce::String& word)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int pitchClass = 11; pitchClass >= 0; --pitchClass)
        if (word.startsWith (names[pitchClass]) && word.length() > (int) strlen (names[pitchClass]))
        {
            const auto octave = word.substring ((int) strlen (names[pitchClass]));
            if (octave.containsOnly ("0123456789"))
                return 12 * (octave.getIntValue() + 1) + pitchClass;
        }
    return -1;
}

// The conga set's three drums, each tuned to one note: the open, slapped, muted and
// tipped strokes sound it; the bass and heel strokes sound below the drum's pitch.
std::optional<int> congaSetTuning (const juce::String& instrument)
{
    if (instrument.containsIgnoreCase ("Bass") || instrument.containsIgnoreCase ("Heel"))
        return {};
    if (instrument.startsWith ("Tumba"))
        return 53; // F3
    if (instrument.startsWith ("Quinto"))
        return 63; // D#4
    if (instrument.startsWith ("Conga"))
        return 58; // A#3
    return {};
}

struct SoundReading
{
    juce::String category, instrument, kit;
    double peakDb = 0.0;
    double lowShare = 0.0, highShare = 0.0;
    double dcShare = 0.0;
    std::optional<AudioMeasures::Fundamental> fundamental;
    int pad = -1; // the sound's pad in its kit, or -1
};

bool isTonal (const juce::String& category)
{
    return category == "Toms" || category == "Timpani" || category == "Congas";
}

class FactorySoundFit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        KlavorinV2AudioProcessor processor;
        auto& manager = processor.presetManager;

        // Where each kit's sounds sit: "Kit" -> instrument -> pad.
        std::map<juce::String, std::map<juce::String, int>> kitPads;
        for (const auto& id : manager.getAvailablePresets())
        {
            if (! id.startsWith ("Kits/Factory/"))
                continue;
            const auto kit = PresetManager::readPreset (id, false);
            for (const auto& sound : kit.getChildWithName ("SoundMetadata"))
                kitPads[id.fromLastOccurrenceOf ("/", false, false)][sound["name"].toString()] = (int) sound["index"];
        }

        int index = 0;
        for (const auto& id : manager.getAvailablePresets())
        {
            if (! id.startsWith ("Sounds/Factory/"))
                continue;
            ++total;
            if (index++ % soundStride != 0)
                continue;
            if (! manager.loadPreset (id, 0))
            {
                unloadable.add (id);
                continue;
            }
            const auto name = id.fromLastOccurrenceOf ("/", false, false);
            SoundReading r;
            r.category = id.fromFirstOccurrenceOf ("Sounds/Factory/", false, false).upToFirstOccurrenceOf ("/", false, false);
            r.instrument = name.upToLastOccurrenceOf (" - ", false, false);
            r.kit = name.fromLastOccurrenceOf (" - ", false, false);
            const auto pads = kitPads.find (r.kit);
            if (pads != kitPads.end() && pads->second.count (r.instrument) > 0)
                r.pad = pads->second.at (r.instrument);

            const auto hit = MeasuringGroove::playOneHit (processor, 0, sampleRate, 10.0);
            r.peakDb = AudioMeasures::toDecibels (std::max (AudioMeasures::samplePeak (hit.getReadPointer (0), hit.getNumSamples()),
                                                            AudioMeasures::samplePeak (hit.getReadPointer (1), hit.getNumSamples())));
            r.lowShare = AudioMeasures::energySplitAt (hit, sampleRate, lowBandHz).below;
            r.highShare = AudioMeasures::energySplitAt (hit, sampleRate, highBandHz).above;
            r.dcShare = AudioMeasures::dcOffsetShare (hit);
            if (isTonal (r.category))
                r.fundamental = AudioMeasures::findFundamental (hit, sampleRate, lowestFundamentalHz, highestFundamentalHz, attackSeconds);
            readings.push_back (r);
        }
    }

    static void TearDownTestSuite() { readings.clear(); }

    static juce::String describe (const SoundReading& r) { return r.category + "/" + r.instrument + " - " + r.kit; }

    // Names every sound that fails, so one run lists all of them.
    template <typename Check>
    static void expectEvery (const char* what, Check&& check)
    {
        juce::StringArray outside;
        for (const auto& r : readings)
        {
            const auto problem = check (r);
            if (problem.isNotEmpty())
                outside.add (describe (r) + ": " + problem);
        }
        EXPECT_TRUE (outside.isEmpty()) << outside.size() << " sounds " << what << ":\n" << outside.joinIntoString ("\n");
    }

    static inline int total = 0;
    static inline juce::StringArray unloadable;
    static inline std::vector<SoundReading> readings;
};
} // namespace

// One test, so the sounds are rendered once: the level window, the bands, the DC and
// the pitch of the drums that have one.
TEST_F (FactorySoundFit, EverySoundPeaksInsideTheLevelWindowAndFitsItsFolder)
{
    EXPECT_EQ (total, 619);
    EXPECT_TRUE (unloadable.isEmpty()) << unloadable.joinIntoString ("\n");
    expectEvery ("peak outside -18 to -3 dBFS", [] (const SoundReading& r)
    {
        return r.peakDb >= quietestPeakDb && r.peakDb <= loudestPeakDb ? juce::String() : juce::String (r.peakDb, 2) + " dBFS";
    });

    expectEvery ("in the wrong band", [] (const SoundReading& r)
    {
        if (r.category == "Kicks" && r.lowShare <= 0.5)
            return juce::String (100.0 * r.lowShare, 1) + " % below 200 Hz";
        if ((r.category == "Hi-Hats" || r.category == "Hihats" || r.category == "Cymbals") && r.highShare <= 0.5)
            return juce::String (100.0 * r.highShare, 1) + " % above 4 kHz";
        return juce::String();
    });
    expectEvery ("with a DC offset", [] (const SoundReading& r)
    {
        return r.dcShare <= largestDcShare ? juce::String() : juce::String (100.0 * r.dcShare, 2) + " % of the peak";
    });

    expectEvery ("without a clear fundamental", [] (const SoundReading& r)
    {
        if (! isTonal (r.category))
            return juce::String();
        if (! r.fundamental.has_value() || r.fundamental->prominenceDb < clearFundamentalDb)
            return juce::String ("strongest partial ") + (r.fundamental ? juce::String (r.fundamental->prominenceDb, 1) + " dB" : "missing")
                   + " above the band";
        return juce::String();
    });

    expectEvery ("off their pitch", [] (const SoundReading& r)
    {
        if (! r.fundamental.has_value())
            return juce::String();
        int note = -1;
        if (r.category == "Timpani")
            note = noteFromName (r.instrument.fromLastOccurrenceOf (" ", false, false));
        else if (r.category == "Congas" && r.kit == "Congas")
            note = congaSetTuning (r.instrument).value_or (-1);
        if (note < 0)
            return r.category == "Timpani" ? juce::String ("no note in the name") : juce::String();
        const auto cents = AudioMeasures::centsFromNote (r.fundamental->frequency, note);
        return std::abs (cents) <= pitchToleranceCents ? juce::String()
                                                      : juce::String (r.fundamental->frequency, 2) + " Hz, " + juce::String (cents, 1) + " cents from "
                                                            + juce::MidiMessage::getMidiNoteName (note, true, true, 4);
    });

    // The toms of one kit rise from the first pad to the last.
    std::map<juce::String, std::vector<const SoundReading*>> toms;
    for (const auto& r : readings)
        if (r.category == "Toms" && r.pad >= 0 && r.fundamental.has_value())
            toms[r.kit].push_back (&r);
    juce::StringArray falling;
    for (auto& [kit, list] : toms)
    {
        std::sort (list.begin(), list.end(), [] (auto* a, auto* b) { return a->pad < b->pad; });
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i]->fundamental->frequency <= list[i - 1]->fundamental->frequency)
                falling.add (kit + ": " + list[i]->instrument + " (" + juce::String (list[i]->fundamental->frequency, 1) + " Hz) not above "
                             + list[i - 1]->instrument + " (" + juce::String (list[i - 1]->fundamental->frequency, 1) + " Hz)");
    }
    EXPECT_TRUE (falling.isEmpty()) << falling.joinIntoString ("\n");
}
