/*
 * Allocates list buffers with room for their header and turns oversized requests into an abort.
 * Both allocators share one word count check; the fixed buffer then also records its collector,
 * which its capacity lookup relies on.
 */
#include "vm/values/tables/ListBuffers.h"

#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCHeap.h"

namespace tolvane {
namespace {

// The words of a request for items items behind a header, checked against
// the request limit.
uint64_t requestWords(uint64_t items, size_t headerBytes)
{
    const uint64_t words = items + headerBytes / sizeof(ListWord);
    // Checked before the count is narrowed to size_t and multiplied into bytes.
    if (words >= kMaxListRequestWords)
        abortListTooLarge();
    return words;
}

}  // namespace

void abortListTooLarge()
{
    Krgc::GCHeap::instance()->abortObjectTooLarge();
}

void* CollectorListBuffer::allocate(Krgc::GC* gc, uint64_t items)
{
    const uint64_t words = requestWords(items, kHeaderBytes);
    return gc->alloc(static_cast<size_t>(words) * sizeof(ListWord), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
}

void* FixedListBuffer::allocate(Krgc::GC* gc, uint64_t items)
{
    const uint64_t words = requestWords(items, kHeaderBytes);
    Krgc::FixedHeap& fixed = gc->heap()->fixedHeap();
    void* buffer = fixed.allocArray(static_cast<size_t>(words), sizeof(ListWord));
    gc->signalExternalAlloc(fixed.size(buffer));
    auto* header = static_cast<Header*>(buffer);
    // A collector buffer gets its zero length from kZero; here it is written out.
    header->length = 0;
    header->gc = gc;
    return buffer;
}

uint32_t FixedListBuffer::capacity(const void* buffer)
{
    const size_t bytes = collector(buffer)->heap()->fixedHeap().size(buffer);
    // With a 16-byte header and 8-byte words, a 64-byte block holds 6 items.
    return static_cast<uint32_t>((bytes - kHeaderBytes) / sizeof(ListWord));
}

}  // namespace tolvane
