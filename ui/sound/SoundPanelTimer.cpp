#include "ui/sound/SoundControlsComponent.h"

#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
// The lock badge's square in the control's top-right corner, or beside the text box of a
// horizontal slider so that it never covers the number.
juce::Rectangle<int> badgeBounds (const juce::Component& control)
{
    const int width = control.getWidth();
    const int size = std::min (20, width);
    int x = width - size;

    if (const auto* slider = dynamic_cast<const juce::Slider*> (&control))
    {
        if (slider->getSliderStyle() == juce::Slider::LinearHorizontal)
        {
            if (slider->getTextBoxPosition() == juce::Slider::TextBoxLeft)
                x = slider->getTextBoxWidth();
            else if (slider->getTextBoxPosition() == juce::Slider::TextBoxRight)
                x = width - size - slider->getTextBoxWidth();
        }
    }

    return { std::max (x, 0), 0, size, std::min (20, control.getHeight()) };
}

// The refresh runs on every tick for every control: the texts are made once.
const juce::String& badgeText (bool locked, bool relative)
{
    static const juce::String relativeText (juce::CharPointer_UTF8 ("\xc2\xb1")), absoluteText ("A");
    return locked && relative ? relativeText : absoluteText;
}

} // namespace

//==============================================================================
void SoundControlsComponent::refreshLockControls()
{
    if (updatingControls || lockPattern < 0)
        return;

    const juce::ScopedValueSetter<bool> refreshing (updatingControls, true);

    // What the step plays for one lock record: its lock, or the parameter's own value.
    const auto stepValue = [this] (SequencerLockParameter lockParameter, bool locked, bool relative, float lockValue,
                                   const juce::RangedAudioParameter& parameter)
    {
        const auto base = underlyingValue (lockParameter);
        float value = base;
        if (locked)
            value = relative ? KlavorinV2AudioProcessor::resolveRelativeSequencerLockValue (lockParameter, lockValue, base)
                             : lockValue;
        return parameter.getNormalisableRange().snapToLegalValue (value);
    };

    for (const auto& record : lockControlBindings)
    {
        auto& slider = *record->slider;
        const int index = static_cast<int> (record->lockParameter);
        const bool locked = stepHasLock (index);
        const bool relative = locked && stepHasRelativeLock (index);
        const float lockValue = locked ? storedLockValue (index) : 0.0f;

        const bool lockChanged = record->locked != locked || record->relative != relative;
        record->relative = relative;
        if (record->locked != locked)
        {
            record->locked = locked;
            repaint (slider.getBounds().expanded (2).getIntersection (getLocalBounds()));
        }

        auto& badge = *record->badge;
        if (const auto& text = badgeText (locked, relative); badge.getButtonText() != text)
            badge.setButtonText (text);
        badge.setEnabled (index < KlavorinV2AudioProcessor::numLockParameters);
        badge.setBounds (badgeBounds (slider));
        badge.setVisible (locked && ! layoutEditMode);

        const bool inUse = slider.isMouseButtonDown() || slider.hasKeyboardFocus (true);
        if (! inUse)
        {
            double shown = stepValue (record->lockParameter, locked, relative, lockValue, *record->parameter);
            if (record->bankLevel)
                shown = shown > 0.0 ? std::max (20.0 * std::log10 (shown), -72.0) : -72.0;

            if (std::abs (slider.getValue() - shown) > 1.0e-6)
            {
                slider.setValue (shown, juce::dontSendNotification);
                visualizersDirty = true;
            }
        }
        // A new value brings its own text; only a change of the lock redraws it here.
        if (lockChanged)
            slider.updateText();
    }

    for (const auto& record : discreteLockBindings)
    {
        auto& control = *record->control;
        const int index = static_cast<int> (record->lockParameter);
        const bool locked = stepHasLock (index);
        const bool relative = locked && stepHasRelativeLock (index);
        const float lockValue = locked ? storedLockValue (index) : 0.0f;

        if (record->locked != locked)
        {
            record->locked = locked;
            repaint (control.getBounds().expanded (2).getIntersection (getLocalBounds()));
        }

        auto& badge = *record->badge;
        if (const auto& text = badgeText (locked, relative); badge.getButtonText() != text)
            badge.setButtonText (text);
        badge.setEnabled (index < KlavorinV2AudioProcessor::numLockParameters);
        const int size = std::min (20, control.getWidth());
        badge.setBounds (control.getWidth() - size, 0, size, std::min (20, control.getHeight()));
        badge.setVisible (locked && ! layoutEditMode);

        const auto value = stepValue (record->lockParameter, locked, relative, lockValue, *record->parameter);
        const auto n = (int) std::lround (juce::jlimit (-1.0e6f, 1.0e6f, value));

        if (auto* comboBox = dynamic_cast<juce::ComboBox*> (&control))
        {
            if (! comboBox->isPopupActive() && comboBox->getSelectedId() != n + 1)
            {
                comboBox->setSelectedId (n + 1, juce::dontSendNotification);
                visualizersDirty = true;
            }
        }
        else if (auto* button = dynamic_cast<juce::Button*> (&control))
        {
            button->setToggleState (value >= 0.5f, juce::dontSendNotification);
        }
        else if (auto* output = dynamic_cast<OutputSelector*> (&control))
        {
            if (n >= 1 && n <= 12 && output->selectedBus != n)
            {
                output->selectedBus = n;
                output->repaint();
            }
        }
        else if (auto* choke = dynamic_cast<ChokeSelector*> (&control))
        {
            if (n >= 0 && n < choke->buttons.size())
                choke->buttons[n]->setToggleState (true, juce::dontSendNotification);
        }
    }
}

