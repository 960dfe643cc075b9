// Renders one drum sound from a parameter record into a WAV file.
//
//   render_sound [options] output.wav [field=value ...]
//
// The record starts from an example sound (--sound) or the record defaults; every
// field=value pair then sets one record field by its parameter id.
#include <JuceHeader.h>

#include "dsp/DrumParameterFields.h"
#include "dsp/DrumSoundRender.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr juce::int64 longestSampleFile = 1 << 26;

void printUsage()
{
    std::fprintf (stderr,
                  "usage: render_sound [options] output.wav [field=value ...]\n"
                  "  --sound NAME       start from an example sound: %s\n"
                  "  --rate HZ          sample rate (default 48000)\n"
                  "  --seconds S        longest render (default 2); ends early once silent\n"
                  "  --velocity V       hit velocity 0..1 (default 1)\n"
                  "  --note N           MIDI note of the hit (default 36)\n"
                  "  --repeat SAMPLES   hit again every SAMPLES samples\n"
                  "  --block N          block size (default 64)\n"
                  "  --sample FILE      pad sample (used by oscWaveform=5)\n",
                  DSP::exampleSoundNames().joinIntoString (", ").toRawUTF8());
}

bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return false;
    result = trimmed.getDoubleValue();
    return std::isfinite (result);
}

bool loadSample (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > longestSampleFile
        || reader->numChannels < 1 || reader->numChannels > 64 || ! (reader->sampleRate > 0.0))
        return false;

    const int length = static_cast<int> (reader->lengthInSamples);
    buffer.setSize (static_cast<int> (reader->numChannels), length);
    rate = reader->sampleRate;
    return reader->read (&buffer, 0, length, 0, true, true);
}

bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::TemporaryFile temporary (target);
    {
        std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr || stream->failedToOpen())
            return false;
        auto* file = stream.get();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
        if (! writer->flush() || ! file->getStatus().wasOk())
            return false;
        writer.reset();
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    DSP::DrumParameters record;
    DSP::DrumRenderSettings settings;
    double seconds = 2.0;
    double velocity = 1.0;
    double note = 36.0;
    double repeat = 0.0;
    juce::String outputPath;
    juce::String samplePath;
    juce::StringArray assignments;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        const bool hasValue = i + 1 < argc;
        double number = 0.0;

        const auto takeNumber = [&] (double& target, double lowest, double highest)
        {
            if (! hasValue || ! parseNumber (juce::String (juce::CharPointer_UTF8 (argv[++i])), number)
                || number < lowest || number > highest)
            {
                std::fprintf (stderr, "render_sound: %s needs a number from %g to %g\n", arg.toRawUTF8(), lowest, highest);
                return false;
            }
            target = number;
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            return 0;
        }
        if (arg == "--sound")
        {
            const auto example = hasValue ? DSP::exampleSoundFromName (juce::CharPointer_UTF8 (argv[++i])) : std::nullopt;
            if (! example)
            {
                std::fprintf (stderr, "render_sound: unknown sound\n");
                printUsage();
                return 1;
            }
            record = DSP::makeExampleSound (*example);
        }
        else if (arg == "--rate")     { if (! takeNumber (settings.sampleRate, 8000.0, 384000.0)) return 1; }
        else if (arg == "--seconds")  { if (! takeNumber (seconds, 0.001, 120.0)) return 1; }
        else if (arg == "--velocity") { if (! takeNumber (velocity, 0.0, 1.0)) return 1; }
        else if (arg == "--note")     { if (! takeNumber (note, 0.0, 127.0)) return 1; }
        else if (arg == "--repeat")   { if (! takeNumber (repeat, 1.0, 1.0e9)) return 1; }
        else if (arg == "--block")
        {
            double block = 64.0;
            if (! takeNumber (block, 1.0, 65536.0))
                return 1;
            settings.blockSize = static_cast<int> (block);
        }
        else if (arg == "--sample")
        {
            if (! hasValue)
            {
                printUsage();
                return 1;
            }
            samplePath = juce::CharPointer_UTF8 (argv[++i]);
        }
        else if (arg.startsWith ("--"))
        {
            std::fprintf (stderr, "render_sound: unknown option %s\n", arg.toRawUTF8());
            printUsage();
            return 1;
        }
        else if (arg.containsChar ('='))
        {
            assignments.add (arg);
        }
        else if (outputPath.isEmpty())
        {
            outputPath = arg;
        }
        else
        {
            printUsage();
            return 1;
        }
    }

    if (outputPath.isEmpty())
    {
        printUsage();
        return 1;
    }

    // Field assignments apply after --sound, wherever they stand on the line.
    for (const auto& assignment : assignments)
    {
        const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto* field = DSP::findDrumParameterField (name.toStdString());
        double value = 0.0;
        if (field == nullptr || ! parseNumber (assignment.fromFirstOccurrenceOf ("=", false, false), value))
        {
            std::fprintf (stderr, "render_sound: cannot set '%s'\n", assignment.toRawUTF8());
            return 1;
        }
        DSP::setFieldValue (record, *field, static_cast<float> (value));
    }

    juce::AudioBuffer<float> sample;
    double sampleRate = 44100.0;
    if (samplePath.isNotEmpty())
    {
        if (! loadSample (juce::File::getCurrentWorkingDirectory().getChildFile (samplePath), sample, sampleRate))
        {
            std::fprintf (stderr, "render_sound: cannot read the sample file %s\n", samplePath.toRawUTF8());
            return 1;
        }
        settings.padSample = &sample;
        settings.padSampleRate = sampleRate;
    }

    settings.maximumSamples = static_cast<int> (std::ceil (seconds * settings.sampleRate));
    settings.hits.clear();
    const int step = repeat >= 1.0 ? static_cast<int> (repeat) : settings.maximumSamples;
    for (int offset = 0; offset < settings.maximumSamples; offset += step)
        settings.hits.push_back ({ offset, static_cast<float> (velocity), static_cast<int> (note) });

    const auto audio = DSP::renderDrumSound (record, settings);

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    if (! writeWav (target, audio, settings.sampleRate))
    {
        std::fprintf (stderr, "render_sound: could not write %s\n", target.getFullPathName().toRawUTF8());
        return 2;
    }

    std::printf ("%s: %d samples at %g Hz (%.3f s), peak %.4f\n", target.getFullPathName().toRawUTF8(),
                 audio.getNumSamples(), settings.sampleRate, audio.getNumSamples() / settings.sampleRate,
                 static_cast<double> (audio.getMagnitude (0, audio.getNumSamples())));
    return 0;
}
