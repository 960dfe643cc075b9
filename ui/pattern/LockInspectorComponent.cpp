/*
 * Shows the parameter locks of one sequencer step as a list of rows and lets the user add, edit,
 * switch and remove them. showStep picks the step and rebuild makes a Row for each locked
 * parameter, while a timer calls refresh to pick up changes made elsewhere. The lock data stays in
 * the processor: an edit writes there, marks the sequence as edited and then calls
 * notifyLocksChanged, which posts the refresh as a message because it may delete the row whose
 * callback is running. Rows and menu callbacks remember the step they were made for and do nothing
 * once another is shown.
 */
#include "ui/pattern/LockInspectorComponent.h"

#include "processor/HostParameters.h"
#include "ui/look/KlavorinTheme.h"
#include "ui/sound/ParameterDisplay.h"

#include <cmath>

namespace
{
using LockParameter = KlavorinV2AudioProcessor::SequencerLockParameter;

const juce::String relativeSymbol (juce::CharPointer_UTF8 ("\xc2\xb1"));

// Must hold before storedValue is called, which indexes the lock array without a check of its own.
bool inRange (int pattern, int lane, int step, int parameter = 0) noexcept
{
    return pattern >= 0 && pattern < SequencerState::numPatterns && lane >= 0 && lane < SequencerState::numRows
        && step >= 0 && step < SequencerState::numSteps && parameter >= 0 && parameter < SequencerState::numLockParameters;
}

bool isRelativeLock (const KlavorinV2AudioProcessor& p, int pattern, int lane, int step, int parameter)
{
    return p.getSequencerRelativeMask (pattern, lane, step).test (parameter);
}

bool isLocked (const KlavorinV2AudioProcessor& p, int pattern, int lane, int step, int parameter)
{
    return p.getSequencerLockMask (pattern, lane, step).test (parameter);
}

// The number is an absolute value or a relative amount depending on the relative mask, so it means
// little without isRelativeLock.
float storedValue (const KlavorinV2AudioProcessor& p, int pattern, int lane, int step, int parameter)
{
    return p.sequencerLockValues[(size_t) pattern][(size_t) lane][(size_t) step][(size_t) parameter].load();
}

juce::String lockId (LockParameter parameter)
{
    return KlavorinV2AudioProcessor::sequencerLockParameterId (parameter);
}

// Relies on the bank levels being consecutive in the enum.
bool isBankLevel (int parameter) noexcept
{
    return parameter >= static_cast<int> (LockParameter::metalBankLevel1) && parameter <= static_cast<int> (LockParameter::metalBankLevel3);
}

// Relative ratios are neutral at 1, every other relative amount at 0.
float neutralRelativeAmount (int parameter) noexcept
{
    const auto p = static_cast<LockParameter> (parameter);
    const bool ratio = p == LockParameter::oscDecay || p == LockParameter::noiseAttack || p == LockParameter::noiseDecay
                    || p == LockParameter::pitchEnvAttack || p == LockParameter::pitchEnvDecay;
    return ratio ? 1.0f : 0.0f;
}

// Also clamps to the ends of the range, so infinity becomes an end value, whereas NaN has to be
// caught by the caller.
float snapToParameter (const juce::RangedAudioParameter& parameter, float value)
{
    return parameter.getNormalisableRange().snapToLegalValue (value);
}
} // namespace

//==============================================================================
LockInspectorComponent::Row::Row (LockInspectorComponent& o, LockParameter p)
    : owner (o), parameter (p), pattern (o.pattern), lane (o.lane), step (o.step)
{
    // The step is copied from the owner when the row is built and does not follow it later, which
    // is what lets stillShown notice a change.
    const auto index = juce::String (static_cast<int> (parameter));
    setComponentID ("lock-row-" + index);
    valueLabel.setComponentID ("lock-value-" + index);
    modeButton.setComponentID ("lock-mode-" + index);
    removeButton.setComponentID ("lock-remove-" + index);

    // A single click does nothing, a double click opens the editor, and losing focus keeps the
    // typed text instead of discarding it.
    valueLabel.setEditable (false, true, false);
    valueLabel.setJustificationType (juce::Justification::centredRight);
    valueLabel.setTooltip ("Double-click to edit this lock value");
    valueLabel.onTextChange = [this] { valueEdited(); };
    modeButton.onClick = [this] { toggleMode(); };
    removeButton.onClick = [this] { removeLock(); };

    addAndMakeVisible (valueLabel);
    addAndMakeVisible (modeButton);
    addAndMakeVisible (removeButton);
}

