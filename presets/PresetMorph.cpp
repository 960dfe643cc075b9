// Morphing two kits or two sounds, and the float comparison it relies on.
#include "presets/PresetManager.h"

#include "presets/PresetManagerDetail.h"
#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

#include <cmath>
#include <limits>
#include <map>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace
{
// Parameter values of a preset by id; values that are not finite numbers are left out, as if
// the preset did not have them.
std::map<juce::String, float> parameterValues (const juce::ValueTree& preset)
{
    std::map<juce::String, float> result;

    for (const auto& child : preset)
    {
        const auto id = child[idProperty].toString();

        if (id.isEmpty() || ! child.hasProperty (valueProperty))
            continue;

        // A value that cannot be read becomes NaN, which the finite check below drops.
        const auto value = StateValues::readFinite (child[valueProperty], 0.0).value_or (std::numeric_limits<double>::quiet_NaN());

        // The range is checked as a double, because narrowing a larger value to float would be
        // undefined. When an id occurs twice, the later element wins.
        if (std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max())
            result[id] = (float) value;
    }

    return result;
}

// Null means the preset lacks the key, which callers must tell apart from a stored 0. The pointer
// points into the map and is valid only as long as the map is.
const float* findValue (const std::map<juce::String, float>& values, const juce::String& key)
{
    const auto found = values.find (key);
    return found != values.end() ? &found->second : nullptr;
}

// The sample a sound or kit preset holds for the pad, or void.
juce::var presetSample (const juce::ValueTree& preset, PresetManager::Scope scope, int pad)
{
    juce::var data;

    // A sound preset has a single sample and no pad number, so pad matters only for kits.
    if (scope == PresetManager::Scope::sound)
    {
        data = preset.getChildWithName (sampleType)[dataProperty];
    }
    else
    {
        for (const auto& sample : preset.getChildWithName (samplesType))
        {
            // The property is tested first because a missing one would convert to 0 and pass for
            // pad 0.
            if (sample.hasProperty (voiceIndexProperty) && (int) sample[voiceIndexProperty] == pad)
            {
                data = sample[dataProperty];
                break;
            }
        }
    }

    return data.isBinaryData() ? data : juce::var();
}

// Gives the normalised value for an amount from 0 to 1. Both ends return the preset's own value
// whatever the kind, so a finished morph lands exactly on A or B. In between, A 0.2 and B 0.6 at
// amount 0.25 blend to 0.3, while bTimesAmount with B 0.8 gives 0.2 and aTimesRestOfAmount with A
// 0.8 gives 0.6.
float morphTarget (const PresetManager::MorphParameter& p, float amount)
{
    if (amount <= 0.0f)
        return p.valueA;

    if (amount >= 1.0f)
        return p.valueB;

    switch (p.kind)
    {
        case PresetManager::MorphParameter::heldAtZero:         return 0.0f;
        case PresetManager::MorphParameter::bTimesAmount:       return p.valueB * amount;
        case PresetManager::MorphParameter::aTimesRestOfAmount: return p.valueA * (1.0f - amount);
        default: break;
    }

    // The middle itself belongs to B, the same boundary at which updateMorph switches the samples.
    if (p.discrete)
        return amount < 0.5f ? p.valueA : p.valueB;

    return p.valueA + (p.valueB - p.valueA) * amount;
}

// Side -1 means the morph has not applied a sample yet, so the original is what the pad should
// hold.
const juce::var& sampleOfSide (const PresetManager::MorphSample& s, int side)
{
    return side < 0 ? s.original : (side == 0 ? s.sampleA : s.sampleB);
}
} // namespace

