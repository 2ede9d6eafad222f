// The process-wide segment registry local connection blocks come from: the
// players that meet are those of one process, so a segment is a buffer of
// this process, found by its key, its id or its buffer address. The calls
// are shaped like the System V shared-memory calls; every one of them may
// be made from any thread (one mutex guards the three maps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One segment: its id, key, buffer and size, and how many attaches hold it.
class _SharedMemory {
public:
    static std::unique_ptr<_SharedMemory> initWithId(int32_t id, int32_t key, int32_t size);

    int32_t _id() const { return m_id; }
    int32_t key() const { return m_key; }
    uint8_t* memory() const { return m_memory.get(); }
    int32_t size() const { return m_size; }
    int32_t attachedCount() const { return m_attached; }
    void attach() { ++m_attached; }
    // Frees the buffer (the segment's removal).
    void dealloc()
    {
        m_memory.reset();
        m_size = 0;
    }
    void detach()
    {
        if (m_attached > 0)
            --m_attached;
    }

private:
    _SharedMemory(int32_t id, int32_t key, int32_t size);

    int32_t m_id;
    int32_t m_key;
    std::unique_ptr<uint8_t[]> m_memory;
    int32_t m_size;
    int32_t m_attached = 0;
};

// The status record of controlSegment's status command (the fields beyond
// the attach count are cleared).
struct SegmentStatus {
    int32_t key = 0;
    int32_t size = 0;
    int32_t attachCount = 0;
};

namespace lcd {

// Command numbers of controlSegment.
inline constexpr int kSegmentRemove = 0;
inline constexpr int kSegmentSet = 1;
inline constexpr int kSegmentStatus = 2;

// The id of the segment with the key; a new segment of the size otherwise
// (size and flags are ignored for an existing one). -1 for a size that is
// not positive.
int32_t getSegment(int32_t key, int32_t size, int32_t flags);
// The buffer after raising the attach count; null for an unknown id.
uint8_t* attachSegment(int32_t id, int32_t flags);
// 0 after lowering the attach count of the segment with that buffer; -1
// when no segment has it.
int32_t detachSegment(const void* memory);
// -1 for an unknown id or the set command; the status command fills the
// record, the remove command frees the segment; both then return 0.
int32_t controlSegment(int32_t id, int command, SegmentStatus* status);
// Removes the segment of the holder's id when nothing is attached to it and
// sets the holder to 0.
void removeSegmentIfUnused(int32_t* idHolder);
// The number of segments of the process (for tests).
size_t segmentCount();

}  // namespace lcd