bool LockInspectorComponent::Row::stillShown() const noexcept
{
    return owner.shows (pattern, lane, step);
}

// Gives null when the inspector has moved to another step, the pad has no sound or the sound lacks
// this parameter, so callers need a single test for these cases.
juce::RangedAudioParameter* LockInspectorComponent::Row::audioParameter() const
{
    if (! stillShown())
        return nullptr;
    const auto sound = owner.processor.soundForPad (lane);
    if (sound < 0)
        return nullptr;
    return owner.processor.apvts.getParameter (HostParameters::idPrefix (sound) + lockId (parameter));
}

juce::String LockInspectorComponent::Row::valueText() const
{
    const auto k = static_cast<int> (parameter);
    // One snapshot supplies both the kind and the value, so the two are not fetched by separate
    // calls.
    const auto locks = owner.processor.getSequencerLockSnapshot (pattern, lane, step);
    const auto value = locks.isLocked (k) ? locks.values[(size_t) k] : 0.0f;
    const auto id = lockId (parameter);

    // Relative amounts come first, because the cases below format absolute values and would
    // misread a ratio or an offset.
    if (locks.isRelative (k))
        return ParameterDisplay::relative (id, value);
    // 0.0001 is -80 dB, below which a level has no useful number to show.
    if (id.startsWith ("metalBankLevel") && value <= 0.0001f)
        return "Off";
    if (ParameterDisplay::kind (id) != ParameterDisplay::Kind::plain)
        return ParameterDisplay::absolute (id, value);
    if (parameter == LockParameter::oscPitch)
        return KlavorinV2AudioProcessor::midiNoteName (value);
    // The host parameter formats from a 0 to 1 position, so the stored real-unit value is
    // converted first; 16 caps the text length.
    if (auto* host = audioParameter())
        return host->getText (host->convertTo0to1 (value), 16);
    return {};
}

// Painting also brings the mode button and the value text up to date, which is why refresh only
// has to repaint rows whose lock still exists.
void LockInspectorComponent::Row::paint (juce::Graphics& g)
{
    const auto k = static_cast<int> (parameter);
    const auto relative = owner.processor.getSequencerLockSnapshot (pattern, lane, step).isRelative (k);
    const auto modeText = relative ? relativeSymbol : juce::String ("A");
    if (modeButton.getButtonText() != modeText)
    {
        modeButton.setButtonText (modeText);
        modeButton.repaint();
    }
    modeButton.setEnabled (true);

    g.fillAll (KlavorinTheme::surfaceRaised);
    g.setColour (KlavorinTheme::text);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (KlavorinV2AudioProcessor::sequencerLockParameterName (parameter),
                      6, 0, std::max (getWidth() / 2 - 6, 0), getHeight(), juce::Justification::centredLeft, 1);

    // An open editor is left alone, or the regular refresh would cut the user off while typing.
    // Sending no notification keeps this from being taken for an edit.
    if (! valueLabel.isBeingEdited())
        valueLabel.setText (valueText(), juce::dontSendNotification);
}

void LockInspectorComponent::Row::resized()
{
    const int w = getWidth(), h = getHeight(), half = w / 2;
    // At a width of 300 the value spans 150 to 232, the mode button 238 to 266 and the remove
    // button 270 to 298.
    valueLabel.setBounds (half, 0, std::max (half - 68, 0), h);
    modeButton.setBounds (w - 62, 2, 28, h - 4);
    removeButton.setBounds (w - 30, 2, 28, h - 4);
}

