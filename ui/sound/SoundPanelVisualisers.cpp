/*
 * Recomputes the curves shown on the sound panel from the current control values.
 * updateVisualizers feeds the envelope displays directly, then runs the filter and the equaliser
 * on a unit impulse and hands each magnitude spectrum to its display. Both runs share fftBuffer
 * and magnitudes, so one must finish its transform before the other starts. A forced
 * updateDispersionImpulseResponse follows, which plays a short burst through a private resonator
 * and stores the normalised result. updateWaveformVisualizer stands apart and remembers what it
 * last drew, so repeated calls cost little. With a negative soundIndex the update methods return
 * at once.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "dsp/FilterCoefficients.h"
#include "processor/HostParameters.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <cmath>

namespace
{
// Samples of impulse response computed per curve. Both loops index fftBuffer up to this count, so
// the buffer must be at least this long.
constexpr int responseLength = 1024;
constexpr double twoPi = 6.283185307179586;

// One sample of the state-variable filter's two half steps, blended by the type.
float runFilterPreview (SoundControlsComponent::FilterPreview& filter, float x, float type)
{
    // The first half step sees the mean of the last two inputs, so a unit impulse enters it as
    // 0.5, 0.5, 0.
    const float avg = (filter.previousInput + x) * 0.5f;
    filter.previousInput = x;

    // Midpoint values stay local: band1 still needs the old filter.band, and the second half step
    // starts from both.
    const float low1 = filter.low + filter.f * filter.band;
    const float band1 = (avg - filter.damping * filter.band - low1) * filter.f + filter.band
                      - filter.nonlinearity * filter.band * filter.band * filter.band;

    // The order matters: high needs the new notch and low, and band needs the new high.
    filter.notch = x - filter.damping * band1;
    filter.low = filter.f * band1 + low1;
    filter.high = filter.notch - filter.low;
    filter.band = filter.f * filter.high + band1 - filter.nonlinearity * band1 * band1 * band1;

    // The type slides through low, band, high and notch at 0, 1, 2 and 3, and is held outside that
    // range. A type of 1.25 gives u = 0.25, so 0.75 of band plus 0.25 of high.
    if (type < 0.0f)
        return filter.low;
    if (type <= 1.0f)
        return filter.low * (1.0f - type) + filter.band * type;
    if (type <= 2.0f)
    {
        const float u = type - 1.0f;
        return filter.band * (1.0f - u) + filter.high * u;
    }
    const float u = std::min (type - 2.0f, 1.0f);
    return filter.high * (1.0f - u) + filter.notch * u;
}

// A response display draws magnitudes; a non-finite one is drawn on the floor.
void keepFinite (std::vector<float>& values)
{
    for (auto& v : values)
        if (! std::isfinite (v))
            v = 0.0f;
}
} // namespace

//==============================================================================
float SoundControlsComponent::visualizerValue (const juce::String& parameterId) const
{
    // With a sound selected the slider wins, so the curve follows what the panel shows; if no
    // slider has this id, the parameter below answers.
    if (soundIndex >= 0)
        if (auto* slider = sliderFor (parameterId))
            return (float) slider->getValue();

    // getValue is normalised to 0..1, so it is converted back to the parameter's own units, and
    // callers can use either source alike.
    if (auto* parameter = soundParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

void SoundControlsComponent::updateVisualizers()
{
    if (soundIndex < 0)
        return;

    // The oscillator envelope gets a fixed attack of zero; only its decay and shape come from
    // controls.
    oscEnvelopeDisplay->update (0.0f, visualizerValue ("oscDecay"), visualizerValue ("oscShape"));
    noiseEnvelopeDisplay->update (visualizerValue ("noiseAttack"), visualizerValue ("noiseDecay"), visualizerValue ("noiseShape"));
    pitchEnvelopeDisplay->update (visualizerValue ("pitchEnvAttack"), visualizerValue ("pitchEnvDecay"),
                                  visualizerValue ("pitchEnvShape"));

    const auto transformInto = [this] (FilterVisualizer& display)
    {
        // The transform works in place and replaces the impulse response with its magnitudes, so
        // the copy has to come after it.
        fft.performFrequencyOnlyForwardTransform (fftBuffer.data());
        std::copy_n (fftBuffer.begin(), magnitudes.size(), magnitudes.begin());
        keepFinite (magnitudes);
        display.update (magnitudes);
    };

    // Filter: the voice's oversampled state-variable filter on a unit impulse, with the
    // voice's own coefficients.
    {
        const auto cutoff = visualizerValue ("filterCutoff");
        const auto resonance = visualizerValue ("filterRes");
        const auto type = visualizerValue ("filterType");
        auto& filter = filterPreview;

        const auto coefficients = DSP::stateVariableCoefficients (cutoff, DSP::stateVariableDamping (resonance),
                                                                  DSP::stateVariableHalfInverseRate (filter.sampleRate));
        filter.f = coefficients.frequency;
        filter.damping = coefficients.damping;
        // Zero removes the cubic terms of both half steps. The filter is then linear, which is
        // what lets a single impulse describe its whole frequency response.
        filter.nonlinearity = 0.0f;
        // The preview filter outlives the call, so state left from the last run would leak into
        // this response.
        filter.low = filter.high = filter.band = filter.notch = filter.previousInput = 0.0f;

        // The buffer still holds the last spectrum; clearing all of it also leaves zeros behind
        // the computed samples.
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        fftBuffer[0] = 1.0f;
        // Input and output share the buffer: each sample is read before its result replaces it,
        // and later inputs are still untouched.
        for (int i = 0; i < responseLength; ++i)
            fftBuffer[(size_t) i] = runFilterPreview (filter, fftBuffer[(size_t) i], type);

        transformInto (*filterDisplay);
    }

    // Equaliser: the voice's peaking biquad, direct form I.
    {
        auto& eq = eqPreview;

        // Without a valid rate no coefficients can be derived, and the response is drawn from
        // those already stored.
        if (eq.sampleRate > 0.0)
        {
            const auto c = DSP::peakingCoefficients (visualizerValue ("eqFreq"), visualizerValue ("eqGain"),
                                                     visualizerValue ("eqQ"), eq.sampleRate);
            eq.b0 = c.b0;
            eq.b1 = c.b1;
            eq.b2 = c.b2;
            eq.a1 = c.a1;
            eq.a2 = c.a2;
        }
        eq.x1 = eq.x2 = eq.y1 = eq.y2 = 0.0f;

        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        fftBuffer[0] = 1.0f;
        for (int i = 0; i < responseLength; ++i)
        {
            const float x = fftBuffer[(size_t) i];
            // The feedback terms are subtracted and the coefficients count as already divided by
            // a0. For the impulse the first output is b0 and the second b1 - a1 * b0.
            const float y = eq.b0 * x + eq.b1 * eq.x1 + eq.b2 * eq.x2 - eq.a1 * eq.y1 - eq.a2 * eq.y2;
            // The older slot must be filled first, or both would end up with the newest sample.
            eq.x2 = eq.x1;
            eq.x1 = x;
            eq.y2 = eq.y1;
            eq.y1 = y;
            fftBuffer[(size_t) i] = y;
        }

        transformInto (*eqDisplay);
    }

    // Forced because the key compared there holds slider values only, so a changed sample rate
    // alone would not show in it.
    updateDispersionImpulseResponse (true);
}

//==============================================================================
void SoundControlsComponent::updateWaveformVisualizer()
{
    if (soundIndex < 0)
        return;

    auto& display = *waveformDisplay;
    int kind = 0;
    // Box ids start at 1, as 0 means no selection, so id 1 is kind 0. Without a selection the
    // stored parameter decides, limited before rounding to keep the integer conversion in range.
    if (const auto selected = waveformBox->getSelectedId(); selected > 0)
        kind = selected - 1;
    else if (auto* waveform = processor.apvts.getRawParameterValue (soundPrefix() + "oscWaveform"))
        kind = (int) std::lround (juce::jlimit (-1000.0f, 1000.0f, waveform->load()));

    const int width = std::max (display.getWidth(), 0);
    const int height = std::max (display.getHeight(), 0);
    const auto w = (float) width;
    const auto h = (float) height;
    const float centre = h / 2.0f;
    // Full scale takes 80 percent of the height: at h = 100 the centre is 50, and +1 lands on y =
    // 10, -1 on y = 90.
    const float amplitude = 0.4f * h;

    if (kind == 5)
    {
        // Only the message thread installs pad samples, so the buffer is stable here. Both
        // cores hold the same copy; the first is read, as the audio thread swaps their roles.
        const auto& sample = processor.sounds[(size_t) soundIndex].cores[0].sampleBuffer;
        const int length = sample.getNumChannels() > 0 ? sample.getNumSamples() : 0;

        // The heartbeat asks on every beat: the outline it shows is built and drawn again only
        // for another sample or another size.
        const SampleOutlineShown shown { length > 0 ? sample.getReadPointer (0) : nullptr, length, width, height };
        if (display.shownWaveform == -1 && sampleOutlineShown == shown)
            return;
        sampleOutlineShown = shown;

        // -1 marks the path as a sample outline, so choosing a generated waveform afterwards fails
        // the match further down and rebuilds the path.
        display.shownWaveform = -1;
        display.path.clear();

        // An empty sample shows as a flat line; leaving here also keeps the division by width
        // below from meeting zero.
        if (length <= 0 || width <= 0)
        {
            display.path.startNewSubPath (0.0f, centre);
            display.path.lineTo (w, centre);
            display.repaint();
            return;
        }

        const float* data = sample.getReadPointer (0);
        // The columns hold raw sample values, so height is not part of this test: a new height
        // rebuilds the path but does not scan the sample again.
        if (data != sampleOutlineSource || length != sampleOutlineLength || width != sampleOutlineWidth)
        {
            sampleOutlineSource = data;
            sampleOutlineLength = length;
            sampleOutlineWidth = width;
            sampleOutlineColumns.assign ((size_t) width, { 0.0f, 0.0f });

            // Each column ends where the next begins, so no sample is skipped or counted twice.
            // With 1000 samples on 400 pixels the step is 2.5: column 0 takes samples 0 to 1,
            // column 1 takes 2 to 4.
            const double step = (double) length / (double) width;
            for (int k = 0; k < width; ++k)
            {
                const auto begin = (int) (step * k);
                const auto end = std::min (length, (int) (step * (k + 1)));
                // An empty range has no element to point at, so the results of minmax_element
                // could not be dereferenced.
                if (begin >= end)
                    continue;
                const auto [lowest, highest] = std::minmax_element (data + begin, data + end);
                sampleOutlineColumns[(size_t) k] = { *lowest, *highest };
            }
        }

        // Above one sample per pixel each column becomes its own vertical stroke from lowest to
        // highest value.
        const bool strokes = (double) length / (double) width > 1.0;
        display.path.startNewSubPath (0.0f, centre);
        for (int k = 0; k < width; ++k)
        {
            const auto [lowest, highest] = sampleOutlineColumns[(size_t) k];
            if (strokes)
            {
                display.path.startNewSubPath ((float) k, centre - lowest * amplitude);
                display.path.lineTo ((float) k, centre - highest * amplitude);
            }
            else
            {
                display.path.lineTo ((float) k, centre - highest * amplitude);
            }
        }
        display.repaint();
        return;
    }

    if (kind == display.shownWaveform && width == display.shownWidth && height == display.shownHeight)
        return;

    // The column cache is left alone, so returning to the same sample at the same width needs only
    // a new path.
    display.shownWaveform = kind;
    sampleOutlineShown = {};
    display.shownWidth = width;
    display.shownHeight = height;
    display.path.clear();
    display.path.startNewSubPath (0.0f, centre);

    const auto squareOf = [] (double x) { return x - std::floor (x) < 0.5 ? 1.0 : -1.0; };

    for (int k = 0; k < width; ++k)
    {
        // Position in cycles, two across the display: at width 200, pixel 100 gives 1.0, the start
        // of the second cycle.
        const double x = 2.0 * k / (double) width;
        const double angle = twoPi * x;
        const double frac = x - std::floor (x);
        double v = 0.0;
        switch (kind)
        {
            case 0: v = std::sin (angle); break;
            // Rises from -1 at 0 to +1 at 0.5, then falls: 0.75 gives 0.
            case 1: v = frac < 0.5 ? 4.0 * frac - 1.0 : 3.0 - 4.0 * frac; break;
            case 2: v = 2.0 * frac - 1.0; break;
            case 3: v = std::sin (angle) >= 0.0 ? 1.0 : -1.0; break;
            case 4:
            {
                double sum = 0.0;
                // Six square waves at unrelated ratios are averaged; dividing by their number
                // keeps the result within -1..1.
                for (const double ratio : { 3.05, 2.06, 1.99, 1.41, 1.16, 0.78 })
                    sum += squareOf (10.0 * x * ratio);
                v = sum / 6.0;
                break;
            }
            // An unknown kind keeps v at zero and draws a flat line.
            default: break;
        }
        display.path.lineTo ((float) k, centre - (float) v * amplitude);
    }
    display.repaint();
}

//==============================================================================
void SoundControlsComponent::updateDispersionImpulseResponse (bool force)
{
    if (soundIndex < 0)
        return;

    // The order here fixes the meaning of key[0] to key[8] in the record below; change both
    // together.
    const juce::Slider* keySliders[] = { metalDispDelaySlider.get(), metalFeedbackDbSlider.get(), metalAllpassDelaySlider.get(),
                                         metalAllpass1Slider.get(), metalAllpass2Slider.get(), metalVibratoDepthSlider.get(),
                                         metalVibratoSpeedSlider.get(), metalVibratoSmoothingSlider.get(),
                                         metalPhaseDistortionSlider.get() };
    std::array<float, 10> key {};
    for (size_t i = 0; i < std::size (keySliders); ++i)
        key[i] = (float) keySliders[i]->getValue();

    // Skips running the resonator again while none of the nine sliders has moved.
    if (! force && dispersionKeyValid && key == dispersionKey)
        return;

    dispersionKey = key;
    dispersionKeyValid = true;

    DSP::DrumParameters record;
    record.cymbalStrike = 0.0f;
    record.cymbalDecay = record.cymbalSize = record.cymbalBrightness = record.cymbalWash = 0.5f;
    record.metalDispDelay = key[0];
    record.metalFeedbackDb = key[1];
    record.metalAllpassDelay = key[2];
    record.metalAllpass1 = key[3];
    record.metalAllpass2 = key[4];
    record.metalVibratoDepth = key[5];
    record.metalVibratoSpeed = key[6];
    record.metalVibratoSmoothing = key[7];
    record.metalPhaseDistortion = key[8];
    record.metalDispFeedback = record.metalAllpass = record.metalDrive = 0.5f;
    // The dispersion stage is switched in at full mix and the comb stage is flagged as bypassed,
    // with fixed values for what the sliders do not cover.
    record.metalDispBypass = 0;
    record.metalDispMix = 1.0f;
    record.metalCombBypass = 1;
    record.metalCombMix = 1.0f;
    record.metalCombLevel.fill (1.0f);
    record.metalCombFeedbackTrim.fill (1.0f);
    record.metalCombFrequency = DSP::MetalResonator::defaultFrequencies;
    record.metalBankShift.fill (0.0f);
    record.metalBankHighpassCutoff.fill (120.0f);
    record.metalBankLevel.fill (1.0f);
    record.metalBankPan = { -0.5f, 0.0f, 0.5f };

    const double processorRate = processor.getSampleRate();
    // A rate that is zero, tiny or not finite falls back to 44100. The upper cap bounds the
    // half-second response to 384000 samples.
    const double sr = processorRate > 1000.0 && std::isfinite (processorRate) ? std::min (processorRate, 768000.0) : 44100.0;

    // A private resonator: the voices' own are never touched from here.
    DSP::MetalResonator resonator;
    resonator.prepare (sr);
    resonator.applyControls (DSP::MetalResonator::Controls::fromParameters (record));

    {
        // The decaying tail can reach denormal values, which are slow to compute on many
        // processors.
        juce::ScopedNoDenormals noDenormals;
        const auto length = (size_t) std::lround (sr * 0.5);
        dispersionResponse.resize (length);
        // Starting above zero keeps the division below defined for a silent response.
        float peak = 1.0e-6f;
        for (size_t i = 0; i < length; ++i)
        {
            // The excitation is one full sine cycle over 64 samples, then silence: sample 16 is
            // the +1 crest. At 48000 Hz that is a 750 Hz burst.
            const float input = i < 64 ? (float) std::sin (twoPi * (double) i / 64.0) : 0.0f;
            const float output = resonator.process (input);
            // Replaced before the peak is taken, so that one bad value cannot spoil the scaling of
            // the rest.
            dispersionResponse[i] = std::isfinite (output) ? output : 0.0f;
            peak = std::max (peak, std::abs (dispersionResponse[i]));
        }

        for (auto& value : dispersionResponse)
            value /= peak;
    }
    // Goes up with each rebuild, so a reader that remembers the number can tell that the data is
    // new.
    ++dispersionResponseRevision;

    const auto area = dispersionDisplayBounds.getIntersection (getLocalBounds());
    if (! area.isEmpty())
        repaint (area);
}