// Setting every lock control on every beat costs far more than asking whether anything they
// show has changed: the step's locks, the selected step, the sound, the layout editor, the
// control in the user's hands, or a parameter of the sound beneath the locks. While the
// sequencer plays, automation moves the values beneath the locks on every beat, so the
// controls follow it on every beat.
bool SoundControlsComponent::refreshLockControlsIfChanged()
{
    if (lockPattern < 0)
    {
        const bool targetWent = lockControlsKeyShown != 0;
        lockControlsKeyShown = 0;
        return targetWent;
    }

    const auto key = lockControlsKey();
    const auto parameterChanges = processor.parameterChangeCount (soundIndex);
    const bool parametersMoved = parameterChanges != lockControlsParameterChangesShown;
    if (key == lockControlsKeyShown && ! parametersMoved && ! processor.sequencerPlaying.load())
        return false;

    refreshLockControls();
    lockControlsKeyShown = key;
    lockControlsParameterChangesShown = parameterChanges;
    return true;
}

std::uint64_t SoundControlsComponent::lockControlsKey() const
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h] (std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix ((std::uint64_t) (std::uint32_t) lockPattern << 32 | (std::uint32_t) lockLane);
    mix ((std::uint64_t) (std::uint32_t) lockStep << 32 | (std::uint32_t) soundIndex);
    mix (layoutEditMode ? 1u : 0u);

    const auto mask = processor.getSequencerLockMask (lockPattern, lockLane, lockStep);
    const auto relative = processor.getSequencerRelativeMask (lockPattern, lockLane, lockStep);
    for (const auto word : { mask.low, mask.high, relative.low, relative.high })
        mix (word);
    for (int k = 0; k < KlavorinV2AudioProcessor::numLockParameters; ++k)
        if (mask.test (k))
        {
            const auto value = storedLockValue (k);
            std::uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            mix (bits);
        }

    // A control is left alone while held or typed into, and set again when let go.
    mix ((std::uint64_t) (juce::pointer_sized_uint) juce::Component::getCurrentlyFocusedComponent());
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    mix (mouse.isDragging() || mouse.getCurrentModifiers().isAnyMouseButtonDown()
             ? (std::uint64_t) (juce::pointer_sized_uint) mouse.getComponentUnderMouse() : 0u);
    return h == 0 ? 1 : h;
}

