/*
 * Feeds raw MIDI to handleMidiControlNotes and checks both effects: what it changes in the
 * processor and which messages it leaves in the buffer. Messages are built as plain bytes, put in
 * a juce::MidiBuffer, handled in place and read back for comparison. Most tests look at the
 * processor's atomics straight after the call. The restart test also runs the sequencer clock,
 * because a restart request is taken up by the next block that plays.
 */
#include "sequencer/ClockTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ClockTesting;

namespace
{
// Bytes are held in a vector because the tests mix one-byte clock messages, two-byte program
// changes and system exclusive.
struct RawMidi
{
    std::vector<std::uint8_t> bytes;
    int sample = 0;
};

// The buffer orders events by sample and keeps insertion order for equal samples, so the result
// may be ordered differently from the list.
juce::MidiBuffer bufferOf (const std::vector<RawMidi>& messages)
{
    juce::MidiBuffer buffer;
    for (const auto& m : messages)
        buffer.addEvent (m.bytes.data(), (int) m.bytes.size(), m.sample);
    return buffer;
}

// Copies the bytes out, since the metadata points into the buffer's own storage.
std::vector<RawMidi> messagesOf (const juce::MidiBuffer& buffer)
{
    std::vector<RawMidi> result;
    for (const auto metadata : buffer)
        result.push_back ({ std::vector<std::uint8_t> (metadata.data, metadata.data + metadata.numBytes), metadata.samplePosition });
    return result;
}

// Channels count from 1 here but from 0 in the status byte: channel 16 gives 0x9F.
RawMidi noteOn (int note, int velocity = 100, int sample = 0, int channel = 1)
{
    return { { (std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) note, (std::uint8_t) velocity }, sample };
}

struct ControlNotes : ::testing::Test
{
    // Must stay above the reference below, which is bound to the processor this rig creates.
    ClockRig rig { 48000.0, 512 };
    Processor& p = *rig.processor;

    // Replaces kept with what survived this call, so results of an earlier send are gone.
    void send (const std::vector<RawMidi>& messages)
    {
        auto buffer = bufferOf (messages);
        p.handleMidiControlNotes (buffer);
        kept = messagesOf (buffer);
    }

    std::vector<RawMidi> kept;
};
} // namespace