// Reads the text according to the lock's current kind and writes the result to the processor. Text
// that is turned down changes nothing, and the next repaint puts the stored value back.
void LockInspectorComponent::Row::valueEdited()
{
    auto* host = audioParameter();
    if (host == nullptr || ! stillShown() || step < 0)
        return;

    const auto k = static_cast<int> (parameter);
    if (! inRange (pattern, lane, step, k))
        return;

    auto& p = owner.processor;
    const bool relative = isRelativeLock (p, pattern, lane, step, k);
    const auto text = valueLabel.getText().trim();
    const auto id = lockId (parameter);

    double value = 0.0;
    if (relative)
    {
        // A relative amount is not snapped, since the parameter's range describes absolute values.
        if (! ParameterDisplay::parseRelative (id, text, value))
            return;
    }
    else
    {
        if (isBankLevel (k))
        {
            if (text.equalsIgnoreCase ("off"))
                value = 0.0;
            else
            {
                const auto decibels = text.getDoubleValue();
                // Typed decibels become a linear gain: -6 gives about 0.501, and -72 or less gives
                // 0.
                value = decibels > -72.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
            }
        }
        else if (parameter == LockParameter::oscPitch)
            value = KlavorinV2AudioProcessor::midiNoteFromName (text);
        else if (! ParameterDisplay::parseAbsolute (id, text, value))
            value = host->convertFrom0to1 (host->getValueForText (text));

        // A number too large for the range still clamps to its end; "nan" has no place in it.
        if (std::isnan (value))
            return;
        // The stored value is one the parameter can really take, so a typed number may come back
        // slightly changed.
        value = snapToParameter (*host, static_cast<float> (value));
    }

    // Relative amounts skipped the snap above, so an infinite one is stopped here.
    if (! std::isfinite (value))
        return;

    p.setSequencerLockValue (pattern, lane, step, k, static_cast<float> (value));
    owner.markLocksEdited();
    owner.notifyLocksChanged();
}

void LockInspectorComponent::Row::toggleMode()
{
    auto* host = audioParameter();
    const auto k = static_cast<int> (parameter);
    if (host == nullptr || ! stillShown() || ! inRange (pattern, lane, step, k))
        return;

    auto& p = owner.processor;
    // The lock may have been removed elsewhere while its row is still on screen until the next
    // refresh.
    if (! isLocked (p, pattern, lane, step, k))
        return;

    const bool relative = isRelativeLock (p, pattern, lane, step, k);
    const auto current = storedValue (p, pattern, lane, step, k);
    const auto base = p.getAutomationUnderlyingValue (p.soundForPad (lane), lockId (parameter));

    // The same number means different things in the two modes, so it is converted against the
    // parameter's underlying value. Only the absolute result is snapped.
    const auto value = relative ? snapToParameter (*host, KlavorinV2AudioProcessor::resolveRelativeSequencerLockValue (parameter, current, base))
                                : KlavorinV2AudioProcessor::makeRelativeSequencerLockValue (parameter, current, base);

    // Value and kind go in together; changing the kind alone would leave a number on the wrong
    // scale.
    p.setSequencerLockKind (pattern, lane, step, k, value, ! relative);

    owner.markLocksEdited();
    owner.notifyLocksChanged();
    repaint();
}

// The row is still listed when this returns. It must not rebuild the list itself, as that would
// destroy the row and the button whose click is being handled.
void LockInspectorComponent::Row::removeLock()
{
    const auto k = static_cast<int> (parameter);
    if (! stillShown() || ! inRange (pattern, lane, step, k))
        return;

    owner.processor.removeSequencerLock (pattern, lane, step, k);
    owner.markLocksEdited();
    owner.notifyLocksChanged();
}

