/*
 * Lets an editing thread replace the lanes while an audio block may still be reading the old ones.
 * publish() moves the previous snapshot to the retired list, and it is destroyed there or in a
 * later publish() or freeRetiredSnapshots(), whichever first finds no reader.
 */
#include "dsp/AutomationStore.h"

namespace DSP
{

AutomationStore::AutomationStore()
    : current (std::make_unique<Snapshot>())
{
    published.store (current.get());
}

AutomationStore::~AutomationStore()
{
    retired.clear();
    current.reset();
}

void AutomationStore::publish (std::vector<AutomationLane> lanes)
{
    auto fresh = std::make_unique<Snapshot>();
    fresh->lanes = std::move (lanes);

    const std::lock_guard<std::mutex> lock (mutex);
    auto previous = std::move (current);
    current = std::move (fresh);

    // The pointer is exchanged before the reader count is read: a block that
    // counted itself after this point can only load the new snapshot.
    published.exchange (current.get());
    revision.fetch_add (1);
    retired.push_back (std::move (previous));
    destroyRetiredIfUnread();
}

void AutomationStore::freeRetiredSnapshots()
{
    // A quick way out without the lock; the count is read again once the mutex is held.
    if (readers.load() != 0)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    destroyRetiredIfUnread();
}

std::vector<AutomationLane> AutomationStore::copyCurrentLanes() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return current->lanes;
}

const AutomationStore::Snapshot* AutomationStore::beginRead() noexcept
{
    readers.fetch_add (1);
    return published.load();
}

void AutomationStore::endRead() noexcept
{
    readers.fetch_sub (1);
}

// Callers must hold the mutex, which guards the retired list.
void AutomationStore::destroyRetiredIfUnread()
{
    if (readers.load() == 0)
        retired.clear();
}

} // namespace DSP
