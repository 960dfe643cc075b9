/*
 * Checks how lane sets pass from an editing thread to a reading thread through AutomationStore.
 * publish makes a new snapshot current and moves the replaced one to a retired list, which is
 * emptied only while the reader count is zero. A reader raises that count with beginRead, or with
 * a ScopedReader, uses the snapshot it got, and lowers the count again when done. The first tests
 * step through this on one thread; the last runs a reader against a publisher for two seconds.
 */
#include "dsp/AutomationStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using DSP::AutomationLane;
using DSP::AutomationStore;

// Makes a set in which the marker can be read back from each lane twice, from its id and from its
// last point. Lanes mixed from two sets, or read after being freed, would then disagree. For
// marker 205 the id is 205, the sound 1 and the last value 0.05.
std::vector<AutomationLane> lanesMarked (int marker, size_t count = 3)
{
    std::vector<AutomationLane> lanes (count);
    for (size_t i = 0; i < count; ++i)
    {
        lanes[i].id = (std::uint64_t) marker;
        lanes[i].sound = marker % 12;
        lanes[i].parameter = "filterCutoff";
        lanes[i].points = { { 0.0, 0.0f }, { 1.0, (float) (marker % 100) / 100.0f } };
    }
    return lanes;
}

TEST (AutomationStore, StartsWithOneEmptySnapshotCurrentAndPublished)
{
    AutomationStore store;
    EXPECT_EQ (store.readers.load(), 0);
    EXPECT_EQ (store.revision.load(), 0u);
    ASSERT_NE (store.current, nullptr);
    // There is a snapshot to read from the start, so a reader that comes before the first
    // publication finds an empty set and not a null pointer.
    EXPECT_EQ (store.published.load(), store.current.get());
    EXPECT_TRUE (store.current->lanes.empty());
    EXPECT_TRUE (store.retired.empty());
    EXPECT_TRUE (store.copyCurrentLanes().empty());
}

TEST (AutomationStore, UnreadSnapshotsAreFreedAtPublication)
{
    AutomationStore store;
    store.publish (lanesMarked (1));
    EXPECT_EQ (store.revision.load(), 1u);
    EXPECT_EQ (store.published.load(), store.current.get());
    // With no reader counted, the replaced snapshot is already gone when publish returns.
    EXPECT_TRUE (store.retired.empty());

    store.publish (lanesMarked (2));
    EXPECT_EQ (store.revision.load(), 2u);
    EXPECT_TRUE (store.retired.empty());

    const auto copy = store.copyCurrentLanes();
    ASSERT_EQ (copy.size(), 3u);
    EXPECT_EQ (copy[0].id, 2u);
}

TEST (AutomationStore, ASnapshotBeingReadOutlivesItsReplacement)
{
    AutomationStore store;
    store.publish (lanesMarked (1));

    const auto* reading = store.beginRead();
    EXPECT_EQ (store.readers.load(), 1);

    store.publish (lanesMarked (2));
    store.publish (lanesMarked (3));
    // The second set was never read, yet it is kept as well: the store counts readers, not which
    // snapshot each one holds. The oldest snapshot comes first in the list.
    ASSERT_EQ (store.retired.size(), 2u);
    EXPECT_EQ (store.retired.front().get(), reading);
    EXPECT_EQ (reading->lanes[0].id, 1u);               // still intact
    EXPECT_NE (store.published.load(), reading);

    store.freeRetiredSnapshots();                       // a block is still reading
    EXPECT_EQ (store.retired.size(), 2u);

    // From here on the pointer in reading must not be used, because the next call may free what it
    // points to.
    store.endRead();
    store.freeRetiredSnapshots();
    EXPECT_TRUE (store.retired.empty());

    // The next block reads the newest snapshot.
    {
        const AutomationStore::ScopedReader reader (store);
        EXPECT_EQ (reader->lanes[0].id, 3u);
        EXPECT_EQ (store.readers.load(), 1);
    }
    EXPECT_EQ (store.readers.load(), 0);
}

TEST (AutomationStore, ReaderThreadEvaluatesWhilePublisherReplacesLanes)
{
    AutomationStore store;
    store.publish (lanesMarked (1));

    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> blocks { 0 };
    std::atomic<std::int64_t> inconsistent { 0 };

    // The audio side: one snapshot per "block", every lane of it evaluated and checked.
    std::thread reader ([&]
    {
        double ppq = 0.0;
        while (! stop.load())
        {
            const AutomationStore::ScopedReader snapshot (store);
            const auto marker = snapshot->lanes.empty() ? 0 : (int) snapshot->lanes.front().id;
            for (const auto& lane : snapshot->lanes)
            {
                // The marker comes from the first lane, and the others must agree with it in id
                // and in last value.
                const auto expected = (float) (marker % 100) / 100.0f;
                // The value test is written as a negation so that a NaN, which fails every
                // comparison, counts as inconsistent too.
                if ((int) lane.id != marker || lane.points.size() != 2 || lane.points.back().value != expected
                    || ! (lane.valueAt (ppq, 4.0) <= 1.0f))
                    inconsistent.fetch_add (1);
            }
            ppq += 0.25;
            blocks.fetch_add (1);
        }
    });

    // The editor side: publish new sets and free what can be freed, as its timer does.
    std::int64_t publications = 0, deferred = 0, wrongCopies = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    for (int marker = 2; std::chrono::steady_clock::now() < end; ++marker)
    {
        // The sets hold 1 to 5 lanes, so their sizes differ from one publication to the next, and
        // front() below has a lane to read.
        store.publish (lanesMarked (marker, 1 + (size_t) marker % 5));
        if (! store.retired.empty())
            ++deferred;
        if (marker % 3 == 0)
            store.freeRetiredSnapshots();
        ++publications;

        if ((int) store.copyCurrentLanes().front().id != marker)
            ++wrongCopies;
    }

    stop.store (true);
    // The join must come before the checks: once the thread has ended, its ScopedReader is gone,
    // so the reader count is zero and the last call can free the rest.
    reader.join();

    RecordProperty ("publications", (int) publications);
    RecordProperty ("deferredFrees", (int) deferred);
    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_EQ (wrongCopies, 0);
    EXPECT_GT (blocks.load(), 0);
    // The extra one is the set published before the thread started.
    EXPECT_EQ (store.revision.load(), (std::uint64_t) publications + 1);
    EXPECT_EQ (store.readers.load(), 0);

    store.freeRetiredSnapshots();
    EXPECT_TRUE (store.retired.empty());
    EXPECT_EQ (store.published.load(), store.current.get());
}
} // namespace
