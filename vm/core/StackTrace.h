// A captured copy of the core's call-stack chain, innermost entry first, and
// its text as an Error shows it: one line per method entry, a tab, "at ", the
// method's name and, when the method records a source position, "[", the
// file, ":", the line and "]".
#pragma once

#include "vm/gc/GCObject.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class String;

class StackTrace : public Krgc::GCObject {
public:
    // At most this many entries are printed.
    static constexpr int32_t kMaxPrintedEntries = 64;
    // The method word of an entry that stands for an identity.
    static constexpr uintptr_t kIdentityEntry = 1;

    struct Element {
        // A MethodInfoBase pointer, 0, or kIdentityEntry.
        uintptr_t method;
        int32_t line;
        // The pseudo-frame label and the file name (String pointers, each
        // holding a count), or the low and high words of an identity (no
        // count).
        uintptr_t name;
        uintptr_t file;
    };

    // A trace of the core's current chain (zeroed, scanned; room for at
    // least one entry).
    static StackTrace* capture(AvmCore* core);

    // The text, built on the first call and kept.
    String* format(AvmCore* core);

    int32_t count() const { return m_count; }
    const Element& element(int32_t index) const { return elements()[index]; }

private:
    explicit StackTrace(int32_t count) : m_count(count) {}

    // A counted store into a field of the trace: the old value released, the
    // new one counted, the marking barrier on the trace.
    void setCountedWord(Krgc::GC* gc, uintptr_t* field, uintptr_t value);

    const Element* elements() const { return reinterpret_cast<const Element*>(this + 1); }
    Element* elements() { return reinterpret_cast<Element*>(this + 1); }

    alignas(sizeof(void*)) int32_t m_count;
    String* m_text = nullptr;
};

static_assert(sizeof(StackTrace) % alignof(StackTrace::Element) == 0, "the entries follow the header");

}  // namespace tolvane
