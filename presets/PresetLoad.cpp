// Applying a preset of each kind to the parameter tree, loading it by identifier, and the start-up load.
#include "presets/PresetManager.h"

#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace
{
// Every instance starts with a kit, nearly always the same factory one: its text is parsed
// once a process. A kit is only read while it is applied (what the state keeps of it is
// copied), so instances share the parsed tree; a setup becomes the state it is applied to,
// so each instance takes a copy of its own. User files are read each time, as they may
// change between instances.
// The parsed factory start-up preset, shared by the instances of the process.
std::mutex startupPresetLock;
juce::String parsedStartupIdentifier;
juce::ValueTree parsedStartupPreset;

juce::ValueTree readStartupPreset (const juce::String& identifier)
{
    if (! identifier.contains ("/Factory/"))
        return PresetManager::readPreset (identifier, false);

    const std::lock_guard<std::mutex> guard (startupPresetLock);
    if (! parsedStartupPreset.isValid() || parsedStartupIdentifier != identifier)
    {
        parsedStartupPreset = PresetManager::readPreset (identifier, false);
        parsedStartupIdentifier = identifier;
    }
    return PresetManager::scopeOf (parsedStartupPreset) == PresetManager::Scope::kit ? parsedStartupPreset
                                                                                    : parsedStartupPreset.createCopy();
}

bool isSharedStartupKit (const juce::ValueTree& preset)
{
    const std::lock_guard<std::mutex> guard (startupPresetLock);
    return preset.isValid() && preset == parsedStartupPreset;
}

// Where each id of the state sits, found without an index of its own in the usual case: a
// state whose ids stand in strictly rising order (the parameter tree lays them out so, and
// every state and preset saved from it keeps that order) has each id once, and the preset
// names them in the same order, so the next entry is nearly always the next child along.
// Any other state is indexed by a hash map, its first child of an id winning.
class StateChildren
{
public:
    explicit StateChildren (const juce::ValueTree& state)
    {
        const int count = state.getNumChildren();
        ids.reserve ((size_t) count);
        positions.reserve ((size_t) count);

        for (int i = 0; i < count && inOrder; ++i)
        {
            auto id = state.getChild (i)[idProperty].toString();

            if (id.isEmpty())
                continue;

            inOrder = ids.empty() || ids.back() < id;
            ids.push_back (std::move (id));
            positions.push_back (i);
        }

        if (! inOrder)
        {
            ids.clear();
            positions.clear();

            for (int i = count; --i >= 0;)
            {
                const auto id = state.getChild (i)[idProperty].toString();

                if (id.isNotEmpty())
                    childById.set (id, i);
            }
        }
    }

    // The index of the child with this id, or -1.
    int find (const juce::String& id)
    {
        if (! inOrder)
            return childById.contains (id) ? childById[id] : -1;

        if (next >= ids.size() || ids[next] != id)
        {
            const auto at = std::lower_bound (ids.begin(), ids.end(), id);

            if (at == ids.end() || *at != id)
                return -1;

            next = (size_t) (at - ids.begin());
        }

        return positions[next++];
    }

private:
    bool inOrder = true;
    std::vector<juce::String> ids;
    std::vector<int> positions;
    size_t next = 0;
    juce::HashMap<juce::String, int> childById;
};
} // namespace

