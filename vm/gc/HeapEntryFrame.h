// One entry of a thread into the runtime. The outermost frame of a thread (or
// the first one inside a suspended frame) registers itself with the page heap
// and becomes the thread's current frame: the target of an out-of-memory
// abort. The abort releases the frame's abort-unwind objects, head first, and
// then unwinds the stack to the frame as a C++ exception, which run() catches.
//
//     Krgc::HeapEntryFrame frame;
//     if (!frame.run([&] { ...work that may run out of memory... }))
//         ...the entry was aborted...
//
// Nested frames that did not register let the abort pass to the registered
// one. Guards of later layers (entering a collector or a core) derive from
// AbortUnwindObject and link themselves into the current frame.
#pragma once

#include "vm/gc/AbortUnwindObject.h"

#include <utility>

namespace Krgc {

class GC;
class GCHeap;

// What an out-of-memory abort throws. It carries nothing: the heap's status
// says what happened, and no handler other than an entry frame's may keep it.
struct OutOfMemoryUnwind final {};

class HeapEntryFrame {
public:
    HeapEntryFrame();
    ~HeapEntryFrame();
    HeapEntryFrame(const HeapEntryFrame&) = delete;
    HeapEntryFrame& operator=(const HeapEntryFrame&) = delete;

    // The calling thread's current (registered) frame, or null.
    static HeapEntryFrame* current();

    // Runs body inside this frame. Answers false when an out-of-memory abort
    // unwound to this frame, true when body returned.
    template <class Body>
    bool run(Body&& body)
    {
        if (!m_heap) {
            std::forward<Body>(body)();
            return true;
        }
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const OutOfMemoryUnwind&) {
            m_aborted = true;
            return false;
        }
    }

    // Links an object at the head of the list released by an abort.
    void addAbortUnwindObject(AbortUnwindObject* object);
    // Unlinks an object from anywhere in the list and clears its links.
    void removeAbortUnwindObject(AbortUnwindObject* object);
    AbortUnwindObject* abortUnwindList() const { return m_abortUnwindList; }

    bool isRegistered() const { return m_heap != nullptr; }
    bool aborted() const { return m_aborted; }
    HeapEntryFrame* previous() const { return m_previous; }

    // The collector entered in this frame.
    GC* collector() const { return m_gc; }
    void setCollector(GC* gc) { m_gc = gc; }

    // Set by the runtime's entry code while the frame lets a further entry on
    // the same thread register a frame of its own.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }

private:
    friend class GCHeap;

    static void setCurrent(HeapEntryFrame* frame);

    // Set only when this frame registered itself.
    GCHeap* m_heap = nullptr;
    GC* m_gc = nullptr;
    AbortUnwindObject* m_abortUnwindList = nullptr;
    HeapEntryFrame* m_previous = nullptr;
    bool m_suspended = false;
    bool m_aborted = false;
};

}  // namespace Krgc