bool nearlyEqual (float a, float b) noexcept
{
    // Infinities of the same sign count as equal here, where their difference would be NaN. A NaN
    // equals nothing, not even itself.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

void PresetManager::MorphParameter::write (float normalisedValue)
{
    parameter->setValueNotifyingHost (normalisedValue);
    // Read back rather than copied from the argument: the parameter may snap or round the value,
    // and the difference would later look like a move by the user.
    lastWritten = parameter->getValue();
    node.setProperty (valueProperty, (double) parameter->convertFrom0to1 (lastWritten), nullptr);
}

// Comparing ValueTrees tests whether both refer to the same node, not whether the contents match.
// Once the state is replaced by another tree, the preview's nodes belong to the old one and must
// not be used.
bool PresetManager::isMorphCurrent() const
{
    return morphPreview.has_value() && morphPreview->state == apvts.state;
}

bool PresetManager::beginMorph (Scope scope, int pad, const juce::String& presetA, const juce::String& presetB)
{
    // Undoes a running morph before anything is read, so the new one starts from the user's own
    // values. This happens even if the request is refused below.
    endMorph (false);

    if (scope != Scope::kit && ! (scope == Scope::sound && isPad (pad)))
        return false;

    const auto a = readPreset (presetA, false);
    const auto b = readPreset (presetB, false);

    // A preset whose scope is not recognised gives an empty optional, which equals no scope, so it
    // is refused as well.
    if (scopeOf (a) != scope || scopeOf (b) != scope)
        return false;

    const auto valuesA = parameterValues (a);
    const auto valuesB = parameterValues (b);
    const auto isSound = scope == Scope::sound;
    const auto prefix = StateIds::soundIdPrefix (pad);

    flushParameters();
    MorphPreview preview;
    // This is a handle to the live tree, not a copy: the nodes collected below write straight into
    // the state, and isMorphCurrent relies on the identity.
    preview.state = apvts.state;

    for (const auto& child : preview.state)
    {
        const auto id = child[idProperty].toString();

        // A sound morph takes only the elements of its pad, a kit morph any id shaped like
        // "s01_...".
        if (isSound ? ! id.startsWith (prefix) : ! (id.length() >= 4 && id[0] == 's' && id[3] == '_'))
            continue;

        // Which bus a sound plays on is routing, not sound: it is never blended.
        if (id.endsWith ("_outputBus"))
            continue;

        // Sound presets store ids without the sound prefix, kit presets store them whole, so the
        // lookup key depends on the scope while name is always the bare parameter name.
        const auto key = isSound ? id.substring (prefix.length()) : id;
        const auto name = id.substring (4);

        juce::String bypassKey;
        auto hasBypassInfo = false;

        if (name == "metalDispMix" || name == "metalCombMix")
        {
            // Swaps "Mix" for "Bypass": metalDispMix leads to metalDispBypass. The key keeps its
            // prefix in a kit morph, so it fits the same value maps.
            bypassKey = key.dropLastCharacters (3) + "Bypass";
            hasBypassInfo = findValue (valuesA, bypassKey) != nullptr || findValue (valuesB, bypassKey) != nullptr;
        }

        const auto* inA = findValue (valuesA, key);
        const auto* inB = findValue (valuesB, key);

        // A mix that neither preset stores still takes part when a bypass is known, as it has to
        // fade with its stage.
        if (inA == nullptr && inB == nullptr && ! hasBypassInfo)
            continue;

        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto soundIndex = id.substring (1, 3).getIntValue() - 1;

        if (! isPad (soundIndex))
            continue;

        const auto current = parameter->getValue();
        // Presets made before the metal stage existed morph towards its defaults.
        const auto fallback = name.startsWith ("metal") ? parameter->getDefaultValue() : current;

        MorphParameter p;
        p.node = child;
        p.parameter = parameter;
        p.pad = soundIndex;
        // Any step count other than JUCE's default also marks a parameter as stepped, even if it
        // does not report itself as discrete.
        p.discrete = id.endsWith ("_oscWaveform") || parameter->isDiscrete()
                     || parameter->getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps();
        // Presets hold values in the parameter's own units; they are normalised and clamped here.
        // A side without the value uses the fallback, so for parameters outside the metal stage
        // that end keeps the current setting.
        p.valueA = inA != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (*inA)) : fallback;
        p.valueB = inB != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (*inB)) : fallback;
        p.original = current;
        p.lastWritten = current;

        if (hasBypassInfo)
        {
            const auto* bypassA = findValue (valuesA, bypassKey);
            const auto* bypassB = findValue (valuesB, bypassKey);
            // A preset without the bypass value counts as bypassed. If only A is bypassed and B's
            // mix is 0.6, amount 0.5 gives a mix of 0.3; if both sides agree, the mix blends as
            // usual.
            const auto aBypassed = bypassA == nullptr || *bypassA >= 0.5f;
            const auto bBypassed = bypassB == nullptr || *bypassB >= 0.5f;

            if (aBypassed != bBypassed)
                p.kind = aBypassed ? MorphParameter::bTimesAmount : MorphParameter::aTimesRestOfAmount;
        }
        else if ((name == "metalDispBypass" || name == "metalCombBypass") && p.valueA != p.valueB)
        {
            // The stage stays on while both sides are heard.
            p.kind = MorphParameter::heldAtZero;
        }

        preview.parameters.push_back (std::move (p));
    }

    for (int i = 0; i < numPads; ++i)
    {
        if (isSound && i != pad)
            continue;

        MorphSample sample;
        sample.pad = i;
        sample.sampleA = presetSample (a, scope, i);
        sample.sampleB = presetSample (b, scope, i);
        // Kept so that cancelling can put it back, and so that updateMorph can notice a sample
        // loaded meanwhile.
        sample.original = getPadSampleData (i);
        preview.samples.push_back (std::move (sample));
    }

    // Nothing has been applied yet: sampleSide is still -1, and the first updateMorph writes the
    // values and samples.
    morphPreview = std::move (preview);
    return true;
}

