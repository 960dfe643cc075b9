// Prints what saving and restoring the plug-in state costs with a sample on every pad, and how
// long a block would wait for the callback lock while a restore installs those samples.
// Works in a temporary home folder, never in the user's library.
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

juce::File writeSampleFile (const juce::File& folder, int index, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * std::sin (0.001f * (float) ((index + 1) * (i + c))));

    const auto file = folder.getChildFile ("pad" + juce::String (index) + ".wav");
    juce::WavAudioFormat wav;
    // The writer owns the released stream and completes the WAV header when it is destroyed on
    // return, so the caller receives a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}
} // namespace

// The stages depend on their order: the saves fill the blob that the restores read, and the
// restores set the length of the quiet comparison run.
int main()
{
    // Declared outside the inner block, so the processor and then JUCE are destroyed before the
    // temporary home is.
    const TestSupport::TemporaryHome home ("klavorin-bench", TestSupport::TemporaryHome::TempFolder::inside);
    if (! home.isValid())
        return 1;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<KlavorinV2AudioProcessor>();
        processor->prepareToPlay (48000.0, 256);

        constexpr int frames = 48000;   // one second of stereo per pad
        for (int pad = 0; pad < 12; ++pad)
            processor->loadSample (pad, writeSampleFile (home.folder(), pad, frames));
        for (auto& step : processor->sequencerSteps[0][0])
            step.store (true);

        constexpr int runs = 10;
        juce::MemoryBlock blob;
        auto start = Clock::now();
        for (int i = 0; i < runs; ++i)
            processor->getStateInformation (blob);
        const auto saveMs = millisecondsSince (start) / runs;

        // A stand-in audio thread takes the callback lock every half millisecond; the longest it
        // waits is measured once alongside the restores and once alone, which is the machine's
        // own scheduling noise.
        const auto longestWait = [&processor] (const std::function<void()>& work)
        {
            std::atomic<bool> running { true };
            double longest = 0.0;
            std::thread audio ([&]
            {
                while (running.load())
                {
                    const auto before = Clock::now();
                    {
                        // The inner scope releases the lock before the clock is read and before
                        // the sleep; held through the sleep, it would stall the restores being
                        // measured.
                        const juce::ScopedLock lock (processor->getCallbackLock());
                    }
                    longest = std::max (longest, std::chrono::duration<double, std::micro> (Clock::now() - before).count());
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            });
            work();
            running.store (false);
            // The join must precede the return: longest is a plain double written by the thread,
            // and joining orders its last write before the read.
            audio.join();
            return longest;
        };

        double restoreMs = 0.0;
        const auto waitDuringRestores = longestWait ([&]
        {
            const auto begin = Clock::now();
            for (int i = 0; i < runs; ++i)
                processor->setStateInformation (blob.getData(), (int) blob.getSize());
            restoreMs = millisecondsSince (begin) / runs;
        });
        // Sleeps about as long as all the restores took, so both figures rest on a similar number
        // of lock attempts; at 12.34 ms per restore the cast gives 123 ms. The restores must run
        // first to set restoreMs.
        const auto waitAlone = longestWait ([&] { std::this_thread::sleep_for (std::chrono::milliseconds ((int) (restoreMs * runs))); });

        // Prepared once before the clock starts, so the loop times only the swaps.
        auto prepared = DSP::DrumSound::prepareSample (processor->sounds[0].voice().sampleBuffer, 48000.0);
        start = Clock::now();
        constexpr int swaps = 100000;
        for (int i = 0; i < swaps; ++i)
            processor->sounds[0].swapSample (prepared);
        // Total milliseconds become microseconds per swap: 50 ms for 100000 swaps gives 0.5.
        const auto swapUs = millisecondsSince (start) * 1000.0 / swaps;

        std::printf ("plug-in state, 12 pads of 1 s stereo 48 kHz 16-bit\n");
        std::printf ("  blob size                        %10.1f KiB\n", (double) blob.getSize() / 1024.0);
        std::printf ("  getStateInformation              %10.2f ms\n", saveMs);
        std::printf ("  setStateInformation              %10.2f ms\n", restoreMs);
        std::printf ("  longest callback-lock wait       %10.1f us during %d restores, %.1f us without them\n",
                     waitDuringRestores, runs, waitAlone);
        std::printf ("  sample swap under the lock       %10.3f us\n", swapUs);
    }

    return 0;
}
