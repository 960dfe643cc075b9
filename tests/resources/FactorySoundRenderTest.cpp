// Every factory sound played once through the drum voice: it sounds, it stays in range and
// it dies away.
#include <JuceHeader.h>

#include "dsp/DrumParameterFields.h"
#include "dsp/DrumSoundRender.h"
#include "resources/BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Starts from the record's defaults and overwrites the fields named by PARAM children. Ids without
// a field are skipped, so the defaults stand for whatever the preset leaves out.
DSP::DrumParameters recordFrom (const juce::ValueTree& sound)
{
    DSP::DrumParameters record;
    for (const auto& child : sound)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto* field = DSP::findDrumParameterField (child["id"].toString().toStdString());
        if (field == nullptr)
            continue;
        // The field offset counts bytes, hence the char pointer; copying with memcpy avoids any
        // alignment or aliasing trouble when writing a typed value there.
        auto* target = reinterpret_cast<char*> (&record) + field->offset;
        const auto value = (double) child["value"];
        switch (field->kind)
        {
            case DSP::FieldKind::floatValue: { const auto v = (float) value; std::memcpy (target, &v, sizeof v); break; }
            // Rounded, not truncated: a stored 2.9999 becomes 3 instead of 2.
            case DSP::FieldKind::intValue:   { const auto v = (int) std::lround (value); std::memcpy (target, &v, sizeof v); break; }
            // Four bytes are cleared before the bool is written, so the bytes beside it hold zero.
            // A value of exactly 0.5 reads as false.
            case DSP::FieldKind::flagValue:  { std::memset (target, 0, 4); const bool v = value > 0.5; std::memcpy (target, &v, sizeof v); break; }
        }
    }
    return record;
}

// Returns false when the data is absent, is not readable as WAV or fails to read; rate is written
// once a reader exists.
bool readSample (const juce::ValueTree& sound, juce::AudioBuffer<float>& buffer, double& rate)
{
    const auto* data = sound.getChildWithName ("Sample")["data"].getBinaryData();
    if (data == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The stream does not copy the block, so the sound's tree must outlive the reader. The last
    // argument deletes the stream if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (*data, false), true));
    if (reader == nullptr)
        return false;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}
} // namespace

TEST (FactorySounds, EverySoundPlaysAudiblyInRangeAndEnds)
{
    constexpr double sampleRate = 48000.0;
    int rendered = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // Resources that are not XML give an invalid tree, which the type check then skips along
        // with presets of other kinds.
        const auto sound = juce::ValueTree::fromXml (juce::String::fromUTF8 (data, size));
        if (! sound.hasType ("KlavorinSound"))
            continue;
        SCOPED_TRACE (BinaryData::originalFilenames[i]);

        DSP::DrumRenderSettings settings;
        settings.sampleRate = sampleRate;
        settings.maximumSamples = (int) (8 * sampleRate);
        juce::AudioBuffer<float> sample;
        double sampleFileRate = 44100.0;
        if (sound.getChildWithName ("Sample").isValid())
        {
            ASSERT_TRUE (readSample (sound, sample, sampleFileRate));
            // The settings keep a plain pointer, so the buffer has to stay alive until the render
            // returns.
            settings.padSample = &sample;
            settings.padSampleRate = sampleFileRate;
        }

        const auto output = DSP::renderDrumSound (recordFrom (sound), settings);
        float peak = 0.0f;
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int n = 0; n < output.getNumSamples(); ++n)
            {
                const auto x = output.getSample (channel, n);
                // Checked before the maximum is taken, because std::max (peak, NaN) returns peak
                // and would hide the bad sample.
                ASSERT_TRUE (std::isfinite (x));
                peak = std::max (peak, std::abs (x));
            }
        EXPECT_GT (peak, 0.05f) << "audible";
        EXPECT_LT (peak, 1.0f) << "leaves headroom";
        // The cap is 8 s, or 384000 samples at 48 kHz; an output that reaches it is taken as a
        // sound that never ended.
        EXPECT_LT (output.getNumSamples(), settings.maximumSamples) << "dies away";
        ++rendered;
    }
    // Guards against the type check silently skipping presets, which would let the loop pass with
    // little or nothing rendered.
    EXPECT_EQ (rendered, 619);
}
