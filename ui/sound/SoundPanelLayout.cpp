/*
 * Lays out the sound panel in a single pass that starts in resized(). Section methods put controls
 * at natural spots around an origin from the skin and register frames in panel pixels. placeGroup
 * then shifts each group with its labels as one block inside its section, and
 * applyControlOverrides finally applies the skin's offset and size for single controls. The steps
 * share maps keyed by frame name or control, which resized() empties first, so a later step may
 * rely on what an earlier one stored. The order matters because groups are measured from placed
 * labels and overrides start from the bounds the groups left.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
using Span = KlavorinSkin::SectionSpan;
using Position = KlavorinSkin::SectionPosition;

// Knob rows advance by 64 px, so a 58 px knob leaves a 6 px gap to the next one.
constexpr int knobWidth = 58;
constexpr int knobHeight = 78;

// Layout positions land on the 8 px grid; halves go away from zero.
int snapToGrid (int value)
{
    // 11 gives 1.375 and lands on 8, 12 gives 1.5 and lands on 16, and -12 lands on -16.
    return 8 * (int) std::lround ((double) value / 8.0);
}

juce::Point<int> snapToGrid (juce::Point<int> point)
{
    return { snapToGrid (point.x), snapToGrid (point.y) };
}

// Clamps into [low, high]; when the range is empty the lower bound wins.
int clampLowWins (int value, int low, int high)
{
    // The outer max is what lets the lower bound win: value 50 in [10, 5] gives min 5, then max
    // 10. std::clamp must not be used here, as its behaviour is undefined when low exceeds high.
    return std::max (low, std::min (value, high));
}

Span toSpan (juce::Point<int> size) { return { size.x, size.y }; }
Position toPosition (juce::Point<int> point) { return { point.x, point.y }; }

// Tells rotary knobs from linear sliders and other components. Knobs get their labels from
// placeKnobLabels, while linear sliders have theirs set by their own section. Null gives false.
bool isKnob (const juce::Component* control)
{
    const auto* slider = dynamic_cast<const juce::Slider*> (control);
    return slider != nullptr && slider->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag;
}

// An empty rectangle adds nothing, so a running union can start from a default rectangle, and a
// control without size does not stretch the result towards its corner.
juce::Rectangle<int> unionIgnoringEmpty (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return a.getUnion (b);
}

// A control that does not exist is skipped, so the sections can pass pointers without testing them
// first.
void knobAt (juce::Component* control, int x, int y)
{
    if (control != nullptr)
        control->setBounds (x, y, knobWidth, knobHeight);
}

void place (juce::Component* control, int x, int y, int w, int h)
{
    if (control != nullptr)
        control->setBounds (x, y, w, h);
}
} // namespace

//==============================================================================
void SoundControlsComponent::registerEditableFrame (const juce::String& key, juce::Rectangle<int> bounds, const juce::String& parent)
{
    // Registering a key again replaces its rectangle, which is given in panel pixels.
    editableFrames[key] = bounds;

    // Apart from the scope, the smallest size starts out as the natural span, so defaultSpans must
    // hold the key before this call. Callers that want a smaller limit write frameMinimumSizes
    // after registering, because this would overwrite an earlier value.
    if (key == "scope")
        frameMinimumSizes[key] = { 32, 24 };
    else if (const auto natural = defaultSpans.find (key); natural != defaultSpans.end())
        frameMinimumSizes[key] = natural->second;

    // An empty parent records nothing, which leaves the frame at the top level.
    if (parent.isNotEmpty())
        frameParents[key] = parent;
}

// Reads an offset in skin units and returns it in panel pixels. A key the skin lacks means no
// shift, so the caller can add the result without a test.
juce::Point<int> SoundControlsComponent::layoutOffset (const juce::String& key) const
{
    const auto found = skin.positions.find (key);
    if (found == skin.positions.end())
        return {};

    return { juce::roundToInt ((float) found->second.x * layoutScale), juce::roundToInt ((float) found->second.y * layoutScale) };
}

// Returns the skin's position for the key in panel pixels, or the fallback, which the caller also
// gives in panel pixels.
juce::Point<int> SoundControlsComponent::resolvePosition (const juce::String& key, juce::Point<int> fallback) const
{
    // The fallback is turned into skin units and back so that both cases share one rounding path.
    // At scale 1, which resized() sets, it comes back unchanged; at scale 3 a fallback of 25 would
    // become 8 units and return as 24.
    Position stored { juce::roundToInt ((float) fallback.x / layoutScale), juce::roundToInt ((float) fallback.y / layoutScale) };
    if (const auto found = skin.positions.find (key); found != skin.positions.end())
        stored = found->second;

    return { juce::roundToInt ((float) stored.x * layoutScale), juce::roundToInt ((float) stored.y * layoutScale) };
}

// The size counterpart of resolvePosition. A stored span replaces the fallback on both axes, zero
// sides included, so callers that need a positive size set their own floor.
juce::Point<int> SoundControlsComponent::resolveSpan (const juce::String& key, juce::Point<int> fallback) const
{
    Span stored { juce::roundToInt ((float) fallback.x / layoutScale), juce::roundToInt ((float) fallback.y / layoutScale) };
    if (const auto found = skin.spans.find (key); found != skin.spans.end())
        stored = found->second;

    return { juce::roundToInt ((float) stored.width * layoutScale), juce::roundToInt ((float) stored.height * layoutScale) };
}

//==============================================================================
// Names that stay the same however the panel orders its children, so skin entries keep
// addressing the same control.
juce::String SoundControlsComponent::editableControlKey (const juce::Component* control) const
{
    // The scope gets a second key while the finish frame is taller than wide, so each orientation
    // keeps its own offset and size. This reads the registered finish frame, so the finish section
    // has to be laid out first; a square frame counts as horizontal.
    if (control == scopeDisplay.get())
        if (const auto finish = editableFrames.find ("finish"); finish != editableFrames.end()
                                                                  && finish->second.getHeight() > finish->second.getWidth())
            return "control/scope-display-vertical";

    // These strings are the keys of stored skin entries, so renaming one cuts existing entries off
    // from their control. The words need not match the member names: stutterLengthSlider answers
    // to "control/clapper-length".
    const std::pair<const juce::Component*, const char*> names[] = {
        { sourceMixSlider.get(), "source-mix" }, { oscPitchSlider.get(), "osc-pitch" }, { oscDecaySlider.get(), "osc-decay" },
        { oscShapeSlider.get(), "osc-shape" }, { xModAmountSlider.get(), "osc-fm" }, { waveformBox.get(), "osc-waveform" },
        { loadSampleButton.get(), "osc-load-sample" }, { waveformDisplay.get(), "osc-waveform-display" },
        { oscEnvelopeDisplay.get(), "osc-envelope-display" }, { noiseAttackSlider.get(), "noise-attack" },
        { noiseDecaySlider.get(), "noise-decay" }, { noiseShapeSlider.get(), "noise-shape" },
        { noiseFilterCutoffSlider.get(), "noise-colour" }, { filterEnvAmountSlider.get(), "noise-filter-envelope" },
        { noiseStereoSlider.get(), "noise-stereo" }, { pitchEnvAmountSlider.get(), "pitch-envelope-amount" },
        { pitchEnvAttackSlider.get(), "pitch-envelope-attack" }, { pitchEnvDecaySlider.get(), "pitch-envelope-decay" },
        { pitchEnvShapeSlider.get(), "pitch-envelope-shape" }, { pitchFollowSlider.get(), "pitch-follow" },
        { pitchEnvelopeDisplay.get(), "pitch-envelope-display" }, { noiseEnvelopeDisplay.get(), "noise-envelope-display" },
        { stutterLengthSlider.get(), "clapper-length" }, { stutterStrengthSlider.get(), "clapper-strength" },
        { filterCutoffSlider.get(), "filter-cutoff" }, { filterResSlider.get(), "filter-resonance" },
        { filterTypeSlider.get(), "filter-type" }, { filterDisplay.get(), "filter-display" },
        { metalDispDelaySlider.get(), "dispersion-delay" }, { metalFeedbackDbSlider.get(), "dispersion-feedback" },
        { metalDispMixSlider.get(), "dispersion-mix" }, { metalAllpassDelaySlider.get(), "dispersion-time" },
        { metalAllpass1Slider.get(), "dispersion-diffuse-a" }, { metalAllpass2Slider.get(), "dispersion-diffuse-b" },
        { metalVibratoDepthSlider.get(), "dispersion-motion-depth" }, { metalVibratoSpeedSlider.get(), "dispersion-motion-rate" },
        { metalPhaseDistortionSlider.get(), "dispersion-phase-warp" }, { metalCombMixSlider.get(), "resonators-mix" },
        { distDriveSlider.get(), "finish-drive" }, { eqFreqSlider.get(), "eq-frequency" }, { eqGainSlider.get(), "eq-gain" },
        { eqQSlider.get(), "eq-q" }, { eqDisplay.get(), "eq-display" }, { scopeDisplay.get(), "scope-display" },
        { &dispersionResponseDisplay, "dispersion-response-display" }, { &copyButton, "sound-copy" },
        { &pasteButton, "sound-paste" }, { &evolveButton, "sound-evolve" }, { &initButton, "sound-init" },
        { masterVolSlider.get(), "output-volume" }, { panSlider.get(), "output-pan" },
        { velVolSlider.get(), "velocity-volume" }, { velCutSlider.get(), "velocity-cutoff" },
        { velPitchSlider.get(), "velocity-pitch-envelope" }, { velAttackSlider.get(), "velocity-attack" },
        { velDecaySlider.get(), "velocity-decay" }, { velNoiseSlider.get(), "velocity-noise" },
        { velOscSlider.get(), "velocity-osc" }, { outputSelector.get(), "output-routing" },
        { chokeSelector.get(), "output-choke" }, { &dispersionBypassSwitch, "dispersion-power" },
        { &combBypassSwitch, "resonators-power" },
    };

    // Without the null test, a null argument would match the first table entry whose control was
    // not created.
    if (control != nullptr)
        for (const auto& [candidate, name] : names)
            if (candidate == control)
                return juce::String ("control/") + name;

    // Bank numbers in keys start at 1, so bankPanSliders[2] becomes "control/resonator-3-pan".
    for (size_t bank = 0; bank < 3; ++bank)
    {
        const std::pair<const juce::Component*, const char*> kinds[] = {
            { resonatorGrids[bank].get(), "grid" }, { bankLevelSliders[bank].get(), "level" },
            { bankHighpassSliders[bank].get(), "highpass" }, { bankShiftSliders[bank].get(), "shift" },
            { bankPanSliders[bank].get(), "pan" },
        };
        for (const auto& [candidate, kind] : kinds)
            if (control != nullptr && candidate == control)
                return "control/resonator-" + juce::String ((int) bank + 1) + "-" + kind;
    }

    // Controls outside both tables, such as the cymbal knobs and the comb sliders, are named by
    // child index. Such a key changes when the children are reordered. Null, or a component that
    // is not a child, gives index -1.
    const auto index = control != nullptr ? getIndexOfChildComponent (control) : -1;
    return "control/unknown-" + juce::String (index);
}

// Gives the key under which a control's size is stored, next to the one for its offset:
// "control/eq-q" pairs with "control-size/eq-q", and the second grid uses
// "control-size/resonator-2-grid".
juce::String SoundControlsComponent::editableControlSizeKey (const juce::Component* control) const
{
    for (size_t bank = 0; bank < 3; ++bank)
        if (control != nullptr && control == resonatorGrids[bank].get())
            return "control-size/resonator-" + juce::String ((int) bank + 1) + "-grid";

    // Because the name comes from editableControlKey, the scope display also has a separate size
    // for the vertical finish layout.
    return "control-size/" + editableControlKey (control).fromFirstOccurrenceOf ("control/", false, false);
}

// Finds the control of the same kind in another bank, so the pan slider of bank 0 asked for bank 2
// gives bankPanSliders[2]. Controls that belong to no bank give null.
juce::Component* SoundControlsComponent::correspondingResonatorControl (const juce::Component* control, size_t bank) const
{
    // bank is unsigned, so a negative number converted by a caller becomes huge and is caught here
    // as well. The null test keeps a null argument from matching a missing control.
    if (control == nullptr || bank > 2)
        return nullptr;

    for (size_t b = 0; b < 3; ++b)
    {
        if (control == resonatorGrids[b].get())
            return resonatorGrids[bank].get();
        if (control == bankHighpassSliders[b].get())
            return bankHighpassSliders[bank].get();
        if (control == bankShiftSliders[b].get())
            return bankShiftSliders[bank].get();
        if (control == bankLevelSliders[b].get())
            return bankLevelSliders[bank].get();
        if (control == bankPanSliders[b].get())
            return bankPanSliders[bank].get();
    }
    return nullptr;
}

bool SoundControlsComponent::isResonatorBankControl (const juce::Component* control) const
{
    // Bank 0 serves just as a probe: a member of a bank maps to its counterpart there, which must
    // exist for the answer to be true.
    return correspondingResonatorControl (control, 0) != nullptr;
}

//==============================================================================
void SoundControlsComponent::updateCymbalControlsVisibility()
{
    // Sets visibility alone and leaves bounds as they are, so it can run apart from the layout
    // pass. With withLabel false the label keeps its present visibility instead of following the
    // control.
    const auto show = [this] (juce::Component* control, bool visible, bool withLabel)
    {
        if (control == nullptr)
            return;
        control->setVisible (visible);
        if (withLabel)
            if (auto* label = labelFor (control))
                label->setVisible (visible);
    };

    // These oscillator controls are shown whatever the state of showAdvancedControls.
    for (auto* control : std::initializer_list<juce::Component*> { sourceMixSlider.get(), oscPitchSlider.get(), oscDecaySlider.get(),
                                                                   oscShapeSlider.get(), xModAmountSlider.get(), loadSampleButton.get(),
                                                                   waveformDisplay.get(), oscEnvelopeDisplay.get() })
        show (control, true, false);

    // These stay hidden together with their labels, although layoutSynthesisSection still gives
    // the cymbal knobs and the button bounds.
    for (auto* control : std::initializer_list<juce::Component*> { cymbalStrikeSlider.get(), cymbalDecaySlider.get(), cymbalSizeSlider.get(),
                                                                   cymbalBrightnessSlider.get(), cymbalWashSlider.get(), &advancedButton,
                                                                   metalVibratoSmoothingSlider.get() })
        show (control, false, true);

    // Twelve combs make four for each of the three banks. Their single sliders are hidden here,
    // and layoutResonatorsSection gives them empty bounds.
    for (size_t comb = 0; comb < 12; ++comb)
        for (auto* control : { combLevelSliders[comb].get(), combFrequencySliders[comb].get(), combFeedbackSliders[comb].get() })
            show (control, false, true);

    // From here on visibility follows showAdvancedControls, so toggling that flag needs another
    // call to this method to take effect.
    for (auto* control : std::initializer_list<juce::Component*> { metalDispDelaySlider.get(), metalFeedbackDbSlider.get(),
                                                                   metalDispMixSlider.get(), metalAllpassDelaySlider.get(),
                                                                   metalAllpass1Slider.get(), metalAllpass2Slider.get(),
                                                                   metalVibratoDepthSlider.get(), metalVibratoSpeedSlider.get(),
                                                                   metalPhaseDistortionSlider.get(), metalCombMixSlider.get() })
        show (control, showAdvancedControls, true);

    for (size_t bank = 0; bank < 3; ++bank)
    {
        for (auto* control : { bankShiftSliders[bank].get(), bankHighpassSliders[bank].get(), bankLevelSliders[bank].get(),
                               bankPanSliders[bank].get() })
            show (control, showAdvancedControls, true);
        show (resonatorGrids[bank].get(), showAdvancedControls, false);
    }

    show (&dispersionBypassSwitch, showAdvancedControls, false);
    show (&combBypassSwitch, showAdvancedControls, false);
    show (&dispersionResponseDisplay, showAdvancedControls, false);
}

//==============================================================================
void SoundControlsComponent::placeGroup (const juce::String& group, const juce::String& section,
                                         std::initializer_list<juce::Component*> controls, juce::Point<int> resonatorsBasis)
{
    // Measures the union of the group's controls and labels, adds 5 px on each side, picks an
    // origin from the skin, and moves the members by one common delta, so their arrangement within
    // the group is kept. A knob's label counts as 5 px higher than it lies, which leaves extra
    // room above it.
    const auto labelArea = [this] (juce::Component* control) -> juce::Rectangle<int>
    {
        auto* label = labelFor (control);
        if (label == nullptr)
            return {};
        return isKnob (control) ? label->getBounds().translated (0, -5) : label->getBounds();
    };

    // The bounds read here are the current ones, so labels must already be in place, and a control
    // moved by an earlier group is measured where that group left it.
    juce::Rectangle<int> united;
    for (auto* control : controls)
    {
        if (control == nullptr)
            continue;
        united = unionIgnoringEmpty (united, control->getBounds());
        united = unionIgnoringEmpty (united, labelArea (control));
    }

    const auto natural = united.expanded (5);
    if (natural.isEmpty())
        return;

    // The natural position and size are recorded before snapping, offsets and clamping, so the
    // defaults describe the group as it would be without the skin.
    const juce::Point<int> naturalPosition { united.getX() - 5, united.getY() - 5 };
    const juce::Point<int> naturalSize { united.getWidth() + 10, united.getHeight() + 10 };
    defaultPositions[group] = toPosition (naturalPosition);
    defaultSpans[group] = toSpan (naturalSize);

    // In the vertical finish layout a group reads other keys, for example "eq/vertical-offset"
    // instead of "eq/offset", so moving it in one orientation leaves the other alone.
    const bool vertical = section == "finish" && finishVertical;
    const juce::String freeSuffix = vertical ? "/vertical-free" : "/free";
    const auto offset = layoutOffset (group + (vertical ? "/vertical-offset" : "/offset"));

    // A stored span changes the frame and the clamping below; the controls inside keep their own
    // sizes.
    auto span = naturalSize;
    if (const auto found = skin.spans.find (group); found != skin.spans.end())
        span = { juce::roundToInt ((float) found->second.width * layoutScale), juce::roundToInt ((float) found->second.height * layoutScale) };

    // The sum is snapped, not the offset, so a group with no offset can still move by up to 4 px
    // to reach the grid.
    auto origin = snapToGrid (naturalPosition + offset);
    juce::Point<int> delta;

    // The section may itself be a group: "waveform" lies in "osc", so "osc" must have been
    // registered before it.
    if (const auto sectionFrame = editableFrames.find (section); sectionFrame != editableFrames.end())
    {
        const auto frame = sectionFrame->second;
        // The basis is the area that holds the groups, measured from the frame's top left corner.
        // It starts as the frame's size, but a stored basis lets the frame be resized without the
        // groups being clamped anew.
        juce::Point<int> basis { frame.getWidth(), frame.getHeight() };

        // The resonators' basis was already resolved by their section, and the banks were sized
        // from it, so the same value has to be used here.
        if (section == "resonators")
        {
            basis = resonatorsBasis;
        }
        else if (section != "finish" || ! finishVertical)
        {
            // A stored basis counts if both sides are positive; otherwise the frame's own size
            // stays. The vertical finish layout skips this lookup and always uses the frame.
            if (const auto found = skin.spans.find (section + "/layout-basis");
                found != skin.spans.end() && found->second.width > 0 && found->second.height > 0)
                basis = { juce::roundToInt ((float) found->second.width * layoutScale),
                          juce::roundToInt ((float) found->second.height * layoutScale) };
        }

        // 12 px is a margin of 6 on each side; the floor keeps a tiny section from giving a
        // negative inner size.
        const int innerWidth = std::max (basis.x - 12, 0);
        const int innerHeight = std::max (basis.y - 12, 0);
        // The mere presence of the key frees the group from its section; the position stored under
        // it is not read here.
        const bool free = (section == "resonators" || section == "finish") && skin.hasPosition (group + freeSuffix);

        // Take two labelled "clapper" knobs with the synthesis origin at y 56 and height 212.
        // Their natural top is 202 - 13 - 5 - 5 = 179, which snaps to 176, and their height is
        // 106. The limit is 56 + 6 + 200 - 106 = 156, so the group moves up by 23. A group larger
        // than its section is pinned to the top left margin.
        if (! free)
        {
            origin.x = clampLowWins (origin.x, frame.getX() + 6, frame.getX() + 6 + innerWidth - span.x);
            origin.y = clampLowWins (origin.y, frame.getY() + 6, frame.getY() + 6 + innerHeight - span.y);
        }
        // The delta is taken from the unsnapped natural position because that is where the
        // controls lie now, so it includes the snapping and clamping.
        delta = origin - naturalPosition;
    }
    else
    {
        delta = offset;
    }

    // Registering sets the minimum to the natural span, so the smaller limit on the next line has
    // to come after it.
    registerEditableFrame (group, { origin.x, origin.y, span.x, span.y }, section);
    frameMinimumSizes[group] = { 32, 24 };

    for (auto* control : controls)
    {
        if (control == nullptr)
            continue;
        // A later group overwrites this entry: the waveform controls are first filed under
        // "synthesis" and then under "osc".
        controlSections[control] = section;
        // Control and label move by the same delta, as the label was detached from its control
        // earlier and no longer follows it.
        control->setTopLeftPosition (control->getPosition() + delta);
        if (auto* label = labelFor (control))
            label->setTopLeftPosition (label->getPosition() + delta);
    }
}

//==============================================================================
void SoundControlsComponent::resized()
{
    // Entries from the last pass must go first, since controls are matched to whatever frames the
    // map holds, and a stale frame could claim one of them.
    editableFrames.clear();
    controlSections.clear();
    frameParents.clear();
    defaultPositions.clear();
    defaultSpans.clear();
    frameMinimumSizes.clear();
    // Skin units equal panel pixels during the pass, so the conversions in the resolve methods
    // leave values unchanged.
    layoutScale = 1.0f;

    const int width = getWidth();
    const int height = getHeight();

    // Each section's default origin depends on the resolved origin of the one before it, so moving
    // one in the skin carries along later ones that have no stored position.
    layoutHeaderKeys (width, height);
    layoutVelocityColumn (width);

    // There are 16 px margins on both sides. At width 1240, 1208 px are available, the column
    // takes 180, and the synthesis default width is 1208 - 180 - 10 - 8 = 1010. The inner floor of
    // 8 keeps that width from going below zero on a narrow panel.
    const int available = std::max (width - 32, 0);
    const int column = std::min (available, 180);
    const int synthesisDefaultWidth = std::max (available - column - 10, 8) - 8;
    const auto s = layoutSynthesisSection (column, synthesisDefaultWidth);
    const auto d = layoutDispersionSection (s, synthesisDefaultWidth);
    // Filled in by layoutResonatorsSection, then used to place the finish section and the bank
    // groups.
    juce::Point<int> resonatorsBasis;
    const auto r = layoutResonatorsSection (width, d, resonatorsBasis);
    layoutFinishSection (width, r, resonatorsBasis);

    // Labels come before groups because a group's size includes its labels, and the synthesis
    // minimum comes after them because it reads the finished group frames.
    placeKnobLabels();
    placeControlGroups (resonatorsBasis);
    keepSynthesisFrameAroundGroups (s);

    // Base bounds are recorded once the groups have settled and before any single control is
    // overridden, so overrides add to the group layout.
    collectEditableControls();
    applySectionPalette();
    applyControlOverrides();
    // An override may have moved or resized the display since its section stored these bounds, so
    // they are read again.
    dispersionDisplayBounds = dispersionResponseDisplay.getBounds();

    placeWorkspacePanels();
    // placeGroup gave the banks the general 32 by 24 minimum, so the larger one has to be written
    // afterwards. The count test avoids adding a minimum for a bank that has no frame.
    for (const char* bank : { "resonator 1", "resonator 2", "resonator 3" })
        if (editableFrames.count (bank) > 0)
            frameMinimumSizes[bank] = { 64, 32 };

    updateWaveformVisualizer();
    updateVisualizers();
    updateLayoutOverlays();
}

//==============================================================================
// The layout pass's sections, in its order. Each section lays its controls out from the
// skin and registers its frame; the later ones start from where the earlier ones lie.

// The header keys, from the right.
void SoundControlsComponent::layoutHeaderKeys (int width, int height)
{
    // The strip is inset by 4 px and at most 24 high. At width 800 it ends at 796, so paste spans
    // 746 to 796, copy 692 to 742, evolve 638 to 688 and init 584 to 634. On a narrow panel the
    // strip runs out from the right, so the keys placed last shrink first.
    juce::Rectangle<int> strip (4, 4, std::max (width - 8, 0), std::max (std::min (height, 32) - 8, 0));
    pasteButton.setBounds (strip.removeFromRight (50));
    strip.removeFromRight (4);
    copyButton.setBounds (strip.removeFromRight (50));
    strip.removeFromRight (4);
    evolveButton.setBounds (strip.removeFromRight (50));
    strip.removeFromRight (4);
    initButton.setBounds (strip.removeFromRight (50));
}

void SoundControlsComponent::layoutVelocityColumn (int width)
{
    // The column is at most 164 px wide: 180 less 16. The floor keeps it at zero on a very narrow
    // panel.
    const int columnWidth = std::max (std::min (width - 32, 180) - 16, 0);
    defaultPositions["velocity"] = { 24, 56 };
    const auto v = resolvePosition ("velocity", { 24, 56 });

    // The first slider starts 22 px down, leaving space for its label in the 12 px above it.
    int y = v.y + 22;
    for (auto* slider : { velVolSlider.get(), velCutSlider.get(), velPitchSlider.get(), velAttackSlider.get(),
                          velDecaySlider.get(), velNoiseSlider.get(), velOscSlider.get() })
    {
        if (slider == nullptr)
            continue;
        if (auto* label = labelFor (slider))
        {
            // An attached JUCE label repositions itself whenever its component moves, which would
            // undo the bounds set here, so it is detached first.
            label->attachToComponent (nullptr, false);
            label->setBounds (v.x, y - 12, columnWidth, 12);
            label->setJustificationType (juce::Justification::centred);
        }
        slider->setBounds (v.x, y, columnWidth, 28);
        // A row takes 45 px, and its 17 px gap holds the next label. A missing slider is skipped
        // before this step, so the later ones close up.
        y += 28 + 17;
    }

    // With seven sliders y has advanced by 22 + 7 * 45 = 337, which gives a natural height of 341.
    defaultSpans["velocity"] = { columnWidth, y - v.y + 4 };
    const auto span = resolveSpan ("velocity", { columnWidth, y - v.y + 4 });
    registerEditableFrame ("velocity", { v.x, v.y, span.x, span.y }, {});
    frameMinimumSizes["velocity"] = { 64, 32 };
}

juce::Point<int> SoundControlsComponent::layoutSynthesisSection (int column, int synthesisDefaultWidth)
{
    // With the full 180 px column, 210 snaps to 208. Just this default is snapped; a position from
    // the skin is used as stored.
    defaultPositions["synthesis"] = { snapToGrid (column + 30), 56 };
    const auto s = resolvePosition ("synthesis", { snapToGrid (column + 30), 56 });
    {
        // Coordinates from here on are fixed distances from the resolved origin. They are starting
        // points, since placeControlGroups later moves the groups as blocks.
        const int sx = s.x, sy = s.y;
        knobAt (sourceMixSlider.get(), sx, sy + 22);
        place (waveformBox.get(), sx + 84, sy, 58, 20);
        place (loadSampleButton.get(), sx + 84, sy + 22, 58, 20);
        place (waveformDisplay.get(), sx + 92, sy + 45, 54, 40);
        knobAt (oscDecaySlider.get(), sx + 148, sy + 22);
        knobAt (oscShapeSlider.get(), sx + 212, sy + 22);
        place (oscEnvelopeDisplay.get(), sx + 276, sy + 32, 92, 56);
        knobAt (xModAmountSlider.get(), sx + 374, sy + 22);

        // Six slots of 64 px lead from 458 to 842, where the pitch display starts. Unlike in the
        // velocity column, a missing knob leaves its slot empty.
        int x = sx + 458;
        for (auto* knob : { oscPitchSlider.get(), pitchFollowSlider.get(), pitchEnvAmountSlider.get(), pitchEnvAttackSlider.get(),
                            pitchEnvDecaySlider.get(), pitchEnvShapeSlider.get() })
        {
            knobAt (knob, x, sy + 22);
            x += 64;
        }
        place (pitchEnvelopeDisplay.get(), sx + 842, sy + 32, 92, 56);

        knobAt (noiseAttackSlider.get(), sx, sy + 146);
        knobAt (noiseDecaySlider.get(), sx + 64, sy + 146);
        knobAt (noiseShapeSlider.get(), sx + 128, sy + 146);
        place (noiseEnvelopeDisplay.get(), sx + 192, sy + 156, 92, 56);
        knobAt (noiseFilterCutoffSlider.get(), sx + 290, sy + 146);
        knobAt (filterEnvAmountSlider.get(), sx + 354, sy + 146);
        knobAt (noiseStereoSlider.get(), sx + 418, sy + 146);
        knobAt (stutterLengthSlider.get(), sx + 502, sy + 146);
        knobAt (stutterStrengthSlider.get(), sx + 566, sy + 146);

        knobAt (filterTypeSlider.get(), sx + 640, sy + 40);
        knobAt (filterResSlider.get(), sx + 704, sy + 40);
        place (filterDisplay.get(), sx + 768, sy + 50, 150, 56);
        knobAt (filterCutoffSlider.get(), sx + 924, sy + 40);

        x = sx + 650;
        for (auto* knob : { cymbalStrikeSlider.get(), cymbalDecaySlider.get(), cymbalSizeSlider.get(),
                            cymbalBrightnessSlider.get(), cymbalWashSlider.get() })
        {
            knobAt (knob, x, sy + 146);
            x += 64;
        }
        advancedButton.setBounds (sx + 650, sy + 126, 76, 18);

        // The source mix knob is left out, so the zone begins at the waveform controls. With the
        // listed controls present it is their union with 8 px added on each side: 364 by 116 px
        // from (sx + 76, sy - 8).
        juce::Rectangle<int> drop;
        for (auto* control : std::initializer_list<juce::Component*> { waveformBox.get(), loadSampleButton.get(), waveformDisplay.get(),
                                                                       oscDecaySlider.get(), oscShapeSlider.get(),
                                                                       oscEnvelopeDisplay.get(), xModAmountSlider.get() })
            if (control != nullptr)
                drop = unionIgnoringEmpty (drop, control->getBounds());
        sampleDropZone = { drop.getX() - 8, drop.getY() - 8, std::max (drop.getWidth() + 16, 0), std::max (drop.getHeight() + 16, 0) };
    }
    // The default span is stored before registering, which reads it as the frame's first minimum
    // size; keepSynthesisFrameAroundGroups may replace that minimum later.
    defaultSpans["synthesis"] = { synthesisDefaultWidth, 212 };
    {
        const auto span = resolveSpan ("synthesis", { synthesisDefaultWidth, 212 });
        registerEditableFrame ("synthesis", { s.x, s.y, span.x, span.y }, {});
    }
    // Returns the resolved origin rather than the default, so the dispersion section follows a
    // synthesis section moved by the skin.
    return s;
}

juce::Point<int> SoundControlsComponent::layoutDispersionSection (juce::Point<int> s, int synthesisDefaultWidth)
{
    defaultPositions["dispersion"] = { s.x, s.y + 278 };
    const auto d = resolvePosition ("dispersion", { s.x, s.y + 278 });
    int x = d.x;
    for (auto* knob : { metalDispDelaySlider.get(), metalFeedbackDbSlider.get(), metalDispMixSlider.get(),
                        metalAllpassDelaySlider.get(), metalAllpass1Slider.get(), metalAllpass2Slider.get(),
                        metalVibratoDepthSlider.get(), metalVibratoSpeedSlider.get(), metalPhaseDistortionSlider.get() })
    {
        knobAt (knob, x, d.y + 22);
        // These knobs belong to no group, so placeGroup never files them and their section is set
        // here.
        controlSections[knob] = "dispersion";
        x += 64;
    }
    controlSections[metalVibratoSmoothingSlider.get()] = "dispersion";
    dispersionBypassSwitch.setBounds (d.x + 584, d.y + 40, 24, 24);

    // The natural right edge stays at s.x + synthesisDefaultWidth even when the skin moves this
    // section sideways, because the width makes up for the difference between s.x and d.x.
    const juce::Point<int> naturalSpan { synthesisDefaultWidth + s.x - d.x, 92 };
    defaultSpans["dispersion"] = toSpan (naturalSpan);
    const auto span = resolveSpan ("dispersion", naturalSpan);
    // Without a stored basis the display follows the frame's span; with one, it keeps its size
    // while the frame changes.
    const auto basis = resolveSpan ("dispersion/layout-basis", span);

    // The display starts 712 px in, or further left so that 180 px remain. A basis width of 1010
    // gives x 712 and width 294; a width of 800 gives x 620, and the computed 176 is raised to
    // 180.
    const int right = d.x + basis.x;
    const int displayX = std::min (right - 180, d.x + 712);
    int displayWidth = right - displayX - 4;
    if (displayWidth < 181)
        displayWidth = 180;
    // The height is 20 px less than the basis, kept between 48 and 160: a basis of 92 gives 72,
    // and one below 68 gives 48.
    const int displayHeight = basis.y < 68 ? 48 : std::min (basis.y, 180) - 20;
    dispersionDisplayBounds = { displayX, d.y + 13, displayWidth, displayHeight };
    dispersionResponseDisplay.setBounds (dispersionDisplayBounds);

    registerEditableFrame ("dispersion", { d.x, d.y, span.x, span.y }, {});
    frameMinimumSizes["dispersion"] = { 64, 32 };
    return d;
}

// Also gives the layout basis that the banks' groups are placed by.
juce::Point<int> SoundControlsComponent::layoutResonatorsSection (int width, juce::Point<int> d, juce::Point<int>& resonatorsBasis)
{
    // The section goes back to the panel's left margin, below the dispersion section wherever that
    // was placed.
    defaultPositions["resonators"] = { 16, d.y + 102 };
    const auto r = resolvePosition ("resonators", { 16, d.y + 102 });
    combBypassSwitch.setBounds (r.x + 108, r.y + 4, 24, 24);
    place (metalCombMixSlider.get(), r.x + 22, r.y + 74, 68, 78);

    const juce::Point<int> naturalSpan { width - r.x - 16, 252 };
    defaultSpans["resonators"] = toSpan (naturalSpan);
    const auto span = resolveSpan ("resonators", naturalSpan);
    // This output also sets where the finish section starts and the area in which the bank groups
    // are held. It equals the span unless the skin stores a basis.
    resonatorsBasis = resolveSpan ("resonators/layout-basis", span);
    registerEditableFrame ("resonators", { r.x, r.y, span.x, span.y }, {});
    frameMinimumSizes["resonators"] = { 64, 32 };

    // Three banks share the width left after two 24 px gaps. A basis of 1208 gives (1208 - 48) / 3
    // = 386 per bank and a pitch of 410; from 540 downwards a bank stays at 164.
    const int bankWidth = (resonatorsBasis.x < 541 ? 492 : resonatorsBasis.x - 48) / 3;
    const int pitch = bankWidth + 24;
    // The grid takes what is left after 160 px for the other rows, between 88 and 180: the natural
    // height of 252 gives 92.
    const int gridHeight = std::min (std::max (resonatorsBasis.y - 160, 88), 180);
    const int rowBase = r.y + gridHeight;

    for (size_t bank = 0; bank < 3; ++bank)
    {
        const int x = r.x + pitch * (int) bank;
        place (resonatorGrids[bank].get(), x, r.y + 54, bankWidth - 70, gridHeight);

        // Bank b owns combs 4b to 4b + 3. Their empty bounds let collectEditableControls pass them
        // over, provided no frame covers the panel's corner.
        for (size_t comb = 4 * bank; comb < 4 * bank + 4; ++comb)
            for (auto* slider : { combLevelSliders[comb].get(), combFrequencySliders[comb].get(), combFeedbackSliders[comb].get() })
                place (slider, 0, 0, 0, 0);

        // The first row starts 6 px below the grid, which ends at rowBase + 54. Rows are 28 px
        // apart: 20 for the slider and 8 for the gap.
        int y = rowBase + 60;
        for (auto* slider : { bankHighpassSliders[bank].get(), bankShiftSliders[bank].get(), bankLevelSliders[bank].get(),
                              bankPanSliders[bank].get() })
        {
            place (slider, x + 38, y, bankWidth - 108, 20);
            if (auto* label = labelFor (slider))
            {
                label->attachToComponent (nullptr, false);
                label->setBounds (x + 2, y, 34, 20);
                label->setJustificationType (juce::Justification::centredLeft);
            }
            y += 28;
        }
    }
    return r;
}

// The finish section and its scope.
void SoundControlsComponent::layoutFinishSection (int width, juce::Point<int> r, juce::Point<int> resonatorsBasis)
{
    // The default top comes from the resonators' basis rather than their frame, so resizing that
    // frame with a stored basis does not push this section down.
    defaultPositions["finish"] = { r.x, r.y + resonatorsBasis.y + 18 };
    const auto f = resolvePosition ("finish", { r.x, r.y + resonatorsBasis.y + 18 });
    const juce::Point<int> naturalSpan { width - f.x - 16, 112 };
    defaultSpans["finish"] = toSpan (naturalSpan);
    const auto span = resolveSpan ("finish", naturalSpan);
    const auto basis = resolveSpan ("finish/layout-basis", span);

    // The horizontal arrangement is written first; the vertical branch below replaces these bounds
    // when it applies.
    knobAt (distDriveSlider.get(), f.x, f.y + 22);
    knobAt (eqFreqSlider.get(), f.x + 84, f.y + 22);
    knobAt (eqGainSlider.get(), f.x + 148, f.y + 22);
    knobAt (eqQSlider.get(), f.x + 310, f.y + 22);
    knobAt (masterVolSlider.get(), f.x + 394, f.y + 22);
    knobAt (panSlider.get(), f.x + 458, f.y + 22);
    place (eqDisplay.get(), f.x + 212, f.y + 32, 92, 56);
    place (chokeSelector.get(), f.x + 522, f.y + 34, 50, 56);
    place (outputSelector.get(), f.x + 578, f.y + 34, 40, 56);

    // placeGroup and applyControlOverrides choose their keys by this flag, so it must be set
    // before they run. Equal sides count as horizontal.
    finishVertical = span.y > span.x;
    if (finishVertical)
    {
        knobAt (distDriveSlider.get(), f.x + 12, f.y + 22);
        knobAt (eqFreqSlider.get(), f.x + 12, f.y + 124);
        knobAt (eqGainSlider.get(), f.x + 76, f.y + 124);
        knobAt (eqQSlider.get(), f.x + 238, f.y + 124);
        place (eqDisplay.get(), f.x + 140, f.y + 134, 92, 56);
        knobAt (masterVolSlider.get(), f.x + 12, f.y + 226);
        knobAt (panSlider.get(), f.x + 76, f.y + 226);
        place (chokeSelector.get(), f.x + 140, f.y + 238, 50, 56);
        place (outputSelector.get(), f.x + 196, f.y + 238, 40, 56);
    }

    // The scope takes the space left by the controls: below them in the vertical layout, to their
    // right in the horizontal one.
    const auto naturalPosition = finishVertical ? snapToGrid (juce::Point<int> { f.x + 8, f.y + 330 })
                                                : snapToGrid (juce::Point<int> { f.x + 644, f.y + 8 });
    // With f.x 16 and a horizontal basis of 1208 by 112, x is 660, which snaps to 664, so the
    // width is 1208 + 16 - 664 - 8 = 552 and the height 96. The 8 px margin is kept at the right
    // and bottom edges.
    juce::Point<int> naturalSize { (finishVertical ? span.x : basis.x) + f.x - naturalPosition.x - 8,
                                   finishVertical ? f.y + span.y - naturalPosition.y - 8 : basis.y - 16 };
    // The natural size has a floor of 192 by 78, so on a small section it can be larger than the
    // space left there.
    naturalSize = { std::max (naturalSize.x, 192), std::max (naturalSize.y, 78) };
    defaultPositions["scope"] = toPosition (naturalPosition);
    defaultSpans["scope"] = toSpan (naturalSize);

    const auto offset = layoutOffset (finishVertical ? "scope/vertical-offset" : "scope/offset");
    const auto scopeSpan = resolveSpan (finishVertical ? "scope/vertical" : "scope", naturalSize);
    auto scopePosition = naturalPosition + offset;

    // As with groups, a stored "free" key switches off the clamping whatever its value. Otherwise
    // the scope stays 6 px inside the finish area, and the top left margin wins if it does not
    // fit.
    if (! skin.hasPosition (finishVertical ? "scope/vertical-free" : "scope/free"))
    {
        const auto area = finishVertical ? span : basis;
        const int innerWidth = std::max (area.x - 12, 0);
        const int innerHeight = std::max (area.y - 12, 0);
        scopePosition.x = clampLowWins (scopePosition.x, f.x + 6, f.x + 6 + innerWidth - scopeSpan.x);
        scopePosition.y = clampLowWins (scopePosition.y, f.y + 6, f.y + 6 + innerHeight - scopeSpan.y);
    }

    // The display is inset by 6 px at the left, right and bottom and by 20 at the top. Its size
    // comes from the scope's own basis, so with a stored basis resizing the scope frame leaves the
    // display as it is.
    const auto scopeBasis = resolveSpan (finishVertical ? "scope/vertical-layout-basis" : "scope/layout-basis", scopeSpan);
    place (scopeDisplay.get(), scopePosition.x + 6, scopePosition.y + 20, std::max (scopeBasis.x - 12, 0),
           std::max (scopeBasis.y - 26, 0));

    registerEditableFrame ("finish", { f.x, f.y, span.x, span.y }, {});
    // The scope's default span was stored above, but registerEditableFrame uses its fixed 32 by 24
    // minimum for this key. Naming "finish" as parent makes it a nested frame.
    registerEditableFrame ("scope", { scopePosition.x, scopePosition.y, scopeSpan.x, scopeSpan.y }, "finish");
    frameMinimumSizes["finish"] = { 64, 32 };
}

// Knob labels sit just above their knobs.
void SoundControlsComponent::placeKnobLabels()
{
    // The label's 16 px height starts 13 px above the knob, so it overlaps the knob's top by 3 px.
    // It is detached first so that JUCE does not move it back, and linear sliders are skipped
    // because their sections have placed their labels already.
    for (const auto& [control, label] : labelsByControl)
    {
        if (! isKnob (control))
            continue;
        label->attachToComponent (nullptr, false);
        label->setBounds (control->getX(), control->getY() - 13, control->getWidth(), 16);
        label->setJustificationType (juce::Justification::centred);
    }
}

void SoundControlsComponent::placeControlGroups (juce::Point<int> resonatorsBasis)
{
    // "osc" has to come before "waveform": the second group is clamped inside the frame of the
    // first and measures its controls after the first has moved them. The waveform controls
    // therefore get both deltas.
    placeGroup ("osc", "synthesis", { sourceMixSlider.get(), waveformBox.get(), loadSampleButton.get(), waveformDisplay.get(),
                                      oscDecaySlider.get(), oscShapeSlider.get(), oscEnvelopeDisplay.get(), xModAmountSlider.get() },
                resonatorsBasis);
    placeGroup ("waveform", "osc", { waveformBox.get(), loadSampleButton.get(), waveformDisplay.get() }, resonatorsBasis);
    placeGroup ("pitch envelope", "synthesis", { oscPitchSlider.get(), pitchFollowSlider.get(), pitchEnvAmountSlider.get(),
                                                 pitchEnvAttackSlider.get(), pitchEnvDecaySlider.get(), pitchEnvShapeSlider.get(),
                                                 pitchEnvelopeDisplay.get() },
                resonatorsBasis);
    placeGroup ("noise envelope", "synthesis", { noiseAttackSlider.get(), noiseDecaySlider.get(), noiseShapeSlider.get(),
                                                 noiseEnvelopeDisplay.get(), noiseFilterCutoffSlider.get(),
                                                 filterEnvAmountSlider.get(), noiseStereoSlider.get() },
                resonatorsBasis);
    placeGroup ("clapper", "synthesis", { stutterLengthSlider.get(), stutterStrengthSlider.get() }, resonatorsBasis);
    placeGroup ("filter", "synthesis", { filterTypeSlider.get(), filterResSlider.get(), filterDisplay.get(), filterCutoffSlider.get() },
                resonatorsBasis);
    placeGroup ("dist", "finish", { distDriveSlider.get() }, resonatorsBasis);
    placeGroup ("eq", "finish", { eqFreqSlider.get(), eqGainSlider.get(), eqDisplay.get(), eqQSlider.get() }, resonatorsBasis);
    placeGroup ("output", "finish", { masterVolSlider.get(), panSlider.get(), chokeSelector.get(), outputSelector.get() },
                resonatorsBasis);
    // These names must stay the same as the frame names used in resized() and
    // collectEditableControls, for example "resonator 1".
    for (size_t bank = 0; bank < 3; ++bank)
        placeGroup ("resonator " + juce::String ((int) bank + 1), "resonators",
                    { resonatorGrids[bank].get(), bankHighpassSliders[bank].get(), bankShiftSliders[bank].get(),
                      bankLevelSliders[bank].get(), bankPanSliders[bank].get() },
                    resonatorsBasis);
}

// The synthesis frame never shrinks past its groups.
void SoundControlsComponent::keepSynthesisFrameAroundGroups (juce::Point<int> s)
{
    // Works on the minimum size alone and leaves the frame's current rectangle as it is.
    if (editableFrames.count ("synthesis") > 0)
    {
        juce::Rectangle<int> groups;
        // Just direct children count. The waveform group has "osc" as its parent, so it has no say
        // here.
        for (const auto& [key, parent] : frameParents)
            if (parent == "synthesis")
                groups = unionIgnoringEmpty (groups, editableFrames[key]);

        // The size is measured from the section's origin to the far edges of its groups plus a 6
        // px margin: with s.x 208 and a right edge of 1100 the minimum width is 898. It does not
        // go below 120 by 72.
        if (! groups.isEmpty())
            frameMinimumSizes["synthesis"] = { std::max (groups.getRight() - s.x + 6, 120), std::max (groups.getBottom() - s.y + 6, 72) };
    }
}

//==============================================================================
void SoundControlsComponent::collectEditableControls()
{
    // Both maps are rebuilt together, so a control with base bounds also has a frame name;
    // applyControlOverrides relies on that.
    controlBaseBounds.clear();
    controlFrames.clear();

    // These are accepted by identity, whatever their type, in addition to the type tests in the
    // loop.
    const juce::Component* const displays[] = {
        waveformDisplay.get(), oscEnvelopeDisplay.get(), pitchEnvelopeDisplay.get(), noiseEnvelopeDisplay.get(),
        filterDisplay.get(), eqDisplay.get(), scopeDisplay.get(), &dispersionResponseDisplay,
        chokeSelector.get(), outputSelector.get(),
    };

    // Fixed owners override the search by position, because a control moved by the skin may have
    // its centre over some other frame.
    std::vector<std::pair<const juce::Component*, juce::String>> fixedFrames {
        { &combBypassSwitch, "resonators" },
        { metalCombMixSlider.get(), "resonators" },
        { waveformDisplay.get(), "waveform" }, { oscEnvelopeDisplay.get(), "osc" },
        { pitchEnvelopeDisplay.get(), "pitch envelope" }, { noiseEnvelopeDisplay.get(), "noise envelope" },
        { filterDisplay.get(), "filter" }, { eqDisplay.get(), "eq" }, { scopeDisplay.get(), "scope" },
        { &dispersionResponseDisplay, "dispersion" },
    };
    for (auto* slider : { velVolSlider.get(), velCutSlider.get(), velPitchSlider.get(), velAttackSlider.get(),
                          velDecaySlider.get(), velNoiseSlider.get(), velOscSlider.get() })
        fixedFrames.emplace_back (slider, "velocity");
    for (size_t bank = 0; bank < 3; ++bank)
    {
        const auto frame = "resonator " + juce::String ((int) bank + 1);
        for (const juce::Component* control : { (const juce::Component*) resonatorGrids[bank].get(),
                                                (const juce::Component*) bankLevelSliders[bank].get(),
                                                (const juce::Component*) bankHighpassSliders[bank].get(),
                                                (const juce::Component*) bankShiftSliders[bank].get(),
                                                (const juce::Component*) bankPanSliders[bank].get() })
            fixedFrames.emplace_back (control, frame);
    }

    for (auto* child : getChildren())
    {
        if (child->getComponentID() == "sequencer-help")
            continue;

        const bool editable = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                           || dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<ResonatorGrid*> (child) != nullptr
                           || std::find (std::begin (displays), std::end (displays), child) != std::end (displays);
        if (! editable)
            continue;

        // The centre decides the owner, so a control that sticks out over a frame's edge still
        // belongs to the frame holding its middle.
        const auto bounds = child->getBounds();
        const auto centre = juce::Point<int> (bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2);

        juce::String frame;
        // The smallest frame around the centre wins, which picks the innermost of nested ones:
        // "waveform" before "osc" before "synthesis". On equal areas the first in map order stays.
        // The area is 64 bits wide so that the product cannot overflow.
        juce::int64 smallestArea = 0;
        for (const auto& [key, rectangle] : editableFrames)
        {
            if (! rectangle.contains (centre))
                continue;
            const auto area = (juce::int64) rectangle.getWidth() * rectangle.getHeight();
            if (frame.isEmpty() || area < smallestArea)
            {
                frame = key;
                smallestArea = area;
            }
        }

        for (const auto& [control, fixed] : fixedFrames)
            if (control == child)
                frame = fixed;

        // A visible-sized control outside the frames, such as a header key, may move over the
        // whole panel under this special name. One with empty bounds and no frame is dropped by
        // the next test.
        if (frame.isEmpty() && ! bounds.isEmpty())
            frame = "__canvas";

        if (frame.isEmpty())
            continue;

        controlBaseBounds[child] = bounds;
        controlFrames[child] = frame;
        // JUCE ignores a listener that is already registered, so repeating this on each resize
        // adds no duplicates. The false argument leaves out events from nested children.
        child->addMouseListener (this, false);
    }
}

void SoundControlsComponent::applyControlOverrides()
{
    // A stored basis width for the resonators lifts the clamping for controls that belong directly
    // to that frame.
    const bool resonatorsHaveBasis = [this]
    {
        const auto found = skin.spans.find ("resonators/layout-basis");
        return found != skin.spans.end() && found->second.width > 0;
    }();

    // Positions start from the recorded base bounds, so an offset is added to the group layout and
    // not to the result of an earlier override.
    for (const auto& [control, base] : controlBaseBounds)
    {
        const auto& frameKey = controlFrames[control];
        const auto frame = frameKey == "__canvas" ? getLocalBounds() : editableFrames[frameKey];

        // The scope's vertical basis has its own key. For other frames the key is the frame name
        // plus "/layout-basis", and a stored basis needs two positive sides to replace the frame's
        // size.
        const bool verticalScope = frameKey == "scope" && finishVertical;
        juce::Point<int> basis { frame.getWidth(), frame.getHeight() };
        if (const auto found = skin.spans.find (verticalScope ? juce::String ("scope/vertical-layout-basis") : frameKey + "/layout-basis");
            found != skin.spans.end() && found->second.width > 0 && found->second.height > 0)
            basis = { juce::roundToInt ((float) found->second.width * layoutScale), juce::roundToInt ((float) found->second.height * layoutScale) };
        const int innerWidth = std::max (basis.x - 12, 0);
        const int innerHeight = std::max (basis.y - 12, 0);

        const auto name = editableControlKey (control).fromFirstOccurrenceOf ("control/", false, false);
        auto key = "control/" + name;
        // Skins may hold offsets under the older key, made from the child index. It is used when
        // the named key is missing, so the named one wins if both exist. The vertical scope skips
        // this and reads its own key alone.
        if (! verticalScope && ! skin.hasPosition (key))
        {
            const auto legacy = "control/" + juce::String (getIndexOfChildComponent (control));
            if (skin.hasPosition (legacy))
                key = legacy;
        }

        juce::Point<int> size { base.getWidth(), base.getHeight() };
        if (auto* grid = dynamic_cast<ResonatorGrid*> (control))
        {
            // The grid's number starts at 1 and forms two possible keys: "resonator-2-grid" is
            // tried first and taken as stored, then "resonator-grid-2", which needs two positive
            // sides. Without either, the base size stays.
            int digit = 0;
            for (size_t bank = 0; bank < 3; ++bank)
                if (grid == resonatorGrids[bank].get())
                    digit = (int) bank + 1;

            // Grid sizes are stored in panel pixels, not in skin units.
            if (const auto found = skin.spans.find ("control-size/resonator-" + juce::String (digit) + "-grid"); found != skin.spans.end())
                size = { found->second.width, found->second.height };
            else if (const auto legacy = skin.spans.find ("control-size/resonator-grid-" + juce::String (digit));
                     legacy != skin.spans.end() && legacy->second.width > 0 && legacy->second.height > 0)
                size = { legacy->second.width, legacy->second.height };
        }
        else
        {
            // Other controls have sizes in skin units, so they go through resolveSpan. The lookup
            // uses the name even when the offset came from an index key.
            size = resolveSpan ("control-size/" + name, size);
        }

        auto position = base.getPosition() + layoutOffset (key);

        // Three cases may leave their frame: bank controls, controls with a "control-free/" entry,
        // and those directly in the resonators frame once it has a stored basis. The free entry is
        // looked up under the same name or index as the offset.
        const bool unclamped = isResonatorBankControl (control)
                            || skin.hasPosition ("control-free/" + key.fromFirstOccurrenceOf ("control/", false, false))
                            || (frameKey == "resonators" && resonatorsHaveBasis);
        if (! unclamped)
        {
            // The limits use the overridden size, so enlarging a control can also push it back.
            // With a frame at x 100, a basis width of 200 and a 58 px knob, x lies between 106 and
            // 100 + 6 + 188 - 58 = 236.
            position.x = clampLowWins (position.x, frame.getX() + 6, frame.getX() + 6 + innerWidth - size.x);
            position.y = clampLowWins (position.y, frame.getY() + 6, frame.getY() + 6 + innerHeight - size.y);
        }

        control->setBounds (position.x, position.y, size.x, size.y);

        // Labels still attached to their control follow it without help, so moving them here as
        // well would shift them twice.
        if (auto* label = labelFor (control); label != nullptr && label->getAttachedComponent() == nullptr)
        {
            // The label moves from where it is now, so it must have been placed afresh in this
            // pass; running this step twice would add the shift again.
            label->setTopLeftPosition (label->getPosition() + (position - base.getPosition()));
            // A resized knob gives its label the new width, which keeps the centred text in the
            // middle of the knob.
            if (isKnob (control))
                label->setSize (control->getWidth(), label->getHeight());
        }
    }
}
