// An object that must be released when an out-of-memory abort unwinds the
// entry into the runtime it was registered with (held locks, entered
// collectors and cores). The entry frame keeps them in a doubly linked list.
//
// The destructors of these objects may raise an abort: leaving a collector
// does collection work, and memory can run out there like anywhere else
// inside the entry. So they are not noexcept.
#pragma once

namespace Krgc {

class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    virtual ~AbortUnwindObject() noexcept(false) = default;
    AbortUnwindObject(const AbortUnwindObject&) = delete;
    AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;

    // Releases what the object holds; called once per abort, head first.
    virtual void unwind() {}

    AbortUnwindObject* next = nullptr;
    AbortUnwindObject* previous = nullptr;
};

}  // namespace Krgc