//==============================================================================
void SoundControlsComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (refreshLockControlsIfChanged())
        for (auto& grid : resonatorGrids)
            if (grid != nullptr)
                grid->refresh();

    updateLocateHighlight (now);

    if (visualizersDirty && now - lastVisualizerUpdate >= 100.0)
    {
        visualizersDirty = false;
        lastVisualizerUpdate = now;
        updateWaveformVisualizer();
        updateVisualizers();
    }

    if (const auto revision = processor.automationStore.revision.load(); revision != tooltipRevision)
    {
        refreshAutomationTooltips();
        tooltipRevision = revision;
    }

    updateWaveformVisualizer();
    updateDispersionImpulseResponse (false);

    const bool combsBypassed = combBypassSwitch.getToggleState();
    for (auto& grid : resonatorGrids)
    {
        if (grid != nullptr && grid->bypassed != combsBypassed)
        {
            grid->bypassed = combsBypassed;
            grid->repaint();
        }
    }

    if (soundIndex < 0 || soundIndex >= KlavorinV2AudioProcessor::numSounds)
        return;

    // Only one sound fills its scope ring at a time.
    if (soundIndex != scopeSound)
    {
        if (scopeSound >= 0 && scopeSound < KlavorinV2AudioProcessor::numSounds)
            processor.sounds[(size_t) scopeSound].scopeEnabled = false;
        processor.sounds[(size_t) soundIndex].scopeEnabled = true;
        scopeSound = soundIndex;
    }

    auto& sound = processor.sounds[(size_t) soundIndex];
    updateScopeDisplay (sound);
    updateEnvelopePlayheads (sound);

    const float playhead = dispersionBypassSwitch.getToggleState()
                             ? 0.0f
                             : juce::jlimit (0.0f, 1.0f, sound.secondsSinceTrigger.load() * 2.0f);
    if (std::abs (playhead - dispersionPlayhead) > 1.0e-4f)
    {
        // The bypass (which rests the playhead at 0) recolours the whole display; a moving
        // playhead changes only its highlight, where it was and where it is.
        const bool whole = playhead == 0.0f || dispersionPlayhead == 0.0f;
        const auto before = dispersionPlayhead;
        dispersionPlayhead = playhead;
        std::array<juce::Rectangle<int>, 2> areas { whole ? dispersionDisplayBounds : dispersionHighlightArea (before),
                                                    whole ? juce::Rectangle<int>() : dispersionHighlightArea (playhead) };
        if (areas[0].expanded (8).intersects (areas[1]))
            areas = { areas[0].getUnion (areas[1]), juce::Rectangle<int>() };
        for (const auto& area : areas)
            if (const auto visible = area.getIntersection (getLocalBounds()); ! visible.isEmpty())
                repaint (visible);
    }
}

// The located control's ring swells and fades over 1.4 s, and ends early when the control
// is hidden.
void SoundControlsComponent::updateLocateHighlight (double now)
{
    if (locateOverlay == nullptr || locateTarget == nullptr)
        return;

    const double t = (now - locateStartTime) / 1400.0;
    auto* target = locateTarget.getComponent();
    if (t >= 1.0 || ! target->isVisible())
    {
        locateOverlay->setVisible (false);
        locateTarget = nullptr;
        locateSlider = nullptr;
        return;
    }

    locateOverlay->setBounds (0, 0, target->getWidth(), target->getHeight());
    if (auto* grid = dynamic_cast<ResonatorGrid*> (target))
        locateOverlay->highlightBounds = grid->locateBounds (locateSlider.getComponent());
    locateOverlay->pulse = t < 0.0 ? 0.0f : (float) std::sin (std::min (t, 1.0) * juce::MathConstants<double>::pi);
    locateOverlay->repaint();
}