//==============================================================================
LockInspectorComponent::LockInspectorComponent (KlavorinV2AudioProcessor& p)
    : processor (p)
{
    rowViewport.setScrollBarsShown (true, false);
    // The viewport does not own the container, which is a member of this component.
    rowViewport.setViewedComponent (&rowContainer, false);

    defaultAbsoluteButton.setComponentID ("lock-default-absolute");
    defaultAbsoluteButton.setTooltip ("Default mode for new locks");
    defaultAbsoluteButton.setToggleState (true, juce::dontSendNotification);
    defaultAbsoluteButton.onClick = [this] { setDefaultRelative (false); };

    defaultRelativeButton.setComponentID ("lock-default-relative");
    defaultRelativeButton.setTooltip ("Default mode for new locks");
    defaultRelativeButton.setToggleState (false, juce::dontSendNotification);
    defaultRelativeButton.onClick = [this] { setDefaultRelative (true); };

    addLockButton.setComponentID ("lock-add");
    addLockButton.setTooltip ("Add a parameter lock to the selected step");
    addLockButton.onClick = [this]
    {
        if (step < 0 || lane < 0 || laneSound() < 0)
            return;
        // The menu answers later, when this component may be gone or show another step, so the
        // callback carries a safe pointer and the step it was opened for.
        juce::Component::SafePointer<LockInspectorComponent> safeThis (this);
        const int shownPattern = pattern, shownLane = lane, shownStep = step;
        buildAddLockMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addLockButton),
                                          [safeThis, shownPattern, shownLane, shownStep] (int result)
                                          { addLockChosen (safeThis, shownPattern, shownLane, shownStep, result); });
    };

    optionsButton.setComponentID ("lock-options");
    optionsButton.setTooltip ("More lock actions");
    optionsButton.onClick = [this] { optionsClicked(); };

    statusLabel.setComponentID ("lock-step-status");
    statusLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    // Held as a replaceable function that reports the answer through a callback, so
    // requestClearAll does not depend on how the question is asked. OK arrives as 1.
    confirmClearLocks = [this] (std::function<void (bool)> answer)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Clear step locks?",
                                            "Remove all parameter locks from this step?", "Clear locks", "Cancel", this,
                                            juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }));
    };

    showOptionsMenu = [this] (std::function<void (bool)> answer)
    {
        juce::PopupMenu menu;
        // Item 1 is greyed out when there is nothing to clear; dismissing the menu returns 0 and
        // counts as a no.
        menu.addItem (1, "Clear all locks", ! rows.empty());
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                            [answer] (int result) { answer (result == 1); });
    };

    addAndMakeVisible (rowViewport);
    addAndMakeVisible (defaultAbsoluteButton);
    addAndMakeVisible (defaultRelativeButton);
    addAndMakeVisible (addLockButton);
    addAndMakeVisible (optionsButton);
    addAndMakeVisible (statusLabel);

    rebuild();
    // About 15 checks a second.
    startTimer (66);
}

LockInspectorComponent::~LockInspectorComponent()
{
    // The timer stops first so that no refresh can run during teardown, and the rows go while the
    // container they sit in still exists.
    stopTimer();
    rowViewport.setViewedComponent (nullptr, false);
    while (! rows.empty())
        rows.pop_back();
}

bool LockInspectorComponent::shows (int p, int l, int s) const noexcept
{
    return p == pattern && l == lane && s == step;
}

int LockInspectorComponent::laneSound() const noexcept
{
    return processor.soundForPad (lane);
}

void LockInspectorComponent::showStep (int newPattern, int newLane, int newStep)
{
    // Showing the same step again must not rebuild, which would throw away a row that is being
    // edited.
    if (shows (newPattern, newLane, newStep))
        return;
    pattern = newPattern;
    lane = newLane;
    step = newStep;
    rebuild();
    repaint();
}

void LockInspectorComponent::refresh()
{
    const auto locks = processor.getSequencerLockSnapshot (pattern, lane, step);
    // Only a change in which parameters are locked needs new rows. A changed value or mode is
    // picked up by the repaint below, which leaves an open editor in place.
    if (locks.lockedLow != shownLockMask[0] || locks.lockedHigh != shownLockMask[1])
        rebuild();
    repaint();
    for (auto& row : rows)
        row->repaint();
}