TEST_F (ControlNotes, EachNoteStoppedAndPlaying)
{
    struct Case
    {
        const char* name;
        int note;
        bool playing, songModeOn;
        std::function<void (Processor&)> check;
        // Expected state of the sequence's dirty flag: set by edits to the song chain, mutes and
        // solos, left alone by transport and plain pattern changes.
        bool marksEdited;
    };

    // Notes 48 to 51 choose patterns 0 to 3, 52 toggles play, 60 to 71 mute rows 0 to 11 and 72 to
    // 83 solo them. For example, 83 - 72 = 11, the last row.
    const std::vector<Case> cases = {
        { "pattern 2, stopped", 50, false, false, [] (Processor& q) {
              EXPECT_EQ (q.currentPattern.load(), 2);
              EXPECT_EQ (q.queuedPattern.load(), -1); }, false },
        { "pattern 2, playing", 50, true, false, [] (Processor& q) {
              EXPECT_EQ (q.currentPattern.load(), 0);
              EXPECT_EQ (q.queuedPattern.load(), 2); }, false },
        { "song, pattern 1 while playing slot 15", 49, true, true, [] (Processor& q) {
              EXPECT_EQ (q.songChain[0].load(), 1);
              EXPECT_EQ (q.queuedPattern.load(), -1);
              EXPECT_EQ (q.songPosition.load(), 15); }, true },
        { "song, pattern 3 stopped", 51, false, true, [] (Processor& q) {
              EXPECT_EQ (q.songChain[0].load(), 3);
              EXPECT_EQ (q.songPosition.load(), 0);
              EXPECT_EQ (q.currentPattern.load(), 3); }, true },
        { "song, pattern 0 stopped, slot already 0", 48, false, true, [] (Processor& q) {
              // The slot already holds pattern 0, so nothing is edited and the dirty flag stays
              // clear.
              EXPECT_EQ (q.currentPattern.load(), 0); }, false },
        { "play while stopped", 52, false, false, [] (Processor& q) {
              EXPECT_TRUE (q.sequencerPlaying.load());
              EXPECT_TRUE (q.sequencerRestartRequested.load());
              EXPECT_EQ (q.currentSixteenth.load(), 0); }, false },
        { "play while stopped, song", 52, false, true, [] (Processor& q) {
              EXPECT_TRUE (q.sequencerPlaying.load());
              EXPECT_EQ (q.songPosition.load(), 0);
              EXPECT_EQ (q.currentPattern.load(), 2); }, false },
        { "play while playing", 52, true, false, [] (Processor& q) {
              EXPECT_FALSE (q.sequencerPlaying.load());
              EXPECT_FALSE (q.sequencerRestartRequested.load()); }, false },
        { "mute row 0", 60, true, false, [] (Processor& q) { EXPECT_TRUE (q.sequencerMutes[0].load()); }, true },
        { "mute row 11", 71, false, false, [] (Processor& q) { EXPECT_TRUE (q.sequencerMutes[11].load()); }, true },
        { "solo row 0", 72, false, false, [] (Processor& q) { EXPECT_TRUE (q.sequencerSolos[0].load()); }, true },
        { "solo row 11", 83, true, false, [] (Processor& q) {
              EXPECT_TRUE (q.sequencerSolos[11].load());
              EXPECT_FALSE (q.sequencerMutes[11].load()); }, true },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case, so that toggles and transport state do not carry over.
        ClockRig fresh { 48000.0, 512 };
        auto& q = *fresh.processor;
        q.sequencerPlaying.store (c.playing);
        q.songMode.store (c.songModeOn);
        // Neither starting position is 0, so a check for position 0 proves that the note moved it.
        q.songPosition.store (c.playing ? 15 : 7);
        // Slot 0 holds pattern 2 just for the play note in song mode, where ending up on pattern 2
        // shows that it was read from the chain.
        q.songChain[0].store (c.songModeOn && c.note == 52 ? 2 : 0);
        q.currentSixteenth.store (9);
        // Cleared last, after the setup, so that a set flag can come from the control note alone.
        q.presetManager.sequenceDirty.store (false);

        auto buffer = bufferOf ({ noteOn (c.note) });
        q.handleMidiControlNotes (buffer);

        SCOPED_TRACE (c.name);
        c.check (q);
        EXPECT_TRUE (buffer.isEmpty());
        EXPECT_EQ (q.presetManager.sequenceDirty.load(), c.marksEdited);
    }
}

TEST_F (ControlNotes, MuteAndSoloNotesToggle)
{
    // Note 63 arrives twice, so the mute of row 3 ends where it began, while 75 solos row 3 once.
    // Note 60 shows that velocity 1 is enough to act.
    send ({ noteOn (63), noteOn (63, 50, 3), noteOn (75), noteOn (60, 1) });
    EXPECT_FALSE (p.sequencerMutes[3].load());
    EXPECT_TRUE (p.sequencerSolos[3].load());
    EXPECT_TRUE (p.sequencerMutes[0].load());
}

TEST_F (ControlNotes, NotesOnAnyChannelActAndVelocityZeroDoesNot)
{
    send ({ noteOn (49, 100, 0, 16) });
    EXPECT_EQ (p.currentPattern.load(), 1);
    send ({ noteOn (51, 0) });   // a note-off in note-on form
    EXPECT_EQ (p.currentPattern.load(), 1);
    EXPECT_TRUE (kept.empty());
}

