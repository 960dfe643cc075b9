#include "tools/factory/FactoryContent.h"

namespace FactoryContent
{
namespace
{
struct PanelEntry
{
    const char* key;
    int x, y, width, height; // x < 0 means no position (a group inside a section)
};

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

juce::var palette (int theme)
{
    auto* object = new juce::DynamicObject();
    for (int r = 0; r < 17; ++r)
        object->setProperty (roles[r], (juce::int64) colours[r][theme]);
    return juce::var (object);
}

} // namespace

juce::String buildSkinJson()
{
    auto* root = new juce::DynamicObject();
    juce::var document (root);
    root->setProperty ("version", 5);
    root->setProperty ("grid", 8);
    root->setProperty ("theme", "Slate Contrast");
    root->setProperty ("canvasWidth", 1368);
    root->setProperty ("canvasHeight", 1160);

    auto* sections = new juce::DynamicObject();
    for (const auto& p : panels)
    {
        auto* entry = new juce::DynamicObject();
        if (p.x >= 0)
        {
            entry->setProperty ("x", p.x);
            entry->setProperty ("y", p.y);
        }
        entry->setProperty ("width", p.width);
        entry->setProperty ("height", p.height);
        sections->setProperty (p.key, juce::var (entry));
    }
    root->setProperty ("sections", juce::var (sections));
    root->setProperty ("palette", palette (1));

    auto* themes = new juce::DynamicObject();
    themes->setProperty ("Dark Neon", palette (0));
    themes->setProperty ("Slate Contrast", palette (1));
    themes->setProperty ("Studio Light", palette (2));
    root->setProperty ("themePalettes", juce::var (themes));

    return juce::JSON::toString (document, false) + "\n";
}

} // namespace FactoryContent