namespace
{
// Calls write (state child index, value) for each parameter of the preset that the state
// holds, in the preset's order, with the value as the state keeps it.
template <typename Write>
void forEachPresetParameter (const juce::ValueTree& state, const juce::ValueTree& preset, const juce::String& idPrefix,
                             Write&& write)
{
    // A kit holds over a thousand parameters, and a damaged file may hold many more.
    StateChildren children (state);

    for (const auto& child : preset)
    {
        const auto id = child[idProperty].toString();

        if (id.isEmpty() || ! child.hasProperty (valueProperty))
            continue;

        const int target = children.find (idPrefix + id);

        if (target < 0)
            continue;

        const auto value = StateValues::readFinite (child[valueProperty], 0.0).value_or (std::numeric_limits<double>::quiet_NaN());

        if (! std::isfinite (value))
            continue;

        const auto single = (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                                  (double) std::numeric_limits<float>::max(), value);
        write (target, (double) single);
    }
}

// What a kit writes into a state still as the parameter tree built it. Every instance's tree
// builds the same state, so the table that the first instance makes for the shared factory
// kit serves the later ones: they neither match the kit's ids against the state nor read its
// texts as numbers again.
struct KitOntoBuiltState
{
    juce::ValueTree preset;
    std::vector<juce::String> ids;     // the ids of the built state's children
    std::vector<double> values;        // per child: the kit's value for it, NaN where it gives none
};

std::mutex kitTableLock;
std::shared_ptr<const KitOntoBuiltState> sharedKitTable;

std::shared_ptr<const KitOntoBuiltState> findKitTable (const juce::ValueTree& state, const juce::ValueTree& preset)
{
    std::shared_ptr<const KitOntoBuiltState> table;
    {
        const std::lock_guard<std::mutex> guard (kitTableLock);
        table = sharedKitTable;
    }

    if (table == nullptr || table->preset != preset || (int) table->ids.size() != state.getNumChildren())
        return nullptr;

    for (int i = 0; i < state.getNumChildren(); ++i)
        if (state.getChild (i)[idProperty].toString() != table->ids[(size_t) i])
            return nullptr;

    return table;
}

std::shared_ptr<const KitOntoBuiltState> makeKitTable (const juce::ValueTree& state, const juce::ValueTree& preset)
{
    auto table = std::make_shared<KitOntoBuiltState>();
    const auto count = (size_t) state.getNumChildren();
    table->preset = preset;
    table->ids.reserve (count);
    for (const auto& child : state)
        table->ids.push_back (child[idProperty].toString());
    table->values.assign (count, std::numeric_limits<double>::quiet_NaN());
    forEachPresetParameter (state, preset, {}, [&table] (int target, double value) { table->values[(size_t) target] = value; });

    // Only the shared factory kit comes back; a user's kit is read anew each time.
    if (isSharedStartupKit (preset))
    {
        const std::lock_guard<std::mutex> guard (kitTableLock);
        sharedKitTable = table;
    }
    return table;
}

// The kit's parameters written into the parameter tree's own state, each child once with
// the last value the preset gives it and in the state's order: the tree then sets each
// parameter as replacing the state by a merged copy would, without the copy and without
// connecting every parameter to it again. Only for a state still as the tree built it,
// where each parameter is one child that holds its value.
void mergeKitIntoBuiltState (juce::ValueTree state, const juce::ValueTree& preset)
{
    auto table = findKitTable (state, preset);
    if (table == nullptr)
        table = makeKitTable (state, preset);

    for (size_t i = 0; i < table->values.size(); ++i)
        if (! std::isnan (table->values[i]))
            state.getChild ((int) i).setProperty (valueProperty, table->values[i], nullptr);
}
} // namespace

void mergePresetParameters (juce::ValueTree state, const juce::ValueTree& preset, const juce::String& idPrefix)
{
    forEachPresetParameter (state, preset, idPrefix, [&state] (int target, double value)
    {
        state.getChild (target).setProperty (valueProperty, value, nullptr);
    });
}

void replacePresetChild (juce::ValueTree state, const juce::ValueTree& preset, const juce::Identifier& child)
{
    const auto existing = state.getChildWithName (child);

    if (existing.isValid())
        state.removeChild (existing, nullptr);

    const auto replacement = preset.getChildWithName (child);

    if (replacement.isValid())
        state.appendChild (replacement.createCopy(), nullptr);
}

void PresetManager::flushParameters()
{
    // copyState is the parameter tree's only public way to write every value into its state.
    static_cast<void> (apvts.copyState());
}

void PresetManager::replaceStateSilently (const juce::ValueTree& tree)
{
    apvts.state.removeListener (this);
    apvts.replaceState (tree);
    apvts.state.addListener (this);
}

bool PresetManager::canApplyPreset (const juce::ValueTree& preset, Scope scope, int pad) const
{
    if (scope == Scope::sound)
        return isPad (pad);

    if (preset.getType() != apvts.state.getType())
        return false;

    if (scope == Scope::sequence)
        return onApplySequencer != nullptr && preset.getChildWithName (sequencerType).isValid();

    return true;
}

void PresetManager::applyPresetState (const juce::ValueTree& preset, Scope scope, int pad, bool isAudition)
{
    const juce::ScopedLock writing (stateLock);
    const auto savedSequenceDirty = sequenceDirty.load();
    const juce::ScopedValueSetter<bool> suppressing (suppressEdits, true);

    switch (scope)
    {
        case Scope::sound:
        {
            flushParameters();
            mergePresetParameters (apvts.state, preset, StateIds::soundIdPrefix (pad));
            setPadSampleData (pad, preset.getChildWithName (sampleType)[dataProperty]);
            flushParameters();
            break;
        }

        case Scope::sequence:
        {
            if (onApplySequencer != nullptr)
                onApplySequencer (preset);

            break;
        }

        case Scope::kit:
        {
            const auto replaceChildren = [&preset] (juce::ValueTree tree)
            {
                replacePresetChild (tree, preset, samplesType);

                if (preset.getChildWithName (midiMappingType).isValid())
                    replacePresetChild (tree, preset, midiMappingType);

                if (preset.getChildWithName (soundMetadataType).isValid())
                    replacePresetChild (tree, preset, soundMetadataType);
            };

            if (kitOntoBuiltState)
            {
                // The flush also clears what each changed parameter keeps pending for the
                // tree, which a state that replaces this one later would otherwise meet.
                // It copies the state, so it comes before the kit's samples join it.
                mergeKitIntoBuiltState (apvts.state, preset);
                flushParameters();
                replaceChildren (apvts.state);
            }
            else
            {
                auto tree = apvts.copyState();
                mergePresetParameters (tree, preset, {});
                replaceChildren (tree);
                replaceStateSilently (tree);
            }

            if (onApplyKit != nullptr)
                onApplyKit (preset);

            break;
        }

        case Scope::setup:
        {
            replaceStateSilently (isAudition ? preset.createCopy() : preset);

            if (isAudition)
            {
                if (onApplyKit != nullptr)
                    onApplyKit (preset);

                if (onApplySequencer != nullptr)
                    onApplySequencer (preset);
            }
            else if (onApplySetup != nullptr)
            {
                onApplySetup (preset);
            }

            if (onReadSoundMetadata != nullptr)
                onReadSoundMetadata (preset);

            break;
        }
    }

    if (isAudition)
        sequenceDirty = savedSequenceDirty;
}

