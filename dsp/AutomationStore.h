#pragma once

#include "dsp/AutomationLane.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace DSP
{

// Hands the lanes to the audio thread as immutable snapshots behind one atomic
// pointer. The audio thread never locks: it raises the reader count before it
// loads the pointer, and a replaced snapshot is destroyed only while that count
// is 0, always on the publishing (message) thread.
class AutomationStore
{
public:
    struct Snapshot
    {
        std::vector<AutomationLane> lanes;
    };

    AutomationStore();
    ~AutomationStore();

    AutomationStore (const AutomationStore&) = delete;
    AutomationStore& operator= (const AutomationStore&) = delete;

    // Message thread: makes these lanes the current and published set. Lanes are
    // taken as they are; numbering and clean-up are the caller's.
    void publish (std::vector<AutomationLane> lanes);

    // Message thread: destroys the replaced snapshots if no audio block is reading.
    void freeRetiredSnapshots();

    // Message thread: a copy of the newest lanes, for editing.
    std::vector<AutomationLane> copyCurrentLanes() const;

    // Audio thread: the snapshot to read for one block. Every beginRead needs
    // exactly one endRead once the snapshot is no longer used.
    const Snapshot* beginRead() noexcept;
    void endRead() noexcept;

    // Audio-thread reader for one scope.
    class ScopedReader
    {
    public:
        explicit ScopedReader (AutomationStore& storeToRead) noexcept
            : store (storeToRead), snapshot (storeToRead.beginRead()) {}
        ~ScopedReader() { store.endRead(); }

        ScopedReader (const ScopedReader&) = delete;
        ScopedReader& operator= (const ScopedReader&) = delete;

        const Snapshot& operator*() const noexcept { return *snapshot; }
        const Snapshot* operator->() const noexcept { return snapshot; }

    private:
        AutomationStore& store;
        const Snapshot* snapshot;
    };

    mutable std::mutex mutex;
    std::atomic<std::int32_t> readers { 0 };
    std::atomic<const Snapshot*> published { nullptr };
    std::atomic<std::uint64_t> revision { 0 };
    std::unique_ptr<Snapshot> current;
    std::vector<std::unique_ptr<Snapshot>> retired;

private:
    void destroyRetiredIfUnread();
};

static_assert (std::atomic<std::int32_t>::is_always_lock_free);
static_assert (std::atomic<const AutomationStore::Snapshot*>::is_always_lock_free);
static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

} // namespace DSP
