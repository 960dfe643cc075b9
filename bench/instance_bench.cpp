// What one more instance costs a host: the time to construct a processor (which loads the
// start-up kit) and prepare it, the first in the process and the ones after it, and the heap
// each prepared instance holds. Runs on one thread.
//
//     build/bench/instance_bench [instances] [rate]
//     build/bench/instance_bench lv2 <plug-in .so of the LV2 bundle> [instances] [rate]
//
// The second form measures the same through the built LV2, as a host meets it: the first
// instance includes loading the library and JUCE's start in it; each one is instantiated
// (which constructs and prepares the processor) and activated, and all are kept until the
// end, so memory is what that many prepared instances hold together.
//
// Run it under `perf record -g` to see where construction spends its time.
#include "bench/BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <JuceHeader.h>

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <time.h>
#include <unordered_map>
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

// This thread's CPU time: on a shared machine it moves less than the wall clock, which
// also counts the time the thread waited for a core.
double threadCpuMilliseconds()
{
    ::timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Makes count instances with makeOne (false: it failed), timing each, and prints the times
// and what the instances hold together, all still alive.
template <typename MakeOne>
bool measureInstances (const char* how, double rate, int count, MakeOne&& makeOne)
{
    std::vector<double> later, laterCpu;
    double first = 0.0, firstCpu = 0.0;
    const auto heapBefore = heapInUse();
    const auto residentBefore = BenchSupport::residentBytes();

    for (int i = 0; i < count; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuMilliseconds();
        if (! makeOne())
            return false;
        const double ms = millisecondsSince (start);
        const double cpu = threadCpuMilliseconds() - cpuStart;
        if (i == 0)
        {
            first = ms;
            firstCpu = cpu;
        }
        else
        {
            later.push_back (ms);
            laterCpu.push_back (cpu);
        }
    }

    const double perInstance = (double) (heapInUse() - heapBefore) / (double) count;
    const double residentPerInstance = (double) (BenchSupport::residentBytes() - residentBefore) / (double) count;
    std::sort (later.begin(), later.end());
    std::printf ("%s at %.0f Hz: first %.2f ms, later p50 %.2f ms (min %.2f, max %.2f) over %d\n",
                 how, rate, first, later[later.size() / 2], later.front(), later.back(), (int) later.size());
    std::printf ("the same in this thread's CPU time: first %.2f ms, later p50 %.2f ms\n", firstCpu, median (laterCpu));
    std::printf ("per prepared instance: resident %.2f MiB, allocator heap %.2f MiB (the object itself: %.2f MiB)\n",
                 residentPerInstance / (1024.0 * 1024.0), perInstance / (1024.0 * 1024.0),
                 (double) sizeof (KlavorinV2AudioProcessor) / (1024.0 * 1024.0));
    return true;
}

// The few host features the plug-in requires, with a map that hands out one number per URI.
struct Lv2Host
{
    // The plug-in maps an URI for each of its parameters: a host keeps them in a hash table.
    std::unordered_map<std::string, LV2_URID> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
    {
        auto& known = static_cast<Lv2Host*> (handle)->uris;
        return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
    } };

    float sampleRate = 48000.0f;
    int32_t blockSize = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    explicit Lv2Host (double rate) : sampleRate ((float) rate)
    {
        const auto floatType = map.map (this, "http://lv2plug.in/ns/ext/atom#Float");
        const auto intType = map.map (this, "http://lv2plug.in/ns/ext/atom#Int");
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map.map (this, LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate },
            { LV2_OPTIONS_INSTANCE, 0, map.map (this, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &blockSize },
            { LV2_OPTIONS_INSTANCE, 0, map.map (this, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockSize },
            { LV2_OPTIONS_INSTANCE, 0, map.map (this, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        optionsFeature.data = options.data();
    }
};

int runThroughLv2 (const char* library, int count, double rate)
{
    Lv2Host host (rate);
    const std::string bundle = juce::File (library).getParentDirectory().getFullPathName().toStdString() + "/";
    std::vector<std::pair<const LV2_Descriptor*, LV2_Handle>> instances;

    const bool made = measureInstances ("instantiate + activate through the LV2", rate, count, [&]
    {
        static void* module = ::dlopen (library, RTLD_NOW | RTLD_LOCAL);
        const auto entry = module != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (::dlsym (module, "lv2_descriptor")) : nullptr;
        const auto* descriptor = entry != nullptr ? entry (0) : nullptr;
        auto* handle = descriptor != nullptr ? descriptor->instantiate (descriptor, rate, bundle.c_str(), host.features) : nullptr;
        if (handle == nullptr)
        {
            std::fprintf (stderr, "cannot instantiate %s: %s\n", library, module == nullptr ? ::dlerror() : "no instance");
            return false;
        }
        if (descriptor->activate != nullptr)
            descriptor->activate (handle);
        instances.emplace_back (descriptor, handle);
        return true;
    });

    for (auto& [descriptor, handle] : instances)
    {
        if (descriptor->deactivate != nullptr)
            descriptor->deactivate (handle);
        descriptor->cleanup (handle);
    }
    return made ? 0 : 2;
}
} // namespace

int main (int argc, char** argv)
{
    const TestSupport::TemporaryHome home ("klavorin-bench");
    if (! home.isValid())
        return 2;

    if (argc > 2 && juce::String (argv[1]) == "lv2")
        return runThroughLv2 (argv[2], argc > 3 ? std::max (2, std::atoi (argv[3])) : 20,
                              argc > 4 ? std::max (8000.0, std::atof (argv[4])) : 48000.0);

    const int count = argc > 1 ? std::max (2, std::atoi (argv[1])) : 20;
    const double rate = argc > 2 ? std::max (8000.0, std::atof (argv[2])) : 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<KlavorinV2AudioProcessor>> instances;
    measureInstances ("construct + prepare", rate, count, [&]
    {
        instances.push_back (std::make_unique<KlavorinV2AudioProcessor>());
        instances.back()->setRateAndBufferSizeDetails (rate, 512);
        instances.back()->prepareToPlay (rate, 512);
        return true;
    });
    instances.clear();
    return 0;
}