TEST_F (ControlNotes, TwoPlayNotesInOneBlockStartAndStop)
{
    rig.setStep (0, 0, 0);
    // The first note starts the transport and requests a restart; the second stops it but leaves
    // the request pending.
    send ({ noteOn (52, 100, 0), noteOn (52, 100, 100) });
    EXPECT_FALSE (p.sequencerPlaying.load());
    EXPECT_TRUE (p.sequencerRestartRequested.load());

    rig.run (512);   // stopped: the request waits
    EXPECT_TRUE (p.sequencerRestartRequested.load());
    EXPECT_TRUE (rig.triggers.empty());

    // The next block that plays takes it: tick 0 at its first sample.
    p.sequencerPlaying.store (true);
    // Taken before the run because trigger positions count from the start of the rig's run, and
    // run moves samplesRun on.
    const auto blockStart = rig.samplesRun;
    rig.run (512);
    EXPECT_FALSE (p.sequencerRestartRequested.load());
    // At 48 kHz and 120 bpm a tick lasts 1000 samples, so tick 0 is the only one inside this block
    // of 512.
    ASSERT_EQ (rig.triggers.size(), 1u);
    EXPECT_EQ (rig.triggers[0].sample, blockStart);
}

TEST_F (ControlNotes, MessagesInTheControlRangesAreRemovedAndTheRestKeptInPlace)
{
    // Removal goes by the second byte alone, whatever the message type: 48 to 52 and 60 to 83 are
    // taken out. Acting on a message is stricter and needs a note-on with a velocity above 0.
    const std::vector<RawMidi> in = {
        { { 0xB0, 64, 127 }, 0 },     // sustain controller: second byte 64, removed
        { { 0xB0, 7, 100 }, 1 },      // volume controller, kept
        { { 0x80, 60, 0 }, 2 },       // note-off of a mute note, removed
        { { 0x90, 36, 90 }, 3 },      // pad note, kept
        { { 0x90, 52, 0 }, 4 },       // play note of velocity 0: removed, no action
        { { 0xF8 }, 5 },              // clock, one byte, kept
        { { 0xC0, 49 }, 6 },          // program change 49, removed
        { { 0xE0, 70, 64 }, 7 },      // pitch bend whose first data byte is 70, removed
        { { 0xA0, 47, 20 }, 8 },      // aftertouch on note 47, kept
        { { 0xF0, 0x50, 0x01, 0xF7 }, 9 },   // system exclusive whose second byte is 80, removed
        { { 0xF0, 0x7E, 0x01, 0xF7 }, 10 },  // system exclusive, kept
        { { 0xB0, 84, 1 }, 10 },      // just above the solo notes, kept
        { { 0xB0, 53, 1 }, 11 },      // between the play and mute notes, kept
        { { 0xB0, 47, 1 }, 11 },      // below the pattern notes, kept
    };
    send (in);

    // Positions in the list above; comparing bytes and samples shows that survivors are neither
    // altered nor moved.
    const std::vector<size_t> keptIndices = { 1, 3, 5, 8, 10, 11, 12, 13 };
    ASSERT_EQ (kept.size(), keptIndices.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ (kept[i].bytes, in[keptIndices[i]].bytes) << i;
        EXPECT_EQ (kept[i].sample, in[keptIndices[i]].sample) << i;
    }
    // The velocity 0 play note and the note-off of note 60 were removed without starting playback
    // or muting row 0.
    EXPECT_FALSE (p.sequencerPlaying.load());
    EXPECT_FALSE (p.sequencerMutes[0].load());
}

TEST_F (ControlNotes, BufferWithoutControlMessagesIsLeftAlone)
{
    // The controller is listed last but sits at sample 5, so it comes back second, ahead of the
    // note at 511.
    const std::vector<RawMidi> in = { noteOn (36, 100, 0), noteOn (47, 1, 511), { { 0xB0, 1, 2 }, 5 } };
    send (in);
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_EQ (kept[1].sample, 5);
    EXPECT_EQ (kept[2].sample, 511);
}
