/*
 * Turns knob moves made during playback into points on an automation lane. beginRecording opens a
 * take for one sound and parameter, recordValue adds song-time samples to it, and finishRecording
 * folds them into a lane and publishes the changed lane list. Samples are offsets from the
 * parameter's own value, placed in quarter notes, until finishRecording maps them to the lane's 0
 * to 1 scale, where 0.5 means no offset. A sample that arrives after a jump in song position or a
 * change of bar length ends the take, so the recording may be gone after recordValue returns.
 */
#include "ui/pattern/AutomationEditorComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Holds the old value just before the first change, so the lane starts from it.
constexpr double preRoll = 1.0 / 192.0;
// Largest error, on the lane's 0 to 1 scale, that leaving out a recorded point may cause.
constexpr double corridorTolerance = 0.0015;
// Distance in cycle position between a splice and the points that pin the old curve beside it. A
// span from 0.25 to 0.5 is pinned at 0.249999 and 0.500001.
constexpr double spliceGuard = 1.0e-6;

template <typename T>
bool nearlyEqual (T a, T b) noexcept
{
    // Equal infinities must match here, because their difference is NaN; NaN itself matches
    // nothing.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<T>::min()
        || difference <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// The lane's curve at a cycle position, as it stands before a splice.
float curveValueAt (const DSP::AutomationLane& lane, double position)
{
    const auto& points = lane.points;
    if (points.empty())
        return 0.5f;

    // Finds the first point strictly after the position, so the points must be in position order,
    // and of several points at one position the last one counts. With 0.2 at 0 and 0.6 at 1,
    // position 0.25 gives 0.3.
    const auto next = std::upper_bound (points.begin(), points.end(), position,
                                        [] (double x, const DSP::AutomationPoint& point) { return x < point.position; });
    if (next == points.begin())
        return points.front().value;
    if (next == points.end())
        return points.back().value;

    const auto& before = *(next - 1);
    if (lane.interpolation == DSP::AutomationLane::Interpolation::hold)
        return before.value;

    const auto span = next->position - before.position;
    if (! (span > 0.0))
        return next->value;
    const auto t = (position - before.position) / span;
    return before.value + (next->value - before.value) * (float) t;
}

// Keeps only the points needed for a straight-line reading to stay within the
// tolerance of every recorded value.
void simplifyLinearSpan (std::vector<DSP::AutomationPoint>& span)
{
    const auto n = span.size();
    std::vector<bool> keep (n, false);
    // The span must not be empty, as its first and last entries are marked without a check.
    // Keeping both ends means the splice still covers the same range after thinning.
    keep[0] = true;

    // lo and hi bound the slopes of lines from the anchor that pass within tolerance of the points
    // accepted since. From (0, 0), a point at (0.1, 0.1) allows slopes 0.985 to 1.015; a next
    // point at (0.2, 0.21) has slope 1.05, so the point before it is kept and becomes the anchor.
    size_t anchor = 0;
    auto lo = -std::numeric_limits<double>::infinity();
    auto hi = std::numeric_limits<double>::infinity();
    const auto resetCorridor = [&lo, &hi]
    {
        lo = -std::numeric_limits<double>::infinity();
        hi = std::numeric_limits<double>::infinity();
    };

    for (size_t k = 1; k < n;)
    {
        const auto d = span[k].position - span[anchor].position;
        // Two points at one position form a jump, which has no slope. Both sides are kept and the
        // search restarts from the later one.
        if (d <= 0.0)
        {
            if (k - 1 > anchor)
                keep[k - 1] = true;
            keep[k] = true;
            anchor = k;
            resetCorridor();
            ++k;
            continue;
        }

        const auto dv = (double) span[k].value - (double) span[anchor].value;
        const auto slope = dv / d;
        // Right after the anchor every slope fits; the guard keeps a bad value from looping.
        if ((lo <= slope && slope <= hi) || k - 1 == anchor)
        {
            hi = std::min (hi, (dv + corridorTolerance) / d);
            lo = std::max (lo, (dv - corridorTolerance) / d);
            ++k;
        }
        else
        {
            // k is not advanced, so the same point is tested again from the new anchor.
            keep[k - 1] = true;
            anchor = k - 1;
            resetCorridor();
        }
    }
    keep[n - 1] = true;

    std::vector<DSP::AutomationPoint> kept;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back (span[i]);
    span.swap (kept);
}

// Splices a span of cycle-position points over the part of the lane it covers, keeping
// the old curve just outside it, and empties the span.
void replaceRecordedSpan (DSP::AutomationLane& lane, std::vector<DSP::AutomationPoint>& span)
{
    if (span.empty())
        return;

    // Reversed playback delivers the span with falling positions, while the code below takes the
    // front as the lower end.
    if (span.front().position > span.back().position)
        std::reverse (span.begin(), span.end());

    if (lane.interpolation == DSP::AutomationLane::Interpolation::linear && span.size() > 2)
        simplifyLinearSpan (span);

    const auto f = span.front().position, h = span.back().position;
    const auto m = std::max (f - spliceGuard, 0.0), o = std::min (h + spliceGuard, 1.0);
    // Both pin values must be read before the erase below, which may remove the points they are
    // interpolated from.
    const auto vm = curveValueAt (lane, m), vo = curveValueAt (lane, o);

    auto& points = lane.points;
    points.erase (std::remove_if (points.begin(), points.end(),
                                  [m, o] (const DSP::AutomationPoint& p) { return m <= p.position && p.position <= o; }),
                  points.end());

    // A span that starts at 0 has no room for a pin before it, as m is then clamped to the same
    // position; the upper end works the same way at 1.
    if (f > m)
        points.push_back ({ m, vm });
    points.insert (points.end(), span.begin(), span.end());
    if (h < o)
        points.push_back ({ o, vo });

    // The new points were appended without regard to position, and the next splice searches this
    // list by order, so this comes before any further read of the curve.
    lane.sanitise();
    span.clear();
}

// Song-time samples into the curve of a looping lane, one cycle (or half cycle) at a time.
void foldLoopingSamples (DSP::AutomationLane& lane, const std::vector<DSP::AutomationPoint>& samples, double cycleQuarterNotes)
{
    using Loop = DSP::AutomationLane::LoopMode;
    // A ping-pong cycle runs up the curve in its first half and back down in its second, so it is
    // folded in halves that each cover the whole curve.
    const bool pingPong = lane.loop == Loop::pingPong;
    const double seg = pingPong ? 0.5 : 1.0;
    std::vector<DSP::AutomationPoint> out;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const auto& s0 = samples[i - 1];
        const auto& s1 = samples[i];
        // u0 and u1 count cycles since the song start, shifted by the lane's phase; the whole part
        // is the cycle number and the rest the place within it.
        const auto u0 = s0.position / cycleQuarterNotes + lane.phase;
        const auto u1 = s1.position / cycleQuarterNotes + lane.phase;
        if (! std::isfinite (u0) || ! std::isfinite (u1) || u0 >= u1)
            continue;

        // Only the last cycle before the one that holds u1 can still show on the curve.
        const auto start = std::max (std::floor (u1) - 1.0, u0);
        // Points waiting in out end at u0 and would not join up with a later start, so they are
        // spliced first. From u0 = 0.2 to u1 = 3.4 the walk starts at 2.0.
        if (start != u0)
            replaceRecordedSpan (lane, out);

        for (auto cur = start; cur < u1;)
        {
            const auto segStart = std::floor (cur / seg) * seg;
            // In ping-pong, 1.6 lies in the half starting at 1.5: it is 0.2 of the way through,
            // and reversed it lands at 0.8 on the curve.
            const bool reversed = lane.loop == Loop::reverse || (pingPong && segStart - std::floor (segStart) >= 0.5);
            const auto pointAt = [&] (double t)
            {
                auto c = juce::jlimit (0.0, 1.0, (t - segStart) / seg);
                if (reversed)
                    c = 1.0 - c;
                return DSP::AutomationPoint { c, s0.value + (s1.value - s0.value) * (float) ((t - u0) / (u1 - u0)) };
            };

            // A span in progress already ends at s0, so a starting point is needed only after a
            // splice.
            if (out.empty())
                out.push_back (pointAt (cur));
            const auto segEnd = std::min (u1, segStart + seg);
            out.push_back (pointAt (segEnd));
            // The curve position jumps or turns at this boundary, so the span is closed here.
            // Splices run in time order, which lets a later pass overwrite an earlier one.
            if (segEnd == segStart + seg)
                replaceRecordedSpan (lane, out);
            // Rounding can leave no room to advance at very large positions, and the loop would
            // then not end.
            if (! (segEnd > cur))
                break;
            cur = segEnd;
        }
    }

    replaceRecordedSpan (lane, out);
}

