#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/DrumParameters.h"
#include "dsp/MetalResonator.h"
#include "dsp/PadNotes.h"
#include "dsp/PhasorOscillator.h"
#include "dsp/ShapedEnvelope.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace DSP
{

// One pad's sound: the current parameter record, the core playing the current note
// and the core fading out the previous one, plus what the editor monitors.
class DrumSound
{
public:
    // One complete signal path: sources, clapper, filter, resonator, drive, EQ, pan.
    class SoundCore
    {
    public:
        SoundCore();

        void prepare (double newSampleRate, int maximumBlockSize);
        void updateInvariants (const DrumParameters& record);
        void processBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                           const DrumParameters& soundParameters);

        // processBlock in its three phases, so that the filters of several cores can run
        // between the first and the last side by side. The record is recordFor's; the
        // sources return whether the filter takes its coefficients per sample.
        const DrumParameters& recordFor (const DrumParameters& soundParameters) const noexcept
        {
            return hasNote ? parameters : soundParameters;
        }
        bool renderSources (const DrumParameters& p, int numSamples);
        // renderSources in two halves: the first renders the noise and leaves the
        // oscillator and clapper pending; finishSources renders those of every job, the
        // oscillators' phase sums of several cores side by side, before renderFilters.
        bool beginSources (const DrumParameters& p, int numSamples);
        bool oscillatorPending = false;
        bool clapperPending = false;
        void renderFilter (const DrumParameters& p, int numSamples, bool perSampleCoefficients) noexcept;
        void finishBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples, const DrumParameters& p);

        // One core's part in filtering several together.
        struct FilterJob
        {
            SoundCore* core = nullptr;
            const DrumParameters* record = nullptr;
            bool perSampleCoefficients = false;
        };

        // renderFilter for every job over the same numSamples, two cores (four channels)
        // to an SSE register and several registers per sample, so that the recursions
        // wait on their own latency together instead of one after another. Each channel
        // comes out bit for bit as renderFilter leaves it.
        static void renderFilters (const FilterJob* jobs, int numJobs, int numSamples) noexcept;

        static void finishSources (const FilterJob* jobs, int numJobs, int numSamples) noexcept;

        // The resonator stage of every job after renderFilters, the banks' recursions of
        // several cores side by side (MetalResonator::finishBanksTogether); the jobs'
        // finishBlock then goes on after it.
        static void renderResonators (const FilterJob* jobs, int numJobs, int numSamples) noexcept;
        bool resonatorRendered = false;

        // The drive and equaliser of every job after renderResonators (and its
        // resonator where that was left to finishBlock), the equalisers of several cores
        // side by side in the lanes as renderFilters does; finishBlock then only sets
        // the level. Each channel comes out bit for bit as finishBlock leaves it.
        static void renderEqualisers (const FilterJob* jobs, int numJobs, int numSamples) noexcept;
        bool equalised = false;

        // Asked several times per sound in every block, sounding or not.
        bool isSounding() const noexcept { return oscEnvelope.state != 0 || noiseEnvelope.state != 0 || ringing; }

        // The soft clipper after the drive gain: a rational curve that reaches 1 at
        // u = 3, overshoots slightly to 4 and is cut to 1 beyond.
        static float driveCurve (float u) noexcept;

        // driveCurve (x * drive) over a block, in place.
        static void driveBlock (float* data, int numSamples, float drive) noexcept;

        // The parameter-dependent settings that every parameter path writes.
        void applySourceSettings (const DrumParameters& record) noexcept;
        void updateNoiseFilterCoefficient (float cutoff) noexcept;
        void updateEqualiserCoefficients (float frequency, float gainDb, float q) noexcept;
        void updateFilterCoefficients (float cutoff, float resonance) noexcept;
        // The filter's frequency and damping for a cutoff, given the damping the
        // resonance asks for; the block form fills both arrays for count cutoffs.
        static void filterCoefficients (float cutoff, float damping, float halfInverseRate,
                                        float& frequency, float& dampingOut) noexcept;
        static void filterCoefficientBlock (const float* cutoff, int count, float damping, float halfInverseRate,
                                            float* frequencies, float* dampings) noexcept;
        void updateBankPanGains (const DrumParameters& record) noexcept;

        // Note-start and choke resets (the voice decides which one applies).
        void resetForNote() noexcept;
        void silence() noexcept;

        float oscVelocityGain = 1.0f;
        float noiseVelocityGain = 1.0f;
        float cutoffVelocityScale = 1.0f;
        float baseCutoff = 1000.0f;
        float pitchEnvelopeDepth = 0.0f;
        float outputGain = 1.0f;
        float panLeft = 0.707f;
        float panRight = 0.707f;
        float pitchFollowOffset = 0.0f;

        PhasorOscillator oscillator;
        std::array<PhasorOscillator, 6> clusterOscillators;
        float clusterFrequency = -1.0f;

        double sampleEngineRate = 44100.0;
        double sampleSourceRate = 44100.0;
        juce::AudioBuffer<float> sampleBuffer;
        const float* sampleData = nullptr;
        std::int32_t sampleLength = 0;
        double samplePosition = 0.0;
        bool samplePlaying = false;

        MetalResonator resonator;

        juce::Random noiseRandom, noiseRandomRight;
        float noiseHoldLength = 1.0f;
        float noiseHoldCounter = 0.0f;
        float noiseHeld = 0.0f;
        float noiseHoldLengthRight = 1.0f;
        float noiseHoldCounterRight = 0.0f;
        float noiseHeldRight = 0.0f;
        double noiseFilterSampleRate = 44100.0;
        float noiseFilterCoefficient = 1.0f;
        float noiseFilterLeft = 0.0f;
        float noiseFilterRight = 0.0f;

        double filterSampleRate = 44100.0;
        float filterHalfInverseRate = 0.5f / 44100.0f;
        float filterFrequency = 0.0f;
        float filterDamping = 2.0f;
        float cachedDamping = 2.0f;
        float cachedResonance = 0.0f;
        float cachedCutoff = 0.0f;
        bool filterCacheValid = false;
        float lowLeft = 0.0f, highLeft = 0.0f, bandLeft = 0.0f;
        float lowRight = 0.0f, highRight = 0.0f, bandRight = 0.0f;
        float previousInputLeft = 0.0f, previousInputRight = 0.0f;

        double eqSampleRate = 44100.0;
        float eqGainDb = 0.0f;
        float eqB0 = 1.0f, eqB1 = 0.0f, eqB2 = 0.0f, eqA1 = 0.0f, eqA2 = 0.0f;
        std::array<float, 3> equaliserInputs {};
        bool equaliserInputsValid = false;
        std::array<float, 1> noiseFilterInputs {};
        bool noiseFilterInputsValid = false;
        std::array<float, 3> bankPanInputs {};
        bool bankPanInputsValid = false;
        std::array<float, 4> eqStateLeft {};
        std::array<float, 4> eqStateRight {};

        ShapedEnvelope oscEnvelope;
        ShapedEnvelope noiseEnvelope;
        ShapedEnvelope pitchEnvelope;

        std::int32_t stutterState = 0;
        float stutterPhase = 0.0f;
        float stutterFirstLength = 0.002f;
        float stutterSecondLength = 0.004f;
        float stutterSampleRate = 44100.0f;
        float stutterDepth = 0.0f;

        float velocity = 0.0f;
        std::int32_t note = firstPadNote;
        DrumParameters parameters;
        bool hasNote = false;
        bool fromSequencer = false;
        bool outputBusHeld = false;
        float oscLevel = 1.0f;
        float noiseLevel = 1.0f;
        double sampleRate = 44100.0;
        std::array<float, 3> bankGainLeft { 0.7071068f, 0.7071068f, 0.7071068f };
        std::array<float, 3> bankGainRight { 0.7071068f, 0.7071068f, 0.7071068f };
        bool ringing = false;
        std::int32_t silentSamples = 0;
        std::int32_t ringSamples = 0;
        // The loudest the resonator was fed or gave back in the last block (0 while
        // bypassed): its echoes may still be in flight when the core's output is quiet.
        float resonatorPeak = 0.0f;

        juce::AudioBuffer<float> scratch;

    private:
        void resetFilterAndEqualiserState() noexcept;
        void renderNoise (const DrumParameters& p, int numSamples) noexcept;
        void renderOscillator (const DrumParameters& p, int numSamples) noexcept;
        void renderClapper (int numSamples) noexcept;
        void renderResonator (const DrumParameters& p, int numSamples) noexcept;
        void renderDrive (const DrumParameters& p, int numSamples) noexcept;
        bool equaliserActive() const noexcept { return std::abs (eqGainDb) > 1.0e-6f; }
        void renderEqualiser (int numSamples) noexcept;
        // The output gain and pan, added into the output, and the block's peak.
        void renderLevel (juce::AudioBuffer<float>& output, int startSample, int numSamples, float& peak) noexcept;
        void detectSilence (int numSamples, float peak) noexcept;
    };

    static constexpr int scopeSize = 1024;

    DrumSound();

    void prepare (double newSampleRate, int maximumBlockSize);
    void setParameters (const DrumParameters& record);
    void trigger (float velocity, int note, const DrumParameters& record, bool fromSequencer, bool outputBusHeld);
    void choke();
    void applyLiveParameters (const DrumParameters& record, bool onlyFromSequencer);
    void process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                  juce::AudioBuffer<float>* tailOutput);
    void setSample (const juce::AudioBuffer<float>& buffer, double sourceSampleRate);

    // process in two halves around the oscillators, filters, resonators and equalisers
    // of its cores, so that a caller can run those of many sounds together, in this
    // order (SoundCore::finishSources, renderFilters, renderResonators and
    // renderEqualisers), between the halves. The first leaves the jobs of the voice and,
    // when it renders the whole span, the tail in jobs (room for maxJobs) and returns
    // their count; the second takes the same arguments and does the rest of process.
    // The caller flushes denormals around both, as process does: setting the flags costs
    // more than an idle sound's turn.
    static constexpr int maxJobs = 2;
    int beginProcess (const juce::AudioBuffer<float>& output, int startSample, int numSamples,
                      const juce::AudioBuffer<float>* tailOutput, SoundCore::FilterJob* jobs);
    void finishProcess (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                        juce::AudioBuffer<float>* tailOutput);

    // A sample copied for both cores ahead of time, so that installing it under the
    // callback lock only swaps buffers and allocates nothing.
    struct PreparedSample
    {
        std::array<juce::AudioBuffer<float>, 2> buffers;
        double sourceSampleRate = 0.0;
    };

    // Allocates: call it outside the callback lock. An empty buffer prepares "no sample".
    static PreparedSample prepareSample (const juce::AudioBuffer<float>& buffer, double sourceSampleRate);

    // Installs the prepared buffers without allocating or freeing; prepared receives the
    // previous ones, to be freed after the lock is released.
    void swapSample (PreparedSample& prepared) noexcept;

    // The voice core, or its fading tail, still produces sound.
    bool isSounding() const noexcept { return voice().isSounding() || tailActive; }

    // The lines of the core the next note will start on (the voice's own while it is
    // silent), asked for ahead of that note.
    void prefetchNextNote() const noexcept { (voice().isSounding() ? tail() : voice()).resonator.prefetchStart(); }

    // The core playing the current note, and the one fading out the previous note.
    // A retrigger hands the voice over to the tail by swapping which core is which:
    // moving a whole core (its envelope tables and resonator) would cost far more.
    SoundCore& voice() noexcept { return cores[voiceIndex]; }
    const SoundCore& voice() const noexcept { return cores[voiceIndex]; }
    SoundCore& tail() noexcept { return cores[1u - voiceIndex]; }
    const SoundCore& tail() const noexcept { return cores[1u - voiceIndex]; }

    // Copies the scope ring for display; returns the write position at the time of the
    // copy. Values written meanwhile may mix into the copy, which a display tolerates.
    int copyScope (float* destination, int numValues) const noexcept;

    // Written only by the audio thread; element-wise atomics let the sound panel copy
    // the ring while it is being written.
    std::vector<std::atomic<float>> scopeBuffer;
    std::atomic<std::int32_t> scopeWritePosition { 0 };

    std::array<SoundCore, 2> cores;
    std::size_t voiceIndex = 0;
    bool tailActive = false;
    std::int32_t tailSamplesRemaining = 0;
    std::int32_t tailFadeSamples = 256;
    double sampleRate = 44100.0;
    DrumParameters parameters;
    bool hasParameters = false;
    // Counts the writes of parameters, so that a caller can tell the record it handed
    // over is still the one in use.
    std::uint32_t parametersRevision = 0;
    std::atomic<float> secondsSinceTrigger { 0.0f };

    // Where the sounding voice's oscillator amplitude, noise amplitude and pitch
    // envelopes stand (ShapedEnvelope::elapsedShare), published by the audio thread after
    // each render for the displays, which never touch the envelopes themselves.
    enum EnvelopeDisplay { oscillatorAmplitude = 0, noiseAmplitude = 1, pitch = 2, numEnvelopeDisplays = 3 };
    std::array<std::atomic<float>, numEnvelopeDisplays> envelopeProgress {};
    void publishEnvelopeProgress() noexcept;
    juce::AudioBuffer<float> tailBuffer;
    juce::String name;
    std::atomic<bool> muted { false };
    std::atomic<bool> soloed { false };
    std::atomic<bool> scopeEnabled { false };

private:
    // What beginProcess found, for finishProcess.
    bool pendingSpan = false;
    bool pendingVoice = false;
    bool pendingTail = false;

    void moveVoiceToTail() noexcept;
    void applyRecordToCore (SoundCore& core, const DrumParameters& record);
    void renderTail (juce::AudioBuffer<float>& destination, int startSample, int numSamples);
    int clearTailBuffer (int numSamples);
    void addTail (juce::AudioBuffer<float>& destination, int startSample, int numSamples) noexcept;
    void writeScope (const juce::AudioBuffer<float>& output, int startSample, int numSamples,
                     const juce::AudioBuffer<float>* tailOutput) noexcept;

    JUCE_DECLARE_NON_COPYABLE (DrumSound)
};

static_assert (std::atomic<float>::is_always_lock_free);

} // namespace DSP