// Deletes the existing rows, so it must not be called from a row's own callback.
void LockInspectorComponent::rebuild()
{
    while (! rows.empty())
        rows.pop_back();

    const auto locks = processor.getSequencerLockSnapshot (pattern, lane, step);
    // Taken from the snapshot that also decides the rows, so refresh compares against what is
    // really listed.
    shownLockMask[0] = locks.lockedLow;
    shownLockMask[1] = locks.lockedHigh;

    const bool hasStep = step >= 0;
    for (auto* button : { &defaultAbsoluteButton, &defaultRelativeButton, &addLockButton, &optionsButton })
        button->setVisible (hasStep);

    for (int k = 0; k < SequencerState::numLockParameters; ++k)
    {
        if (! locks.isLocked (k))
            continue;
        auto row = std::make_unique<Row> (*this, static_cast<LockParameter> (k));
        rowContainer.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    addLockButton.setEnabled (hasStep && lane >= 0);
    optionsButton.setEnabled (hasStep && lane >= 0);

    const auto sound = laneSound();
    const auto name = sound >= 0 ? processor.getSoundName (sound) : juce::String ("Pad");
    // Steps count from 0 inside and from 1 on screen, so step 4 with three locks reads "/  5  /  3
    // locks".
    const auto title = name + "  /  " + juce::String (step + 1) + "  /  " + juce::String ((int) rows.size()) + " locks";
    statusLabel.setText (title, juce::dontSendNotification);
    statusLabel.setTooltip (title);
    statusLabel.setVisible (hasStep);

    // The component's own size has not changed, so nothing else would lay out the new rows or set
    // the container's height.
    resized();
}

void LockInspectorComponent::notifyLocksChanged()
{
    if (onLocksChanged)
        onLocksChanged();

    // The message runs after the current callback has returned, when deleting rows is possible
    // again; by then this component may itself be gone.
    juce::Component::SafePointer<LockInspectorComponent> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refresh();
    });
    repaint();
}

void LockInspectorComponent::markLocksEdited()
{
    processor.markSequenceEdited (true);
}

juce::PopupMenu LockInspectorComponent::buildAddLockMenu() const
{
    juce::PopupMenu menu;
    const auto sound = laneSound();
    if (sound < 0)
        return menu;

    const auto locks = processor.getSequencerLockSnapshot (pattern, lane, step);
    for (int k = 0; k < SequencerState::numLockParameters; ++k)
    {
        const auto parameter = static_cast<LockParameter> (k);
        // Parameters this sound does not have are left out, while those already locked are listed
        // but greyed out.
        if (processor.apvts.getParameter (HostParameters::idPrefix (sound) + lockId (parameter)) == nullptr)
            continue;
        // Ids start at 1 because 0 is what a dismissed menu returns; addLockChosen subtracts it
        // again.
        menu.addItem (k + 1, KlavorinV2AudioProcessor::sequencerLockParameterName (parameter), ! locks.isLocked (k), false);
    }
    return menu;
}

void LockInspectorComponent::addLockChosen (juce::Component::SafePointer<LockInspectorComponent> inspector,
                                            int openedPattern, int openedLane, int openedStep, int result)
{
    // A choice made for a step that is no longer shown is dropped instead of landing on the new
    // one.
    if (result <= 0 || inspector == nullptr || ! inspector->shows (openedPattern, openedLane, openedStep))
        return;

    auto& self = *inspector;
    const int k = result - 1;
    const auto sound = self.laneSound();
    if (self.step < 0 || self.lane < 0 || sound < 0 || ! inRange (self.pattern, self.lane, self.step, k))
        return;

    auto& p = self.processor;
    // The lock may have been set while the menu was open, and adding it again would overwrite its
    // value.
    if (isLocked (p, self.pattern, self.lane, self.step, k))
        return;

    // A relative lock starts at its neutral amount and an absolute one at the parameter's
    // underlying value, so the user begins from the present setting.
    const auto value = self.defaultRelative ? neutralRelativeAmount (k)
                                            : p.getAutomationUnderlyingValue (sound, lockId (static_cast<LockParameter> (k)));
    p.setSequencerLock (self.pattern, self.lane, self.step, k, value, self.defaultRelative);
    self.markLocksEdited();
    // Rebuilding at once is possible here, since this runs from the menu's callback and not from a
    // row. The posted refresh then normally finds the same mask and just repaints.
    self.rebuild();
    self.notifyLocksChanged();
}

void LockInspectorComponent::optionsClicked()
{
    if (step < 0 || lane < 0 || ! showOptionsMenu)
        return;

    juce::Component::SafePointer<LockInspectorComponent> safeThis (this);
    const int shownPattern = pattern, shownLane = lane, shownStep = step;
    showOptionsMenu ([safeThis, shownPattern, shownLane, shownStep] (bool clear)
    {
        // The first of two waits: the menu's answer leads to the confirmation, and the step is
        // checked again after each.
        if (clear && safeThis != nullptr && safeThis->shows (shownPattern, shownLane, shownStep))
            safeThis->requestClearAll();
    });
}

