#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The preset library of one plug-in instance: reads, lists and applies sound, kit, sequence and
// setup presets from the user library and the factory content, remembers the last kit or setup,
// keeps the favourites, and tracks what was edited since the last load or save.
class PresetManager : public juce::ValueTree::Listener
{
public:
    enum class Scope
    {
        kit = 0,
        sequence = 1,
        setup = 2,
        sound = 3
    };

    enum class ExtractResult
    {
        extracted = 0,
        exists = 1,
        sameAsSource = 2,
        failed = 3
    };

    // The running preview: what it replaced, so that cancelling puts that back exactly.
    struct Audition
    {
        Scope scope = Scope::kit;
        int index = 0;
        juce::ValueTree snapshot;
        bool kitDirty = false;
        bool sequenceDirty = false;
        std::array<bool, 12> padDirty {};
    };

    struct MorphParameter
    {
        juce::ValueTree node;
        juce::RangedAudioParameter* parameter = nullptr;
        int pad = 0;
        bool discrete = false;
        float valueA = 0.0f;
        float valueB = 0.0f;
        float original = 0.0f;
        float lastWritten = 0.0f;
        int kind = blendOrPick;

        // How the blend treats the parameter between the two ends, the values of kind. A stage
        // that one side bypasses fades its mix in from, or out to, that side.
        static constexpr int blendOrPick = 0;         // blended, or picked at the middle when discrete
        static constexpr int heldAtZero = 1;          // a stage bypass kept off while both sides are heard
        static constexpr int bTimesAmount = 2;        // B's value times the amount: A bypasses the stage
        static constexpr int aTimesRestOfAmount = 3;  // A's value times one minus the amount: B bypasses it

        // Sets the parameter with host notification and keeps its "PARAM" element in step, so
        // the parameter tree's own flush finds nothing to change.
        void write (float normalisedValue);
    };

    struct MorphSample
    {
        int pad = 0;
        juce::var sampleA;
        juce::var sampleB;
        juce::var original;
    };

    struct MorphPreview
    {
        juce::ValueTree state;
        std::vector<MorphParameter> parameters;
        std::vector<MorphSample> samples;
        int sampleSide = -1;
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& apvts);
    ~PresetManager() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    // Library folders and identifiers.
    static juce::File getPresetDirectory();
    static juce::File getScopeDirectory (Scope scope);
    static juce::String getScopeFolder (Scope scope);
    static juce::File userPresetPath (Scope scope, const juce::String& relativePath, bool isFolder);
    // As userPresetPath, but for a file or folder that is already there: its pieces may be any
    // name Linux allows (not ".", ".." or "Factory"), where userPresetPath takes only names that
    // JUCE's legal-file-name conversion leaves as they are.
    static juce::File existingUserPresetPath (Scope scope, const juce::String& relativePath, bool isFolder);
    static juce::File getLegacyPresetDirectory();

    // Preset files.
    static juce::ValueTree readPreset (const juce::String& identifier, bool outerElementOnly);
    static std::optional<Scope> scopeOf (const juce::ValueTree& preset);
    juce::ValueTree makeScopedPreset (const juce::ValueTree& state, Scope scope) const;
    bool writeScopedPreset (const juce::ValueTree& state, Scope scope, const juce::String& name, bool overwrite);

    // Saving and extracting.
    bool saveSound (int pad, const juce::String& name, bool overwrite);
    bool saveScopedPreset (Scope scope, const juce::String& name, bool overwrite);
    ExtractResult extract (const juce::String& source, Scope target, const juce::String& name, bool overwrite);
    bool writeExtractedSounds (const juce::ValueTree& kit, const juce::File& folder, bool overwrite);

    // How long extract waits for another extraction to the same target before it fails.
    static inline int extractionLockTimeoutMilliseconds = 10000;

    // Loading.
    bool loadPreset (const juce::String& identifier, int pad);
    bool canApplyPreset (const juce::ValueTree& preset, Scope scope, int pad) const;
    void applyPresetState (const juce::ValueTree& preset, Scope scope, int pad, bool audition);
    const juce::var& getPadSampleData (int pad) const;
    void setPadSampleData (int pad, const juce::var& data);

    // The remembered kit or setup of ".last-preset", trimmed; empty when there is none.
    static juce::String readLastPreset();
    // The same, as written: an identifier may end in a blank.
    static juce::String readLastPresetExactly();
    // Loads the remembered kit or setup when the library still offers it, else the factory kit.
    // Onto a state still as the parameter tree built it (asBuilt), a kit's values are written
    // in place, which costs a fraction of replacing the state.
    enum class StartupState { inUse, asBuilt };
    void loadStartupPreset (StartupState state = StartupState::inUse);
    // Whether getAvailablePresets would hold the identifier, found without listing the library.
    bool isListed (const juce::String& identifier);
    // Left in the preset folder once its migration ran; later instances do not walk it again.
    static juce::File getMigrationMarkFile();