void foldOneShotSamples (DSP::AutomationLane& lane, const std::vector<DSP::AutomationPoint>& samples, double cycleQuarterNotes)
{
    std::vector<DSP::AutomationPoint> out;
    for (const auto& sample : samples)
    {
        // A one-shot lane does not wrap: samples before its start pile up at 0 and those past its
        // end at 1, and in each pile the latest value wins.
        const auto c = juce::jlimit (0.0, 1.0, sample.position / cycleQuarterNotes + lane.phase);
        if (! out.empty() && out.back().position == c)
            out.back().value = sample.value;
        else
            out.push_back ({ c, sample.value });
    }
    replaceRecordedSpan (lane, out);
}
} // namespace

//==============================================================================
bool AutomationEditorComponent::beginRecording (int sound, const juce::String& parameterId, juce::RangedAudioParameter& parameter)
{
    // A refusal here or below leaves a take already in progress untouched.
    if (! recordButton.getToggleState() || ! processor.transportPlaying.load())
        return false;

    const auto target = DSP::findAutomationTarget (parameterId.toStdString());
    if (sound < 0 || sound > 11 || target < 0)
        return false;

    // Folds the previous take into its lane before the new one replaces it.
    finishRecording();

    Recording fresh;
    fresh.sound = sound;
    fresh.target = target;
    fresh.parameterId = parameterId.toStdString();
    fresh.parameter = &parameter;
    fresh.beatsPerBar = processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed);
    fresh.lastValue = parameter.convertTo0to1 (processor.getAutomationUnderlyingValue (sound, parameterId));
    fresh.lastChange = 0.0;
    recording = std::move (fresh);
    return true;
}