void LockInspectorComponent::requestClearAll()
{
    if (step < 0 || rows.empty() || ! confirmClearLocks)
        return;

    juce::Component::SafePointer<LockInspectorComponent> safeThis (this);
    // Captured afresh when the question is asked, so the answer applies to the step the user was
    // asked about.
    const int shownPattern = pattern, shownLane = lane, shownStep = step;
    confirmClearLocks ([safeThis, shownPattern, shownLane, shownStep] (bool confirmed)
    {
        if (! confirmed || safeThis == nullptr || ! safeThis->shows (shownPattern, shownLane, shownStep))
            return;
        auto& self = *safeThis;
        self.processor.clearSequencerLocks (self.pattern, self.lane, self.step);
        self.markLocksEdited();
        self.rebuild();
        self.notifyLocksChanged();
    });
}

// Affects locks added later and leaves existing ones as they are. The two buttons are set here so
// that exactly one is lit, without triggering their click handlers.
void LockInspectorComponent::setDefaultRelative (bool relative)
{
    defaultRelative = relative;
    defaultAbsoluteButton.setToggleState (! relative, juce::dontSendNotification);
    defaultRelativeButton.setToggleState (relative, juce::dontSendNotification);
    if (onDefaultModeChanged)
        onDefaultModeChanged (relative);
}

void LockInspectorComponent::timerCallback()
{
    // With no step and no rows left there is nothing to keep up to date. Rows that remain still
    // get a refresh.
    if (step < 0 && rows.empty())
        return;
    refresh();
}

void LockInspectorComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> strip (10, 3, std::max (w - 20, 0), h < 4 ? 0 : std::min (std::max (h - 3, 0), 24));

    // The buttons are cut from the right edge inwards and use 108 pixels with their gaps; what is
    // left decides where the status text goes.
    optionsButton.setBounds (strip.removeFromRight (26));
    strip.removeFromRight (2);
    addLockButton.setBounds (strip.removeFromRight (26));
    strip.removeFromRight (2);
    defaultRelativeButton.setBounds (strip.removeFromRight (26));
    defaultAbsoluteButton.setBounds (strip.removeFromRight (26));
    const int remaining = strip.getWidth();

    // The text shares the button line from a panel width of 282 upwards, where 282 - 20 - 108 =
    // 154. Narrower panels move it to a line of its own below.
    if (remaining >= 154)
        statusLabel.setBounds (80, 3, remaining - 74, 24);
    else
        statusLabel.setBounds (10, 29, std::max (w, 20) - 20, 24);

    // 55 clears a status line that ends at 53; with no step shown it also clears the hint that
    // paint draws down to 46.
    const int top = (step < 0 || remaining < 154) ? 55 : 29;
    rowViewport.setBounds (10, top, std::max (w - 20, 0), std::max (h - top - 8, 0));

    // Room for the scroll bar is set aside even when it is hidden, so rows keep their width as the
    // list grows.
    const int rowWidth = std::max (rowViewport.getWidth() - rowViewport.getScrollBarThickness(), 0);
    rowContainer.setSize (rowWidth, 26 * (int) rows.size());
    // Rows are 25 high at a spacing of 26, which leaves a one-pixel gap; three rows need a
    // container 78 high.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, 26 * (int) i, rowWidth, 25);
}

void LockInspectorComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset centres the one-pixel outline on whole pixels, and the lower bounds
    // keep a tiny panel from giving a negative size.
    const juce::Rectangle<float> area (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));

    g.setColour (KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.65f));
    g.fillRoundedRectangle (area, 7.0f);
    KlavorinTheme::drawSectionLegendBorder (g, area, "P-LOCKS", KlavorinTheme::accent,
                                            KlavorinTheme::outline.interpolatedWith (KlavorinTheme::accent, 0.14f), 7.0f, false);

    // rebuild has hidden the buttons and the status text in this state, so the hint has the space
    // to itself.
    if (step < 0)
    {
        g.setColour (KlavorinTheme::mutedText);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText ("Select a step in LOCK mode", 10, 26, getWidth() - 20, 20, juce::Justification::centredLeft, 1);
    }
}
