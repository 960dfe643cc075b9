// What one more instance costs a host: the time to construct a processor (which loads the
// start-up kit) and prepare it, the first in the process and the ones after it, and the heap
// each prepared instance holds. Runs on one thread.
//
//     build/bench/instance_bench [instances] [rate]
//
// Run it under `perf record -g` to see where construction spends its time.
#include "bench/BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
long long heapInUse()
{
    const auto info = ::mallinfo2();
    return (long long) info.uordblks + (long long) info.hblkhd;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::max (2, std::atoi (argv[1])) : 20;
    const double rate = argc > 2 ? std::max (8000.0, std::atof (argv[2])) : 48000.0;

    const TestSupport::TemporaryHome home ("klavorin-bench");
    if (! home.isValid())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<KlavorinV2AudioProcessor>> instances;
    std::vector<double> later;
    double first = 0.0;
    const auto before = heapInUse();
    const auto residentBefore = BenchSupport::residentBytes();

    for (int i = 0; i < count; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        instances.push_back (std::make_unique<KlavorinV2AudioProcessor>());
        instances.back()->setRateAndBufferSizeDetails (rate, 512);
        instances.back()->prepareToPlay (rate, 512);
        const double ms = millisecondsSince (start);
        if (i == 0)
            first = ms;
        else
            later.push_back (ms);
    }

    const double perInstance = (double) (heapInUse() - before) / (double) count;
    const double residentPerInstance = (double) (BenchSupport::residentBytes() - residentBefore) / (double) count;
    std::sort (later.begin(), later.end());
    std::printf ("construct + prepare at %.0f Hz: first %.2f ms, later p50 %.2f ms (min %.2f, max %.2f) over %d\n",
                 rate, first, later[later.size() / 2], later.front(), later.back(), (int) later.size());
    std::printf ("per prepared instance: resident %.2f MiB, allocator heap %.2f MiB (the object itself: %.2f MiB)\n",
                 residentPerInstance / (1024.0 * 1024.0), perInstance / (1024.0 * 1024.0),
                 (double) sizeof (KlavorinV2AudioProcessor) / (1024.0 * 1024.0));
    instances.clear();
    return 0;
}
