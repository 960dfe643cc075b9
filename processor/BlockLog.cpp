/*
 * Gathers render timings from all plug-in instances in the process and, once per blocksPerLine
 * blocks, appends one comma-separated line to a text file in the temporary folder. Rendering code
 * adds its figures to shared atomics, and endBlock counts the block and, when a line is due, has
 * writeLine take and zero the figures. The finished text goes through a slot to a writer thread,
 * which alone touches the file, so the audio thread neither waits for a lock nor does file work.
 * initialise must have started that thread for lines to reach the file, and it does so only when
 * an environment variable is set.
 */
#include "processor/BlockLog.h"

#include "dsp/KvrDspProbe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Accumulators of the block log. Every instance of the plug-in in the process
// shares them and may render on its own thread, hence atomics throughout.
struct KvrBBlockLog
{
    // Set only after the writer thread has started, and not cleared again here. The adding
    // functions below do not test it themselves.
    std::atomic<bool> enabled { false };
    juce::File file;
    // Counts blocks of all instances together, so one line can mix blocks from several of them.
    std::atomic<std::uint64_t> blockCount { 0 };
    // Sums and maxima cover the time since the last line and are in microseconds.
    std::atomic<std::int64_t> wallSumUs { 0 };
    std::atomic<std::int64_t> wallMaxUs { 0 };
    std::atomic<std::int64_t> cpuSumUs { 0 };
    std::atomic<std::int64_t> cpuMaxUs { 0 };
    std::atomic<std::int64_t> setupSumUs { 0 };
    std::array<std::atomic<std::int64_t>, BlockLog::numSounds> soundRenderUs {};
    std::array<std::atomic<std::int32_t>, BlockLog::numSounds> renderCalls {};
    std::array<std::atomic<std::int32_t>, BlockLog::numSounds> renderSamples {};
    std::atomic<std::uint64_t> automatedSegments { 0 };
    std::atomic<std::int32_t> automatedSounds { 0 };
};

KvrBBlockLog kvrBBlockLog;