bool PresetManager::updateMorph (float amount)
{
    if (! isMorphCurrent())
    {
        // The preview is dropped without restoring anything, because its nodes are no longer part
        // of the current state.
        morphPreview.reset();
        return false;
    }

    // Written so that a value that is not a number counts as 0.
    amount = amount > 0.0f ? juce::jmin (amount, 1.0f) : 0.0f;
    const juce::ScopedLock writing (stateLock);

    // Without this the tree listener would take the morph's own writes for edits and mark the kit
    // and pads. The former value returns when the scope ends.
    const juce::ScopedValueSetter<bool> suppressing (suppressEdits, true);

    for (auto& p : morphPreview->parameters)
    {
        const auto current = p.parameter->getValue();

        // This must come before the write below, which replaces both the control's value and
        // lastWritten. If the morph wrote 0.4 and the control now reads 0.7, cancelling will
        // return to 0.7.
        if (! nearlyEqual (current, p.lastWritten))
        {
            // The user moved the control since the morph last wrote it: that value is now the
            // one to return to.
            p.original = current;
            padDirty[(size_t) p.pad] = true;
            kitDirty = true;
        }

        const auto target = morphTarget (p, amount);

        // A value already in place is not written again, which spares the host a notification.
        // Taking over the current value keeps a rounding difference from building up into an
        // apparent user move.
        if (nearlyEqual (current, target))
            p.lastWritten = current;
        else
            p.write (target);
    }

    // Samples are not blended but switched as a whole, from A to B at the middle.
    const auto side = amount >= 0.5f ? 1 : 0;

    // The first update always gets in, since -1 matches neither side. Later ones touch the samples
    // only when the amount crosses the middle.
    if (side != morphPreview->sampleSide)
    {
        for (auto& s : morphPreview->samples)
        {
            const auto now = getPadSampleData (s.pad);

            // A sample the user loaded during the morph is the one to return to.
            if (now != sampleOfSide (s, morphPreview->sampleSide))
                s.original = now;

            // This is void when the preset has no sample for the pad, and is then passed on like
            // any other value.
            const auto& wanted = side == 1 ? s.sampleB : s.sampleA;

            if (now != wanted)
                setPadSampleData (s.pad, wanted);
        }

        morphPreview->sampleSide = side;
    }

    return true;
}

bool PresetManager::endMorph (bool commit)
{
    // False tells the caller that there was no current morph to end; a stale preview is discarded
    // without restoring.
    if (! isMorphCurrent())
    {
        morphPreview.reset();
        return false;
    }

    flushParameters();
    const juce::ScopedLock writing (stateLock);
    const juce::ScopedValueSetter<bool> suppressing (suppressEdits, true);

    for (auto& p : morphPreview->parameters)
    {
        // Controls the user moved since the morph last wrote them keep the user's value.
        if (! nearlyEqual (p.parameter->getValue(), p.lastWritten) || nearlyEqual (p.original, p.lastWritten))
            continue;

        // On commit the morphed value is already in the parameter, so only the flag is missing:
        // the listener was suppressed when it was written.
        if (commit)
            padDirty[(size_t) p.pad] = true;
        else
            p.write (p.original);
    }

    for (const auto& s : morphPreview->samples)
    {
        const auto& applied = sampleOfSide (s, morphPreview->sampleSide);

        // Skips pads whose sample the morph left as it was, and pads where the user has loaded
        // another one since the last switch.
        if (s.original == applied || getPadSampleData (s.pad) != applied)
            continue;

        if (commit)
            padDirty[(size_t) s.pad] = true;
        else
            setPadSampleData (s.pad, s.original);
    }

    // Set even when no single value or sample ended up different.
    if (commit)
        kitDirty = true;

    // Reset last, because both loops above still read the preview.
    morphPreview.reset();
    return true;
}