void SoundControlsComponent::refreshAutomationTooltips()
{
    // The lock is held for the copy only.
    const auto lanes = processor.automationStore.copyCurrentLanes();

    for (const auto& [control, parameterId] : controlParameterIds)
    {
        auto* slider = dynamic_cast<juce::Slider*> (control);
        if (slider == nullptr)
            continue;

        const auto id = parameterId.toStdString();
        const auto count = std::count_if (lanes.begin(), lanes.end(),
                                          [this, &id] (const auto& lane) { return lane.sound == soundIndex && lane.parameter == id; });

        auto text = baseTooltips[control];
        if (text.isNotEmpty())
            text << "\n";
        if (count >= 1)
            text << "Automation lanes: " << (int) count << ". ";
        text << "Right-click to add an automation lane.";
        slider->setTooltip (text);
    }
}

void SoundControlsComponent::updateScopeDisplay (const DSP::DrumSound& sound)
{
    auto& scope = *scopeDisplay;
    const auto cpu = processor.cpuLoad.load();
    const auto voices = processor.activeVoiceCount.load();
    const auto rounded = [] (float load) { return std::isfinite (load) ? std::lround (juce::jlimit (-1.0e9f, 1.0e9f, load)) : 0L; };

    const auto ringSize = sound.scopeBuffer.size();
    const bool resized = scope.samples.size() != ringSize;
    const bool readoutChanged = rounded (scope.cpuLoad) != rounded (cpu) || scope.voiceCount != voices;
    scope.cpuLoad = cpu;
    scope.voiceCount = voices;

    // The ring is read oldest first; the trace's area (a walk over every sample) is asked only
    // when the samples differ from those shown.
    juce::Rectangle<int> traceBefore;
    bool changed = false;
    if (resized)
        scope.samples.resize (ringSize);
    if (ringSize > 0)
    {
        scopeScratch.resize (ringSize);
        const auto n = (long long) ringSize;
        const auto written = (long long) sound.copyScope (scopeScratch.data(), (int) ringSize);
        const auto start = (std::ptrdiff_t) (((written % n) + n) % n);
        const auto oldest = scopeScratch.begin() + start;
        const auto wrapped = scope.samples.begin() + ((std::ptrdiff_t) ringSize - start);
        changed = ! std::equal (oldest, scopeScratch.end(), scope.samples.begin())
                  || ! std::equal (scopeScratch.begin(), oldest, wrapped);
        if (changed)
        {
            if (! resized)
                traceBefore = scope.traceArea();
            std::copy (scopeScratch.begin(), oldest, std::copy (oldest, scopeScratch.end(), scope.samples.begin()));
        }
    }

    // A quiet sound keeps its trace near the centre line: only the band the trace leaves and
    // enters is drawn again, and the readout when its figures change.
    if (resized)
        scope.repaint();
    else
    {
        if (changed)
            if (const auto area = traceBefore.getUnion (scope.traceArea()); ! area.isEmpty())
                scope.repaint (area);
        if (readoutChanged)
            scope.repaint (scope.readoutArea());
    }
}

void SoundControlsComponent::updateEnvelopePlayheads (const DSP::DrumSound& sound)
{
    // The audio thread publishes where the envelopes stand; the envelopes are its own.
    EnvelopeVisualizer* displays[] = { oscEnvelopeDisplay.get(), noiseEnvelopeDisplay.get(), pitchEnvelopeDisplay.get() };
    for (size_t i = 0; i < 3; ++i)
    {
        const float share = sound.envelopeProgress[i].load (std::memory_order_relaxed);
        auto& display = *displays[i];
        if (std::abs (display.playhead - share) > 0.001f)
        {
            // The dot moves a few pixels a beat: where it was and where it is go as one area.
            const auto before = display.playheadArea();
            display.playhead = share;
            const auto now = display.playheadArea();
            if (before.isEmpty() || now.isEmpty() || before.expanded (8).intersects (now))
            {
                if (const auto area = before.getUnion (now); ! area.isEmpty())
                    display.repaint (area);
            }
            else
            {
                display.repaint (before);
                display.repaint (now);
            }
        }
    }
}
