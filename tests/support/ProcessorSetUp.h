// Setting up a processor's kit and sequence directly, as the conformance tests and the
// processor benchmarks do before they render. It must not depend on GoogleTest.
#pragma once

#include <JuceHeader.h>

#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace TestSupport
{
// Sets one sound's parameter in its own units; false where the id names no parameter.
inline bool setSoundParameter (KlavorinV2AudioProcessor& p, int sound, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (HostParameters::idPrefix (sound) + id);
    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}

inline void lockStep (KlavorinV2AudioProcessor& p, int row, int step, SequencerState::SequencerLockParameter parameter,
                      float value, bool relative, int pattern = 0)
{
    p.setSequencerLock (pattern, row, step, static_cast<int> (parameter), value, relative);
}

inline DSP::AutomationLane automationLane (int sound, const char* parameter, std::vector<DSP::AutomationPoint> points, double bars)
{
    DSP::AutomationLane result;
    result.sound = sound;
    result.parameter = parameter;
    result.bars = bars;
    result.points = std::move (points);
    return result;
}
} // namespace TestSupport