void AutomationEditorComponent::recordValue (float normalisedValue)
{
    if (! recording.has_value() || ! processor.transportPlaying.load())
        return;

    // The take stays empty until the knob really moves, so touching it without a change records
    // nothing.
    if (recording->samples.empty())
    {
        if (nearlyEqual (normalisedValue, recording->lastValue))
            return;
        recording->samples.push_back ({ processor.transportPpq.load (std::memory_order_relaxed) - preRoll,
                                        recording->lastValue - recording->parameter->getValue() });
    }

    writeRecordingSample (normalisedValue);

    // writeRecordingSample may have ended the take and cleared the live value, so the recording is
    // checked again before it is used.
    if (recording.has_value())
        processor.liveAutomationValue.store (SequencerState::encodeLiveAutomationValue (recording->sound, recording->target, normalisedValue));
}

void AutomationEditorComponent::writeRecordingSample (float normalisedValue)
{
    if (! recording.has_value() || recording->samples.empty())
        return;

    auto& rec = *recording;
    const auto p = processor.transportPpq.load (std::memory_order_relaxed);
    const auto last = rec.samples.back();
    // With four beats to the bar and the last sample at 10.0, a position of 13.9 continues the
    // take, while 9.9 or 14.5 ends it. The value that arrives with the jump is not recorded.
    if (! std::isfinite (p) || p < last.position || p - last.position > rec.beatsPerBar
        || ! nearlyEqual (rec.beatsPerBar, processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed)))
    {
        // This empties the optional that rec refers to, so rec must not be touched afterwards.
        finishRecording();
        return;
    }

    const auto offset = normalisedValue - rec.parameter->getValue();
    const auto count = rec.samples.size();

    if (p == last.position)
        rec.samples.back() = { p, offset };
    else if (count >= 2 && nearlyEqual (offset, last.value) && nearlyEqual (offset, rec.samples[count - 2].value))
        rec.samples.back() = { p, offset };  // a flat stretch keeps only its ends
    else
        rec.samples.push_back ({ p, offset });

    // Compared before lastValue is overwritten. finishRecording uses lastChange to tell real
    // movement from a held tail.
    if (! nearlyEqual (normalisedValue, rec.lastValue))
        rec.lastChange = p;
    rec.lastValue = normalisedValue;
}

