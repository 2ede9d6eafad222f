// The index beside an audio or video list of a playing stream's queue: one
// entry a message, in list order, holding what a seek asks of the message
// (its time stamp, the bytes it keeps resident and its classes). Finding a
// seek target, a key frame or the end of a run, and totalling a run, read
// the entries one after another instead of the messages scattered over the
// heap (every message record and payload is a cache miss of its own), and a
// run moves between the forward and the back list by a splice of its two
// ends.
//
// The list operations keep the index as they link and unlink. An index
// whose ends are no longer the list's (the list was emptied or relinked by
// hand at an end) or that was marked stale is built again from the list
// before it is read; code that relinks inside a list by hand, or changes a
// listed message's time stamp or classes in place, refreshes the entries it
// changed or marks the index stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WKMessage;
struct StreamMessageList;

struct StreamIndexEntry {
    WKMessage* message = nullptr;
    uint64_t bytes = 0;
    uint32_t time = 0;
    uint16_t marks = 0;
};

// The entries of an index in one block, with room kept at both ends: the
// front and back change most (the player takes heads, the intake links at
// the tail, a seek moves runs between the fronts and the back tails).
class StreamIndexEntries {
public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    StreamIndexEntry& operator[](size_t k) { return m_block[m_first + k]; }
    const StreamIndexEntry& operator[](size_t k) const { return m_block[m_first + k]; }
    StreamIndexEntry& front() { return (*this)[0]; }
    const StreamIndexEntry& front() const { return (*this)[0]; }
    StreamIndexEntry& back() { return (*this)[m_count - 1]; }
    const StreamIndexEntry& back() const { return (*this)[m_count - 1]; }
    StreamIndexEntry* begin() { return m_block.data() + m_first; }
    StreamIndexEntry* end() { return begin() + m_count; }
    const StreamIndexEntry* begin() const { return m_block.data() + m_first; }
    const StreamIndexEntry* end() const { return begin() + m_count; }

    void clear();
    void push_back(const StreamIndexEntry& entry) { insert(m_count, &entry, 1); }
    void push_front(const StreamIndexEntry& entry) { insert(0, &entry, 1); }
    void pop_front() { erase(0, 1); }
    // Puts count entries before position at.
    void insert(size_t at, const StreamIndexEntry* entries, size_t count);
    // Takes count entries off from position at.
    void erase(size_t at, size_t count);

private:
    static constexpr size_t kSmallBlock = 64;
    // Room kept when a list empties or shrinks far below it (1.5 MB).
    static constexpr size_t kLargeBlock = size_t{1} << 16;
    // Makes room for count more entries at position at.
    void open(size_t at, size_t count);

    std::vector<StreamIndexEntry> m_block;
    size_t m_first = 0;
    size_t m_count = 0;
};

namespace indexmarks {
// A video key frame that is not an H.264 sequence header or end of sequence.
constexpr uint16_t kKeyFrame = 1 << 0;
// A video message of frame type 1 with a payload (a back-buffer trim point).
constexpr uint16_t kKeyType = 1 << 1;
constexpr uint16_t kH264 = 1 << 2;
constexpr uint16_t kSequenceHeader = 1 << 3;
constexpr uint16_t kAacHeader = 1 << 4;
// An audio or video message the back buffer takes as it is: no pending time
// stamp or composition offset, and none of the classes its rules refuse or
// keep aside (command frames, H.264 sequence headers and ends of sequence,
// AAC sequence headers, empty audio).
constexpr uint16_t kPlain = 1 << 5;
// The forward video count the message adds to (backbuffer::VideoCount).
constexpr int kCountShift = 8;
constexpr uint16_t kCountMask = 7 << kCountShift;
}  // namespace indexmarks

struct StreamMessageIndex {
    static constexpr size_t npos = static_cast<size_t>(-1);

    StreamIndexEntries entries;
    // False once an operation could not keep the entries (they are built
    // again before the next read).
    bool valid = true;

    // The entry the message makes now.
    static StreamIndexEntry entryOf(WKMessage* message);
    // Whether the entries may be kept: valid and the list's ends are the
    // entries' ends (a list relinked by hand is caught here).
    bool mirrors(const StreamMessageList& list) const;
    // The entries built again from the list, whose previous links are set
    // on the way (the forward lists are linked both ways like the back ones).
    void rebuild(StreamMessageList& list);
    // Builds the entries again unless they mirror the list.
    void ensure(StreamMessageList& list);
    void reset()
    {
        entries.clear();
        valid = true;
    }
    // The position of message, searching from the front or from the back;
    // npos when the entries do not hold it.
    size_t positionOf(const WKMessage* message) const;
    size_t positionFromBack(const WKMessage* message) const;
    // The entries from the front through message taken again from the
    // messages (after their time stamps or payloads changed in place); the
    // index goes stale when message is not among them.
    void refreshThrough(const WKMessage* message);
    // Whether every entry equals the one its message makes now, in list
    // order (the tests' check that the index follows the list).
    bool matches(const StreamMessageList& list) const;
};