// Calibration loops: the same arithmetic on normal and on denormal numbers shows
// whether the block's floating-point mode really flushes denormals.
float bitsToFloat (std::uint32_t bits) noexcept
{
    // Copies the bit pattern; a plain conversion would turn 7 into 7.0f. As bits, 0x00000007 is 7
    // times the smallest denormal, about 9.8e-45.
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// Multiplying by 0.9999 and adding 0.0001 keeps a start value of 1 close to 1, so the normal run
// stays among normal numbers for all its steps.
constexpr float kvrCalibMul = 0.9999f;
constexpr float kvrCalibAddNormal = 0.0001f;
const float kvrCalibAddDenormal = bitsToFloat (0x00000007u);
// Storing the result in a volatile gives the loop a visible effect, so it cannot be dropped as
// unused.
volatile float kvrCalibSink = 0.0f;

// Returns the nanoseconds that 2048 multiply-and-add steps take from the given start.
std::int64_t calibrationLoop (float start, float add) noexcept
{
    // Read through volatiles so that the compiler cannot fold the loop away.
    volatile float startValue = start, addend = add, factor = kvrCalibMul;
    // Plain copies, so that the timed loop does not reread volatiles at each step.
    const float a = addend, m = factor;
    const auto begin = BlockLog::monotonicNanos();
    float x = startValue;
    for (int i = 0; i < 2048; ++i)
        x = x * m + a;
    kvrCalibSink = x;
    return BlockLog::monotonicNanos() - begin;
}

// Raises target to value unless it is already as large. A failed exchange reloads current: with 40
// stored and 50 offered, another thread's 60 arriving in between ends the loop and stays.
void atomicMax (std::atomic<std::int64_t>& target, std::int64_t value) noexcept
{
    auto current = target.load (std::memory_order_relaxed);
    while (value > current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
// Lines travel from the audio thread to the writer through a few fixed slots.
// A slot is claimed with one compare-exchange; when all are busy the line is lost,
// as a line is lost when the file cannot be opened.
class LineWriter
{
public:
    static constexpr int numSlots = 8;
    static constexpr int maxLineLength = 2048;

    // Destroying a std::thread that is still joinable ends the process, so the writer is joined
    // first.
    ~LineWriter() { stop(); }

    // Further calls while the writer runs change nothing and return true; the first target stays
    // in use.
    bool start (const juce::File& target)
    {
        const std::lock_guard<std::mutex> guard (controlMutex);
        if (thread.joinable())
            return true;

        // Set before the thread exists, because the writer reads path without a lock.
        path = target.getFullPathName().toStdString();
        // The std::thread constructor throws when the system cannot create a thread; the caller
        // then gets false and logging stays off.
        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (...)
        {
            return false;
        }
        return true;
    }

    void stop()
    {
        const std::lock_guard<std::mutex> guard (controlMutex);
        if (! thread.joinable())
            return;
        // The writer sees this within one round, drains the slots once more and ends, so lines
        // already posted are still written.
        stopRequested.store (true);
        thread.join();
    }

    // Audio thread: copies the line into a free slot.
    void post (const char* text, int length) noexcept
    {
        // The ticket gives both the order of the lines and the slot: ticket 9 belongs to slot 1.
        // No other slot is tried, so the call takes a fixed number of steps.
        const auto ticket = nextTicket.fetch_add (1);
        auto& slot = slots[static_cast<size_t> (ticket % numSlots)];

        int expected = empty;
        if (! slot.state.compare_exchange_strong (expected, filling))
        {
            // A dropped line counts as handled too, or waitUntilWritten would wait for it until
            // its timeout.
            handled.fetch_add (1);
            return;
        }

        slot.ticket = ticket;
        slot.length = std::min (length, maxLineLength);
        std::memcpy (slot.text, text, static_cast<size_t> (slot.length));
        // Must be the last store: it hands the plain fields above to the writer, which reads them
        // only after seeing ready.
        slot.state.store (ready);
    }

    // Waits until the posted lines have been dealt with, false meaning the time ran out. Without a
    // writer thread there is nothing to wait for, hence true.
    bool waitUntilWritten (int timeoutMilliseconds)
    {
        {
            // Held only for this check, so that stop is not blocked for the length of the wait.
            const std::lock_guard<std::mutex> guard (controlMutex);
            if (! thread.joinable())
                return true;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Equal counters mean that no line is under way. started is needed as well, since
            // before the first line both are 0 while the previous log may still lie there.
            if (started.load() && handled.load() == nextTicket.load())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

private:
    // post moves a slot from empty to filling to ready, and drain moves it back to empty. Whoever
    // made the last move decides who may touch the slot's other fields.
    enum : int { empty, filling, ready };

    struct Slot
    {
        std::atomic<int> state { empty };
        std::uint64_t ticket = 0;
        int length = 0;
        char text[maxLineLength];
    };

    void run()
    {
        // Each run starts a new log. Unlinking removes a planted link itself, never its target.
        ::unlink (path.c_str());
        // Comes after the unlink, so a waiter that sees it can no longer find the old log.
        started.store (true);

        for (;;)
        {
            // Read before draining. If it were read afterwards, a line posted between the drain
            // and the stop request could be left behind.
            const bool finishing = stopRequested.load();
            drain();
            if (finishing)
                break;
            // The writer polls, so the audio thread never has to wake it.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    void drain()
    {
        // Slot order is not ticket order: tickets 7 and 8 lie in slots 7 and 0. The ready slots
        // are therefore collected and sorted; one still being filled waits for the next round.
        std::array<Slot*, numSlots> pending {};
        size_t count = 0;
        for (auto& slot : slots)
            if (slot.state.load() == ready)
                pending[count++] = &slot;

        // Oldest line first; at most a handful are ever pending.
        for (size_t i = 1; i < count; ++i)
            for (size_t j = i; j > 0 && pending[j - 1]->ticket > pending[j]->ticket; --j)
                std::swap (pending[j - 1], pending[j]);

        for (size_t i = 0; i < count; ++i)
        {
            append (pending[i]->text, pending[i]->length);
            // Freed only after the append, because an empty slot may be overwritten at once.
            // handled follows last, so a waiter is not released before the line has been dealt
            // with.
            pending[i]->state.store (empty);
            handled.fetch_add (1);
        }
    }

    // The temporary folder is shared and world-writable: never follow a link put
    // in place of the log, and never append to a file that someone else owns.
    void append (const char* text, int length)
    {
        // Opened anew for each line, so a log deleted in the meantime is created again.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;

        struct stat info {};
        // Asks the opened descriptor rather than the path, so the file checked is the one written
        // to.
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
        {
            auto remaining = static_cast<size_t> (length);
            while (remaining > 0)
            {
                // write may take only part of the text, so the loop goes on with the rest; an
                // error or zero bytes ends it and the rest of the line is dropped.
                const auto written = ::write (fd, text, remaining);
                if (written <= 0)
                    break;
                text += written;
                remaining -= static_cast<size_t> (written);
            }
        }
        ::close (fd);
    }

    // Guards thread during start, stop and the check in waitUntilWritten. post does not take it,
    // as the audio thread must not block.
    std::mutex controlMutex;
    std::thread thread;
    std::string path;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> started { false };
    std::atomic<std::uint64_t> nextTicket { 0 };
    std::atomic<std::uint64_t> handled { 0 };
    std::array<Slot, numSlots> slots;
};

LineWriter lineWriter;

//==============================================================================
// A fixed buffer with printf-style appending: the line is built without allocating.
struct LineBuilder
{
    char text[LineWriter::maxLineLength];
    int length = 0;

    // Appends one field, with a comma before each but the first. A field that does not fit is cut.
    template <typename... Args>
    void add (const char* format, Args... args) noexcept
    {
        if (length >= static_cast<int> (sizeof text))
            return;
        if (length > 0 && length < static_cast<int> (sizeof text) - 1)
            text[length++] = ',';
        const auto room = sizeof text - static_cast<size_t> (length);
        // snprintf returns the length it wanted, not what fitted. At length 2040 with 20
        // characters to add, 7 fit before the terminator, and the clamp gives 2047 instead of
        // 2060.
        const int n = std::snprintf (text + length, room, format, args...);
        if (n > 0)
            length = std::min (length + n, static_cast<int> (sizeof text) - 1);
    }

    // Appends without a comma, for the line ending.
    void raw (const char* s) noexcept
    {
        while (*s != 0 && length < static_cast<int> (sizeof text) - 1)
            text[length++] = *s++;
    }
};

// Builds and posts one line on the thread that ended the block. Each exchange reads and zeroes a
// figure in one step, so what another thread adds meanwhile lands in this line or the next and is
// not lost. Readers can tell the fields apart only by position, so their order is the file format.
void writeLine (const BlockLog::BlockEnd& block) noexcept
{
    auto& log = kvrBBlockLog;
    // The block's playing time in milliseconds: 512 samples at 48000 Hz give 10.667.
    const double d = block.sampleRate > 0.0 ? block.numSamples * 1000.0 / block.sampleRate : 0.0;
    const auto wallSum = log.wallSumUs.exchange (0);
    const auto wallMax = log.wallMaxUs.exchange (0);
    const auto cpuSum = log.cpuSumUs.exchange (0);
    const auto cpuMax = log.cpuMaxUs.exchange (0);
    const double wallAverage = static_cast<double> (wallSum) / BlockLog::blocksPerLine;
    const double cpuAverage = static_cast<double> (cpuSum) / BlockLog::blocksPerLine;

    LineBuilder line;
    line.add ("%.3f", d);
    line.add ("%.1f", wallAverage);
    line.add ("%lld", static_cast<long long> (wallMax));
    line.add ("%.1f", cpuAverage);
    line.add ("%lld", static_cast<long long> (cpuMax));
    // Share of the playing time in percent, with d turned into microseconds: an average of 1066.7
    // for a block of 10.667 ms gives 10.00.
    line.add ("%.2f", wallAverage / (d * 1000.0) * 100.0);
    line.add ("%.2f", cpuAverage / (d * 1000.0) * 100.0);
    line.add ("%.2f", static_cast<double> (block.cpuLoad));
    line.add ("%lld", static_cast<long long> (log.setupSumUs.exchange (0)));
    line.add ("%d", block.activeVoiceCount);
    for (auto& v : log.soundRenderUs)
        line.add ("%lld", static_cast<long long> (v.exchange (0)));
    for (auto& v : log.renderSamples)
        line.add ("%d", static_cast<int> (v.exchange (0)));
    for (auto& v : log.renderCalls)
        line.add ("%d", static_cast<int> (v.exchange (0)));
    line.add ("%llu", static_cast<unsigned long long> (KvrDspProbe::metalCalls.exchange (0)));
    line.add ("%llu", static_cast<unsigned long long> (KvrDspProbe::metalSamples.exchange (0)));
    line.add ("%llu", static_cast<unsigned long long> (log.automatedSegments.exchange (0)));
    // An integer average per block; fewer counts than blocksPerLine give 0.
    line.add ("%d", static_cast<int> (log.automatedSounds.exchange (0) / BlockLog::blocksPerLine));
    line.add ("%.9f", block.quarterNotesPerSample);

    // Zeroed throughout, so the digits written below are already terminated for "%s".
    char bits[BlockLog::numSounds * 2 + 1] {};
    for (size_t i = 0; i < block.bypass.size(); ++i)
        bits[i] = block.bypass[i] ? '1' : '0';
    line.add ("%s", bits);
    line.add ("%llx-%llx", 0ull, 0ull);

    // Both loops run here, on the rendering thread, because the floating-point mode belongs to the
    // thread. The second starts near 1e-39, below the smallest normal float of about 1.18e-38, and
    // stays there; much slower figures than the first mean that denormals are not flushed.
    line.add ("%lld", static_cast<long long> (calibrationLoop (1.0f, kvrCalibAddNormal)));
    line.add ("%lld", static_cast<long long> (calibrationLoop (bitsToFloat (0x000AE398u), kvrCalibAddDenormal)));
    line.add ("%llu", static_cast<unsigned long long> (KvrDspProbe::metalNs.exchange (0) / 1000));
    line.raw ("\r\n");

    lineWriter.post (line.text, line.length);
}
} // namespace

namespace BlockLog
{
// Returns whether logging is on. An unset or empty variable leaves the state as it was.
bool initialise()
{
    const char* value = std::getenv ("KVRB_CPU_LOG");
    if (value == nullptr || *value == 0)
        return kvrBBlockLog.enabled.load();

    kvrBBlockLog.file = file();
    if (! lineWriter.start (kvrBBlockLog.file))
        return kvrBBlockLog.enabled.load();

    kvrBBlockLog.enabled.store (true);
    KvrDspProbe::enabled.store (true);
    return true;
}

juce::File file()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kvr_blocklog.txt");
}

std::int64_t monotonicNanos() noexcept
{
    timespec ts {};
    ::clock_gettime (CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so the product is computed in 64 bits.
    return static_cast<std::int64_t> (ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t threadCpuNanos() noexcept
{
    timespec ts {};
    // The -1 marks a missing reading; endBlock recognises it by its sign.
    if (::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return -1;
    return static_cast<std::int64_t> (ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void addSetupTime (std::int64_t microseconds) noexcept
{
    // Relaxed order is enough, as no other data is read on the strength of this sum.
    kvrBBlockLog.setupSumUs.fetch_add (microseconds, std::memory_order_relaxed);
}

void countAutomatedSound() noexcept
{
    kvrBBlockLog.automatedSounds.fetch_add (1, std::memory_order_relaxed);
}

// A sound index out of range is ignored, which keeps the array access within bounds.
void addSoundTurn (int sound, std::int64_t microseconds) noexcept
{
    if (sound >= 0 && sound < numSounds)
        kvrBBlockLog.soundRenderUs[static_cast<size_t> (sound)].fetch_add (microseconds, std::memory_order_relaxed);
}

void addRenderSegment (int sound, int numSamples, bool automated) noexcept
{
    if (sound < 0 || sound >= numSounds)
        return;
    kvrBBlockLog.renderCalls[static_cast<size_t> (sound)].fetch_add (1, std::memory_order_relaxed);
    kvrBBlockLog.renderSamples[static_cast<size_t> (sound)].fetch_add (numSamples, std::memory_order_relaxed);
    // Counted over all sounds together, unlike the two figures above.
    if (automated)
        kvrBBlockLog.automatedSegments.fetch_add (1, std::memory_order_relaxed);
}

void endBlock (const BlockEnd& block) noexcept
{
    auto& log = kvrBBlockLog;
    const auto wall = block.wallMicroseconds;
    std::int64_t cpu = 0;
    // Without a usable start or end reading the block counts with 0 CPU time. The start must come
    // from this same thread, since each thread has its own CPU clock. A difference of 1500700 ns
    // is kept as 1500 microseconds.
    if (block.cpuStartNanos >= 0)
    {
        const auto now = threadCpuNanos();
        if (now >= 0 && now - block.cpuStartNanos >= 0)
            cpu = (now - block.cpuStartNanos) / 1000;
    }

    log.wallSumUs.fetch_add (wall);
    atomicMax (log.wallMaxUs, wall);
    log.cpuSumUs.fetch_add (cpu);
    atomicMax (log.cpuMaxUs, cpu);

    // fetch_add returns the old count, so each caller gets its own number and only one thread
    // writes the line that falls due. The block's times are added beforehand, so that line
    // includes them.
    const auto count = log.blockCount.fetch_add (1) + 1;
    if (count % blocksPerLine == 0)
        writeLine (block);
}

bool waitUntilWritten (int timeoutMilliseconds)
{
    return lineWriter.waitUntilWritten (timeoutMilliseconds);
}
} // namespace BlockLog