void AutomationEditorComponent::finishRecording()
{
    if (! recording.has_value())
        return;

    // The take is moved out first, so the member is already empty while the lanes are being
    // changed.
    auto rec = std::move (*recording);
    recording.reset();

    const auto Q = rec.beatsPerBar;
    // A bar length the song position cannot be divided by gives nothing to fold.
    if (rec.samples.size() >= 2 && std::isfinite (Q) && Q > 0.0)
    {
        auto& samples = rec.samples;
        // Extends the held value up to the moment of release, under the same continuity rules that
        // writeRecordingSample applies.
        const auto p = processor.transportPpq.load (std::memory_order_relaxed);
        const auto lastPosition = samples.back().position;
        if (processor.transportPlaying.load() && std::isfinite (p) && p > lastPosition && p - lastPosition <= Q
            && nearlyEqual (Q, processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed)))
            samples.push_back ({ p, rec.lastValue - rec.parameter->getValue() });

        auto copy = processor.automationStore.copyCurrentLanes();

        // The selected lane wins if it drives this sound and parameter, then the first lane that
        // does; otherwise a new one is made.
        const auto matches = [&rec] (const DSP::AutomationLane& lane) { return lane.sound == rec.sound && lane.parameter == rec.parameterId; };
        int target = -1;
        for (size_t i = 0; i < copy.size() && target < 0; ++i)
            if (matches (copy[i]) && copy[i].id == selectedLaneId)
                target = (int) i;
        for (size_t i = 0; i < copy.size() && target < 0; ++i)
            if (matches (copy[i]))
                target = (int) i;

        if (target < 0)
        {
            const auto first = samples.front().position;
            // Adding preRoll back gives the position of the first change. A change exactly on beat
            // 4 of a four-beat bar then starts in bar 1, not bar 0.
            const auto startBar = std::floor ((first + preRoll) / Q);
            const auto endBar = std::floor (samples.back().position / Q);

            if (endBar > startBar)
            {
                const auto barLine = endBar * Q;
                const auto last = samples.back().position;
                // A knob held slightly past the bar line should not add a bar. With Q = 4, a last
                // change at 7.5 and a release at 8.1, the take is cut at 8.0 and makes two bars
                // instead of three.
                if (last > barLine && last - barLine <= std::min (Q * 0.25, 0.125) && barLine > rec.lastChange)
                {
                    const auto firstDropped = std::find_if (samples.begin(), samples.end(),
                                                            [barLine] (const DSP::AutomationPoint& s) { return s.position > barLine; });
                    // Copied before the erase, because the value at the bar line is interpolated
                    // towards it.
                    const auto dropped = *firstDropped;
                    samples.erase (firstDropped, samples.end());
                    if (! samples.empty() && samples.back().position < barLine)
                    {
                        const auto& kept = samples.back();
                        const auto t = (barLine - kept.position) / (dropped.position - kept.position);
                        samples.push_back ({ barLine, kept.value + (dropped.value - kept.value) * (float) t });
                    }
                }
            }

            const auto lastPos = samples.back().position;
            // The floor plus one gives a change that falls exactly on a bar line the bar that
            // begins there.
            const auto bars = juce::jlimit (1.0, 1024.0, std::max (std::floor (rec.lastChange / Q) + 1.0, std::ceil (lastPos / Q)) - startBar);
            const auto f = startBar / bars;

            DSP::AutomationLane lane;
            lane.id = processor.nextAutomationLaneId.fetch_add (1);
            lane.sound = rec.sound;
            lane.parameter = rec.parameterId;
            lane.targetIndex = -1;
            lane.enabled = true;
            lane.bars = bars;
            // Puts the start of the cycle on startBar. For startBar 3 and 2 bars, f is 1.5 and the
            // phase -0.5, so bar 3 falls at 1.5 - 0.5 = 1.0, the start of a cycle.
            lane.phase = -(f - std::trunc (f));
            lane.loop = DSP::AutomationLane::LoopMode::forward;
            lane.interpolation = DSP::AutomationLane::Interpolation::linear;
            // Flat at the neutral value, so the parts of the cycle that were not recorded add no
            // offset.
            lane.points = { { 0.0, 0.5f }, { 1.0, 0.5f } };
            copy.push_back (std::move (lane));
            target = (int) copy.size() - 1;
        }

        // Taken only now, since the push_back above can move the elements.
        auto& T = copy[(size_t) target];

        // Take the other lanes of this parameter out, so that all lanes together give the knob.
        for (auto& sample : samples)
        {
            // An offset of 0.3 with another enabled lane at 0.6, worth 0.2, leaves 0.1, which is
            // stored as 0.55. What does not fit the lane's range is clamped.
            auto x = (double) sample.value;
            for (const auto& other : copy)
                if (other.id != T.id && other.enabled && matches (other))
                    x -= ((double) other.valueAt (sample.position, Q) - 0.5) * 2.0;
            sample.value = (float) juce::jlimit (0.0, 1.0, x * 0.5 + 0.5);
        }

        const auto cycle = T.bars * Q;
        if (T.loop == DSP::AutomationLane::LoopMode::oneShot)
            foldOneShotSamples (T, samples, cycle);
        else
            foldLoopingSamples (T, samples, cycle);

        T.enabled = true;
        selectedLaneId = T.id;
        publish (std::move (copy));
    }

    // Runs for takes too short to fold as well, so no live value outlasts its recording.
    processor.liveAutomationValue.store (0);
}
