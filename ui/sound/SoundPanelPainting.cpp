/*
 * Paints the panel in layers: a kept picture of gradient, frames and captions, then the sound name
 * strip, the drop highlight and, with advanced controls shown, the dispersion display. Section
 * painters derive their frames from the present bounds of their controls, unless editableFrames
 * holds a frame under the lower-case name. The picture is rebuilt when its pixel scale or a hash
 * of colours, frames and child bounds changes, so whatever else the static painters come to read
 * must enter that hash. The dispersion display keeps a second picture and draws only its playhead
 * highlight and title afresh.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"
#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <cmath>

namespace
{
using Box = juce::Rectangle<int>;

// Room for a caption above a box.
Box raisedForCaption (Box box)
{
    // The bottom edge stays put: y 100 with height 40 becomes y 80 with height 60. A box without
    // width stays empty, so a later union still ignores it.
    return { box.getX(), box.getY() - 20, box.getWidth(), std::max (box.getHeight() + 20, 0) };
}

// A display that repaints itself makes the panel paint what lies beneath it: sections
// clear of the region being painted are passed over. Their captions and legends stand out
// of their frames by up to this much.
constexpr int captionReach = 24;

bool isBeingPainted (const juce::Graphics& g, Box area)
{
    // The margin must cover whatever a painter draws outside its frame. Section captions start 15
    // pixels above theirs, well inside the 24; a taller caption would be cut off in partial
    // repaints unless captionReach grew too.
    return g.clipRegionIntersects (area.expanded (captionReach));
}

Box boundsOf (const juce::Component* component)
{
    // A missing control counts as an empty box and so drops out of the unions built from it.
    return component != nullptr ? component->getBounds() : Box();
}

// The union of the components' bounds, starting from the first one's, by the rule of
// the rectangle union (an empty rectangle adds nothing).
Box unionOf (std::initializer_list<const juce::Component*> components)
{
    Box result;
    bool first = true;
    for (const auto* component : components)
    {
        result = first ? boundsOf (component) : result.getUnion (boundsOf (component));
        first = false;
    }
    return result;
}

// The light theme darkens the tints of the displays, keeping their alpha.
juce::Colour darkenedForLightTheme (juce::Colour colour)
{
    if (! KlavorinTheme::studioLight)
        return colour;

    // The casts cut off the fraction: a channel of 255 gives 188.9 and is stored as 188.
    constexpr float scale = 20.0f / 27.0f;
    return juce::Colour ((juce::uint8) (colour.getRed() * scale), (juce::uint8) (colour.getGreen() * scale),
                         (juce::uint8) (colour.getBlue() * scale), colour.getAlpha());
}

juce::Colour displayBackground()
{
    // A display colour that is still dark under the light theme gives way to the raised surface
    // colour. The dispersion picture hashes this result, so a switch between the two rebuilds it.
    if (KlavorinTheme::studioLight && KlavorinTheme::display.getPerceivedBrightness() < 0.5f)
        return KlavorinTheme::surfaceRaised;
    return KlavorinTheme::display;
}
} // namespace

//==============================================================================
juce::Rectangle<int> SoundControlsComponent::sliderGroupBounds (const std::vector<juce::Slider*>& sliders, juce::Component* extra)
{
    if (sliders.empty())
        return {};

    // The first slider's bounds seed the union even when it has no size; the loop then takes in
    // just the sliders that have both width and height.
    auto area = boundsOf (sliders.front());
    for (const auto* slider : sliders)
        if (slider != nullptr && slider->getWidth() > 0 && slider->getHeight() > 0)
            area = area.getUnion (slider->getBounds());

    if (extra != nullptr && ! extra->getBounds().isEmpty())
        area = area.getUnion (extra->getBounds());

    // Caption room is added once, after the union, so it lies above the highest member, the extra
    // display included.
    return raisedForCaption (area);
}

// An entry in editableFrames replaces the computed bounds exactly as stored, while computed bounds
// first grow by 8 on each side. A section with neither a stored frame nor any bounds is not drawn
// and leaves no entry in paintedSectionRects.
void SoundControlsComponent::drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name)
{
    const auto key = name.toLowerCase();
    const auto frame = editableFrames.find (key);
    if (frame == editableFrames.end() && bounds.isEmpty())
        return;

    const auto area = frame != editableFrames.end() ? frame->second : bounds.expanded (8);
    if (area.isEmpty())
        return;

    // Recorded before the clip test, so a repaint of a small region still notes the rectangles of
    // sections it does not draw.
    paintedSectionRects[key] = area;
    if (! isBeingPainted (g, area))
        return;

    const auto tint = sectionColour (key);
    const auto r = area.toFloat();
    g.setGradientFill (juce::ColourGradient (KlavorinTheme::surface.interpolatedWith (tint, 0.135f), r.getCentreX(), r.getY(),
                                             KlavorinTheme::surface.interpolatedWith (tint, 0.08f), r.getCentreX(), r.getBottom(),
                                             false));
    g.fillRoundedRectangle (r, 8.0f);

    const auto border = KlavorinTheme::outline.interpolatedWith (tint, 0.22f);
    // For these five the theme call receives the name along with the border. Other sections, such
    // as the single resonator banks, get a plain border with a coloured bar and a caption above
    // it.
    if (key == "velocity" || key == "synthesis" || key == "dispersion" || key == "resonators" || key == "finish")
    {
        KlavorinTheme::drawSectionLegendBorder (g, r, name, tint, border, 8.0f, true);
    }
    else
    {
        g.setColour (border);
        g.drawRoundedRectangle (r, 8.0f, 1.0f);
        g.setColour (tint.withAlpha ((juce::uint8) 0xe6));
        // The bar runs from 12 to 1 pixels above the frame. The caption starts 19 in: 10 of
        // indent, 3 of bar and a gap of 6.
        g.fillRoundedRectangle (r.getX() + 10.0f, r.getY() - 12.0f, 3.0f, 11.0f, 1.5f);
        g.setColour (tint);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (name.toUpperCase(), Box (area.getX() + 19, area.getY() - 15, area.getWidth() - 28, 16),
                    juce::Justification::centredLeft, true);
    }
}

// Draws a group inside a section, so it has to run after the section's own fill. Stored frames win
// here too, but computed bounds grow by 5 rather than 8: a 100 by 60 box at 20, 30 becomes 110 by
// 70 at 15, 25.
void SoundControlsComponent::drawGroupPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name)
{
    const auto key = name.toLowerCase();
    const auto frame = editableFrames.find (key);
    const auto area = frame != editableFrames.end()
                        ? frame->second
                        : Box (bounds.getX() - 5, bounds.getY() - 5, std::max (bounds.getWidth() + 10, 0),
                               std::max (bounds.getHeight() + 10, 0));

    // Just these two groups note their rectangle, under the same lower-case keys that the frame
    // lookup uses, and before the clip test as in drawSectionPanel.
    if (name == "Filter")
        paintedSectionRects["filter"] = area;
    else if (name == "Pitch Envelope")
        paintedSectionRects["pitch envelope"] = area;
    if (! isBeingPainted (g, area))
        return;

    const auto tint = sectionColour (key);
    const auto r = area.toFloat();
    // Both ends of the gradient are translucent, so the section's tint shows through the group.
    g.setGradientFill (juce::ColourGradient (
        KlavorinTheme::surfaceRaised.interpolatedWith (tint, 0.095f).withAlpha ((juce::uint8) 0xad), r.getCentreX(), r.getY(),
        KlavorinTheme::surfaceRaised.interpolatedWith (tint, 0.045f).withAlpha ((juce::uint8) 0x8f), r.getCentreX(), r.getBottom(),
        false));
    g.fillRoundedRectangle (r, 6.0f);

    const auto border = KlavorinTheme::outline.interpolatedWith (tint, 0.16f).withAlpha ((juce::uint8) 0xb2);
    if (key == "scope")
    {
        KlavorinTheme::drawSectionLegendBorder (g, r, name, tint, border, 6.0f, true);
    }
    else
    {
        g.setColour (border);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    // The oscillator group gets a second, fainter outline inside the first and a dark line along
    // its foot. The line is 7 short of each side and is left out when the group is no wider than
    // 14.
    if (key == "osc")
    {
        g.setColour (KlavorinTheme::text.withAlpha ((juce::uint8) 0x1f));
        g.drawRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.5f, std::max (r.getWidth() - 3.0f, 0.0f),
                                std::max (r.getHeight() - 3.0f, 0.0f), 5.0f, 1.0f);
        if (r.getRight() - 7.0f > r.getX() + 7.0f)
        {
            g.setColour (KlavorinTheme::backgroundBottom.withAlpha ((juce::uint8) 0x3d));
            g.fillRect (r.getX() + 7.0f, r.getBottom() - 2.0f, r.getWidth() - 14.0f, 1.0f);
        }
    }

    // The scope's name has already gone to the legend border, so a caption here would show it
    // twice.
    if (key != "scope")
    {
        g.setColour (tint.withAlpha ((juce::uint8) 0xd1));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (name.toUpperCase(), Box (area.getX() + 9, area.getY() + 3, area.getWidth() - 18, 13),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void SoundControlsComponent::paint (juce::Graphics& g)
{
    // The order matters: the static layer covers the whole panel, so the rest must follow it. The
    // sound name, the drag state and the playhead can change without the static picture being
    // rebuilt, because they are drawn outside it.
    paintStaticLayer (g);
    paintSoundNameStrip (g);
    paintSampleDropHighlight (g);

    if (showAdvancedControls)
        paintDispersionDisplay (g);
}

// The frames, captions and backdrop, from their picture. The layout editor moves frames on
// every drag: it draws them directly.
void SoundControlsComponent::paintStaticLayer (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negated range so that a NaN scale also takes the direct path. The upper limit
    // of 16 keeps the picture's size in bounds.
    if (layoutEditMode || getWidth() <= 0 || getHeight() <= 0 || ! (scale > 0.0f && scale <= 16.0f))
    {
        // Section painters only add or replace entries, so the map is emptied first; otherwise a
        // section that is no longer drawn, such as the resonators once advanced controls are off,
        // would keep its old rectangle.
        paintedSectionRects.clear();
        paintStaticBackground (g);
    }
    else
    {
        const auto key = staticBackgroundKey();
        // The scale is compared apart from the hash, so moving the window to a display of another
        // density rebuilds the picture even when the layout is unchanged.
        if (staticBackground.isNull() || key != staticBackgroundKeyUsed || scale != staticBackgroundScale)
        {
            // Over an opaque gradient the picture has no transparent pixel: without an alpha
            // channel, each repaint's copy is a plain move of pixels rather than a blend.
            const bool opaque = KlavorinTheme::backgroundTop.isOpaque() && KlavorinTheme::backgroundBottom.isOpaque();
            // Sizes round up so that the last partial pixel is covered: 801 wide at scale 1.25 is
            // 1001.25, giving 1002.
            staticBackground = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt (std::ceil ((float) getWidth() * scale)),
                                            juce::roundToInt (std::ceil ((float) getHeight() * scale)), true);
            juce::Graphics picture (staticBackground);
            // With this transform the painters go on working in panel coordinates, and the same
            // code serves both the picture and direct drawing.
            picture.addTransform (juce::AffineTransform::scale (scale));
            // When the picture is reused, the map keeps the rectangles of the last build, which
            // still hold because the hash is unchanged.
            paintedSectionRects.clear();
            paintStaticBackground (picture);
            staticBackgroundKeyUsed = key;
            staticBackgroundScale = scale;
        }
        // Drawn at its own pixel scale, the picture lands on whole pixels: a plain copy.
        KlavorinHardwareStyle::drawPicture (g, staticBackground, juce::AffineTransform::scale (1.0f / scale), getLocalBounds());
    }
}

// Where a dragged sample file would land.
void SoundControlsComponent::paintSampleDropHighlight (juce::Graphics& g)
{
    if (sampleDragOver)
    {
        // The zone is set by paintSynthesisSection, which the static layer runs earlier in the
        // same paint or ran when the picture was built.
        g.setColour (juce::Colour (0x3334d1ff));
        g.fillRoundedRectangle (sampleDropZone.toFloat(), 8.0f);
        g.setColour (juce::Colour (0xff34d1ff));
        g.drawRoundedRectangle (sampleDropZone.toFloat(), 8.0f, 2.0f);
    }
}

// Condenses what the static painters depend on into one number. It runs on each paint that may use
// the picture, so it reads bounds, flags and colours but draws nothing.
juce::uint64 SoundControlsComponent::staticBackgroundKey() const
{
    juce::uint64 h = 1469598103934665603ull;
    // Xor followed by a multiply makes the result depend on order, so two children that swap
    // bounds still change the key.
    const auto mix = [&h] (juce::uint64 v) { h = (h ^ v) * 1099511628211ull; };
    // Each pair fills one 64-bit value, x in the upper half and y in the lower. The step through
    // 32 unsigned bits matters for negative positions: a y of -1 becomes 0xffffffff instead of
    // spreading its sign over x.
    const auto mixBox = [&mix] (Box b) { mix ((juce::uint64) (juce::uint32) b.getX() << 32 | (juce::uint32) b.getY());
                                         mix ((juce::uint64) (juce::uint32) b.getWidth() << 32 | (juce::uint32) b.getHeight()); };

    mixBox (getLocalBounds());
    mix (showAdvancedControls ? 1u : 0u);
    mix (KlavorinTheme::studioLight ? 1u : 0u);
    for (const auto& c : { KlavorinTheme::backgroundTop, KlavorinTheme::backgroundBottom, KlavorinTheme::header, KlavorinTheme::surface,
                           KlavorinTheme::surfaceRaised, KlavorinTheme::display, KlavorinTheme::displayGrid, KlavorinTheme::outline,
                           KlavorinTheme::text, KlavorinTheme::mutedText, KlavorinTheme::accent })
        mix (c.getARGB());
    // These are the names the section and group painters use, in lower case. A new section needs
    // its entry here, or a change of its colour alone would leave the old picture on screen.
    for (const char* section : { "velocity", "synthesis", "dispersion", "resonators", "finish", "scope", "osc", "pitch envelope",
                                 "noise envelope", "clapper", "filter", "dist", "eq", "output", "resonator 1", "resonator 2", "resonator 3" })
        mix (sectionColour (section).getARGB());
    for (const auto& [name, frame] : editableFrames)
    {
        mix ((juce::uint64) name.hashCode64());
        mixBox (frame);
    }
    // The frames follow their controls, and the backdrop its hosted panels.
    for (auto* child : getChildren())
    {
        // Hidden children count as well, since the section painters read the bounds of controls
        // without asking whether they are visible.
        mixBox (child->getBounds());
        mix (child->isVisible() ? 1u : 0u);
    }
    for (const auto& panel : workspacePanels)
        mix (panel.component != nullptr && panel.component->isVisible() && panel.component->getParentComponent() == this ? 1u : 0u);
    return h;
}

void SoundControlsComponent::paintSoundNameStrip (juce::Graphics& g)
{
    const int width = getWidth();
    // On a panel lower than 32 pixels the strip takes the whole height.
    const int stripHeight = std::min (getHeight(), 32);
    g.setColour (KlavorinTheme::header);
    g.fillRect (0, 0, width, stripHeight);
    g.setColour (KlavorinTheme::text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // A negative index means that no sound is selected.
    if (soundIndex < 0)
    {
        g.drawText ("Select a Sound", Box (0, 0, width, stripHeight), juce::Justification::centredLeft, true);
    }
    else
    {
        auto name = processor.getSoundName (soundIndex);
        if (name.isEmpty())
            name = "Sound " + juce::String (soundIndex + 1);
        // An unnamed sound is numbered from one, so index 4 reads "Sound 5".
        g.drawText (name, Box (10, 0, std::max (width - 20, 0), stripHeight), juce::Justification::centredLeft, true);
    }
}

// Runs from back to front: the gradient fills everything, the backdrop lies under the section
// frames, and the captions and filter marks go last so that no panel fill covers them.
void SoundControlsComponent::paintStaticBackground (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    paintBackgroundGradient (g, height);
    paintWorkspaceBackdrop (g, width, height);
    paintVelocitySection (g);
    paintSynthesisSection (g);

    if (showAdvancedControls)
    {
        paintDispersionSection (g);
        paintResonatorsSection (g);
    }

    paintFinishSection (g);
    paintSelectorCaptions (g);
    paintFilterTypeMarks (g);
}

void SoundControlsComponent::paintBackgroundGradient (juce::Graphics& g, int height)
{
    g.setGradientFill (juce::ColourGradient (KlavorinTheme::backgroundTop, 0.0f, 0.0f,
                                             KlavorinTheme::backgroundBottom, 0.0f, (float) height, false));
    g.fillRect (getLocalBounds());
}

// Behind the sequencer and the hosted panels.
void SoundControlsComponent::paintWorkspaceBackdrop (juce::Graphics& g, int width, int height)
{
    // Gathers the area to back from the sequencer and the visible panels. A panel counts by its
    // stored frame if it has one, otherwise by its bounds, and then only as a child of this
    // component, since other parents use other coordinates.
    Box hosted = boundsOf (sequencerGrid);
    for (const auto& panel : workspacePanels)
    {
        if (panel.component == nullptr || ! panel.component->isVisible())
            continue;

        const bool isChild = panel.component->getParentComponent() == this;
        // Pads living under another parent add nothing, not even through a stored frame.
        if (panel.name == "pads" && ! isChild)
            continue;

        if (const auto frame = editableFrames.find (panel.name); frame != editableFrames.end())
            hosted = hosted.getUnion (frame->second);
        else if (isChild)
            hosted = hosted.getUnion (panel.component->getBounds());
    }

    if (! hosted.isEmpty())
    {
        // The backdrop is held 8 pixels inside the panel: at width 800 its right edge stops at
        // 792. Its top stands 8 above the hosted area but not higher than 8, so hosted content at
        // y 300 gives 292.
        const int left = std::max (8, hosted.getX());
        const int right = std::min (hosted.getRight(), std::max (width - 16, 0) + 8);
        int top = std::max (16, hosted.getY()) - 8;
        const int bottom = std::min (hosted.getBottom() + 8, std::max (height - 16, 0) + 8);

        if (right >= left && bottom >= top)
        {
            // The backdrop starts below the sections standing above it.
            for (const char* key : { "velocity", "synthesis", "dispersion", "resonators", "finish", "scope" })
            {
                const auto frame = editableFrames.find (key);
                if (frame == editableFrames.end())
                    continue;
                const auto& f = frame->second;
                // Only frames that end above the hosted area and overlap it sideways push the top
                // down, to 5 below the frame but not past the hosted area. With hosted content at
                // y 300, a frame ending at 290 gives 295 and one ending at 298 gives 300.
                if (f.getBottom() <= hosted.getY() && f.getX() < right && f.getRight() > left)
                    top = std::max (top, std::min (f.getBottom() + 5, hosted.getY()));
            }

            const int backdropWidth = right - left;
            const int backdropHeight = bottom - top;
            if (backdropWidth > 0 && backdropHeight > 0 && isBeingPainted (g, { left, top, backdropWidth, backdropHeight }))
            {
                const juce::Rectangle<float> backdrop ((float) left, (float) top, (float) backdropWidth, (float) backdropHeight);
                g.setGradientFill (juce::ColourGradient (
                    KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.12f), backdrop.getCentreX(),
                    backdrop.getY(), KlavorinTheme::surface, backdrop.getCentreX(), backdrop.getBottom(), false));
                g.fillRoundedRectangle (backdrop, 8.0f);
                g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0x66));
                // Half a pixel of inset centres the one-pixel stroke on whole pixels and keeps it
                // inside the fill.
                g.drawRoundedRectangle (backdrop.getX() + 0.5f, backdrop.getY() + 0.5f,
                                        std::max (backdrop.getWidth() - 1.0f, 0.0f),
                                        std::max (backdrop.getHeight() - 1.0f, 0.0f), 8.0f, 1.0f);
            }
        }
    }
}

void SoundControlsComponent::paintVelocitySection (juce::Graphics& g)
{
    const auto v = unionOf ({ velVolSlider.get(), velCutSlider.get(), velPitchSlider.get(), velNoiseSlider.get(),
                              velOscSlider.get(), velDecaySlider.get(), velAttackSlider.get() });
    // Adds 20 above for captions and 4 below; drawSectionPanel then adds its own 8 all round.
    // Controls 60 high thus get a frame of 60 + 24 + 16 = 100.
    drawSectionPanel (g, { v.getX(), v.getY() - 20, v.getWidth(), std::max (v.getHeight() + 20, 0) + 4 }, "Velocity");
}

void SoundControlsComponent::paintSynthesisSection (juce::Graphics& g)
{
    auto mix = boundsOf (sourceMixSlider.get());
    // The mix slider gains its 20 pixels below, not above: only the height changes.
    mix.setHeight (std::max (mix.getHeight() + 20, 0));

    auto core = sliderGroupBounds ({ oscDecaySlider.get(), oscShapeSlider.get(), xModAmountSlider.get() }, oscEnvelopeDisplay.get());
    core = core.getUnion (boundsOf (waveformBox.get()))
               .getUnion (boundsOf (loadSampleButton.get()))
               .getUnion (boundsOf (waveformDisplay.get()));
    // The drop zone is the oscillator core grown by 8 on each side, without the mix slider. The
    // floor of -16 keeps the size from going negative. It is a member because
    // paintSampleDropHighlight needs it on paints that reuse the picture.
    sampleDropZone = { core.getX() - 8, core.getY() - 8, std::max (core.getWidth(), -16) + 16,
                       std::max (core.getHeight(), -16) + 16 };

    const auto osc = mix.getUnion (core);
    const auto pitch = sliderGroupBounds ({ oscPitchSlider.get(), pitchFollowSlider.get(), pitchEnvAmountSlider.get(),
                                            pitchEnvAttackSlider.get(), pitchEnvDecaySlider.get(), pitchEnvShapeSlider.get() },
                                          pitchEnvelopeDisplay.get());
    const auto noise = sliderGroupBounds ({ noiseAttackSlider.get(), noiseDecaySlider.get(), noiseShapeSlider.get(),
                                            noiseFilterCutoffSlider.get(), filterEnvAmountSlider.get(), noiseStereoSlider.get() },
                                          noiseEnvelopeDisplay.get());
    const auto clapper = raisedForCaption (unionOf ({ stutterLengthSlider.get(), stutterStrengthSlider.get() }));
    const auto filter = sliderGroupBounds ({ filterCutoffSlider.get(), filterResSlider.get(), filterTypeSlider.get() },
                                           filterDisplay.get());

    const auto s = osc.getUnion (pitch).getUnion (noise).getUnion (clapper).getUnion (filter);
    // The section goes first because its fill would cover the groups. Its margins of 8 and 10 come
    // on top of the 8 that drawSectionPanel adds, which leaves room around the groups' own 5.
    drawSectionPanel (g, { s.getX() - 8, s.getY() - 10, std::max (s.getWidth(), -16) + 16, std::max (s.getHeight(), -20) + 20 },
                      "Synthesis");
    drawGroupPanel (g, osc, "Osc");
    drawGroupPanel (g, pitch, "Pitch Envelope");
    drawGroupPanel (g, noise, "Noise Envelope");
    drawGroupPanel (g, clapper, "Clapper");
    drawGroupPanel (g, filter, "Filter");
}

void SoundControlsComponent::paintResonatorsSection (juce::Graphics& g)
{
    Box banks[3];
    // A bank's box joins the raised slider row with its grid, so caption room is kept above the
    // sliders alone.
    for (size_t b = 0; b < 3; ++b)
        banks[b] = raisedForCaption (unionOf ({ bankHighpassSliders[b].get(), bankShiftSliders[b].get(),
                                                bankLevelSliders[b].get(), bankPanSliders[b].get() }))
                       .getUnion (boundsOf (resonatorGrids[b].get()));

    const auto r = unionOf ({ &combBypassSwitch, metalCombMixSlider.get() }).getUnion (banks[0]).getUnion (banks[1]).getUnion (banks[2]);
    // The enclosing section is painted before the three banks, whose frames lie on its fill. The
    // bank names carry a number from one, so their stored frames are looked up as "resonator 1" to
    // "resonator 3".
    drawSectionPanel (g, r, "Resonators");
    for (int b = 0; b < 3; ++b)
        drawSectionPanel (g, banks[b], "Resonator " + juce::String (b + 1));
}

void SoundControlsComponent::paintFinishSection (juce::Graphics& g)
{
    const auto dist = raisedForCaption (boundsOf (distDriveSlider.get()));
    const auto eq = sliderGroupBounds ({ eqFreqSlider.get(), eqGainSlider.get(), eqQSlider.get() }, eqDisplay.get());
    auto output = sliderGroupBounds ({ masterVolSlider.get(), panSlider.get() }, outputSelector.get());
    // The choke selector widens the output group but does not change its height. Each call moves
    // one edge and leaves the other: an output from 100 to 200 and a choke from 60 to 180 give 60
    // to 200.
    if (const auto choke = boundsOf (chokeSelector.get()); ! choke.isEmpty())
        output = output.withLeft (std::min (output.getX(), choke.getX())).withRight (std::max (output.getRight(), choke.getRight()));
    // No caption room is added here, because drawGroupPanel gives the scope a legend border
    // instead of an inner caption.
    const auto scope = boundsOf (scopeDisplay.get());

    const auto f = dist.getUnion (eq).getUnion (output).getUnion (scope);
    drawSectionPanel (g, { f.getX() - 8, f.getY() - 10, std::max (f.getWidth(), -16) + 16, std::max (f.getHeight(), -20) + 20 },
                      "Finish");
    drawGroupPanel (g, dist, "Dist");
    drawGroupPanel (g, eq, "EQ");
    drawGroupPanel (g, output, "Output");
    drawGroupPanel (g, scope, "Scope");
}

// The captions of the choke and output selectors.
void SoundControlsComponent::paintSelectorCaptions (juce::Graphics& g)
{
    g.setColour (KlavorinTheme::studioLight ? KlavorinTheme::text : juce::Colours::white);
    g.setFont (juce::Font (12.0f));
    for (const auto& [selector, caption] : { std::pair<const juce::Component*, const char*> { chokeSelector.get(), "Choke" },
                                             std::pair<const juce::Component*, const char*> { outputSelector.get(), "Out" } })
    {
        const auto b = boundsOf (selector);
        // The caption ends 5 pixels above its selector: it starts 20 above and is 15 high.
        g.drawText (caption, Box (b.getX(), b.getY() - 20, b.getWidth(), 15), juce::Justification::centred, true);
    }
}

// The four corners of the filter type knob.
void SoundControlsComponent::paintFilterTypeMarks (juce::Graphics& g)
{
    if (filterTypeSlider != nullptr && filterTypeSlider->isVisible())
    {
        const auto b = filterTypeSlider->getBounds();
        // Each mark is 15 by 10 and straddles a corner: the left ones reach from 4 outside the
        // knob to 11 inside, and the right ones mirror that.
        const int x = b.getX(), y = b.getY(), w = b.getWidth();
        g.setColour (juce::Colours::grey);
        g.setFont (juce::Font (10.0f));
        // The lower marks follow the width, so they sit on a square knob's corners.
        g.drawText ("LP", Box (x - 4, y + w - 8, 15, 10), juce::Justification::centred, true);
        g.drawText ("BP", Box (x - 4, y + 4, 15, 10), juce::Justification::centred, true);
        g.drawText ("HP", Box (x + w - 11, y + 4, 15, 10), juce::Justification::centred, true);
        g.drawText ("BR", Box (x + w - 11, y + w - 8, 15, 10), juce::Justification::centred, true);
    }
}

void SoundControlsComponent::paintDispersionSection (juce::Graphics& g)
{
    auto d = raisedForCaption (unionOf ({ metalDispDelaySlider.get(), metalFeedbackDbSlider.get(), metalDispMixSlider.get(),
                                          metalAllpassDelaySlider.get(), metalAllpass1Slider.get(), metalAllpass2Slider.get(),
                                          metalVibratoDepthSlider.get(), metalVibratoSpeedSlider.get(),
                                          metalPhaseDistortionSlider.get() }));
    // The bypass switch and the display area widen the frame after caption room was added above
    // the sliders. Only the frame belongs to the static picture; the display is painted later by
    // paintDispersionDisplay.
    d = d.getUnion (dispersionBypassSwitch.getBounds()).getUnion (dispersionDisplayBounds);
    drawSectionPanel (g, d, "Dispersion");
}

// Gives the part of the display that the highlight covers for a playhead between 0 and 1, in panel
// coordinates. Its margins, column count and window must stay equal to those in
// paintDispersionResponse, or a repaint limited to this area would leave traces of the highlight
// behind.
juce::Rectangle<int> SoundControlsComponent::dispersionHighlightArea (float playhead) const
{
    // The same columns as paintDispersionDisplay draws.
    const auto a = dispersionDisplayBounds.toFloat();
    const float dx = std::min (0.2f * a.getWidth(), 6.0f);
    const float innerWidth = std::max (a.getWidth() - 2.0f * dx, 0.0f);
    // About one column per pixel, and at least two so that the divisions by n - 1 are defined.
    const int n = std::max (2, (int) a.getWidth());
    const int c = (int) std::lround (juce::jlimit (0.0f, 1.0f, playhead) * (float) (n - 1));
    // With 280 columns and a playhead of 0.5, c is 139.5 rounded to 140 and half is 10, so columns
    // 130 to 150 are lit. Below 112 columns the minimum of 3 applies.
    const int half = std::max (3, n / 28);
    const auto columnX = [&] (int i) { return a.getX() + dx + (float) i * innerWidth / (float) (n - 1); };

    // The 5-pixel stroke's mitred joins reach up to three widths past the columns.
    constexpr float reach = 16.0f;
    // Columns are held to the valid range, the result is rounded outwards to whole pixels, and the
    // reach is then cut back to the display.
    return juce::Rectangle<float>::leftTopRightBottom (columnX (std::max (c - half, 0)) - reach, a.getY(),
                                                       columnX (std::min (c + half, n - 1)) + reach, a.getBottom())
        .getSmallestIntegerContainer()
        .getIntersection (dispersionDisplayBounds);
}

// The display moves with its playhead: it is drawn over the panel's picture on every paint,
// from a picture of its own that holds all but the highlight.
void SoundControlsComponent::paintDispersionDisplay (juce::Graphics& g)
{
    if (! g.getClipBounds().intersects (dispersionDisplayBounds))
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (layoutEditMode || ! (scale > 0.0f && scale <= 16.0f))
    {
        // Without a usable picture both parts are drawn straight onto the panel in one call.
        paintDispersionResponse (g, true, true);
        return;
    }

    // The picture lies on the panel's own pixel grid, as the panel's picture does.
    const auto b = dispersionDisplayBounds.toFloat();
    // Rounding outwards takes in each device pixel the display touches: from 10 to 210 at scale
    // 1.25 is 12.5 to 262.5, so the picture spans 12 to 263 and is 251 wide.
    const int left = (int) std::floor (b.getX() * scale), top = (int) std::floor (b.getY() * scale);
    const int right = (int) std::ceil (b.getRight() * scale), bottom = (int) std::ceil (b.getBottom() * scale);

    juce::uint64 key = 1469598103934665603ull;
    const auto mix = [&key] (juce::uint64 v) { key = (key ^ v) * 1099511628211ull; };
    mix ((juce::uint64) (juce::uint32) left << 32 | (juce::uint32) top);
    mix ((juce::uint64) (juce::uint32) right << 32 | (juce::uint32) bottom);
    // The revision stands for the curve's values, which are not hashed themselves. Code that
    // alters dispersionResponse must change the revision too, or a curve of the same length would
    // go on showing the old picture.
    mix (dispersionResponseRevision);
    mix (dispersionResponse.size());
    // Bypass and theme take separate bits, so each combination gives its own value.
    mix ((dispersionBypassSwitch.getToggleState() ? 1u : 0u) | (KlavorinTheme::studioLight ? 2u : 0u));
    for (const auto& c : { displayBackground(), KlavorinTheme::displayGrid, KlavorinTheme::outline, sectionColour ("dispersion") })
        mix (c.getARGB());

    if (dispersionPicture.isNull() || key != dispersionPictureKey || scale != dispersionPictureScale)
    {
        // Needs an alpha channel, unlike the panel's picture over an opaque gradient: outside the
        // rounded corners the panel must show through.
        dispersionPicture = juce::Image (juce::Image::ARGB, std::max (right - left, 1), std::max (bottom - top, 1), true);
        juce::Graphics picture (dispersionPicture);
        // Scales first and then shifts by whole device pixels, so the display's top left pixel
        // lands at the picture's origin. The transform used for drawing below is the exact
        // reverse.
        picture.addTransform (juce::AffineTransform::scale (scale).translated ((float) -left, (float) -top));
        paintDispersionResponse (picture, true, false);
        dispersionPictureKey = key;
        dispersionPictureScale = scale;
    }

    KlavorinHardwareStyle::drawPicture (g, dispersionPicture, juce::AffineTransform::translation ((float) left, (float) top).scaled (1.0f / scale),
                                        dispersionDisplayBounds);
    paintDispersionResponse (g, false, true);
}

// Still covers background, grid, outline and curve; moving covers the highlight and the title.
// Both flags together give the complete display, and the two separate calls from
// paintDispersionDisplay add up to the same content.
void SoundControlsComponent::paintDispersionResponse (juce::Graphics& g, bool still, bool moving)
{
    const auto a = dispersionDisplayBounds.toFloat();
    if (still)
    {
        g.setColour (displayBackground());
        g.fillRoundedRectangle (a, 5.0f);
        KlavorinHardwareStyle::drawEnvelopeRecess (g, a, 5.0f);

        // The light theme halves the grid colour's own alpha, so 100 becomes 50, while the dark
        // theme sets a fixed value whatever the colour carries.
        const auto grid = KlavorinTheme::studioLight
                            ? KlavorinTheme::displayGrid.withAlpha ((juce::uint8) std::min (255L, std::lround (KlavorinTheme::displayGrid.getAlpha() * 0.5)))
                            : KlavorinTheme::displayGrid.withAlpha ((juce::uint8) 0x80);
        g.setColour (grid);
        // Three lines divide the height into quarters, each cut to a whole pixel row so that it
        // stays sharp. A display no wider than 16 gets none.
        if (a.getRight() - 8.0f > a.getX() + 8.0f)
            for (int k = 1; k <= 3; ++k)
                g.fillRect (a.getX() + 8.0f, (float) (int) (a.getY() + (float) k * a.getHeight() / 4.0f), a.getWidth() - 16.0f, 1.0f);

        g.setColour (KlavorinTheme::outline);
        g.drawRoundedRectangle (a.getX() + 0.5f, a.getY() + 0.5f, std::max (a.getWidth() - 1.0f, 0.0f),
                                std::max (a.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);
    }

    if (! dispersionResponse.empty())
    {
        // The narrower clip ends with this block, so the title further down is not cut by it.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (a.reduced (2.0f).toNearestInt());

        const float dx = std::min (0.2f * a.getWidth(), 6.0f);
        const float dy = std::min (0.2f * a.getHeight(), 5.5f);
        const juce::Rectangle<float> inner (a.getX() + dx, a.getY() + dy, std::max (a.getWidth() - 2.0f * dx, 0.0f),
                                            std::max (a.getHeight() - 2.0f * dy, 0.0f));
        const int n = std::max (2, (int) a.getWidth());
        const float cy = inner.getY() + inner.getHeight() / 2.0f;
        // Held as a signed 64-bit value so that count * i below does not overflow for long
        // responses.
        const auto count = (long long) dispersionResponse.size();

        // Each column shows the largest value of its share of the response.
        const auto columnPath = [&] (int first, int last)
        {
            juce::Path path;
            for (int i = first; i <= last; ++i)
            {
                // The extra sample at the end makes neighbouring columns share one, and gives each
                // column a sample even when the response is shorter than the display. With 1000
                // samples and 300 columns, column 1 reads samples 3 to 6 and column 2 starts at 6.
                const auto begin = count * i / n;
                const auto end = std::min (count * (i + 1) / n + 1, count);
                float m = -1.0f;
                for (auto j = begin; j < end; ++j)
                    m = std::max (m, dispersionResponse[(size_t) j]);

                const float x = inner.getX() + (float) i * inner.getWidth() / (float) (n - 1);
                // Larger values go up from the centre line: at an inner height of 100, a value of
                // 1 lies 42 above it and -1 lies 42 below.
                const float y = cy - m * inner.getHeight() * 0.42f;
                if (i == first)
                    path.startNewSubPath (x, y);
                else
                    path.lineTo (x, y);
            }
            return path;
        };

        const bool bypassed = dispersionBypassSwitch.getToggleState();
        const auto tint = darkenedForLightTheme (sectionColour ("dispersion"));

        // A bypassed display keeps a faint curve and has neither glow nor highlight, so the moving
        // call adds only the title.
        if (bypassed)
        {
            if (still)
            {
                g.setColour (tint.withAlpha ((juce::uint8) 0x40));
                g.strokePath (columnPath (0, n - 1), juce::PathStrokeType (1.0f));
            }
        }
        else
        {
            g.reduceClipRegion (a.toNearestInt().reduced (1));
            if (still)
            {
                const auto path = columnPath (0, n - 1);
                KlavorinLighting::glowPath (g, path, tint, 1.0f, 0.65f, 0.75f);
                g.setColour (tint.withAlpha ((juce::uint8) 0xdb));
                g.strokePath (path, juce::PathStrokeType (1.0f));
            }

            if (moving)
            {
                const float p = juce::jlimit (0.0f, 1.0f, dispersionPlayhead);
                const int c = (int) std::lround (p * (float) (n - 1));
                const int half = std::max (3, n / 28);
                // The window is cut at both ends: with the playhead at 0 it runs from column 0 to
                // half. It uses the same columnPath as the full curve, so the highlight lies
                // exactly on the line.
                const auto highlight = columnPath (std::max (c - half, 0), std::min (c + half, n - 1));
                g.setColour (tint.brighter (0.8f).withAlpha ((juce::uint8) 0x47));
                // The wide translucent stroke goes first, as a halo under the narrow bright one.
                g.strokePath (highlight, juce::PathStrokeType (5.0f));
                g.setColour (tint.brighter (0.95f).withAlpha (tint.getAlpha()));
                g.strokePath (highlight, juce::PathStrokeType (2.0f));
            }
        }
    }

    if (! moving)
        return;

    // The title belongs to the moving part so that it is drawn after the highlight and stays
    // readable over it.
    g.setColour (KlavorinTheme::mutedText);
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    // The middle dot is written as its two UTF-8 bytes, which juce::String decodes correctly only
    // through CharPointer_UTF8.
    g.drawText (juce::String (juce::CharPointer_UTF8 ("DISPERSER \xc2\xb7 SINE RESPONSE \xc2\xb7 500 MS")),
                Box (dispersionDisplayBounds.getX() + 9, dispersionDisplayBounds.getY() + 4,
                     std::max (dispersionDisplayBounds.getWidth() - 18, 0), std::max (dispersionDisplayBounds.getHeight() - 8, 0)),
                juce::Justification::topLeft, true);
}

//==============================================================================
void SoundControlsComponent::paintOverChildren (juce::Graphics& g)
{
    // JUCE calls this after the children have painted, so the legends lie on top of the hosted
    // panels. They are drawn in each mode; the editor overlay follows only while the layout is
    // being edited and no palette window is active.
    paintWorkspaceLegends (g);

    if (! layoutEditMode || paletteWindowActive)
        return;

    paintLayoutEditorOverlay (g);
}
