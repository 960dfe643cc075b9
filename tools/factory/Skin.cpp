/*
 * Turns fixed tables of positions, sizes and colours into one JSON text that describes a canvas,
 * its panels and controls, and three colour themes. buildSkinJson walks the layout tables in turn
 * and puts their rows into a single object, sections, where a prefix or suffix in the key tells
 * panels, group shifts, control shifts and control sizes apart. palette turns one column of the
 * colour table into an object of its own. The tables are constant and nothing is read from
 * outside, so each call gives the same text.
 */
#include "tools/factory/FactoryContent.h"

namespace FactoryContent
{
namespace
{
// Keys must differ over all the tables that feed sections, since setting a property again under
// the same name replaces the earlier value.
struct PanelEntry
{
    const char* key;
    int x, y, width, height; // x < 0 means no position (a group inside a section)
};

// Nothing checks these rows against the 1368 by 1160 canvas set in buildSkinJson. The furthest
// right edge is now 1336 (pads, 16 + 1320) and the lowest bottom edge 1088 (pads, 1000 + 88). Rows
// may share a place: sequencer, sequencer patterns and sequencer transport all start at 16, 616.
const PanelEntry panels[] {
    { "automation", 896, 704, 432, 296 },
    { "clapper", -1, -1, 128, 104 },
    { "dispersion", 208, 272, 952, 96 },
    { "dist", -1, -1, 72, 88 },
    { "eq", -1, -1, 72, 280 },
    { "filter", -1, -1, 304, 104 },
    { "finish", 1168, 40, 168, 392 },
    { "lock inspector", 896, 576, 432, 128 },
    { "new lock mode", 904, 936, 128, 28 },
    { "noise envelope", -1, -1, 488, 104 },
    { "osc", -1, -1, 440, 96 },
    { "output", -1, -1, 72, 376 },
    { "pads", 16, 1000, 1320, 88 },
    { "pitch envelope", -1, -1, 488, 96 },
    { "resonator 1", -1, -1, 352, 168 },
    { "resonator 2", -1, -1, 352, 168 },
    { "resonator 3", -1, -1, 352, 168 },
    { "resonators", 16, 376, 1144, 192 },
    { "scope", -1, -1, 168, 128 },
    { "sequencer", 16, 616, 872, 424 },
    { "sequencer bpm", 232, 584, 200, 50 },
    { "sequencer grid", 16, 664, 872, 336 },
    { "sequencer mode", 432, 584, 144, 50 },
    { "sequencer patterns", 16, 616, 336, 50 },
    { "sequencer playback", 16, 584, 214, 50 },
    { "sequencer shortcuts", 440, 608, 64, 48 },
    { "sequencer song", 352, 616, 392, 50 },
    { "sequencer transport", 16, 616, 872, 110 },
    { "synthesis", 208, 40, 952, 224 },
    { "velocity", 16, 40, 184, 328 },
    { "waveform", -1, -1, 72, 80 },
};

// Where the groups sit inside their sections: a shift from the place the controls would give
// them. The finish section stands upright, so its groups use the vertical keys; the scope leaves
// it for the free corner below, level with the resonators.
struct Shift
{
    const char* key;
    // Negative values are real moves here, left or up, unlike the x of a PanelEntry.
    int x, y;
};

// Keys go into the output as they stand. scope/vertical-free has a zero shift but still has to be
// listed, because a key missing here is missing from the JSON too.
const Shift groupShifts[] {
    { "osc/offset", 13, 13 },
    { "waveform/offset", -4, 8 },
    { "pitch envelope/offset", 3, 9 },
    { "noise envelope/offset", 13, -11 },
    { "clapper/offset", 7, -11 },
    { "filter/offset", 5, 95 },
    { "dist/vertical-offset", 1, 9 },
    { "eq/vertical-offset", 1, 3 },
    { "output/vertical-offset", 81, -195 },
    { "resonator 1/offset", 69, -33 },
    { "resonator 2/offset", 40, -33 },
    { "resonator 3/offset", 11, -33 },
    { "scope/vertical-offset", -8, 72 },
    { "scope/vertical-free", 0, 0 },
};

// Borrows PanelEntry for the width and height alone; x and y of these rows are not written.
const PanelEntry extraSpans[] {
    { "scope/vertical", -1, -1, 168, 128 },
};

// Per control: a shift from its place in the group, and its size (0 keeps the natural size).
struct ControlEntry
{
    const char* name;
    // Width and height count only as a pair: if either is 0, no size is written at all.
    int x, y, width, height;
};

// One row gives one or two entries. osc-waveform becomes control/osc-waveform with x 2, y 1 and
// control-size/osc-waveform with 58 by 18, while velocity-volume, with a zero size, becomes
// control/velocity-volume alone.
const ControlEntry controls[] {
    { "velocity-volume", 10, 0, 0, 0 },
    { "velocity-cutoff", 10, 0, 0, 0 },
    { "velocity-pitch-envelope", 10, 0, 0, 0 },
    { "velocity-attack", 10, 0, 0, 0 },
    { "velocity-decay", 10, 0, 0, 0 },
    { "velocity-noise", 10, 0, 0, 0 },
    { "velocity-osc", 10, 0, 0, 0 },
    { "source-mix", 9, -10, 58, 72 },
    { "osc-waveform", 2, 1, 58, 18 },
    { "osc-load-sample", 2, -1, 58, 18 },
    { "osc-waveform-display", -6, -3, 58, 27 },
    { "osc-decay", 7, -10, 58, 72 },
    { "osc-shape", 7, -10, 58, 72 },
    { "osc-envelope-display", 7, -12, 80, 56 },
    { "osc-fm", -5, -10, 58, 72 },
    { "pitch-envelope-display", -381, -8, 0, 0 },
    { "osc-pitch", 103, -6, 58, 72 },
    { "pitch-follow", 101, -6, 58, 72 },
    { "pitch-envelope-amount", 99, -6, 58, 72 },
    { "pitch-envelope-attack", 97, -6, 58, 72 },
    { "pitch-envelope-decay", 95, -6, 58, 72 },
    { "pitch-envelope-shape", 93, -6, 58, 72 },
    { "noise-attack", 3, 4, 58, 72 },
    { "noise-decay", -1, 4, 58, 72 },
    { "noise-shape", -5, 4, 58, 72 },
    { "noise-colour", -7, 4, 58, 72 },
    { "noise-filter-envelope", -11, 4, 58, 72 },
    { "noise-stereo", -15, 4, 58, 72 },
    { "noise-envelope-display", -7, 2, 0, 0 },
    { "clapper-length", 1, 4, 56, 72 },
    { "clapper-strength", -3, 4, 56, 72 },
    { "filter-type", 1, 4, 58, 72 },
    { "filter-resonance", -1, 4, 58, 72 },
    { "filter-display", -1, 2, 102, 56 },
    { "filter-cutoff", -49, 4, 58, 72 },
    { "dispersion-delay", 8, -6, 58, 72 },
    { "dispersion-feedback", 8, -6, 58, 72 },
    { "dispersion-mix", 8, -6, 58, 72 },
    { "dispersion-time", 8, -6, 58, 72 },
    { "dispersion-diffuse-a", 8, -6, 58, 72 },
    { "dispersion-diffuse-b", 8, -6, 58, 72 },
    { "dispersion-motion-depth", 8, -6, 58, 72 },
    { "dispersion-motion-rate", 8, -6, 58, 72 },
    { "dispersion-phase-warp", 8, -6, 58, 72 },
    { "dispersion-power", 8, 0, 0, 0 },
    { "dispersion-response-display", -80, -3, 312, 76 },
    { "resonators-power", -86, 16, 0, 0 },
    { "resonators-mix", -16, -2, 56, 72 },
    { "resonator-1-grid", 1, 15, 340, 58 },
    { "resonator-1-highpass", 1, -17, 300, 20 },
    { "resonator-1-shift", 1, -24, 300, 20 },
    { "resonator-1-level", 1, -31, 300, 20 },
    { "resonator-1-pan", 1, -38, 300, 20 },
    { "resonator-2-grid", 1, 15, 340, 58 },
    { "resonator-2-highpass", 1, -17, 300, 20 },
    { "resonator-2-shift", 1, -24, 300, 20 },
    { "resonator-2-level", 1, -31, 300, 20 },
    { "resonator-2-pan", 1, -38, 300, 20 },
    { "resonator-3-grid", 1, 15, 340, 58 },
    { "resonator-3-highpass", 1, -17, 300, 20 },
    { "resonator-3-shift", 1, -24, 300, 20 },
    { "resonator-3-level", 1, -31, 300, 20 },
    { "resonator-3-pan", 1, -38, 300, 20 },
    { "finish-drive", 2, 1, 58, 58 },
    { "eq-frequency", 2, -4, 58, 58 },
    { "eq-gain", -62, 72, 58, 58 },
    { "eq-display", -127, 125, 60, 40 },
    { "eq-q", -224, 192, 58, 58 },
    { "output-volume", 2, 6, 58, 58 },
    { "output-pan", -62, 84, 58, 58 },
    { "output-choke", -122, 151, 0, 0 },
    { "output-routing", -173, 223, 0, 0 },
};

// Controls placed across a group boundary: their natural place lies in a neighbouring group, so
// without this they would be held inside it.
const char* const freeControls[] { "eq-gain", "eq-q" };

// Order matters: role r takes its colours from row r of the table below. A role added, removed or
// moved here needs the same change there, and the 17 in the array size and in palette's loop has
// to follow.
const char* const roles[] { "backgroundTop", "backgroundBottom", "header", "surface", "surfaceRaised", "display", "displayGrid", "outline", "text",
                            "mutedText", "accent", "velocity", "synthesis", "dispersion", "resonators", "finish", "sequencerSteps" };

// Per role: Dark Neon, Slate Contrast, Studio Light.
const juce::uint32 colours[17][3] {
    { 0xff212631, 0xff1f2c32, 0xffd9e3e2 },
    { 0xff13171e, 0xff172127, 0xffc8d4d3 },
    { 0xff2b3b42, 0xff2b3b42, 0xffe8efed },
    { 0xff202020, 0xff2a3a41, 0xffe1e9e7 },
    { 0xff2d3238, 0xff33474e, 0xffedf3f1 },
    { 0xff0d1a20, 0xff0d1a20, 0xff102126 },
    { 0xff35525d, 0xff35525d, 0xff38555a },
    { 0xff647e87, 0xff647e87, 0xff607d80 },
    { 0xfff1f8f7, 0xfff1f8f7, 0xff17272b },
    { 0xffb2c5c7, 0xffb2c5c7, 0xff466166 },
    { 0xff3bd9ff, 0xff3bd9ff, 0xff007f9d },
    { 0xffff7100, 0xfffb750a, 0xff147fa8 },
    { 0xff00ddff, 0xff3bd9ff, 0xff007f9d },
    { 0xff00ffdb, 0xff45dac5, 0xff008c7d },
    { 0xff66ff30, 0xff93e27a, 0xff438b35 },
    { 0xffffa400, 0xffffdb00, 0xff765bc4 },
    { 0xffc90097, 0xffe9ae35, 0xff5796b4 },
};

// theme is a column of the colour table, 0 to 2, and is not range checked. Each call builds a new
// object, so the default palette and the theme's own entry are separate copies.
juce::var palette (int theme)
{
    auto* object = new juce::DynamicObject();
    // Every colour starts with 0xff and so does not fit a signed 32-bit int. Widening to 64 bits
    // keeps the number positive: 0xff212631 is written as 4280362545.
    for (int r = 0; r < 17; ++r)
        object->setProperty (roles[r], (juce::int64) colours[r][theme]);
    return juce::var (object);
}

} // namespace

juce::String buildSkinJson()
{
    auto* root = new juce::DynamicObject();
    // Holds the reference-counted root from the start, so the whole tree is freed when the
    // function returns, and root stays valid as a plain pointer until then.
    juce::var document (root);
    root->setProperty ("version", 5);
    root->setProperty ("grid", 8);
    // Has to agree with the index given to palette for the palette property below: Slate Contrast
    // is column 1.
    root->setProperty ("theme", "Slate Contrast");
    root->setProperty ("canvasWidth", 1368);
    root->setProperty ("canvasHeight", 1160);

    // No var holds this object until it is put into root. Wrapping it in a temporary var before
    // then would delete it as soon as that var went away.
    auto* sections = new juce::DynamicObject();
    for (const auto& p : panels)
    {
        auto* entry = new juce::DynamicObject();
        // Only x decides. An x of 0 is a real place at the left edge, and a negative x drops y as
        // well, leaving an entry with just its size.
        if (p.x >= 0)
        {
            entry->setProperty ("x", p.x);
            entry->setProperty ("y", p.y);
        }
        entry->setProperty ("width", p.width);
        entry->setProperty ("height", p.height);
        sections->setProperty (p.key, juce::var (entry));
    }
    // Captures the pointer, not the object, so these entries land beside the panels. A key used
    // twice is not merged: the later entry replaces the earlier one whole.
    const auto put = [sections] (const juce::String& key, std::initializer_list<std::pair<const char*, int>> values)
    {
        auto* entry = new juce::DynamicObject();
        for (const auto& [name, value] : values)
            entry->setProperty (name, value);
        sections->setProperty (key, juce::var (entry));
    };

    for (const auto& shift : groupShifts)
        put (shift.key, { { "x", shift.x }, { "y", shift.y } });
    for (const auto& span : extraSpans)
        put (span.key, { { "width", span.width }, { "height", span.height } });
    for (const auto& control : controls)
    {
        put (juce::String ("control/") + control.name, { { "x", control.x }, { "y", control.y } });
        if (control.width > 0 && control.height > 0)
            put (juce::String ("control-size/") + control.name, { { "width", control.width }, { "height", control.height } });
    }
    // These entries carry no shift of their own. The real one is already under control/ from the
    // loop above, such as -62, 72 for eq-gain.
    for (const auto* name : freeControls)
        put (juce::String ("control-free/") + name, { { "x", 0 }, { "y", 0 } });
    root->setProperty ("sections", juce::var (sections));
    root->setProperty ("palette", palette (1));

    auto* themes = new juce::DynamicObject();
    themes->setProperty ("Dark Neon", palette (0));
    themes->setProperty ("Slate Contrast", palette (1));
    themes->setProperty ("Studio Light", palette (2));
    root->setProperty ("themePalettes", juce::var (themes));

    // false spreads the text over several lines instead of one. Properties appear in the order
    // they were set.
    return juce::JSON::toString (document, false) + "\n";
}

} // namespace FactoryContent