    // Audition: a preview of a preset that can be kept or undone exactly.
    bool beginAudition (const juce::String& identifier, int pad);
    // Ends a running audition; safe to call when none runs.
    void cancelAudition();
    juce::ValueTree auditionSnapshot (Scope scope, int pad);
    bool isAuditionEdited();
    bool writeAuditionCopy (const juce::String& name, bool fromSnapshot);
    bool commitAudition (const juce::String& identifier, bool saved);

    // Morphing two kits or two sounds.
    bool beginMorph (Scope scope, int pad, const juce::String& presetA, const juce::String& presetB);
    bool updateMorph (float amount);
    bool endMorph (bool commit);

    // Listing, favourites and user items.
    juce::StringArray getAvailablePresets();
    std::optional<Scope> getPresetScope (const juce::String& identifier);
    juce::StringArray getFavoritePresets();
    bool updateFavorites (const std::function<void (juce::StringArray&)>& edit);
    bool setPresetFavorite (const juce::String& identifier, bool favourite);
    // What the preset window should tell the user once about a change the library made on its
    // own (a damaged favourites list set aside); empty when there is nothing. Taking it clears it.
    static juce::String takeLibraryNotice();
    bool moveUserItem (Scope scope, const juce::String& from, const juce::String& to, bool isFolder);
    bool trashUserItem (Scope scope, const juce::String& relativePath, bool isFolder);

    static const juce::Identifier projectPresetIdentity;
    static constexpr const char* defaultStartupPreset = "Kits/Factory/Originals/Rezade";

    std::function<void (int pad, const juce::MemoryBlock& wavData)> onSetPadSample;
    std::function<void (const juce::ValueTree& preset)> onApplySetup;
    std::function<void (const juce::ValueTree& preset)> onApplySequencer;
    std::function<void (const juce::ValueTree& preset)> onApplyKit;
    std::function<void (juce::ValueTree& state)> onFillState;
    std::function<void (const juce::ValueTree& state)> onReadSoundMetadata;

    std::optional<MorphPreview> morphPreview;
    // Read and written only with std::atomic_load and std::atomic_store: the host may save the
    // state on its own thread while the editor starts or ends a preview.
    std::shared_ptr<const Audition> audition;
    juce::ValueTree auditionState;
    juce::ValueTree auditionBaseline;

    juce::AudioProcessorValueTreeState& apvts;

    juce::CriticalSection presetLock;
    juce::String currentPresetPath { "Default" };

    // Held by every preset operation while it writes into apvts.state itself, and by the host's
    // state save while it copies that state on its own thread. The parameter tree's own lock
    // covers only its flush and replaceState, not these writes.
    juce::CriticalSection stateLock;

    std::atomic<bool> sequenceDirty { false };
    std::atomic<bool> kitDirty { false };
    std::array<std::atomic<bool>, 12> padDirty {};

    bool suppressEdits = false;

    std::map<juce::String, float> copiedSoundParameters;
    juce::MemoryBlock copiedSoundSample;
    bool copiedSoundHasSample = false;

private:
    static juce::File moveTargetPath (Scope scope, const juce::String& from, const juce::String& to, bool isFolder);
    static std::optional<juce::String> rememberedPreset (const juce::String& id, bool isFolder);
    static bool setAsideDamagedFavorites (const juce::File& file);
    static void migrateFile (const juce::File& from, const juce::File& to);
    static void migrateLibrary();
    static void migrateFolder (const juce::File& folder);
    static void removeFactoryCopies (const juce::File& folder);

    bool isAuditionCurrent() const;
    bool isMorphCurrent() const;
    void flushParameters();
    void replaceStateSilently (const juce::ValueTree& tree);
    // Set while the start-up preset is applied to a state as the parameter tree built it.
    bool kitOntoBuiltState = false;
    // loadPreset for a preset already read from the identifier's file.
    bool loadPresetTree (const juce::String& identifier, const juce::ValueTree& preset, int pad);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

// The sound preset of pad (0 to 11) from a copy of the state: its parameters without their
// sound prefix and its sample.
juce::ValueTree makeSoundPreset (const juce::ValueTree& state, int pad, const juce::String& name);

// Equal floats within rounding: exactly equal when either is not finite; otherwise apart by at
// most the smallest normal float or by the larger magnitude times the float epsilon.
bool nearlyEqual (float a, float b) noexcept;

// Copies the preset's parameter values into the state's "PARAM" elements of idPrefix + id.
void mergePresetParameters (juce::ValueTree state, const juce::ValueTree& preset, const juce::String& idPrefix);

// Replaces the state's first child of that type by a copy of the preset's, or removes it.
void replacePresetChild (juce::ValueTree state, const juce::ValueTree& preset, const juce::Identifier& child);
