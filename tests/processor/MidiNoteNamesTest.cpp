/*
 * Pins the conversion between note numbers and names, with note 60 as C3. Out-of-range numbers and
 * unreadable text must still end on a note from 0 to 127, and each of those notes must survive the
 * trip to its name and back.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <limits>

TEST (MidiNoteNames, NamesNotesWithMiddleCInOctaveThree)
{
    // Halves go to the even neighbour: 60.5 becomes 60, but 61.5 becomes 62.
    const struct { float value; const char* name; } cases[] = {
        { 0.0f, "C-2" }, { -0.4f, "C-2" }, { -5.0f, "C-2" }, { -1.0e30f, "C-2" },
        { 60.0f, "C3" }, { 60.5f, "C3" }, { 61.5f, "D3" }, { 59.6f, "C3" },
        { 82.0f, "A#4" }, { 127.0f, "G8" }, { 127.4f, "G8" }, { 300.0f, "G8" },
        { std::numeric_limits<float>::infinity(), "G8" },
        { -std::numeric_limits<float>::infinity(), "C-2" },
        { std::numeric_limits<float>::quiet_NaN(), "C-2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KlavorinV2AudioProcessor::midiNoteName (c.value), c.name) << c.value;
}

TEST (MidiNoteNames, ReadsNamesAndNumbers)
{
    // Octaves start at -2, so C#-1 is (-1 + 2) * 12 + 1 = 13, while B8 would be 131 and is held at
    // 127.
    const struct { const char* text; float note; } cases[] = {
        { "C3", 60 }, { "c3", 60 }, { "  C3 \t", 60 },
        { "C#-1", 13 }, { "C-2", 0 }, { "C-3", 0 }, { "B8", 127 }, { "G8", 127 }, { "A#4", 82 },
        { "64", 64 }, { "+5", 5 }, { "-5", 0 }, { "200", 127 }, { "", 0 }, { "   ", 0 },
        { "64.7", 64 }, { "C", 0 }, { "C3.5", 0 }, { "E#3", 0 }, { "Db3", 0 },
        { "+-5", 0 }, { "99999999999999999999", 127 }, { "C99999999999999", 127 }, { "C-99999999999", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KlavorinV2AudioProcessor::midiNoteFromName (c.text), c.note) << '"' << c.text << '"';
}

TEST (MidiNoteNames, EveryNoteReadsBackFromItsName)
{
    for (int note = 0; note <= 127; ++note)
    {
        const auto name = KlavorinV2AudioProcessor::midiNoteName (static_cast<float> (note));
        // Asks JUCE for sharps, octave numbers and middle C in octave 3.
        EXPECT_EQ (name, juce::MidiMessage::getMidiNoteName (note, true, true, 3));
        EXPECT_EQ (KlavorinV2AudioProcessor::midiNoteFromName (name), static_cast<float> (note)) << name;
    }
}
