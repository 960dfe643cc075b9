#include "processor/PluginProcessor.h"

// The clock and the control notes are filled in with the step engine; until then
// the block passes its MIDI through and the sequencer fires nothing.
void KlavorinV2AudioProcessor::handleMidiControlNotes (juce::MidiBuffer&) {}

void KlavorinV2AudioProcessor::addSequencerMidi (juce::MidiBuffer&, int) {}
