#pragma once

namespace DSP
{
// The MIDI note of pad slot 0 and sequencer row 0: slot i plays and sends firstPadNote + i, and
// the voice's pitch follow counts semitones from it.
inline constexpr int firstPadNote = 36;
} // namespace DSP
