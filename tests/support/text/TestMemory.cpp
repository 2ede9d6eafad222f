/*
 * Implements the tykMemory callbacks over malloc, with counters, forced failures and optional
 * reuse of large blocks. Each allocation or reallocation first passes shouldFail, then allocate
 * chooses between the system and the recycled list. Large blocks taken while recycling is on are
 * listed in sizes while in use and in recycled once freed, never in both.
 */
#include "tests/support/text/TestMemory.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace tyk::test {

namespace {

constexpr std::size_t kLarge = std::size_t(1) << 20;

// Refused requests count too, in requests and in peak. failAt matches a single request: after 5
// requests, failAfter(1) sets it to 6, so the next one fails and the one after passes.
bool shouldFail(TestMemory* m, std::size_t size)
{
    m->requests++;
    if (size > m->peak)
        m->peak = size;
    return (m->failAt != 0 && m->requests == m->failAt) || size > m->largest;
}

// A recycled block of at least size bytes, or nothing.
void* reuse(TestMemory* m, std::size_t size)
{
    for (std::size_t i = 0; i < m->recycled.size(); i++) {
        auto [block, capacity] = m->recycled[i];
        if (capacity >= size) {
            m->recycled.erase(m->recycled.begin() + std::ptrdiff_t(i));
            // Records the full capacity, not the size asked for: a 4 MB block reused for 1 MB can
            // later grow to 3 MB in place.
            m->sizes[block] = capacity;
            return block;
        }
    }
    return nullptr;
}

void* allocate(TestMemory* m, std::size_t size)
{
    if (m->recycleLargeBlocks && size >= kLarge) {
        if (void* block = reuse(m, size))
            return block;
        void* block = std::malloc(size);
        if (block)
            m->sizes[block] = size;
        return block;
    }
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(size ? size : 1);
}

void release(TestMemory* m, void* block)
{
    auto found = m->sizes.find(block);
    if (found != m->sizes.end()) {
        m->recycled.push_back({block, found->second});
        m->sizes.erase(found);
        return;
    }
    std::free(block);
}

void* testAlloc(tykMemory* self, std::size_t size)
{
    auto* m = static_cast<TestMemory*>(self);
    if (shouldFail(m, size))
        return nullptr;
    void* block = allocate(m, size);
    if (block)
        m->live++;
    return block;
}

void* testRealloc(tykMemory* self, void* block, std::size_t size)
{
    auto* m = static_cast<TestMemory*>(self);
    // As with realloc, a failure leaves the old block valid and still counted in live.
    if (shouldFail(m, size))
        return nullptr;
    m->reallocs++;
    if (!block) {
        void* fresh = allocate(m, size);
        if (fresh)
            m->live++;
        return fresh;
    }
    auto found = m->sizes.find(block);
    if (found != m->sizes.end() || (m->recycleLargeBlocks && size >= kLarge)) {
        std::size_t old = found != m->sizes.end() ? found->second : 0;
        // A tracked block that is large enough stays put, even when shrinking.
        if (found != m->sizes.end() && old >= size)
            return block;
        void* grown = allocate(m, size);
        if (!grown)
            return nullptr;
        std::size_t keep = found != m->sizes.end() ? old : malloc_usable_size(block);
        std::memcpy(grown, block, keep < size ? keep : size);
        release(m, block);
        return grown;
    }
    // A size of 0 must not reach realloc, which may free the block while live still counts it.
    return std::realloc(block, size ? size : 1);
}

void testFree(tykMemory* self, void* block)
{
    auto* m = static_cast<TestMemory*>(self);
    if (!block)
        return;
    m->live--;
    release(m, block);
}

} // namespace

TestMemory::TestMemory() : tykMemory{testAlloc, testRealloc, testFree} {}

TestMemory::~TestMemory()
{
    // A block is in one of the two lists at most, so none is freed twice.
    for (auto& [block, size] : recycled)
        std::free(block);
    for (auto& [block, size] : sizes)
        std::free(block);
}

} // namespace tyk::test