void PresetManager::setPadSampleData (int pad, const juce::var& data)
{
    if (! isPad (pad))
        return;

    const juce::ScopedLock writing (stateLock);

    auto samples = apvts.state.getChildWithName (samplesType);

    if (! samples.isValid())
    {
        samples = juce::ValueTree (samplesType);
        apvts.state.appendChild (samples, nullptr);
    }

    juce::ValueTree entry;

    for (const auto& child : samples)
    {
        if (child.hasProperty (voiceIndexProperty) && (int) child[voiceIndexProperty] == pad)
        {
            entry = child;
            break;
        }
    }

    if (! entry.isValid())
    {
        entry = juce::ValueTree (sampleType);
        entry.setProperty (voiceIndexProperty, pad, nullptr);
        samples.appendChild (entry, nullptr);
    }

    const auto* block = data.getBinaryData();

    if (block != nullptr)
        entry.setProperty (dataProperty, data, nullptr);
    else
        entry.removeProperty (dataProperty, nullptr);

    if (onSetPadSample != nullptr)
        onSetPadSample (pad, block != nullptr ? *block : juce::MemoryBlock());
}

const juce::var& PresetManager::getPadSampleData (int pad) const
{
    static const juce::var none;

    for (const auto& child : apvts.state.getChildWithName (samplesType))
        if (child.hasProperty (voiceIndexProperty) && (int) child[voiceIndexProperty] == pad)
            return child.hasProperty (dataProperty) ? child.getProperty (dataProperty) : none;

    return none;
}

bool PresetManager::loadPreset (const juce::String& identifier, int pad)
{
    return loadPresetTree (identifier, readPreset (identifier, false), pad);
}

bool PresetManager::loadPresetTree (const juce::String& identifier, const juce::ValueTree& preset, int pad)
{
    cancelAudition();

    const auto scope = scopeOf (preset);

    if (! scope.has_value() || ! canApplyPreset (preset, *scope, pad))
        return false;

    applyPresetState (preset, *scope, pad, false);

    switch (*scope)
    {
        case Scope::sequence:
            sequenceDirty = false;
            break;

        case Scope::sound:
            padDirty[(size_t) pad] = false;
            kitDirty = true;
            break;

        case Scope::kit:
        case Scope::setup:
        {
            {
                const juce::ScopedLock lock (presetLock);
                currentPresetPath = identifier;
            }

            if (! identifier.contains ("/Factory/"))
                LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);

            kitDirty = false;

            for (auto& flag : padDirty)
                flag = false;

            if (*scope == Scope::setup)
                sequenceDirty = false;

            break;
        }
    }

    return true;
}

juce::String PresetManager::readLastPresetExactly()
{
    const auto bytes = LibraryFiles::readFile (lastPresetFile(), LibraryFiles::outerElementBytes);
    return bytes.has_value() ? LibraryFiles::bytesToText (bytes->getData(), bytes->getSize()) : juce::String();
}

juce::String PresetManager::readLastPreset()
{
    return readLastPresetExactly().trim();
}

void PresetManager::loadStartupPreset (StartupState state)
{
    const juce::ScopedValueSetter<bool> inPlace (kitOntoBuiltState, state == StartupState::asBuilt);

    const auto exact = readLastPresetExactly();
    const auto trimmed = exact.trim();

    // The name as it was written wins: a kit whose name ends in a blank is that kit, not
    // another without the blank.
    const juce::String identifier = trimmed.isNotEmpty() && isListed (exact)     ? exact
                                  : trimmed.isNotEmpty() && isListed (trimmed) ? trimmed
                                                                               : juce::String (defaultStartupPreset);
    loadPresetTree (identifier, readStartupPreset (identifier), -1);
}
