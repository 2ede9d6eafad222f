/*
 * Keeps heap buffers in three indexes that stand for one set of records. A caller takes an id from
 * getSegment, turns it into an address with attachSegment, gives the address back to detachSegment
 * and then lets removeSegmentIfUnused free the buffer. The lcd functions take the registry mutex
 * themselves, while find and remove expect it to be held already. The address stays in use after
 * the mutex is released, so the attach count is what holds off removeSegmentIfUnused.
 */
#include "platform/localconnection/SharedMemory.h"

#include <map>
#include <mutex>
#include <unordered_map>

_SharedMemory::_SharedMemory(int32_t id, int32_t key, int32_t size)
    : m_id(id)
    , m_key(key)
    , m_memory(std::make_unique<uint8_t[]>(static_cast<size_t>(size)))
    , m_size(size)
{
}

std::unique_ptr<_SharedMemory> _SharedMemory::initWithId(int32_t id, int32_t key, int32_t size)
{
    return std::unique_ptr<_SharedMemory>(new _SharedMemory(id, key, size));
}

namespace lcd {
namespace {

// The three maps, made together on first use. The id map owns the records.
struct SegmentRegistry {
    std::mutex mutex;
    int32_t nextId = 1;
    std::unordered_map<int32_t, std::unique_ptr<_SharedMemory>> byId;
    std::unordered_map<int32_t, _SharedMemory*> byKey;
    std::map<const void*, _SharedMemory*> byMemory;

    _SharedMemory* find(int32_t id)
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second.get();
    }
    // The order matters: the address is the key of byMemory, so that entry goes before dealloc
    // resets it, and byId goes last because erasing there destroys the record.
    void remove(_SharedMemory* segment)
    {
        byKey.erase(segment->key());
        byMemory.erase(segment->memory());
        segment->dealloc();
        byId.erase(segment->_id());
    }
};

SegmentRegistry& registry()
{
    // Never deleted, so managers torn down during process exit still find a working mutex and
    // maps.
    static SegmentRegistry* instance = new SegmentRegistry;
    return *instance;
}

}  // namespace

int32_t getSegment(int32_t key, int32_t size, int32_t)
{
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.byKey.find(key);
    if (it != r.byKey.end())
        return it->second->_id();
    if (size <= 0)
        return -1;
    // Ids start at 1 and are not reused: a key given id 1, removed and asked for again gets a
    // later id, so an old id finds nothing.
    const int32_t id = r.nextId++;
    std::unique_ptr<_SharedMemory> segment = _SharedMemory::initWithId(id, key, size);
    _SharedMemory* raw = segment.get();
    r.byId.emplace(id, std::move(segment));
    r.byKey.emplace(key, raw);
    r.byMemory.emplace(raw->memory(), raw);
    return id;
}

uint8_t* attachSegment(int32_t id, int32_t)
{
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    _SharedMemory* segment = r.find(id);
    if (!segment)
        return nullptr;
    segment->attach();
    return segment->memory();
}

int32_t detachSegment(const void* memory)
{
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.byMemory.find(memory);
    if (it == r.byMemory.end())
        return -1;
    it->second->detach();
    return 0;
}

int32_t controlSegment(int32_t id, int command, SegmentStatus* status)
{
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    _SharedMemory* segment = r.find(id);
    if (!segment || command == kSegmentSet)
        return -1;
    if (command == kSegmentStatus) {
        if (status) {
            *status = SegmentStatus{};
            status->attachCount = segment->attachedCount();
        }
        return 0;
    }
    if (command != kSegmentRemove)
        return -1;
    r.remove(segment);
    return 0;
}

void removeSegmentIfUnused(int32_t* idHolder)
{
    if (!idHolder)
        return;
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    _SharedMemory* segment = r.find(*idHolder);
    // With two attaches the first detach leaves 1 and the holder keeps its id; after the second
    // the count is 0 and the segment goes.
    if (!segment || segment->attachedCount() != 0)
        return;
    r.remove(segment);
    *idHolder = 0;
}

size_t segmentCount()
{
    SegmentRegistry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.byId.size();
}

}  // namespace lcd
